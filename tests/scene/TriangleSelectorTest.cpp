// Triangle selectors: what each kind hands out, in which space, within which
// limits, and how they keep (and lose) their node.

#include "CollisionTestSupport.h"
#include "scene/COctTreeTriangleSelector.h"
#include "scene/CMetaTriangleSelector.h"
#include "scene/CTerrainTriangleSelector.h"
#include "scene/CTriangleBBSelector.h"
#include "scene/CTriangleSelector.h"
#include "support/FakeSceneManager.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ulx::scene {
namespace {

using core::triangle3df;
using core::vector3df;

// A right triangle at constant z: A is the right angle at (x, y, z), B lies s further along x and
// C s further along y. tri(4, 4, 0, 2) has the corners (4, 4, 0), (6, 4, 0) and (4, 6, 0).
triangle3df tri(f32 x, f32 y, f32 z, f32 s = 1)
{
    return triangle3df(vector3df(x, y, z), vector3df(x + s, y, z), vector3df(x, y + s, z));
}

// Triangle i starts at x = i * spacing, so a result's A.X tells which triangle it is and which
// spacing its row had.
std::vector<triangle3df> row(s32 n, f32 spacing = 2)
{
    std::vector<triangle3df> out;
    for (s32 i = 0; i < n; ++i)
        out.push_back(tri(static_cast<f32>(i) * spacing, 0, 0));
    return out;
}

// Compares axis by axis with an absolute tolerance, because the points come out of float matrix
// products and need not match bit for bit.
void expectNear(const vector3df& a, const vector3df& b, f32 tolerance = 1e-5f)
{
    EXPECT_NEAR(a.X, b.X, tolerance);
    EXPECT_NEAR(a.Y, b.Y, tolerance);
    EXPECT_NEAR(a.Z, b.Z, tolerance);
}

// Asks for the triangles through allTriangles and returns just the ones the count admits to. A
// negative size stands for the selector's full triangle count; a larger one than that must not be
// passed, since the buffer does not grow with it.
std::vector<triangle3df> query(const ITriangleSelector* s, const core::matrix4* transform = nullptr, s32 size = -1)
{
    // At least one element, so that data() points at real storage even when the selector reports
    // no triangles.
    std::vector<triangle3df> out(static_cast<size_t>(std::max(s->triangleCount(), 1)));
    // A negative start value shows up a selector that returns without writing the count: the
    // result is then cut to an empty vector instead of holding default triangles.
    s32 count = -7;
    s->allTriangles(out.data(), size < 0 ? s->triangleCount() : size, count, transform);
    out.resize(static_cast<size_t>(std::max(count, 0)));
    return out;
}

// The scene manager is declared before the node because members are built in order and the node's
// initializer already uses it.
class SelectorTest : public ::testing::Test
{
protected:
    FakeSceneManager smgr;
    FakeSceneNode* node = new FakeSceneNode(smgr.rootNode(), &smgr, 1);
    // Gives up the reference that came with new. From here on the node lives through its parent,
    // the root node, so a test must not release it again.
    void SetUp() override { node->releaseReference(); }
};

TEST_F(SelectorTest, PlainSelectorCopiesBuffersAndSkipsAlphaRefOnlyWhenAsked)
{
    SMesh* mesh = test::meshOfTriangles({tri(0, 0, 0), tri(2, 0, 0)});
    SMesh* alphaRef = test::meshOfTriangles({tri(4, 0, 0)}, video::EMT_TRANS_ALPHACH_REF);
    // The third triangle sits in a buffer of its own with the alpha reference material, which is
    // what the skip flag looks at. The helper mesh can go at once, as the appended buffer is still
    // found through mesh.
    test::appendBuffers(mesh, alphaRef);
    alphaRef->releaseReference();

    for (const bool skip : {false, true}) {
        ITriangleSelector* s = CTriangleSelector::create(mesh, node, skip);
        ASSERT_TRUE(s);
        const auto got = query(s);
        // Skipping drops the whole alpha reference buffer: 3 triangles without it, 2 with it.
        // Index 1 is the same triangle in both runs, because buffers are copied in order.
        ASSERT_EQ(got.size(), skip ? 2u : 3u);
        EXPECT_EQ(got[1], tri(2, 0, 0));
        EXPECT_EQ(s->sceneNode(), node);
        s->releaseReference();
    }
    // Both the mesh and the node are required; with either one missing, create gives null and
    // there is nothing to release.
    EXPECT_EQ(CTriangleSelector::create(nullptr, node, false), nullptr);
    EXPECT_EQ(CTriangleSelector::create(mesh, nullptr, false), nullptr);
    mesh->releaseReference();
}

TEST_F(SelectorTest, OutputGoesThroughTheNodeFirstThenTheGivenTransform)
{
    SMesh* mesh = test::meshOfTriangles({tri(1, 0, 0)});
    node->setPosition(vector3df(10, 0, 0));
    node->setScale(vector3df(2, 2, 2));
    node->updateAbsoluteTransformation();
    core::matrix4 scaleX;
    // Element 0 scales x alone, which makes the order of the two transforms visible in the
    // results.
    scaleX[0] = 3;

    ITriangleSelector* s = CTriangleSelector::create(mesh, node, false);
    auto got = query(s);
    // The node scales before it moves: A is 1 * 2 + 10 = 12 and B is 2 * 2 + 10 = 14.
    expectNear(got[0].A, vector3df(12, 0, 0));
    expectNear(got[0].B, vector3df(14, 0, 0));
    got = query(s, &scaleX);
    // The given transform works on the node's result: 12 * 3 = 36. The other order would give 1 *
    // 3 * 2 + 10 = 16. C keeps its y of 2, as the matrix leaves that axis alone.
    expectNear(got[0].A, vector3df(36, 0, 0));
    expectNear(got[0].C, vector3df(36, 2, 0));

    // Line and box are ignored by the plain kind.
    triangle3df out[1];
    s32 count = 0;
    // The box ends at x = -99 while the triangle spans 12 to 14, and it is still handed out.
    // Callers of this kind have to do the exact test themselves.
    s->trianglesInBox(out, 1, count, core::aabbox3df(-100, -100, -100, -99, -99, -99), nullptr);
    EXPECT_EQ(count, 1);
    count = 0;
    s->trianglesOnLine(out, 1, count, core::line3d(500, 0, 0, 501, 0, 0), nullptr);
    EXPECT_EQ(count, 1);
    s->releaseReference();
    mesh->releaseReference();
}

TEST_F(SelectorTest, PlainSelectorLimitsAndDisabling)
{
    SMesh* mesh = test::meshOfTriangles(row(3));
    node->setPosition(vector3df(0, 5, 0));
    node->updateAbsoluteTransformation();
    ITriangleSelector* s = CTriangleSelector::create(mesh, node, false);

    triangle3df out[3];
    // Starting at -1 shows that a size of 0 still writes a count of 0.
    s32 count = -1;
    s->allTriangles(out, 0, count, nullptr);
    EXPECT_EQ(count, 0);
    // Three triangles and room for two: the count stops at the size, so the buffer is not overrun.
    s->allTriangles(out, 2, count, nullptr);
    EXPECT_EQ(count, 2);

    // Disabling does more than silence the queries: it also drops the link to the node.
    s->setDisabled(true);
    EXPECT_EQ(s->triangleCount(), 0);
    EXPECT_EQ(s->sceneNode(), nullptr);
    // A disabled selector returns before it writes the count, so a caller that reuses a count
    // variable has to reset it first.
    count = 77;
    s->allTriangles(out, 3, count, nullptr);
    EXPECT_EQ(count, 77);  // untouched

    // Enabled again, the node is gone for good: mesh coordinates.
    s->setDisabled(false);
    // The copied triangles survive being disabled; all three are back without building the
    // selector anew.
    const auto got = query(s);
    ASSERT_EQ(got.size(), 3u);
    // With the node still linked, y would be 5 here.
    expectNear(got[0].A, vector3df(0, 0, 0));

    // The clone takes its node from the argument and not from the original, which has none any
    // more. That is why it is moved to y = 5 again.
    ITriangleSelector* copy = s->clone(node);
    EXPECT_EQ(copy->sceneNode(), node);
    expectNear(query(copy)[0].A, vector3df(0, 5, 0));
    copy->releaseReference();
    s->releaseReference();
    mesh->releaseReference();
}

TEST_F(SelectorTest, BoxSelectorRebuildsTwelveTrianglesFromTheNodesBox)
{
    // The box is set on the node and not passed to create, so this selector reads it from the node
    // at query time.
    node->Box = core::aabbox3df(0, 0, 0, 1, 2, 3);
    node->setPosition(vector3df(10, 0, 0));
    node->updateAbsoluteTransformation();
    ITriangleSelector* s = CTriangleBBSelector::create(node);
    ASSERT_TRUE(s);
    // Six faces with two triangles each.
    EXPECT_EQ(s->triangleCount(), 12);

    auto got = query(s);
    ASSERT_EQ(got.size(), 12u);
    // (c3, c0, c2) first and (c0, c4, c6) last, moved by the node.
    expectNear(got[0].A, vector3df(10, 2, 3));
    // Corner numbers read as bits: 1 takes the far y, 2 the far z and 4 the far x. So c3 is (0, 2,
    // 3), c2 is (0, 0, 3) and c6 is (1, 0, 3), before the node adds 10 to x.
    expectNear(got[0].B, vector3df(10, 0, 0));
    expectNear(got[0].C, vector3df(10, 0, 3));
    expectNear(got[11].B, vector3df(11, 0, 0));
    expectNear(got[11].C, vector3df(11, 0, 3));
    // Every triangle lies on a face of the box.
    core::aabbox3df world(10, 0, 0, 11, 2, 3);
    for (const triangle3df& t : got)
        for (const vector3df& p : {t.A, t.B, t.C})
            EXPECT_TRUE(world.containsPoint(p));

    // The box changes under a living selector, and the next query must follow without any call to
    // refresh it. Corner c3 is now (-1, 0, 0), moved to (9, 0, 0).
    node->Box = core::aabbox3df(-1, -1, -1, 0, 0, 0);
    got = query(s);
    expectNear(got[0].A, vector3df(9, 0, 0));

    // Outward winding: each normal points away from the centre.
    for (const triangle3df& t : got) {
        // The moved box spans 9 to 10 in x and -1 to 0 in y and z, so its centre is (9.5, -0.5,
        // -0.5). A positive dot product with the way from there to the face means the normal
        // points outward.
        const vector3df centre = (t.A + t.B + t.C) / 3.0f;
        EXPECT_GT(t.normal().dot(centre - vector3df(9.5f, -0.5f, -0.5f)), 0.0f);
    }

    s->setDisabled(true);
    EXPECT_EQ(s->triangleCount(), 0);
    s->releaseReference();
    EXPECT_EQ(CTriangleBBSelector::create(nullptr), nullptr);
}

TEST_F(SelectorTest, FixedBoxStaysButCloneFollowsItsNode)
{
    node->setPosition(vector3df(0, 0, 7));
    node->updateAbsoluteTransformation();
    // A box given to create is kept by the selector. The change to the node's box below has no
    // effect: c3 is (0, 4, 4) plus the node's z of 7, where the node's own box would give (0, 1,
    // 8).
    ITriangleSelector* s = CTriangleBBSelector::create(node, core::aabbox3df(0, 0, 0, 4, 4, 4));
    node->Box = core::aabbox3df(0, 0, 0, 1, 1, 1);
    expectNear(query(s)[0].A, vector3df(0, 4, 11));

    auto* other = new FakeSceneNode(smgr.rootNode(), &smgr, 2);
    other->releaseReference();
    // Cloning does not carry the fixed box over; the copy reads the box of the node it is given.
    ITriangleSelector* copy = s->clone(other);
    expectNear(query(copy)[0].A, vector3df(-1, 1, 1));  // the other node's box
    copy->releaseReference();
    s->releaseReference();
}

TEST_F(SelectorTest, OctreeSplitsOnlyAboveTheLimitAndKeepsStraddlersInTheParent)
{
    std::vector<triangle3df> diagonal;
    for (s32 i = 0; i < 10; ++i)
        diagonal.push_back(tri(static_cast<f32>(2 * i), static_cast<f32>(2 * i), 0));
    SMesh* ten = test::meshOfTriangles(diagonal);
    // The limit is inclusive: ten triangles with a limit of ten stay in one node, and a limit of
    // nine forces a split.
    auto* single = COctTreeTriangleSelector::create(ten, node, 10, false);
    EXPECT_EQ(single->nodeCount(), 1);
    EXPECT_EQ(single->root()->Triangles.size(), 10u);
    auto* split = COctTreeTriangleSelector::create(ten, node, 9, false);
    EXPECT_GT(split->nodeCount(), 1);
    // Splitting only moves triangles between nodes; none may be lost or handed out twice.
    EXPECT_EQ(query(split).size(), 10u);
    single->releaseReference();
    split->releaseReference();
    ten->releaseReference();

    // Two small triangles near opposite corners and one across the middle.
    SMesh* mesh = test::meshOfTriangles({tri(0, 0, 0), tri(9, 9, 0), tri(4, 4, 0, 2)});
    // The whole box runs from 0 to 10 in x and y, so its middle is at 5. The third triangle spans
    // 4 to 6 on both axes and fits no child box, while the others, at 0 to 1 and 9 to 10, go down
    // the tree.
    auto* tree = COctTreeTriangleSelector::create(mesh, node, 1, false);
    ASSERT_EQ(tree->root()->Triangles.size(), 1u);
    EXPECT_EQ(tree->root()->Triangles[0], tri(4, 4, 0, 2));
    tree->releaseReference();
    mesh->releaseReference();

    SMesh* empty = test::meshOfTriangles({});
    // A mesh without triangles still gives a selector, but one without a root, so code that walks
    // the tree has to check for null.
    auto* none = COctTreeTriangleSelector::create(empty, node, 1, false);
    EXPECT_EQ(none->root(), nullptr);
    triangle3df out[1];
    // Starts at 5 to show that the query writes 0 even without a tree to search.
    s32 count = 5;
    none->trianglesInBox(out, 1, count, core::aabbox3df(-1, -1, -1, 1, 1, 1), nullptr);
    EXPECT_EQ(count, 0);
    none->releaseReference();
    empty->releaseReference();
}

TEST_F(SelectorTest, OctreeStopsWhenItsBoxIsTooThinToHalve)
{
    // Far from the origin the box is one float step wide: its middle rounds
    // onto a face, so one child box would hold every triangle again.
    const f32 x0 = 1e6f, x1 = std::nextafter(1e6f, 2e6f);
    // Floats near 1000000 are 1/16 apart, so x1 is 1000000.0625 and no float lies between the two.
    // The triangles have no area, which keeps the box flat in y and z.
    std::vector<triangle3df> thin;
    for (s32 i = 0; i < 4; ++i)
        thin.emplace_back(vector3df(x0, 0, 0), vector3df(x1, 0, 0), vector3df(x0, 0, 0));
    SMesh* mesh = test::meshOfTriangles(thin);
    auto* tree = COctTreeTriangleSelector::create(mesh, node, 1, false);
    ASSERT_TRUE(tree);
    // Four triangles exceed the limit of 1 and would call for a split. Staying at one node shows
    // that the tree gives up there instead of descending without end.
    EXPECT_EQ(tree->nodeCount(), 1);
    EXPECT_EQ(query(tree).size(), 4u);
    triangle3df out[4];
    s32 count = 0;
    tree->trianglesInBox(out, 4, count, core::aabbox3df(x0 - 1, -1, -1, x1 + 1, 1, 1), nullptr);
    EXPECT_EQ(count, 4);
    tree->releaseReference();
    mesh->releaseReference();
}

TEST_F(SelectorTest, OctreeQueriesSkipSubtreesAndWorkInWorldSpace)
{
    // A 20 x 20 grid of small triangles, the node moved by (100, 0, 0).
    std::vector<triangle3df> grid;
    // 400 triangles with legs of 0.5 on a grid of step 1, which leaves gaps between neighbours.
    for (s32 x = 0; x < 20; ++x)
        for (s32 y = 0; y < 20; ++y)
            grid.push_back(tri(static_cast<f32>(x), static_cast<f32>(y), 0, 0.5f));
    SMesh* mesh = test::meshOfTriangles(grid);
    node->setPosition(vector3df(100, 0, 0));
    node->updateAbsoluteTransformation();
    auto* tree = COctTreeTriangleSelector::create(mesh, node, 8, false);
    std::vector<triangle3df> out(grid.size());

    s32 count = 0;
    // The box is in world space. Taken back by the node's 100 it covers 2.2 to 4.8 in x and 3.2 to
    // 5.8 in y, which touches columns 2 to 4 and rows 3 to 5: nine triangles.
    const core::aabbox3df box(102.2f, 3.2f, -1, 104.8f, 5.8f, 1);
    tree->trianglesInBox(out.data(), static_cast<s32>(out.size()), count, box, nullptr);
    // Every triangle touching the box is there, and far fewer than all.
    s32 touching = 0;
    // Works out the expected set by brute force over the whole grid, without the tree.
    for (const triangle3df& t : grid) {
        // The bounds of this triangle after the node's move, grown point by point from A.
        core::aabbox3df tb(t.A + vector3df(100, 0, 0));
        tb.includePoint(t.B + vector3df(100, 0, 0));
        tb.includePoint(t.C + vector3df(100, 0, 0));
        if (!tb.intersectsBox(box))
            continue;
        ++touching;
        const triangle3df moved(t.A + vector3df(100, 0, 0), t.B + vector3df(100, 0, 0), t.C + vector3df(100, 0, 0));
        // Just the first count entries were written; the rest of the vector still holds default
        // triangles and must stay out of the search.
        EXPECT_NE(std::find(out.begin(), out.begin() + count, moved), out.begin() + count);
    }
    // Extra triangles near the box are allowed, missing ones are not. The upper bound of 100 out
    // of 400 is what shows that subtrees were left out.
    EXPECT_GE(count, touching);
    EXPECT_LT(count, 100);

    count = 0;
    // In mesh coordinates the line runs along z through (10.2, 7.2), inside the triangle that
    // starts at (10, 7), since 0.2 + 0.2 is less than its leg of 0.5.
    tree->trianglesOnLine(out.data(), static_cast<s32>(out.size()), count,
                          core::line3d(110.2f, 7.2f, -5, 110.2f, 7.2f, 5), nullptr);
    EXPECT_GE(count, 1);
    EXPECT_LT(count, 100);
    EXPECT_NE(std::find(out.begin(), out.begin() + count,
                        triangle3df(vector3df(110, 7, 0), vector3df(110.5f, 7, 0), vector3df(110, 7.5f, 0))),
              out.begin() + count);

    // Size limits hold across nodes.
    count = 0;
    // The box covers the whole grid, so many nodes have something to add. They have to share one
    // running count, or each could write up to three of its own.
    tree->trianglesInBox(out.data(), 3, count, core::aabbox3df(0, 0, -1, 200, 200, 1), nullptr);
    EXPECT_EQ(count, 3);

    // The clone is deep: it outlives the original.
    ITriangleSelector* copy = tree->clone(node);
    tree->releaseReference();
    count = 0;
    // Runs after the original is gone, so a clone that shared its nodes would read freed memory
    // here.
    copy->trianglesInBox(out.data(), static_cast<s32>(out.size()), count, box, nullptr);
    EXPECT_GE(count, touching);
    copy->releaseReference();
    mesh->releaseReference();
}

TEST_F(SelectorTest, MetaSelectorFillsInOrderWithinTheSize)
{
    SMesh* five = test::meshOfTriangles(row(5));
    // A spacing of 3 instead of 2 tells triangles of the second entry from those of the first.
    SMesh* seven = test::meshOfTriangles(row(7, 3));
    ITriangleSelector* a = CTriangleSelector::create(five, node, false);
    // A second node, so that skipping the first one leaves the entry b in place.
    auto* other = new FakeSceneNode(smgr.rootNode(), &smgr, 2);
    other->releaseReference();
    ITriangleSelector* b = CTriangleSelector::create(seven, other, false);

    CMetaTriangleSelector meta;
    meta.addSelector(a);
    meta.addSelector(nullptr);
    meta.addSelector(b);
    // The null entry was ignored and takes no slot, which is why b has index 1.
    EXPECT_EQ(meta.selectorCount(), 2);
    EXPECT_EQ(meta.triangleCount(), 12);
    EXPECT_EQ(meta.selector(2), nullptr);
    EXPECT_EQ(meta.selector(-1), nullptr);
    EXPECT_EQ(meta.selector(1), b);
    // A meta selector can span several nodes, so it names none and cannot be cloned for one.
    EXPECT_EQ(meta.sceneNode(), nullptr);
    EXPECT_EQ(meta.clone(node), nullptr);

    triangle3df out[12];
    s32 count = 0;
    // The first entry fills five places and the second gets only what is left: 6 - 5 = 1.
    meta.allTriangles(out, 6, count, nullptr);
    ASSERT_EQ(count, 6);
    EXPECT_EQ(out[4], tri(8, 0, 0));
    EXPECT_EQ(out[5], tri(0, 0, 0));  // first of the second entry (spacing 3)
    count = 0;
    // The box is passed on to the entries, and both are of the plain kind that ignores it: 5 + 7 =
    // 12.
    meta.trianglesInBox(out, 12, count, core::aabbox3df(), nullptr);
    EXPECT_EQ(count, 12);

    // Entries whose scene node is the skipped one are left out of queries, so just the seven
    // triangles of b remain.
    meta.setNodeToSkip(node);
    count = 0;
    meta.trianglesOnLine(out, 12, count, core::line3d(), nullptr);
    EXPECT_EQ(count, 7);
    meta.setNodeToSkip(nullptr);

    // Entries are counted: the meta's reference keeps a after ours goes.
    a->releaseReference();
    EXPECT_EQ(meta.selector(0)->triangleCount(), 5);
    EXPECT_TRUE(meta.removeSelector(meta.selector(0)));
    EXPECT_FALSE(meta.removeSelector(a));
    EXPECT_EQ(meta.selector(0), b);
    meta.removeAllSelectors();
    EXPECT_EQ(meta.selectorCount(), 0);
    // True means that this was the last reference, so removeAllSelectors did give up the one held
    // by the meta selector.
    EXPECT_TRUE(b->releaseReference());
    five->releaseReference();
    seven->releaseReference();
}

// A meta selector inside itself, directly or through other metas, would
// count and query itself without end and keep itself alive.
TEST_F(SelectorTest, MetaSelectorRefusesAnEntryThatContainsIt)
{
    // Builds the chain outer, middle, inner, plain. Each of the three metas reaches the same three
    // triangles, which is why one expected count serves all cases below.
    SMesh* mesh = test::meshOfTriangles(row(3));
    ITriangleSelector* plain = CTriangleSelector::create(mesh, node, false);
    auto* outer = new CMetaTriangleSelector;
    auto* middle = new CMetaTriangleSelector;
    auto* inner = new CMetaTriangleSelector;
    inner->addSelector(plain);
    middle->addSelector(inner);
    outer->addSelector(middle);

    struct Case
    {
        CMetaTriangleSelector* into;
        ITriangleSelector* entry;
    };
    // From a direct loop to a longer one: itself, its holder, its holder's holder, and the same
    // one level up. A check of direct entries alone would let the third case through.
    const Case refused[] = {{inner, inner}, {inner, middle}, {inner, outer}, {middle, outer}};
    for (const Case& c : refused) {
        // A fresh logger for each case, so that exactly one line belongs to this call.
        ulx::test::RecordingLogger logger;
        const s32 entries = c.into->selectorCount();
        // A refused entry must not be grabbed either; an extra reference would keep it alive for
        // good.
        const s32 references = c.entry->getReferenceCount();
        c.into->addSelector(c.entry);
        EXPECT_EQ(3, c.into->triangleCount());
        EXPECT_EQ(entries, c.into->selectorCount());
        EXPECT_EQ(references, c.entry->getReferenceCount());
        ASSERT_EQ(1u, logger.lines.size());
        EXPECT_EQ(ELL_WARNING, logger.levels[0]);
    }

    // The same entry twice, or a meta shared by two others, is no loop.
    ulx::test::RecordingLogger logger;
    outer->addSelector(inner);
    middle->addSelector(plain);
    EXPECT_TRUE(logger.lines.empty());
    // Middle counts 3 through inner and 3 through plain, and outer adds inner's 3 once more: 6 + 3
    // = 9.
    EXPECT_EQ(9, outer->triangleCount());

    // The test's own references go first; the metas still hold one another until outer is released
    // and takes the chain down with it.
    for (ITriangleSelector* s : {static_cast<ITriangleSelector*>(inner), static_cast<ITriangleSelector*>(middle), plain})
        s->releaseReference();
    outer->releaseReference();
    mesh->releaseReference();
}

TEST_F(SelectorTest, TerrainSelectorWritesWholePatchesWithinTheLimit)
{
    // Triangles in each patch, the room the caller offers, and the count that must come back.
    struct Case
    {
        std::vector<s32> patches;
        s32 size;
        s32 expected;
    };
    // In the second row 8 fits, 8 + 12 = 20 passes the limit of 14 and is left out whole, and 8 +
    // 4 = 12 fits again. A patch is written entirely or not at all.
    const Case cases[] = {
        {{8, 8, 8, 8}, 20, 16},   // the third patch would pass the limit
        {{8, 12, 4, 0}, 14, 12},  // a later, smaller patch still fits
        {{8, 8, 8, 8}, 100, 32},  // limit is the total
        {{0, 0, 0, 0}, 10, 0},
    };
    for (const Case& c : cases) {
        auto* terrain = new test::FakeTerrain(smgr.rootNode(), &smgr, 2, c.patches);
        terrain->releaseReference();
        CTerrainTriangleSelector s(terrain, 2);
        EXPECT_EQ(s.patchCount(), 4);
        EXPECT_EQ(s.sceneNode(), terrain);
        std::vector<triangle3df> out(static_cast<size_t>(std::max(c.size, 1)));
        s32 count = -1;
        s.allTriangles(out.data(), c.size, count, nullptr);
        EXPECT_EQ(count, c.expected) << c.size;
        // Four requests at level 2, one for each patch, are all there is after construction and a
        // query. The triangles are fetched beforehand and the query works on the stored ones.
        EXPECT_EQ(terrain->LevelsAsked, std::vector<s32>(4, 2));
        terrain->removeFromParent();
    }
}

TEST_F(SelectorTest, TerrainSelectorFiltersPatchesByBoxAndLine)
{
    // Three by three patches with two triangles each, 18 in all.
    auto* terrain = new test::FakeTerrain(smgr.rootNode(), &smgr, 3, std::vector<s32>(9, 2));
    terrain->releaseReference();
    CTerrainTriangleSelector s(terrain, -1);
    EXPECT_EQ(s.triangleCount(), 18);
    triangle3df out[18];
    s32 count = 0;
    // Patch (2, 1) only: index 7, its triangle starts at (2, 0, 1).
    s.trianglesInBox(out, 18, count, core::aabbox3df(2.2f, -1, 1.2f, 2.8f, 1, 1.8f), nullptr);
    // Patches are numbered x * 3 + z, so 2 * 3 + 1 = 7. A hit hands out both triangles of the
    // patch.
    ASSERT_EQ(count, 2);
    expectNear(out[0].A, vector3df(2, 0, 1));
    count = 0;
    // A line straight down at x = 0.5 and z = 2.5, which crosses patch (0, 2) alone.
    s.trianglesOnLine(out, 18, count, core::line3d(0.5f, 5, 2.5f, 0.5f, -5, 2.5f), nullptr);
    ASSERT_EQ(count, 2);
    expectNear(out[0].A, vector3df(0, 0, 2));

    // The terrain's points are already in world space; only the transform
    // applies.
    terrain->setPosition(vector3df(50, 0, 0));
    terrain->updateAbsoluteTransformation();
    core::matrix4 lift;
    lift.setTranslation(vector3df(0, 3, 0));
    count = 0;
    s.allTriangles(out, 18, count, &lift);
    // With the node's position applied, x would be 50.
    expectNear(out[0].A, vector3df(0, 3, 0));

    // A level the terrain rejects leaves every patch empty.
    s.setTriangleData(terrain, 9);
    EXPECT_EQ(s.triangleCount(), 0);
    // Has to be overwritten with 0, unlike the count of a disabled selector, which is left alone.
    count = 4;
    s.allTriangles(out, 18, count, nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(SelectorTest, LinksToTheNodeAreUncountedAndClearedWhenTheNodeGoes)
{
    SMesh* mesh = test::meshOfTriangles(row(2));
    auto* doomed = new FakeSceneNode(smgr.rootNode(), &smgr, 3);
    doomed->setPosition(vector3df(0, 9, 0));
    doomed->updateAbsoluteTransformation();
    s32 destroyed = 0;
    // Both nodes count into the same variable, so 2 means that each was really destroyed.
    doomed->DestroyedCounter = &destroyed;

    ITriangleSelector* kinds[] = {
        CTriangleSelector::create(mesh, doomed, false),
        CTriangleBBSelector::create(doomed),
        COctTreeTriangleSelector::create(mesh, doomed, 1, false),
    };
    auto* terrain = new test::FakeTerrain(smgr.rootNode(), &smgr, 1, {1});
    auto* onTerrain = new CTerrainTriangleSelector(terrain, -1);
    terrain->DestroyedCounter = &destroyed;

    CMetaTriangleSelector world;
    // The meta selector takes over the sole reference, so the pointers in kinds stay usable as
    // long as world holds them.
    for (ITriangleSelector* s : kinds) {
        world.addSelector(s);
        s->releaseReference();
    }
    world.addSelector(onTerrain);
    onTerrain->releaseReference();
    // The node holds its selector; the selector must not hold the node.
    doomed->setTriangleSelector(kinds[0]);
    world.setNodeToSkip(doomed);

    // The test's reference goes first and the parent's second. Any counted link from a selector
    // would keep the node alive past this point.
    doomed->releaseReference();
    doomed->removeFromParent();
    terrain->releaseReference();
    terrain->removeFromParent();
    EXPECT_EQ(destroyed, 2);

    for (ITriangleSelector* s : kinds)
        EXPECT_EQ(s->sceneNode(), nullptr);
    EXPECT_EQ(onTerrain->sceneNode(), nullptr);
    // Queries still answer, in mesh coordinates; the box kind has no node
    // to take a box from.
    std::vector<triangle3df> out(static_cast<size_t>(world.triangleCount()));
    s32 count = 0;
    world.allTriangles(out.data(), world.triangleCount(), count, nullptr);
    // Two from the plain kind, none from the box kind, two from the octree and one from the
    // terrain. No entry is missing, so one without a node is not mistaken for one to skip.
    EXPECT_EQ(count, 2 + 2 + 1);
    // The node stood at y = 9 when it went; y = 0 shows that its last transform was not kept.
    expectNear(out[0].A, vector3df(0, 0, 0));
    mesh->releaseReference();
}

} // namespace
} // namespace ulx::scene
