#include "effects/UMovePositionCurve.h"
#include "effects/UMovePositionLiner.h"
#include "effects/UMovePositionMaker.h"
#include "effects/UMovePositionRandom.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

using namespace prismara;

namespace {

// Puts a motion object at a position and displacement chosen by hand.
void Place(TMovePosition& m, double x, double y, double dx, double dy)
{
    m.X = x;
    m.Y = y;
    m.DX = dx;
    m.DY = dy;
}

// The straight lines below move in a 100 x 100 range at Step 5.
constexpr Point kRange{100, 100};

} // namespace

TEST(MovePositionLiner, StartsRightAndDownAtExactlyStep)
{
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        SetRandomSeed(seed);
        TMovePositionLiner m(7, 9, 6, {200, 150});
        EXPECT_EQ(m.X, 7);
        EXPECT_EQ(m.Y, 9);
        EXPECT_EQ(m.MaxX, 200);
        EXPECT_EQ(m.MaxY, 150);
        EXPECT_GE(m.DX, 0);
        EXPECT_GE(m.DY, 0);
        EXPECT_NEAR(std::hypot(m.DX, m.DY), 6.0, 1e-12);
    }
}

TEST(MovePositionLiner, BouncesOnlyWhenTheTruncatedPositionLeavesTheRange)
{
    struct Case {
        double x, dx;
        bool bounces;
    };
    // The next x is X + DX; it bounces when Trunc of it is below 0 or above MaxX.
    const Case cases[] = {
        {95.5, 4.5, false},   // exactly MaxX
        {96.0, 4.99, false},  // 100.99 truncates to MaxX
        {96.0, 5.0, true},    // 101: just past
        {0.5, -1.0, false},   // -0.5 truncates to 0
        {0.25, -1.25, true},  // -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x + c.dx);
        SetRandomSeed(3);
        const double dy = std::sqrt(25 - c.dx * c.dx);
        TMovePositionLiner m(0, 0, 5, kRange);
        Place(m, c.x, 50, c.dx, dy);
        m.MoveNext();
        if (!c.bounces) {
            EXPECT_EQ(m.DX, c.dx);
            EXPECT_EQ(m.DY, dy);
            EXPECT_EQ(m.X, c.x + c.dx);
        } else {
            // The x direction is reversed, y keeps its sign, the speed stays Step,
            // and the new displacement is applied at once.
            EXPECT_EQ(std::signbit(m.DX), !std::signbit(c.dx));
            EXPECT_GE(m.DY, 0);
            EXPECT_NEAR(std::hypot(m.DX, m.DY), 5.0, 1e-12);
            EXPECT_DOUBLE_EQ(m.X, c.x + m.DX);
            EXPECT_DOUBLE_EQ(m.Y, 50 + m.DY);
        }
    }
}

TEST(MovePositionLiner, SlightlyNegativeXStillReportsZero)
{
    TMovePositionLiner m(0, 0, 5, kRange);
    Place(m, 0.5, 50, -1.0, std::sqrt(24.0));
    m.MoveNext();
    EXPECT_LT(m.X, 0);
    EXPECT_EQ(m.GetPosition().x, 0);
    EXPECT_EQ(m.GetPosition(), m.GetPosition());
}

TEST(MovePositionLiner, BothAxesAreTestedBeforeEitherChanges)
{
    SetRandomSeed(11);
    TMovePositionLiner m(0, 0, 5, kRange);
    Place(m, 98, 98, 3, 4);
    m.MoveNext();
    EXPECT_LE(m.DX, 0);
    EXPECT_LE(m.DY, 0);
    EXPECT_NEAR(std::hypot(m.DX, m.DY), 5.0, 1e-12);
}

TEST(MovePositionLiner, TheUntestedAxisMayOvershootForOneTickAndIsThenReversed)
{
    // A bounce on x draws a new y displacement that is applied untested; find a
    // seed for which it carries y past MaxY, then the next tick turns y back.
    bool found = false;
    for (std::uint64_t seed = 1; seed <= 200 && !found; ++seed) {
        SetRandomSeed(seed);
        TMovePositionLiner m(0, 0, 5, kRange);
        Place(m, 99, 98, std::sqrt(25 - 0.25), 0.5);
        m.MoveNext();
        if (m.Y < 101)
            continue;
        found = true;
        EXPECT_LE(m.Y, 98 + 5.0);
        EXPECT_GT(m.DY, 0);
        m.MoveNext();
        EXPECT_LT(m.DY, 0);
    }
    EXPECT_TRUE(found);
}

TEST(MovePositionLiner, AnAxisOutsideTheRangeIsTurnedBackTowardIt)
{
    // x lies outside after an untested overshoot and already moves back in, too
    // slowly to arrive in one tick: the bounce must keep it moving inward, not
    // reverse it outward.
    struct Case {
        double x, dx;
        double y, dy;
        bool xPositive, yPositive;
    };
    const Case cases[] = {
        {-5.3, 0.2, 50, 4.99, true, true},
        {104.5, -0.3, 50, -4.99, false, false},
        {50, 4.99, -4.0, 0.25, true, true},
        {50, -4.99, 103.0, -0.5, false, false},
    };
    for (const Case& c : cases) {
        SetRandomSeed(21);
        TMovePositionLiner m(0, 0, 5, kRange);
        Place(m, c.x, c.y, c.dx, c.dy);
        m.MoveNext();
        EXPECT_EQ(m.DX >= 0, c.xPositive) << c.x << " " << c.y;
        EXPECT_EQ(m.DY >= 0, c.yPositive) << c.x << " " << c.y;
    }
}

TEST(MovePositionLiner, StaysWithinOneStepOfTheRangeForever)
{
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        SetRandomSeed(seed);
        TMovePositionLiner m(0, 0, 10, {40, 30});
        for (int i = 0; i < 20000; ++i) {
            m.MoveNext();
            // Out by less than one Step past the last truncation that passed.
            ASSERT_GT(m.X, -11) << seed << " " << i;
            ASSERT_LT(m.X, 40 + 11) << seed << " " << i;
            ASSERT_GT(m.Y, -11) << seed << " " << i;
            ASSERT_LT(m.Y, 30 + 11) << seed << " " << i;
            ASSERT_NEAR(std::hypot(m.DX, m.DY), 10.0, 1e-9);
        }
    }
}

// A negative Move, which only a hand-edited setting holds: the window starts
// off the picture, is turned back and then stays around it like any other.
TEST(MovePositionLiner, ANegativeStepStillBouncesBackIntoTheRange)
{
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        SetRandomSeed(seed);
        TMovePositionLiner m(0, 0, -10, {40, 30});
        for (int i = 0; i < 2000; ++i) {
            m.MoveNext();
            ASSERT_GT(m.X, -11) << seed << " " << i;
            ASSERT_LT(m.X, 40 + 11) << seed << " " << i;
            ASSERT_GT(m.Y, -11) << seed << " " << i;
            ASSERT_LT(m.Y, 30 + 11) << seed << " " << i;
            ASSERT_NEAR(std::hypot(m.DX, m.DY), 10.0, 1e-9);
        }
    }
}

TEST(MovePositionCurve, CentreAndAmplitudeFromTheRange)
{
    struct Case {
        int maxY, centre, amplitude;
    };
    const Case cases[] = {{100, 50, 47}, {40, 20, 19}, {41, 20, 19}, {16, 8, 7}, {1000, 500, 475}, {0, 0, 0}};
    for (const Case& c : cases) {
        TMovePositionCurve m(4, 77, 3, {100, c.maxY});
        EXPECT_EQ(m.Centre, c.centre) << c.maxY;
        EXPECT_EQ(m.Amplitude, c.amplitude) << c.maxY;
        EXPECT_EQ(m.X, 4);
        EXPECT_EQ(m.Y, c.centre) << "StartY is not used";
        EXPECT_EQ(m.Angle, 0);
    }
}

TEST(MovePositionCurve, StartsToTheRightAtAboutHalfTheStep)
{
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        SetRandomSeed(seed);
        TMovePositionCurve m(0, 0, 4, {300, 100});
        EXPECT_GE(m.DX, 2.0);
        EXPECT_LT(m.DX, 2.5);
        m.MoveNext();
        EXPECT_GT(m.Y, 50);
        EXPECT_NEAR(m.Y, 50 + 47 * std::sin(m.DX * std::numbers::pi / 180), 1e-9);
        EXPECT_NEAR(m.Angle, m.DX, 1e-15);
    }
}

TEST(MovePositionCurve, RunsBetweenThreeAndNinetySevenAndWrapsWithoutAJump)
{
    SetRandomSeed(9);
    TMovePositionCurve m(0, 0, 7, {500, 100});
    double low = 100, high = 0;
    int wraps = 0;
    for (int i = 0; i < 5000; ++i) {
        const double angle = m.Angle, y = m.Y;
        m.MoveNext();
        ASSERT_GE(m.Angle, 0);
        ASSERT_LT(m.Angle, 360);
        ASSERT_GE(m.Y, 3);
        ASSERT_LE(m.Y, 97);
        // The phase moves by |DX| degrees a tick, so y moves by at most that
        // many radians times the amplitude, across the wrap as anywhere else.
        ASSERT_LE(std::fabs(m.Y - y), 47 * std::fabs(m.DX) * std::numbers::pi / 180 + 1e-9);
        if (m.Angle < angle) {
            ++wraps;
            EXPECT_NEAR(m.Angle, angle + std::fabs(m.DX) - 360, 1e-9);
        }
        low = std::min(low, m.Y);
        high = std::max(high, m.Y);
        ASSERT_GE(m.X, -4);
        ASSERT_LE(m.X, 504);
    }
    EXPECT_GT(wraps, 10);
    EXPECT_LT(low, 3.05);
    EXPECT_GT(high, 96.95);
}

TEST(MovePositionCurve, TurnsAtTheEdgesWithANewSpeed)
{
    SetRandomSeed(2);
    TMovePositionCurve m(0, 0, 5, {100, 60});
    m.X = 98;
    m.DX = 2.9; // Trunc(100.9) = 100: no turn
    m.MoveNext();
    EXPECT_EQ(m.DX, 2.9);
    m.MoveNext(); // 103.8: turns
    EXPECT_LT(m.DX, -2.5);
    EXPECT_GE(m.DX, -3.0);
    m.X = 0.5;
    m.DX = -1.5; // Trunc(-1) = -1: turns right again
    m.MoveNext();
    EXPECT_GE(m.DX, 2.5);
}

TEST(MovePositionCurve, AnyStepKeepsThePhaseInRange)
{
    SetRandomSeed(4);
    TMovePositionCurve m(0, 0, 2000000000, {100, 100});
    for (int i = 0; i < 100; ++i) {
        m.MoveNext();
        ASSERT_GE(m.Angle, 0);
        ASSERT_LT(m.Angle, 360);
        ASSERT_GE(m.Y, 3);
        ASSERT_LE(m.Y, 97);
    }
}

TEST(MovePositionCurve, ANegativeStepTurnsBackAtTheLeftEdge)
{
    for (int step : {-1, -5}) {
        SetRandomSeed(6);
        TMovePositionCurve m(0, 0, step, {100, 100});
        int rightward = 0;
        for (int i = 0; i < 2000; ++i) {
            m.MoveNext();
            ASSERT_GT(m.X, -3.5) << step << " " << i;
            ASSERT_LT(m.X, 100 + 3.5) << step << " " << i;
            rightward += m.DX > 0;
        }
        EXPECT_GT(rightward, 0) << step;
    }
}

TEST(MovePositionRandom, NeverReachesMaxXOrMaxY)
{
    SetRandomSeed(17);
    TMovePositionRandom m(0, 0, 1, {16, 20});
    std::set<int> xs, ys;
    for (int i = 0; i < 4000; ++i) {
        m.MoveNext();
        const Point p = m.GetPosition();
        EXPECT_EQ(p.x, m.X);
        EXPECT_EQ(p.y, m.Y);
        xs.insert(p.x);
        ys.insert(p.y);
    }
    EXPECT_EQ(xs.size(), 16u);
    EXPECT_EQ(*xs.begin(), 0);
    EXPECT_EQ(*xs.rbegin(), 15);
    EXPECT_EQ(ys.size(), 20u);
    EXPECT_EQ(*ys.rbegin(), 19);
}

TEST(MovePositionMaker, MapsOfTheMoveType)
{
    struct Case {
        int value;
        int expected;
    };
    const Case toType[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {255, 0}, {256, 0}};
    for (const Case& c : toType)
        EXPECT_EQ(TMovePositionMaker::IntToMovePositionType(c.value), c.expected) << c.value;
    const Case toInt[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {7, 0}, {255, 0}};
    for (const Case& c : toInt)
        EXPECT_EQ(TMovePositionMaker::MovePositionTypeToInt(static_cast<TMovePositionType>(c.value)), c.expected)
            << c.value;
}

TEST(MovePositionMaker, CreatesTheClassOfTheMoveType)
{
    const Point range{120, 80};
    auto liner = TMovePositionMaker::GetMovePosition(0, 0, 0, 4, range);
    auto curve = TMovePositionMaker::GetMovePosition(1, 0, 0, 4, range);
    auto random = TMovePositionMaker::GetMovePosition(2, 0, 0, 4, range);
    EXPECT_NE(dynamic_cast<TMovePositionLiner*>(liner.get()), nullptr);
    EXPECT_NE(dynamic_cast<TMovePositionCurve*>(curve.get()), nullptr);
    EXPECT_NE(dynamic_cast<TMovePositionRandom*>(random.get()), nullptr);
    for (const auto* m : {liner.get(), curve.get(), random.get()}) {
        EXPECT_EQ(m->MaxX, 120);
        EXPECT_EQ(m->MaxY, 80);
        EXPECT_EQ(m->Step, 4);
    }
}

TEST(MovePositionMaker, AnyOtherMoveTypeIsARangeError)
{
    for (int type : {3, 7, 255}) {
        try {
            TMovePositionMaker::GetMovePosition(static_cast<TMovePositionType>(type), 0, 0, 1, {50, 50});
            ADD_FAILURE() << "no error for " << type;
        } catch (const ERangeError& e) {
            EXPECT_EQ(std::string(e.what()), "No Exist MovePosition: GetMovePosition[" + std::to_string(type) + "]");
        }
    }
}
