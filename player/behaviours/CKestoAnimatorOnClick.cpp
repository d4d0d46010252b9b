/*
 * Turns a left-button release into a run of the action list when the pointer lies over the target
 * node. animateNode supplies that node, and handleEvent filters the event and hands the point to
 * pickTest. That compares screen rectangles for hotspots and overlays, and for other nodes builds
 * a ray and passes it to rayTest. rayTest tries the local box first, then a mesh's triangles, and
 * asks worldHitDistance whether world geometry lies in front. The picking functions are static and
 * take their settings as arguments, so they work without a trigger object.
 */
#include "player/behaviours/CKestoAnimatorOnClick.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/nodes/CKesto2DOverlayNode.h"
#include "player/nodes/CKestoHotspotNode.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ICameraSceneNode.h"
#include "scene/IMeshSceneNode.h"
#include "scene/ISceneCollisionManager.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "scene/ITriangleSelector.h"
#include "scene/device/SEngineEvent.h"
#include "scene/ulxSceneNodeUtils.h"

#include <algorithm>
#include <cmath>

namespace ulx::scene {

namespace {

bool isFinite(const core::vector3df& v)
{
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

// Finite and not inside out: the segment-box test answers true for NaN.
bool isUsableBox(const core::aabbox3df& box)
{
    // Equal bounds are accepted, so a flat mesh whose Minimum.Y equals its Maximum.Y can still be
    // picked.
    return isFinite(box.Minimum) && isFinite(box.Maximum) && box.Minimum.X <= box.Maximum.X &&
           box.Minimum.Y <= box.Maximum.Y && box.Minimum.Z <= box.Maximum.Z;
}

// The mesh node's selector, made from its mesh and left on the node when it
// has none (so it is built once). Null when none can be made.
ITriangleSelector* meshSelectorOf(ISceneManager* sceneManager, ISceneNode* node)
{
    if (ITriangleSelector* held = node->triangleSelector())
        return held;
    // A node without the mesh interface, or without a mesh, gives null here, and rayTest then
    // falls back to the box.
    auto* meshNode = dynamic_cast<IMeshSceneNode*>(node);
    IMesh* mesh = meshNode ? meshNode->getMesh() : nullptr;
    if (!mesh)
        return nullptr;
    // A terrain tile leaves out its alpha-reference buffers, as the
    // terrain's own collision does.
    ITriangleSelector* made = sceneManager->createTriangleSelector(mesh, node, isTerrainTileMeshNode(node));
    if (!made)
        return nullptr;
    // The node keeps the selector from here on. The reference from creation is given up, so the
    // returned pointer is borrowed and callers must not release it.
    node->setTriangleSelector(made);
    made->releaseReference();
    return made;
}

} // namespace

CKestoAnimatorOnClick::CKestoAnimatorOnClick(ISceneManager* sceneManager, ISceneNode* node)
    : CKestoAnimatorBase(sceneManager, 1, KESTO_INPUT_REGISTERS, node)
{
}

CKestoAnimatorOnClick::CKestoAnimatorOnClick(ISceneManager* sceneManager, u32 slots, EInputRegistration input,
                                             ISceneNode* node, gui::ICursorControl* cursorControl)
    : CKestoAnimatorBase(sceneManager, slots, input, node, cursorControl)
{
}

CKestoAnimatorOnClick::~CKestoAnimatorOnClick()
{
    if (WorldSelector)
        WorldSelector->releaseReference();
}

void CKestoAnimatorOnClick::animateNode(ISceneNode* node, u32 timeMs)
{
    (void)timeMs;
    // This is called again and again for the same node, so the target is set only when it changes.
    if (node != targetNode())
        setTargetNode(node);
}

ISceneNodeAnimator* CKestoAnimatorOnClick::clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved)
{
    (void)reserved;
    // The world selector is not carried over. Until setWorldSelector is called on the clone, its
    // occlusion test finds nothing in the way.
    auto* copy = new CKestoAnimatorOnClick(sceneManager, node);
    copySettingsInto(*copy);
    cloneActionListsInto(*copy);
    return copy;
}

s32 CKestoAnimatorOnClick::typeId() const
{
    return EKAT_ON_CLICK;
}

bool CKestoAnimatorOnClick::handleEvent(const SEngineEvent& event)
{
    ISceneNode* node = targetNode();
    if (!node)
        return false;
    if (event.kind != EEK_MOUSE || event.mouse.mouseKind != EMK_LEFT_RELEASED)
        return false;
    if (!sceneManager() || isEditorMode())
        return false;
    // The scene check stands first, so visibility is asked only of a node that passed it.
    if (!targetNodeInScene() || !node->isTrulyVisible())
        return false;
    // The clicked node itself is handed to the list as its current node.
    if (pickTest(node, event.mouse.x, event.mouse.y))
        runActionList(SLOT_ACTION, node);
    return false;
}

void CKestoAnimatorOnClick::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    out->appendBool("BoundingBoxTestOnly", BoundingBoxOnly);
    out->appendBool("NoClickWhenOccluded", OcclusionTest);
    writeActionListAttribute(out, "Action", SLOT_ACTION);
}

void CKestoAnimatorOnClick::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    BoundingBoxOnly = in->fetchBool("BoundingBoxTestOnly");
    OcclusionTest = in->fetchBool("NoClickWhenOccluded");
    readActionListAttribute(in, "Action", SLOT_ACTION);
}

void CKestoAnimatorOnClick::writeBlock(CKestoSerializer* writer)
{
    // The block is two flag bytes, one integer that is always zero, then the action list.
    // readBlock must consume the same sequence.
    writer->writeByte(BoundingBoxOnly ? 1 : 0);
    writer->writeByte(OcclusionTest ? 1 : 0);
    writer->writeInt(0);
    writeActionListBlock(writer, SLOT_ACTION);
}

void CKestoAnimatorOnClick::readBlock(CKestoDeserializer* reader)
{
    BoundingBoxOnly = reader->readByte() != 0;
    OcclusionTest = reader->readByte() != 0;
    // The value is dropped, but it must be read so that the action list starts at the right
    // position.
    reader->readInt();
    readActionListBlock(reader, SLOT_ACTION);
}

void CKestoAnimatorOnClick::setWorldSelector(ITriangleSelector* selector)
{
    // The new reference is taken before the old one is released. If the same selector is set again
    // and this object holds its last reference, the other order would destroy it.
    if (selector)
        selector->addReference();
    if (WorldSelector)
        WorldSelector->releaseReference();
    WorldSelector = selector;
}

void CKestoAnimatorOnClick::setTargetNode(ISceneNode* node)
{
    CKestoAnimatorBase::setTargetNode(node);
}

void CKestoAnimatorOnClick::copySettingsInto(CKestoAnimatorOnClick& copy) const
{
    // Only the two flags are copied; action lists and the world selector are left to the caller.
    copy.BoundingBoxOnly = BoundingBoxOnly;
    copy.OcclusionTest = OcclusionTest;
}

bool CKestoAnimatorOnClick::pickTest(ISceneNode* node, s32 x, s32 y) const
{
    return pickTest(sceneManager(), node, x, y, BoundingBoxOnly, OcclusionTest, WorldSelector);
}

bool CKestoAnimatorOnClick::pickTest(ISceneManager* sceneManager, ISceneNode* node, s32 x, s32 y,
                                     bool boundingBoxOnly, bool occlusionTest, ITriangleSelector* worldSelector)
{
    if (!node || !sceneManager)
        return false;
    // A hotspot is hit from its projected point over its size in pixels;
    // behind the camera, never.
    if (node->typeId() == EKNT_HOTSPOT) {
        // The type id alone does not prove the class, so a failed cast counts as a miss.
        auto* hotspot = dynamic_cast<CKestoHotspotNode*>(node);
        if (!hotspot)
            return false;
        const core::position2di at = hotspot->getScreenPosition(node->worldPosition(), sceneManager->activeCamera());
        if (at.X == CKestoHotspotNode::OFF_SCREEN && at.Y == CKestoHotspotNode::OFF_SCREEN)
            return false;
        const core::size2di size = hotspot->getSizeInPixels();
        const auto end = [](s32 from, s32 extent) {
            // The sum is made in 64 bits and then clamped, because a projected point can lie far
            // off the screen. From 2147483600 with extent 100 the end becomes 2147483647 instead
            // of overflowing.
            const s64 sum = static_cast<s64>(from) + extent;
            return static_cast<s32>(std::clamp<s64>(sum, INT32_MIN, INT32_MAX));
        };
        // The projected point is a corner of the area, not its centre: at X 100 with width 32 the
        // area spans 100 to 132.
        const core::recti area(at.X, at.Y, end(at.X, size.Width), end(at.Y, size.Height));
        return area.containsPoint(core::position2di(x, y));
    }
    // Overlays and mobile input pads are hit in their unscaled rectangle,
    // edges included; the type id alone does not prove the class.
    if (isOverlayNodeType(node->typeId())) {
        auto* overlay = dynamic_cast<CKesto2DOverlayNode*>(node);
        return overlay && overlay->getScreenRect(false).containsPoint(core::position2di(x, y));
    }
    ISceneCollisionManager* collision = sceneManager->collisionManager();
    if (!collision || !sceneManager->activeCamera())
        return false;
    const core::line3d ray = collision->rayFromScreenPoint(core::position2di(x, y), nullptr);
    // The zero line: no camera or an empty viewport.
    if (ray.Start == ray.End)
        return false;
    return rayTest(sceneManager, node, ray, boundingBoxOnly, occlusionTest, worldSelector);
}

bool CKestoAnimatorOnClick::rayTest(ISceneManager* sceneManager, ISceneNode* node, const core::line3d& ray,
                                    bool boundingBoxOnly, bool occlusionTest, ITriangleSelector* worldSelector,
                                    f32* outDistance)
{
    if (!sceneManager || !node || !isFinite(ray.Start) || !isFinite(ray.End))
        return false;

    // The ray is taken into the node's space so that the box is tested as it is turned. An
    // axis-aligned world box would be too generous: a square 2 wide turned by 45 degrees has a
    // world box about 2.83 wide. A transformation without an inverse, such as a zero scale, makes
    // the node unpickable.
    core::matrix4 inverse;
    if (!node->absoluteTransformation().computeInverse(inverse))
        return false;
    core::line3d local = ray;
    inverse.transformPointInPlace(local.Start);
    inverse.transformPointInPlace(local.End);
    const core::aabbox3df& box = node->localBoundingBox();
    // The points are checked again after the transformation, since a very small scale can push
    // finite values out of range. This box test also spares meshes the costlier triangle test when
    // the ray passes them by.
    if (!isFinite(local.Start) || !isFinite(local.End) || !isUsableBox(box) || !box.intersectsLine(local))
        return false;

    if (node->typeId() == EKNT_MESH && !boundingBoxOnly) {
        if (ITriangleSelector* selector = meshSelectorOf(sceneManager, node)) {
            ISceneCollisionManager* collision = sceneManager->collisionManager();
            core::vector3df hit;
            core::triangle3df triangle;
            // Once a selector exists its answer is final: a ray through the box that misses the
            // triangles is a miss, with no return to the box test.
            if (!collision || !collision->rayHitPoint(ray, selector, hit, triangle, true))
                return false;
            const f32 hitDistance = ray.Start.distanceTo(hit);
            // The node's own triangles in the world selector are met again at
            // the hit, give or take rounding: only a surface nearer than that
            // hides the node.
            const f32 margin = OWN_HIT_MARGIN * std::max(1.0f, hitDistance);
            // With a hit at 50 the margin is 0.005, so a world hit at 49.996 leaves the node
            // pickable and one at 49.9 hides it. The segment ends at the hit, so surfaces behind
            // the node play no part.
            if (occlusionTest &&
                hitDistance - margin > worldHitDistance(sceneManager, core::line3d(ray.Start, hit), worldSelector))
                return false;
            // The distance is written only on success; on a false return the caller's variable is
            // untouched.
            if (outDistance)
                *outDistance = hitDistance;
            return true;
        }
        // No selector could be made: the box decides.
    }

    // The hit is already decided by the local box. The world box only serves to estimate a
    // distance from here on.
    const core::aabbox3df worldBox = node->worldBoundingBox();
    if (!isUsableBox(worldBox))
        return false;
    const core::vector3df centre = worldBox.center();
    const f32 toCentre = ray.Start.distanceTo(centre);
    // Without the occlusion test the distance reported is the one to the box centre; with it, the
    // nearer estimate worked out below is reported.
    if (!occlusionTest) {
        if (outDistance)
            *outDistance = toCentre;
        return true;
    }
    const core::vector3df half = worldBox.extent() / 2.0f;
    const f32 largest = std::max(half.X, std::max(half.Y, half.Z));
    // This estimates where the node begins, from its largest half extent. A box of 2 by 4 by 2
    // whose centre is 10 away gives 10 - 2 * 1.414, about 7.17, so a world hit at 5 hides it and
    // one at 8 does not. Close to a large box the value is negative, and then nothing can hide the
    // node.
    const f32 nearDistance = toCentre - largest * std::sqrt(2.0f);
    if (nearDistance > worldHitDistance(sceneManager, core::line3d(ray.Start, centre), worldSelector))
        return false;
    if (outDistance)
        *outDistance = nearDistance;
    return true;
}

f32 CKestoAnimatorOnClick::worldHitDistance(ISceneManager* sceneManager, const core::line3d& segment,
                                            ITriangleSelector* selector)
{
    // A missing manager or selector leads to the same answer as a free line of sight, so callers
    // need no check of their own.
    ISceneCollisionManager* collision = sceneManager && selector ? sceneManager->collisionManager() : nullptr;
    if (!collision)
        return NOTHING_HIT;
    core::vector3df hit;
    core::triangle3df triangle;
    // NOTHING_HIT is a very large distance, not a flag, so the callers' comparisons treat a miss
    // as a surface far behind the node.
    if (!collision->rayHitPoint(segment, selector, hit, triangle, true))
        return NOTHING_HIT;
    return segment.Start.distanceTo(hit);
}

} // namespace ulx::scene
