/*
 * Turns elapsed time into a point on a segment and gives it to the node as its position or to a
 * camera as its target. The constructor and both readers end in recomputeDerived, because every
 * step relies on the direction and speed worked out there. animateNode places the node first, then
 * in bullet mode lets findImpact test the new place. On an impact or at the end it records the
 * point, runs the list, queues the deletion and detaches, in that order.
 */
#include "player/behaviours/CKestoAnimatorFlyStraight.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/IQBActionHandler.h"
#include "player/behaviours/CKestoAnimatorGameAI.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ESceneNodeTypes.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "scene/ulxSceneNodeUtils.h"
#include "video/IVideoDriver.h"
#include "video/SMaterial.h"

#include <cmath>

namespace ulx::scene {

CKestoAnimatorFlyStraight::CKestoAnimatorFlyStraight(const core::vector3df& start, const core::vector3df& end,
                                                     u32 timeForWayMs, bool loop, u32 startMs, bool removeWhenDone,
                                                     bool moveTarget, bool deleteNodeAtEnd,
                                                     ISceneManager* sceneManager)
    : CKestoAnimatorBase(sceneManager, 1), Start(start), End(end), StartMs(startMs), TimeForWayMs(timeForWayMs),
      Loop(loop), RemoveWhenDone(removeWhenDone), MoveTarget(moveTarget), DeleteNodeAtEnd(deleteNodeAtEnd)
{
    recomputeDerived();
}

void CKestoAnimatorFlyStraight::recomputeDerived()
{
    // Length is taken before Direction is normalised, or it would come out as 1. From (0, 0, 0) to
    // (300, 0, 0) in 2000 ms gives Length 300, Direction (1, 0, 0) and Speed 0.15 units per ms.
    // Call this after any change to Start, End or TimeForWayMs.
    Direction = End - Start;
    Length = static_cast<f32>(Direction.length());
    Direction.normalize();
    // A flight of no time has no speed; it stays at its start when looping.
    Speed = TimeForWayMs ? Length / static_cast<f32>(TimeForWayMs) : 0.0f;
}

void CKestoAnimatorFlyStraight::animateNode(ISceneNode* node, u32 timeMs)
{
    if (!node)
        return;
    // Unsigned, so the difference stays right when the millisecond clock wraps past its 32-bit
    // limit.
    const u32 elapsed = timeMs - StartMs;
    core::vector3df pos;
    bool ended = false;
    // A 300 unit flight of 2000 ms is 75 units along at 500 ms, and again at 2500 ms when looping.
    // From 2000 ms on, a single flight takes End itself, free of rounding.
    if (Loop || elapsed < TimeForWayMs) {
        // fmod by 0 is NaN: a looping flight of no time stays at its start.
        const f32 along = TimeForWayMs ? std::fmod(static_cast<f32>(elapsed), static_cast<f32>(TimeForWayMs)) * Speed
                                       : 0.0f;
        pos = Start + Direction * along;
    } else {
        pos = End;
        ended = true;
    }
    if (!MoveTarget) {
        node->setPositionRaw(pos);
    } else if (node->typeId() == ESNT_CAMERA || node->typeId() == EKNT_CAMERA) {
        if (auto* camera = dynamic_cast<ICameraSceneNode*>(node))
            camera->setTarget(pos);
    }

    // findImpact deals the damage itself and is asked before `ended`, so a bullet that reaches its
    // end inside a character still hurts it. The step at StartMs makes no test.
    if (!((BulletMode && timeMs != StartMs && findImpact(node)) || ended))
        return;
    ISceneManager* manager = sceneManager();
    // Stored before the list runs, so that its actions can already read the point.
    if (manager)
        if (io::IAttributes* parameters = manager->parameters())
            parameters->storeVector3d("BulletPositionImpact", node->position());
    // The test for a limit below 1 comes first, so the cast only sees positive limits.
    if (actionList(SLOT_IMPACT) && (ImpactTimeLimitMs < 1 || static_cast<u32>(ImpactTimeLimitMs) >= elapsed))
        runActionList(SLOT_IMPACT, node);
    if (DeleteNodeAtEnd && manager)
        manager->queueNodeDeletion(node, 0);
    if (RemoveWhenDone)
        // The node's reference may be the last one: nothing after this.
        node->removeAnimator(this);
}

bool CKestoAnimatorFlyStraight::findImpact(ISceneNode* node)
{
    ISceneManager* manager = sceneManager();
    if (!manager)
        return false;
    // The node was moved just before this call; its world box must follow the new position.
    node->updateAbsoluteTransformation();
    const core::aabbox3df bullet = node->worldBoundingBox();
    core::array<ISceneNode*> characters;
    collectNodesWithAnimatorType(manager, characters, EKAT_GAME_AI, nullptr, Shooter);
    for (ISceneNode* other : characters) {
        auto* character = dynamic_cast<CKestoAnimatorGameAI*>(other->animatorOfType(EKAT_GAME_AI));
        if (!character || !character->isAlive())
            continue;
        const core::aabbox3df box = other->worldBoundingBox();
        // Boxes that merely touch count as a hit: 9 to 11 against 11 to 15 overlaps on that axis.
        // All three axes must overlap.
        if (box.Maximum.X >= bullet.Minimum.X && box.Minimum.X <= bullet.Maximum.X &&
            box.Maximum.Y >= bullet.Minimum.Y && box.Minimum.Y <= bullet.Maximum.Y &&
            box.Maximum.Z >= bullet.Minimum.Z && box.Minimum.Z <= bullet.Maximum.Z) {
            // applyDamage can run the character's hit or die list, which may change the scene, so
            // the search stops here and leaves the other collected nodes alone.
            character->applyDamage(Damage, other);
            return true;
        }
    }
    return false;
}

void CKestoAnimatorFlyStraight::drawAid(video::IVideoDriver* driver, ISceneNode* node, video::SColor colour)
{
    (void)node;
    if (!driver)
        return;
    // Start and End are drawn as they are, so the matrix left by earlier drawing must be replaced.
    driver->setMatrix(video::ETS_WORLD, core::matrix4());
    video::SMaterial material;
    material.Lighting = false;
    driver->setCurrentMaterial(material);
    driver->drawLine3D(Start, End, colour);
}

void CKestoAnimatorFlyStraight::setBulletMode(ISceneNode* shooter, s32 damage)
{
    BulletMode = true;
    // A plain pointer; no reference is taken.
    Shooter = shooter;
    Damage = damage;
}

void CKestoAnimatorFlyStraight::setImpactActionList(IQBActionHandler* list, s32 timeLimitMs)
{
    setActionList(SLOT_IMPACT, list);
    ImpactTimeLimitMs = timeLimitMs;
}

ISceneNodeAnimator* CKestoAnimatorFlyStraight::clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved)
{
    (void)node;
    (void)sceneManager;
    (void)reserved;
    // The copy keeps StartMs and so flies in step with this one. Bullet mode, shooter, damage and
    // the impact list are not carried over.
    return new CKestoAnimatorFlyStraight(Start, End, TimeForWayMs, Loop, StartMs, RemoveWhenDone, MoveTarget, true,
                                         nullptr);
}

s32 CKestoAnimatorFlyStraight::typeId() const
{
    return EKAT_FLY_STRAIGHT;
}

void CKestoAnimatorFlyStraight::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    out->appendVector3d("Start", Start);
    out->appendVector3d("End", End);
    out->appendInt("TimeForWay", static_cast<s32>(TimeForWayMs));
    out->appendBool("Loop", Loop);
}

void CKestoAnimatorFlyStraight::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    Start = in->fetchVector3d("Start");
    End = in->fetchVector3d("End");
    TimeForWayMs = static_cast<u32>(in->fetchInt("TimeForWay"));
    Loop = in->fetchBool("Loop");
    recomputeDerived();
}

void CKestoAnimatorFlyStraight::writeBlock(CKestoSerializer* writer)
{
    // The block has no names: readBlock must take the same values in the same order and widths.
    writer->writeVector3(Start);
    writer->writeVector3(End);
    writer->writeInt(static_cast<s32>(TimeForWayMs));
    writer->writeByte(Loop ? 1 : 0);
}

void CKestoAnimatorFlyStraight::readBlock(CKestoDeserializer* reader)
{
    Start = reader->readVector3();
    End = reader->readVector3();
    TimeForWayMs = static_cast<u32>(reader->readInt());
    Loop = reader->readByte() != 0;
    recomputeDerived();
}

} // namespace ulx::scene
