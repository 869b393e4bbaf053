// The program in the locales users and containers have: the settings
// dialog's title and the boxes in English outside Japanese locales, exactly
// as written (Japanese) in Japanese, C and POSIX locales and without one.
// Only C and C.UTF-8 need be installed: the language comes from the
// variables themselves.

#include "tests/common/LocaleCases.h"
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>

using namespace hosttest;

namespace {

using testlocales::LocaleCase;

// The table of every language test, and LC_ALL of a locale that is not
// installed: the program takes C.UTF-8 for its characters, and keeps the
// language.
const std::vector<LocaleCase> kLocales = [] {
    std::vector<LocaleCase> cases = testlocales::Locales();
    cases.push_back({{{"LC_ALL", "en_US.UTF-8"}}, true});
    return cases;
}();

// The saver's environment with exactly these locale variables.
std::map<std::string, std::string> WithLocale(std::map<std::string, std::string> env,
                                              const std::map<std::string, std::string>& variables)
{
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG"})
        env[name] = "";
    for (const auto& [name, value] : variables)
        env[name] = value;
    return env;
}

std::string Shown(const std::map<std::string, std::string>& variables)
{
    std::string shown;
    for (const auto& [name, value] : variables)
        shown += name + "=" + value + " ";
    return shown.empty() ? "no locale" : shown;
}

} // namespace

TEST(ProgramLanguage, TheSettingsDialogIsTitledInTheLocalesLanguage)
{
    XServer server(1024, 768);
    ASSERT_TRUE(server.Ok());
    for (const LocaleCase& c : kLocales) {
        SCOPED_TRACE(Shown(c.variables));
        TempDir dir;
        const auto env = WithLocale(SaverEnvironment(server, dir), c.variables);
        auto dialog = LaunchPrismara(env, {}, {});
        const std::string title = c.english ? "Tessellar settings" : "Tessellarの設定";
        EXPECT_TRUE(WaitFor([&] { return FindTitled(server.Dpy(), DefaultRootWindow(server.Dpy()), title) != 0; },
                            kStart));
        kill(dialog->Pid(), SIGTERM);
        dialog->WaitExit(kEnd);
    }
}

TEST(ProgramLanguage, TheBoxesAreInTheLocalesLanguage)
{
    XServer server(640, 480);
    ASSERT_TRUE(server.Ok());
    for (const LocaleCase& c : kLocales) {
        SCOPED_TRACE(Shown(c.variables));
        TempDir dir;
        auto password = LaunchPrismara(WithLocale(SaverEnvironment(server, dir), c.variables), {}, {"/a"});
        EXPECT_EQ(password->WaitExit(kStart), 0);
        const std::string text = c.english ? "This function is not available" : "この機能は使えません";
        EXPECT_EQ(ReadLines(dir.Path() / "errors.log"), std::vector<std::string>{Logged("box", text)});
    }
}

TEST(ProgramLanguage, TheErrorBoxIsTitledInTheLocalesLanguage)
{
    XServer server(640, 480);
    ASSERT_TRUE(server.Ok());
    for (const LocaleCase& c : {kLocales[0], kLocales[5], kLocales[7], kLocales[8]}) {
        SCOPED_TRACE(Shown(c.variables));
        TempDir dir;
        auto env = WithLocale(SaverEnvironment(server, dir), c.variables);
        env["PRISMARA_ERROR_LOG"] = "";
        auto password = LaunchPrismara(env, {}, {"/a"});
        const std::string title = c.english ? "Error" : "エラー";
        EXPECT_TRUE(WaitFor([&] { return FindTitled(server.Dpy(), DefaultRootWindow(server.Dpy()), title) != 0; },
                            kStart));
        kill(password->Pid(), SIGTERM);
        password->WaitExit(kEnd);
    }
}
