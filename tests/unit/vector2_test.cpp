// Vector2 arithmetic, in single precision as the game's positions are.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/vector2.h"

namespace {

const float INF = std::numeric_limits<float>::infinity();
const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

// Exact comparison, component by component: the results are defined to the bit.
void expectExactly(const Vector2& v, float x, float y) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
}

TEST(Vector2Test, ConstructsZeroByDefaultAndKeepsTheGivenComponents) {
    expectExactly(Vector2(), 0.0f, 0.0f);
    expectExactly(Vector2(-3.5f, 1e30f), -3.5f, 1e30f);
}

TEST(Vector2Test, ArithmeticMakesNewVectorsAndLeavesTheOperands) {
    const Vector2 a(1.5f, -2.0f), b(0.25f, 4.0f);
    expectExactly(a + b, 1.75f, 2.0f);
    expectExactly(a - b, 1.25f, -6.0f);
    expectExactly(a * 3.0f, 4.5f, -6.0f);
    expectExactly(Vector2(10, 6) / 2.0f, 5.0f, 3.0f);
    expectExactly(a, 1.5f, -2.0f);
    expectExactly(b, 0.25f, 4.0f);
}

TEST(Vector2Test, CompoundAssignmentChangesTheLeftOperandAndReturnsIt) {
    Vector2 v(1, 1);
    (v += Vector2(2, 3)) += Vector2(1, 1);
    expectExactly(v, 4.0f, 5.0f);
    (v -= Vector2(4, 0)) -= Vector2(0, 5);
    expectExactly(v, 0.0f, 0.0f);
}

TEST(Vector2Test, LengthsOfTheThreeFourFiveTriangle) {
    const Vector2 v(3, 4);
    EXPECT_EQ(v.lengthSquared(), 25.0f);
    EXPECT_EQ(v.length(), 5.0f);
    EXPECT_EQ(Vector2(-3, -4).length(), 5.0f);
    EXPECT_EQ(Vector2().length(), 0.0f);
}

// Where single and double precision part: each of these would come out
// otherwise if a step were done in double.
TEST(Vector2Test, EveryStepIsRoundedToSinglePrecision) {
    // 4097 squared is 16785409, which rounds to 16785408 before the 1 is
    // added (and lost again); in double the sum would be 16785410.
    EXPECT_EQ(Vector2(4097, 1).lengthSquared(), 16785408.0f);
    // The sum of squares overflows a float long before the length would.
    EXPECT_EQ(Vector2(1e20f, 1e20f).lengthSquared(), INF);
    EXPECT_EQ(Vector2(1e20f, 1e20f).length(), INF);
    // And vanishes below the smallest float for tiny vectors.
    EXPECT_EQ(Vector2(1e-30f, 0).length(), 0.0f);
}

TEST(Vector2Test, NormalizedDividesByTheLength) {
    const Vector2 unit = Vector2(3, 4).normalized();
    expectExactly(unit, 3.0f / 5.0f, 4.0f / 5.0f);
    EXPECT_NEAR(unit.length(), 1.0f, 1e-7f);
    expectExactly(Vector2(0, -7).normalized(), 0.0f, -1.0f);
}

// The zero vector, in every form that compares equal to zero, has no
// direction: it normalizes to (0, 0) and never to a NaN.
TEST(Vector2Test, NormalizedZeroIsZero) {
    for (const Vector2& zero :
         {Vector2(0, 0), Vector2(-0.0f, 0), Vector2(-0.0f, -0.0f), Vector2(1e-30f, -1e-30f)}) {
        const Vector2 n = zero.normalized();
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.y, 0.0f);
        EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y));
    }
}

TEST(Vector2Test, DivisionByZeroGivesInfinitiesWithoutComplaint) {
    expectExactly(Vector2(1, -1) / 0.0f, INF, -INF);
    const Vector2 zeroOverZero = Vector2(0, 0) / 0.0f;
    EXPECT_TRUE(std::isnan(zeroOverZero.x));
}

TEST(Vector2Test, EqualityIsExactAndFollowsIeee) {
    EXPECT_TRUE(Vector2(1, 2) == Vector2(1, 2));
    EXPECT_FALSE(Vector2(1, 2) != Vector2(1, 2));
    EXPECT_TRUE(Vector2(1, 2) != Vector2(1, 2.0001f));
    EXPECT_TRUE(Vector2(1, 2) != Vector2(1.0001f, 2));
    EXPECT_TRUE(Vector2(0.0f, 0) == Vector2(-0.0f, 0));
    const Vector2 nan(NOT_A_NUMBER, 0);
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
}

} // namespace
