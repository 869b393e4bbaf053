#pragma once
// The settings dialog: the main window of the configuration mode. It holds one
// main settings record from its creation to its destruction, shows the record
// in its controls, writes the controls back on OK or Update, opens the options
// and music dialogs and the help file, and takes a picture file dropped on it.
//
// Every control carries its name as objectName ("rdbBasic", "srbSize", ...).
// Messages go through ShowErrorBox / ShowError; errors of the platform (a
// picture that cannot be read, the key store, a reload interval that is not a
// number) through ShowDefaultError (settings/UDialogCommon.h).

#include "settings/UDialogCommon.h"
#include "settings/URegistry.h"
#include "platform/Language.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <span>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace prismara {

// The help file. It is looked for beside the program in Folder (the program's
// folder with its trailing separator), then in the data folder seen from
// there (bin/../share/prismara, as installed and in the build tree), then at
// Installed; the first that is a file is opened. A missing Folder or no file
// at all gets one of two messages, and so does a file that no program on the
// desktop can open (no xdg-open, no browser).
// The page is in the language shown: Prismara.html is the Japanese one, and
// the English one, Prismara.en.html, lies beside it wherever it lies; where
// the English page is missing the Japanese one still opens.
inline constexpr char HelpFileName[] = "Prismara.html";
inline constexpr char EnglishHelpFileName[] = "Prismara.en.html";
QString HelpFileIn(Language language);
// Where the plug-in browse dialog starts: the folder of the library named in
// Current when that folder exists, else the plug-ins' folder seen from Folder
// (the program's folder; bin/../lib/<multiarch>/prismara as installed), else
// Installed, else the home folder.
QString PluginBrowseFolder(const QString& current, const QString& folder, const QString& installed);
QString PluginsFolderSeenFrom(const QString& folder);
// Opens an HTML file with xdg-open, or where there is none with what the
// toolkit finds; where nothing can open it, a box says so.
void OpenWithDesktop(const QString& file);
// Where this build installs the help file: an absolute path.
QString InstalledHelpFile();
// The places in the order they are tried, each a clean absolute path when
// Folder and Installed are absolute.
QStringList HelpFilePlaces(const QString& folder, const QString& installed, Language language = ShownLanguage());
void OpenHelpFile(const QString& folder, const QString& installed = InstalledHelpFile());
// QCoreApplication::applicationDirPath() with a trailing separator.
QString ProgramFolder();

// Whether a picture of Width x Height is big enough for the size step: the
// cut-out edge Size x 4 with the composer's margin of half of it again.
bool PictureFitsSize(int sizeStep, int width, int height);

// The dialog's controls as it builds them (BuildControls), and the context
// of its texts in the catalogues, for the tests.
std::span<const ControlEntry> SettingDialogControls();
inline constexpr char SettingDialogContext[] = "TfrmSetting";

class TfrmSetting : public QDialog {
    Q_OBJECT

public:
    // Loads the record; a key store that cannot be read throws ERegistryError.
    explicit TfrmSetting(QWidget* parent = nullptr);
    // Writes the record; a failure goes to the default error display.
    ~TfrmSetting() override;

    // Checks the controls, copies them into the record and saves it. Ends with
    // EAbort after its own message, or lets a platform error pass.
    void ApplyChanges();

    // The handlers, named after what the user did.
    void rdbBasicClick();
    void rdbDllClick();
    void rdbDesktopClick();
    void rdbBitmapClick();
    void rdbImageFolderClick();
    void srbSizeChange();
    void srbMoveChange();
    void srbWeightChange();
    void edtSizeExit();
    void edtMoveExit();
    void edtWeightExit();
    void bbnBrowsClick();
    void bbnDllClick();
    void bbnImageFolderClick();
    void bbnSettingsClick();
    void bbmBGMClick();
    void bbnOKClick();
    void bbnUpdateClick();
    void bbnCancelClick();
    void BitBtn1Click();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void findControls();
    void connectHandlers();
    void FormCreate();
    void WMDropFiles(const QString& firstFile);
    static void takeNumber(QLineEdit* edit, QScrollBar* bar);
    void focusIfActive(QWidget* widget);

    std::unique_ptr<TTessellarReg> record_;
    TShownText shownBmpFile_;
    TShownText shownImageFolder_;
    TShownText shownDll_;
    bool centred_ = false;

    QGroupBox* grbConvert = nullptr;
    QRadioButton* rdbBasic = nullptr;
    QComboBox* cmbType = nullptr;
    QPushButton* bbnSettings = nullptr;
    QRadioButton* rdbDll = nullptr;
    QLineEdit* edtDll = nullptr;
    QPushButton* bbnDll = nullptr;
    QCheckBox* chkShuffle = nullptr;
    QCheckBox* chkShadeOff = nullptr;
    QCheckBox* ckbBrightnessChange = nullptr;

    QGroupBox* grbSource = nullptr;
    QRadioButton* rdbDesktop = nullptr;
    QRadioButton* rdbBitmap = nullptr;
    QLineEdit* edtBmpFile = nullptr;
    QPushButton* bbnBrows = nullptr;
    QRadioButton* rdbImageFolder = nullptr;
    QLineEdit* edtImageFolder = nullptr;
    QPushButton* bbnImageFolder = nullptr;

    QGroupBox* grbMove = nullptr;
    QComboBox* cmbMove = nullptr;
    QGroupBox* grbImageChange = nullptr;
    QLineEdit* edtImageChangeTime = nullptr;

    QFrame* pnlSize = nullptr;
    QLineEdit* edtSize = nullptr;
    QScrollBar* srbSize = nullptr;
    QFrame* pnlMove = nullptr;
    QLineEdit* edtMove = nullptr;
    QScrollBar* srbMove = nullptr;
    QFrame* pnlWeight = nullptr;
    QLineEdit* edtWeight = nullptr;
    QScrollBar* srbWeight = nullptr;

    QPushButton* bbnOK = nullptr;
    QPushButton* bbnCancel = nullptr;
    QPushButton* bbnUpdate = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* bbmBGM = nullptr;
    QLabel* lblApplicationName = nullptr;
    QLabel* Label5 = nullptr;
};

} // namespace prismara
