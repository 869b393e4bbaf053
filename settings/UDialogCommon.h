#pragma once
// What the three settings dialogs share: the default error display, the way an
// event handler is run, the dialog font, text-to-number conversion, dropped
// files, open-dialog filters, Qt's Japanese texts, the scroll bar, the table
// the controls are built from and the "activated again" notification.

#include "engine/UCommon.h"
#include "settings/StoredRecord.h"
#include "settings/Translation.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScrollBar>
#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

class QDialog;
class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QLineEdit;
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
// other error goes to the default error display, one that is not even a
// std::exception as "Unknown error". True when it completed. The dialogs run
// their handlers through it, and the saver window its events.
bool RunHandler(const std::function<void()>& action);

// What a dialog's destructor (and the saver window's end) does with its
// record: the write-back, a failure shown in the default error display, and
// nothing ever leaving. No record: nothing.
void CloseRecord(TStoredRecord* record) noexcept;

// The OK and the Update button of a settings dialog: apply writes the
// dialog's values, run as an event handler (RunHandler). OK then closes the
// dialog; after a failure the dialog stays open and afterFailure, when given,
// runs. Update leaves the dialog open either way.
void ApplyAndAccept(QDialog& dialog, const std::function<void()>& apply,
                    const std::function<void()>& afterFailure = {});
void ApplyAndStay(const std::function<void()>& apply, const std::function<void()>& afterFailure = {});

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

// A text box that shows a record's text (a path). The box may hold the text
// otherwise than the record does: it cuts a text past its maximum length. As
// long as the box holds what Show put into it, Text gives the record's own
// text, so that a value the user never edited goes back to the store as it
// was loaded; once the box holds anything else, the box's text.
class TShownText {
public:
    void Show(QLineEdit* edit, const QString& text);
    QString Text() const;

private:
    QLineEdit* edit_ = nullptr;
    QString text_;  // the record's
    QString shown_; // what the box made of it
};

// ---------------------------------------------------------------------------
// The first local file of a drop; nothing when the drop holds no local file.
std::optional<QString> FirstDroppedFile(const QMimeData* data);

// Files dropped on a dialog: a drag is accepted when it holds a local file,
// and its drop hands the first of them to take. Anything else is refused.
void AcceptFileDrag(QDragEnterEvent* event);
void TakeFileDrop(QDropEvent* event, const std::function<void(const QString&)>& take);

// A filter of "description|patterns|description|patterns..." pairs, patterns
// separated by ";", in Qt's "description (patterns);;..." form: each
// description exactly as written, then Qt's own pattern list, which the file
// dialog hides (SetFileFilter). "*.*" means every file, with a dot in its
// name or not, so it becomes "*".
QString QtFileFilter(const QString& pipeFilter);

// Gives the dialog the filter, the first pair selected, showing the user the
// descriptions only, in the program's own wording.
void SetFileFilter(QFileDialog& dialog, const QString& pipeFilter);

// ---------------------------------------------------------------------------
// Installs Qt's own texts for the language shown (ShownLanguage) into the
// application: for Japanese Qt's Japanese (qtbase_ja from Qt's translations
// folder), so that the file and folder choosers and the standard buttons
// speak the program's language; for English none, as Qt's built-in texts are
// English (the program's own English comes through Translated). True when
// what the language needs was found; without it the source texts and Qt's
// English stay.
bool InstallQtTranslations();

// ---------------------------------------------------------------------------
// A horizontal scroll bar whose keys move it as a Windows scroll bar's do:
// Right and Down one small step up, Left and Up one down, Page Down one large
// step up, Page Up one down, Home to the minimum, End to the maximum.
// (QScrollBar's inverted controls turn some of these round.)
class TScrollBar : public QScrollBar {
public:
    explicit TScrollBar(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The style draws no focus on a scroll bar: with the keyboard on it, a
    // focus frame around its thumb says so.
    void paintEvent(QPaintEvent* event) override;
};

// ---------------------------------------------------------------------------
// The controls of a dialog as a table: one row per control, in the order the
// user meets them, which is the order they are made in (and so their order
// of focus where a dialog sets none of its own).
enum class ControlKind {
    Group,        // QGroupBox with its caption
    RaisedPanel,  // QFrame, raised panel
    SunkenPanel,  // QFrame, sunken panel
    Tabs,         // QTabWidget
    Page,         // a page of the Tabs named as parent, the caption on its tab
    Label,        // QLabel
    CentredLabel, // QLabel, text centred
    RightLabel,   // QLabel, text at the right
    Line,         // QFrame, a sunken horizontal line
    Radio,        // QRadioButton
    Check,        // QCheckBox
    Button,       // QPushButton
    Edit,         // QLineEdit
    NumberEdit,   // QLineEdit, text at the right
    Combo,        // QComboBox; the items come afterwards
    ScrollBar,    // TScrollBar, taking the focus by tab and click
    List,         // QListWidget
};

struct ControlEntry {
    ControlKind kind;
    const char* name;    // objectName; nullptr for a control nothing refers to
    const char* parent;  // objectName of the container; nullptr for the dialog
    const char* caption; // UTF-8 source text; "" for none
    const char* hint;    // UTF-8 source text of the tooltip (SetHint); "" for none
    QRect geometry;      // in the container; empty where a layout places it
};

// Makes the controls of the table inside the dialog, their captions and hints
// translated in the dialog's context. A container must come before what it
// holds.
void BuildControls(QWidget& dialog, const char* context, std::span<const ControlEntry> table);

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
