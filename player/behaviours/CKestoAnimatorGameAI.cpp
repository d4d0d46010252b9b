/*
 * Runs a game actor as a small state machine: idle, moving, attacking or dead. animateNode
 * advances the current state by one step. The idle state makes the decisions: it looks for an
 * enemy by tag, then attacks it or walks towards it, and otherwise patrols. The start methods
 * enter a state and reset its shared counters, both for these decisions and for commands and
 * damage from outside. Action lists run in the middle of a step and may change the state, so the
 * code checks State again after those that matter. In the editor nothing moves, but missing
 * animation names are guessed from the mesh.
 */
#include "player/behaviours/CKestoAnimatorGameAI.h"

#include "foundation/core/CMatrix4.h"
#include "foundation/core/quaternion.h"
#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/IPhysicsSimulation.h"
#include "player/IQBActionHandler.h"
#include "player/IQBControlInterface.h"
#include "player/KestoNumbers.h"
#include "player/behaviours/CKestoAnimatorOnClick.h"
#include "player/behaviours/CQBActionShoot.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/behaviours/QBVariableActionSupport.h"
#include "player/nodes/CKestoAnimatedMeshSceneNode.h"
#include "player/nodes/CKestoPathSceneNode.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ESceneNodeTypes.h"
#include "scene/IAnimatedMesh.h"
#include "scene/IAnimatedMeshSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "scene/ISkinnedMesh.h"
#include "scene/ITriangleSelector.h"
#include "scene/ulxSceneNodeUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace ulx::scene {

namespace {

// The engine's own animated mesh node.
constexpr u32 ENGINE_ANIMATED_MESH = makeNodeTypeId('a', 'm', 's', 'h');
// Steps longer than this are cut, so an actor does not jump after a pause.
constexpr u32 LONGEST_STEP_MS = 500;
// The range when the attack list holds no shoot action.
constexpr f32 DEFAULT_WEAPON_RANGE = 1000.0f;

const char* literalOf(const char* const* literals, s32 count, s32 value)
{
    // A value outside the table falls back to its first text.
    return literals[value >= 0 && value < count ? value : 0];
}

// The skinned mesh an animated mesh node of either kind shows, or null.
ISkinnedMesh* skinnedMeshOf(ISceneNode* node)
{
    // Both node types must also pass the cast and show a skinned mesh, as named animation ranges
    // are found only there.
    if (!node || (node->typeId() != ENGINE_ANIMATED_MESH && node->typeId() != EKNT_ANIMATED_MESH))
        return nullptr;
    auto* animated = dynamic_cast<IAnimatedMeshSceneNode*>(node);
    IAnimatedMesh* mesh = animated ? animated->getMesh() : nullptr;
    if (!mesh || mesh->meshType() != EAMT_SKINNED)
        return nullptr;
    return dynamic_cast<ISkinnedMesh*>(mesh);
}

// The length of the world box's diagonal in the XZ plane.
f32 footprintOf(const ISceneNode* node)
{
    // The result serves as the arrival tolerance: a box 3 wide and 4 deep gives 5, so an actor
    // within 5 units of its goal has arrived.
    if (!node)
        return 10.0f;
    const core::vector3df extent = node->worldBoundingBox().extent();
    return std::sqrt(extent.X * extent.X + extent.Z * extent.Z);
}

// The quaternion form is what turn needs in order to blend between two orientations.
core::quaternion quaternionOfDegrees(const core::vector3df& d)
{
    const f32 k = static_cast<f32>(core::degreesToRadians);
    core::quaternion q;
    q.setFromEulerRadians(d.X * k, d.Y * k, d.Z * k);
    return q;
}

core::matrix4 rotationOfDegrees(const core::vector3df& d)
{
    core::matrix4 m;
    m.setRotationRadians(d * static_cast<f32>(core::degreesToRadians));
    return m;
}

// (n mod 1000) / 1000 - 0.5, from the engine's generator.
f32 randomOffset()
{
    // A draw of 750 gives 0.25. For non-negative draws the result runs from -0.5 to 0.499, so
    // multiplied by a PatrolRadius of 200 it stays within 100 units either way.
    return static_cast<f32>(os::nextRandom() % 1000) / 1000.0f - 0.5f;
}

bool physicsWorldPresent()
{
    IQBControlInterface* control = qbControlInterface();
    return control && control->getPhysicsWorld();
}

// The path node names of the scene, then the empty text, as enum literals.
std::vector<const char*> pathLiterals(ISceneManager* manager, core::array<ISceneNode*>& paths)
{
    // The first literals match `paths` index by index, and readAttributes relies on that. The
    // empty text comes after them, so choosing it gives an index past the last path.
    manager->nodesOfType(EKNT_PATH, paths, manager->rootNode());
    std::vector<const char*> literals;
    for (ISceneNode* path : paths)
        literals.push_back(path->name());
    literals.push_back("");
    literals.push_back(nullptr);
    return literals;
}

// Scores of the editor's guess of a range's kind; 0 for no match.
s32 standScore(const core::stringc& name)
{
    // Expects a name in lower case, as the other two scores do. An exact match beats a name that
    // merely contains the word.
    return name == "stand" ? 100 : name.findText("stand") >= 0 ? 10 : 0;
}

s32 walkScore(const core::stringc& name)
{
    if (name == "walk")
        return 100;
    if (name.findText("walk") >= 0)
        return 10;
    // A running range stands in for walking when nothing better is found.
    return name.findText("run") >= 0 ? 5 : 0;
}

s32 attackScore(const core::stringc& name)
{
    if (name == "attack")
        return 100;
    if (name == "pistol_shot")
        return 90;
    // Tested before the looser match on "attack", so "attack_shoot" scores 80 and not 10.
    if (name.findText("shoot") >= 0)
        return 80;
    return name.findText("attack") >= 0 ? 10 : 0;
}

// Lets animationName return a reference even for an unknown kind.
const core::stringc emptyName;

} // namespace

// The position of each text is the stored Mode value, so the order must not change.
const char* const CKestoAnimatorGameAI::modeLiterals[] = {"This is the Player", "Stand Still", "Randomly Patrol",
                                                          "Walk along a Path", nullptr};

CKestoAnimatorGameAI::CKestoAnimatorGameAI(ISceneManager* sceneManager, ITriangleSelector* worldSelector,
                                           ISceneNode* node)
    : CKestoAnimatorBase(sceneManager, 4), WorldSelector(worldSelector)
{
    // Held with a reference until the destructor or setWorldSelector lets it go.
    if (WorldSelector)
        WorldSelector->addReference();
    if (node)
        attachNode(node);
}

CKestoAnimatorGameAI::~CKestoAnimatorGameAI()
{
    if (WorldSelector)
        WorldSelector->releaseReference();
}

s32 CKestoAnimatorGameAI::typeId() const
{
    return EKAT_GAME_AI;
}

void CKestoAnimatorGameAI::setWorldSelector(ITriangleSelector* selector)
{
    // The new selector is referenced before the old one is released, so passing the one already
    // held is harmless.
    if (selector)
        selector->addReference();
    if (WorldSelector)
        WorldSelector->releaseReference();
    WorldSelector = selector;
    // The next step is then measured from now and not from the last one before the change.
    LastStepMs = os::virtualTimeMs();
}

void CKestoAnimatorGameAI::restart()
{
    // With no target node, the next animateNode attaches its node anew, which also takes a new
    // HomePosition.
    setTargetNode(nullptr);
    LastStepMs = os::virtualTimeMs();
}

void CKestoAnimatorGameAI::attachNode(ISceneNode* node)
{
    setTargetNode(node);
    if (node) {
        // The world position is only right once the transformation is up to date. HomePosition is
        // the centre of the random patrol.
        node->updateAbsoluteTransformation();
        HomePosition = node->worldPosition();
    }
    LastStepMs = os::virtualTimeMs();
    if (node && isEditorMode())
        guessAnimationNames(node);
}

void CKestoAnimatorGameAI::guessAnimationNames(ISceneNode* node)
{
    ISkinnedMesh* mesh = skinnedMeshOf(node);
    if (!mesh)
        return;
    // One best range and score for each of stand, walk and attack, in the order of `scores` and
    // `names` below.
    const ISkinnedMesh::SNamedAnimationRange* best[3] = {nullptr, nullptr, nullptr};
    s32 bestScore[3] = {0, 0, 0};
    const ISkinnedMesh::SNamedAnimationRange* die = nullptr;
    for (u32 i = 0; i < mesh->animationRangeCount(); ++i) {
        const ISkinnedMesh::SNamedAnimationRange* range = mesh->animationRange(i);
        if (!range)
            continue;
        // Scoring uses a lower case copy; the name stored in the end keeps the mesh's own
        // spelling.
        core::stringc lower = range->Name;
        lower.toLowerAscii();
        const s32 scores[3] = {standScore(lower), walkScore(lower), attackScore(lower)};
        for (int k = 0; k < 3; ++k) {
            // A strict comparison, so the first of equal matches stays. With "walk_fast", "walk"
            // and "run" the scores are 10, 100 and 5, and "walk" wins.
            if (scores[k] > bestScore[k]) {
                bestScore[k] = scores[k];
                best[k] = range;
            }
        }
        // There is no score here: a later match replaces an earlier one.
        if (lower.findText("die") >= 0)
            die = range;
    }
    core::stringc* names[3] = {&StandAnimation, &WalkAnimation, &AttackAnimation};
    // Only empty names are filled in, so a name chosen by the user is kept.
    for (int k = 0; k < 3; ++k)
        if (names[k]->empty() && best[k])
            *names[k] = best[k]->Name;
    if (DieAnimation.empty() && die)
        DieAnimation = die->Name;
}

// ---- the step -----------------------------------------------------------------------

void CKestoAnimatorGameAI::animateNode(ISceneNode* node, u32 timeMs)
{
    if (node != targetNode())
        attachNode(node);
    ISceneNode* attached = targetNode();
    if (!sceneManager() || isEditorMode() || !attached)
        return;
    // A pause of 3000 ms counts as 500 ms, which limits how far stepMoving can go at once.
    const u32 dt = std::min(timeMs - LastStepMs, LONGEST_STEP_MS);
    LastStepMs = timeMs;
    const core::vector3df position = attached->worldPosition();
    // One state is advanced per call: a move or attack begun by stepIdle makes its first progress
    // in the next step.
    switch (State) {
    case STATE_MOVING:
        stepMoving(attached, position, dt);
        break;
    case STATE_ATTACKING:
        stepAttacking(attached, position, dt);
        break;
    case STATE_IDLE:
        stepIdle(attached, position, timeMs);
        break;
    default:
        // Dead: stays on its die animation.
        break;
    }
}

void CKestoAnimatorGameAI::stepMoving(ISceneNode* node, const core::vector3df& position, u32 dt)
{
    // Arrival is tested before moving, with the actor's own size as the tolerance, so it does not
    // step back and forth over the exact point.
    if (position.distanceTo(MoveTarget) < footprintOf(node)) {
        State = STATE_IDLE;
        playAnimation(ANIMATION_STAND);
        return;
    }
    // Waits for some time to pass before judging progress.
    if (StateElapsedMs > 2) {
        // Compares the distance the speed should have covered with the straight line from the
        // start. At 100 units per second, 1000 ms should give 100; without physics less than about
        // 83 counts as stuck, with a physics world less than about 45.
        const f32 expected = MovementSpeed / 1000.0f * static_cast<f32>(StateElapsedMs);
        const f32 factor = physicsWorldPresent() ? 2.2f : 1.2f;
        if (expected > factor * StateStartPosition.distanceTo(position)) {
            ++StuckCount;
            // The fourth step judged stuck gives up the move. Good steps in between do not lower
            // the count; entering a new state resets it.
            if (StuckCount > 3) {
                State = STATE_IDLE;
                playAnimation(ANIMATION_STAND);
                turn(MoveTarget - position, StateElapsedMs, TurnTimeMs);
                return;
            }
        }
    }
    // Added in 64 bits and held at the int limit, so a very long move cannot overflow.
    StateElapsedMs = static_cast<s32>(std::min<s64>(s64(StateElapsedMs) + dt, std::numeric_limits<s32>::max()));
    core::vector3df way = MoveTarget - position;
    way.normalize();
    // The speed is in units per second: 100 over a step of 20 ms moves 2 units.
    way *= MovementSpeed / 1000.0f * static_cast<f32>(dt);
    // A walking actor is not raised or lowered towards its goal; only flyers follow its height.
    if (!CanFly)
        way.Y = 0;
    node->setPositionRaw(node->position() + way);
    turn(MoveTarget - position, StateElapsedMs, TurnTimeMs);
}

void CKestoAnimatorGameAI::stepAttacking(ISceneNode* node, const core::vector3df& position, u32 dt)
{
    StateElapsedMs = static_cast<s32>(std::min<s64>(s64(StateElapsedMs) + dt, std::numeric_limits<s32>::max()));
    // The list runs once, halfway through the attack: with the default 500 ms, on the first step
    // past 250. AttackFired keeps later steps from running it again.
    if (!AttackFired && StateElapsedMs > StateDuration / 2) {
        // True only while the attack list runs.
        ExecutingAttack = true;
        runActionList(SLOT_ATTACK, node);
        ExecutingAttack = false;
        AttackFired = true;
        // The list may have ended the attack (a hit back that killed this
        // actor, or a script command): its state stands.
        if (State != STATE_ATTACKING)
            return;
    }
    // Idle decides afresh on a later step whether to attack again, walk or patrol.
    if (StateElapsedMs > StateDuration) {
        State = STATE_IDLE;
        return;
    }
    // The turn may take no longer than the attack itself. MoveTarget is where the target stood
    // when the attack began, so the actor does not follow it round.
    turn(MoveTarget - position, StateElapsedMs, std::min(TurnTimeMs, StateDuration));
}

void CKestoAnimatorGameAI::stepIdle(ISceneNode* node, const core::vector3df& position, u32 timeMs)
{
    // The player mode makes no decisions of its own; such an actor acts on commands from outside.
    if (Mode != MODE_STAND_STILL && Mode != MODE_RANDOMLY_PATROL && Mode != MODE_WALK_ALONG_PATH)
        return;
    // An enemy goes before patrolling. Between two searches this returns null, and the patrol
    // below carries on.
    if (ISceneNode* target = searchTarget(timeMs, position)) {
        const f32 range = weaponRange();
        if (!Activated) {
            // Set before the list runs, so it runs for the first target found and not for later
            // ones. If the list moved or killed this actor, the decision below no longer applies.
            Activated = true;
            runActionList(SLOT_ACTIVATE, node);
            if (State != STATE_IDLE)
                return;
        }
        const core::vector3df targetPosition = target->worldPosition();
        // Out of range or out of sight, the actor walks to where the target is now. It does not
        // search while moving, so it looks again only after arriving or giving up.
        if (targetPosition.distanceTo(position) < range && canSee(target, node)) {
            // Runs from the middle of this actor's box to the middle of the target's, as they are
            // when the attack begins.
            AttackLine = core::line3d(node->worldBoundingBox().center(), target->worldBoundingBox().center());
            startAttacking(target, targetPosition, position, timeMs);
            return;
        }
        startMoving(targetPosition, position, timeMs);
        return;
    }
    if (Mode != MODE_RANDOMLY_PATROL && Mode != MODE_WALK_ALONG_PATH)
        return;
    // A value of 0 means no patrol move yet, so the first starts without waiting. The sum is made
    // in 64 bits: a last move at 4000 with a wait of 10000 allows the next one after 14000.
    if (LastPatrolMoveMs != 0 && !(s64(timeMs) > s64(LastPatrolMoveMs) + PatrolWaitTimeMs))
        return;
    core::vector3df destination(0, 0, 0);
    if (Mode == MODE_WALK_ALONG_PATH) {
        ISceneManager* manager = sceneManager();
        ISceneNode* found = PathNodeId != -1 ? manager->nodeById(PathNodeId) : nullptr;
        if (found && found->typeId() == EKNT_PATH) {
            auto* path = static_cast<CKestoPathSceneNode*>(found);
            // With three points the index goes 0, 1, 2, 3, and 3 is brought back to 0 here before
            // it is used.
            if (PathPointIndex >= path->pointCount())
                PathPointIndex = 0;
            destination = path->getPointAbsolutePosition(PathPointIndex);
        }
        // Advances even when the actor already stands at this point, so the next decision takes
        // the following one. The limit check avoids an overflow.
        PathPointIndex = PathPointIndex < std::numeric_limits<s32>::max() ? PathPointIndex + 1 : 0;
    } else {
        LastPatrolMoveMs = timeMs;
        // Drawn in separate statements, which fixes their order; C++ leaves the order of
        // evaluating function arguments open. The height is drawn for walkers too, so they use up
        // as many random numbers as flyers.
        const f32 z = randomOffset() * PatrolRadius;
        const f32 y = randomOffset() * PatrolRadius;
        const f32 x = randomOffset() * PatrolRadius;
        destination = HomePosition + core::vector3df(x, y, z);
        if (!CanFly)
            destination.Y = HomePosition.Y;
    }
    // Already there: the actor stays idle and no walk animation begins.
    if (position.distanceTo(destination) < footprintOf(node))
        return;
    startMoving(destination, position, timeMs);
}

ISceneNode* CKestoAnimatorGameAI::searchTarget(u32 timeMs, const core::vector3df& position)
{
    ISceneManager* manager = sceneManager();
    // An empty tag must end the search here, as an empty text is found in every string and would
    // match all actors.
    if (ActivationRadius <= 0 || !targetNode() || AttacksActorsWithTags.empty() || !manager)
        return nullptr;
    // A search walks the whole scene, so it is made only now and then; 0 means none has been made
    // yet.
    if (NextTargetSearchMs != 0 && !(timeMs > NextTargetSearchMs))
        return nullptr;
    ISceneNode* best = nullptr;
    // Beginning with the radius means that only actors strictly inside it can be chosen.
    f32 bestDistance = ActivationRadius;
    // Depth first without recursion: a deep tree costs no stack.
    std::vector<ISceneNode*> pending;
    if (ISceneNode* root = manager->rootNode())
        pending.push_back(root);
    while (!pending.empty()) {
        ISceneNode* node = pending.back();
        pending.pop_back();
        // An invisible node hides its children as well, since they are not pushed.
        if (!node->isVisible())
            continue;
        for (ISceneNodeAnimator* behaviour : node->animators()) {
            if (behaviour == this || behaviour->typeId() != EKAT_GAME_AI)
                continue;
            // The target must be alive and its Tags must contain the wanted text as one piece:
            // "enemy" matches "enemy boss", but "enemy boss" does not match "enemy".
            auto* other = dynamic_cast<CKestoAnimatorGameAI*>(behaviour);
            if (!other || other->health() <= 0 ||
                !std::strstr(other->Tags.c_str(), AttacksActorsWithTags.c_str()))
                continue;
            const f32 distance = node->worldPosition().distanceTo(position);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = node;
            }
            // One matching behaviour settles this node.
            break;
        }
        // Children go on in reverse, so the first child is visited first.
        const core::list<ISceneNode*>& children = node->children();
        const size_t at = pending.size();
        for (ISceneNode* child : children)
            pending.push_back(child);
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(at), pending.end());
    }
    // The next search comes 500 to 1499 ms later for non-negative draws, whether or not a target
    // was found. The random part keeps actors that began together from all searching in the same
    // step.
    NextTargetSearchMs = static_cast<u32>(os::nextRandom() % 1000) + timeMs + 500;
    return best;
}

f32 CKestoAnimatorGameAI::weaponRange() const
{
    // Without a shoot action, or without a list, the default range applies.
    if (IQBActionHandler* list = actionList(SLOT_ATTACK))
        if (auto* shoot = dynamic_cast<CQBActionShoot*>(list->findByType(EQBAT_SHOOT)))
            return shoot->weaponRange();
    return DEFAULT_WEAPON_RANGE;
}

bool CKestoAnimatorGameAI::canSee(ISceneNode* target, ISceneNode* node) const
{
    ISceneManager* manager = sceneManager();
    // With no world to test against, nothing can block the view.
    if (!WorldSelector || !manager)
        return true;
    // Sight is one line between the middles of the two boxes; anything the selector reports on it
    // blocks the view.
    const core::line3d segment(target->worldBoundingBox().center(), node->worldBoundingBox().center());
    return CKestoAnimatorOnClick::worldHitDistance(manager, segment, WorldSelector) ==
           CKestoAnimatorOnClick::NOTHING_HIT;
}

void CKestoAnimatorGameAI::turn(core::vector3df direction, s32 elapsedMs, s32 turnTimeMs)
{
    ISceneNode* node = targetNode();
    // A camera is left with its own direction.
    if (!node || node->typeId() == EKNT_CAMERA)
        return;
    // Walkers turn only about the vertical axis and do not tilt towards a higher or lower goal.
    if (!CanFly)
        direction.Y = 0;
    // No direction to turn to (standing on the goal): a rotation from it
    // would be arbitrary.
    if (direction.lengthSquared() <= 1e-12f)
        return;
    // The extra rotation corrects models that are not built to face the engine's forward
    // direction.
    const core::vector3df goal =
        (rotationOfDegrees(direction.directionToRotationDegrees()) * rotationOfDegrees(AdditionalRotationForLooking))
            .rotationDegrees();
    f32 t = 1.0f;
    // Each step covers a share of the angle still left, because it starts from the rotation
    // already reached. With a turn time of 400, a step at 100 ms covers a quarter of the rest, and
    // from 400 ms on the goal is taken exactly. A turn time of 0 or less turns at once.
    if (turnTimeMs > 0)
        t = std::clamp(static_cast<f32>(std::min(elapsedMs, turnTimeMs)) / static_cast<f32>(turnTimeMs), 0.0f, 1.0f);
    core::quaternion q;
    // Blended as quaternions, since one orientation can have several sets of angles and mixing
    // those axis by axis could swing the actor the wrong way.
    q.slerp(quaternionOfDegrees(node->rotation()), quaternionOfDegrees(goal), t);
    q.normalize();
    core::vector3df euler;
    q.toEulerRadians(euler);
    node->setRotationRaw(euler * static_cast<f32>(core::radiansToDegrees));
}

const core::stringc& CKestoAnimatorGameAI::animationName(s32 kind) const
{
    switch (kind) {
    case ANIMATION_STAND:
        return StandAnimation;
    case ANIMATION_WALK:
        return WalkAnimation;
    case ANIMATION_ATTACK:
        return AttackAnimation;
    case ANIMATION_DIE:
        return DieAnimation;
    default:
        return emptyName;
    }
}

s32 CKestoAnimatorGameAI::playAnimation(s32 kind)
{
    ISceneNode* node = targetNode();
    ISkinnedMesh* mesh = skinnedMeshOf(node);
    // Returns 0 when there is nothing to play, which tells startAttacking to keep its default
    // duration.
    if (!mesh)
        return 0;
    // This cannot be null here: skinnedMeshOf found the mesh through the same cast.
    auto* animated = dynamic_cast<IAnimatedMeshSceneNode*>(node);
    const ISkinnedMesh::SNamedAnimationRange* range = mesh->findAnimationRange(animationName(kind).c_str(), true);
    if (!range) {
        // An unknown name leaves the actor still on frame 0 and does not let the previous
        // animation run on.
        animated->setFrameLoop(0, 0);
        animated->setLoopMode(false);
        return 0;
    }
    const f32 start = range->StartFrame;
    const f32 end = range->EndFrame;
    const f32 speed = range->Speed;
    animated->setFrameLoop(truncateToIntSaturated(start), truncateToIntSaturated(end));
    // A stored speed of 0 means none is given, and the node keeps the one it has.
    if (speed != 0)
        animated->setAnimationSpeed(speed);
    // Attack and die animations play once and hold their end.
    animated->setLoopMode(kind == ANIMATION_STAND || kind == ANIMATION_WALK);
    // Frames and speed come from the document: the product is held to the
    // int range rather than cast.
    return truncateToIntSaturated((end - start) * speed * 1000.0f);
}

void CKestoAnimatorGameAI::startMoving(const core::vector3df& target, const core::vector3df& start, u32 timeMs)
{
    State = STATE_MOVING;
    MoveTarget = target;
    // stepMoving measures progress from here, so this and the elapsed time must be reset together.
    StateStartPosition = start;
    StateStartMs = timeMs;
    StuckCount = 0;
    StateElapsedMs = 0;
    StateDuration = 0;
    playAnimation(ANIMATION_WALK);
}

void CKestoAnimatorGameAI::startAttacking(ISceneNode* target, const core::vector3df& targetPosition,
                                          const core::vector3df& start, u32 timeMs)
{
    State = STATE_ATTACKING;
    MoveTarget = targetPosition;
    AttackTarget = target;
    StateStartMs = timeMs;
    StateStartPosition = start;
    StuckCount = 0;
    StateElapsedMs = 0;
    StateDuration = 500;
    // Arms the action list for this attack; stepAttacking runs it when half the duration is over.
    AttackFired = false;
    // A result of 0 keeps the 500 ms set above.
    if (const s32 duration = playAnimation(ANIMATION_ATTACK))
        StateDuration = duration;
}

void CKestoAnimatorGameAI::startDying(const core::vector3df& position, u32 timeMs)
{
    // animateNode does nothing in this state, so the animation begun below stays.
    State = STATE_DEAD;
    StateStartMs = timeMs;
    StateStartPosition = position;
    StuckCount = 0;
    StateElapsedMs = 0;
    StateDuration = 500;
    playAnimation(ANIMATION_DIE);
}

// ---- calls from outside -------------------------------------------------------------

void CKestoAnimatorGameAI::applyDamage(s32 damage, ISceneNode* node)
{
    // The dead take no further damage and cannot be healed, so the die list runs once for a death.
    if (!node || Health <= 0)
        return;
    // A negative damage heals; in 64 bits neither way overflows.
    const s64 lowered = std::clamp<s64>(s64(Health) - s64(damage), 0, std::numeric_limits<s32>::max());
    Health = static_cast<s32>(lowered);
    // Health 30 with damage 50 ends at 0 and dies. Damage of -20 gives 50, yet still runs the hit
    // list.
    if (Health == 0) {
        // Health is already 0 while this list runs, so damage dealt from inside it returns at
        // once. The dead state is entered last and overrides any state the list set.
        runActionList(SLOT_DIE, node);
        startDying(node->worldPosition(), os::virtualTimeMs());
    } else {
        runActionList(SLOT_HIT, node);
    }
}

void CKestoAnimatorGameAI::cancelCommand(ISceneNode* node)
{
    State = STATE_IDLE;
    // The state is reset whichever node is given, but the animation changes only for the attached
    // one.
    if (node && node == targetNode())
        playAnimation(ANIMATION_STAND);
}

void CKestoAnimatorGameAI::commandMoveTo(ISceneNode* node, f32 x, f32 y, f32 z)
{
    if (!node)
        return;
    // Drops whatever the actor was doing; the move then runs like one of its own.
    startMoving(core::vector3df(x, y, z), node->worldPosition(), os::virtualTimeMs());
}

void CKestoAnimatorGameAI::commandAttack(ISceneNode* node, ISceneNode* target)
{
    if (!node || !target)
        return;
    // Neither range nor sight is checked for a commanded attack.
    startAttacking(target, target->worldPosition(), node->worldPosition(), os::virtualTimeMs());
}

// ---- copies and stored forms --------------------------------------------------------

ISceneNodeAnimator* CKestoAnimatorGameAI::clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved)
{
    (void)node;
    (void)reserved;
    // The copy has no node yet. Its first animateNode attaches one and takes that node's position
    // as home; state and timers start fresh.
    auto* copy = new CKestoAnimatorGameAI(sceneManager ? sceneManager : this->sceneManager(), WorldSelector);
    copy->Mode = Mode;
    copy->MovementSpeed = MovementSpeed;
    copy->ActivationRadius = ActivationRadius;
    copy->CanFly = CanFly;
    // The present health, not the one the actor began with.
    copy->Health = Health;
    copy->Tags = Tags;
    copy->AttacksActorsWithTags = AttacksActorsWithTags;
    copy->PatrolRadius = PatrolRadius;
    copy->PatrolWaitTimeMs = PatrolWaitTimeMs;
    copy->AdditionalRotationForLooking = AdditionalRotationForLooking;
    copy->PathNodeId = PathNodeId;
    copy->StandAnimation = StandAnimation;
    copy->WalkAnimation = WalkAnimation;
    copy->DieAnimation = DieAnimation;
    copy->AttackAnimation = AttackAnimation;
    cloneActionListsInto(*copy);
    return copy;
}

void CKestoAnimatorGameAI::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    ISceneManager* manager = sceneManager();
    out->appendEnum("Mode", literalOf(modeLiterals, 4, Mode), modeLiterals);
    // Values that belong to one mode are written only in that mode, so readAttributes checks for
    // them first.
    if (Mode == MODE_RANDOMLY_PATROL)
        out->appendFloat("PatrolRadius", PatrolRadius);
    if (Mode == MODE_RANDOMLY_PATROL || Mode == MODE_WALK_ALONG_PATH)
        out->appendInt("PatrolWaitTimeMs", PatrolWaitTimeMs);
    if (Mode == MODE_WALK_ALONG_PATH) {
        if (manager) {
            core::array<ISceneNode*> paths;
            const std::vector<const char*> literals = pathLiterals(manager, paths);
            // The path is kept as a node id but shown by name; an id that finds no node shows the
            // empty text.
            ISceneNode* path = PathNodeId != -1 ? manager->nodeById(PathNodeId) : nullptr;
            out->appendEnum("PathToFollow", path ? path->name() : "", literals.data());
        } else {
            out->appendString("PathToFollow", "");
        }
    }
    out->appendInt("Health", Health);
    out->appendFloat("MovementSpeed", MovementSpeed);
    out->appendString("Tags", Tags.c_str());
    out->appendString("AttacksActorsWithTags", AttacksActorsWithTags.c_str());
    out->appendBool("CanFly", CanFly);
    out->appendFloat("ActivationRadius", ActivationRadius);

    ISceneNode* node = targetNode();
    IAnimatedMesh* mesh = nullptr;
    // The mesh's own range names are offered only while the node is part of this scene.
    if (node && node->typeId() == EKNT_ANIMATED_MESH && manager && isSceneNodeInTree(manager, node))
        if (auto* animated = dynamic_cast<IAnimatedMeshSceneNode*>(node))
            mesh = animated->getMesh();
    s32 count = 0;
    const char** names = createAnimationNameLiterals(count, mesh, false);
    out->appendEnum("StandAnimation", StandAnimation.c_str(), names);
    out->appendEnum("WalkAnimation", WalkAnimation.c_str(), names);
    out->appendEnum("DieAnimation", DieAnimation.c_str(), names);
    out->appendEnum("AttackAnimation", AttackAnimation.c_str(), names);
    // The array belongs to this method and is shared by the four attributes above, so it is freed
    // after the last of them.
    delete[] names;

    writeActionListAttribute(out, "ActionOnAttack", SLOT_ATTACK);
    writeActionListAttribute(out, "ActionOnActivate", SLOT_ACTIVATE);
    writeActionListAttribute(out, "ActionOnHit", SLOT_HIT);
    writeActionListAttribute(out, "ActionOnDie", SLOT_DIE);
    out->appendVector3d("AdditionalRotationForLooking", AdditionalRotationForLooking);
}

void CKestoAnimatorGameAI::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    Mode = in->fetchEnumIndex("Mode", modeLiterals);
    Health = in->fetchInt("Health");
    MovementSpeed = in->fetchFloat("MovementSpeed");
    Tags = in->fetchString("Tags");
    AttacksActorsWithTags = in->fetchString("AttacksActorsWithTags");
    CanFly = in->fetchBool("CanFly");
    ActivationRadius = in->fetchFloat("ActivationRadius");
    if (in->contains("PatrolRadius"))
        PatrolRadius = in->fetchFloat("PatrolRadius");
    if (in->contains("PatrolWaitTimeMs"))
        PatrolWaitTimeMs = in->fetchInt("PatrolWaitTimeMs");
    if (in->contains("PathToFollow")) {
        // Cleared first, so the empty choice, an unknown name or a lack of a manager all end with
        // no path.
        PathNodeId = -1;
        if (ISceneManager* manager = sceneManager()) {
            core::array<ISceneNode*> paths;
            const std::vector<const char*> literals = pathLiterals(manager, paths);
            const s32 index = in->fetchEnumIndex("PathToFollow", literals.data());
            // The same list is built as for writing, so the index leads back to the node. The
            // empty text has the index paths.size() and is turned away here.
            if (index >= 0 && static_cast<u32>(index) < paths.size())
                PathNodeId = paths[static_cast<u32>(index)]->id();
        }
    }
    // A tag of nothing but spaces becomes empty and switches the search off; stray spaces at the
    // ends would spoil the text match.
    AttacksActorsWithTags.trim(" \t\n\r");
    // A null result leaves the name as it was; the same holds for the next three.
    if (const char* name = in->fetchEnum("StandAnimation"))
        StandAnimation = name;
    if (const char* name = in->fetchEnum("WalkAnimation"))
        WalkAnimation = name;
    if (const char* name = in->fetchEnum("DieAnimation"))
        DieAnimation = name;
    if (const char* name = in->fetchEnum("AttackAnimation"))
        AttackAnimation = name;
    readActionListAttribute(in, "ActionOnAttack", SLOT_ATTACK);
    readActionListAttribute(in, "ActionOnActivate", SLOT_ACTIVATE);
    readActionListAttribute(in, "ActionOnHit", SLOT_HIT);
    readActionListAttribute(in, "ActionOnDie", SLOT_DIE);
    AdditionalRotationForLooking = in->fetchVector3d("AdditionalRotationForLooking");
}

void CKestoAnimatorGameAI::writeBlock(CKestoSerializer* writer)
{
    // Mode comes first because reading depends on it further down; the whole order must match
    // readBlock.
    writer->writeInt(Mode);
    writer->writeFloat(MovementSpeed);
    writer->writeFloat(ActivationRadius);
    writer->writeByte(CanFly ? 1 : 0);
    writer->writeInt(Health);
    writer->writeString(Tags);
    writer->writeString(AttacksActorsWithTags);
    writer->writeFloat(PatrolRadius);
    writer->writeInt(TurnTimeMs);
    writer->writeVector3(AdditionalRotationForLooking);
    writer->writeString(StandAnimation);
    writer->writeString(WalkAnimation);
    writer->writeString(DieAnimation);
    writer->writeString(AttackAnimation);
    // Present in this one mode only, so the reader must apply the same test.
    if (Mode == MODE_WALK_ALONG_PATH)
        writer->writeInt(PathNodeId);
    // The flag that tells readBlock a wait time follows.
    writer->writeInt(1);
    writer->writeInt(PatrolWaitTimeMs);
    writeActionListBlock(writer, SLOT_ATTACK);
    writeActionListBlock(writer, SLOT_ACTIVATE);
    writeActionListBlock(writer, SLOT_HIT);
    writeActionListBlock(writer, SLOT_DIE);
}

void CKestoAnimatorGameAI::readBlock(CKestoDeserializer* reader)
{
    Mode = reader->readInt();
    MovementSpeed = reader->readFloat();
    ActivationRadius = reader->readFloat();
    CanFly = reader->readByte() != 0;
    Health = reader->readInt();
    reader->readString(Tags);
    reader->readString(AttacksActorsWithTags);
    PatrolRadius = reader->readFloat();
    TurnTimeMs = reader->readInt();
    AdditionalRotationForLooking = reader->readVector3();
    reader->readString(StandAnimation);
    reader->readString(WalkAnimation);
    reader->readString(DieAnimation);
    reader->readString(AttackAnimation);
    // Uses the Mode just read; testing anything else would shift every value after it.
    if (Mode == MODE_WALK_ALONG_PATH)
        PathNodeId = reader->readInt();
    const s32 waitFlag = reader->readInt();
    // A block without the flag has no wait time, so one is worked out as the time needed to walk
    // the radius: 200 units at 50 per second gives 4000 ms. A speed of 0 would divide by zero and
    // takes 10000 instead.
    if (waitFlag & 1) {
        PatrolWaitTimeMs = reader->readInt();
    } else if (MovementSpeed == 0) {
        PatrolWaitTimeMs = 10000;
    } else {
        // Radius and speed come from the document: the quotient is held to
        // the int range rather than cast.
        PatrolWaitTimeMs = truncateToIntSaturated(PatrolRadius / (MovementSpeed / 1000.0f));
    }
    // The lists are told apart by their order alone, which is that of writeBlock.
    readActionListBlock(reader, SLOT_ATTACK);
    readActionListBlock(reader, SLOT_ACTIVATE);
    readActionListBlock(reader, SLOT_HIT);
    readActionListBlock(reader, SLOT_DIE);
}

} // namespace ulx::scene
