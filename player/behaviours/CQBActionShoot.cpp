/*
 * Fires one shot: execute() picks a shooter and a line, stretches the line to the weapon range and
 * shortens it at the world. From there a direct hit damages the nearest living character, while
 * bullet mode sends a cloned node along the line and leaves damage and impact actions to its
 * flight animator. The helpers change the line in place, so later steps depend on earlier ones.
 * ImpactList is null or holds a reference. The attribute pair leaves out fields that do not apply,
 * and the block pair marks its optional parts with flag bits.
 */
#include "player/behaviours/CQBActionShoot.h"

#include "foundation/core/CMatrix4.h"
#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/IQBActionHandler.h"
#include "player/KestoNumbers.h"
#include "player/behaviours/CKestoAnimatorFlyStraight.h"
#include "player/behaviours/CKestoAnimatorGameAI.h"
#include "player/behaviours/CKestoAnimatorOnClick.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/behaviours/QBNodeReference.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "scene/ulxSceneNodeUtils.h"

#include <cmath>
#include <limits>

namespace ulx {

namespace {

using scene::CKestoAnimatorGameAI;

const char* const bulletNodeHead[] = {"", "<select>", nullptr};
const char* const shooterHead[] = {"<select>", "[the current AI or camera]", nullptr};

// The form is built on the first call and shared by reading and writing, so both treat the
// reserved entries alike.
const SQBNodeReferenceForm& bulletNodeForm()
{
    static const SQBNodeReferenceForm form{bulletNodeHead, -1, 0, EQBNRR_KEEP_WHEN_NAMED};
    return form;
}

const SQBNodeReferenceForm& shooterForm()
{
    static const SQBNodeReferenceForm form{shooterHead, -1, 1, EQBNRR_KEEP_WHEN_NAMED};
    return form;
}

// Gives null for a null node as well as for one without a game AI animator, so callers test just
// the result. The pointer is borrowed and not released.
CKestoAnimatorGameAI* characterOf(scene::ISceneNode* node)
{
    return node ? dynamic_cast<CKestoAnimatorGameAI*>(node->animatorOfType(scene::EKAT_GAME_AI)) : nullptr;
}

core::vector3df unitOf(const core::line3d& line)
{
    core::vector3df direction = line.vector();
    direction.normalize();
    return direction;
}

// Keeps the start and the direction and replaces the length: a line from (0,0,0) to (0,0,5)
// stretched to 1000 ends at (0,0,1000).
void stretchTo(core::line3d& line, f32 length)
{
    line.End = line.Start + unitOf(line) * length;
}

// The first character's world selector shortens the line to its first hit.
void worldClip(scene::ISceneManager* sceneManager, core::line3d& line, const core::array<scene::ISceneNode*>& characters,
               f32 range)
{
    // The selector comes from a character, so without characters in the scene, or without a
    // selector on the first one, the line keeps its full length.
    if (characters.empty())
        return;
    CKestoAnimatorGameAI* first = characterOf(characters[0]);
    scene::ITriangleSelector* selector = first ? first->worldSelector() : nullptr;
    if (!selector)
        return;
    // The end moves only for a hit nearer than the range: with a range of 1000 and a hit at 240,
    // the line ends 240 from its start.
    const f32 distance = scene::CKestoAnimatorOnClick::worldHitDistance(sceneManager, line, selector);
    if (distance < range)
        line.End = line.Start + unitOf(line) * distance;
}

// The nearest living character on the line other than the shooter; the
// line then ends at its hit point.
scene::ISceneNode* nearestHit(scene::ISceneManager* sceneManager, core::line3d& line,
                              const core::array<scene::ISceneNode*>& characters, f32 range,
                              const scene::ISceneNode* shooter)
{
    scene::ISceneNode* best = nullptr;
    // Starting at the range makes a hit at exactly that distance a miss. The comparison below is
    // strict too, so of two characters equally far away the earlier one in the array wins.
    f32 bestDistance = range;
    for (scene::ISceneNode* node : characters) {
        if (node == shooter)
            continue;
        CKestoAnimatorGameAI* character = characterOf(node);
        if (!character || !character->isAlive())
            continue;
        f32 distance = 0;
        if (scene::CKestoAnimatorOnClick::rayTest(sceneManager, node, line, false, false, nullptr, &distance) &&
            distance < bestDistance) {
            best = node;
            bestDistance = distance;
        }
    }
    // Shortened only after the loop, so each character is tested against the same line. Without a
    // hit the line is unchanged.
    if (best)
        line.End = line.Start + unitOf(line) * bestDistance;
    return best;
}

// A value outside 0 to count - 1 falls back to the first literal, which also keeps the closing
// null of the table from being returned.
const char* literalOf(const char* const* literals, s32 count, s32 value)
{
    return literals[value >= 0 && value < count ? value : 0];
}

} // namespace

const char* const CQBActionShoot::bulletModeLiterals[] = {"Directly hit, no bullet",
                                                          "Use a scene node clone as bullet", nullptr};

CQBActionShoot::~CQBActionShoot()
{
    if (ImpactList)
        ImpactList->releaseReference();
}

void CQBActionShoot::setImpactList(IQBActionHandler* list)
{
    holdActionList(ImpactList, list);
}

// Speed is in units per millisecond: a length of 1000 at 0.1 takes 10000 ms.
u32 CQBActionShoot::flightTimeMs(f32 length, f32 speed)
{
    // From a document the speed may be negative or tiny: a float beyond
    // the target type has no defined conversion.
    const f32 time = length / speed;
    // Written as a negated test so that NaN, as from 0 / 0, also ends up here; time <= 0 would let
    // it through.
    if (!(time > 0))
        return 0;
    // The bound is 2 to the power of 32, the first value a u32 cannot hold. The largest float
    // below it, 4294967040, still converts. An infinite time from a speed of zero is caught here
    // as well.
    if (time >= 4294967296.0f)
        return std::numeric_limits<u32>::max();
    return static_cast<u32>(time);
}

// Takes the whole weapon range, not the shortened line: at speed 0.1 a flight of 250 lasts 2500
// ms, while the limit for a range of 1000 is 10000 ms.
s32 CQBActionShoot::impactTimeLimitMs(f32 range, f32 speed)
{
    const f32 time = range / speed;
    if (!(time > 0))
        return 0;
    return truncateToIntSaturated(time);
}

IQBAction* CQBActionShoot::clone() const
{
    auto* copy = new CQBActionShoot();
    copy->BulletMode = BulletMode;
    copy->Damage = Damage;
    copy->BulletSpeed = BulletSpeed;
    copy->BulletNodeId = BulletNodeId;
    copy->WeaponRange = WeaponRange;
    copy->ShootFromNodeId = ShootFromNodeId;
    copy->ShootToCameraTarget = ShootToCameraTarget;
    copy->AdditionalRotation = AdditionalRotation;
    copy->Displacement = Displacement;
    if (IQBActionHandler* list = cloneActionList(ImpactList)) {
        // setImpactList() adds a reference of its own, so the one that came with the clone is
        // released and the copy remains the only holder.
        copy->setImpactList(list);
        list->releaseReference();
    }
    return copy;
}

void CQBActionShoot::replaceNodeId(s32 oldId, s32 newId)
{
    if (ShootFromNodeId == oldId)
        ShootFromNodeId = newId;
}

void CQBActionShoot::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    if (!node || !sceneManager)
        return;
    core::array<scene::ISceneNode*> characters;
    scene::collectNodesWithAnimatorType(sceneManager, characters, scene::EKAT_GAME_AI);

    // The initial line is never fired: each branch that sets a shooter also sets the line, and the
    // camera fallback replaces it otherwise.
    core::line3d line(0, 0, 0, 1, 1, 1);
    scene::ISceneNode* shooter = nullptr;
    if (ShootFromNodeId == -1) {
        CKestoAnimatorGameAI* character = characterOf(node);
        // The attack line is used only while the character is carrying out an attack. At other
        // times the shot falls through to the camera.
        if (character && character->isExecutingAttack()) {
            shooter = node;
            line = character->attackLine();
        }
    } else if (scene::ISceneNode* from = sceneManager->nodeById(ShootFromNodeId)) {
        shooter = from;
        // The displacement is added in the node's local space, before the transformation, so the
        // muzzle offset turns and scales with the node.
        core::vector3df start = from->localBoundingBox().center() + Displacement;
        from->absoluteTransformation().transformPointInPlace(start);
        scene::ICameraSceneNode* camera = sceneManager->activeCamera();
        if (ShootToCameraTarget && camera) {
            // The camera ray finds the point aimed at: it is cut at the world and then at the
            // nearest character, whose node is ignored here. The shot then runs from the muzzle
            // towards that point, so it converges on what the camera looks at even though it
            // starts elsewhere.
            core::line3d aim(camera->worldPosition(), camera->target());
            stretchTo(aim, WeaponRange);
            worldClip(sceneManager, aim, characters, WeaponRange);
            nearestHit(sceneManager, aim, characters, WeaponRange, shooter);
            line = core::line3d(start, aim.End);
        } else {
            core::matrix4 turn;
            // AdditionalRotation is kept in degrees. With no additional rotation the shot follows
            // the node's own X axis.
            turn.setRotationRadians(AdditionalRotation * static_cast<f32>(core::degreesToRadians));
            core::vector3df direction(1, 0, 0);
            (from->absoluteTransformation() * turn).rotateVector(direction);
            line = core::line3d(start, start + direction);
        }
    }
    // Reached for an idle or non-character node, and also when the chosen id is not in the scene.
    // The active camera then becomes the shooter; without one there is no shot.
    if (!shooter) {
        scene::ICameraSceneNode* camera = sceneManager->activeCamera();
        if (!camera)
            return;
        shooter = camera;
        line = core::line3d(camera->worldPosition(), camera->target());
    }
    // The sources give lines of unrelated lengths, one of them a single direction step, so the
    // range is applied here for all of them. It must come before the clip, which can only shorten.
    stretchTo(line, WeaponRange);
    worldClip(sceneManager, line, characters, WeaponRange);

    if (BulletMode == SCENE_NODE_CLONE) {
        scene::ISceneNode* bullet = BulletNodeId != -1 ? sceneManager->nodeById(BulletNodeId) : nullptr;
        if (!bullet)
            return;
        // The parent owns the clone.
        scene::ISceneNode* copy = bullet->clone(sceneManager->rootNode(), sceneManager, nullptr);
        if (!copy)
            return;
        copy->setPositionRaw(line.Start);
        copy->updateAbsoluteTransformation();
        // The clone takes over the state of its template, which may be hidden.
        copy->setVisible(true);
        // With the template's id on the clone, a later nodeById(BulletNodeId) could find a flying
        // bullet instead of the template.
        copy->setId(-1);
        copy->setNameText("");
        copy->setRotationRaw(line.vector().directionToRotationDegrees());
        // A speed within 0.000001 of zero counts as 1, so a length of 250 then takes 250 ms
        // instead of dividing by almost nothing.
        const f32 speed = core::equalsWithin(BulletSpeed, 0.0f, 0.000001f) ? 1.0f : BulletSpeed;
        // The flight ends where the world stopped the line. Characters in between are not looked
        // for here.
        auto* flight = new scene::CKestoAnimatorFlyStraight(line.Start, line.End, flightTimeMs(line.length(), speed),
                                                            false, os::virtualTimeMs(), true, false, true,
                                                            sceneManager);
        // The shooter, damage and impact list are set before the animator is attached, so it is
        // complete when the node gets it.
        flight->setBulletMode(shooter, Damage);
        flight->setImpactActionList(ImpactList, impactTimeLimitMs(WeaponRange, speed));
        copy->addAnimator(flight);
        // Gives up the creating reference; from here on the bullet node keeps the flight alive.
        flight->releaseReference();
        return;
    }
    // A mode outside the enum fires nothing.
    if (BulletMode != DIRECT_HIT)
        return;
    scene::ISceneNode* hit = nearestHit(sceneManager, line, characters, WeaponRange, shooter);
    if (!hit)
        return;
    // nearestHit() has moved line.End to the hit point. It is stored before the damage is applied,
    // so whatever the damage sets off can already read it.
    if (io::IAttributes* parameters = sceneManager->parameters())
        parameters->storeVector3d("BulletPositionImpact", line.End);
    if (CKestoAnimatorGameAI* character = characterOf(hit))
        character->applyDamage(Damage, hit);
}

void CQBActionShoot::writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                                     io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->appendEnum("Bullet", literalOf(bulletModeLiterals, 2, BulletMode), bulletModeLiterals);
    // The bullet node, its speed and the impact list are written only in clone mode, so attributes
    // saved in direct mode do not carry them.
    if (BulletMode == SCENE_NODE_CLONE) {
        SQBNodeReference bullet;
        bullet.id = BulletNodeId;
        writeNodeReferenceAttribute(out, "Which SceneNode as Bullet", bullet, sceneManager, bulletNodeForm());
        out->appendFloat("BulletSpeed", BulletSpeed);
    }
    out->appendInt("Damage", Damage);
    out->appendFloat("WeaponRange", WeaponRange);
    if (BulletMode == SCENE_NODE_CLONE)
        writeActionListAttribute(out, "ActionOnImpact", ImpactList);
    SQBNodeReference from;
    from.id = ShootFromNodeId;
    writeNodeReferenceAttribute(out, "Shoot from which SceneNode", from, sceneManager, shooterForm());
    // The aiming fields depend on the node being found in the scene, not just on an id being set.
    // The rotation is left out when aiming at the camera target, as execute() ignores it then.
    if (from.nodeOfId(sceneManager)) {
        out->appendBool("Shoot to camera target", ShootToCameraTarget);
        if (!ShootToCameraTarget)
            out->appendVector3d("Additional Shoot Rotation", AdditionalRotation);
        out->appendVector3d("ShootPositionDisplacement", Displacement);
    }
}

void CQBActionShoot::readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                                    io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    // Read first, because the handling of the bullet node below depends on the mode.
    BulletMode = in->fetchEnumIndex("Bullet", bulletModeLiterals);
    if (in->contains("Which SceneNode as Bullet")) {
        SQBNodeReference bullet;
        bullet.id = BulletNodeId;
        // A name keeps the bullet only in bullet mode; a number always sets it.
        if (BulletMode != SCENE_NODE_CLONE &&
            decimalTextToIntSaturated(in->fetchString("Which SceneNode as Bullet").c_str()) < 10)
            bullet.id = -1;
        readNodeReferenceAttribute(in, "Which SceneNode as Bullet", bullet, sceneManager, bulletNodeForm());
        BulletNodeId = bullet.id;
    }
    if (in->contains("BulletSpeed"))
        BulletSpeed = in->fetchFloat("BulletSpeed");
    WeaponRange = in->fetchFloat("WeaponRange");
    Damage = in->fetchInt("Damage");
    readActionListAttribute(in, "ActionOnImpact", ImpactList);
    SQBNodeReference from;
    from.id = ShootFromNodeId;
    readNodeReferenceAttribute(in, "Shoot from which SceneNode", from, sceneManager, shooterForm());
    ShootFromNodeId = from.id;
    // For id -1 the two aiming settings keep their present values; the displacement below is read
    // regardless.
    if (ShootFromNodeId != -1) {
        if (in->contains("Shoot to camera target"))
            ShootToCameraTarget = in->fetchBool("Shoot to camera target");
        if (in->contains("Additional Shoot Rotation"))
            AdditionalRotation = in->fetchVector3d("Additional Shoot Rotation");
    }
    if (in->contains("ShootPositionDisplacement"))
        Displacement = in->fetchVector3d("ShootPositionDisplacement");
}

void CQBActionShoot::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(BulletMode);
    writer->writeInt(Damage);
    writer->writeFloat(BulletSpeed);
    writer->writeInt(BulletNodeId);
    writer->writeFloat(WeaponRange);
    // A displacement within 0.000001 of zero on all three axes is not stored.
    const bool displaced = !core::equalsWithin(Displacement.X, 0.0f, 0.000001f) ||
                           !core::equalsWithin(Displacement.Y, 0.0f, 0.000001f) ||
                           !core::equalsWithin(Displacement.Z, 0.0f, 0.000001f);
    // Each bit announces one optional part, in the order shooter, list, displacement. A shooter
    // and a displacement without a list give 1 + 4 = 5.
    const s32 flags = (ShootFromNodeId != -1 ? 1 : 0) | (ImpactList ? 2 : 0) | (displaced ? 4 : 0);
    writer->writeInt(flags);
    if (flags & 1) {
        writer->writeInt(ShootFromNodeId);
        writer->writeBool(ShootToCameraTarget);
        writer->writeVector3(AdditionalRotation);
    }
    if (flags & 2)
        writeNestedActionList(writer, ImpactList);
    if (flags & 4)
        writer->writeVector3(Displacement);
}

void CQBActionShoot::readBlock(CKestoDeserializer* reader)
{
    BulletMode = reader->readInt();
    Damage = reader->readInt();
    BulletSpeed = reader->readFloat();
    BulletNodeId = reader->readInt();
    WeaponRange = reader->readFloat();
    // Parts whose bit is clear take no space in the block, and their members stay as they were.
    const s32 flags = reader->readInt();
    if (flags & 1) {
        ShootFromNodeId = reader->readInt();
        ShootToCameraTarget = reader->readBool();
        AdditionalRotation = reader->readVector3();
    }
    // Any flag but 0 is followed by a list here.
    if ((flags & 2) && reader->readInt() != 0) {
        // The new list starts with one reference and holdActionList() adds another, so the release
        // below leaves this action as its holder.
        auto* list = new CQBActionHandler(nullptr, nullptr);
        list->readBlock(reader);
        holdActionList(ImpactList, list);
        list->releaseReference();
    }
    if (flags & 4)
        Displacement = reader->readVector3();
}

} // namespace ulx
