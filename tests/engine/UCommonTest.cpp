/*
 * Checks the small helpers the engine shares: the maps between the conversion numberings, the
 * error text and its presenter, and the random generator. One table drives the maps in both
 * directions, and separate cases cover input it does not hold. The presenter and the seed outlive
 * a call, so a test that sets one resets it before its checks.
 */
#include "engine/UCommon.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace prismara;

namespace {

// The numberings agree in order for the first four rows only: type 7 has list index 4 but is
// stored as 7, type 5 has index 6 and is stored as 4. No fixed offset can replace the table.
struct Row {
    int unitType;
    int listIndex;
    int stored;
    const char* text;
};

// The joined table: every conversion in its three numberings.
constexpr Row kTable[] = {
    {1, 0, 0, "万華鏡風"}, {2, 1, 1, "絨毯風"}, {3, 2, 2, "テーブルクロス風"}, {4, 3, 3, "タイル風"},
    {7, 4, 7, "花柄"},     {10, 5, 8, "歪四角"}, {5, 6, 4, "長方形"},         {6, 7, 5, "無変換"},
    {8, 8, 6, "ランダムに選ぶ"},
};

} // namespace

class Numberings : public ::testing::TestWithParam<Row> {};

TEST_P(Numberings, OfEveryConversionMapOntoEachOther)
{
    const Row& row = GetParam();
    EXPECT_EQ(UnitTypeToStored(row.unitType), row.stored);
    EXPECT_EQ(StoredToUnitType(row.stored), row.unitType);
    EXPECT_EQ(UnitTypeToListIndex(row.unitType), row.listIndex);
    EXPECT_EQ(ListIndexToUnitType(row.listIndex), row.unitType);
    EXPECT_EQ(UnitTypeListTexts[row.listIndex], row.text);
}

INSTANTIATE_TEST_SUITE_P(UnitTypeMaps, Numberings, ::testing::ValuesIn(kTable),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // Test names must be unique and hold only letters, digits and
                             // underscores, so the unit type serves, not the text.
                             return "type" + std::to_string(info.param.unitType);
                         });

TEST(UnitTypeMaps, ValuesOutsideTheTable)
{
    struct Case {
        int (*map)(int);
        int input;
        int expected;
    };
    // Each map has its own fallback: -1 for an unknown unit type to store, 0 for an unknown stored
    // number, list index 0, and unit type 1 for a bad index.
    const Case cases[] = {
        {UnitTypeToStored, 0, -1},     {UnitTypeToStored, 9, -1},     {UnitTypeToStored, 11, -1},
        {UnitTypeToStored, -3, -1},    {StoredToUnitType, -1, 0},     {StoredToUnitType, 9, 0},
        {StoredToUnitType, 255, 0},    {UnitTypeToListIndex, 0, 0},   {UnitTypeToListIndex, 9, 0},
        {UnitTypeToListIndex, 11, 0},  {ListIndexToUnitType, -1, 1},  {ListIndexToUnitType, 9, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.map(c.input), c.expected) << "input " << c.input;
}

TEST(TransTypeMaps, OnlyTwoMeansThePlugin)
{
    EXPECT_EQ(TransTypeToStored(false), 1);
    EXPECT_EQ(TransTypeToStored(true), 2);
    EXPECT_TRUE(StoredToTransType(2));
    // Reading back is no test for non-zero: 3 and -2 give false just as 1 does.
    for (int v : {1, 0, 3, -2})
        EXPECT_FALSE(StoredToTransType(v)) << v;
}

TEST(ErrorText, MessageColonCodeAndDetailLine)
{
    // A code without a message still gives the colon and the number; a detail adds CR LF and its
    // own line.
    EXPECT_EQ(ErrorText(6, ""), "変換方式が不正です。:6");
    EXPECT_EQ(ErrorText(0, ""), ":0");
    EXPECT_EQ(ErrorText(9, "設定値[300] 制限値[256]"), "変換後のX方向のサイズが大きすぎます。:9\r\n設定値[300] 制限値[256]");
    EXPECT_EQ(ErrorText(15, "設定値[31] 制限値[32]"), ":15\r\n設定値[31] 制限値[32]");
    EXPECT_EQ(ErrorText(5, ""), "元の画像が小さすぎます。\r\n(もっと大きな画像を設定してください):5");
    EXPECT_EQ(ErrorText(99, ""), ":99");
}

TEST(ErrorText, ShowErrorGoesThroughThePresenter)
{
    std::vector<std::string> shown;
    SetErrorPresenter([&](const std::string& text) { shown.push_back(text); });
    ShowError(13, "このDLLは使えません。");
    ShowErrorBox("この機能は使えません");
    // The presenter holds a reference to the local vector, so it must go before a failing ASSERT
    // can leave the test.
    SetErrorPresenter(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "このDLLは使えません。:13\r\nこのDLLは使えません。");
    EXPECT_EQ(shown[1], "この機能は使えません");
}

TEST(PickRandomUnitType, OnlyFlagSevenGivesTheFlower)
{
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(PickRandomUnitType("000000010"), utSharp);
}

TEST(PickRandomUnitType, NoFlagStillGivesARealConversionWithEqualChance)
{
    SetRandomSeed(7);
    std::map<int, int> counts;
    const int runs = 400;
    for (int i = 0; i < runs; ++i)
        ++counts[PickRandomUnitType("000000000")];
    ClearRandomSeed();
    // The eight types are the table's nine less utRandom.
    EXPECT_EQ(counts.count(utRandom), 0u);
    EXPECT_EQ(counts.size(), 8u);
    // An equal share is 400 / 8 = 50 draws; a third of it, 16 in whole numbers, must be exceeded.
    for (const auto& [type, count] : counts)
        EXPECT_GT(count, runs / 8 / 3) << "unit type " << type;
}

TEST(RandomGenerator, FixedSeedRepeatsAndReseedsDiffer)
{
    auto draw = [] {
        std::vector<int> v;
        for (int i = 0; i < 20; ++i)
            v.push_back(Random(1000));
        // Under a fixed seed even Randomize repeats, so both halves must match between runs, yet
        // differ from each other.
        Randomize();
        for (int i = 0; i < 20; ++i)
            v.push_back(Random(1000));
        return v;
    };
    SetRandomSeed(42);
    const auto a = draw();
    SetRandomSeed(42);
    const auto b = draw();
    ClearRandomSeed();
    EXPECT_EQ(a, b);
    EXPECT_NE(std::vector<int>(a.begin(), a.begin() + 20), std::vector<int>(a.begin() + 20, a.end()));
    for (int i = 0; i < 1000; ++i) {
        const int r = Random(7);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
        const double d = Random();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
    }
    EXPECT_EQ(Random(0), 0);
}
