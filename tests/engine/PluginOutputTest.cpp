// What reaches standard error of what a plug-in prints, written in pieces
// into the real pipe the helper would write to: characters that arrive split
// between two reads, bytes that are no UTF-8, and the bound with escapes in it.

#include "engine/PluginGuard.h"

#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace prismara {
namespace {

using namespace plugintest;

struct OutputCase {
    const char* name;
    // Written one after the other, each read before the next is written.
    std::vector<std::string> pieces;
    std::string shown;
    // PRISMARA_PLUGIN_OUTPUT_LIMIT, or none for the real bound.
    const char* bound = nullptr;
};

std::ostream& operator<<(std::ostream& out, const OutputCase& c)
{
    return out << c.name;
}

std::string Shown(const OutputCase& c)
{
    if (c.bound)
        ::setenv("PRISMARA_PLUGIN_OUTPUT_LIMIT", c.bound, 1);
    StderrCapture capture;
    {
        PluginOutput output;
        EXPECT_TRUE(output.Open());
        for (const std::string& piece : c.pieces) {
            EXPECT_EQ(::write(output.WriteFd(), piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
            EXPECT_TRUE(output.Drain());
        }
        output.CloseWriteEnd();
        output.Finish();
    }
    ::unsetenv("PRISMARA_PLUGIN_OUTPUT_LIMIT");
    return capture.Text();
}

class PluginOutputShown : public ::testing::TestWithParam<OutputCase> {};

TEST_P(PluginOutputShown, AsText)
{
    EXPECT_EQ(Shown(GetParam()), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, PluginOutputShown,
    ::testing::Values(
        OutputCase{"Plain", {"tp TessellarDLL\n"}, "tp TessellarDLL\n"},
        OutputCase{"Escape", {"\x1b[2J\x1b]0;x\x07\n"}, "\\x1b[2J\\x1b]0;x\\x07\n"},
        OutputCase{"EveryC0ButNewlineAndTab", {std::string("\0\x01\x1f\t\n\r", 6)}, "\\x00\\x01\\x1f\t\n\\x0d"},
        OutputCase{"C1AsUtf8AndAsBareBytes", {"\xc2\x80\xc2\x9f\xc2\xa0 \x9b\x80"}, "\\xc2\\x80\\xc2\\x9f\xc2\xa0 \\x9b\\x80"},
        OutputCase{"ACharacterSplitBetweenReads", {"万\xe8", "\x8f", "\xaf鏡\n"}, "万華鏡\n"},
        OutputCase{"AC1ControlSplitBetweenReads", {"a\xc2", "\x9b" "b"}, "a\\xc2\\x9bb"},
        OutputCase{"ACharacterCutOffByTheEnd", {"ok\xe8\x8f"}, "ok\\xe8\\x8f"},
        OutputCase{"NoUtf8", {"\xff\xfe\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80"},
                   "\\xff\\xfe\\xc0\\xaf\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80"},
        // Nothing after the first character that does not fit, however small.
        OutputCase{"TheBoundCountsTheEscapes",
                   {"ab\x1b" "cd"},
                   "ab\nprismara: the plug-in wrote 3 more bytes to its output; they were dropped\n",
                   "5"},
        OutputCase{"AnEscapeIsNeverCutInTwo",
                   {"abc\x1b"},
                   "abc\nprismara: the plug-in wrote 1 more bytes to its output; they were dropped\n",
                   "6"},
        OutputCase{"NorACharacter", {"a万"}, "a\nprismara: the plug-in wrote 3 more bytes to its output; they were dropped\n",
                   "3"}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace prismara
