/*
 * Ties a scene node to a rigid body in the physics world. The first frame step builds the body
 * from the node's place, scale and offset; from then on the body leads, and each step writes its
 * place back to the node with the offset undone. The same step may run the action list for a
 * contact the body has recorded. The world and this behaviour hold separate references to the
 * body: nodeRemoved takes it out of the world, the destructor only gives up the behaviour's own
 * reference.
 */
#include "player/behaviours/CKestoAnimatorRigidPhysicsBody.h"

#include "foundation/core/ulxMath.h"
#include "foundation/io/IAttributes.h"
#include "player/CBulletBody.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/IPhysicsSimulation.h"
#include "player/IQBActionHandler.h"
#include "player/IQBControlInterface.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/behaviours/QBVariableActionSupport.h"
#include "scene/ISceneNode.h"
#include "video/IVideoDriver.h"
#include "video/SMaterial.h"

#include <algorithm>
#include <cmath>

namespace ulx::scene {

namespace {

constexpr f64 TWO_PI = 6.283185307179586;

const char* literalOf(const char* const* literals, s32 count, s32 value)
{
    // A value outside the table, such as -1, falls back to the first name instead of reading past
    // the array.
    return literals[value >= 0 && value < count ? value : 0];
}

physics::IPhysicsSimulation* currentPhysicsWorld()
{
    // Looked up afresh on each call rather than kept, so callers must handle null each time.
    IQBControlInterface* control = qbControlInterface();
    return control ? control->getPhysicsWorld() : nullptr;
}

core::matrix4 rotationOfDegrees(const core::vector3df& degrees)
{
    core::matrix4 m;
    m.setRotationRadians(degrees * static_cast<f32>(core::degreesToRadians));
    return m;
}

core::matrix4 translationOf(const core::vector3df& offset)
{
    core::matrix4 m;
    m.setTranslation(offset);
    return m;
}

// `segments` lines around the centre in the plane of the two axes, with
// radii along each.
void drawEllipse(video::IVideoDriver* driver, const core::vector3df& centre, const core::vector3df& u,
                 const core::vector3df& v, s32 segments, video::SColor colour)
{
    // With 16 segments the step is 22.5 degrees; the last point lies at the full turn, back at
    // centre + u, which closes the ring.
    const f64 step = TWO_PI / segments;
    core::vector3df previous = centre + u;
    for (s32 i = 1; i <= segments; ++i) {
        const f32 a = static_cast<f32>(step * i);
        const core::vector3df next = centre + u * std::cos(a) + v * std::sin(a);
        driver->drawLine3D(previous, next, colour);
        previous = next;
    }
}

} // namespace

// The position in this table is the BodyType value, for writing and for reading by index, so
// entries must not be reordered.
const char* const CKestoAnimatorRigidPhysicsBody::bodyTypeLiterals[] = {"Sphere", "Box", "Cylinder", "Capsule",
                                                                        nullptr};

CKestoAnimatorRigidPhysicsBody::CKestoAnimatorRigidPhysicsBody(ISceneManager* sceneManager)
    : CKestoAnimatorBase(sceneManager, 1)
{
}

CKestoAnimatorRigidPhysicsBody::~CKestoAnimatorRigidPhysicsBody()
{
    // Covers a body that nodeRemoved did not release, for instance because no world was available
    // then.
    if (Body)
        Body->releaseReference();
}

s32 CKestoAnimatorRigidPhysicsBody::typeId() const
{
    return EKAT_RIGID_PHYSICS_BODY;
}

core::matrix4 CKestoAnimatorRigidPhysicsBody::offsetOf(const ISceneNode* node) const
{
    // The place this is multiplied onto carries no scale, so the offset is scaled here: (0, 1, 0)
    // on a node of scale 2 becomes (0, 2, 0).
    const core::vector3df scale = node ? node->scale() : core::vector3df(1, 1, 1);
    return translationOf(AdditionalPosition * scale) * rotationOfDegrees(AdditionalRotation);
}

core::matrix4 CKestoAnimatorRigidPhysicsBody::bodyPlaceOf(const ISceneNode* node) const
{
    core::matrix4 place;
    if (node) {
        // Built from rotation and position alone, which keeps scale out of the body's place;
        // createBody applies scale to the shape instead.
        place = rotationOfDegrees(node->absoluteTransformation().rotationDegrees());
        place.setTranslation(node->worldPosition());
    }
    return place * offsetOf(node);
}

core::matrix4 CKestoAnimatorRigidPhysicsBody::aidTransformationOf(const ISceneNode* node) const
{
    core::matrix4 world;
    if (node)
        world = node->absoluteTransformation();
    // The full node transformation already scales what follows it, so the offset goes in unscaled,
    // unlike in offsetOf.
    return world * translationOf(AdditionalPosition) * rotationOfDegrees(AdditionalRotation);
}

void CKestoAnimatorRigidPhysicsBody::createBody(ISceneNode* node)
{
    // Set before anything can fail, so a missing world or a refused body is not tried again on
    // every frame.
    Created = true;
    physics::IPhysicsSimulation* world = currentPhysicsWorld();
    if (!world)
        return;
    // bodyPlaceOf reads the absolute transformation, which must be current before the body is
    // placed.
    node->updateAbsoluteTransformation();
    // A Size of (20, 20, 20) on a node scaled (2, 1, 1) gives a shape of (40, 20, 20).
    const core::vector3df shape = Size * node->scale();
    const core::matrix4 place = bodyPlaceOf(node);
    const core::vector3df position = place.translation();
    const core::vector3df rotation = place.rotationDegrees();
    // The world keeps its own reference; this one is the behaviour's. A
    // world that refuses the values gives none, and the node stays put.
    Body = world->createBody(BodyType, position.X, position.Y, position.Z, rotation.X, rotation.Y, rotation.Z,
                             shape.X, shape.Y, shape.Z, Density, true);
    if (!Body)
        return;
    Body->addReference();
    // The body sits at node place times offset, so the inverse leads back to the node: with an
    // offset of 2 up and no rotation, a body at height 7 puts the node at 5.
    offsetOf(node).computeInverse(Offset);
}

void CKestoAnimatorRigidPhysicsBody::animateNode(ISceneNode* node, u32 timeMs)
{
    if (!node)
        return;
    if (node != targetNode())
        setTargetNode(node);
    if (!Created)
        createBody(node);
    // Also the state after nodeRemoved: Created stays true, so no second body is made.
    if (!Body)
        return;
    const core::matrix4 m = Body->transformation() * Offset;
    node->setPositionRaw(m.translation());
    node->setRotationRaw(m.rotationDegrees());

    if (!DoActionOnImpact || !actionList(SLOT_ACTION) || Body->lastContactTime() == 0)
        return;
    // With a last run at 1000 and an interval of 500, a contact at 1500 is held back and one at
    // 1501 passes. A zero in either field lifts the limit.
    const bool intervalPassed = LastTriggerMs == 0 || TriggerMaximalEveryMs == 0 ||
                                timeMs > LastTriggerMs + static_cast<u32>(TriggerMaximalEveryMs);
    // A threshold of practically zero lets any contact through; otherwise the impulse must be
    // greater, so 5 does not pass a threshold of 5.
    const bool hardEnough = core::equalsWithin(MinimalForceToTrigger, 0.0f, 1e-6f) ||
                            Body->lastContactImpulse() > MinimalForceToTrigger;
    // Held across the list, which may take the node and with it this
    // behaviour away.
    physics::CBulletBody* body = Body;
    body->addReference();
    if (intervalPassed && hardEnough) {
        // Stamped before the list, after which this object may be gone; the lines below use only
        // the local pointer for the same reason.
        LastTriggerMs = timeMs;
        runActionList(SLOT_ACTION, node);
    }
    // Cleared even when the interval or the force held the list back, so a contact is judged once
    // and not saved for a later frame.
    body->setLastContactTime(0);
    body->releaseReference();
}

void CKestoAnimatorRigidPhysicsBody::nodeRemoved()
{
    if (!Body)
        return;
    physics::IPhysicsSimulation* world = currentPhysicsWorld();
    if (!world)
        return;
    // Taken out of the world while the behaviour's reference still keeps the body alive.
    world->removeBody(Body);
    Body->releaseReference();
    Body = nullptr;
}

void CKestoAnimatorRigidPhysicsBody::setLinearVelocity(f32 x, f32 y, f32 z)
{
    // Without a body the velocity is dropped, not kept for one made later.
    if (Body)
        Body->setLinearVelocity(x, y, z);
}

ISceneNodeAnimator* CKestoAnimatorRigidPhysicsBody::clone(ISceneNode* node, ISceneManager* sceneManager,
                                                          void* reserved)
{
    (void)node;
    (void)reserved;
    // The body, its inverse offset and the last trigger time are not copied, since the copy has to
    // build a body for its own node.
    auto* copy = new CKestoAnimatorRigidPhysicsBody(sceneManager ? sceneManager : this->sceneManager());
    copy->BodyType = BodyType;
    copy->Density = Density;
    copy->AdditionalRotation = AdditionalRotation;
    copy->AdditionalPosition = AdditionalPosition;
    copy->Size = Size;
    copy->DoActionOnImpact = DoActionOnImpact;
    copy->TriggerMaximalEveryMs = TriggerMaximalEveryMs;
    copy->MinimalForceToTrigger = MinimalForceToTrigger;
    cloneActionListsInto(*copy);
    return copy;
}

void CKestoAnimatorRigidPhysicsBody::writeAttributes(io::IAttributes* out,
                                                     io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    out->appendEnum("BodyType", literalOf(bodyTypeLiterals, 4, BodyType), bodyTypeLiterals);
    out->appendFloat("Density", Density);
    // Only the numbers that matter to the shape are written, under names that readAttributes looks
    // for one by one.
    switch (BodyType) {
    case BODY_SPHERE:
        out->appendFloat("Radius", Size.X);
        break;
    case BODY_CYLINDER:
    case BODY_CAPSULE:
    case 4:
        out->appendFloat("Radius", Size.X);
        out->appendFloat("Height", Size.Y);
        break;
    default:
        out->appendVector3d("Size", Size);
        break;
    }
    out->appendVector3d("AdditionalPosition", AdditionalPosition);
    out->appendVector3d("AdditionalRotation", AdditionalRotation);
    out->appendBool("DoActionOnImpact", DoActionOnImpact);
    if (DoActionOnImpact) {
        writeActionListAttribute(out, "Action", SLOT_ACTION);
        out->appendInt("TriggerMaximalEveryMs", TriggerMaximalEveryMs);
        out->appendFloat("MinimalForceToTrigger", MinimalForceToTrigger);
    }
}

void CKestoAnimatorRigidPhysicsBody::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    BodyType = in->fetchEnumIndex("BodyType", bodyTypeLiterals);
    // The lower bound keeps the density above zero: an entry of 0 becomes 0.00001.
    Density = std::clamp(in->fetchFloat("Density"), 0.00001f, 1000000.0f);
    // Size wins over Radius, and Height must come after both because it replaces Y alone: radius 3
    // and height 8 give (3, 8, 3). With none of them present the old Size stays.
    if (in->contains("Size")) {
        Size = in->fetchVector3d("Size");
    } else if (in->contains("Radius")) {
        const f32 radius = in->fetchFloat("Radius");
        Size = core::vector3df(radius, radius, radius);
    }
    if (in->contains("Height"))
        Size.Y = in->fetchFloat("Height");
    AdditionalPosition = in->fetchVector3d("AdditionalPosition");
    AdditionalRotation = in->fetchVector3d("AdditionalRotation");
    DoActionOnImpact = in->fetchBool("DoActionOnImpact");
    // writeAttributes leaves out the rest when this is off, so the present list and limits are
    // kept.
    if (!DoActionOnImpact)
        return;
    readActionListAttribute(in, "Action", SLOT_ACTION);
    if (in->contains("TriggerMaximalEveryMs"))
        TriggerMaximalEveryMs = std::max(0, in->fetchInt("TriggerMaximalEveryMs"));
    if (in->contains("MinimalForceToTrigger"))
        MinimalForceToTrigger = std::max(0.0f, in->fetchFloat("MinimalForceToTrigger"));
}

void CKestoAnimatorRigidPhysicsBody::writeBlock(CKestoSerializer* writer)
{
    // The block has one fixed layout whatever the shape or the impact setting, so readBlock can
    // take every field without testing for it.
    writer->writeInt(BodyType);
    writer->writeFloat(Density);
    writer->writeVector3(AdditionalPosition);
    writer->writeVector3(AdditionalRotation);
    writer->writeVector3(Size);
    writer->writeInt(0);
    writer->writeByte(DoActionOnImpact ? 1 : 0);
    writeActionListBlock(writer, SLOT_ACTION);
    writer->writeInt(TriggerMaximalEveryMs);
    writer->writeFloat(MinimalForceToTrigger);
}

void CKestoAnimatorRigidPhysicsBody::readBlock(CKestoDeserializer* reader)
{
    // As stored: the world judges density and size when it makes the body.
    BodyType = reader->readInt();
    Density = reader->readFloat();
    AdditionalPosition = reader->readVector3();
    AdditionalRotation = reader->readVector3();
    Size = reader->readVector3();
    reader->readInt();
    DoActionOnImpact = reader->readByte() != 0;
    readActionListBlock(reader, SLOT_ACTION);
    TriggerMaximalEveryMs = reader->readInt();
    MinimalForceToTrigger = reader->readFloat();
}

void CKestoAnimatorRigidPhysicsBody::drawAid(video::IVideoDriver* driver, ISceneNode* node, video::SColor colour)
{
    if (!driver || !node)
        return;
    video::SMaterial material;
    material.Lighting = false;
    driver->setCurrentMaterial(material);
    // The points below are in the node's own coordinates, so this matrix must be set before any
    // line is drawn.
    driver->setMatrix(video::ETS_WORLD, aidTransformationOf(node));
    const core::vector3df half = Size / 2.0f;
    const core::vector3df origin(0, 0, 0);
    // All three radii come from X, so Y and Z of Size do not distort the round outlines; the box
    // uses half itself.
    const core::vector3df x(half.X, 0, 0), y(0, half.X, 0), z(0, 0, half.X);
    switch (BodyType) {
    case BODY_SPHERE:
        drawEllipse(driver, origin, x, z, 16, colour);
        drawEllipse(driver, origin, y, z, 16, colour);
        drawEllipse(driver, origin, x, y, 16, colour);
        break;
    case BODY_BOX:
        driver->drawBox3D(core::aabbox3df(-half, half), colour);
        break;
    case BODY_CYLINDER: {
        const core::vector3df low(0, -half.Y, 0), high(0, half.Y, 0);
        drawEllipse(driver, low, x, z, 8, colour);
        drawEllipse(driver, high, x, z, 8, colour);
        for (s32 i = 0; i < 8; ++i) {
            // Steps of 45 degrees hit the corners of the two 8-segment rings, so each upright
            // joins rim to rim.
            const f32 a = static_cast<f32>(TWO_PI * i / 8);
            const core::vector3df rim = x * std::cos(a) + z * std::sin(a);
            driver->drawLine3D(low + rim, high + rim, colour);
        }
        break;
    }
    // Takes the capsule and every value without a case of its own: three ellipses, half.Y tall and
    // half.X wide from the centre.
    default: {
        const core::vector3df tall(0, half.Y, 0);
        drawEllipse(driver, origin, x, z, 16, colour);
        drawEllipse(driver, origin, tall, z, 16, colour);
        drawEllipse(driver, origin, x, tall, 16, colour);
        break;
    }
    }
}

} // namespace ulx::scene
