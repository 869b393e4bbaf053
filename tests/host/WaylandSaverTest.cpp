// The saver under a Wayland compositor: a headless sway of its own for every
// test, screenshots of each output with grim, keys typed with wtype, and the
// same frames of the engine that the X11 tests compare with.

#include "ExpectedFrames.h"
#include "HostTestSupport.h"
#include "SwayCompositor.h"

#include "engine/UCommon.h"
#include "host/window/Main.h"
#include "host/present/UWaylandTile.h"
#include "platform/Picture.h"
#include "platform/PictureIO.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <unistd.h>

using namespace hosttest;
using prismara::Picture;

namespace {

constexpr Output kFirst{"HEADLESS-1", 0, 0, 800, 600};
constexpr Output kSecond{"HEADLESS-2", 800, 0, 640, 480};

} // namespace

namespace {
struct TreeNode;
TreeNode NodeNamed(const Compositor& compositor, const std::string& name);
bool SaverHasTheKeyboard(const Compositor& compositor);
} // namespace

TEST(Wayland, EveryOutputShowsTheFramesAndAKeyEndsTheSaver)
{
    struct Case {
        const char* name;
        SaverSettings settings;
        int frames;
    };
    SaverSettings flower;
    flower.unitType = 7;
    flower.brightness = true;
    flower.movePositionType = 1;
    const Case cases[] = {
        {"defaults", SaverSettings{}, 2},
        {"flower, brightness, curve", flower, 3},
    };
    std::uint64_t seed = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        START_COMPOSITOR(compositor, {kFirst, kSecond});
        TempDir dir;
        WriteSaverSettings(dir, c.settings);
        ++seed;
        const Picture first = As24Bit(ExpectedFrame(c.settings, kFirst.width, kFirst.height, seed, c.frames));
        const Picture second = As24Bit(ExpectedFrame(c.settings, kSecond.width, kSecond.height, seed, c.frames));
        auto saver = StartPrismara(compositor, dir, {"/s"},
                                   {{"PRISMARA_SEED", std::to_string(seed)},
                                    {"PRISMARA_FRAMES", std::to_string(c.frames)}});
        EXPECT_TRUE(compositor.Shows(kFirst, first));
        EXPECT_TRUE(compositor.Shows(kSecond, second));
        EXPECT_TRUE(ReadLines(dir.Path() / "errors.log").empty());
        // A key the compositor sends before it has given the saver's window
        // the keyboard goes to nobody; so does one pressed before the saver
        // has bound the keyboard that wtype's virtual one makes appear, which
        // a loaded machine may take longer than wtype's pause for. The key
        // goes again until the saver has it.
        ASSERT_TRUE(WaitFor([&] { return SaverHasTheKeyboard(compositor); }, kStart));
        EXPECT_TRUE(WaitFor(
            [&] {
                compositor.Key("a");
                return saver->WaitExit(1s).has_value();
            },
            kStart));
        EXPECT_EQ(saver->WaitExit(kEnd), 0);
        EXPECT_EQ(ReadLines(dir.Path() / "flag.log"),
                  (std::vector<std::string>{"raise", "window", "loop-end", "lower"}));
        EXPECT_EQ(ReadSetting(dir, "Settings", "Size"), std::optional<std::string>("8"));
    }
}

// The pointer over the frames lies over the grid's cells, not over a surface
// the toolkit reads; the saver ends on it all the same, on either output.
TEST(Wayland, TheMouseOverTheFramesEndsTheSaverAsOnX11)
{
    prismara::Point tile;
    const Picture frame =
        As24Bit(ExpectedFrameAfterSizes(SaverSettings{}, {{kFirst.width, kFirst.height}}, 5, 2, nullptr, &tile));
    // One cell to the right, at the same place in it: a different position
    // only once the cell's place in the window counts.
    const int cell = prismara::TWaylandTile::BlockSide(tile.x, kFirst.width, 1);
    ASSERT_LT(20 + cell, kFirst.width);
    const std::string nextCell = "move:" + std::to_string(20 + cell) + ",20";
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        bool ends;
    };
    const Case cases[] = {
        {"a second position", {"move:100,100", "wait:100", "move:300,200"}, true},
        {"the same place in the next cell", {"move:20,20", "wait:100", nextCell}, true},
        {"a second position on the second output", {"move:900,100", "wait:100", "move:1000,300"}, true},
        {"a click", {"move:100,100", "click"}, true},
        {"one position only", {"move:500,400"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        START_COMPOSITOR(compositor, {kFirst, kSecond});
        TempDir dir;
        auto saver = StartPrismara(compositor, dir, {"/s"}, {{"PRISMARA_SEED", "5"}, {"PRISMARA_FRAMES", "2"}});
        ASSERT_TRUE(compositor.Shows(kFirst, frame));
        // Movement counts after the first second.
        std::this_thread::sleep_for(1500ms);
        ASSERT_TRUE(compositor.Pointer({kFirst, kSecond}, c.steps));
        if (c.ends) {
            EXPECT_EQ(saver->WaitExit(kEnd), 0);
            continue;
        }
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(saver->Running());
        // The pointer left no trace on the screen.
        EXPECT_TRUE(compositor.Shows(kFirst, frame));
        compositor.Key("a");
        EXPECT_EQ(saver->WaitExit(kEnd), 0);
    }
}

// The saver's windows are its own, not the toolkit's: the compositor's close
// (sway's kill, a key binding on a desktop) still ends the saver as closing
// its window always did, with the settings written back.
TEST(Wayland, TheCompositorsCloseEndsTheSaver)
{
    START_COMPOSITOR(compositor, {kFirst});
    TempDir dir;
    const Picture frame = As24Bit(ExpectedFrame(SaverSettings{}, kFirst.width, kFirst.height, 7, 2));
    auto saver = StartPrismara(compositor, dir, {"/s"}, {{"PRISMARA_SEED", "7"}, {"PRISMARA_FRAMES", "2"}});
    ASSERT_TRUE(compositor.Shows(kFirst, frame));
    ASSERT_TRUE(WaitFor([&] { return SaverHasTheKeyboard(compositor); }, kStart));
    compositor.Msg("kill");
    EXPECT_EQ(saver->WaitExit(kEnd), 0);
    EXPECT_EQ(ReadSetting(dir, "Settings", "Size"), std::optional<std::string>("8"));
}

TEST(Wayland, AnOutputThatComesLaterIsCoveredToo)
{
    constexpr Output later{"HEADLESS-3", 1440, 0, 320, 240};
    START_COMPOSITOR(compositor, {kFirst, kSecond}, {later});
    TempDir dir;
    const SaverSettings settings;
    auto saver = StartPrismara(compositor, dir, {"/s"}, {{"PRISMARA_SEED", "7"}, {"PRISMARA_FRAMES", "2"}});
    const Picture frame = As24Bit(ExpectedFrame(settings, kFirst.width, kFirst.height, 7, 2));
    ASSERT_TRUE(compositor.Shows(kFirst, frame));
    compositor.Msg("create_output");
    // The frame keeps its size, so the new output shows its top-left part.
    EXPECT_TRUE(compositor.Shows(later, TopLeft(frame, later.width, later.height)));
    EXPECT_TRUE(saver->Running());
    compositor.Key("Return");
    EXPECT_EQ(saver->WaitExit(kEnd), 0);
}

TEST(Wayland, ThePreviewSaysItNeedsX11AndEnds)
{
    START_COMPOSITOR(compositor, {kFirst});
    TempDir dir;
    auto preview = StartPrismara(compositor, dir, {"/p", "12345"});
    EXPECT_EQ(preview->WaitExit(kStart), 1);
    EXPECT_EQ(ReadLines(dir.Path() / "errors.log"),
              std::vector<std::string>{"box\t" + prismara::kNoPreviewOnWayland});
    EXPECT_FALSE(fs::exists(SettingsFile(dir)));
}

TEST(Wayland, TheSettingsDialogOpens)
{
    START_COMPOSITOR(compositor, {kFirst});
    TempDir dir;
    auto dialog = StartPrismara(compositor, dir, {});
    EXPECT_TRUE(WaitFor(
        [&] { return compositor.Msg("-t get_tree").find("\"Tessellarの設定\"") != std::string::npos; }, kStart));
    EXPECT_TRUE(dialog->Running());
    EXPECT_TRUE(ReadLines(dir.Path() / "errors.log").empty());
}

namespace {

// What sway's tree says of the nodes of this name (the saver has one window
// per output): whether there is one, whether one of them has the focus, and
// whether one of them is visible.
struct TreeNode {
    bool found = false;
    bool focused = false;
    bool visible = false;
};

void FindNodes(const QJsonObject& node, const QString& name, TreeNode& seen)
{
    if (node.value(QStringLiteral("name")).toString() == name) {
        seen.found = true;
        seen.focused = seen.focused || node.value(QStringLiteral("focused")).toBool();
        seen.visible = seen.visible || node.value(QStringLiteral("visible")).toBool();
    }
    for (const char* list : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(QLatin1String(list)).toArray())
            FindNodes(child.toObject(), name, seen);
}

TreeNode NodeNamed(const Compositor& compositor, const std::string& name)
{
    const QJsonDocument tree = QJsonDocument::fromJson(QByteArray::fromStdString(compositor.Msg("-t get_tree")));
    TreeNode seen;
    FindNodes(tree.object(), QString::fromStdString(name), seen);
    return seen;
}

bool SaverHasTheKeyboard(const Compositor& compositor)
{
    return NodeNamed(compositor, "frmMain").focused;
}

std::string BoxTestPicture(const TempDir& dir)
{
    Picture picture(prismara::PixelFormat::pf24bit);
    picture.setSize(400, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            picture.setPixel(x, y, prismara::RgbColour(x, y, x ^ y));
    const std::string path = (dir.Path() / "source.png").string();
    prismara::SavePng(picture, path);
    return path;
}

} // namespace

// A compositor lets no window rise over a full-screen one: the saver's
// windows make way while the box is open, so that it is seen and has the
// keyboard, and come back after it with the keyboard again.
TEST(Wayland, TheErrorBoxIsSeenAndAnsweredAndAKeyEndsTheSaverAfterIt)
{
    struct Case {
        const char* name;
        bool plugin; // a plug-in that crashes, else a picture that was moved away
        const char* title;
    };
    for (const Case& c : {Case{"picture moved away", false, "Tessellar"}, Case{"plug-in that crashes", true, "エラー"}}) {
        SCOPED_TRACE(c.name);
        START_COMPOSITOR(compositor, {kFirst, kSecond});
        TempDir dir;
        std::map<std::string, std::string> settings{{"FileType", "2"}, {"BmpFileName", "/nonexistent/moved.png"}};
        if (c.plugin)
            settings = {{"FileType", "2"},
                        {"BmpFileName", BoxTestPicture(dir)},
                        {"TransType", "2"},
                        {"DllFileName", std::string(PRISMARA_BIN_DIR) + "/testplugins/tp_crash_in_trans.so"}};
        WriteSettings(dir, {{"Settings", settings}});
        auto saver = StartPrismara(compositor, dir, {"/s"}, {{"PRISMARA_ERROR_LOG", ""}});
        TreeNode box;
        EXPECT_TRUE(WaitFor(
            [&] {
                box = NodeNamed(compositor, c.title);
                return box.found && box.focused && box.visible;
            },
            kStart))
            << "found " << box.found << ", focused " << box.focused << ", visible " << box.visible;
        EXPECT_FALSE(NodeNamed(compositor, "frmMain").visible);
        // sway decorates the box itself: it gets no title row of its own.
        const std::vector<std::string> marks = ReadLines(dir.Path() / "flag.log");
        EXPECT_EQ(std::find(marks.begin(), marks.end(), "box-title-bar"), marks.end());
        compositor.Key("Return");
        EXPECT_TRUE(WaitFor([&] { return !NodeNamed(compositor, c.title).found; }, kEnd));
        EXPECT_TRUE(WaitFor([&] { return NodeNamed(compositor, "frmMain").focused; }, kEnd));
        EXPECT_TRUE(saver->Running());
        compositor.Key("a");
        EXPECT_EQ(saver->WaitExit(kEnd), 0);
        EXPECT_EQ(ReadSetting(dir, "Settings", "FileType"), std::optional<std::string>("2"));
        EXPECT_EQ(ReadSetting(dir, "Settings", "BmpFileName"), std::optional<std::string>(settings.at("BmpFileName")));
    }
}

// A failure after frames were drawn (the folder's picture gone at a reload):
// the box is answered, the saver's windows come back although their surfaces
// went while it was open, and a key still ends the saver.
TEST(Wayland, AFailureAfterTheFirstFramesIsAnsweredToo)
{
    START_COMPOSITOR(compositor, {kFirst, kSecond});
    TempDir dir;
    TempDir folder;
    {
        Picture picture(prismara::PixelFormat::pf24bit);
        picture.setSize(400, 300);
        prismara::SavePng(picture, (folder.Path() / "only.png").string());
    }
    WriteSettings(dir, {{"Settings",
                         {{"FileType", "3"}, {"ImageFolderName", folder.Path().string()}, {"ImageChangeTime", "1"}}}});
    auto saver = StartPrismara(compositor, dir, {"/s"}, {{"PRISMARA_ERROR_LOG", ""}});
    ASSERT_TRUE(WaitFor([&] { return NodeNamed(compositor, "frmMain").visible; }, kStart));
    std::this_thread::sleep_for(300ms);
    fs::remove(folder.Path() / "only.png");
    TreeNode box;
    EXPECT_TRUE(WaitFor(
        [&] {
            box = NodeNamed(compositor, "Tessellar");
            return box.found && box.focused && box.visible;
        },
        kStart));
    compositor.Key("Return");
    EXPECT_TRUE(WaitFor([&] { return !NodeNamed(compositor, "Tessellar").found; }, kEnd));
    EXPECT_TRUE(WaitFor([&] { return NodeNamed(compositor, "frmMain").focused; }, kEnd));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(saver->Running());
    compositor.Key("a");
    EXPECT_EQ(saver->WaitExit(kEnd), 0);
}

// The earliest a key can reach the saver is when the compositor gives its
// window the keyboard: one key, typed at that moment (once the program has
// had wtype's pause to bind the new keyboard), whether the first frames are
// out or not, ends the saver: the program loses none that reaches it.
TEST(Wayland, AKeyAsSoonAsTheWindowHasTheKeyboardEndsTheSaver)
{
    START_COMPOSITOR(compositor, {kFirst});
    TempDir dir;
    auto saver = StartPrismara(compositor, dir, {"/s"}, {{"PRISMARA_SEED", "3"}});
    ASSERT_TRUE(WaitFor([&] { return SaverHasTheKeyboard(compositor); }, kStart));
    compositor.Key("a");
    EXPECT_EQ(saver->WaitExit(kEnd), 0);
    EXPECT_EQ(ReadLines(dir.Path() / "flag.log"), (std::vector<std::string>{"raise", "window", "loop-end", "lower"}));
}
