// The dialogs' OK, Update and Cancel on a disk that runs full: the store
// keeps its old bytes and the user sees the write error.

#include "DialogTestSupport.h"
#include "settings/UBGMDlg.h"
#include "settings/UOption.h"
#include "settings/USetting.h"
#include "tests/common/FileSizeLimit.h"

#include <QDialog>
#include <QDir>

#include <sys/resource.h>

#include <functional>
#include <memory>

namespace prismara::test {
namespace {

// Presses each saving button of the settings, options and music dialogs while a file size limit
// makes the write fail, then compares the store byte by byte with its old content. Each case
// carries a function that builds its dialog, because every limit needs a fresh one that has loaded
// the rewritten store. A separate test without a limit lets Cancel meet values stored by someone
// else after the dialogs had loaded theirs.
struct SaveCase {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> open;
    const char* button; // the dialog's OK, Update or Cancel
};

class DialogSaveFailure : public DialogTest, public ::testing::WithParamInterface<SaveCase> {};

// Written by hand, so that even Cancel has something to write: the values
// come back in their normalised form.
const QByteArray OldStore = "[BGM]\nFile=/music/a.mp3\nFlag=+1\n\n[Option]\nRotate=+5\n\n"
                            "[Other]\nblob=@ByteArray(keep me)\nlist=a, b\n\n[Settings]\nSize=+9\n";

TEST_P(DialogSaveFailure, OldBytesSurviveAndTheErrorIsShown)
{
    const SaveCase& c = GetParam();
    // The old store is 116 bytes long, so all four limits are too small for it: 0 permits no byte,
    // the others stop a write part of the way.
    for (const rlim_t limit : {rlim_t(0), rlim_t(1), rlim_t(40), rlim_t(80)}) {
        SCOPED_TRACE(limit);
        // Messages of the round before would otherwise satisfy the check that an error was shown.
        defaults.clear();
        // QFile creates no folders, so the path must exist before the store is written by hand.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(ConfPath()).path()));
        {
            QFile file(ConfPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(OldStore);
        }
        {
            std::unique_ptr<QDialog> d = c.open();
            d->show();
            // Set after the dialog has opened, so that only saving is hit.
            FileSizeLimit full(limit);
            Click(*d, c.button);
            // Destroyed by hand while the limit holds. At the end of the block the limit, declared
            // later, would be lifted first.
            d.reset();
        }
        QFile file(ConfPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), OldStore);
        // Without this the loop below would pass on an empty list.
        ASSERT_FALSE(defaults.empty()) << "the failed save is shown";
        for (const std::string& shown : defaults)
            EXPECT_EQ(shown, "'" + ConfPath().toStdString() + "' の設定に失敗しました");
        // Hidden files are listed too, so a temporary file left by the failed save would be
        // noticed.
        EXPECT_EQ(QDir(QFileInfo(ConfPath()).path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("Tessellar.conf")});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, DialogSaveFailure,
    ::testing::Values(
        SaveCase{"SettingOk", [] { return std::make_unique<TfrmSetting>(); }, "bbnOK"},
        SaveCase{"SettingUpdate", [] { return std::make_unique<TfrmSetting>(); }, "bbnUpdate"},
        SaveCase{"SettingCancel", [] { return std::make_unique<TfrmSetting>(); }, "bbnCancel"},
        SaveCase{"OptionOk", [] { return std::make_unique<TfrmOption>(); }, "bbnOK"},
        SaveCase{"OptionUpdate", [] { return std::make_unique<TfrmOption>(); }, "bbnUpdate"},
        SaveCase{"OptionCancel", [] { return std::make_unique<TfrmOption>(); }, "bbnCancel"},
        SaveCase{"MusicOk", [] { return std::make_unique<TfrmBGM>(); }, "bbnOk"},
        SaveCase{"MusicUpdate", [] { return std::make_unique<TfrmBGM>(); }, "bbnReg"},
        SaveCase{"MusicCancel", [] { return std::make_unique<TfrmBGM>(); }, "bbnCancel"}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

// Cancel writes the record as loaded, but leaves alone what another writer
// stored while the dialog was open.
TEST_F(DialogTest, CancelKeepsWhatAnotherWriterStoredMeanwhile)
{
    // Stored before the dialogs are built, so they load 8 and 5.
    Store(QStringLiteral("Settings"), QStringLiteral("Size"), QStringLiteral("8"));
    Store(QStringLiteral("Option"), QStringLiteral("Rotate"), QStringLiteral("5"));
    {
        auto setting = std::make_unique<TfrmSetting>();
        auto option = std::make_unique<TfrmOption>();
        setting->show();
        option->show();
        // The dialogs still hold 8 and 5; Cancel must not put these back over 12 and 9.
        Store(QStringLiteral("Settings"), QStringLiteral("Size"), QStringLiteral("12"));
        Store(QStringLiteral("Option"), QStringLiteral("Rotate"), QStringLiteral("9"));
        Click(*option, "bbnCancel");
        Click(*setting, "bbnCancel");
    }
    EXPECT_EQ(Stored(QStringLiteral("Settings"), QStringLiteral("Size")), QStringLiteral("12"));
    EXPECT_EQ(Stored(QStringLiteral("Option"), QStringLiteral("Rotate")), QStringLiteral("9"));
    // Never stored by this test: Cancel did write, and filled in the default for a key nobody else
    // had touched.
    EXPECT_EQ(Stored(QStringLiteral("Settings"), QStringLiteral("Move")), QStringLiteral("3"));
    EXPECT_TRUE(defaults.empty());
}

} // namespace
} // namespace prismara::test
