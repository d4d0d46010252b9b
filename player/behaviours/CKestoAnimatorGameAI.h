#pragma once
// The game character (behaviour 113): an actor that stands, patrols around
// its home or walks a path node, looks for other actors whose tags it
// attacks, walks up to the nearest one, attacks it within weapon range and
// in sight, takes damage and dies. It plays the stand, walk, attack and die
// ranges of an animated mesh node and turns its node smoothly. Four action
// lists: attack, activate (the first target), hit and die. The player hands
// it the scene's world selector for its sight test; the shoot action, the
// bullets, the scripts and the node variables reach it directly. Main
// thread only.

#include "foundation/core/line3d.h"
#include "foundation/core/ulxString.h"
#include "foundation/core/vector3d.h"
#include "player/behaviours/CKestoAnimatorBase.h"

namespace ulx::scene {

class ITriangleSelector;

class CKestoAnimatorGameAI : public CKestoAnimatorBase
{
public:
    enum EMode : s32 {
        MODE_PLAYER = 0,
        MODE_STAND_STILL = 1,
        MODE_RANDOMLY_PATROL = 2,
        MODE_WALK_ALONG_PATH = 3
    };
    enum EState : s32 {
        STATE_IDLE = 0,
        STATE_MOVING = 1,
        STATE_ATTACKING = 2,
        STATE_DEAD = 3
    };
    enum EAnimation : s32 {
        ANIMATION_STAND = 0,
        ANIMATION_WALK = 1,
        ANIMATION_ATTACK = 2,
        ANIMATION_DIE = 3
    };
    enum { SLOT_ATTACK = 0, SLOT_ACTIVATE = 1, SLOT_HIT = 2, SLOT_DIE = 3 };

    // "This is the Player", "Stand Still", "Randomly Patrol", "Walk along a
    // Path", then null.
    static const char* const modeLiterals[];

    // Takes a reference on the selector; attaches the node when one is
    // given. The defaults let the player's doubles be made empty.
    explicit CKestoAnimatorGameAI(ISceneManager* sceneManager = nullptr, ITriangleSelector* worldSelector = nullptr,
                                  ISceneNode* node = nullptr);
    ~CKestoAnimatorGameAI() override;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override;
    // Forgets the node, so the next step attaches it again with a new home.
    void restart() override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // Holds the new selector with a reference, releases the old one, and
    // counts the next step from now.
    virtual void setWorldSelector(ITriangleSelector* selector);
    // No reference for the caller.
    virtual ITriangleSelector* worldSelector() const { return WorldSelector; }

    // 0 means dead.
    virtual s32 health() const { return Health; }
    virtual void setHealth(s32 health) { Health = health; }
    // Units per second.
    virtual f32 movementSpeed() const { return MovementSpeed; }
    virtual void setMovementSpeed(f32 speed) { MovementSpeed = speed; }
    // Lowers the health (not below 0) as a hit on `node`, the character's
    // node, and runs the hit or the die list; nothing for a null node or a
    // dead character. A negative damage heals, up to the int range.
    virtual void applyDamage(s32 damage, ISceneNode* node);

    // The script commands "cancel", "moveto" and "attack" for `node`.
    virtual void cancelCommand(ISceneNode* node);
    virtual void commandMoveTo(ISceneNode* node, f32 x, f32 y, f32 z);
    virtual void commandAttack(ISceneNode* node, ISceneNode* target);

    bool isAlive() const { return Health > 0; }
    // True only while the attack list runs.
    bool isExecutingAttack() const { return ExecutingAttack; }
    // From this actor's world-box centre to its target's, taken when the
    // attack began.
    const core::line3d& attackLine() const { return AttackLine; }

    s32 state() const { return State; }
    const core::vector3df& homePosition() const { return HomePosition; }
    const core::vector3df& moveTarget() const { return MoveTarget; }
    s32 stateDuration() const { return StateDuration; }
    s32 pathPointIndex() const { return PathPointIndex; }
    bool activated() const { return Activated; }
    // The "WeaponRange" of the first shoot action of the attack list, else
    // 1000.
    f32 weaponRange() const;
    // Plays the kind's named range on the node (an animated mesh node with
    // a skinned mesh): the duration it gives, 0 when nothing is played.
    s32 playAnimation(s32 kind);
    // The nearest living actor within the activation radius whose tags hold
    // this one's attack text; at most once per 500 to 1499 ms.
    ISceneNode* searchTarget(u32 timeMs, const core::vector3df& position);

    // ---- settings ---------------------------------------------------------
    s32 Mode = MODE_RANDOMLY_PATROL;
    f32 MovementSpeed = 50;
    f32 ActivationRadius = 200;
    bool CanFly = false;
    s32 Health = 100;
    core::stringc Tags = "anyactor";
    core::stringc AttacksActorsWithTags = "anyactor";
    f32 PatrolRadius = 150;
    s32 PatrolWaitTimeMs = 4000;
    s32 TurnTimeMs = 500;
    core::vector3df AdditionalRotationForLooking;
    s32 PathNodeId = -1;
    core::stringc StandAnimation;
    core::stringc WalkAnimation;
    core::stringc DieAnimation;
    core::stringc AttackAnimation;

private:
    void attachNode(ISceneNode* node);
    void guessAnimationNames(ISceneNode* node);
    void stepMoving(ISceneNode* node, const core::vector3df& position, u32 dt);
    void stepAttacking(ISceneNode* node, const core::vector3df& position, u32 dt);
    void stepIdle(ISceneNode* node, const core::vector3df& position, u32 timeMs);
    bool canSee(ISceneNode* target, ISceneNode* node) const;
    void turn(core::vector3df direction, s32 elapsedMs, s32 turnTimeMs);
    void startMoving(const core::vector3df& target, const core::vector3df& start, u32 timeMs);
    void startAttacking(ISceneNode* target, const core::vector3df& targetPosition, const core::vector3df& start,
                        u32 timeMs);
    void startDying(const core::vector3df& position, u32 timeMs);
    const core::stringc& animationName(s32 kind) const;

    // ---- run-time state -------------------------------------------------
    s32 State = STATE_IDLE;
    u32 NextTargetSearchMs = 0;
    u32 LastPatrolMoveMs = 0;
    core::vector3df MoveTarget;
    u32 StateStartMs = 0;
    s32 StateElapsedMs = 0;
    s32 StateDuration = 0;
    core::vector3df StateStartPosition;
    // Recorded only; never followed, so a deleted target does no harm.
    ISceneNode* AttackTarget = nullptr;
    bool AttackFired = false;
    bool Activated = false;
    bool ExecutingAttack = false;
    core::line3d AttackLine;
    s32 PathPointIndex = 0;
    s32 StuckCount = 0;
    ITriangleSelector* WorldSelector = nullptr;
    u32 LastStepMs = 0;
    core::vector3df HomePosition;
};

} // namespace ulx::scene
