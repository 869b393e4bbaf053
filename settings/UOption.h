#pragma once
// The conversion options dialog: the conversion value of "歪四角", the aspect
// steps of "長方形" and "無変換", and which conversions the random choice may
// take. The settings dialog opens it modally with itself as owner; the dialog
// holds one options record from its creation to its destruction, which writes
// the record.

#include "settings/UOptionReg.h"

#include "settings/UDialogCommon.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <span>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QWidget;

namespace prismara {

// The dialog's controls as it builds them (BuildControls), and the context
// of its texts in the catalogues, for the tests.
std::span<const ControlEntry> OptionDialogControls();
inline constexpr char OptionDialogContext[] = "TfrmOption";

class TReactivationWatcher;

// The Random flags for the check marks of the list (item j is list index j):
// one character per stored number, "1" at the stored number of every checked
// conversion.
QString RandomFlagsFromChecks(const std::vector<bool>& checked);
// The check marks of a list of itemCount conversions for stored flags. The
// random entry itself, and positions that name no conversion, check nothing.
std::vector<bool> ChecksFromRandomFlags(const QString& flags, int itemCount);

class TfrmOption : public QDialog {
    Q_OBJECT

public:
    // The list of the random tab copies the owner's "cmbType" list without its
    // last entry (the random choice itself); without such an owner it copies
    // the conversion names. A key store that cannot be read throws
    // ERegistryError.
    explicit TfrmOption(QWidget* owner = nullptr);
    // Writes the record; a failure goes to the default error display.
    ~TfrmOption() override;

    void ApplyChanges();
    // Fills the controls from the record: on showing, and whenever the dialog
    // gets the activation back from another window of the program.
    void FormActivate();

    void bbnOKClick();
    void bbnUpdateClick();
    void bbnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls(const QStringList& conversions);

    std::unique_ptr<TOptionReg> record_;
    TReactivationWatcher* watcher_ = nullptr;

    QTabWidget* pgcOption = nullptr;
    QWidget* tsWrapSquare = nullptr;
    QWidget* tsShikaku = nullptr;
    QWidget* tsNone = nullptr;
    QWidget* tsRandom = nullptr;
    QLineEdit* edtVal = nullptr;
    QScrollBar* srbXY = nullptr;
    QScrollBar* srbNoneXY = nullptr;
    QListWidget* clbRandom = nullptr;
    QPushButton* bbnOK = nullptr;
    QPushButton* bbnCancel = nullptr;
    QPushButton* bbnUpdate = nullptr;
};

} // namespace prismara
