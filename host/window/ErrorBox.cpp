#include "host/window/ErrorBox.h"

#include "settings/Translation.h"

#include "host/window/BoxTitleBar.h"
#include "engine/UCommon.h"
#include "platform/Termination.h"
#include "settings/UDialogCommon.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace prismara {

namespace {

BoxStage gStage;

// After a termination signal nothing may wait for an answer: the text goes
// to standard error and to the log, and the program goes on ending.
bool reportedWhileEnding(const char* kind, const std::string& text)
{
    if (!TerminationRequested())
        return false;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            line += text[i];
    }
    std::fprintf(stderr, "prismara: %s\n", line.c_str());
    LogError(kind, text);
    return true;
}

void showModal(const QString& title, const std::string& text)
{
    // The stage may be changed or removed while the box is open; the one that
    // cleared the way brings things back.
    const BoxStage stage = gStage;
    if (stage)
        stage(true);
    // A parent that has made way would take the box out of sight with it.
    QWidget* parent = QApplication::activeWindow();
    if (parent && !parent->isVisible())
        parent = nullptr;
    {
        // Only a title and the close button: a window manager that offered to
        // minimise the box would hide it with the saver behind it, and with no
        // task bar to bring it back nothing would end the saver.
        QMessageBox box(QMessageBox::Critical, title, ScreenText(QString::fromStdString(text)), QMessageBox::Ok, parent,
                        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
        if (BoxNeedsOwnTitleBar())
            AddBoxTitleBar(box);
        // One that minimises it all the same (a key binding of its own) has
        // had it answered: the saver comes back and takes input again.
        box.winId();
        if (QWindow* window = box.windowHandle())
            QObject::connect(window, &QWindow::windowStateChanged, &box, [&box](Qt::WindowState state) {
                if (state == Qt::WindowMinimized)
                    box.done(QMessageBox::Ok);
            });
        // The saver hides the pointer while it runs; the box has to be usable
        // with the mouse, so the normal pointer comes back for as long as it
        // is open.
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        box.exec();
        QGuiApplication::restoreOverrideCursor();
    }
    if (stage)
        stage(false);
}

} // namespace

bool LogError(const char* kind, const std::string& text)
{
    const char* path = std::getenv("PRISMARA_ERROR_LOG");
    if (!path || !*path)
        return false;
    std::string line = kind;
    line += '\t';
    for (char c : text) {
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\r': line += "\\r"; break;
        case '\n': line += "\\n"; break;
        default: line += c; break;
        }
    }
    line += '\n';
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << line;
    return true;
}

void SetBoxStage(BoxStage stage)
{
    gStage = std::move(stage);
}

void ErrorBox(const std::string& text)
{
    if (reportedWhileEnding("box", text))
        return;
    QApplication::beep();
    if (LogError("box", text))
        return;
    showModal(Translated("ErrorBox", "エラー"), text);
}

void DefaultErrorBox(const std::string& text)
{
    if (reportedWhileEnding("default", text))
        return;
    if (LogError("default", text))
        return;
    QString title = QCoreApplication::applicationName();
    if (title.isEmpty())
        title = QStringLiteral("Tessellar");
    showModal(title, text);
}

void InstallErrorBox()
{
    SetErrorPresenter([](const std::string& text) { ErrorBox(text); });
    SetDefaultErrorPresenter([](const std::string& text) { DefaultErrorBox(text); });
}

} // namespace prismara
