// Started without a locale (no LANG, as in containers and on a root console),
// the program still gives its windows their Japanese titles in a form the
// window manager and other X clients can read.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace hosttest;

TEST(PosixLocale, TheDialogsTitleReachesOtherClientsIntact)
{
    XServer server(1024, 768);
    ASSERT_TRUE(server.Ok());
    TempDir dir;
    auto env = SaverEnvironment(server, dir);
    for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE"})
        env[name] = "";
    const fs::path err = dir.Path() / "stderr";
    env["STDERR_FILE"] = err.string();
    Process dialog({"/bin/sh", "-c", "exec \"$0\" 2>\"$STDERR_FILE\"", PrismaraPath()}, env);
    // WM_NAME, which xdotool matches, is in the locale's encoding.
    const auto found = [&] {
        return RunToEnd({"xdotool", "search", "--name", "^Tessellarの設定$"},
                        {{"DISPLAY", server.Name()}, {"LC_ALL", "C.UTF-8"}}) == 0;
    };
    EXPECT_TRUE(WaitFor(found, kStart));
    kill(dialog.Pid(), SIGTERM);
    dialog.WaitExit(kEnd);
    EXPECT_EQ(ReadFile(err).find("UTF-8 locale"), std::string::npos) << ReadFile(err);
}
