// Euler angles to a quaternion and back: the same rotation over a table of
// angles, the poles about Y included; and how the quaternion's matrix
// relates to the matrix made from the same angles.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ulx;
using namespace ulx::core;

namespace {

constexpr f32 toRadians = 0.017453292519943295f;

quaternion fromDegrees(const vector3df& d)
{
    quaternion q;
    q.setFromEulerRadians(d.X * toRadians, d.Y * toRadians, d.Z * toRadians);
    return q;
}

const vector3df angles[] = {
    {0, 0, 0},       {30, 0, 0},     {0, 45, 0},     {0, 0, 60},      {10, 20, 30},     {-170, 80, 5},
    {179, -89, 179}, {0, 90, 0},     {0, -90, 0},    {40, 90, 10},    {40, -90, -70},   {0, 89.9f, 0},
    {25, 89.99f, 50}, {-60, -89.95f, 120}, {90, 0, 90}, {180, 0, 0}, {0, 180, 0}, {359, 1, -359},
    {200, 300, 400},
};

TEST(QuaternionEuler, BackToEulerAnglesGivesTheSameRotation)
{
    for (const vector3df& a : angles) {
        SCOPED_TRACE(testing::Message() << a.X << " " << a.Y << " " << a.Z);
        const quaternion q = fromDegrees(a);
        vector3df e;
        q.toEulerRadians(e);
        EXPECT_LE(std::fabs(e.Y), 1.5707964f);
        quaternion back;
        back.setFromEulerRadians(e.X, e.Y, e.Z);
        // q and -q are the same rotation.
        EXPECT_NEAR(std::fabs(q.dot(back)), 1.0f, 2e-6f);
        // And the same turn of a point.
        matrix4 m0, m1;
        m0.setRotationRadians(vector3df(a.X * toRadians, a.Y * toRadians, a.Z * toRadians));
        m1.setRotationRadians(e);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m0.M[i], m1.M[i], 2e-3f) << i;
    }
}

TEST(QuaternionEuler, TheQuaternionsMatrixIsTheTransposeOfTheAnglesMatrix)
{
    for (const vector3df& a : angles) {
        SCOPED_TRACE(testing::Message() << a.X << " " << a.Y << " " << a.Z);
        matrix4 fromAngles;
        fromAngles.setRotationRadians(vector3df(a.X * toRadians, a.Y * toRadians, a.Z * toRadians));
        const matrix4 fromQuaternion = fromDegrees(a).toMatrix();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(fromQuaternion.M[row * 4 + column], fromAngles.M[column * 4 + row], 1e-5f);
    }
    // So rotationDegrees of the quaternion's matrix is the inverse turn:
    // (0, 0, 30) reads back as -30 about Z.
    const vector3df inverse = fromDegrees(vector3df(0, 0, 30)).toMatrix().rotationDegrees();
    EXPECT_NEAR(inverse.Z, 330.0f, 1e-3f);
}

TEST(QuaternionEuler, AZeroQuaternionGivesNoTurn)
{
    vector3df e(1, 2, 3);
    quaternion(0, 0, 0, 0).toEulerRadians(e);
    EXPECT_EQ(e, vector3df(0, 0, 0));
}

} // namespace
