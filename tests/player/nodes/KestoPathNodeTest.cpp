// The program's path node: the curve for open and closed paths (huge and
// non-finite parameters among them), points in world space, its block and
// damaged blocks, the attributes, the debug drawing and clone.

#include "player/nodes/CKestoPathSceneNode.h"

#include "player/nodes/KestoNodeTypes.h"
#include "scene/ISceneManager.h"
#include "tests/player/nodes/KestoNodeTestSupport.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/SceneFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;

namespace {

using Points = std::vector<core::vector3df>;

const f32 nan = std::numeric_limits<f32>::quiet_NaN();
const f32 inf = std::numeric_limits<f32>::infinity();

// The curve of span r at u, written out apart from the node.
core::vector3df hermite(const Points& p, f32 k, bool closed, s64 r, f32 u)
{
    // Signed, because the neighbour before point 0 is asked for with index -1.
    const s64 n = static_cast<s64>(p.size());
    // A closed path wraps the index by one round, which is enough for r - 1 up to r + 2: with four
    // points, -1 becomes 3 and 5 becomes 1. An open path repeats its end point in place of a
    // missing neighbour.
    const auto at = [&](s64 i) {
        if (closed)
            i = i < 0 ? i + n : (i >= n ? i - n : i);
        else
            i = i < 0 ? 0 : (i >= n ? n - 1 : i);
        return p[static_cast<size_t>(i)];
    };
    // The four cubic Hermite weights. At u = 0 just h1 is 1 and at u = 1 just h2 is, the others
    // being 0, so the curve passes through its points.
    const f32 h1 = 2 * u * u * u - 3 * u * u + 1;
    const f32 h2 = -2 * u * u * u + 3 * u * u;
    const f32 h3 = u * u * u - 2 * u * u + u;
    const f32 h4 = u * u * u - u * u;
    // The tangent at a point is the difference of its two neighbours times the tightness k, so
    // adjoining spans share it and meet without a kink.
    return at(r) * h1 + at(r + 1) * h2 + (at(r + 1) - at(r - 1)) * k * h3 + (at(r + 2) - at(r)) * k * h4;
}

// Compares by component, since the node and the expected value may round differently. A NaN fails
// the comparison.
void expectNear(const core::vector3df& actual, const core::vector3df& expected, f32 tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// Exact on purpose: the node is expected to return a plain zero vector here and not the result of
// a calculation.
bool isOrigin(const core::vector3df& v)
{
    return v.X == 0 && v.Y == 0 && v.Z == 0;
}

class KestoPath : public ::testing::Test
{
protected:
    // A path below the root of the world's scene manager; the root holds it.
    CKestoPathSceneNode* addPath(const core::vector3df& position = core::vector3df(0, 0, 0))
    {
        // The id 9 is checked again on the clone and on the record read back.
        auto* path = new CKestoPathSceneNode(nullptr, world.manager->rootNode(), world.manager, 9, position);
        path->releaseReference();
        return path;
    }

    CKestoPathSceneNode* pathFrom(const PathBlock& block, const core::vector3df& position = core::vector3df(0, 0, 0))
    {
        // Reads the block over the defaults and then refreshes the absolute transformation, which
        // world-space answers depend on when no frame has been drawn.
        CKestoPathSceneNode* path = addPath(position);
        readBlockInto(path, block.bytes());
        path->updateAbsoluteTransformation();
        return path;
    }

    static PathBlock closedSquare()
    {
        PathBlock block;
        block.closed = 1;
        block.points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
        return block;
    }

    // The lines of the last frame that are not edges of a drawn box (a box
    // is drawn as its 12 edges right after it is recorded).
    std::vector<RecordingNullDriver::Line3D> curveLines() const
    {
        std::vector<RecordingNullDriver::Line3D> out;
        for (const auto& line : world.driver->lines3D) {
            bool edge = false;
            for (const auto& box : world.driver->boxes3D)
                edge = edge || (line.sequence > box.sequence && line.sequence <= box.sequence + 12);
            if (!edge)
                out.push_back(line);
        }
        return out;
    }

    KestoNodeWorld world;
};

TEST_F(KestoPath, ANewPathHasThreePointsAnOpenCurveAndTheirBox)
{
    CKestoPathSceneNode* path = addPath(core::vector3df(1, 2, 3));
    EXPECT_EQ(path->typeId(), scene::EKNT_PATH);
    ASSERT_EQ(path->pointCount(), 3);
    EXPECT_EQ(path->points()[0], core::vector3df(0, 0, 0));
    EXPECT_EQ(path->points()[1], core::vector3df(10, 5, 5));
    EXPECT_EQ(path->points()[2], core::vector3df(20, 0, 0));
    EXPECT_FLOAT_EQ(path->tightness(), 0.5f);
    EXPECT_FALSE(path->isClosedCircle());
    // The box around the three points: X up to 20, Y and Z up to 5 because of the middle point.
    EXPECT_EQ(path->localBoundingBox(), core::aabbox3df(0, 0, 0, 20, 5, 5));
    EXPECT_EQ(path->position(), core::vector3df(1, 2, 3));
    EXPECT_EQ(path->materialCount(), 0u);
    // With no materials, index 0 is already out of range and gives null.
    EXPECT_EQ(path->material(0), nullptr);
}

TEST_F(KestoPath, AnOpenPathClampsItsParameter)
{
    // The default block has its points at 0, 10 and 20 on X. With two spans, t = 0.5 is the middle
    // point, and 1.7 and -2 are held to the ends.
    CKestoPathSceneNode* path = pathFrom(PathBlock());
    const struct
    {
        f32 t;
        core::vector3df expected;
    } cases[] = {
        {0.0f, {0, 0, 0}}, {0.5f, {10, 0, 0}}, {1.0f, {20, 0, 0}}, {1.7f, {20, 0, 0}}, {-2.0f, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        expectNear(path->getPositionAt(c.t, true), c.expected);
    }
    // Between points, with the end points standing in for missing
    // neighbours: span 0 at u = 0.5.
    expectNear(path->getPositionAt(0.25f, true), core::vector3df(4.375f, 0, 0));
}

TEST_F(KestoPath, AClosedPathWrapsThroughTheUnsignedRemainder)
{
    const PathBlock block = closedSquare();
    CKestoPathSceneNode* path = pathFrom(block);
    const struct
    {
        f32 t;
        size_t point;
    } cases[] = {{0.0f, 0}, {0.25f, 1}, {1.25f, 1}, {-0.25f, 3}, {2.5f, 2}, {1.0f, 0}, {-1.75f, 1}};
    // The span is t * 4, so 1.25 gives 5 and wraps to point 1. For -0.25 it is -1, as unsigned
    // 4294967295, whose remainder by 4 is 3. Four divides 2^32, so here the unsigned remainder
    // agrees with the true modulo.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        expectNear(path->getPositionAt(c.t, true), block.points[c.point]);
    }
    // Between points the tangents are the neighbours' differences.
    expectNear(path->getPositionAt(0.125f, true), hermite(block.points, 0.5f, true, 0, 0.5f));

    // Three points: below 0 the remainder is the unsigned one, 2^32 - 1 mod
    // 3 = 0, not the true modulo (span 2).
    PathBlock three = block;
    three.points.pop_back();
    CKestoPathSceneNode* triangle = pathFrom(three);
    // The product is -0.3 and its floor -1, which leaves u at about 0.7. It is worked out in f32,
    // so that its rounding matches the precision of the parameter.
    const f32 u = 3 * -0.1f - std::floor(3 * -0.1f);
    expectNear(triangle->getPositionAt(-0.1f, true), hermite(three.points, 0.5f, true, 0, u));
}

TEST_F(KestoPath, AHugeOrNonFiniteParameterStillGivesAPointOfAClosedPath)
{
    PathBlock block = closedSquare();
    // A fifth point, because five does not divide 2^32: a span reduced by way of a 32-bit wrap
    // would land on another point than the true modulo.
    block.points.push_back({-5, 5, 0});
    CKestoPathSceneNode* path = pathFrom(block);
    const f64 n = static_cast<f64>(block.points.size());
    // Far beyond 32-bit spans the whole part is reduced modulo n; such a
    // float is a whole number, so the curve stands on a point.
    for (const f32 t : {1e10f, -1e10f, 5e8f, -5e8f, 3e37f}) {
        SCOPED_TRACE(t);
        // The product is rounded to f32 first, since that is the precision of the parameter, and
        // then widened to f64, which holds each f32 exactly. Even 5e8 gives 2500000000, past the
        // signed 32-bit range.
        const f64 whole = std::floor(static_cast<f64>(static_cast<f32>(n) * t));
        f64 span = std::fmod(whole, n);
        // The remainder takes the sign of the dividend, so a negative one is moved up into 0 to n
        // - 1 before it serves as an index.
        if (span < 0)
            span += n;
        expectNear(path->getPositionAt(t, true), block.points[static_cast<size_t>(span)]);
    }
    // Infinities and NaN have no span; the answer is a value, not a fault.
    for (const f32 t : {inf, -inf, nan})
        (void)path->getPositionAt(t, false);

    // An open path clamps them into its ends, NaN aside.
    CKestoPathSceneNode* open = pathFrom(PathBlock());
    // Far beyond the end gives the last point, and minus infinity gives the first.
    expectNear(open->getPositionAt(1e10f, true), core::vector3df(20, 0, 0));
    expectNear(open->getPositionAt(-inf, true), core::vector3df(0, 0, 0));
    (void)open->getPositionAt(nan, true);
}

TEST_F(KestoPath, APathOfFewerThanTwoPointsAnswersTheOriginUntransformed)
{
    for (const size_t count : {0, 1}) {
        SCOPED_TRACE(count);
        PathBlock block;
        block.closed = 1;
        // The single point is not the origin, so an answer of zero cannot come from returning it.
        block.points = {{3, 3, 3}};
        block.points.resize(count);
        // Moved and then rotated, so that an origin sent through the transformation would come out
        // as (5, 5, 5) and fail the world-space check.
        CKestoPathSceneNode* path = pathFrom(block, core::vector3df(5, 5, 5));
        path->setRotation(core::vector3df(0, 90, 0));
        path->updateAbsoluteTransformation();
        for (const f32 t : {0.0f, 0.5f, 1.0f, -3.0f, nan}) {
            EXPECT_TRUE(isOrigin(path->getPositionAt(t, false))) << t;
            EXPECT_TRUE(isOrigin(path->getPositionAt(t, true))) << t;
        }
    }
}

TEST_F(KestoPath, PointsAndTheCurveAreInWorldSpaceUnlessLocal)
{
    CKestoPathSceneNode* path = pathFrom(PathBlock(), core::vector3df(0, 0, 7));
    path->setRotation(core::vector3df(0, 90, 0));
    path->updateAbsoluteTransformation();
    core::vector3df expected(10, 0, 0);
    // Sends local point 1 through the node's own matrix. On this open path of three points it is
    // also the curve at t = 0.5, so one value serves both checks.
    path->absoluteTransformation().transformPointInPlace(expected);
    expectNear(path->getPointAbsolutePosition(1), expected);
    expectNear(path->getPositionAt(0.5f), expected);
    expectNear(path->getPositionAt(0.5f, true), core::vector3df(10, 0, 0));
    // With an identity matrix the world and local checks above would pass alike and prove nothing.
    EXPECT_GT(expected.distanceTo(core::vector3df(10, 0, 0)), 1.0f) << "the transformation took part";

    // One before the first, one past the last and two far outside: each answers the origin,
    // without the node's offset of 7.
    for (const s32 index : {-1, 3, 1000, std::numeric_limits<s32>::min()})
        EXPECT_TRUE(isOrigin(path->getPointAbsolutePosition(index))) << index;
}

TEST_F(KestoPath, TheBlockIsWrittenFieldByFieldInItsOrder)
{
    PathBlock block;
    // Unlike the box around the points, so the checks can tell which of the two the node kept.
    block.box = core::aabbox3df(-1, -2, -3, 1, 2, 3);
    block.tightness = 0.25f;
    block.closed = 1;
    // Any value is accepted on reading, but the node writes zero here: the expected bytes below
    // hold no 77.
    block.reserved = 77;
    block.points = {{1, 2, 3}, {-1, 0, 0.5f}};
    CKestoPathSceneNode* path = pathFrom(block);
    EXPECT_TRUE(path->isClosedCircle());
    EXPECT_FLOAT_EQ(path->tightness(), 0.25f);
    EXPECT_EQ(path->localBoundingBox(), block.box) << "the stored box, not the points' box";
    // 61 bytes in all: 24 for the box, 4 for the tightness, a single byte for the closed flag, two
    // integers and 12 for each point. The flag has no padding, so what follows it starts at an odd
    // offset.
    const std::vector<u8> golden = {
        0x00, 0x00, 0x80, 0xbf, 0x00, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x40, 0xc0, // box minimum
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, // box maximum
        0x00, 0x00, 0x80, 0x3e, 0x01,                                           // tightness, closed
        0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,                         // reserved, count
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, // point 0
        0x00, 0x00, 0x80, 0xbf, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3f, // point 1
    };
    EXPECT_TRUE(sameBytes(blockBytes(path), golden));
}

TEST_F(KestoPath, ABlockWithoutPointsEmptiesTheListAndKeepsTheStoredBox)
{
    // A negative count is treated like zero, as a valid block without points and not as damage.
    for (const s32 count : {0, -1, std::numeric_limits<s32>::min()}) {
        SCOPED_TRACE(count);
        RecordingLogger log;
        PathBlock block;
        block.box = core::aabbox3df(-7, -7, -7, 7, 7, 7);
        block.points.clear();
        block.count = count;
        // A fresh node has three points of its own, so an empty list afterwards is the work of the
        // block.
        CKestoPathSceneNode* path = addPath();
        const BlockRead read = readBlockInto(path, block.bytes());
        // The block ends right after the count and must be used up.
        EXPECT_EQ(read.position, read.chunkEnd);
        EXPECT_EQ(path->pointCount(), 0);
        EXPECT_EQ(path->localBoundingBox(), block.box);
        EXPECT_TRUE(log.lines.empty());
    }
}

TEST_F(KestoPath, ACountBeyondTheBlockIsRefusedBeforeAnythingIsAllocated)
{
    PathBlock block;
    block.points = {{1, 1, 1}, {2, 2, 2}};
    // Three is one more than the block holds. 178956971 points of 12 bytes are 2147483652 bytes,
    // just past the signed 32-bit range, so a size worked out in s32 would turn negative and slip
    // under the limit.
    for (const s32 count : {3, 1000, 178956971, std::numeric_limits<s32>::max()}) {
        SCOPED_TRACE(count);
        block.count = count;
        RecordingLogger log;
        CKestoPathSceneNode* path = addPath();
        // The next chunk's bytes must not be taken for points.
        const BlockRead read =
            readBlockInto(path, block.bytes(), nullptr, KestoBytes().chunk(11, KestoBytes().floats({9, 9, 9})));
        EXPECT_LE(read.position, read.chunkEnd);
        // The count is checked before the list is touched, so the three points of a new path
        // survive.
        ASSERT_EQ(path->pointCount(), 3) << "the points as they were";
        EXPECT_EQ(path->points()[1], core::vector3df(10, 5, 5));
        // The box comes before the count in the stream and has been taken over by then; a refused
        // list does not undo it.
        EXPECT_EQ(path->localBoundingBox(), block.box) << "the fields before the count stay read";
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.levels.back(), ELL_ERROR);
    }
}

TEST_F(KestoPath, ACutBlockKeepsTheWholeFieldsReadAndLogsAnError)
{
    PathBlock block;
    block.box = core::aabbox3df(-4, -4, -4, 4, 4, 4);
    block.tightness = 0.75f;
    block.closed = 1;
    // The complete block has three points and so 73 bytes. The longest cut below, 37 + 35, lacks
    // just the last of them.
    const std::vector<u8> whole = block.bytes().b;
    // Field ends: box 24, tightness 28, closed 29, reserved 33, count 37;
    // the points end at 37 + 12 n.
    for (const size_t length : {0, 23, 24, 27, 28, 29, 33, 36, 37 + 12, 37 + 35}) {
        SCOPED_TRACE(length);
        RecordingLogger log;
        CKestoPathSceneNode* path = addPath();
        KestoBytes cut;
        cut.raw(whole.data(), length);
        // The chunk behind the cut is filled with 0xff bytes. With a length of 28, reading on
        // would take one of them for the closed flag and set it.
        const BlockRead read = readBlockInto(path, cut, nullptr, KestoBytes().chunk(11, KestoBytes().i32(-1)));
        EXPECT_LE(read.position, read.chunkEnd);
        // A field is taken whole or not at all: 23 bytes leave the default box and 24 replace it.
        EXPECT_EQ(path->localBoundingBox(), length >= 24 ? block.box : core::aabbox3df(0, 0, 0, 20, 5, 5));
        EXPECT_FLOAT_EQ(path->tightness(), length >= 28 ? 0.75f : 0.5f);
        EXPECT_EQ(path->isClosedCircle(), length >= 29);
        // The points are taken over together. At 37 + 12 one whole point is present, and still the
        // old list remains.
        ASSERT_EQ(path->pointCount(), 3);
        EXPECT_EQ(path->points()[1], core::vector3df(10, 5, 5));
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.levels.back(), ELL_ERROR);
    }
}

TEST_F(KestoPath, TheSimpleSetWritesItsKeysInOrderAndTheFullSetNothing)
{
    PathBlock block = closedSquare();
    block.tightness = 0.3f;
    CKestoPathSceneNode* path = pathFrom(block, core::vector3df(1, 2, 3));
    path->setName("track");
    Attributes simple;
    path->writeAttributes(simple.get());
    // The common keys of a node come first, then the two of the path.
    EXPECT_EQ(simple.keys(), (std::vector<std::string>{"Name", "Position", "Rotation", "Scale", "Visible",
                                                       "IsClosedCircle", "Tightness"}));
    EXPECT_TRUE(simple->fetchBool("IsClosedCircle"));
    EXPECT_FLOAT_EQ(simple->fetchFloat("Tightness"), 0.3f);

    io::SAttributeReadWriteOptions options = fullAttributeSet();
    Attributes full;
    path->writeAttributes(full.get(), &options);
    // With these options the node leaves out even the common keys such as the name.
    EXPECT_TRUE(full.keys().empty());

    // Read with flag 8, a bag changes nothing; without it, it carries the
    // common keys and both flags of the path.
    CKestoPathSceneNode* other = addPath();
    other->readAttributes(simple.get(), &options);
    EXPECT_STREQ(other->name(), "");
    EXPECT_FALSE(other->isClosedCircle());
    EXPECT_FLOAT_EQ(other->tightness(), 0.5f);
    EXPECT_EQ(other->position(), core::vector3df(0, 0, 0));
    other->readAttributes(simple.get());
    EXPECT_STREQ(other->name(), "track");
    EXPECT_TRUE(other->isClosedCircle());
    EXPECT_FLOAT_EQ(other->tightness(), 0.3f);
    // Reading the attributes also refreshes the absolute transformation; the test makes no call
    // for it.
    EXPECT_EQ(other->absoluteTransformation().translation(), core::vector3df(1, 2, 3));
    EXPECT_EQ(other->pointCount(), 3) << "the points are no attributes";
}

TEST_F(KestoPath, WithDebugDataOnItDrawsABoxPerPointAndSixSegmentsPerSpan)
{
    SCameraPlacement eye;
    // In front of the square and facing it, so the path is in view and not culled.
    eye.position = core::vector3df(10, 5, -100);
    eye.target = core::vector3df(10, 5, 0);
    placeCamera(world.manager, eye);
    const PathBlock block = closedSquare();
    CKestoPathSceneNode* path = pathFrom(block, core::vector3df(0, 0, 5));

    drawFrame(world.manager, world.driver);
    EXPECT_TRUE(world.driver->boxes3D.empty()) << "not registered without debug data";
    EXPECT_TRUE(world.driver->lines3D.empty());

    path->setDebugDataVisible(1);
    drawFrame(world.manager, world.driver);
    const video::SColor colour(0x00706853);
    const auto& boxes = world.driver->boxes3D;
    ASSERT_EQ(boxes.size(), block.points.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        // The boxes reach one unit to each side of the point, in world space, hence the node's
        // offset of 5 on Z.
        const core::vector3df p = block.points[i] + core::vector3df(0, 0, 5);
        EXPECT_EQ(boxes[i].box, core::aabbox3df(p - core::vector3df(1, 1, 1), p + core::vector3df(1, 1, 1)));
        // Corners in world space need the identity matrix; the node's own would move them a second
        // time.
        EXPECT_EQ(boxes[i].world, core::matrix4());
        EXPECT_EQ(boxes[i].color, colour);
        EXPECT_EQ(boxes[i].pass, scene::ESNRP_SOLID) << "the automatic pass, no material transparent";
    }
    const auto lines = curveLines();
    // The number of spans drawn is one less than the number of points, for a closed path too: 6 *
    // 3 = 18 lines for the square.
    ASSERT_EQ(lines.size(), 6 * (block.points.size() - 1));
    // Span i runs from t = (i - 1) / (n - 1) to i / (n - 1), in world space.
    const f32 step = 1.0f / 3.0f / 6.0f;
    for (size_t s = 0; s < lines.size(); ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(lines[s].color, colour);
        // The ends of the drawn lines lie on the curve that getPositionAt() answers. The wider
        // tolerance allows for the two ways of adding up the steps.
        expectNear(lines[s].start, path->getPositionAt(static_cast<f32>(s) * step), 1e-3f);
        expectNear(lines[s].end, path->getPositionAt(static_cast<f32>(s + 1) * step), 1e-3f);
    }
    for (const auto& m : world.driver->materials)
        EXPECT_FALSE(m.material.Lighting);

    // Invisible, neither the path nor its children register.
    path->setVisible(false);
    // The debug data is still switched on, so the empty result comes from the visibility alone.
    drawFrame(world.manager, world.driver);
    EXPECT_TRUE(world.driver->boxes3D.empty());
}

TEST_F(KestoPath, WithoutPointsTheDebugDrawingIsABoxAroundTheNode)
{
    placeCamera(world.manager, SCameraPlacement());
    PathBlock block;
    block.points.clear();
    CKestoPathSceneNode* path = pathFrom(block, core::vector3df(0, 0, 50));
    // Keeps the stored box, which says nothing about the node's place without points, from
    // deciding whether the node is drawn.
    path->setAutomaticCulling(scene::EAC_OFF);
    path->setDebugDataVisible(2);
    drawFrame(world.manager, world.driver);
    ASSERT_EQ(world.driver->boxes3D.size(), 1u);
    // One unit to each side of the node's position (0, 0, 50).
    EXPECT_EQ(world.driver->boxes3D[0].box, core::aabbox3df(-1, -1, 49, 1, 1, 51));
    EXPECT_TRUE(curveLines().empty());

    // No active camera: nothing drawn.
    world.manager->setActiveCamera(nullptr);
    drawFrame(world.manager, world.driver);
    EXPECT_TRUE(world.driver->boxes3D.empty());
}

TEST_F(KestoPath, NonFiniteValuesAreKeptAndDrawWithoutHarm)
{
    placeCamera(world.manager, SCameraPlacement());
    PathBlock block;
    // Minimum and maximum hold infinities and NaN, against which comparisons have no useful
    // result; culling is switched off below for that reason.
    block.box = core::aabbox3df(-inf, nan, 0, inf, nan, 1);
    block.tightness = nan;
    block.closed = 1;
    block.points = {{nan, 0, 0}, {inf, -inf, 0}, {1, 2, 3}};
    CKestoPathSceneNode* path = pathFrom(block);
    EXPECT_TRUE(std::isnan(path->tightness()));
    EXPECT_TRUE(std::isnan(path->points()[0].X));
    path->setAutomaticCulling(scene::EAC_OFF);
    path->setDebugDataVisible(1);
    drawFrame(world.manager, world.driver);
    // The number of boxes and lines follows from the three points and not from their values: three
    // boxes and 6 * 2 = 12 lines.
    EXPECT_EQ(world.driver->boxes3D.size(), 3u);
    EXPECT_EQ(curveLines().size(), 12u);
    for (const f32 t : {0.0f, 0.5f, 1e10f, nan, inf})
        (void)path->getPositionAt(t);
}

TEST_F(KestoPath, AClonedPathCopiesItsPointsFlagsAndBox)
{
    PathBlock block = closedSquare();
    block.tightness = 0.8f;
    // Larger than the square, so a clone that worked the box out again from its points would be
    // noticed.
    block.box = core::aabbox3df(-30, -30, -30, 30, 30, 30);
    CKestoPathSceneNode* path = pathFrom(block, core::vector3df(4, 5, 6));
    path->setName("track");
    path->setDebugDataVisible(1);

    // Without a new parent the copy goes below the parent of the original, which then holds it.
    auto* copy = dynamic_cast<CKestoPathSceneNode*>(path->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), path->parent());
    EXPECT_EQ(copy->getReferenceCount(), 1) << "the parent's reference only";
    EXPECT_EQ(copy->id(), 9);
    EXPECT_STREQ(copy->name(), "track");
    EXPECT_EQ(copy->position(), core::vector3df(4, 5, 6));
    EXPECT_EQ(copy->debugDataVisible(), 1);
    EXPECT_TRUE(copy->isClosedCircle());
    EXPECT_FLOAT_EQ(copy->tightness(), 0.8f);
    EXPECT_EQ(copy->localBoundingBox(), block.box);
    ASSERT_EQ(copy->pointCount(), 4);
    for (s32 i = 0; i < 4; ++i)
        EXPECT_EQ(copy->points()[static_cast<u32>(i)], block.points[static_cast<size_t>(i)]);
    // Covers the block in one comparison, together with fields that have no check of their own
    // above.
    EXPECT_TRUE(sameBytes(blockBytes(copy), blockBytes(path)));

    // The second case: an original without a parent. No node holds the copy then, so its one
    // reference belongs to the caller.
    auto* alone = new CKestoPathSceneNode(nullptr, nullptr, world.manager, 1, core::vector3df(0, 0, 0));
    scene::ISceneNode* parentless = alone->clone(nullptr, nullptr, nullptr);
    ASSERT_NE(parentless, nullptr);
    EXPECT_EQ(parentless->parent(), nullptr);
    EXPECT_EQ(parentless->getReferenceCount(), 1) << "the caller's reference";
    // True tells that the last reference was given up, so the pointer must not be used after this.
    EXPECT_TRUE(parentless->releaseReference());
    alone->releaseReference();
}

TEST_F(KestoPath, ARecordWrittenByTheSceneWriterReadsBackIntoAFreshScene)
{
    PathBlock block = closedSquare();
    // Differs from the box of the points, so the stored box has to travel through the record.
    block.box = core::aabbox3df(-9, -9, -9, 9, 9, 9);
    CKestoPathSceneNode* path = pathFrom(block);
    path->setName("track");
    path->setPosition(core::vector3df(1, 2, 3));
    const std::vector<u8> record = world.writeRecord(path);
    EXPECT_EQ(tagsOf(recordChunks(record)), (std::vector<u16>{10})) << "a path has no materials to store";

    // Read into the second scene manager, so the node has to be built there and cannot be found
    // among the nodes of the first.
    auto* back = dynamic_cast<CKestoPathSceneNode*>(world.readRecord(record, world.fresh));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->sceneManager(), world.fresh);
    EXPECT_STREQ(back->name(), "track");
    EXPECT_EQ(back->id(), 9);
    EXPECT_EQ(back->position(), core::vector3df(1, 2, 3)) << "the record's position, through the constructor";
    EXPECT_EQ(back->absoluteTransformation().translation(), core::vector3df(1, 2, 3));
    EXPECT_EQ(back->localBoundingBox(), block.box);
    // Compares the points, the flag and the tightness by way of the blocks that both nodes write.
    EXPECT_TRUE(sameBytes(blockBytes(back), blockBytes(path)));
}

} // namespace
