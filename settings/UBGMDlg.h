#pragma once
// The background-music dialog: whether a music file plays while the saver
// runs full screen, and which. Before a file is accepted the dialog makes sure
// the media framework can open it. The settings dialog opens it modally with
// itself as owner; it holds one music record from its creation to its
// destruction, which writes the record.

#include "settings/UBGMReg.h"
#include "settings/UDialogCommon.h"

#include "settings/UDialogCommon.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <span>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace prismara {

// The dialog's controls as it builds them (BuildControls), and the context
// of its texts in the catalogues, for the tests.
std::span<const ControlEntry> MusicDialogControls();
inline constexpr char MusicDialogContext[] = "TfrmBGM";

class TReactivationWatcher;

// Opens the file with the media framework without playing it and closes it
// again: true when the framework finds sound in it that it can decode, false
// on an error, on a file without sound (a picture, a silent video), on an
// empty or missing name, or when no answer has come after timeoutMs. Input
// events wait meanwhile.
//
// The framework answers a playable file and an unplayable one alike within
// milliseconds; the time limit is only a guard against a backend that never
// answers at all. It is generous because a busy machine can stretch those
// milliseconds into seconds, and a slow answer must not turn a playable file
// into "cannot be played".
constexpr int MediaOpenTimeoutMs = 30000;
bool MediaFileOpens(const QString& file, QObject* owner, int timeoutMs = MediaOpenTimeoutMs);

class TfrmBGM : public QDialog {
    Q_OBJECT

public:
    // A key store that cannot be read throws ERegistryError.
    explicit TfrmBGM(QWidget* owner = nullptr);
    // Writes the record; a failure goes to the default error display.
    ~TfrmBGM() override;

    void ApplyChanges();
    // Fills the controls from the record: on showing, and whenever the dialog
    // gets the activation back from another window of the program (a file
    // dialog does not count).
    void FormActivate();

    void rdbBGMClick();
    void rdbSilentClick();
    void bbnBGMClick();
    void bbnOkClick();
    void bbnRegClick();
    void bbnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildControls();
    void WMDropFiles(const QString& firstFile);

    std::unique_ptr<TBGMReg> record_;
    TShownText shownFile_;
    TReactivationWatcher* watcher_ = nullptr;

    QRadioButton* rdbBGM = nullptr;
    QLineEdit* edtBGM = nullptr;
    QPushButton* bbnBGM = nullptr;
    QRadioButton* rdbSilent = nullptr;
    QPushButton* bbnOk = nullptr;
    QPushButton* bbnCancel = nullptr;
    QPushButton* bbnReg = nullptr;
};

} // namespace prismara
