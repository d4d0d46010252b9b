/*
 * Tests the float helpers, the 2D and 3D vectors, quaternions, and the matrix where it confirms a
 * vector's rotation angles. Most cases compare within a tolerance, since trigonometry and square
 * roots round, but values that must stay untouched are compared exactly or bit by bit. The tests
 * also fix conventions that callers depend on: the direction of positive rotation, the order in
 * which Euler angles combine, degrees against radians, and what happens to input of zero or nearly
 * zero length.
 */
#include "foundation/core/CMatrix4.h"
#include "foundation/core/quaternion.h"
#include "foundation/core/ulxMath.h"
#include "foundation/core/vector2d.h"
#include "foundation/core/vector3d.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>

using namespace ulx;
using namespace ulx::core;

namespace {

::testing::AssertionResult near3(const vector3df& got, const vector3df& want, const f32 tolerance)
{
    if (got.equals(want, tolerance))
        return ::testing::AssertionSuccess();
    // Prints both vectors and the tolerance, so that a failed case shows which component is off
    // and by how much.
    return ::testing::AssertionFailure() << "(" << got.X << ", " << got.Y << ", " << got.Z << ") != (" << want.X
                                         << ", " << want.Y << ", " << want.Z << ") within " << tolerance;
}

bool sameBits(const quaternion& a, const quaternion& b)
{
    // Comparing bytes is stricter than comparing values: it tells +0 from -0 and allows no
    // tolerance, so any needless arithmetic on the quaternion can show.
    return std::memcmp(&a, &b, sizeof(quaternion)) == 0;
}

TEST(MathUtilityTest, ConstantsAndFloatHelpers)
{
    // Compares the bit pattern, so even a change to the neighbouring float is noticed.
    EXPECT_EQ(std::bit_cast<u32>(defaultTolerance), 0x358637BDu);
    EXPECT_DOUBLE_EQ(180.0 * degreesToRadians, 3.141592653589793);
    EXPECT_DOUBLE_EQ(degreesToRadians * radiansToDegrees, 1.0);

    struct ClampCase {
        f32 value, low, high, result;
    };
    // The first row has its bounds swapped and shows that the upper one is applied last: 5 is
    // raised to 10, then cut to 0. The opposite order would give 10.
    const ClampCase clamps[] = {{5, 10, 0, 0}, {5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {3, 3, 3, 3}};
    for (const ClampCase& c : clamps)
        EXPECT_EQ(clamp(c.value, c.low, c.high), c.result) << c.value << " " << c.low << " " << c.high;
    EXPECT_EQ(clamp(5, 10, 0), 0);

    // Closed range on both sides.
    EXPECT_TRUE(equalsWithin(1.0f, 1.5f, 0.5f));
    EXPECT_TRUE(equalsWithin(1.0f, 0.5f, 0.5f));
    EXPECT_FALSE(equalsWithin(1.0f, 1.5001f, 0.5f));
    // Without a third argument the default tolerance applies; the gap here is about 5e-7 and
    // passes, while 2e-6 on the next line does not.
    EXPECT_TRUE(equalsWithin(2.0f, 2.0000005f));
    EXPECT_FALSE(equalsWithin(0.0f, 2e-6f));
    EXPECT_TRUE(isNearZero(-1e-6f));
    EXPECT_FALSE(isNearZero(-1.1e-6f));
    EXPECT_TRUE(equalsWithin(3, 3));
    EXPECT_FALSE(equalsWithin(3, 4));

    EXPECT_EQ(floatModulo(7.0f, 3.0f), 1.0f);
    // The quotient is cut toward zero, so the result takes the sign of the first operand: -7 - (-2
    // * 3) = -1. Code that wraps negative angles has to add the period itself.
    EXPECT_EQ(floatModulo(-7.0f, 3.0f), -1.0f);
    EXPECT_EQ(floatModulo(7.5f, -2.0f), 1.5f);
    EXPECT_EQ(squareRoot(16.0f), 4.0f);
}

TEST(MathVectorTest, NormalizeLeavesTinyVectorsAlone)
{
    struct Case {
        vector3df in, out;
    };
    // A vector that is too short keeps its value and does not become a unit vector, so callers
    // can't assume length 1 afterwards.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{0.0001f, 0, 0}, {0.0001f, 0, 0}}, // squared length 1e-8
        {{3, 4, 0}, {0.6f, 0.8f, 0}},
        {{0, -2, 0}, {0, -1, 0}},
        {{1, 1, 1}, {0.57735026f, 0.57735026f, 0.57735026f}},
    };
    for (const Case& c : cases) {
        vector3df v = c.in;
        // normalize works in place and returns the same object, which allows chained calls.
        EXPECT_EQ(&v.normalize(), &v);
        EXPECT_TRUE(near3(v, c.out, 1e-6f));
    }
    vector2df v2(0.0001f, 0);
    v2.normalize();
    EXPECT_EQ(v2.X, 0.0001f);
    v2.set(0, 5).normalize();
    EXPECT_EQ(v2, vector2df(0, 1));
}

TEST(MathVectorTest, ArithmeticAndComparison)
{
    const vector3df a(1, 2, 3), b(4, -5, 6);
    EXPECT_EQ(a.cross(b), vector3df(2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4));
    // The cross product is (27, 6, -13), and its dot product with a is 27 + 12 - 39 = 0, as it
    // must be for a perpendicular vector.
    EXPECT_EQ(a.cross(b).dot(a), 0.0f);
    EXPECT_EQ(a.dot(b), 4.0f - 10.0f + 18.0f);
    EXPECT_EQ(a + b, vector3df(5, -3, 9));
    EXPECT_EQ(a - b, vector3df(-3, 7, -3));
    EXPECT_EQ(a * 2.0f, vector3df(2, 4, 6));
    EXPECT_EQ(2.0f * a, vector3df(2, 4, 6));
    EXPECT_FLOAT_EQ(vector3df(0, 3, 4).length(), 5.0f);
    EXPECT_FLOAT_EQ(a.distanceTo(vector3df(1, 5, 7)), 5.0f);
    EXPECT_EQ(a.distanceSquaredTo(vector3df(1, 5, 7)), 25.0f);

    // Equality is within tolerance, per component.
    EXPECT_TRUE(a == vector3df(1.0000005f, 2, 3));
    EXPECT_TRUE(a != vector3df(1.00001f, 2, 3));
    // The differences are 0.2, 0.2 and 0.1. Each is below 0.25, although the distance between the
    // points is 0.3, so the tolerance describes a cube and not a sphere.
    EXPECT_TRUE(a.equals(vector3df(1.2f, 1.8f, 3.1f), 0.25f));
    EXPECT_FALSE(a.equals(vector3df(1.2f, 1.8f, 3.3f), 0.25f));
    EXPECT_TRUE(vector2df(1, 2) == vector2df(1.0000005f, 2));
    EXPECT_FALSE(vector2df(1, 2) == vector2df(1, 2.00001f));

    // Integer vectors compare exactly.
    EXPECT_EQ(vector2di(3, 4) + vector2di(1, -1), vector2di(4, 3));
    EXPECT_NE(vector2di(3, 4), vector2di(3, 5));
}

TEST(MathVectorTest, RotateAroundCentre)
{
    struct Case {
        f64 degrees;
        vector3df point, centre, aroundY, aroundX;
    };
    // A positive turn around Y carries +X to +Z, and one around X carries +Y to +Z. The coordinate
    // along the axis never changes. In the 180 degree row the offset from the centre in X and Z is
    // (1, 3); it becomes (-1, -3) and lands on (0, -2).
    const Case cases[] = {
        {90, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
        {90, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {180, {2, 3, 4}, {1, 1, 1}, {0, 3, -2}, {2, -1, -2}},
        {-90, {1, 2, 1}, {0, 2, 0}, {1, 2, -1}, {1, 3, 0}},
        {360, {5, 6, 7}, {1, 2, 3}, {5, 6, 7}, {5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        vector3df y = c.point;
        y.rotateAroundY(c.degrees, c.centre);
        EXPECT_TRUE(near3(y, c.aroundY, 1e-5f));
        vector3df x = c.point;
        x.rotateAroundX(c.degrees, c.centre);
        EXPECT_TRUE(near3(x, c.aroundX, 1e-5f));
    }
    vector2df p(2, 1);
    // The offset from the centre is (1, 0); a quarter turn makes it (0, 1), which gives (1, 2).
    p.rotateAround(90, vector2df(1, 1));
    EXPECT_NEAR(p.X, 1.0f, 1e-6f);
    EXPECT_NEAR(p.Y, 2.0f, 1e-6f);
}

TEST(MathVectorTest, DirectionToRotationDegrees)
{
    struct Case {
        vector3df direction, rotation;
    };
    // X is the pitch and Y the heading, both kept positive, so straight up is 270 and not -90. A
    // zero vector has no direction and gives the same result as straight up.
    const Case cases[] = {
        {{0, 0, 1}, {0, 0, 0}},   {{0, 0, -1}, {0, 180, 0}}, {{0, 1, 0}, {270, 0, 0}},
        {{0, -1, 0}, {90, 0, 0}}, {{1, 0, 0}, {0, 90, 0}},   {{-1, 0, 0}, {0, 270, 0}},
        {{0, 0, 0}, {270, 0, 0}}, {{1, 0, 1}, {0, 45, 0}},
    };
    for (const Case& c : cases) {
        const vector3df r = c.direction.directionToRotationDegrees();
        EXPECT_TRUE(near3(r, c.rotation, 1e-4f)) << c.direction.X << " " << c.direction.Y << " " << c.direction.Z;
    }
}

// The rotation turns the Z axis onto the direction, with angles in [0, 360).
TEST(MathVectorTest, DirectionToRotationTurnsZAxisOntoDirection)
{
    // The fixed seed makes a failing direction come up again on the next run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<f32> coordinate(-10.0f, 10.0f);
    for (int i = 0; i < 500; ++i) {
        vector3df direction(coordinate(rng), coordinate(rng), coordinate(rng));
        // Skips directions close to zero, which normalize may leave at their own length and which
        // could then not match the rotated unit axis.
        if (direction.length() < 0.01f)
            continue;
        const vector3df r = direction.directionToRotationDegrees();
        for (const f32 angle : {r.X, r.Y}) {
            EXPECT_GE(angle, 0.0f);
            EXPECT_LT(angle, 360.0f);
        }
        // A direction says nothing about roll, so the Z angle stays zero.
        EXPECT_EQ(r.Z, 0.0f);
        matrix4 m;
        // The angles are in degrees but the matrix takes radians; without the conversion the
        // rotation would be wrong for almost any direction.
        m.setRotationRadians(r * static_cast<f32>(degreesToRadians));
        vector3df z(0, 0, 1);
        m.rotateVector(z);
        // normalize changes the vector itself, so it is called only after the angles have been
        // taken from the original.
        EXPECT_TRUE(near3(z, direction.normalize(), 1e-5f));
    }
}

TEST(QuaternionTest, Normalize)
{
    // Squared norm exactly 1: left bit for bit.
    for (const quaternion& unit : {quaternion(0.5f, 0.5f, 0.5f, 0.5f), quaternion(0, 0, 0, 1), quaternion(0, -1, 0, 0)}) {
        quaternion q = unit;
        q.normalize();
        EXPECT_TRUE(sameBits(q, unit));
    }
    quaternion zero(0, 0, 0, 0);
    // There is no length to divide by, and dividing anyway would fill the quaternion with NaN.
    zero.normalize();
    EXPECT_TRUE(sameBits(zero, quaternion(0, 0, 0, 0)));

    quaternion q(0, 3, 0, 4);
    q.normalize();
    EXPECT_TRUE(q.equals(quaternion(0, 0.6f, 0, 0.8f)));
}

TEST(QuaternionTest, FromEulerRadians)
{
    // A quaternion stores the sine and cosine of half the angle, and for a quarter turn both are
    // the square root of one half.
    const f32 h = std::sqrt(0.5f);
    struct Case {
        vector3df euler;
        quaternion q;
    };
    const f32 halfPi = 1.5707964f;
    // The last row fixes the order in which the axes combine: swapping the X and Y turns would
    // change its Z from -0.5 to +0.5.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0, 1}},
        {{halfPi, 0, 0}, {h, 0, 0, h}},
        {{0, halfPi, 0}, {0, h, 0, h}},
        {{0, 0, halfPi}, {0, 0, h, h}},
        {{halfPi, halfPi, 0}, {0.5f, 0.5f, -0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        quaternion q;
        q.setFromEulerRadians(c.euler.X, c.euler.Y, c.euler.Z);
        EXPECT_TRUE(q.equals(c.q, 1e-6f)) << q.X << " " << q.Y << " " << q.Z << " " << q.W;
        // The dot product with itself is the squared length, so this checks that the conversion
        // gives a unit quaternion without a separate normalize.
        EXPECT_NEAR(q.dot(q), 1.0f, 1e-6f);
    }
}

TEST(QuaternionTest, Slerp)
{
    const quaternion identity;
    quaternion quarterZ;
    quarterZ.setFromEulerRadians(0, 0, 1.5707964f);
    quaternion eighthZ;
    eighthZ.setFromEulerRadians(0, 0, 0.7853982f);

    quaternion r;
    // The result is written into r and also returned. A weight of 0 gives the first rotation and 1
    // the second; halfway between no turn and 90 degrees is 45.
    EXPECT_TRUE(r.slerp(identity, quarterZ, 0.0f).equals(identity));
    EXPECT_TRUE(r.slerp(identity, quarterZ, 1.0f).equals(quarterZ));
    EXPECT_TRUE(r.slerp(identity, quarterZ, 0.5f).equals(eighthZ, 1e-6f));

    // The shorter arc: a negated start describes the same rotation.
    const quaternion negated = identity * -1.0f;
    // The dot product of these two is negative, so one sign has to be flipped first. Blending
    // without the flip would go the long way round and end at 225 degrees instead of 45.
    EXPECT_TRUE(r.slerp(negated, quarterZ, 0.5f).equals(eighthZ, 1e-6f));

    // Nearly equal rotations blend linearly.
    const quaternion a(0, 0, 0.01f, 0.99995f), b(0, 0, 0.02f, 0.9998f);
    r.slerp(a, b, 0.25f);
    // Z is 0.75 * 0.01 + 0.25 * 0.02 = 0.0125, and the result is not scaled back to unit length.
    // On the arc W would be about 9e-6 larger, so the narrow tolerance tells the two methods
    // apart.
    EXPECT_TRUE(r.equals(quaternion(0, 0, 0.0125f, 0.75f * 0.99995f + 0.25f * 0.9998f), 1e-7f));
}

} // namespace
