// The camera matrices, Euler angles back from a rotation matrix and the
// quaternion to and from matrix conversions.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace ulx;
using namespace ulx::core;

namespace {

TEST(MatrixViewTest, LookAtPutsTheTargetOnThePositiveZAxis)
{
    struct Case
    {
        vector3df position, target, up;
    };
    for (const Case& c : {Case{{0, 0, 0}, {0, 0, 5}, {0, 1, 0}}, Case{{1, 2, 3}, {-4, 2, 3}, {0, 1, 0}},
                          Case{{0, 5, 0}, {3, 0, 4}, {0, 1, 0}}, Case{{2, 2, 2}, {2, 2, -8}, {1, 1, 0}}}) {
        matrix4 view;
        view.buildCameraLookAtMatrixLH(c.position, c.target, c.up);
        vector3df seen;
        view.transformPointInto(seen, c.target);
        EXPECT_NEAR(0.0f, seen.X, 1e-5f);
        EXPECT_NEAR(0.0f, seen.Y, 1e-5f);
        EXPECT_NEAR(c.target.distanceTo(c.position), seen.Z, 1e-5f);
        view.transformPointInto(seen, c.position);
        EXPECT_TRUE(seen.equals({0, 0, 0}, 1e-5f));
        // Left-handed: the up side stays up, the right-hand side is +X.
        vector3df dir = c.target - c.position;
        vector3df right = c.up.cross(dir);
        right.normalize();
        view.transformPointInto(seen, c.position + right);
        EXPECT_TRUE(seen.equals({1, 0, 0}, 1e-5f));
        EXPECT_FALSE(view.knownIdentity);
    }
}

TEST(MatrixViewTest, PerspectiveMapsNearToZeroAndFarToOne)
{
    matrix4 p;
    p.buildProjectionMatrixPerspectiveFovLH(1.2566371f, 4.0f / 3.0f, 1.0f, 3000.0f);
    for (const f32 z : {1.0f, 3000.0f, 10.0f}) {
        f32 v[4] = {0, 0, z, 1};
        p.transform4(v);
        const f32 depth = v[2] / v[3];
        if (z == 1.0f)
            EXPECT_NEAR(0.0f, depth, 1e-6f);
        else if (z == 3000.0f)
            EXPECT_NEAR(1.0f, depth, 1e-6f);
        else
            EXPECT_GT(depth, 0.9f);
    }
    // The top edge of the field of view lands on y = 1.
    const f32 z = 50.0f;
    f32 top[4] = {0, z * std::tan(1.2566371f / 2), z, 1};
    p.transform4(top);
    EXPECT_NEAR(1.0f, top[1] / top[3], 1e-5f);
    EXPECT_EQ(0.0f, p.M[15]);
    EXPECT_EQ(1.0f, p.M[11]);
}

TEST(MatrixViewTest, RotationDegreesInvertsSetRotation)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<f32> angle(0.0f, 360.0f);
    std::uniform_real_distribution<f32> pitch(-80.0f, 80.0f);
    for (int i = 0; i < 200; ++i) {
        const vector3df degrees(angle(random), pitch(random), angle(random));
        matrix4 m;
        m.setRotationRadians(degrees * static_cast<f32>(degreesToRadians));
        m[0] *= 3.0f;  // scale does not disturb the angles
        m[1] *= 3.0f;
        m[2] *= 3.0f;
        const vector3df back = m.rotationDegrees();
        matrix4 again;
        again.setRotationRadians(back * static_cast<f32>(degreesToRadians));
        for (const u32 e : {4u, 5u, 6u, 8u, 9u, 10u})
            EXPECT_NEAR(m.M[e], again.M[e], 1e-4f) << i << " " << e;
        for (const f32 a : {back.X, back.Y, back.Z}) {
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, 360.0f);
        }
    }
    // Straight up or down: the turn about X and Z share an axis.
    matrix4 locked;
    locked.setRotationRadians(vector3df(0, 90, 30) * static_cast<f32>(degreesToRadians));
    const vector3df back = locked.rotationDegrees();
    matrix4 again;
    again.setRotationRadians(back * static_cast<f32>(degreesToRadians));
    EXPECT_TRUE(again.equals(locked, 1e-4f));
}

TEST(MatrixViewTest, QuaternionMatrixRoundTrip)
{
    // The matrix layout is the one skinning uses: (0, 0, s, s) with
    // s = sqrt(1/2) takes +X to -Y.
    const f32 s = std::sqrt(0.5f);
    const matrix4 quarter = quaternion(0, 0, s, s).toMatrix();
    vector3df x(1, 0, 0);
    quarter.transformPointInPlace(x);
    EXPECT_TRUE(x.equals({0, -1, 0}, 1e-6f));
    EXPECT_FALSE(quarter.knownIdentity);
    EXPECT_TRUE(quaternion().toMatrix().equals(matrix4()));

    std::mt19937 random(9);
    std::uniform_real_distribution<f32> component(-1.0f, 1.0f);
    for (int i = 0; i < 300; ++i) {
        quaternion q(component(random), component(random), component(random), component(random));
        q.normalize();
        matrix4 m;
        m.setTranslation({7, 8, 9});
        q.writeMatrix(m);
        EXPECT_TRUE(m.translation().equals({0, 0, 0}));
        quaternion back;
        back.fromRotationMatrix(m);
        // q and -q are the same rotation. The trace form loses digits as
        // W nears 0, so compare closely only away from there.
        const f32 sign = back.dot(q) < 0 ? -1.0f : 1.0f;
        const f32 tolerance = std::abs(q.W) > 0.1f ? 1e-5f : 5e-3f;
        EXPECT_TRUE((back * sign).equals(q, tolerance)) << i;
        EXPECT_TRUE(back.toMatrix().equals(m, 2 * tolerance)) << i;
    }
    quaternion identity(1, 2, 3, 4);
    identity.fromRotationMatrix(matrix4());
    EXPECT_TRUE(identity.equals(quaternion(0, 0, 0, 1)));
}

TEST(MatrixViewTest, RotationFromToMatrixTurnsTheSecondDirectionOntoTheFirst)
{
    // Unnormalised inputs; the matrix of the engine's layout turns to onto from.
    const struct
    {
        vector3df from, to;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}},  {{0, 0, -3}, {0, 2, 0}}, {{1, 1, 0}, {0, 1, 0}},
        {{0.3f, -0.9f, 0.2f}, {0, 1, 0}}, {{0, 1, 0}, {0, 5, 0}},
    };
    for (const auto& c : cases) {
        quaternion q;
        q.rotationFromTo(c.from, c.to);
        EXPECT_NEAR(1.0f, q.dot(q), 1e-5f);
        vector3df turned = c.to;
        turned.normalize();
        q.toMatrix().rotateVector(turned);
        vector3df expected = c.from;
        expected.normalize();
        EXPECT_TRUE(turned.equals(expected, 1e-5f)) << turned.X << " " << turned.Y << " " << turned.Z;
    }
    quaternion same;
    same.rotationFromTo(vector3df(0, 2, 0), vector3df(0, 1, 0));
    EXPECT_TRUE(same.equals(quaternion(0, 0, 0, 1)));
}

} // namespace
