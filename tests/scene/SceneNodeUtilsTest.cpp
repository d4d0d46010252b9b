// Node utilities: kind tests, unique names and ids, tree tests, collecting
// nodes by animator type and the fix-up after a clone.

#include "SceneNodeTestSupport.h"
#include "scene/ulxSceneNodeUtils.h"
#include "support/FakeSceneManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ulx::scene {
namespace {

using test::RecordingAnimator;

// Runs the node helpers on small fake scenes and compares names, ids and tree shapes with fixed
// expectations. Kinds are written as four characters and packed into one number. The first tests
// take one helper at a time; the later ones clone whole subtrees and then give the copies new
// names and ids, with references between nodes following along. Nodes linked below a parent stay
// alive after the test lets go of them, so searches through the manager still find them.
constexpr u32 kind(const char (&t)[5])
{
    return makeNodeTypeId(t[0], t[1], t[2], t[3]);
}

TEST(SceneNodeUtilsTest, KindTests)
{
    struct Case
    {
        u32 type;
        bool mesh, overlay;
    };
    // The upper-case row shows that the comparison is case-sensitive, and the camera row that a
    // known kind can belong to neither group.
    for (const Case& c : {Case{kind("mesh"), true, false}, Case{kind("kmsh"), true, false},
                          Case{kind("kwtr"), true, false}, Case{kind("k2do"), false, true},
                          Case{kind("k2dm"), false, true}, Case{kind("cam_"), false, false},
                          Case{kind("MESH"), false, false}}) {
        EXPECT_EQ(c.mesh, isMeshNodeType(c.type)) << c.type;
        EXPECT_EQ(c.overlay, isOverlayNodeType(c.type)) << c.type;
    }
    EXPECT_EQ(ESNT_CAMERA, kind("cam_"));
    EXPECT_EQ(0x6E6B6E75u, ESNT_UNKNOWN);  // "unkn", first character lowest

    FakeSceneManager smgr;
    FakeSceneNode* terrain = new FakeSceneNode(smgr.rootNode(), &smgr, 1, kind("ktrr"));
    // tile and loose have the same kind and differ only in their parent. The test for a terrain
    // tile therefore has to look at both the node and the node above it.
    FakeSceneNode* tile = new FakeSceneNode(terrain, &smgr, 2, kind("kmsh"));
    FakeSceneNode* loose = new FakeSceneNode(smgr.rootNode(), &smgr, 3, kind("kmsh"));
    EXPECT_TRUE(isTerrainTileMeshNode(tile));
    EXPECT_FALSE(isTerrainTileMeshNode(loose));
    EXPECT_FALSE(isTerrainTileMeshNode(terrain));
    EXPECT_FALSE(isTerrainTileMeshNode(nullptr));
    for (FakeSceneNode* n : {terrain, tile, loose})
        n->releaseReference();
    // The value comes first, then the lower and the upper bound: 3 is raised to 5, 12 is lowered
    // to 9 and 7 passes unchanged.
    EXPECT_EQ(5, core::clampInt(3, 5, 9));
    EXPECT_EQ(9, core::clampInt(12, 5, 9));
    EXPECT_EQ(7, core::clampInt(7, 5, 9));
}

TEST(SceneNodeUtilsTest, UniqueNamesTakeTheFirstFreeNumber)
{
    FakeSceneManager smgr;
    FakeSceneNode* taken = new FakeSceneNode(smgr.rootNode(), &smgr, 1);
    taken->setNameText("Cube1");
    FakeSceneNode* bare = new FakeSceneNode(smgr.rootNode(), &smgr, 2);
    bare->setNameText("Cube");
    FakeSceneNode* node = new FakeSceneNode(nullptr, &smgr, 3);
    // Cube1 exists, so counting moves on to 2. The node that is called plain Cube plays no part in
    // it.
    setUniqueNodeName(node, "Cube", &smgr);
    EXPECT_STREQ("Cube2", node->name());
    setUniqueNodeName(node, "Box", &smgr);  // the bare name is never tried
    EXPECT_STREQ("Box1", node->name());
    // Without a manager there is no scene to search, so the call leaves the name as it was.
    setUniqueNodeName(node, "Box", nullptr);
    EXPECT_STREQ("Box1", node->name());
    for (FakeSceneNode* n : {taken, bare, node})
        n->releaseReference();
}

TEST(SceneNodeUtilsTest, RandomIdsAreFreeAndNeverBelowTen)
{
    FakeSceneManager smgr;
    FakeSceneNode* node = new FakeSceneNode(smgr.rootNode(), &smgr, 3);
    // One draw could miss a low or a repeated id by luck, hence the many rounds. The nodes stay
    // below the root after their release, so each round has one more id to avoid.
    for (s32 i = 0; i < 200; ++i) {
        FakeSceneNode* other = new FakeSceneNode(smgr.rootNode(), &smgr, 3);
        setRandomUniqueNodeId(other, &smgr);
        EXPECT_GE(other->id(), 10);
        EXPECT_EQ(other, smgr.nodeById(other->id(), nullptr));  // no other node had it
        other->releaseReference();
    }
    // With either argument missing nothing happens, and the node keeps its id 3.
    setRandomUniqueNodeId(nullptr, &smgr);
    setRandomUniqueNodeId(node, nullptr);
    EXPECT_EQ(3, node->id());
    node->releaseReference();
}

TEST(SceneNodeUtilsTest, TreeTestAndCollectingByAnimatorType)
{
    FakeSceneManager smgr;
    FakeSceneNode* a = new FakeSceneNode(smgr.rootNode(), &smgr, 1);
    FakeSceneNode* b = new FakeSceneNode(a, &smgr, 2);
    FakeSceneNode* c = new FakeSceneNode(b, &smgr, 3);
    FakeSceneNode* outside = new FakeSceneNode(nullptr, &smgr, 4);
    // b lies between the two and carries no animator. Finding c shows that the search goes on
    // below nodes that do not match.
    for (FakeSceneNode* n : {a, c}) {
        auto* anim = new RecordingAnimator(104);
        n->addAnimator(anim);
        anim->releaseReference();
    }

    // A null start stands for the whole scene. A given start counts as part of its own tree, while
    // a node above it does not.
    EXPECT_TRUE(isSceneNodeInTree(&smgr, c, nullptr));
    EXPECT_TRUE(isSceneNodeInTree(&smgr, b, b));
    EXPECT_FALSE(isSceneNodeInTree(&smgr, a, b));
    EXPECT_FALSE(isSceneNodeInTree(&smgr, outside, nullptr));

    core::array<ISceneNode*> found;
    // The order matters to the checks: a parent is collected before the nodes below it.
    collectNodesWithAnimatorType(&smgr, found, 104, nullptr, nullptr);
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(a, found[0]);
    EXPECT_EQ(c, found[1]);
    // The excluded start is skipped, its subtree is not.
    found.clearAll();
    collectNodesWithAnimatorType(&smgr, found, 104, a, a);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(c, found[0]);
    // A null manager leaves the array untouched: the entry found before is still there, neither
    // cleared nor joined by another.
    collectNodesWithAnimatorType(nullptr, found, 104, a, nullptr);
    EXPECT_EQ(1u, found.size());
    for (FakeSceneNode* n : {a, b, c, outside})
        n->releaseReference();
}

// Checks against the whole scene keep a list of it while no child list
// changes; every kind of change shows at the next check, after runs of
// checks long enough to use the list.
TEST(SceneNodeUtilsTest, TreeTestFollowsEveryChildListChange)
{
    FakeSceneManager smgr;
    FakeSceneManager other;
    ISceneNode* root = smgr.rootNode();
    FakeSceneNode* a = new FakeSceneNode(root, &smgr, 1);
    FakeSceneNode* b = new FakeSceneNode(a, &smgr, 2);
    FakeSceneNode* c = new FakeSceneNode(b, &smgr, 3);
    FakeSceneNode* outside = new FakeSceneNode(nullptr, &smgr, 4);
    // The test keeps a reference to each node until the end, so a node that a step removes stays
    // valid and can be linked again later.
    FakeSceneNode* const nodes[] = {a, b, c, outside};
    struct Step
    {
        const char* change;
        std::function<void()> apply;
        bool in[4];  // a, b, c, outside
    };
    // Each step builds on the tree the previous one left, so they cannot be reordered. After "c
    // moved outside" the node c hangs below outside, which is itself not in the scene, so both are
    // false. Once outside is added to the root, c becomes true with it although c's own parent did
    // not change.
    const Step steps[] = {
        {"built", [] {}, {true, true, true, false}},
        {"b removed", [&] { a->removeChild(b); }, {true, false, false, false}},
        {"b inserted back", [&] { a->insertChild(b, 0); }, {true, true, true, false}},
        {"c moved outside", [&] { outside->addChild(c); }, {true, true, false, false}},
        {"a's children all removed", [&] { a->removeAllChildren(); }, {true, false, false, false}},
        {"outside added", [&] { root->addChild(outside); }, {true, false, true, true}},
        {"b below c", [&] { b->setParent(c); }, {true, true, true, true}},
        {"a removed", [&] { a->removeFromParent(); }, {false, true, true, true}},
    };
    // The same question is asked twelve times in a row, so that answers from a walk and answers
    // from the kept list are both compared. A failure leaves only this lambda; the loop over the
    // steps goes on.
    auto checkAll = [&](const Step& step, const char* when) {
        for (int i = 0; i < 4; ++i)
            for (int check = 0; check < 12; ++check)
                ASSERT_EQ(isSceneNodeInTree(&smgr, nodes[i], nullptr), step.in[i])
                    << step.change << " (" << when << "), node " << i << ", check " << check;
    };
    for (const Step& step : steps) {
        // The first checks follow a run that listed the tree before the change.
        step.apply();
        checkAll(step, "after the change");
        for (int i = 0; i < 4; ++i) {
            // The walk from the root answers the same; another scene's tree
            // knows none of them.
            EXPECT_EQ(isSceneNodeInTree(&smgr, nodes[i], root), step.in[i]) << step.change;
            // Asking about a second scene in between must not leave its answers behind for the
            // first. The run of checks that follows would show that.
            EXPECT_FALSE(isSceneNodeInTree(&other, nodes[i], nullptr)) << step.change;
        }
        checkAll(step, "after another scene");
    }
    // The root counts as part of its scene, and without a manager no node is in a tree.
    EXPECT_TRUE(isSceneNodeInTree(&smgr, root, nullptr));
    EXPECT_FALSE(isSceneNodeInTree(nullptr, b, nullptr));
    for (FakeSceneNode* n : nodes)
        n->releaseReference();
}

TEST(SceneNodeUtilsTest, CloneCopiesMembersChildrenAndClonableAnimators)
{
    FakeSceneManager smgr;
    FakeSceneNode* source = new FakeSceneNode(smgr.rootNode(), &smgr, 7, kind("test"), core::vector3df(1, 2, 3),
                                              core::vector3df(0, 45, 0), core::vector3df(2, 2, 2));
    source->setNameText("Source");
    source->setVisible(false);
    source->setAutomaticCulling(EAC_FRUSTUM_SPHERE);
    source->setDebugDataVisible(5);
    source->setIsDebugObject(true);
    (new FakeSceneNode(source, &smgr, 8, kind("kid1")))->releaseReference();
    auto* kept = new RecordingAnimator(101);
    auto* skipped = new RecordingAnimator(102);
    // Refuses to be copied, so the clone ends up with one animator where the source has two.
    skipped->Clonable = false;
    source->addAnimator(kept);
    source->addAnimator(skipped);
    kept->releaseReference();
    skipped->releaseReference();

    ISceneNode* copy = source->clone(smgr.rootNode(), nullptr, nullptr);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(1, copy->getReferenceCount());  // the parent's
    EXPECT_STREQ("Source", copy->name());
    EXPECT_EQ(7, copy->id());
    EXPECT_TRUE(copy->rotation().equals(core::vector3df(0, 45, 0)));
    // Source and copy both hang below the root, so equal position, rotation and scale must give
    // equal absolute matrices.
    EXPECT_TRUE(copy->absoluteTransformation().equals(source->absoluteTransformation()));
    EXPECT_FALSE(copy->isVisible());
    // The cast relies on a fake node cloning itself into another fake node.
    auto* fake = static_cast<FakeSceneNode*>(copy);
    EXPECT_EQ(EAC_FRUSTUM_SPHERE, fake->automaticCulling());
    EXPECT_EQ(5, fake->debugDataVisible());
    EXPECT_TRUE(fake->isDebugObject());
    ASSERT_EQ(1u, copy->children().getSize());
    EXPECT_EQ(kind("kid1"), copy->children().getFirst()->element->typeId());
    // The copied child belongs to the copied parent alone. A second reference would be the one
    // from its creation that nobody gave back.
    EXPECT_EQ(1, copy->children().getFirst()->element->getReferenceCount());
    ASSERT_EQ(1u, copy->animators().getSize());
    EXPECT_EQ(101, copy->animators().getFirst()->element->typeId());
    EXPECT_EQ(1, copy->animators().getFirst()->element->getReferenceCount());
    source->releaseReference();
}

// The tree below a node as ids, children in brackets: "1(2(3),4)".
std::string shape(const ISceneNode* node)
{
    // A node without children is just its number; otherwise each child is written by the same
    // function and set in brackets, with a comma before each child but the first.
    std::string out = std::to_string(node->id());
    if (node->children().empty())
        return out;
    out += "(";
    for (auto* entry = node->children().getFirst(); entry; entry = entry->next)
        out += (entry == node->children().getFirst() ? "" : ",") + shape(entry->element);
    return out + ")";
}

// A clone keeps the ids of its source, so the same numbers turn up twice in the expected text.
struct CloneTargetCase
{
    s32 targetId;            // the node the clone is put under
    const char* sourceAfter; // the source's tree with the clone in it
};

class CloneBelowItselfTest : public ::testing::TestWithParam<CloneTargetCase>
{
};

// A clone put under its source or one of the source's descendants copies
// the source as it was: the walk never reaches the clone being built.
TEST_P(CloneBelowItselfTest, CopiesTheSourceTreeAsItWasBeforeTheClone)
{
    const CloneTargetCase& c = GetParam();
    FakeSceneManager smgr;
    FakeSceneNode* source = new FakeSceneNode(smgr.rootNode(), &smgr, 1);
    FakeSceneNode* a = new FakeSceneNode(source, &smgr, 2);
    (new FakeSceneNode(a, &smgr, 3))->releaseReference();
    (new FakeSceneNode(source, &smgr, 4))->releaseReference();
    // Only the tree holds these nodes now; the pointer a is not used again.
    a->releaseReference();
    // Looked up before cloning, while each id is still unique below the source.
    ISceneNode* target = smgr.nodeById(c.targetId, source);
    ASSERT_NE(nullptr, target);

    // With target 3 the clone hangs inside the part that is still to be copied. A walk over the
    // live child lists would meet the clone, copy it into itself and never end.
    ISceneNode* copy = source->clone(target, nullptr, nullptr);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(target, copy->parent());
    EXPECT_EQ("1(2(3),4)", shape(copy));
    EXPECT_EQ(c.sourceAfter, shape(source));
    source->releaseReference();
}

// The targets are the source itself, an inner node and two leaves. The clone is appended: below 2
// it comes after 3, and below a leaf it is the only child, as in "3(1(2(3),4))".
INSTANTIATE_TEST_SUITE_P(Targets, CloneBelowItselfTest,
                         ::testing::Values(CloneTargetCase{1, "1(2(3),4,1(2(3),4))"},
                                           CloneTargetCase{2, "1(2(3,1(2(3),4)),4)"},
                                           CloneTargetCase{3, "1(2(3(1(2(3),4))),4)"},
                                           CloneTargetCase{4, "1(2(3),4(1(2(3),4)))"}));

TEST(SceneNodeUtilsTest, FixUpGivesNewIdsMovesReferencesAndStopsAtTheFirstKindMismatch)
{
    FakeSceneManager smgr;
    FakeSceneNode* source = new FakeSceneNode(smgr.rootNode(), &smgr, 1, kind("root"));
    source->setNameText("Tank");
    for (s32 id : {2, 3, 4})
        (new FakeSceneNode(source, &smgr, id, kind("part")))->releaseReference();
    // The source's own behaviours refer to itself and to its second child.
    auto* self = new RecordingAnimator(110);
    self->ReferencedId = 1;
    auto* child = new RecordingAnimator(111);
    child->ReferencedId = 3;
    source->addAnimator(self);
    source->addAnimator(child);
    self->releaseReference();
    child->releaseReference();

    auto* clone = static_cast<FakeSceneNode*>(source->clone(smgr.rootNode(), nullptr, nullptr));
    // The third clone child becomes another kind: the walk stops there.
    auto* entry = clone->children().getFirst();
    // The pointers are taken before the fix-up, because the children get new ids there and could
    // not be looked up by the old ones.
    ISceneNode* clonedChildren[3];
    for (s32 i = 0; i < 3; ++i, entry = entry->next)
        clonedChildren[i] = entry->element;
    static_cast<FakeSceneNode*>(clonedChildren[2])->Type = kind("othr");

    FakeSceneNode* other = new FakeSceneNode(smgr.rootNode(), &smgr, 50);
    auto* watcher = new RecordingAnimator(112);
    // This animator sits on a node outside the clone and refers to the source's first child.
    // Handing its node to the fix-up is what lets the reference move to the copy.
    watcher->ReferencedId = 2;
    other->addAnimator(watcher);
    watcher->releaseReference();

    fixUpClonedNodeIds(source, clone, other, &smgr, true);

    EXPECT_STREQ("Tank1", clone->name());
    // The source still has id 1, so the clone needs a free one; ids drawn at random start at 10.
    EXPECT_GE(clone->id(), 10);
    EXPECT_NE(1, clonedChildren[0]->id());
    EXPECT_NE(clonedChildren[0]->id(), clonedChildren[1]->id());
    // Unnamed children get the bare numbers.
    EXPECT_STREQ("1", clonedChildren[0]->name());
    // The first child has taken "1" by the time the second gets its name, so counting goes on to
    // 2.
    EXPECT_STREQ("2", clonedChildren[1]->name());
    EXPECT_EQ(4, clonedChildren[2]->id());  // after the mismatch: the id the clone gave it
    auto* animatorEntry = clone->animators().getFirst();
    // The copied animators arrived with the source's ids, 1 and 3. They now have to name the clone
    // itself and its second child, or they would go on acting on the source's nodes.
    EXPECT_EQ(clone->id(), static_cast<RecordingAnimator*>(animatorEntry->element)->ReferencedId);
    EXPECT_EQ(clonedChildren[1]->id(), static_cast<RecordingAnimator*>(animatorEntry->next->element)->ReferencedId);
    EXPECT_EQ(clonedChildren[0]->id(), watcher->ReferencedId);
    // Two pairs for three children: the walk ended at the one whose kind had changed. The second
    // pair joins the second child of the clone with the second child of the source.
    ASSERT_EQ(2u, clone->HookPairs.size());
    EXPECT_EQ(clonedChildren[1], clone->HookPairs[1].Clone);
    EXPECT_EQ(source->children().getFirst()->next->element, clone->HookPairs[1].Source);

    const s32 before = clone->id();
    // Without a source there is nothing to compare with, so the clone keeps the id it got from the
    // first call.
    fixUpClonedNodeIds(nullptr, clone, other, &smgr, true);
    EXPECT_EQ(before, clone->id());
    source->releaseReference();
    other->releaseReference();
}

} // namespace
} // namespace ulx::scene
