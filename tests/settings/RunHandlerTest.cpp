// The one guarded runner of the saver's events and the dialogs' handlers:
// whatever a handler throws ends it and reaches the user once, and nothing
// leaves it into the event loop.

#include "DialogTestSupport.h"

#include "platform/SysUtils.h"

#include <functional>
#include <stdexcept>

namespace prismara::test {
namespace {

struct ThrowCase {
    const char* name;
    std::function<void()> handler;
    bool completes;
    std::vector<std::string> shown; // on the default error display
};

TEST_F(DialogTest, RunHandlerShowsWhatEveryKindOfFailureSays)
{
    const ThrowCase cases[] = {
        {"nothing thrown", [] {}, true, {}},
        {"silent abort", [] { throw EAbort(); }, false, {}},
        {"standard error", [] { throw std::runtime_error("壊れた"); }, false, {"壊れた"}},
        {"conversion error", [] { StrToInt(QStringLiteral("x1")); }, false, {"'x1' は整数ではありません"}},
        {"not a std::exception", [] { throw 42; }, false, {"Unknown error"}},
    };
    for (const ThrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.clear();
        EXPECT_EQ(RunHandler(c.handler), c.completes);
        EXPECT_EQ(defaults, c.shown);
        EXPECT_TRUE(boxes.empty());
    }
}

} // namespace
} // namespace prismara::test
