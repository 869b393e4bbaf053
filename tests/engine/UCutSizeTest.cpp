// The cut-out size from the unit size and the aspect step.

#include "engine/UCommon.h"
#include "engine/UCutSize.h"
#include "UnitTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace prismara {
namespace {

struct CutCase {
    std::uint8_t type;
    int unitSize;
    int aspect;
    Point cut;
};

const CutCase kCutCases[] = {
    {utShikaku, 32, 5, {3, 32}},      // Round(3.2)
    {utShikaku, 100, -2, {100, 64}},
    {utNone, 100, 1, {82, 100}},
    {utNone, 100, -5, {100, 10}},
    {utShikaku, 256, 5, {26, 256}},   // Round(25.6)
    {utShikaku, 256, -3, {256, 118}}, // Round(117.76)
    {utNone, 64, 0, {64, 64}},
    {utNone, 200, 4, {56, 200}},      // Round(56.0)
    {utShikaku, 130, 2, {83, 130}},   // Round(83.2)
    // Every other type keeps the square, whatever the aspect.
    {utSankaku, 64, 3, {64, 64}},
    {utSharp, 100, -5, {100, 100}},
    {utRotateCompress, 256, 5, {256, 256}},
    {utDll, 128, -1, {128, 128}},
};

class AspectSteps : public ::testing::TestWithParam<CutCase> {};

TEST_P(AspectSteps, ShortenOneSideOfTheFreeShapesOnly)
{
    const CutCase& c = GetParam();
    EXPECT_EQ(CutSizeFor(c.type, c.unitSize, c.aspect), c.cut);
}

INSTANTIATE_TEST_SUITE_P(CutSizeFor, AspectSteps, ::testing::ValuesIn(kCutCases),
                         [](const ::testing::TestParamInfo<CutCase>& info) {
                             return test::TypeName(info.param.type) + "_size" + test::NamePart(info.param.unitSize) +
                                    "_aspect" + test::NamePart(info.param.aspect);
                         });

// The one rule the composer and the settings dialog both apply: a source
// at least one and a half unit sizes each way.
TEST(SourceFitsUnit, OneAndAHalfUnitSizesEachWay)
{
    struct Case {
        std::int32_t unitSize;
        int width;
        int height;
        bool fits;
    };
    const Case cases[] = {
        {32, 48, 48, true},     {32, 47, 48, false},  {32, 48, 47, false}, {33, 50, 50, true},
        {33, 49, 50, false},    {256, 384, 384, true}, {256, 640, 383, false},
        {0, 0, 0, true},        {1, 1, 1, false},      {std::numeric_limits<std::int32_t>::max(), 640, 480, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SourceFitsUnit(c.unitSize, c.width, c.height), c.fits)
            << c.unitSize << " on " << c.width << " x " << c.height;
}

} // namespace
} // namespace prismara
