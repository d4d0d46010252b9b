// The node tree: child and animator insertion rules and the notifications
// in their order, moving and removing nodes, and the per-frame walk.

#include "SceneManagerTestSupport.h"
#include "SceneNodeTestSupport.h"
#include "scene/ITriangleSelector.h"
#include "support/FakeSceneManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ulx::scene {
namespace {

using test::RecordingAnimator;
using test::RecordingNotifier;

// Builds small trees of fake nodes, changes them through the public calls and compares the
// resulting order of ids, the notifier's log and the reference counts. A parent holds one
// reference to each child and the creator holds another, so a test that releases its own leaves
// the tree as the sole owner and can watch when a node dies. Later tests run the per-frame walk
// and the drawing registration, where a hidden node stops its subtree. The helpers below turn
// child and animator lists into plain numbers in list order.
std::vector<s32> childIds(const ISceneNode* node)
{
    std::vector<s32> ids;
    for (const ISceneNode* child : node->children())
        ids.push_back(child->id());
    return ids;
}

// Types stand in for ids here, so tests give animators distinct types when their order matters.
std::vector<s32> animatorTypes(const ISceneNode* node)
{
    std::vector<s32> types;
    for (const ISceneNodeAnimator* a : node->animators())
        types.push_back(a->typeId());
    return types;
}

// One row serves children and animators alike, as both lists follow the same index rule.
struct InsertCase
{
    s32 index;
    std::vector<s32> order;  // child ids after inserting node 9 into 1, 2, 3
};

class SceneNodeInsertTest : public ::testing::TestWithParam<InsertCase>
{
};

TEST_P(SceneNodeInsertTest, ChildAndAnimatorLandWhereTheIndexSays)
{
    const InsertCase& c = GetParam();
    FakeSceneManager smgr;
    FakeSceneNode* parent = new FakeSceneNode(nullptr, &smgr, 100);
    // The constructor links the node to its parent, which takes a reference of its own. Releasing
    // at once leaves the parent as the only holder.
    for (s32 id = 1; id <= 3; ++id)
        (new FakeSceneNode(parent, &smgr, id))->releaseReference();
    for (s32 type = 1; type <= 3; ++type) {
        auto* a = new RecordingAnimator(type);
        parent->addAnimator(a);
        a->releaseReference();
    }

    RecordingNotifier notifier;
    // Created without a parent, so that insertChild is what links it and the index decides the
    // place.
    FakeSceneNode* child = new FakeSceneNode(nullptr, &smgr, 9);
    parent->insertChild(child, c.index, &notifier);
    auto* animator = new RecordingAnimator(9);
    parent->insertAnimator(animator, c.index, &notifier);

    EXPECT_EQ(c.order, childIds(parent));
    EXPECT_EQ(c.order, animatorTypes(parent));
    EXPECT_EQ(parent, child->parent());
    // The requested index is reported, not where the entry landed.
    const std::string at = " at " + std::to_string(c.index);
    EXPECT_EQ((std::vector<std::string>{"child1 9 of 100" + at, "animator3 9 on 100" + at}), notifier.log);
    // One reference belongs to the test and one to the parent. A count of 1 would mean that the
    // parent keeps a pointer it does not own, and a count of 3 would be a leak.
    EXPECT_EQ(2, child->getReferenceCount());
    EXPECT_EQ(2, animator->getReferenceCount());
    child->releaseReference();
    animator->releaseReference();
    parent->releaseReference();
}

// With three entries present, 0 to 3 are real places and 3 appends. Anything outside that range,
// here 4 and -1, goes to the front and not to the nearest end.
INSTANTIATE_TEST_SUITE_P(Indices, SceneNodeInsertTest,
                         ::testing::Values(InsertCase{0, {9, 1, 2, 3}}, InsertCase{1, {1, 9, 2, 3}},
                                           InsertCase{2, {1, 2, 9, 3}}, InsertCase{3, {1, 2, 3, 9}},
                                           InsertCase{4, {9, 1, 2, 3}}, InsertCase{-1, {9, 1, 2, 3}}));

TEST(SceneNodeTreeTest, AddChildMovesANodeAndTellsBothParentsInOrder)
{
    FakeSceneManager smgr;
    FakeSceneNode* a = new FakeSceneNode(nullptr, &smgr, 1);
    FakeSceneNode* b = new FakeSceneNode(nullptr, &smgr, 2);
    (new FakeSceneNode(a, &smgr, 10))->releaseReference();
    FakeSceneNode* moved = new FakeSceneNode(a, &smgr, 11);
    (new FakeSceneNode(b, &smgr, 20))->releaseReference();

    RecordingNotifier notifier;
    // The old parent is told first, with the place the node had there (1, behind 10), then the new
    // parent with the place it got (1, behind 20).
    b->addChild(moved, &notifier);
    EXPECT_EQ((std::vector<std::string>{"child2 11 of 1 at 1", "child1 11 of 2 at 1"}), notifier.log);
    EXPECT_EQ(std::vector<s32>{10}, childIds(a));
    EXPECT_EQ((std::vector<s32>{20, 11}), childIds(b));
    EXPECT_EQ(b, moved->parent());
    // The count is the same as before the move: the new parent's reference replaces the old
    // parent's.
    EXPECT_EQ(2, moved->getReferenceCount());

    // Null and the node itself are refused.
    b->addChild(nullptr, &notifier);
    b->addChild(b, &notifier);
    b->insertChild(b, 0, &notifier);
    EXPECT_EQ(2u, notifier.log.size());
    // The node has left a, so there is nothing to remove: the call returns false and adds no log
    // entry.
    EXPECT_FALSE(a->removeChild(moved, &notifier));
    EXPECT_EQ(2u, notifier.log.size());

    moved->releaseReference();
    a->releaseReference();
    b->releaseReference();
}

// A node taken below its own descendant would close a loop: the walks and
// the parent chain would never end and the loop would keep itself alive.
TEST(SceneNodeTreeTest, AnAncestorIsNeverMadeAChildOfItsDescendant)
{
    FakeSceneManager smgr;
    FakeSceneNode* root = new FakeSceneNode(nullptr, &smgr, 1);
    FakeSceneNode* middle = new FakeSceneNode(root, &smgr, 2);
    FakeSceneNode* leaf = new FakeSceneNode(middle, &smgr, 3);

    RecordingNotifier notifier;
    // addChild, insertChild and setParent are each tried, with the direct parent as well as the
    // grandparent. A check of the direct parent alone would let leaf take root.
    leaf->addChild(root, &notifier);
    leaf->addChild(middle, &notifier);
    leaf->insertChild(root, 0, &notifier);
    middle->insertChild(root, 0, &notifier);
    root->setParent(leaf, &notifier);
    middle->setParent(leaf, &notifier);
    // A refusal has to come before anything is unlinked. Had middle been taken from root first and
    // refused afterwards, the log and the child lists below would show it.
    EXPECT_TRUE(notifier.log.empty());
    EXPECT_EQ(nullptr, root->parent());
    EXPECT_EQ(root, middle->parent());
    EXPECT_EQ(middle, leaf->parent());
    EXPECT_EQ(std::vector<s32>{2}, childIds(root));
    EXPECT_EQ(std::vector<s32>{3}, childIds(middle));
    EXPECT_TRUE(leaf->children().empty());

    // Moving a node below a node outside its own subtree still works.
    leaf->setParent(root, &notifier);
    EXPECT_EQ(root, leaf->parent());
    EXPECT_EQ((std::vector<s32>{2, 3}), childIds(root));

    leaf->releaseReference();
    middle->releaseReference();
    root->releaseReference();
}

// Nodes hold their manager without a reference: a subtree taken over from
// another manager must answer to the new one, which may outlive the old.
TEST(SceneNodeTreeTest, AddAndInsertHandTheWholeSubtreeToTheNewSceneManager)
{
    using Link = void (*)(ISceneNode* parent, ISceneNode* child);
    // Both ways of linking are run through the same steps, since each has to hand over the manager
    // by itself. The lambdas capture nothing, which lets them convert to plain function pointers.
    const Link links[] = {
        [](ISceneNode* parent, ISceneNode* child) { parent->addChild(child); },
        [](ISceneNode* parent, ISceneNode* child) { parent->insertChild(child, 0); },
    };
    for (const Link link : links) {
        FakeSceneManager second;
        // On the heap, so that it can be destroyed in the middle of the test while the nodes and
        // the second manager live on.
        auto* first = new FakeSceneManager;
        auto* top = new test::PassNode(first->rootNode(), first, "top", ESNRP_SOLID, nullptr);
        auto* below = new test::PassNode(top, first, "below", ESNRP_SOLID, nullptr);
        link(second.rootNode(), top);
        EXPECT_EQ(&second, top->sceneManager());
        EXPECT_EQ(&second, below->sceneManager());
        // From here on a manager pointer left over in top or below would dangle. The registration
        // that follows goes through that pointer in both nodes.
        delete first;

        second.rootNode()->registerForDrawing();
        // Stops the test when an entry is missing, because the next line reads index 1. The parent
        // registers before its child, so below is the second entry.
        ASSERT_EQ(2u, second.Registrations.size());
        EXPECT_EQ(below, second.Registrations[1].Node);
        below->releaseReference();
        top->releaseReference();
    }
}

TEST(SceneNodeTreeTest, RemovingReleasesAndSetParentKeepsALoneChildAlive)
{
    FakeSceneManager smgr;
    s32 destroyed = 0;
    FakeSceneNode* a = new FakeSceneNode(nullptr, &smgr, 1);
    FakeSceneNode* b = new FakeSceneNode(nullptr, &smgr, 2);
    FakeSceneNode* child = new FakeSceneNode(a, &smgr, 3);
    child->DestroyedCounter = &destroyed;
    child->releaseReference();  // only a holds it now

    RecordingNotifier notifier;
    // Leaving a drops the only reference before b takes one, so setParent has to hold the node
    // itself in between. Without that the child would be destroyed halfway through its own move.
    child->setParent(b, &notifier);
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(b, child->parent());
    EXPECT_EQ((std::vector<std::string>{"child2 3 of 1 at 0", "child1 3 of 2 at 0"}), notifier.log);
    child->setParent(b, &notifier);  // already there: nothing
    EXPECT_EQ(2u, notifier.log.size());

    FakeSceneNode* other = new FakeSceneNode(b, &smgr, 4);
    other->DestroyedCounter = &destroyed;
    other->releaseReference();
    // b held the last reference, so removing destroys the child at once and the pointer must not
    // be used afterwards. The notifier gets its call while the node can still be read, as the
    // logged id shows.
    EXPECT_TRUE(b->removeChild(child, &notifier));
    EXPECT_EQ("child2 3 of 2 at 0", notifier.log.back());
    EXPECT_EQ(1, destroyed);
    // Only other is left below b, and b is its sole owner, which takes the counter from 1 to 2.
    b->removeAllChildren();
    EXPECT_EQ(2, destroyed);
    EXPECT_TRUE(b->children().empty());
    EXPECT_EQ(3u, notifier.log.size());  // removeAllChildren tells nobody
    a->releaseReference();
    b->releaseReference();
}

TEST(SceneNodeTreeTest, AnimatorsAreRemovedOneByOneWithANotifierAndFoundByType)
{
    FakeSceneManager smgr;
    FakeSceneNode* node = new FakeSceneNode(nullptr, &smgr, 1);
    // Type 5 comes twice on purpose: the lookup by type has to return the first of them, and
    // removing all has to deal with both.
    for (s32 type : {5, 6, 5}) {
        auto* a = new RecordingAnimator(type);
        node->addAnimator(a);
        a->releaseReference();
    }
    node->addAnimator(nullptr);
    EXPECT_EQ((std::vector<s32>{5, 6, 5}), animatorTypes(node));
    EXPECT_EQ(node->animators().getFirst()->element, node->animatorOfType(5));
    EXPECT_EQ(nullptr, node->animatorOfType(7));

    // Lives on the stack and was never added to the node. Removing it must leave its reference
    // count alone, since dropping the last reference would try to delete a stack object.
    RecordingAnimator stranger(8);
    RecordingNotifier notifier;
    node->removeAnimator(&stranger, &notifier);
    EXPECT_TRUE(notifier.log.empty());
    node->removeAnimator(node->animatorOfType(6), &notifier);
    EXPECT_EQ("animator4 6 on 1 at 1", notifier.log.back());
    // After 6 is gone the list is 5, 5. Entries are taken from the front one at a time, so both
    // are reported at index 0 and not at 0 and 1.
    node->removeAllAnimators(&notifier);
    EXPECT_EQ((std::vector<std::string>{"animator4 6 on 1 at 1", "animator4 5 on 1 at 0", "animator4 5 on 1 at 0"}),
              notifier.log);
    EXPECT_TRUE(node->animators().empty());
    node->releaseReference();
}

TEST(SceneNodeTreeTest, AnimateRunsAnimatorsThenChildrenAndFreezesInvisibleNodes)
{
    FakeSceneManager smgr;
    std::vector<std::string> calls;
    FakeSceneNode* parent = new FakeSceneNode(nullptr, &smgr, 1, ESNT_UNKNOWN, core::vector3df(10, 0, 0));
    FakeSceneNode* child = new FakeSceneNode(parent, &smgr, 2, ESNT_UNKNOWN, core::vector3df(0, 5, 0));
    auto* once = new RecordingAnimator(1, &calls);
    once->RemoveSelf = true;  // takes itself off during the walk
    auto* steady = new RecordingAnimator(2, &calls);
    auto* childAnimator = new RecordingAnimator(3, &calls);
    parent->addAnimator(once);
    parent->addAnimator(steady);
    child->addAnimator(childAnimator);
    // The node now holds the last reference, so the animator can be gone as soon as it takes
    // itself off. The walk must not need its list entry after the call, and the test does not
    // touch the pointer again.
    once->releaseReference();

    parent->animate(40);
    // Each entry is the animator's type followed by the node's id. The animator behind the removed
    // one still runs in the same frame, and the child's turn comes after both.
    EXPECT_EQ((std::vector<std::string>{"animate 1 1", "animate 2 1", "animate 3 2"}), calls);
    EXPECT_EQ((std::vector<s32>{2}), animatorTypes(parent));
    // The walk also refreshes the matrices on its way down: the parent's 10 in X and the child's 5
    // in Y are both there without an explicit update.
    EXPECT_TRUE(core::vector3df(10, 5, 0).equals(child->worldPosition()));

    // Hidden: neither the animators nor the subtree run, the matrix stays.
    child->setPosition(core::vector3df(0, 7, 0));
    child->setVisible(false);
    EXPECT_FALSE(child->isTrulyVisible());
    // The position is already at Y 7, but the skipped walk leaves the cached matrix at Y 5.
    parent->animate(80);
    EXPECT_EQ(1, childAnimator->Animations);
    EXPECT_TRUE(core::vector3df(10, 5, 0).equals(child->worldPosition()));
    child->setVisible(true);
    // A node counts as truly visible only when its ancestors are visible too; the child's own flag
    // is still true here. No frame runs while the parent is hidden, so the counter is at 2 after
    // the next one.
    parent->setVisible(false);
    EXPECT_FALSE(child->isTrulyVisible());
    parent->setVisible(true);
    parent->animate(120);
    EXPECT_EQ(2, childAnimator->Animations);
    // The time is simply that of the current frame. The frame at 80 is not made up for, so the
    // animator sees a jump from 40 to 120.
    EXPECT_EQ(120u, childAnimator->LastTime);
    EXPECT_TRUE(core::vector3df(10, 7, 0).equals(child->worldPosition()));

    steady->releaseReference();
    childAnimator->releaseReference();
    child->releaseReference();
    parent->releaseReference();
}

TEST(SceneNodeTreeTest, ANodeItsOwnAnimatorTakesOutOfTheTreeLivesToTheEndOfItsWalk)
{
    // Unlinks the node from inside the walk that is visiting it, while the parent's loop still
    // stands at that node.
    class Remover : public RecordingAnimator
    {
    public:
        void animateNode(ISceneNode* node, u32 timeMs) override
        {
            RecordingAnimator::animateNode(node, timeMs);
            node->removeFromParent();
        }
    };
    FakeSceneManager smgr;
    s32 destroyed = 0;
    FakeSceneNode* parent = new FakeSceneNode(nullptr, &smgr, 1);
    FakeSceneNode* doomed = new FakeSceneNode(parent, &smgr, 2);
    FakeSceneNode* sibling = new FakeSceneNode(parent, &smgr, 3);
    FakeSceneNode* grandchild = new FakeSceneNode(doomed, &smgr, 4);
    doomed->DestroyedCounter = &destroyed;
    auto* remover = new Remover;
    doomed->addAnimator(remover);
    remover->releaseReference();
    // The test keeps its reference to this one, because the grandchild that carries it dies
    // together with doomed and the counter is read after that.
    auto* late = new RecordingAnimator(2);
    grandchild->addAnimator(late);
    // From now on the tree alone keeps the three nodes alive, so taking doomed out drops its last
    // lasting reference. The walk has to hold one of its own until the node and its children are
    // done.
    for (FakeSceneNode* n : {doomed, sibling, grandchild})
        n->releaseReference();

    parent->animate(10);
    // Destroyed once the walk lets go, and not kept beyond it: a count of 0 would mean a leaked
    // reference.
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(1, late->Animations);  // the subtree finished its frame
    EXPECT_EQ((std::vector<s32>{3}), childIds(parent));
    late->releaseReference();
    parent->releaseReference();
}

TEST(SceneNodeTreeTest, RegistrationWalksVisibleChildrenOnly)
{
    class CountingNode : public FakeSceneNode
    {
    public:
        using FakeSceneNode::FakeSceneNode;
        // Counts before calling the base method, so a node that is asked but hidden is counted as
        // well.
        void registerForDrawing() override
        {
            ++Registered;
            FakeSceneNode::registerForDrawing();
        }
        s32 Registered = 0;
    };
    FakeSceneManager smgr;
    FakeSceneNode* top = new FakeSceneNode(nullptr, &smgr, 1);
    CountingNode* shown = new CountingNode(top, &smgr, 2);
    CountingNode* hidden = new CountingNode(shown, &smgr, 3);
    CountingNode* underHidden = new CountingNode(hidden, &smgr, 4);
    // The parent asks its children without looking at their flags; each node checks its own. That
    // gives hidden a count of 1 and its child a count of 0.
    hidden->setVisible(false);
    top->registerForDrawing();
    EXPECT_EQ(1, shown->Registered);
    EXPECT_EQ(1, hidden->Registered);  // asked, but it stops there
    EXPECT_EQ(0, underHidden->Registered);
    underHidden->releaseReference();
    hidden->releaseReference();
    shown->releaseReference();
    top->releaseReference();
}

TEST(SceneNodeTreeTest, TriangleSelectorIsReferencedAndReplaced)
{
    // Does just enough to be created: the queries report zero triangles, because the test is about
    // ownership alone.
    class Selector : public ITriangleSelector
    {
    public:
        s32 triangleCount() const override { return 0; }
        void trianglesOnLine(core::triangle3df*, s32, s32& count, const core::line3d&, const core::matrix4*) const override { count = 0; }
        void trianglesInBox(core::triangle3df*, s32, s32& count, const core::aabbox3df&, const core::matrix4*) const override { count = 0; }
        void allTriangles(core::triangle3df*, s32, s32& count, const core::matrix4*) const override { count = 0; }
        ISceneNode* sceneNode() const override { return nullptr; }
        void setNodeToSkip(ISceneNode*) override {}
        void setDisabled(bool) override {}
        ITriangleSelector* clone(ISceneNode*) const override { return nullptr; }
    };
    FakeSceneManager smgr;
    FakeSceneNode* node = new FakeSceneNode(nullptr, &smgr, 1);
    Selector* first = new Selector;
    Selector* second = new Selector;
    node->setTriangleSelector(first);
    // The count has to stay at 2, one for the test and one for the node. Code that releases the
    // old selector before taking the new one would be dangerous here if the node were the only
    // holder.
    node->setTriangleSelector(first);  // same one again keeps it alive
    EXPECT_EQ(2, first->getReferenceCount());
    node->setTriangleSelector(second);
    EXPECT_EQ(1, first->getReferenceCount());
    EXPECT_EQ(second, node->triangleSelector());
    // Null takes the selector off and gives its reference back.
    node->setTriangleSelector(nullptr);
    EXPECT_EQ(1, second->getReferenceCount());
    node->setTriangleSelector(second);
    node->releaseReference();  // destruction releases it
    EXPECT_EQ(1, second->getReferenceCount());
    first->releaseReference();
    second->releaseReference();
}

} // namespace
} // namespace ulx::scene
