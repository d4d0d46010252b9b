#pragma once
// The straight flight (101): moves its node, or a camera's target, from a
// start to an end point in a given time, once or looping. At the end (or,
// for a bullet, on impact) it records the impact point, runs its impact
// list, queues its node for deletion and removes itself, as it is told.

#include "foundation/core/vector3d.h"
#include "player/behaviours/CKestoAnimatorBase.h"

namespace ulx::scene {

class CKestoAnimatorFlyStraight : public CKestoAnimatorBase
{
public:
    CKestoAnimatorFlyStraight(const core::vector3df& start, const core::vector3df& end, u32 timeForWayMs, bool loop,
                              u32 startMs, bool removeWhenDone, bool moveTarget, bool deleteNodeAtEnd,
                              ISceneManager* sceneManager);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;
    // One line from start to end, in world space.
    void drawAid(video::IVideoDriver* driver, ISceneNode* node, video::SColor colour) override;

    void setBulletMode(ISceneNode* shooter, s32 damage);
    // Held with a reference; runs when the limit is below 1 or at least the
    // flight's elapsed time.
    void setImpactActionList(IQBActionHandler* list, s32 timeLimitMs);
    // Whether the node's world box touches that of a living game character
    // other than the shooter; the first one found takes the damage.
    bool findImpact(ISceneNode* node);

    const core::vector3df& start() const { return Start; }
    const core::vector3df& end() const { return End; }
    u32 timeForWay() const { return TimeForWayMs; }
    bool loop() const { return Loop; }
    bool bulletMode() const { return BulletMode; }
    ISceneNode* shooter() const { return Shooter; }
    s32 damage() const { return Damage; }
    s32 impactTimeLimit() const { return ImpactTimeLimitMs; }

private:
    enum { SLOT_IMPACT = 0 };

    void recomputeDerived();

    core::vector3df Start;
    core::vector3df End;
    core::vector3df Direction;
    f32 Length = 0;
    f32 Speed = 0;
    u32 StartMs;
    u32 TimeForWayMs;
    bool Loop;
    bool RemoveWhenDone;
    bool MoveTarget;
    bool DeleteNodeAtEnd;
    s32 ImpactTimeLimitMs = 0;
    bool BulletMode = false;
    ISceneNode* Shooter = nullptr;
    s32 Damage = 0;
};

} // namespace ulx::scene
