// The shoot action: the shooter and its line, the world clip, the nearest
// living character, bullets with their flight times, the block and the
// attributes.

#include "tests/player/behaviours/GameCharacterKit.h"

#include "foundation/io/CAttributes.h"
#include "player/behaviours/CKestoAnimatorFlyStraight.h"
#include "player/behaviours/CKestoAnimatorOnCollide.h"
#include "scene/ulxSceneNodeUtils.h"

#include <climits>
#include <cmath>

using namespace ulx;
using namespace ulx::test;
using scene::CKestoAnimatorFlyStraight;
using scene::CKestoAnimatorGameAI;
using core::vector3df;

namespace {

// Fixture for shots fired straight through execute() and through an attack list. It reads the
// outcome of a shot in two ways: a direct hit leaves a position in the manager's parameters, and a
// bullet leaves a child of the root that carries a fly-straight animator.
class Shoot : public GameCharacterArena
{
protected:
    Shoot()
    {
        // The node a list runs on when no character shoots.
        runner = boxNode(vector3df(500, 500, 500));
    }
    // The bullet flying below the root, or null.
    CKestoAnimatorFlyStraight* bulletFlight()
    {
        // Looks only at direct children of the root and returns the first flight found. A test
        // that fires several bullets has to remove each copy before the next shot, or it would
        // inspect an old one.
        for (scene::ISceneNode* child : manager->rootNode()->children())
            if (auto* flight = dynamic_cast<CKestoAnimatorFlyStraight*>(child->animatorOfType(scene::EKAT_FLY_STRAIGHT)))
                return flight;
        return nullptr;
    }
    // The entry stays in the manager's parameters until they are cleared, so a loop over cases
    // must clear them before it can expect no impact.
    bool impactRecorded() { return manager->parameters()->contains("BulletPositionImpact"); }
    vector3df impact() { return manager->parameters()->fetchVector3d("BulletPositionImpact"); }

    // Stands at (500, 500, 500), away from the lines of fire used here, so that it is not hit
    // itself.
    scene::FakeSceneNode* runner;
};

// The characters stand at Z 20 and 40 on the camera's line and each shot does 10 damage, so the
// health left over tells which of them was hit.
TEST_F(Shoot, TheCameraHitsTheNearestLivingCharacterBeforeTheWall)
{
    struct Case
    {
        const char* name;
        // 0 means that the case has no wall.
        f32 wallZ;
        bool firstAlive;
        s32 firstHealth;
        s32 secondHealth;
        // -1 means that no impact may be recorded.
        f32 impactZ;
    };
    // In the second row the nearer character has health 0, so the shot goes on to the one at Z 40:
    // its health drops from 100 to 90 and the impact lies at 40. In the last row the wall at 30
    // stops that same shot, and nothing is recorded.
    const Case cases[] = {
        {"the nearer one is hit", 0, true, 90, 100, 20},
        {"a dead one is shot through", 0, false, 0, 90, 40},
        {"a wall in front hides both", 10, true, 100, 100, -1},
        {"a wall between them hides the second", 30, false, 0, 100, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the impact of the second row would still be there in the third, which
        // expects none.
        manager->parameters()->clear();
        // Gives back the fixture's reference to the previous world and forgets it, so that each
        // case starts without a wall from the one before.
        if (world) {
            world->releaseReference();
            world = nullptr;
        }
        camera(vector3df(0, 0, 0), vector3df(0, 0, 1));
        scene::FakeSceneNode* nearNode = nullptr;
        scene::FakeSceneNode* farNode = nullptr;
        CKestoAnimatorGameAI* nearer = actor(vector3df(0, 0, 20), CKestoAnimatorGameAI::MODE_PLAYER, &nearNode);
        CKestoAnimatorGameAI* farther = actor(vector3df(0, 0, 40), CKestoAnimatorGameAI::MODE_PLAYER, &farNode);
        if (!c.firstAlive)
            nearer->setHealth(0);
        // The wall is given to the nearer character only, even when that one is dead, and still
        // has to shield the farther one in the last row.
        if (c.wallZ > 0)
            nearer->setWorldSelector(wallAt(c.wallZ));
        Held<CQBActionShoot> shot(directShot(10));
        shot->execute(runner, manager);
        EXPECT_EQ(nearer->health(), c.firstHealth);
        EXPECT_EQ(farther->health(), c.secondHealth);
        EXPECT_EQ(impactRecorded(), c.impactZ >= 0);
        if (c.impactZ >= 0)
            expectNear(impact(), vector3df(0, 0, c.impactZ));
        // Characters left in the scene would catch the shots of later cases: the survivor of the
        // first row at Z 20 would stop the shot that should reach Z 40 in the second.
        nearNode->removeFromParent();
        farNode->removeFromParent();
    }
}

// Here the action runs from a character's attack list during normal frames, not through a direct
// execute() call.
TEST_F(Shoot, AShotFromTheAttackListFollowsTheAttackLine)
{
    // The camera looks away: only the attack line reaches the victim.
    camera(vector3df(0, 0, 0), vector3df(-1, 0, 0));
    VirtualFrames frames(manager);
    CKestoAnimatorGameAI* attacker = actor(vector3df(0, 0, 0));
    attacker->setActionList(CKestoAnimatorGameAI::SLOT_ATTACK, Held<CQBActionHandler>(listOf({directShot(40)})).get());
    CKestoAnimatorGameAI* victim = actor(vector3df(30, 0, 40), CKestoAnimatorGameAI::MODE_PLAYER);
    // Runs 20 frames of 16 ms, 320 ms in all. A health of 60 means that exactly one shot of 40
    // landed in that time; a second would leave 20.
    frames.run(20, 16);
    EXPECT_EQ(victim->health(), 60);
    expectNear(impact(), vector3df(30, 0, 40));
    // The attack line starts at the attacker's own position, so this checks that the shooter does
    // not hit itself.
    EXPECT_EQ(attacker->health(), 100);
}

// Fires from node 40 at (10, 0, 0), first towards the camera's target and then along the gun's own
// X axis. One character stands on each line, so a hit on the wrong one shows which direction was
// used.
TEST_F(Shoot, AChosenShooterAimsFromItsMuzzle)
{
    CKestoCameraSceneNode* view = camera(vector3df(0, 0, 0), vector3df(0, 0, 1));
    (void)view;
    scene::FakeSceneNode* gun = boxNode(vector3df(10, 0, 0), 1, 40);
    CKestoAnimatorGameAI* target = actor(vector3df(0, 0, 50), CKestoAnimatorGameAI::MODE_PLAYER);
    CKestoAnimatorGameAI* aside = actor(vector3df(60, 0, 0), CKestoAnimatorGameAI::MODE_PLAYER);

    // Where the camera looks, from the gun's muzzle.
    Held<CQBActionShoot> aimed(directShot(10));
    aimed->ShootFromNodeId = 40;
    aimed->ShootToCameraTarget = true;
    aimed->execute(runner, manager);
    EXPECT_EQ(target->health(), 90);
    // This character stands on the gun's +X axis. Its full health shows that the camera's target
    // replaced the gun's own direction.
    EXPECT_EQ(aside->health(), 100);
    expectNear(impact(), vector3df(0, 0, 50));

    // Along the gun's X axis, from the box centre moved by the displacement
    // in the gun's space, turned by the additional rotation after the gun's
    // own.
    Held<CQBActionShoot> straight(directShot(10));
    straight->ShootFromNodeId = 40;
    straight->execute(runner, manager);
    EXPECT_EQ(aside->health(), 90);
    expectNear(impact(), vector3df(60, 0, 0));
    CKestoAnimatorGameAI* behind = actor(vector3df(-40, 0, 0), CKestoAnimatorGameAI::MODE_PLAYER);
    // Half a turn about Y makes +X into -X, so the shot now reaches the character at (-40, 0, 0).
    // The displacement lies along Y, which such a turn leaves alone, so the impact keeps a height
    // of 0.5.
    straight->AdditionalRotation = vector3df(0, 180, 0);
    straight->Displacement = vector3df(0, 0.5f, 0);
    straight->execute(runner, manager);
    EXPECT_EQ(behind->health(), 90);
    EXPECT_NEAR(impact().Y, 0.5f, 1e-3f) << "from the displaced muzzle";
    gun->setRotationRaw(vector3df(0, 180, 0));
    // Brings the absolute transformation in line with the raw rotation before the next shot is
    // worked out from the gun.
    gun->updateAbsoluteTransformation();
    straight->execute(runner, manager);
    // 180 degrees of the gun plus 180 additional degrees make a full turn. This is the second hit
    // on this character, so 90 becomes 80.
    EXPECT_EQ(aside->health(), 80) << "both half turns: along +X again";
    EXPECT_NEAR(impact().Y, 0.5f, 1e-3f);
    EXPECT_EQ(target->health(), 90);
}

// Each call lacks one thing: the first has no active camera, the next two get a null node and a
// null manager, and the last names a shooter id that no node has. None may do damage or record an
// impact.
TEST_F(Shoot, WithoutShooterOrCameraNothingHappens)
{
    CKestoAnimatorGameAI* target = actor(vector3df(0, 0, 50), CKestoAnimatorGameAI::MODE_PLAYER);
    Held<CQBActionShoot> shot(directShot(10));
    shot->execute(runner, manager);
    shot->execute(nullptr, manager);
    shot->execute(runner, nullptr);
    shot->ShootFromNodeId = 999;
    shot->execute(runner, manager);
    EXPECT_EQ(target->health(), 100);
    EXPECT_FALSE(impactRecorded());
}

// The time is length divided by speed, in milliseconds, and the two functions clamp it to
// different types: flightTimeMs() to u32 and impactTimeLimitMs() to s32.
TEST_F(Shoot, FlightTimesSaturate)
{
    struct Case
    {
        f32 length;
        f32 speed;
        u32 time;
        s32 limit;
    };
    // 1e6 / 2e-6 is 5e11, too large for both types, so both return their maximum. 3e9 still fits
    // u32 but exceeds INT_MAX, so only the limit is clamped. Negative results and NaN give 0,
    // which matters because converting such a float straight to an integer is undefined.
    const Case cases[] = {
        {1000, 0.5f, 2000, 2000},
        {1000, 1.0f, 1000, 1000},
        {1000, -0.5f, 0, 0},
        {-1000, 0.5f, 0, 0},
        {1e6f, 2e-6f, UINT_MAX, INT_MAX},
        {1e6f, -2e-6f, 0, 0},
        {3e9f, 1.0f, 3000000000u, INT_MAX},
        {std::nanf(""), 1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " / " + std::to_string(c.speed));
        EXPECT_EQ(CQBActionShoot::flightTimeMs(c.length, c.speed), c.time);
        EXPECT_EQ(CQBActionShoot::impactTimeLimitMs(c.length, c.speed), c.limit);
    }
}

// Checks the flight that the action sets up, not its course: no frame is run, so the copy still
// stands at the start of the line.
TEST_F(Shoot, ABulletIsACloneThatFliesTheLine)
{
    struct Case
    {
        f32 speed;
        f32 range;
        u32 time;
        s32 limit;
    };
    // Speeds of 0 and 0.0000005 count as 1, so a range of 1000 takes 1000 ms. 2e-6 is used as it
    // stands and saturates both times, and a negative speed gives 0.
    const Case cases[] = {
        {0.5f, 1000, 2000, 2000},
        {0.0f, 1000, 1000, 1000},
        {0.0000005f, 1000, 1000, 1000},
        {-0.5f, 1000, 0, 0},
        {2e-6f, 1e6f, UINT_MAX, INT_MAX},
    };
    camera(vector3df(0, 0, 0), vector3df(0, 0, 1));
    // Position, name, visibility and id of the template all differ from what the copy must have,
    // so a property merely carried over by cloning would be noticed.
    scene::FakeSceneNode* bullet = boxNode(vector3df(7, 7, 7), 0.5f, 60);
    bullet->setNameText("bullet");
    bullet->setVisible(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        Held<CQBActionShoot> shot(directShot(25, c.range));
        shot->BulletMode = CQBActionShoot::SCENE_NODE_CLONE;
        shot->BulletNodeId = 60;
        shot->BulletSpeed = c.speed;
        shot->setImpactList(Held<CQBActionHandler>(listOf({new NotingAction(nullptr, "impact")})).get());
        shot->execute(runner, manager);
        CKestoAnimatorFlyStraight* flight = bulletFlight();
        ASSERT_TRUE(flight);
        EXPECT_EQ(flight->timeForWay(), c.time);
        EXPECT_EQ(flight->impactTimeLimit(), c.limit);
        EXPECT_FALSE(flight->loop());
        EXPECT_TRUE(flight->bulletMode());
        EXPECT_EQ(flight->damage(), 25);
        // No shooter node was chosen, so the active camera counts as the shooter.
        EXPECT_EQ(flight->shooter(), manager->activeCamera());
        expectNear(flight->start(), vector3df(0, 0, 0));
        // The tolerance grows with the range, since an f32 holds only about seven digits: 0.001 at
        // 1000 and 1 at 1e6.
        expectNear(flight->end(), vector3df(0, 0, c.range), c.range * 1e-6f);
        // The flight holds the very list of the action, not a copy of it.
        EXPECT_EQ(flight->actionList(0), shot->impactList());
        scene::ISceneNode* copy = nullptr;
        for (scene::ISceneNode* child : manager->rootNode()->children())
            if (child->animatorOfType(scene::EKAT_FLY_STRAIGHT))
                copy = child;
        ASSERT_TRUE(copy);
        EXPECT_NE(copy, bullet);
        EXPECT_TRUE(copy->isVisible());
        EXPECT_EQ(copy->id(), -1);
        EXPECT_STREQ(copy->name(), "");
        expectNear(copy->position(), vector3df(0, 0, 0));
        // Takes the copy out so that the next case, and the final check for no flight, do not find
        // it.
        copy->removeFromParent();
    }
    // A bullet node that does not resolve ends the shot.
    Held<CQBActionShoot> shot(directShot(25));
    // BulletNodeId still has its default of -1 here.
    shot->BulletMode = CQBActionShoot::SCENE_NODE_CLONE;
    shot->execute(runner, manager);
    // Mode 5 launches no bullet either, although id 60 now names an existing node.
    shot->BulletMode = 5;
    shot->BulletNodeId = 60;
    shot->execute(runner, manager);
    EXPECT_EQ(bulletFlight(), nullptr);
}

// The bullet has to pass the dead character at Z 20 and stop at the living one at Z 40, running
// the impact list a single time.
TEST_F(Shoot, ABulletDamagesTheFirstLivingCharacterItTouchesOnce)
{
    camera(vector3df(0, 0, 0), vector3df(0, 0, 1));
    VirtualFrames frames(manager);
    // The template lies 100 units below the line of fire, so only its clone can touch the
    // characters.
    scene::FakeSceneNode* bullet = boxNode(vector3df(0, -100, 0), 0.5f, 60);
    (void)bullet;
    CKestoAnimatorGameAI* dead = actor(vector3df(0, 0, 20), CKestoAnimatorGameAI::MODE_PLAYER);
    dead->setHealth(0);
    CKestoAnimatorGameAI* alive = actor(vector3df(0, 0, 40), CKestoAnimatorGameAI::MODE_PLAYER);
    std::vector<std::string> notes;
    Held<CQBActionShoot> shot(directShot(25));
    shot->BulletMode = CQBActionShoot::SCENE_NODE_CLONE;
    shot->BulletNodeId = 60;
    // 4 units a frame: the bullet's box meets each character's.
    shot->BulletSpeed = 0.25f;
    shot->setImpactList(Held<CQBActionHandler>(listOf({new NotingAction(&notes, "impact")})).get());
    shot->execute(runner, manager);
    // 12 frames of 16 ms at 0.25 units per ms cover 48 units, enough to reach the character at 40.
    for (int i = 0; i < 12; ++i)
        frames.run(1, 16);
    // One hit of 25 leaves 75. If the bullet did damage in each frame of contact, less would be
    // left.
    EXPECT_EQ(alive->health(), 75);
    EXPECT_EQ(dead->health(), 0);
    EXPECT_EQ(notes, std::vector<std::string>{"run impact"});
    EXPECT_TRUE(impactRecorded());
    // Only a lower bound is checked, because the bullet moves in steps of 4 units and its box
    // touches before the centres meet. The bound still rules out an impact on the dead character
    // at 20.
    EXPECT_GT(impact().Z, 38.0f);
    EXPECT_EQ(bulletFlight(), nullptr) << "the flight removed itself";
}

// After cloning, an action that named the gun must name the copy, while ids of nodes outside the
// cloned tree stay as they were.
TEST_F(Shoot, AClonedShooterShootsFromTheClone)
{
    scene::FakeSceneNode* gun = boxNode(vector3df(0, 0, 0), 1, 40);
    auto* trigger = attach(gun, new scene::CKestoAnimatorOnCollide(manager));
    Held<CQBActionShoot> made(directShot(10));
    made->ShootFromNodeId = 40;
    made->BulletNodeId = 41;
    // listOf() takes over a reference, as the calls with a fresh action show. Held keeps its own
    // for made, so the list needs a second one.
    made->addReference();
    trigger->setActionList(0, Held<CQBActionHandler>(listOf({made.get()})).get());
    scene::ISceneNode* copy = gun->clone(manager->rootNode(), manager, nullptr);
    ASSERT_TRUE(copy);
    // Runs after clone(), as it needs both trees to turn references to the source's id into the
    // copy's.
    scene::fixUpClonedNodeIds(gun, copy, nullptr, manager, false);
    ASSERT_NE(copy->id(), 40);
    auto* cloned = dynamic_cast<CQBActionShoot*>(copy->animatorOfType(scene::EKAT_ON_COLLIDE)->findActionOfType(13));
    ASSERT_TRUE(cloned);
    EXPECT_NE(cloned, made.get());
    EXPECT_EQ(cloned->ShootFromNodeId, copy->id());
    EXPECT_EQ(cloned->BulletNodeId, 41) << "the bullet stays";
    EXPECT_EQ(made->ShootFromNodeId, 40);

    // Moves the copy away so that each gun has its own target 30 units along +X, and the damaged
    // one tells which muzzle fired.
    copy->setPositionRaw(vector3df(0, 0, 100));
    copy->updateAbsoluteTransformation();
    CKestoAnimatorGameAI* atOriginal = actor(vector3df(30, 0, 0), CKestoAnimatorGameAI::MODE_PLAYER);
    CKestoAnimatorGameAI* atClone = actor(vector3df(30, 0, 100), CKestoAnimatorGameAI::MODE_PLAYER);
    cloned->execute(runner, manager);
    EXPECT_EQ(atClone->health(), 90);
    EXPECT_EQ(atOriginal->health(), 100);
}

// ---- stored forms -----------------------------------------------------------------------

std::vector<u8> shootListBytes(const LittleEndianWriter& block)
{
    // Wraps a block in the stored form: chunk 30 with the action type 13, inside list chunk 29.
    // The action's length counts the 4 bytes of the type too. For a block of 24 bytes it is 28,
    // the action takes 34 bytes with its header and the list 40.
    LittleEndianWriter action;
    action.put16(30).put32(static_cast<u32>(block.bytes.size() + 4)).putSigned32(13);
    action.putBytes(block.bytes.data(), block.bytes.size());
    LittleEndianWriter list;
    list.put16(29).put32(static_cast<u32>(action.bytes.size())).putBytes(action.bytes.data(), action.bytes.size());
    return list.bytes;
}

TEST_F(Shoot, BlocksWithEachFlagReadBackAsWritten)
{
    // Flags 0: the rest keeps the defaults.
    LittleEndianWriter bare;
    // Field order is mode, damage, speed, bullet id, range and flags, each of 4 bytes.
    bare.putSigned32(1).putSigned32(33).putFloat(0.25f).putSigned32(61).putFloat(500).putSigned32(0);
    Held<CQBActionHandler> read(readActionList(shootListBytes(bare)));
    auto* plain = dynamic_cast<CQBActionShoot*>(read->findByType(13));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->BulletMode, 1);
    EXPECT_EQ(plain->Damage, 33);
    EXPECT_FLOAT_EQ(plain->BulletSpeed, 0.25f);
    EXPECT_EQ(plain->BulletNodeId, 61);
    EXPECT_FLOAT_EQ(plain->WeaponRange, 500);
    EXPECT_EQ(plain->ShootFromNodeId, -1);
    EXPECT_EQ(plain->impactList(), nullptr);
    EXPECT_EQ(plain->Displacement, vector3df(0, 0, 0));
    EXPECT_EQ(actionListBytes(read.get()), shootListBytes(bare)) << "golden bytes";

    // Every flag: the shooter part, the impact list and the displacement.
    auto* full = new CQBActionShoot();
    full->ShootFromNodeId = 44;
    full->ShootToCameraTarget = true;
    full->AdditionalRotation = vector3df(1, 2, 3);
    full->Displacement = vector3df(0, 0.5f, 0);
    full->setImpactList(Held<CQBActionHandler>(new CQBActionHandler(nullptr, nullptr)).get());
    Held<CQBActionHandler> fullList(listOf({full}));
    LittleEndianWriter all;
    // Mode, damage, speed, bullet id and range were not set on the action, so this line also pins
    // down the constructor's defaults. Flags 7 sets three bits, and three optional parts follow.
    all.putSigned32(0).putSigned32(10).putFloat(0.1f).putSigned32(-1).putFloat(1000).putSigned32(7);
    all.putSigned32(44).put8(1).putFloat(1).putFloat(2).putFloat(3);
    // An empty impact list is still written, as chunk 29 with length 0, and must come back as a
    // list and not as null.
    all.putSigned32(1).put16(29).put32(0);
    all.putFloat(0).putFloat(0.5f).putFloat(0);
    EXPECT_EQ(actionListBytes(fullList.get()), shootListBytes(all));
    Held<CQBActionHandler> back(readActionList(shootListBytes(all)));
    auto* again = dynamic_cast<CQBActionShoot*>(back->findByType(13));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ShootFromNodeId, 44);
    EXPECT_TRUE(again->ShootToCameraTarget);
    EXPECT_EQ(again->AdditionalRotation, vector3df(1, 2, 3));
    EXPECT_NE(again->impactList(), nullptr);
    EXPECT_EQ(again->Displacement, vector3df(0, 0.5f, 0));
    const std::vector<u8> bytes = shootListBytes(all);
    // Reads every shorter prefix, from 0 bytes to one byte less than the whole. Nothing is
    // compared: each read only has to return something that Held can release.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        Held<CQBActionHandler> part(readActionList(std::vector<u8>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut))));
}

// Node ids appear in the attributes as node names. The test covers writing, reading back, and the
// special texts and numbers that reading accepts.
TEST_F(Shoot, AttributesNameTheBulletAndTheShooter)
{
    scene::FakeSceneNode* bullet = boxNode(vector3df(0, 0, 0), 1, 61);
    bullet->setNameText("pellet");
    scene::FakeSceneNode* gun = boxNode(vector3df(0, 0, 0), 1, 62);
    gun->setNameText("gun");
    Held<CQBActionShoot> shot(directShot(12, 300));
    shot->BulletMode = 1;
    shot->BulletNodeId = 61;
    shot->ShootFromNodeId = 62;
    shot->AdditionalRotation = vector3df(0, 45, 0);
    Held<io::CAttributes> bag(new io::CAttributes());
    shot->writeAttributes(bag.get(), manager, nullptr);
    EXPECT_STREQ(bag->fetchEnum("Bullet"), "Use a scene node clone as bullet");
    EXPECT_STREQ(bag->fetchEnum("Which SceneNode as Bullet"), "pellet");
    EXPECT_STREQ(bag->fetchEnum("Shoot from which SceneNode"), "gun");
    EXPECT_TRUE(bag->contains("Additional Shoot Rotation"));
    Held<CQBActionShoot> back(new CQBActionShoot());
    // The bag holds names, not these numbers, so the ids are set beforehand and reading has to
    // leave them in place.
    back->BulletNodeId = 61;
    back->ShootFromNodeId = 62;
    back->readAttributes(bag.get(), manager, nullptr);
    EXPECT_EQ(back->BulletMode, 1);
    EXPECT_EQ(back->BulletNodeId, 61);
    EXPECT_EQ(back->ShootFromNodeId, 62);
    EXPECT_EQ(back->Damage, 12);
    EXPECT_FLOAT_EQ(back->WeaponRange, 300);
    EXPECT_EQ(back->AdditionalRotation, vector3df(0, 45, 0));

    // In direct mode a bullet name no longer holds; the shooter's current
    // choice reads as none.
    bag->storeEnum("Bullet", "Directly hit, no bullet", CQBActionShoot::bulletModeLiterals);
    bag->storeString("Shoot from which SceneNode", "[the current AI or camera]");
    back->readAttributes(bag.get(), manager, nullptr);
    // The bag still says "pellet", but in direct mode that name resets the id to -1.
    EXPECT_EQ(back->BulletNodeId, -1);
    EXPECT_EQ(back->ShootFromNodeId, -1);
    bag->storeString("Which SceneNode as Bullet", "61");
    back->readAttributes(bag.get(), manager, nullptr);
    EXPECT_EQ(back->BulletNodeId, 61) << "a number always sets it";
}

} // namespace
