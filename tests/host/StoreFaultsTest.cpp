// The real program with a settings store it cannot use: a FIFO, a device, a
// link to a file that is not a settings file, a file too large or damaged.
// The saver and the settings dialog name the file and the reason, never wait
// on the file, and leave it as it was. And a store that another program's
// group fills up to the size limit: it stays readable whatever they do.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>

using namespace hosttest;

namespace {

struct StoreFault {
    const char* name;
    std::function<void(const fs::path& store)> make;
    std::string reason; // after "設定ファイル「STORE」"
};

std::vector<StoreFault> StoreFaults(const fs::path& elsewhere)
{
    return {
        {"a FIFO", [](const fs::path& store) { ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0); },
         "は通常のファイルではありません。"},
        {"a link to /dev/zero", [](const fs::path& store) { fs::create_symlink("/dev/zero", store); },
         "は通常のファイルではありません。"},
        {"a folder", [](const fs::path& store) { fs::create_directory(store); }, "はフォルダです。"},
        {"too large",
         [](const fs::path& store) { std::ofstream(store, std::ios::binary) << std::string((1 << 20) + 1, '\n'); },
         "が大きすぎます。読み込めるファイルは 1048576 バイトまでです。"},
        {"damaged",
         [](const fs::path& store) { std::ofstream(store, std::ios::binary) << "[Settings]\nSize=9\n[BGM\n"; },
         "が壊れています。3 行目のグループ名が「]」で閉じられていません。"},
        {"a link to a shell's start-up file",
         [elsewhere](const fs::path& store) {
             std::ofstream(elsewhere / "bashrc", std::ios::binary) << "# mine\nexport EDITOR=vi\n";
             fs::create_symlink(elsewhere / "bashrc", store);
         },
         "のリンク先「" + (elsewhere / "bashrc").string() +
             "」は設定ファイルではありません（1 行目が設定の行ではありません）。リンク先は読み書きしません。"},
    };
}

// What the store's place holds, to compare before and after.
std::string Look(const fs::path& store)
{
    struct stat info {};
    if (::lstat(store.c_str(), &info) != 0)
        return "missing";
    std::string look = std::to_string(info.st_ino) + " " + std::to_string(info.st_mode);
    if (S_ISREG(info.st_mode))
        look += " " + std::to_string(std::hash<std::string>{}(ReadFile(store)));
    if (S_ISLNK(info.st_mode))
        look += " -> " + fs::read_symlink(store).string();
    return look;
}

TEST(StoreFaults, TheSaverAndTheDialogNameTheFileAndTheReasonAndChangeNothing)
{
    XServer server(640, 480);
    ASSERT_TRUE(server.Ok());
    for (const char* mode : {"/s", "/c"}) {
        TempDir other;
        for (const StoreFault& fault : StoreFaults(other.Path())) {
            SCOPED_TRACE(std::string(mode) + ", " + fault.name);
            TempDir dir;
            fs::create_directories(dir.Path() / "config" / "Orb");
            const fs::path store = SettingsFile(dir);
            fault.make(store);
            const std::string before = Look(store);
            const std::string bashrc = fs::exists(other.Path() / "bashrc") ? ReadFile(other.Path() / "bashrc") : "";
            Process prismara({PrismaraPath(), mode}, SaverEnvironment(server, dir));
            const std::string expected = Logged("default", "設定ファイル「" + store.string() + "」" + fault.reason);
            ASSERT_TRUE(WaitFor([&] { return !ReadLines(dir.Path() / "errors.log").empty() || !prismara.Running(); },
                                kStart))
                << "never blocked on the store";
            if (std::string(mode) == "/s") {
                // The saver runs on without its settings until it is ended.
                ASSERT_TRUE(prismara.Running());
                kill(prismara.Pid(), SIGTERM);
                EXPECT_EQ(prismara.WaitExit(kEnd), std::optional<int>(kEndedBySigterm));
            } else {
                // The dialog cannot open without its record.
                EXPECT_EQ(prismara.WaitExit(kEnd), std::optional<int>(1));
            }
            const std::vector<std::string> errors = ReadLines(dir.Path() / "errors.log");
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(errors.front(), expected);
            EXPECT_EQ(Look(store), before);
            if (!bashrc.empty()) {
                EXPECT_EQ(ReadFile(other.Path() / "bashrc"), bashrc);
            }
            fs::remove(other.Path() / "bashrc");
        }
    }
}

// A saver run and a settings dialog's OK beside files of the user's whose
// names begin with the store's: every one of them survives.
TEST(StoreFaults, UsersFilesBesideTheStoreSurviveTheSaverAndTheDialog)
{
    XServer server(640, 480);
    ASSERT_TRUE(server.Ok());
    TempDir dir;
    WriteSettings(dir, {{"Settings", {{"FileType", "7"}}}});
    const fs::path folder = SettingsFile(dir).parent_path();
    const std::vector<std::string> names = {"Tessellar.conf.backup", "Tessellar.conf.200101", "Tessellar.conf.save12",
                                            "Tessellar.conf.new-mine01", "Tessellar.conf.lock"};
    for (const std::string& name : names)
        std::ofstream(folder / name, std::ios::binary) << "the user's " << name;
    Process saver({PrismaraPath(), "/s"}, SaverEnvironment(server, dir));
    ASSERT_NE(WaitForFullScreenWindow(server, saver), 0u);
    kill(saver.Pid(), SIGTERM);
    ASSERT_EQ(saver.WaitExit(kEnd), std::optional<int>(kEndedBySigterm));
    EXPECT_EQ(ReadSetting(dir, "Settings", "FileType"), std::optional<std::string>("1")) << "the saver wrote";

    // The dialog's OK, clicked as the user does.
    Process dialog({PrismaraPath()}, SaverEnvironment(server, dir));
    Xdotool(server, {"search", "--sync", "--name", "Tessellarの設定", "mousemove", "--window", "%1", "428", "24",
                     "click", "1"});
    ASSERT_EQ(dialog.WaitExit(kEnd), std::optional<int>(0));
    for (const std::string& name : names)
        EXPECT_EQ(ReadFile(folder / name), "the user's " + name) << name;
    EXPECT_TRUE(ReadLines(dir.Path() / "errors.log").empty());
}

// Our groups as the saver writes them, with another program's group between
// them padded so that the file is exactly `size` bytes (the writer sorts the
// groups by name, so "Other" comes before "Settings").
std::string PaddedStore(const std::string& ours, std::size_t size)
{
    const std::size_t settings = ours.find("[Settings]\n");
    const std::string head = settings == std::string::npos ? ours + "\n" : ours.substr(0, settings);
    const std::string tail = settings == std::string::npos ? "" : ours.substr(settings);
    const std::string empty = head + "[Other]\npadding=\n" + (tail.empty() ? "" : "\n") + tail;
    if (empty.size() > size)
        return {};
    return head + "[Other]\npadding=" + std::string(size - empty.size(), 'x') + "\n" + (tail.empty() ? "" : "\n") +
           tail;
}

void RunSaverToItsEnd(XServer& server, const TempDir& dir)
{
    Process saver({PrismaraPath(), "/s"}, SaverEnvironment(server, dir));
    ASSERT_NE(WaitForFullScreenWindow(server, saver), 0u);
    kill(saver.Pid(), SIGTERM);
    ASSERT_EQ(saver.WaitExit(kEnd), std::optional<int>(kEndedBySigterm));
}

// The settings dialog, driven as the user does: the size box typed over
// when size is given, then OK; where OK fails the dialog stays and Cancel
// ends it.
void RunDialog(XServer& server, const TempDir& dir, const std::string& size, bool okFails)
{
    Process dialog({PrismaraPath()}, SaverEnvironment(server, dir));
    const std::string title = "Tessellarの設定";
    if (!size.empty()) {
        Xdotool(server, {"search", "--sync", "--name", title, "mousemove", "--window", "%1", "157", "364", "click", "1"});
        Xdotool(server, {"key", "ctrl+a"});
        Xdotool(server, {"type", size});
    }
    Xdotool(server, {"search", "--sync", "--name", title, "mousemove", "--window", "%1", "428", "24", "click", "1"});
    if (okFails) {
        ASSERT_TRUE(WaitFor([&] { return !ReadLines(dir.Path() / "errors.log").empty(); }, kStart));
        EXPECT_TRUE(dialog.Running()) << "the dialog stays after a failed OK";
        Xdotool(server, {"search", "--sync", "--name", title, "mousemove", "--window", "%1", "428", "58", "click", "1"});
    }
    ASSERT_TRUE(dialog.WaitExit(kEnd).has_value());
}

TEST(StoreFaults, AStoreAtTheSizeLimitStaysReadableThroughTheSaverAndTheDialog)
{
    constexpr std::size_t limit = 1048576;
    XServer server(640, 480);
    ASSERT_TRUE(server.Ok());
    TempDir dir;
    const fs::path store = SettingsFile(dir);
    // Every value of ours, as the saver writes them back.
    RunSaverToItsEnd(server, dir);
    const std::string ours = ReadFile(store);
    ASSERT_NE(ours.find("[Settings]\n"), std::string::npos);
    const auto tooLarge = [&](const std::string& line, const std::string& size) {
        const std::string failed = Logged("default", "'" + store.string() + "' の設定に失敗しました\r\n書き込むと設定ファイル「" +
                                                         store.string() + "」は ");
        const std::string reason = " バイトになります。読み込めるファイルは 1048576 バイトまでです。";
        EXPECT_EQ(line.substr(0, failed.size()), failed) << line;
        EXPECT_GT(line.size(), failed.size() + reason.size()) << line;
        if (line.size() > failed.size() + reason.size()) {
            EXPECT_EQ(line.substr(line.size() - reason.size()), reason) << line;
            const std::string written = line.substr(failed.size(), line.size() - failed.size() - reason.size());
            if (!size.empty()) {
                EXPECT_EQ(written, size);
            }
            EXPECT_GT(std::stoull(written), limit);
        }
    };

    // At the limit with our values in it: nothing the saver or OK changes
    // makes the file grow, so it stays as it was.
    const std::string full = PaddedStore(ours, limit);
    ASSERT_EQ(full.size(), limit);
    std::ofstream(store, std::ios::binary | std::ios::trunc) << full;
    RunSaverToItsEnd(server, dir);
    EXPECT_EQ(ReadFile(store), full);
    RunDialog(server, dir, "", false);
    EXPECT_EQ(ReadFile(store), full);
    EXPECT_TRUE(ReadLines(dir.Path() / "errors.log").empty());

    // A change that would pass the limit (the size 8 becomes 12): OK and the
    // dialog's end say why they could not save, and the old bytes stay.
    RunDialog(server, dir, "12", true);
    EXPECT_EQ(ReadFile(store), full);
    std::vector<std::string> errors = ReadLines(dir.Path() / "errors.log");
    ASSERT_FALSE(errors.empty());
    for (const std::string& line : errors)
        tooLarge(line, std::to_string(limit + 1));
    fs::remove(dir.Path() / "errors.log");

    // At the limit without our settings: the saver's write-back would add
    // them, and says why it does not. The next run reads the store again.
    const std::size_t begin = ours.find("[Settings]\n");
    const std::string withoutSettings = PaddedStore(ours.substr(0, begin > 0 ? begin - 1 : 0), limit);
    ASSERT_EQ(withoutSettings.size(), limit);
    ASSERT_EQ(withoutSettings.find("[Settings]"), std::string::npos);
    std::ofstream(store, std::ios::binary | std::ios::trunc) << withoutSettings;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        RunSaverToItsEnd(server, dir);
        EXPECT_EQ(ReadFile(store), withoutSettings);
        errors = ReadLines(dir.Path() / "errors.log");
        ASSERT_EQ(errors.size(), 1u);
        tooLarge(errors.front(), "");
        fs::remove(dir.Path() / "errors.log");
    }
}

} // namespace
