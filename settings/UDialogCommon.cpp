#include "settings/UDialogCommon.h"

#include "platform/SysUtils.h"
#include "settings/KeyStore.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace prismara {

namespace {

ErrorPresenter& defaultPresenter()
{
    static ErrorPresenter p;
    return p;
}

void showMessageBox(const std::string& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tessellar"), ScreenText(QString::fromStdString(text)),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

QWidget* widgetOf(QWindow* window)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowHandle() == window)
            return w;
    }
    return nullptr;
}

} // namespace

void SetDefaultErrorPresenter(ErrorPresenter presenter)
{
    defaultPresenter() = std::move(presenter);
}

void ShowDefaultError(const std::string& text)
{
    if (defaultPresenter())
        defaultPresenter()(text);
    else
        showMessageBox(text);
}

int StrToInt(const QString& text)
{
    if (const std::optional<int> value = ParseInteger(text))
        return *value;
    throw EConvertError(QStringLiteral("'%1' は整数ではありません").arg(text).toStdString());
}

bool RunHandler(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        ShowDefaultError(e.what());
    }
    return false;
}

QFont DialogFont(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(pixelSize);
    return font;
}

QString ScreenText(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

void SetHint(QWidget* widget, const QString& hint)
{
    widget->setToolTip(ScreenText(hint));
    widget->setToolTipDuration(HintHidePause);
}

void SetEditEnabled(QWidget* edit, bool enabled)
{
    edit->setEnabled(enabled);
    QPalette palette = edit->palette();
    const QPalette& standard = QApplication::palette(edit);
    const QColor colour = enabled ? standard.color(QPalette::Active, QPalette::Base)
                                  : standard.color(QPalette::Active, QPalette::Button);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, colour);
    edit->setPalette(palette);
}

bool FolderAccessible(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isDir() && info.isExecutable();
}

std::optional<QString> FirstDroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return QDir::toNativeSeparators(url.toLocalFile());
    }
    return std::nullopt;
}

QString QtFileFilter(const QString& pipeFilter)
{
    static const QRegularExpression ownPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(ownPatterns);
        const QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        filters << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}

TReactivationWatcher::TReactivationWatcher(QWidget* dialog, std::function<void()> onReactivated)
    : QObject(dialog), dialog_(dialog), onReactivated_(std::move(onReactivated))
{
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &TReactivationWatcher::focusWindowChanged);
}

void TReactivationWatcher::focusWindowChanged(QWindow* now)
{
    if (!dialog_ || !now)
        return; // nothing has the activation, or another program has it
    if (now == dialog_->windowHandle()) {
        if (std::exchange(awayToOwnWindow_, false))
            onReactivated_();
        return;
    }
    const Qt::WindowType type = now->type();
    if (type == Qt::Popup || type == Qt::ToolTip)
        return;
    QWidget* other = widgetOf(now);
    if (!other)
        return;
    // An owner that is clicked while the dialog is modal over it hands the
    // activation straight back; that is no visit to another window.
    for (const QWidget* owner = dialog_->parentWidget(); owner; owner = owner->parentWidget()) {
        if (owner->window() == other)
            return;
    }
    awayToOwnWindow_ = qobject_cast<QFileDialog*>(other) == nullptr;
}

} // namespace prismara
