// The game character: whom it finds and attacks, its damage, walking (the
// level, the stuck rule, a path), its animations, its block and attributes.

#include "tests/player/behaviours/GameCharacterKit.h"

#include "foundation/io/CAttributes.h"
#include "player/nodes/CKestoAnimatedMeshSceneNode.h"
#include "player/nodes/CKestoPathSceneNode.h"
#include "tests/support/FakePhysicsWorld.h"
#include "tests/support/KestoSkinnedFixture.h"

#include <climits>
#include <cmath>

using namespace ulx;
using namespace ulx::test;
using scene::CKestoAnimatorGameAI;
using core::vector3df;

namespace {

// Runs after the character on its node and gives back part of each step,
// as a wall (keep 0) or heavy ground would.
class Holdback : public scene::ISceneNodeAnimator
{
public:
    // start has to be the node's position when this is attached; otherwise the first step is
    // measured from the wrong place.
    Holdback(f32 keep, const vector3df& start) : Keep(keep), Last(start) {}
    void animateNode(scene::ISceneNode* node, u32) override
    {
        // Last is where the node was left one frame ago. With Keep at 0.5 a step of 0.8 units
        // becomes 0.4; at 0 the node goes back to Last, and at 1 it keeps the whole step.
        node->setPositionRaw(Last + (node->position() - Last) * Keep);
        // Taken after the correction, so the next step is measured from where the node really
        // stands.
        Last = node->position();
    }
    scene::ISceneNodeAnimator* clone(scene::ISceneNode*, scene::ISceneManager*, void*) override { return nullptr; }
    f32 Keep;
    vector3df Last;
};

// Sets up characters in an arena, gives them action lists that write into notes, and lets virtual
// frames run. A test then compares the character's state with the order of the notes, which shows
// which lists ran and how often.
class GameAI : public GameCharacterArena
{
protected:
    // A list noting into `notes` under the name.
    CQBActionHandler* noting(const std::string& name) { return listOf({new NotingAction(&notes, name)}); }
    // Takes over the caller's reference: the character holds its own, so the list must not be
    // released again after this.
    void give(CKestoAnimatorGameAI* character, u32 slot, IQBActionHandler* list)
    {
        character->setActionList(slot, list);
        list->releaseReference();
    }

    std::vector<std::string> notes;
};

// A hunter stands 50 units from a prey in the player's mode. The table varies the hunter's mode,
// the text it attacks by, and the prey's tags and health. Only a living prey whose tags match gets
// attacked, and only by a hunter in a mode that attacks.
TEST_F(GameAI, WhoIsFoundAndAttacked)
{
    struct Case
    {
        const char* name;
        s32 hunterMode;
        const char* attacksText;
        const char* preyTags;
        s32 preyHealth;
        bool attacks;
    };
    const Case cases[] = {
        {"the player is found", CKestoAnimatorGameAI::MODE_STAND_STILL, "hero", "the hero team", 100, true},
        {"a patroller attacks too", CKestoAnimatorGameAI::MODE_RANDOMLY_PATROL, "anyactor", "anyactor", 100, true},
        {"trimmed text matches", CKestoAnimatorGameAI::MODE_STAND_STILL, " \thero\r\n ", "the hero team", 100, true},
        {"an empty text attacks nobody", CKestoAnimatorGameAI::MODE_STAND_STILL, "", "anyactor", 100, false},
        {"blanks alone attack nobody", CKestoAnimatorGameAI::MODE_STAND_STILL, " \t ", "anyactor", 100, false},
        {"tags are case-sensitive", CKestoAnimatorGameAI::MODE_STAND_STILL, "Hero", "the hero team", 100, false},
        {"a dead actor is no target", CKestoAnimatorGameAI::MODE_STAND_STILL, "anyactor", "anyactor", 0, false},
        {"a mode outside the table acts as the player", 7, "anyactor", "anyactor", 100, false},
        {"the player's own mode attacks nobody", CKestoAnimatorGameAI::MODE_PLAYER, "anyactor", "anyactor", 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notes.clear();
        scene::FakeSceneNode* hunterNode = nullptr;
        scene::FakeSceneNode* preyNode = nullptr;
        CKestoAnimatorGameAI* hunter = actor(vector3df(0, 0, 0), c.hunterMode, &hunterNode);
        CKestoAnimatorGameAI* prey = actor(vector3df(50, 0, 0), CKestoAnimatorGameAI::MODE_PLAYER, &preyNode);
        Held<io::CAttributes> in(new io::CAttributes());
        // The attack text goes through the attributes and not straight into the field, because
        // reading them is what trims it.
        hunter->writeAttributes(in.get());
        in->storeString("AttacksActorsWithTags", c.attacksText);
        hunter->readAttributes(in.get());
        // Set again after the reading, so the case runs with exactly its own mode, the 7 included.
        hunter->Mode = c.hunterMode;
        prey->Tags = c.preyTags;
        prey->Health = c.preyHealth;
        give(hunter, CKestoAnimatorGameAI::SLOT_ACTIVATE, noting("activate"));
        // This list must never run. If the prey struck back, its note would show up in the
        // comparison below.
        give(prey, CKestoAnimatorGameAI::SLOT_ATTACK, noting("prey attacks"));
        {
            VirtualFrames frames(manager);
            frames.run(10);
        }
        EXPECT_EQ(hunter->state() == CKestoAnimatorGameAI::STATE_ATTACKING, c.attacks);
        // The activation list runs once when the hunter finds its prey, not again in each of the
        // ten frames.
        EXPECT_EQ(notes, c.attacks ? std::vector<std::string>{"run activate"} : std::vector<std::string>{});
        EXPECT_EQ(prey->state(), CKestoAnimatorGameAI::STATE_IDLE) << "the player's mode never moves or attacks";
        expectNear(preyNode->position(), vector3df(50, 0, 0));
        // Both nodes go before the next case, or its hunter could find an actor left over from
        // this one.
        hunterNode->removeFromParent();
        preyNode->removeFromParent();
    }
}

// Two patrolling actors with default tags and attack texts match each other. An attack lasts 500
// ms here, and its list runs in the first frame more than half of that after the start.
TEST_F(GameAI, TwoDefaultActorsAttackEachOtherAtHalfTheAttack)
{
    CKestoAnimatorGameAI* a = actor(vector3df(0, 0, 0), CKestoAnimatorGameAI::MODE_RANDOMLY_PATROL);
    CKestoAnimatorGameAI* b = actor(vector3df(0, 0, 60), CKestoAnimatorGameAI::MODE_RANDOMLY_PATROL);
    std::vector<bool> executing;
    auto* noteA = new NotingAction(&notes, "a attacks");
    // Notes whether the attack counts as executing while its own list runs; that is true only
    // during the list.
    noteA->Step = [&](scene::ISceneNode*, scene::ISceneManager*) { executing.push_back(a->isExecutingAttack()); };
    give(a, CKestoAnimatorGameAI::SLOT_ATTACK, listOf({noteA}));
    give(b, CKestoAnimatorGameAI::SLOT_ATTACK, noting("b attacks"));
    VirtualFrames frames(manager);
    frames.run(1, 16);
    EXPECT_EQ(a->state(), CKestoAnimatorGameAI::STATE_ATTACKING);
    EXPECT_EQ(b->state(), CKestoAnimatorGameAI::STATE_ATTACKING);
    EXPECT_EQ(a->stateDuration(), 500) << "no attack animation";
    expectNear(a->attackLine().Start, vector3df(0, 0, 0));
    expectNear(a->attackLine().End, vector3df(0, 0, 60));
    // The list runs once the elapsed time passes 250 ms.
    frames.run(15, 16);
    EXPECT_TRUE(notes.empty()) << "240 ms in";
    // The sixteenth frame makes it 256 ms, the first time above 250.
    frames.run(1, 16);
    EXPECT_EQ(notes, (std::vector<std::string>{"run a attacks", "run b attacks"}));
    EXPECT_EQ(executing, std::vector<bool>{true});
    EXPECT_FALSE(a->isExecutingAttack());
    // These 320 ms lead to 576 ms after the start. That is past the end of the first attack, but a
    // second one would reach its middle only after 750 ms, so no further note may appear.
    frames.run(20, 16);
    EXPECT_EQ(notes.size(), 2u) << "once per attack";
}

// A hit that leaves health runs the hit list. The one that uses it up runs the die list in its
// place, and after that the character takes no more damage.
TEST_F(GameAI, DamageRunsTheHitListThenTheDieListOnce)
{
    scene::FakeSceneNode* node = nullptr;
    CKestoAnimatorGameAI* character = actor(vector3df(3, 0, 0), CKestoAnimatorGameAI::MODE_STAND_STILL, &node);
    give(character, CKestoAnimatorGameAI::SLOT_HIT, noting("hit"));
    give(character, CKestoAnimatorGameAI::SLOT_DIE, noting("die"));
    character->applyDamage(40, nullptr);
    EXPECT_EQ(character->health(), 100) << "no node, no hit";
    // 100 - 40 = 60, so the hit list runs.
    character->applyDamage(40, node);
    EXPECT_EQ(character->health(), 60);
    EXPECT_EQ(notes, std::vector<std::string>{"run hit"});
    // 60 - 70 would be -10; health stops at 0.
    character->applyDamage(70, node);
    EXPECT_EQ(character->health(), 0) << "not below 0";
    EXPECT_FALSE(character->isAlive());
    EXPECT_EQ(character->state(), CKestoAnimatorGameAI::STATE_DEAD);
    character->applyDamage(10, node);
    // Negative damage heals the living, but it must not bring back the dead.
    character->applyDamage(-10, node);
    EXPECT_EQ(character->health(), 0);
    EXPECT_EQ(notes, (std::vector<std::string>{"run hit", "run die"}));
}

// A damage far below 0 from a block or a variable: the subtraction would
// leave the int range.
TEST_F(GameAI, ANegativeDamageHealsUpToTheIntRange)
{
    scene::FakeSceneNode* node = nullptr;
    CKestoAnimatorGameAI* character = actor(vector3df(0, 0, 0), CKestoAnimatorGameAI::MODE_STAND_STILL, &node);
    give(character, CKestoAnimatorGameAI::SLOT_HIT, noting("hit"));
    // 100 minus INT_MIN is more than an int can hold, so the result is held at INT_MAX.
    character->applyDamage(INT_MIN, node);
    EXPECT_EQ(character->health(), INT_MAX);
    character->applyDamage(-5, node);
    EXPECT_EQ(character->health(), INT_MAX);
    character->setHealth(1);
    // 1 - INT_MAX still fits into an int; the result is then raised to 0.
    character->applyDamage(INT_MAX, node);
    EXPECT_EQ(character->health(), 0);
    // Both healing calls ran the hit list, as damage of either sign does when the character
    // survives. The third call killed it and added no hit.
    EXPECT_EQ(notes, (std::vector<std::string>{"run hit", "run hit"}));
}

// The prey stands 10 units higher. A walker heads for it in X and Z only and keeps its own Y and
// an upright rotation, while a flyer also takes the height.
TEST_F(GameAI, WithoutCanFlyAnActorWalksOnItsLevel)
{
    scene::FakeSceneNode* node = nullptr;
    CKestoAnimatorGameAI* hunter = actor(vector3df(0, 0, 0), CKestoAnimatorGameAI::MODE_STAND_STILL, &node);
    CKestoAnimatorGameAI* prey = actor(vector3df(0, 10, 100), CKestoAnimatorGameAI::MODE_PLAYER);
    (void)prey;
    // A weapon of range 20: the prey is too far to attack, so the hunter walks.
    give(hunter, CKestoAnimatorGameAI::SLOT_ATTACK, listOf({directShot(10, 20)}));
    VirtualFrames frames(manager);
    frames.run(20, 16);
    ASSERT_EQ(hunter->state(), CKestoAnimatorGameAI::STATE_MOVING);
    EXPECT_FLOAT_EQ(node->position().Y, 0.0f);
    // 20 frames are 320 ms, about 16 units at 50 units a second.
    EXPECT_GT(node->position().Z, 10.0f);
    EXPECT_NEAR(node->position().X, 0.0f, 1e-4f);
    EXPECT_NEAR(node->rotation().X, 0.0f, 1e-3f) << "no tilt";
    EXPECT_NEAR(node->rotation().Z, 0.0f, 1e-3f);
    // The flag takes effect in the middle of a walk; no new command is needed.
    hunter->CanFly = true;
    const f32 before = node->position().Y;
    frames.run(5, 16);
    EXPECT_GT(node->position().Y, before) << "a flyer climbs";
}

// A walker compares the way it really made with the way it expected. The scaled ratio falls short
// of 1 in a stuck frame, and the fourth such frame ends the walk. With a physics world the factor
// is 2.2 in place of 1.2, so the walker puts up with heavier ground.
TEST_F(GameAI, StuckActorsGiveUpAfterTheirFourthStuckFrame)
{
    struct Case
    {
        const char* name;
        f32 keep;
        bool physics;
        // 0 means that the walker is still moving after all 30 frames.
        u32 framesToGiveUp;
    };
    // Keeping half of each step: way / expected is 0.5, so 1.2 x 0.5 falls
    // short of 1 and 2.2 x 0.5 does not.
    const Case cases[] = {
        {"against a wall", 0.0f, false, 5},
        {"against a wall with a physics world", 0.0f, true, 5},
        {"on heavy ground", 0.5f, false, 5},
        {"on heavy ground with a physics world", 0.5f, true, 0},
        {"free", 1.0f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePhysicsWorld* physics = c.physics ? new FakePhysicsWorld() : nullptr;
        control.fake().PhysicsWorld = physics;
        u32 gaveUp = 0;
        scene::FakeSceneNode* node = nullptr;
        {
            VirtualFrames frames(manager);
            CKestoAnimatorGameAI* walker = actor(vector3df(0, 0, 0), CKestoAnimatorGameAI::MODE_STAND_STILL, &node);
            // With no radius to look for prey, nothing but the command can move the walker or
            // change its state.
            walker->ActivationRadius = 0;
            // Attached after the character, so it runs after it and cuts a step already made.
            attach(node, new Holdback(c.keep, vector3df(0, 0, 0)));
            // 30 frames of 0.8 units cover 24 at most, so the walker cannot arrive, and leaving
            // the moving state means it gave up.
            walker->commandMoveTo(node, 1000, 0, 0);
            for (u32 i = 1; i <= 30 && !gaveUp; ++i) {
                frames.run(1, 16);
                if (walker->state() != CKestoAnimatorGameAI::STATE_MOVING)
                    gaveUp = i;
            }
        }
        EXPECT_EQ(gaveUp, c.framesToGiveUp);
        node->removeFromParent();
        // The control's pointer is cleared before the world is released, so it does not point to a
        // deleted object.
        control.fake().PhysicsWorld = nullptr;
        if (physics)
            physics->releaseReference();
    }
}

// The path is built from stored bytes and found by its node id. The walker heads for its four
// points in turn and goes back to the first after the last.
TEST_F(GameAI, WalkingAPathVisitsItsPointsInOrderAndWraps)
{
    LittleEndianWriter block;
    block.putFloat(0).putFloat(0).putFloat(0).putFloat(0).putFloat(0).putFloat(0);
    block.putFloat(0.5f).put8(0).putSigned32(0).putSigned32(4);
    const vector3df points[] = {{100, 0, 0}, {100, 0, 100}, {0, 0, 100}, {0, 0, 0}};
    for (const vector3df& p : points)
        block.putFloat(p.X).putFloat(p.Y).putFloat(p.Z);
    LittleEndianWriter chunk;
    // A chunk starts with a 16-bit id and the 32-bit size of its block.
    chunk.put16(10).put32(static_cast<u32>(block.bytes.size())).putBytes(block.bytes.data(), block.bytes.size());
    auto* path = new CKestoPathSceneNode(nullptr, manager->rootNode(), manager, 77, vector3df(0, 0, 0));
    path->releaseReference();
    {
        CKestoDeserializer* reader = readerOver(chunk.bytes);
        // The header has to be read first; it brings the reader to the start of the block.
        reader->readChunkHeader();
        path->readBlock(reader);
        reader->releaseReference();
    }
    // Updated by hand, since no frame has run for the path node yet.
    path->updateAbsoluteTransformation();
    ASSERT_EQ(path->pointCount(), 4);

    scene::FakeSceneNode* node = nullptr;
    // A wide footprint: steps of 32 units cannot jump over the arrival.
    CKestoAnimatorGameAI* walker =
        actor(vector3df(0, 0, 0), CKestoAnimatorGameAI::MODE_WALK_ALONG_PATH, &node, 20);
    walker->PathNodeId = 77;
    walker->MovementSpeed = 2000;
    // The loop covers 400 x 16 = 6400 ms at most. A wait of 100000 ms at any point would keep the
    // fifth target from turning up.
    walker->PatrolWaitTimeMs = 100000;
    std::vector<vector3df> targets;
    VirtualFrames frames(manager);
    for (int i = 0; i < 400 && targets.size() < 5; ++i) {
        frames.run(1, 16);
        // A target is noted once, when it differs from the one before, however many frames the
        // walk to it takes.
        if (walker->state() == CKestoAnimatorGameAI::STATE_MOVING &&
            (targets.empty() || targets.back() != walker->moveTarget()))
            targets.push_back(walker->moveTarget());
    }
    ASSERT_EQ(targets.size(), 5u) << "no wait between points";
    // The fifth target is compared with point 4 % 4 = 0, which is the wrap to the start.
    for (int i = 0; i < 5; ++i)
        expectNear(targets[static_cast<size_t>(i)], points[i % 4]);
}

// A patroller picks a point near its start, at most 75 units away in X and in Z, and walks there
// on its own level. After a walk it waits before it picks the next one.
TEST_F(GameAI, RandomPatrolStaysOnItsLevelInsideItsAreaAndWaits)
{
    scene::FakeSceneNode* node = nullptr;
    CKestoAnimatorGameAI* walker = actor(vector3df(10, 5, 10), CKestoAnimatorGameAI::MODE_RANDOMLY_PATROL, &node);
    // Keeps the search for prey out of the test.
    walker->ActivationRadius = 0;
    VirtualFrames frames(manager);
    frames.run(1, 16);
    ASSERT_EQ(walker->state(), CKestoAnimatorGameAI::STATE_MOVING);
    const vector3df first = walker->moveTarget();
    EXPECT_FLOAT_EQ(first.Y, 5.0f);
    EXPECT_LE(std::fabs(first.X - 10), 75.0f);
    EXPECT_LE(std::fabs(first.Z - 10), 75.0f);
    // Ends the walk early; the wait is counted from here.
    walker->cancelCommand(node);
    // Only 160 ms pass.
    frames.run(10, 16);
    EXPECT_EQ(walker->state(), CKestoAnimatorGameAI::STATE_IDLE) << "the wait of 4000 ms is not over";
    // One long frame completes the wait. Waiting counts its whole length, although walking takes
    // at most 500 ms of it.
    frames.run(1, 4000);
    EXPECT_EQ(walker->state(), CKestoAnimatorGameAI::STATE_MOVING);
}

// Commands change the state at once, without a frame in between; the frame is needed only to see
// the walking itself.
TEST_F(GameAI, ScriptCommandsAndAStepAfterAPause)
{
    scene::FakeSceneNode* node = nullptr;
    CKestoAnimatorGameAI* walker = actor(vector3df(0, 0, 0), CKestoAnimatorGameAI::MODE_STAND_STILL, &node);
    scene::FakeSceneNode* target = boxNode(vector3df(0, 0, 30));
    walker->ActivationRadius = 0;
    VirtualFrames frames(manager);
    walker->commandMoveTo(node, 1000, 0, 0);
    EXPECT_EQ(walker->state(), CKestoAnimatorGameAI::STATE_MOVING);
    // A pause of 10 s counts as 500 ms: 25 units at 50 units/s.
    frames.run(1, 10000);
    expectNear(node->position(), vector3df(25, 0, 0));
    walker->commandAttack(node, target);
    EXPECT_EQ(walker->state(), CKestoAnimatorGameAI::STATE_ATTACKING);
    // An attack command also turns the target's place into the move target.
    expectNear(walker->moveTarget(), vector3df(0, 0, 30));
    walker->cancelCommand(node);
    EXPECT_EQ(walker->state(), CKestoAnimatorGameAI::STATE_IDLE);
    walker->setHealth(0);
    walker->commandMoveTo(node, 5, 0, 0);
    EXPECT_EQ(walker->state(), CKestoAnimatorGameAI::STATE_MOVING) << "commands still act on the dead";
}

// A name is looked up in the mesh's ranges without regard to case, and the node then plays that
// range. The returned duration is (end - start) x speed x 1000, held within the int range.
TEST_F(GameAI, AnimationsPlayTheNamedRangesAndTheirDurationStaysInRange)
{
    Held<scene::CSkinnedMesh> mesh(makeStandWalkMesh());
    auto* node = new scene::CKestoAnimatedMeshSceneNode(nullptr, mesh.get(), manager->rootNode(), manager, 5);
    node->releaseReference();
    auto* character = attach(node, new CKestoAnimatorGameAI(manager, nullptr, node));
    character->StandAnimation = "STAND";
    character->WalkAnimation = "walk";
    character->AttackAnimation = "walk";
    EXPECT_EQ(character->playAnimation(CKestoAnimatorGameAI::ANIMATION_STAND), 0) << "speed 0";
    EXPECT_EQ(node->startFrame(), 0);
    EXPECT_EQ(node->endFrame(), 10);
    mesh->findAnimationRange("walk", false)->Speed = 0.5f;
    // The range runs from 11 to 30, which makes the 19.
    EXPECT_EQ(character->playAnimation(CKestoAnimatorGameAI::ANIMATION_WALK), 9500) << "19 x 0.5 x 1000";
    EXPECT_EQ(node->startFrame(), 11);
    EXPECT_EQ(node->endFrame(), 30);
    EXPECT_FLOAT_EQ(node->animationSpeed(), 0.5f);
    EXPECT_EQ(character->playAnimation(CKestoAnimatorGameAI::ANIMATION_DIE), 0) << "no range of that name";
    // A name that is not found leaves the node on frames 0 to 0 and does not keep the walk going.
    EXPECT_EQ(node->startFrame(), 0);
    EXPECT_EQ(node->endFrame(), 0);
    // From a document: a speed whose product leaves the int range.
    mesh->findAnimationRange("walk", false)->Speed = 1e30f;
    // 19 x 1e30 x 1000 is far outside an int, and converting such a float directly would be
    // undefined behaviour. The limit is applied first, on both sides.
    EXPECT_EQ(character->playAnimation(CKestoAnimatorGameAI::ANIMATION_ATTACK), INT_MAX);
    mesh->findAnimationRange("walk", false)->Speed = -1e30f;
    EXPECT_EQ(character->playAnimation(CKestoAnimatorGameAI::ANIMATION_ATTACK), INT_MIN);
}

// In the editor a step fills the empty animation names from the mesh's ranges and leaves a name
// already set. The ranges are chosen so that several fit: two contain "die", and for the attack
// both "shoot_left" and "Attack" qualify.
TEST_F(GameAI, InTheEditorEmptyAnimationNamesAreGuessed)
{
    Held<scene::CSkinnedMesh> mesh(makeStandWalkMesh());
    mesh->addAnimationRange("Running", 0, 1);
    // Placed before "Attack", so taking the first fit would give the wrong name.
    mesh->addAnimationRange("shoot_left", 1, 2);
    mesh->addAnimationRange("Attack", 2, 3);
    mesh->addAnimationRange("die_a", 3, 4);
    mesh->addAnimationRange("DIE_B", 4, 5);
    manager->parameters()->storeBool("ULX_Editor", true);
    auto* node = new scene::CKestoAnimatedMeshSceneNode(nullptr, mesh.get(), manager->rootNode(), manager, 5);
    node->releaseReference();
    auto* character = new CKestoAnimatorGameAI(manager, nullptr, nullptr);
    // Set before the first step, because that is when empty names are filled.
    character->WalkAnimation = "mine";
    attach(node, character);
    // Called directly, so a single step does the guessing.
    character->animateNode(node, 100);
    EXPECT_STREQ(character->StandAnimation.c_str(), "stand");
    EXPECT_STREQ(character->WalkAnimation.c_str(), "mine") << "a set name stays";
    EXPECT_STREQ(character->AttackAnimation.c_str(), "Attack") << "equal beats containing shoot";
    EXPECT_STREQ(character->DieAnimation.c_str(), "DIE_B") << "the last one";
    manager->parameters()->storeBool("ULX_Editor", false);
}

// ---- stored forms -----------------------------------------------------------------------

LittleEndianWriter gameAIBlock(s32 mode, s32 waitFlag, f32 speed, f32 radius)
{
    // The fields go in the order in which the behaviour stores them. Two of them are optional: the
    // path's id and the wait time.
    LittleEndianWriter w;
    w.putSigned32(mode).putFloat(speed).putFloat(200).put8(1).putSigned32(80);
    putString(w, "red team");
    putString(w, " blue ");
    w.putFloat(radius).putSigned32(700).putFloat(0).putFloat(90).putFloat(0);
    putString(w, "stand");
    putString(w, "walk");
    putString(w, "die");
    putString(w, "attack");
    // Only mode 3, walking along a path, stores the id of its path node.
    if (mode == 3)
        w.putSigned32(55);
    w.putSigned32(waitFlag);
    // The lowest bit says that the wait time follows. Without it the reader works the wait out
    // from radius and speed.
    if (waitFlag & 1)
        w.putSigned32(2500);
    w.putSigned32(0).putSigned32(0).putSigned32(0).putSigned32(0);
    return w;
}

// Mode 3 with the wait flag set brings in both optional fields. Reading the record and writing it
// again has to give the same bytes.
TEST_F(GameAI, TheBlockReadsAndWritesEveryField)
{
    scene::FakeSceneNode* node = boxNode(vector3df(0, 0, 0));
    const std::vector<u8> bytes = record(113, gameAIBlock(3, 1, 40, 120));
    scene::ISceneNodeAnimator* made = readBehaviourRecord(bytes, node, manager, device);
    auto* character = dynamic_cast<CKestoAnimatorGameAI*>(made);
    ASSERT_TRUE(character);
    EXPECT_EQ(character->Mode, 3);
    EXPECT_FLOAT_EQ(character->MovementSpeed, 40);
    EXPECT_TRUE(character->CanFly);
    EXPECT_EQ(character->Health, 80);
    EXPECT_STREQ(character->Tags.c_str(), "red team");
    EXPECT_STREQ(character->AttacksActorsWithTags.c_str(), " blue ") << "the block is taken as stored";
    EXPECT_EQ(character->TurnTimeMs, 700);
    EXPECT_EQ(character->PathNodeId, 55);
    EXPECT_EQ(character->PatrolWaitTimeMs, 2500);
    EXPECT_STREQ(character->AttackAnimation.c_str(), "attack");
    EXPECT_EQ(behaviourRecordBytes(character), bytes) << "golden bytes";
}

// Without a stored wait the reader takes radius / speed x 1000, the time to cross the radius in
// milliseconds: 150 / 50 x 1000 = 3000. A speed of 0 gives a fixed 10000 in place of a division by
// zero. Results outside the int range stop at its ends, and a negative speed gives a negative
// wait.
TEST_F(GameAI, AWaitFlagOfZeroDerivesTheWait)
{
    struct Case
    {
        f32 speed;
        f32 radius;
        s32 wait;
    };
    const Case cases[] = {
        {50, 150, 3000},
        {0, 150, 10000},
        {1e-30f, 150, INT_MAX},
        {-1e-30f, 150, INT_MIN},
        {1, 1e30f, INT_MAX},
        {-50, 150, -3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        scene::FakeSceneNode* node = boxNode(vector3df(0, 0, 0));
        // Mode 2 and flag 0 leave out both optional fields.
        auto* character = dynamic_cast<CKestoAnimatorGameAI*>(
            readBehaviourRecord(record(113, gameAIBlock(2, 0, c.speed, c.radius)), node, manager, device));
        ASSERT_TRUE(character);
        EXPECT_EQ(character->PatrolWaitTimeMs, c.wait);
        node->removeFromParent();
    }
}

// In the attributes the path goes by its node's name, while the behaviour keeps the id. Writing
// turns 31 into "route", and reading looks the name up in the scene again.
TEST_F(GameAI, AttributesTrimTheAttackTextAndNameThePathNode)
{
    auto* path = new CKestoPathSceneNode(nullptr, manager->rootNode(), manager, 31, vector3df(0, 0, 0));
    path->setNameText("route");
    path->releaseReference();
    auto* character = new CKestoAnimatorGameAI(manager);
    Held<scene::ISceneNodeAnimator> hold(character);
    character->Mode = 3;
    character->PathNodeId = 31;
    Held<io::CAttributes> bag(new io::CAttributes());
    character->writeAttributes(bag.get());
    EXPECT_STREQ(bag->fetchEnum("PathToFollow"), "route");
    // A character that follows a path has no use for a patrol radius, so the bag leaves it out but
    // keeps the wait.
    EXPECT_FALSE(bag->contains("PatrolRadius"));
    EXPECT_TRUE(bag->contains("PatrolWaitTimeMs"));
    bag->storeString("Tags", "  spaced ");
    bag->storeString("AttacksActorsWithTags", "\t target \n");
    // Cleared, so the id checked below can only come from the name in the bag.
    character->PathNodeId = -1;
    character->readAttributes(bag.get());
    EXPECT_EQ(character->PathNodeId, 31);
    // Tags keep their blanks; only the attack text is trimmed.
    EXPECT_STREQ(character->Tags.c_str(), "  spaced ");
    EXPECT_STREQ(character->AttacksActorsWithTags.c_str(), "target");
    character->PathNodeId = -1;
    Held<io::CAttributes> none(new io::CAttributes());
    character->writeAttributes(none.get());
    EXPECT_STREQ(none->fetchEnum("PathToFollow"), "");
    character->PathNodeId = 31;
    character->readAttributes(none.get());
    EXPECT_EQ(character->PathNodeId, -1) << "the empty text names no path";

    // A clone keeps settings and lists, not the turn time.
    character->TurnTimeMs = 90;
    // The temporary holder drops its reference at the end of this statement; the character's own
    // reference keeps the list alive.
    character->setActionList(CKestoAnimatorGameAI::SLOT_DIE, Held<CQBActionHandler>(noting("die")).get());
    Held<scene::ISceneNodeAnimator> copy(character->clone(nullptr, nullptr, nullptr));
    auto* twin = dynamic_cast<CKestoAnimatorGameAI*>(copy.get());
    ASSERT_TRUE(twin);
    // The copy has the default turn time, not the 90 set above.
    EXPECT_EQ(twin->TurnTimeMs, 500);
    EXPECT_STREQ(twin->AttacksActorsWithTags.c_str(), "target");
    ASSERT_TRUE(twin->actionList(CKestoAnimatorGameAI::SLOT_DIE));
    // The two lists are separate objects, so a change to the copy's list does not reach the
    // original.
    EXPECT_NE(twin->actionList(CKestoAnimatorGameAI::SLOT_DIE), character->actionList(CKestoAnimatorGameAI::SLOT_DIE));
}

// Reads the record cut off at each length from 0 to one byte short of complete. What comes back is
// ignored, since the reader only has to return from each of them.
TEST_F(GameAI, EveryCutOfTheBlockReadsCleanly)
{
    const std::vector<u8> bytes = record(113, gameAIBlock(3, 1, 40, 120));
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        scene::FakeSceneNode* node = boxNode(vector3df(0, 0, 0));
        readBehaviourRecord(std::vector<u8>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)), node,
                            manager, device);
        // Takes away whatever the shortened record attached, so the next cut starts with a fresh
        // node.
        node->removeFromParent();
    }
}

} // namespace
