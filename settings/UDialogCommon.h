#pragma once
// What the three settings dialogs share: the default error display, the way an
// event handler is run, the dialog font, text-to-number conversion, dropped
// files, open-dialog filters and the "activated again" notification.

#include "engine/UCommon.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

class QMimeData;
class QWidget;
class QWindow;

namespace prismara {

// ---------------------------------------------------------------------------
// The default error display: how an error that no handler took care of (a
// picture that cannot be read, a failing key store, a text that is not a
// number) reaches the user. Unless a presenter is installed it is a modal
// QMessageBox titled "Tessellar" with the error's text; tests install a
// recorder with SetDefaultErrorPresenter, as they do for ShowErrorBox with
// SetErrorPresenter. An empty presenter restores the message box.
void SetDefaultErrorPresenter(ErrorPresenter presenter);
void ShowDefaultError(const std::string& text);

// The conversion error of a text that is not an integer.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text as a 32-bit decimal integer; throws EConvertError
// "'%s' は整数ではありません" with the text in place of %s.
int StrToInt(const QString& text);

// Runs what the user asked for as the framework runs an event handler: the
// silent abort ends it quietly (whoever aborted has shown its message), any
// other error goes to the default error display. True when it completed.
bool RunHandler(const std::function<void()>& action);

// ---------------------------------------------------------------------------
// "ＭＳ Ｐゴシック" where it exists, else the metric-compatible IPA P Gothic.
QFont DialogFont(int pixelSize = 12);

// The texts keep the line breaks "\r\n" of the messages; a tooltip or label
// shows "\n" only.
QString ScreenText(const QString& text);

// How long a tooltip stays in the configuration mode.
constexpr int HintHidePause = 5000;
void SetHint(QWidget* widget, const QString& hint);

// Paints an edit box with the window colour while enabled and the button-face
// colour while disabled, and enables or disables it.
void SetEditEnabled(QWidget* edit, bool enabled);

// Can the folder be made the current directory? (A folder that exists but may
// not be entered does not count, nor does a file.)
bool FolderAccessible(const QString& path);

// ---------------------------------------------------------------------------
// The first local file of a drop; nothing when the drop holds no local file.
std::optional<QString> FirstDroppedFile(const QMimeData* data);

// A filter of "description|patterns|description|patterns..." pairs, patterns
// separated by ";", in Qt's "description (patterns);;..." form. A description
// that ends with its own parenthesised pattern list loses it, so the patterns
// are shown once.
QString QtFileFilter(const QString& pipeFilter);

// ---------------------------------------------------------------------------
// Calls back when the dialog is activated again after another window of this
// program had the activation: a message box, another dialog. File dialogs do
// not count (what the user picked there must survive), nor do menus and other
// popups, nor the windows of other programs.
class TReactivationWatcher : public QObject {
public:
    TReactivationWatcher(QWidget* dialog, std::function<void()> onReactivated);

private:
    void focusWindowChanged(QWindow* now);

    QPointer<QWidget> dialog_;
    std::function<void()> onReactivated_;
    bool awayToOwnWindow_ = false;
};

} // namespace prismara
