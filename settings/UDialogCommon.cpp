/*
 * Does the work the settings dialogs have in common, from reporting errors to building controls.
 * An action goes through RunHandler, which turns an exception into a call of ShowDefaultError, and
 * that picks the installed presenter or a message box; ApplyAndAccept and ApplyAndStay act on its
 * result. BuildControls walks a table once from the top, finding each container by object name
 * among the controls already made. The presenter and the installed Qt translator are process-wide
 * state.
 */
#include "settings/UDialogCommon.h"

#include "platform/Language.h"
#include "platform/SysUtils.h"
#include "settings/KeyStore.h"
#include "settings/Translation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPen>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTranslator>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <utility>

namespace prismara {

namespace {

// Built on first use, so a caller during another file's static initialisation still finds a
// constructed object. It starts empty, which ShowDefaultError takes as a wish for the message box.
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

// Compares window handles, as Qt has no public way from a QWindow back to its widget. Null when
// the window belongs to no top-level widget.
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

// A presenter gets the text unaltered, "\r\n" included; only the message box passes it through
// ScreenText.
void ShowDefaultError(const std::string& text)
{
    if (defaultPresenter())
        defaultPresenter()(text);
    else
        showMessageBox(text);
}

int StrToInt(const QString& text)
{
    // The test is on the optional and not on the number, so a parsed 0 is returned like any other
    // value.
    if (const std::optional<int> value = ParseInteger(text))
        return *value;
    throw EConvertError(Translated("UDialogCommon", "'%1' は整数ではありません").arg(text).toStdString());
}

bool RunHandler(const std::function<void()>& action)
{
    // Clauses are tried in order, so EAbort has to stay ahead of std::exception: should it derive
    // from that, it would otherwise be reported a second time. An abort still returns false, so
    // callers treat it as a failure.
    try {
        action();
        return true;
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        ShowDefaultError(e.what());
    } catch (...) {
        // Thrown by no code of ours; still the user hears of it, and the
        // event loop goes on.
        ShowDefaultError("Unknown error");
    }
    return false;
}

void CloseRecord(TStoredRecord* record) noexcept
{
    // An exception leaving a noexcept function ends the program. The report gets a try of its own
    // because a presenter or the message box may throw as well.
    try {
        if (record)
            record->Close();
    } catch (const std::exception& e) {
        try {
            ShowDefaultError(e.what());
        } catch (...) {
            // Not even the report could be made; the window is going anyway.
        }
    } catch (...) {
    }
}

void ApplyAndAccept(QDialog& dialog, const std::function<void()>& apply, const std::function<void()>& afterFailure)
{
    if (RunHandler(apply))
        dialog.accept();
    else if (afterFailure)
        afterFailure();
}

void ApplyAndStay(const std::function<void()>& apply, const std::function<void()>& afterFailure)
{
    if (!RunHandler(apply) && afterFailure)
        afterFailure();
}

QFont DialogFont(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")});
    // Pixels rather than points keep the text in proportion to the control tables, whose geometry
    // is in pixels too.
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
    // Without this Qt works the time out from the length of the text.
    widget->setToolTipDuration(HintHidePause);
}

void SetEditEnabled(QWidget* edit, bool enabled)
{
    edit->setEnabled(enabled);
    QPalette palette = edit->palette();
    // The colours come from the application's palette because the edit's own Base was overwritten
    // by the previous call: taken from there, an edit once disabled would stay in the button
    // colour after being enabled again.
    const QPalette& standard = QApplication::palette(edit);
    const QColor colour = enabled ? standard.color(QPalette::Active, QPalette::Base)
                                  : standard.color(QPalette::Active, QPalette::Button);
    // A disabled edit paints from the Disabled group and one in a window without focus from the
    // Inactive group, so all three get the colour.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, colour);
    edit->setPalette(palette);
}

void TShownText::Show(QLineEdit* edit, const QString& text)
{
    edit_ = edit;
    text_ = text;
    edit->setText(text);
    // Read back after setText, since the box may have cut the text. With a maximum length of 5,
    // "abcdefgh" is held as "abcde"; while the box says "abcde", Text returns all eight letters,
    // and after an edit to "abcdx" it returns "abcdx".
    shown_ = edit->text();
}

QString TShownText::Text() const
{
    // Before the first Show there is no box and the text is empty. The box is not owned, so it
    // must live as long as Text is called.
    if (!edit_)
        return text_;
    const QString now = edit_->text();
    return now == shown_ ? text_ : now;
}

std::optional<QString> FirstDroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    // Links to other places, such as a web address, are passed over, so a local file behind one is
    // still found.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return QDir::toNativeSeparators(url.toLocalFile());
    }
    return std::nullopt;
}

void AcceptFileDrag(QDragEnterEvent* event)
{
    // Qt delivers a drop only where the drag was accepted on entering.
    if (FirstDroppedFile(event->mimeData()))
        event->acceptProposedAction();
}

void TakeFileDrop(QDropEvent* event, const std::function<void(const QString&)>& take)
{
    if (const std::optional<QString> file = FirstDroppedFile(event->mimeData())) {
        take(*file);
        event->acceptProposedAction();
    }
}

QString QtFileFilter(const QString& pipeFilter)
{
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Steps over description and patterns together; a last description without patterns is
    // dropped. "Sound|*.mid; *.mp3|All|*.*" becomes "Sound (*.mid *.mp3);;All (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QStringLiteral("*.*"))
                pattern = QStringLiteral("*");
        }
        // One arg call with both texts fills the markers in a single pass, so a "%2" inside a
        // description stays as written.
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}

void SetFileFilter(QFileDialog& dialog, const QString& pipeFilter)
{
    // Qt strips the last parenthesised list, the one QtFileFilter appended, and
    // leaves the description with its own list "(*.mid;*.mp3;...)" as it is.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(QtFileFilter(pipeFilter));
}

bool InstallQtTranslations()
{
    // Owned by the application, so it goes with it. Only Japanese needs Qt's
    // own catalogue; English is what Qt has built in, and the program's texts
    // come through Translated.
    static QPointer<QTranslator> installed;
    const bool japanese = ShownLanguage() == Language::Japanese;
    if (installed && !japanese) {
        QCoreApplication::removeTranslator(installed);
        // Deleting the translator also clears the QPointer, so a later return to Japanese loads it
        // afresh.
        delete installed;
    }
    if (!japanese)
        return CatalogueLoaded();
    if (installed)
        return true;
    // The unique_ptr frees the translator when loading or installing fails; release then leaves
    // the application as its sole owner.
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    if (!QCoreApplication::installTranslator(translator.get()))
        return false;
    installed = translator.release();
    return true;
}

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}

void TScrollBar::paintEvent(QPaintEvent* event)
{
    // The style paints first, so the focus frame lies on top of the thumb.
    QScrollBar::paintEvent(event);
    if (!hasFocus())
        return;
    QStyleOptionSlider bar;
    initStyleOption(&bar);
    // A frame in the selection colour inside the thumb, however the focus came
    // (a click too), as the original platform shows a focused scroll bar's
    // thumb apart; the style's own focus frame is too faint to be seen here.
    const QRect thumb = style()->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, this);
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the outline one pixel past the rectangle's width and height, hence 3
    // off the far sides against 2 off the near ones. A thumb 20 wide gives a rectangle 15 wide,
    // painted over pixels 2 to 17, with two left free at either end.
    painter.drawRect(thumb.adjusted(2, 2, -3, -3));
}

void TScrollBar::keyPressEvent(QKeyEvent* event)
{
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        action = SliderSingleStepAdd;
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        action = SliderSingleStepSub;
        break;
    case Qt::Key_PageDown:
        action = SliderPageStepAdd;
        break;
    case Qt::Key_PageUp:
        action = SliderPageStepSub;
        break;
    case Qt::Key_Home:
        action = SliderToMinimum;
        break;
    case Qt::Key_End:
        action = SliderToMaximum;
        break;
    default:
        // Returns at once, so the base class decides whether an unknown key is accepted or goes on
        // to the dialog.
        QScrollBar::keyPressEvent(event);
        return;
    }
    // triggerAction holds the value within the range: Right at the maximum changes nothing.
    triggerAction(action);
    event->accept();
}

namespace {

QLabel* makeLabel(const QString& caption, QWidget* parent, Qt::Alignment alignment)
{
    auto* label = new QLabel(caption, parent);
    label->setAlignment(alignment);
    return label;
}

QFrame* makeFrame(QWidget* parent, int style)
{
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(style);
    return frame;
}

// The control returned belongs to its Qt parent, which deletes it. The caption must not be null,
// as its first character is read; "" skips the translation.
QWidget* makeControl(const ControlEntry& entry, const char* context, QWidget* parent)
{
    const QString caption = *entry.caption ? Translated(context, entry.caption) : QString();
    switch (entry.kind) {
    case ControlKind::Group:
        return new QGroupBox(caption, parent);
    case ControlKind::RaisedPanel:
        return makeFrame(parent, QFrame::Panel | QFrame::Raised);
    case ControlKind::SunkenPanel:
        return makeFrame(parent, QFrame::Panel | QFrame::Sunken);
    case ControlKind::Tabs:
        return new QTabWidget(parent);
    case ControlKind::Page: {
        // Made without a parent because addTab takes the page over. In a container that is no
        // QTabWidget it has to be given its parent by hand, or nothing would own it.
        auto* page = new QWidget;
        if (auto* tabs = qobject_cast<QTabWidget*>(parent))
            tabs->addTab(page, caption);
        else
            page->setParent(parent);
        return page;
    }
    case ControlKind::Label:
        return makeLabel(caption, parent, Qt::AlignLeft | Qt::AlignVCenter);
    case ControlKind::CentredLabel:
        return makeLabel(caption, parent, Qt::AlignCenter);
    case ControlKind::RightLabel:
        return makeLabel(caption, parent, Qt::AlignRight | Qt::AlignVCenter);
    case ControlKind::Line:
        return makeFrame(parent, QFrame::HLine | QFrame::Sunken);
    case ControlKind::Radio:
        return new QRadioButton(caption, parent);
    case ControlKind::Check:
        return new QCheckBox(caption, parent);
    case ControlKind::Button:
        return new QPushButton(caption, parent);
    case ControlKind::Edit:
        return new QLineEdit(parent);
    case ControlKind::NumberEdit: {
        auto* edit = new QLineEdit(parent);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return edit;
    }
    case ControlKind::Combo:
        return new QComboBox(parent);
    case ControlKind::ScrollBar: {
        auto* bar = new TScrollBar(parent);
        bar->setFocusPolicy(Qt::StrongFocus);
        return bar;
    }
    case ControlKind::List:
        return new QListWidget(parent);
    }
    // The switch has no default, so a compiler can warn about an enumerator without a case; only a
    // value outside the enumeration gets here.
    throw std::logic_error("unknown control kind");
}

} // namespace

void BuildControls(QWidget& dialog, const char* context, std::span<const ControlEntry> table)
{
    for (const ControlEntry& entry : table) {
        QWidget* parent = &dialog;
        if (entry.parent) {
            // The search goes through all levels, which pages need: QTabWidget keeps them in an
            // inner stack and not directly below itself. A container's name must therefore be
            // unique within the whole dialog.
            parent = dialog.findChild<QWidget*>(QString::fromLatin1(entry.parent));
            if (!parent)
                throw std::logic_error(std::string("control table: no container ") + entry.parent);
        }
        QWidget* control = makeControl(entry, context, parent);
        if (entry.name)
            control->setObjectName(QString::fromLatin1(entry.name));
        // A page is left out because its tab widget sizes it.
        if (!entry.geometry.isNull() && entry.kind != ControlKind::Page)
            control->setGeometry(entry.geometry);
        if (*entry.hint)
            SetHint(control, Translated(context, entry.hint));
    }
}

TReactivationWatcher::TReactivationWatcher(QWidget* dialog, std::function<void()> onReactivated)
    : QObject(dialog), dialog_(dialog), onReactivated_(std::move(onReactivated))
{
    // As a child of the dialog and the receiver of the connection, the watcher goes with the
    // dialog and the connection ends with it.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &TReactivationWatcher::focusWindowChanged);
}

void TReactivationWatcher::focusWindowChanged(QWindow* now)
{
    // The flag is left alone here: message box, then another program, then the dialog still counts
    // as a return.
    if (!dialog_ || !now)
        return; // nothing has the activation, or another program has it
    if (now == dialog_->windowHandle()) {
        // The flag is cleared before the call, so a window opened by the callback can raise it
        // anew without that being overwritten.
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
    // Assigned, not merely raised: when a file dialog follows a message box before the dialog is
    // active again, it clears the flag and no callback comes.
    awayToOwnWindow_ = qobject_cast<QFileDialog*>(other) == nullptr;
}

} // namespace prismara
