/*
 * Checks the 4x4 matrix class: its constructors, inversion, products, rotation angles and the
 * transforms of points, boxes and planes. Small builders make the operands, and results are
 * compared with hand-worked numbers or with a second, plainer way to the same answer, such as
 * transforming eight box corners one by one. Beside the elements, several tests follow the
 * knownIdentity flag, which writable element access clears. Random input comes from generators
 * with fixed seeds, so a failure can be repeated.
 */
#include "foundation/core/CMatrix4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace ulx;
using namespace ulx::core;

namespace {

// Writes all sixteen elements through the writable operator[], so what EMC_NOTHING leaves in them
// does not matter and knownIdentity ends up false.
matrix4 fromElements(const f32 (&e)[16])
{
    matrix4 m(matrix4(), EMC_NOTHING);
    for (u32 i = 0; i < 16; ++i)
        m[i] = e[i];
    return m;
}

// Stricter than equals: the bytes must match, so 0.0f and -0.0f count as different, and the flag
// must match too. Used where a result has to be an untouched copy, not merely a close one.
bool sameBits(const matrix4& a, const matrix4& b)
{
    return std::memcmp(a.M, b.M, sizeof a.M) == 0 && a.knownIdentity == b.knownIdentity;
}

matrix4 scaling(const vector3df& s)
{
    matrix4 m;
    m[0] = s.X;
    m[5] = s.Y;
    m[10] = s.Z;
    return m;
}

matrix4 translation(const vector3df& t)
{
    matrix4 m;
    m.setTranslation(t);
    return m;
}

// Rotation about one axis by the right-hand rule, written out by hand.
matrix4 axisRotation(const int axis, const f32 radians)
{
    const f32 c = std::cos(radians), s = std::sin(radians);
    matrix4 m;
    // For axis 2 this gives a = 0 and b = 1, so m[0] = c, m[1] = s, m[4] = -s and m[5] = c: the
    // vector (1, 0, 0) goes to (c, s, 0).
    const int a = (axis + 1) % 3, b = (axis + 2) % 3; // the two axes that turn
    m[5 * a] = c;
    m[4 * a + b] = s;
    m[4 * b + a] = -s;
    m[5 * b] = c;
    return m;
}

// Random affine matrix: translation x rotation x scale, scale kept away from 0.
struct RandomAffine {
    std::mt19937 rng;
    explicit RandomAffine(const u32 seed) : rng(seed) {}

    f32 uniform(const f32 lo, const f32 hi) { return std::uniform_real_distribution<f32>(lo, hi)(rng); }
    // The braces fix the order of the three draws as X, Y, Z. With call parentheses the order
    // would be up to the compiler, and the same draws could land on different axes.
    vector3df vector(const f32 lo, const f32 hi) { return {uniform(lo, hi), uniform(lo, hi), uniform(lo, hi)}; }

    // The right factor acts first, so a point is scaled, turned and then moved. About three
    // matrices in ten get a negative Y scale, which makes them mirror.
    matrix4 next()
    {
        matrix4 rotation;
        rotation.setRotationRadians(vector(-3.2f, 3.2f));
        vector3df scale = vector(0.25f, 4.0f);
        if (uniform(0, 1) < 0.3f)
            scale.Y = -scale.Y;
        return translation(vector(-50, 50)) * rotation * scaling(scale);
    }
};

TEST(MatrixTest, ConstructorKinds)
{
    const matrix4 a = fromElements({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1});
    ASSERT_FALSE(a.knownIdentity);

    const matrix4 copy(a, EMC_COPY);
    EXPECT_TRUE(sameBits(copy, a));

    const matrix4 identity(a, EMC_IDENTITY);
    EXPECT_TRUE(identity.knownIdentity);
    EXPECT_TRUE(sameBits(identity, matrix4()));

    const matrix4 transposed(a, EMC_TRANSPOSED);
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            EXPECT_EQ(transposed.M[4 * r + c], a.M[4 * c + r]);
    EXPECT_FALSE(transposed.knownIdentity);
    EXPECT_TRUE(matrix4(matrix4(), EMC_TRANSPOSED).knownIdentity);

    const matrix4 inverse(a, EMC_INVERSE);
    EXPECT_TRUE((a * inverse).equals(matrix4()));
    // The matrix maps x to 2x + 1, so its inverse maps x to 0.5x - 0.5: scale 0.5 in element 0 and
    // translation -0.5 in element 12.
    EXPECT_FLOAT_EQ(inverse.M[0], 0.5f);
    EXPECT_FLOAT_EQ(inverse.M[12], -0.5f);

    const matrix4 inverseTransposed(a, EMC_INVERSE_TRANSPOSED);
    EXPECT_TRUE(inverseTransposed.equals(inverse.transposed()));
}

TEST(MatrixTest, SingularMatrixIsNotInverted)
{
    // Determinants of 1e-7 and 0.
    const matrix4 singulars[] = {
        fromElements({1e-7f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
        fromElements({1e-3f, 0, 0, 0, 0, 1e-2f, 0, 0, 0, 0, 1e-2f, 0, 5, 6, 7, 1}),
        fromElements({1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
    };
    // The second matrix has no diagonal entry as small as 1e-7, yet 1e-3 * 1e-2 * 1e-2 gives that
    // determinant; the third has a second row twice its first. Each must be refused, with the
    // output left as it was.
    for (const matrix4& m : singulars) {
        matrix4 out = fromElements({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
        const matrix4 before = out;
        EXPECT_FALSE(m.computeInverse(out));
        EXPECT_TRUE(sameBits(out, before));

        for (const EMatrixConstructor kind : {EMC_INVERSE, EMC_INVERSE_TRANSPOSED}) {
            const matrix4 made(m, kind);
            for (const f32 e : made.M)
                EXPECT_EQ(e, 0.0f);
        }
        matrix4 inPlace = m;
        EXPECT_FALSE(inPlace.invertInPlace());
        EXPECT_TRUE(sameBits(inPlace, m));
    }
}

TEST(MatrixTest, IdentityShortcuts)
{
    RandomAffine random(3);
    const matrix4 other = random.next();

    // An identity without the flag is still recognised, and then flagged.
    matrix4 unflagged;
    unflagged[0] = 1.0000005f;
    ASSERT_FALSE(unflagged.knownIdentity);

    // The braced list holds copies, so whatever product finds out about the second one does not
    // reach unflagged itself, whose flag stays false until checkIdentity below.
    for (const matrix4& identity : {matrix4(), unflagged}) {
        matrix4 out = fromElements({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
        // An ordinary multiplication by 1.0000005 would alter low bits, so the comparison holds
        // only if the identity is recognised and the other factor copied.
        identity.product(out, other);
        EXPECT_TRUE(sameBits(out, other));
        other.product(out, identity);
        EXPECT_TRUE(sameBits(out, other));
    }
    EXPECT_TRUE(unflagged.checkIdentity());
    EXPECT_TRUE(unflagged.knownIdentity);

    matrix4 nearly;
    nearly[13] = 2e-6f;
    EXPECT_FALSE(nearly.checkIdentity());
    EXPECT_FALSE(nearly.knownIdentity);

    // A flagged identity copies exactly, and inverts to itself.
    matrix4 inverse(other, EMC_COPY);
    EXPECT_TRUE(matrix4().computeInverse(inverse));
    EXPECT_TRUE(sameBits(inverse, matrix4()));
}

TEST(MatrixTest, ProductOrderAppliesRightFactorFirst)
{
    const matrix4 move = translation({1, 0, 0});
    const matrix4 scale = scaling({2, 2, 2});
    // With move * scale, (1, 1, 1) becomes (2, 2, 2) and then (3, 2, 2). The other order moves
    // first, to (2, 1, 1), and doubles that to (4, 2, 2).
    vector3df p(1, 1, 1);
    (move * scale).transformPointInPlace(p);
    EXPECT_EQ(p, vector3df(3, 2, 2));
    p.set(1, 1, 1);
    (scale * move).transformPointInPlace(p);
    EXPECT_EQ(p, vector3df(4, 2, 2));

    // In place, and with the output aliasing either operand.
    matrix4 a = move;
    a.multiplyInPlace(scale);
    EXPECT_EQ(a, move * scale);
    matrix4 b = scale;
    move.product(b, b);
    EXPECT_EQ(b, move * scale);
    EXPECT_FALSE(b.knownIdentity);
}

// M x M^-1 within 1e-4 of the identity for well-conditioned random matrices
// (scales 0.25..4, translations up to 50).
TEST(MatrixTest, RandomAffineMatricesInvert)
{
    RandomAffine random(20261221u);
    for (int i = 0; i < 500; ++i) {
        const matrix4 m = random.next();
        matrix4 inverse(m, EMC_NOTHING);
        ASSERT_TRUE(m.computeInverse(inverse));
        EXPECT_FALSE(inverse.knownIdentity);
        EXPECT_TRUE((m * inverse).equals(matrix4(), 1e-4f)) << i;
        EXPECT_TRUE((inverse * m).equals(matrix4(), 1e-4f)) << i;

        matrix4 twice = m;
        ASSERT_TRUE(twice.invertInPlace());
        ASSERT_TRUE(twice.invertInPlace());
        EXPECT_TRUE(twice.equals(m, 1e-3f)) << i;
    }
}

TEST(MatrixTest, RotationIsXThenYThenZ)
{
    RandomAffine random(11);
    for (int i = 0; i < 200; ++i) {
        const vector3df angles = random.vector(-7, 7);
        // The translation is there to show that setRotationRadians replaces the 3x3 part and
        // leaves elements 12 to 15 alone.
        matrix4 m = translation({4, 5, 6});
        m.setRotationRadians(angles);
        const matrix4 composed = axisRotation(2, angles.Z) * axisRotation(1, angles.Y) * axisRotation(0, angles.X);
        for (const u32 e : {0u, 1u, 2u, 4u, 5u, 6u, 8u, 9u, 10u})
            EXPECT_NEAR(m.M[e], composed.M[e], 1e-6f) << i << " " << e;
        EXPECT_EQ(m.translation(), vector3df(4, 5, 6));
        EXPECT_EQ(m.M[15], 1.0f);
        EXPECT_FALSE(m.knownIdentity);
    }
    // A quarter turn about Z takes X to Y.
    matrix4 quarter;
    quarter.setRotationRadians({0, 0, 1.5707964f});
    vector3df v(1, 0, 0);
    quarter.rotateVector(v);
    EXPECT_TRUE(v.equals({0, 1, 0}));
}

TEST(MatrixTest, TransformVectorsAndFourComponents)
{
    const matrix4 m = fromElements({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1});
    vector3df p(1, 1, 1), out;
    // X is 1 + 4 + 7 + 10 = 22, the last term being the translation. rotateVector below leaves
    // that term out: 1 - 7 = -6.
    m.transformPointInto(out, p);
    EXPECT_EQ(out, vector3df(22, 26, 30));
    m.transformPointInPlace(p);
    EXPECT_EQ(p, out);
    vector3df d(1, 0, -1);
    m.rotateVector(d);
    EXPECT_EQ(d, vector3df(-6, -6, -6));
    f32 four[4] = {1, 1, 1, 0.5f};
    // The fourth component weighs the translation: 1 + 4 + 7 + 0.5 * 10 = 17.
    m.transform4(four);
    EXPECT_EQ(four[0], 17.0f);
    EXPECT_EQ(four[1], 20.5f);
    EXPECT_EQ(four[2], 24.0f);
    EXPECT_EQ(four[3], 0.5f);

    matrix4 flagged;
    flagged[12] = 0.0f; // writable access drops the promise
    EXPECT_FALSE(flagged.knownIdentity);
}

TEST(MatrixTest, TransformBoxHoldsTransformedCornersTightly)
{
    RandomAffine random(5);
    for (int i = 0; i < 300; ++i) {
        const matrix4 m = random.next();
        const vector3df a = random.vector(-10, 10), b = random.vector(-10, 10);
        aabbox3df box(a);
        box.includePoint(b);
        vector3df corners[8];
        box.corners(corners);

        m.transformBox(box);
        aabbox3df expected;
        for (u32 k = 0; k < 8; ++k) {
            m.transformPointInPlace(corners[k]);
            // The first corner replaces whatever the default box holds; merely including it could
            // stretch the expected box to that content.
            if (k == 0)
                expected.reset(corners[k]);
            else
                expected.includePoint(corners[k]);
        }
        EXPECT_TRUE(box.Minimum.equals(expected.Minimum, 1e-3f)) << i;
        EXPECT_TRUE(box.Maximum.equals(expected.Maximum, 1e-3f)) << i;
    }
}

// Rigid motions, axis scales and full affine matrices (rotation with
// non-uniform and mirrored scale): the transformed plane holds the
// transformed points and keeps its positive side.
TEST(MatrixTest, TransformPlaneKeepsPointsOnIt)
{
    RandomAffine random(9);
    for (int i = 0; i < 300; ++i) {
        matrix4 m;
        if (i % 3 == 0) {
            m.setRotationRadians(random.vector(-3, 3));
            m.setTranslation(random.vector(-20, 20));
        } else if (i % 3 == 1) {
            m = translation(random.vector(-20, 20)) * scaling(random.vector(0.3f, 3.0f));
        } else {
            m = random.next();
        }
        vector3df p[3] = {random.vector(-5, 5), random.vector(-5, 5), random.vector(-5, 5)};
        // The cross product's length is twice the triangle's area. Thin triangles are skipped, as
        // their normals are too imprecise for the tolerances below.
        if ((p[1] - p[0]).cross(p[2] - p[0]).length() < 1.0f)
            continue;
        plane3df plane(p[0], p[1], p[2]);
        // A point one unit out on the positive side, carried through the matrix, tells whether the
        // normal still faces the same way, mirroring included.
        const vector3df positiveSide = p[0] + plane.Normal;

        m.transformPlane(plane);
        EXPECT_NEAR(plane.Normal.length(), 1.0f, 1e-5f);
        for (vector3df q : p) {
            m.transformPointInPlace(q);
            EXPECT_NEAR(plane.distanceTo(q), 0.0f, 2e-3f) << i;
        }
        vector3df side = positiveSide;
        m.transformPointInPlace(side);
        EXPECT_GT(plane.distanceTo(side), 0.0f) << i;
    }
}

// A matrix that squashes Z: the plane z = 2 lands on z = 0; a plane along
// the squashed axis keeps its turned normal instead of collapsing to zero.
TEST(MatrixTest, TransformPlaneUnderFlatteningMatrix)
{
    // The Z scale of 0 makes the determinant 0, so this matrix has no inverse from which a plane's
    // normal could be worked out.
    const matrix4 flatten = translation({0, 0, 0}) * scaling({1, 1, 0});
    plane3df across(vector3df(0, 0, 1), -2.0f);
    flatten.transformPlane(across);
    EXPECT_EQ(across.Normal, vector3df(0, 0, 1));
    EXPECT_EQ(across.D, 0.0f);

    plane3df along(vector3df(1, 0, 0), -3.0f);
    flatten.transformPlane(along);
    EXPECT_EQ(along.Normal, vector3df(1, 0, 0));
    EXPECT_EQ(along.D, -3.0f);
}

} // namespace
