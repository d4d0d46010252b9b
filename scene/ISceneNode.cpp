/*
 * Links scene nodes into a tree, carries time and drawing registration down through it, and saves,
 * loads and copies a node's state. A parent holds one reference for each child entry and each
 * animator entry, while the child's link back to its parent is uncounted. Setters change just the
 * relative position, rotation and scale; the world matrix follows when
 * updateAbsoluteTransformation runs, which animate does from the top of the tree downwards.
 * Changes to child lists also raise a process-wide counter, and optional notifiers are told of
 * edits.
 */
#include "scene/ISceneNode.h"

#include "foundation/core/ulxArray.h"
#include "foundation/io/IAttributes.h"
#include "scene/ISceneNodeAnimator.h"
#include "scene/ITriangleSelector.h"
#include "scene/ListWalkSnapshot.h"
#include "scene/SceneNodeLink.h"
#include "scene/ulxSceneTreeGeneration.h"
#include "video/SMaterial.h"

#include <atomic>

namespace ulx::scene {

// Indexed by the culling mode, so the order has to follow the enum's values: mode 1 is saved as
// "box". The closing null marks the end of the list.
const char* const automaticCullingNames[] = {"false", "box", "frustum_box", "frustum_sphere", nullptr};

namespace {
// One counter serves the trees of all scene managers in the process, so a change in one scene is
// also seen by users of another.
std::atomic<u64> treeGeneration{0};
} // namespace

u64 sceneTreeGeneration()
{
    // Relaxed order makes the number itself atomic but orders no other memory: it does not publish
    // the tree's contents to another thread.
    return treeGeneration.load(std::memory_order_relaxed);
}

void noteSceneTreeChange()
{
    // Counts steps, not operations: moving a child from one parent to another raises it by two,
    // once for the removal and once for the insertion.
    treeGeneration.fetch_add(1, std::memory_order_relaxed);
}

ISceneNode::ISceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id, const core::vector3df& position,
                       const core::vector3df& rotation, const core::vector3df& scale,
                       ISceneNodeChangeNotifier* notifier)
    : RelativeTranslation(position), RelativeRotation(rotation), RelativeScale(scale), Id(id),
      SceneManager(sceneManager)
{
    if (parent)
        parent->addChild(this, notifier);
    // Runs after the parent link is made, so the first world matrix already includes the parent's.
    updateAbsoluteTransformation();
}

ISceneNode::~ISceneNode()
{
    // Selectors and others that point at this node without a reference.
    forgetSceneNodeLinks(this);
    removeAllChildren();
    for (ISceneNodeAnimator* animator : Animators)
        animator->releaseReference();
    Animators.clear();
    if (TriangleSelector)
        TriangleSelector->releaseReference();
}

void ISceneNode::registerForDrawing()
{
    // An invisible node cuts off its whole subtree, even children that are themselves visible.
    if (!Visible)
        return;
    for (auto* entry = Children.getFirst(); entry;) {
        // Read before the call, because the child may take itself out of the list and its entry
        // would then be gone.
        auto* next = entry->next;
        entry->element->registerForDrawing();
        entry = next;
    }
}

void ISceneNode::animate(const u32 timeMs)
{
    // A hidden node stands still: its animators and children do not run and its world matrix is
    // not refreshed.
    if (!Visible)
        return;
    // Keep the node alive while its animators run: one of them may take it
    // out of the tree.
    addReference();
    // An animator may remove other animators or nodes (a behaviour that
    // clears or switches the scene): both walks run over the entries listed
    // when they began and pass over those that left the list meanwhile.
    if (!Animators.empty()) {
        // An animator added during this walk is not in the snapshot and first runs on the next
        // call.
        const ListWalkSnapshot<ISceneNodeAnimator> animators(Animators);
        for (ISceneNodeAnimator* animator : animators)
            if (isStillListed(Animators, animator))
                animator->animateNode(this, timeMs);
    }
    // Has to stand between the two walks: it picks up what the animators just moved, and the
    // children multiply by this matrix. Run later, it would leave them a frame behind.
    updateAbsoluteTransformation();
    if (!Children.empty()) {
        const ListWalkSnapshot<ISceneNode> children(Children);
        // A child is listed here exactly while its parent link points here.
        for (ISceneNode* child : children)
            if (child->Parent == this)
                child->animate(timeMs);
    }
    // May destroy this node if an animator or child dropped the other references, so nothing may
    // touch a member after it.
    releaseReference();
}

core::aabbox3df ISceneNode::worldBoundingBox() const
{
    // Transforms a copy of the local box with the stored matrix; after setPosition and the like
    // the result stays old until updateAbsoluteTransformation has run.
    core::aabbox3df box = localBoundingBox();
    AbsoluteTransformation.transformBox(box);
    return box;
}

core::matrix4 ISceneNode::relativeTransformation() const
{
    core::matrix4 m;
    // Degrees to radians, pi / 180: a rotation of 180 becomes about 3.14159.
    const f32 factor = 0.017453292f;
    m.setRotationRadians(RelativeRotation * factor);
    m.setTranslation(RelativeTranslation);
    if (!RelativeScale.equals(core::vector3df(1, 1, 1))) {
        core::matrix4 s;
        s[0] = RelativeScale.X;
        s[5] = RelativeScale.Y;
        s[10] = RelativeScale.Z;
        // Multiplying on the right applies scale first, then rotation, then translation. With
        // scale 2, no rotation and translation 5, x = 1 becomes 1 * 2 + 5 = 7, not 12.
        m *= s;
    }
    return m;
}

bool ISceneNode::isTrulyVisible() const
{
    for (const ISceneNode* node = this; node; node = node->Parent)
        if (!node->isVisible())
            return false;
    return true;
}

namespace {

// True when node is start or one of start's ancestors: linking it below
// start would close a loop that every walk of the tree follows forever.
bool isSelfOrAncestor(const ISceneNode* node, const ISceneNode* start)
{
    // Begins with start itself, so a node is also refused as its own child.
    for (const ISceneNode* n = start; n; n = n->parent())
        if (n == node)
            return true;
    return false;
}

} // namespace

void ISceneNode::setSceneManagerOfTree(ISceneManager* sceneManager)
{
    SceneManager = sceneManager;
    for (ISceneNode* child : Children)
        child->setSceneManagerOfTree(sceneManager);
}

void ISceneNode::addChild(ISceneNode* child, ISceneNodeChangeNotifier* notifier)
{
    if (!child || isSelfOrAncestor(child, this))
        return;
    if (child->SceneManager != SceneManager)
        child->setSceneManagerOfTree(SceneManager);
    // Taken before the removal, since the old parent may hold the last reference and its release
    // would destroy the child. This same reference then belongs to the new list entry.
    child->addReference();
    child->removeFromParent(notifier);
    // Told before the child is linked. The size is read after the removal above: re-adding the
    // first of three children reports index 2, which is where it lands.
    if (notifier)
        notifier->childChanged(ESNC_CHILD_ADDED, child, this, static_cast<s32>(Children.getSize()));
    Children.pushBack(child);
    noteSceneTreeChange();
    child->Parent = this;
}

void ISceneNode::insertChild(ISceneNode* child, const s32 index, ISceneNodeChangeNotifier* notifier)
{
    if (!child || isSelfOrAncestor(child, this))
        return;
    // As in addChild: nodes do not hold their manager, so a subtree kept on
    // another one would point at it after it is gone.
    if (child->SceneManager != SceneManager)
        child->setSceneManagerOfTree(SceneManager);
    child->addReference();
    child->removeFromParent(notifier);
    const u32 count = Children.getSize();
    // An index from 1 to count places the child behind that many others: with three children,
    // index 2 makes it the third. Zero, negative and larger values put it in front.
    if (index > 0 && static_cast<u32>(index) <= count) {
        auto* entry = Children.getFirst();
        for (s32 i = 1; i < index; ++i)
            entry = entry->next;
        Children.insertAfter(entry, child);
    } else {
        Children.pushFront(child);
    }
    noteSceneTreeChange();
    child->Parent = this;
    if (notifier)
        notifier->childChanged(ESNC_CHILD_ADDED, child, this, index);
}

bool ISceneNode::removeChild(ISceneNode* child, ISceneNodeChangeNotifier* notifier)
{
    s32 position = 0;
    for (auto* entry = Children.getFirst(); entry; entry = entry->next, ++position) {
        if (entry->element != child)
            continue;
        // Told while the child is still linked, so the notifier can still see the tree as it was.
        if (notifier)
            notifier->childChanged(ESNC_CHILD_REMOVED, child, this, position);
        child->Parent = nullptr;
        // Unlink first: the release may destroy the child.
        Children.eraseNode(entry);
        noteSceneTreeChange();
        child->releaseReference();
        return true;
    }
    return false;
}

void ISceneNode::removeAllChildren()
{
    // Starts again from the first entry each round, so the loop holds no entry across a release
    // that may run other code. No notifier is told.
    while (auto* entry = Children.getFirst()) {
        ISceneNode* child = entry->element;
        Children.eraseNode(entry);
        noteSceneTreeChange();
        child->Parent = nullptr;
        child->releaseReference();
    }
}

void ISceneNode::removeFromParent(ISceneNodeChangeNotifier* notifier)
{
    // The parent's release may destroy this node; a caller who goes on using it needs a reference
    // first, as addChild and setParent take.
    if (Parent)
        Parent->removeChild(this, notifier);
}

void ISceneNode::addAnimator(ISceneNodeAnimator* animator, ISceneNodeChangeNotifier* notifier)
{
    // The current size as index means "after the last one"; on an empty list it is 0 and takes the
    // front branch, which comes to the same.
    if (animator)
        insertAnimator(animator, static_cast<s32>(Animators.getSize()), notifier);
}

void ISceneNode::insertAnimator(ISceneNodeAnimator* animator, const s32 index, ISceneNodeChangeNotifier* notifier)
{
    if (!animator)
        return;
    // There is no check for duplicates: an animator inserted twice has two entries and two
    // references, and removeAnimator takes out the first entry alone.
    animator->addReference();
    const u32 count = Animators.getSize();
    if (index > 0 && static_cast<u32>(index) <= count) {
        auto* entry = Animators.getFirst();
        for (s32 i = 1; i < index; ++i)
            entry = entry->next;
        Animators.insertAfter(entry, animator);
    } else {
        Animators.pushFront(animator);
    }
    if (notifier)
        notifier->animatorChanged(ESNC_ANIMATOR_ADDED, this, animator, index);
}

void ISceneNode::removeAnimator(ISceneNodeAnimator* animator, ISceneNodeChangeNotifier* notifier)
{
    s32 position = 0;
    for (auto* entry = Animators.getFirst(); entry; entry = entry->next, ++position) {
        if (entry->element != animator)
            continue;
        if (notifier)
            notifier->animatorChanged(ESNC_ANIMATOR_REMOVED, this, animator, position);
        Animators.eraseNode(entry);
        animator->releaseReference();
        return;
    }
}

void ISceneNode::removeAllAnimators(ISceneNodeChangeNotifier* notifier)
{
    if (notifier) {
        // Goes through removeAnimator so that the notifier hears of each one, with position 0 each
        // time because the first entry is taken.
        while (auto* entry = Animators.getFirst())
            removeAnimator(entry->element, notifier);
        return;
    }
    while (auto* entry = Animators.getFirst()) {
        ISceneNodeAnimator* animator = entry->element;
        Animators.eraseNode(entry);
        animator->releaseReference();
    }
}

ISceneNodeAnimator* ISceneNode::animatorOfType(const s32 typeId) const
{
    for (ISceneNodeAnimator* animator : Animators)
        if (animator->typeId() == typeId)
            return animator;
    return nullptr;
}

namespace {

bool setVector(ISceneNode* node, core::vector3df& member, const core::vector3df& value, ESceneNodeVector which,
               ISceneNodeChangeNotifier* notifier)
{
    // An unchanged value ends here, so the notifier is not told. Otherwise it is called before the
    // write and sees the old value in member beside the new one.
    if (member.equals(value))
        return false;
    if (notifier)
        notifier->vectorChanged(node, which, member, value);
    member = value;
    return true;
}

} // namespace

void ISceneNode::setTextureInAllMaterials(const u32 layer, video::ITexture* texture)
{
    if (layer >= video::materialLayerCount)
        return;
    // The count is asked before every step: a node may change its material
    // list while its layers are set.
    for (u32 i = 0; i < materialCount(); ++i)
        if (video::SMaterial* m = material(i))
            m->setLayerTexture(layer, texture);
}

void ISceneNode::setScale(const core::vector3df& scale, ISceneNodeChangeNotifier* notifier)
{
    setVector(this, RelativeScale, scale, ESNV_SCALE, notifier);
}

void ISceneNode::setRotation(const core::vector3df& rotation, ISceneNodeChangeNotifier* notifier)
{
    setVector(this, RelativeRotation, rotation, ESNV_ROTATION, notifier);
}

void ISceneNode::setPosition(const core::vector3df& position, ISceneNodeChangeNotifier* notifier)
{
    setVector(this, RelativeTranslation, position, ESNV_POSITION, notifier);
}

void ISceneNode::setParent(ISceneNode* newParent, ISceneNodeChangeNotifier* notifier)
{
    if (newParent == Parent || (newParent && isSelfOrAncestor(this, newParent)))
        return;
    // Keeps the node alive between leaving the old parent and joining the new one, as the old
    // parent may have held the last reference.
    addReference();
    removeFromParent(notifier);
    // addChild will call removeFromParent again; with the link already set, that asks the new
    // parent, which does not list this node yet and so changes nothing.
    Parent = newParent;
    if (newParent)
        newParent->addChild(this, notifier);
    releaseReference();
}

void ISceneNode::setTriangleSelector(ITriangleSelector* selector)
{
    // The new selector is referenced before the old one is released, so setting the same selector
    // again cannot destroy it in between.
    if (selector)
        selector->addReference();
    if (TriangleSelector)
        TriangleSelector->releaseReference();
    TriangleSelector = selector;
}

void ISceneNode::updateAbsoluteTransformation()
{
    // Uses the parent's stored matrix without refreshing it, so update parents first. Without
    // rotation or scale, a parent at x = 10 and a child at x = 3 give 13.
    if (Parent)
        AbsoluteTransformation = Parent->absoluteTransformation() * relativeTransformation();
    else
        AbsoluteTransformation = relativeTransformation();
}

void ISceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    out->appendString("Name", Name.c_str());
    out->appendInt("Id", Id);
    out->appendVector3d("Position", position());
    out->appendVector3d("Rotation", rotation());
    out->appendVector3d("Scale", scale());
    out->appendBool("Visible", Visible);
    // A mode outside the list (read from an unknown text) is written as an
    // empty text, which reads back as the same -1.
    const bool known = AutomaticCulling >= EAC_OFF && AutomaticCulling <= EAC_FRUSTUM_SPHERE;
    out->appendEnum("AutomaticCulling", known ? automaticCullingNames[AutomaticCulling] : "", automaticCullingNames);
    out->appendInt("DebugDataVisible", DebugDataVisible);
    out->appendBool("IsDebugObject", IsDebugObject);
}

void ISceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    Name = in->fetchString("Name");
    // Id keeps its present value when the entry is absent; the other fields take whatever the
    // fetch answers.
    if (in->contains("Id"))
        Id = in->fetchInt("Id");
    setPositionRaw(in->fetchVector3d("Position"));
    setRotationRaw(in->fetchVector3d("Rotation"));
    setScaleRaw(in->fetchVector3d("Scale"));
    Visible = in->fetchBool("Visible");
    AutomaticCulling = in->fetchEnumIndex("AutomaticCulling", automaticCullingNames);
    DebugDataVisible = in->fetchInt("DebugDataVisible");
    IsDebugObject = in->fetchBool("IsDebugObject");
    updateAbsoluteTransformation();
}

void ISceneNode::cloneMembers(ISceneNode* source, ISceneManager* newSceneManager)
{
    if (!source)
        return;
    Name = source->Name;
    if (source != this)
        AbsoluteTransformation = source->AbsoluteTransformation;
    RelativeTranslation = source->RelativeTranslation;
    RelativeRotation = source->RelativeRotation;
    RelativeScale = source->RelativeScale;
    Id = source->Id;
    AutomaticCulling = source->AutomaticCulling;
    DebugDataVisible = source->DebugDataVisible;
    Visible = source->Visible;
    IsDebugObject = source->IsDebugObject;
    SceneManager = newSceneManager ? newSceneManager : source->SceneManager;

    // Copying a node onto itself stops here, or it would add copies of its own children and
    // animators to itself.
    if (source == this)
        return;
    // A clone put below its own source (or below one of its descendants) is
    // already in the source's tree: take the children as they are now and
    // leave out the nodes of the clone still being filled, or the copy
    // copies itself without end.
    core::array<ISceneNode*> children;
    children.resizeBuffer(source->Children.getSize());
    for (ISceneNode* child : source->Children) {
        // Holds the children through the loop below, where cloning may change the source's list.
        child->addReference();
        children.append(child);
    }
    // Marks this node as still being filled, so that a nested cloneMembers that meets it among a
    // source's children passes over it.
    CopyingChildren = true;
    for (ISceneNode* child : children) {
        // The clone joins this node through its constructor and belongs to it.
        if (!child->CopyingChildren)
            child->clone(this, newSceneManager, nullptr);
    }
    CopyingChildren = false;
    for (ISceneNode* child : children)
        child->releaseReference();
    for (ISceneNodeAnimator* animator : source->Animators) {
        ISceneNodeAnimator* copy = animator->clone(this, SceneManager, nullptr);
        if (copy) {
            addAnimator(copy);
            // addAnimator took a reference for the node, so the one that came with the copy is
            // given back.
            copy->releaseReference();
        }
    }
}

} // namespace ulx::scene
