/*
 * Runs an action list when another node, either the active camera or one found by id, crosses the
 * border of a sphere or box around the animated node. animateNode works out in each active call
 * whether the other node is inside and compares that with the Inside state left by the previous
 * call, so the list runs on the crossing and not while the node stays. The settings travel through
 * named attributes or a binary block, whose read and write sides must agree. drawAid draws the
 * same area that isInside tests.
 */
#include "player/behaviours/CKestoAnimatorOnCollide.h"

#include "foundation/core/CMatrix4.h"
#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/behaviours/QBNodeReference.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "video/IVideoDriver.h"
#include "video/SMaterial.h"

#include <cmath>

namespace ulx::scene {

namespace {

constexpr f64 TWO_PI = 6.283185307179586;

// In these three lists the position of a literal is the stored value, so their order must match
// the enums. The null ends the list, and the count of 2 passed to literalOf has to follow any
// addition.
const char* const testAreaLiterals[] = {"Sphere", "Box", nullptr};
const char* const nearToWhatLiterals[] = {"The current active camera", "A scene node", nullptr};
const char* const triggeredWhenLiterals[] = {"Enters Radius", "Leaves Radius", nullptr};
const char* const otherNodeHead[] = {"", "<select>", "[the current scene node]", nullptr};

// The actions' own form without its current-node choice: that literal reads
// as no node.
const SQBNodeReferenceForm& otherNodeForm()
{
    static const SQBNodeReferenceForm form{otherNodeHead, -1, 0, EQBNRR_KEEP_WHEN_NAMED};
    return form;
}

const char* literalOf(const char* const* literals, s32 count, s32 value)
{
    // A value outside the list, such as -1 or 7, is written as the first literal. readBlock takes
    // its integers unchecked, so such values can arrive here.
    return literals[value >= 0 && value < count ? value : 0];
}

core::vector3df absolute(const core::vector3df& v)
{
    return core::vector3df(std::fabs(v.X), std::fabs(v.Y), std::fabs(v.Z));
}

} // namespace

CKestoAnimatorOnCollide::CKestoAnimatorOnCollide(ISceneManager* sceneManager) : CKestoAnimatorBase(sceneManager, 1)
{
}

s32 CKestoAnimatorOnCollide::typeId() const
{
    return EKAT_ON_COLLIDE;
}

bool CKestoAnimatorOnCollide::isInside(const ISceneNode* node, const core::vector3df& otherPosition) const
{
    switch (TestArea) {
    case AREA_SPHERE:
        // Only the other node's position counts, not its size. The comparison is strict: at
        // exactly Distance it is outside, whereas the box below includes its faces.
        return node->worldPosition().distanceTo(otherPosition) < Distance;
    case AREA_BOX: {
        core::matrix4 inverse;
        // The position is taken into the node's space, so the box turns and scales with the node:
        // a Size of 10 on a node scaled by 2 reaches 10 world units from the centre. The sphere's
        // radius ignores scale. Without an inverse the answer is outside, which can count as
        // leaving.
        if (!node->absoluteTransformation().computeInverse(inverse))
            return false;
        core::vector3df local = otherPosition;
        inverse.transformPointInPlace(local);
        const core::vector3df half = Size / 2.0f;
        return local.X >= -half.X && local.X <= half.X && local.Y >= -half.Y && local.Y <= half.Y &&
               local.Z >= -half.Z && local.Z <= half.Z;
    }
    default:
        return false;
    }
}

void CKestoAnimatorOnCollide::animateNode(ISceneNode* node, u32 timeMs)
{
    (void)timeMs;
    ISceneManager* manager = sceneManager();
    if (!node || !manager || isEditorMode())
        return;
    if (node != targetNode())
        setTargetNode(node);
    ISceneNode* other = nullptr;
    // The other node is looked up anew on each call and no pointer to it is kept, so a change of
    // active camera takes effect at once. An id of -1 means that no node is chosen.
    if (NearToWhat == ACTIVE_CAMERA)
        other = manager->activeCamera();
    else if (OtherNodeId != -1)
        other = manager->nodeById(OtherNodeId);
    // No other node: the state stays as it was.
    if (!other || other == node)
        return;
    const bool inside = isInside(node, other->worldPosition());
    // With Distance 10 and successive distances of 12, 8, 7 and 11, the enter trigger fires at 8
    // only and the leave trigger at 11 only.
    const bool fire = (TriggeredWhen == ENTERS_RADIUS && inside && !Inside) ||
                      (TriggeredWhen == LEAVES_RADIUS && !inside && Inside);
    // The state is updated even when nothing fires, and before the list runs, so the crossing is
    // already recorded whatever the actions do.
    Inside = inside;
    // The list sees the node that came or went as its current node.
    if (fire)
        runActionList(SLOT_ACTION, other);
}

ISceneNodeAnimator* CKestoAnimatorOnCollide::clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved)
{
    (void)node;
    (void)sceneManager;
    (void)reserved;
    // The clone stays with this animator's own scene manager and gets its target in its first
    // animateNode call. Inside is not copied, so the clone starts from its initial state.
    auto* copy = new CKestoAnimatorOnCollide(this->sceneManager());
    copy->TriggeredWhen = TriggeredWhen;
    copy->NearToWhat = NearToWhat;
    copy->TestArea = TestArea;
    copy->Distance = Distance;
    copy->Size = Size;
    copy->OtherNodeId = OtherNodeId;
    cloneActionListsInto(*copy);
    return copy;
}

void CKestoAnimatorOnCollide::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    out->appendEnum("TestArea", literalOf(testAreaLiterals, 2, TestArea), testAreaLiterals);
    // Only the measure of the current area is written, which is why readAttributes asks whether
    // each one is there.
    if (TestArea == AREA_SPHERE)
        out->appendFloat("Distance", Distance);
    if (TestArea == AREA_BOX)
        out->appendVector3d("Size", Size);
    out->appendEnum("Near to what", literalOf(nearToWhatLiterals, 2, NearToWhat), nearToWhatLiterals);
    if (NearToWhat == A_SCENE_NODE) {
        SQBNodeReference reference;
        reference.id = OtherNodeId;
        writeNodeReferenceAttribute(out, "Near to which SceneNode", reference, sceneManager(), otherNodeForm());
    }
    out->appendEnum("Triggered when", literalOf(triggeredWhenLiterals, 2, TriggeredWhen), triggeredWhenLiterals);
    writeActionListAttribute(out, "Action", SLOT_ACTION);
}

void CKestoAnimatorOnCollide::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    TestArea = in->fetchEnumIndex("TestArea", testAreaLiterals);
    // An absent attribute keeps the present value. The sign is dropped because no distance is
    // below a negative radius, so the area could never be entered.
    if (TestArea == AREA_SPHERE && in->contains("Distance"))
        Distance = std::fabs(in->fetchFloat("Distance"));
    // A negative component would put the lower bound above the upper one in isInside and leave the
    // box empty.
    if (TestArea == AREA_BOX && in->contains("Size"))
        Size = absolute(in->fetchVector3d("Size"));
    NearToWhat = in->fetchEnumIndex("Near to what", nearToWhatLiterals);
    SQBNodeReference reference;
    // writeAttributes leaves the reference out when the camera is the other node, so the current
    // id goes in as the starting value.
    reference.id = OtherNodeId;
    readNodeReferenceAttribute(in, "Near to which SceneNode", reference, sceneManager(), otherNodeForm());
    OtherNodeId = reference.id;
    TriggeredWhen = in->fetchEnumIndex("Triggered when", triggeredWhenLiterals);
    readActionListAttribute(in, "Action", SLOT_ACTION);
}

void CKestoAnimatorOnCollide::writeBlock(CKestoSerializer* writer)
{
    // Unlike the attributes, the block holds Distance and the node id in all cases; only Size
    // depends on the area, announced by the flag before it.
    writer->writeInt(TriggeredWhen);
    writer->writeInt(NearToWhat);
    writer->writeFloat(Distance);
    writer->writeInt(OtherNodeId);
    writer->writeInt(TestArea == AREA_BOX ? 1 : 0);
    if (TestArea == AREA_BOX)
        writer->writeVector3(Size);
    writeActionListBlock(writer, SLOT_ACTION);
}

void CKestoAnimatorOnCollide::readBlock(CKestoDeserializer* reader)
{
    TriggeredWhen = reader->readInt();
    NearToWhat = reader->readInt();
    Distance = reader->readFloat();
    OtherNodeId = reader->readInt();
    const s32 boxFlag = reader->readInt();
    // Size is in the stream only when the flag was written as 1. Reading it otherwise would shift
    // the action list that follows.
    if (boxFlag & 1) {
        TestArea = AREA_BOX;
        Size = reader->readVector3();
    }
    readActionListBlock(reader, SLOT_ACTION);
}

void CKestoAnimatorOnCollide::drawAid(video::IVideoDriver* driver, ISceneNode* node, video::SColor colour)
{
    if (!driver || !node)
        return;
    video::SMaterial material;
    // With lighting off the lines appear in the given colour, whatever lights the scene has.
    material.Lighting = false;
    driver->setCurrentMaterial(material);
    if (TestArea == AREA_SPHERE) {
        // The circle points are computed in world coordinates, so the world matrix must be the
        // identity; the node's own would move them twice.
        driver->setMatrix(video::ETS_WORLD, core::matrix4());
        const core::vector3df centre = node->worldPosition();
        const core::vector3df axes[3][2] = {{core::vector3df(1, 0, 0), core::vector3df(0, 0, 1)},
                                            {core::vector3df(0, 1, 0), core::vector3df(0, 0, 1)},
                                            {core::vector3df(1, 0, 0), core::vector3df(0, 1, 0)}};
        for (const auto& plane : axes) {
            core::vector3df previous = centre + plane[0] * Distance;
            // Sixteen chords of 22.5 degrees make up each circle. Step 4 lands on the second axis,
            // and step 16 returns to the starting point and closes it.
            for (s32 i = 1; i <= 16; ++i) {
                const f32 a = static_cast<f32>(TWO_PI * i / 16);
                const core::vector3df next =
                    centre + plane[0] * (Distance * std::cos(a)) + plane[1] * (Distance * std::sin(a));
                driver->drawLine3D(previous, next, colour);
                previous = next;
            }
        }
    } else if (TestArea == AREA_BOX) {
        // Here the node's transformation is set instead, so the box appears turned and scaled just
        // as isInside tests it.
        driver->setMatrix(video::ETS_WORLD, node->absoluteTransformation());
        driver->drawBox3D(core::aabbox3df(-Size / 2.0f, Size / 2.0f), colour);
    }
}

} // namespace ulx::scene
