#pragma once
// What the dialog tests share: a configuration folder of each test's own,
// recorders in place of the message boxes, and small helpers to reach the
// controls by name, write the key store as another program would and read it
// back.

#include "engine/UCommon.h"
#include "platform/Picture.h"
#include "platform/PictureIO.h"
#include "settings/UDialogCommon.h"
#include "tests/settings/UncachedSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFocusEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace prismara::test {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config_.isValid());
        ASSERT_TRUE(files_.isValid());
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            oldConfig_ = old;
        setenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit().constData(), 1);
        SetErrorPresenter([this](const std::string& text) { boxes.push_back(text); });
        SetDefaultErrorPresenter([this](const std::string& text) { defaults.push_back(text); });
    }

    void TearDown() override
    {
        SetErrorPresenter({});
        SetDefaultErrorPresenter({});
        if (oldConfig_)
            setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    QString ConfPath() const { return config_.path() + QStringLiteral("/Orb/Tessellar.conf"); }

    // Values as another program would leave them in the store.
    void Store(const QString& group, const QString& name, const QString& value) const
    {
        ASSERT_TRUE(QDir().mkpath(config_.path() + QStringLiteral("/Orb")));
        ASSERT_TRUE(WriteUncached(ConfPath(), files_.path(), group + u'/' + name, value));
    }

    // What the store holds now; nothing when the value is missing.
    std::optional<QString> Stored(const QString& group, const QString& name) const
    {
        return ReadUncached(ConfPath(), files_.path(), group + u'/' + name);
    }

public:
    // A file in the test's own scratch folder; also for tables of cases.
    QString FilePath(const QString& name) const { return files_.filePath(name); }

    QString WritePng(const QString& name, int width, int height) const
    {
        Picture picture(PixelFormat::pf24bit);
        picture.setSize(width, height);
        const QString path = FilePath(name);
        SavePng(picture, QFile::encodeName(path).toStdString());
        return path;
    }

    QString WriteFile(const QString& name, const QByteArray& content) const
    {
        const QString path = FilePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }

    // One second of 16-bit mono silence at 8 kHz.
    QString WriteWav(const QString& name) const
    {
        QByteArray data;
        const auto u32 = [&data](quint32 v) {
            for (int i = 0; i < 4; ++i)
                data.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        const auto u16 = [&data](quint16 v) {
            data.append(static_cast<char>(v & 0xFF));
            data.append(static_cast<char>(v >> 8));
        };
        constexpr quint32 samples = 8000;
        data.append("RIFF");
        u32(36 + samples * 2);
        data.append("WAVEfmt ");
        u32(16);
        u16(1);
        u16(1);
        u32(8000);
        u32(16000);
        u16(2);
        u16(16);
        data.append("data");
        u32(samples * 2);
        data.append(QByteArray(samples * 2, '\0'));
        return WriteFile(name, data);
    }

protected:
    template <class T>
    static T* Find(const QWidget& dialog, const char* name)
    {
        T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The file types as the file dialog lists them for the user.
    static QStringList ShownFileTypes(const QFileDialog& dialog)
    {
        QStringList shown;
        const auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        EXPECT_NE(types, nullptr);
        for (int i = 0; types && i < types->count(); ++i)
            shown << types->itemText(i);
        return shown;
    }

    // Leaving an edit box for another control of the window.
    static void Leave(QWidget* widget)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(widget, &out);
    }

    static void Click(QWidget& dialog, const char* name)
    {
        QAbstractButton* button = Find<QAbstractButton>(dialog, name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
    }

    std::vector<std::string> boxes;    // ShowErrorBox
    std::vector<std::string> defaults; // the default error display

private:
    QTemporaryDir config_;
    QTemporaryDir files_;
    std::optional<std::string> oldConfig_;
};

} // namespace prismara::test
