// The table of conversions against the parts that read it: every row's
// numbers through the maps, its caption in both languages, its class from the
// factory, its cut-out shape as the cut-out size and as what its unit accepts,
// and the default Random flags. A new row is checked here without a new test.

#include "engine/Conversions.h"
#include "engine/UCommon.h"
#include "engine/UCutSize.h"
#include "engine/UMakeImage.h"
#include "UnitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace prismara {
namespace {

class TableRow : public ::testing::TestWithParam<Conversion> {};

TEST_P(TableRow, NumbersGoThroughTheMapsBothWays)
{
    const Conversion& c = GetParam();
    EXPECT_EQ(UnitTypeToStored(c.unitType), c.stored);
    EXPECT_EQ(UnitTypeToListIndex(c.unitType), c.listIndex >= 0 ? c.listIndex : 0);
    if (c.stored >= 0) {
        EXPECT_EQ(StoredToUnitType(c.stored), c.unitType);
    }
    if (c.listIndex >= 0) {
        EXPECT_EQ(ListIndexToUnitType(c.listIndex), c.unitType);
        const Text& listed = UnitTypeListTexts[static_cast<std::size_t>(c.listIndex)];
        EXPECT_EQ(listed.japanese, c.caption.japanese);
        EXPECT_EQ(listed.english, c.caption.english);
    }
}

TEST_P(TableRow, TheFactoryMakesItsClass)
{
    const Conversion& c = GetParam();
    const std::unique_ptr<TMakeUnit> unit = CreateUnitForType(c.unitType);
    // Only the random choice has no class: it is replaced by a drawn type.
    EXPECT_EQ(c.make == nullptr, c.unitType == utRandom);
    if (!c.make) {
        EXPECT_EQ(unit, nullptr);
        return;
    }
    ASSERT_NE(unit, nullptr);
    const std::unique_ptr<TMakeUnit> fromRow = c.make();
    ASSERT_NE(fromRow, nullptr);
    EXPECT_EQ(typeid(*unit), typeid(*fromRow));
}

// A cut-out of 40 x 20 fits only a conversion whose cut-out follows the aspect
// step; the others need both sides of at least 32.
TEST_P(TableRow, ItsCutShapeIsWhatItsUnitAccepts)
{
    const Conversion& c = GetParam();
    const bool aspect = c.cut == CutShape::AspectStep;
    const Point square{100, 100};
    EXPECT_EQ(CutSizeFor(c.unitType, 100, 2), (aspect ? Point{64, 100} : square));
    EXPECT_EQ(CutSizeFor(c.unitType, 100, -2), (aspect ? Point{100, 64} : square));
    if (!test::IsBuiltIn(c))
        return; // no class, or one that needs a plug-in library
    TMakeImageParam param;
    param.Rotate = 3;
    const std::unique_ptr<TMakeUnit> unit = CreateUnit(c.unitType, param);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->Prepare({40, 20}, false), aspect) << unit->ErrorCode;
    if (!aspect) {
        EXPECT_EQ(unit->ErrorCode, Code(EngineError::CutTooSmall));
    }
}

INSTANTIATE_TEST_SUITE_P(Conversions, TableRow, ::testing::ValuesIn(Conversions),
                         [](const ::testing::TestParamInfo<Conversion>& info) {
                             return test::TypeName(info.param.unitType);
                         });

TEST(ConversionTable, NumbersWithoutARowNameNoConversion)
{
    for (const int type : {0, int{HighestUnitType} + 1, 255}) {
        EXPECT_EQ(ConversionOf(type), nullptr) << type;
        EXPECT_EQ(CreateUnitForType(static_cast<std::uint8_t>(type)), nullptr) << type;
        EXPECT_EQ(UnitTypeToStored(type), -1) << type;
    }
    EXPECT_EQ(StoredToUnitType(RandomFlagCount()), 0);
    EXPECT_EQ(ListIndexToUnitType(static_cast<int>(UnitTypeListTexts.size())), utSankaku);
}

TEST(ConversionTable, DefaultRandomFlagsFollowTheRows)
{
    const std::string_view flags = DefaultRandomFlagText();
    ASSERT_EQ(flags.size(), static_cast<std::size_t>(RandomFlagCount()));
    for (int k = 0; k < RandomFlagCount(); ++k) {
        const Conversion* c = ConversionStoredAs(k);
        ASSERT_NE(c, nullptr) << k;
        EXPECT_EQ(flags[static_cast<std::size_t>(k)], c->randomByDefault ? '1' : '0') << "stored " << k;
    }
    // The random entry may never be drawn.
    EXPECT_EQ(flags[static_cast<std::size_t>(UnitTypeToStored(utRandom))], '0');
}

} // namespace
} // namespace prismara
