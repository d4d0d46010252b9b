// Game characters end to end inside the process: a document written with
// the player's scene writer, loaded onto a device of driver 0 and entered
// as the player enters scenes, with frames as the main loop draws them. Two
// actors fight with direct hits and with bullets, a collision trigger
// watches the camera, the player's variable bridge writes an actor's health
// and saves it, and rigid bodies follow a fake world and the real one.

#include "tests/player/behaviours/GameCharacterKit.h"

#include "foundation/io/CAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "platform/registry/CFileRegistryStore.h"
#include "player/CBulletPhysicsSimulation.h"
#include "player/CKestoScene.h"
#include "player/CPlayerRegistry.h"
#include "player/behaviours/CKestoAnimatorGameAI.h"
#include "player/behaviours/CKestoAnimatorOnCollide.h"
#include "player/behaviours/CKestoAnimatorRigidPhysicsBody.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/behaviours/CQBActionSetOrChangeAVariable.h"
#include "player/behaviours/CQBActionShoot.h"
#include "player/behaviours/CQBActionStoreLoadVariable.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/KestoNodeKinds.h"
#include "scene/CMeshBuffer.h"
#include "scene/CSceneManager.h"
#include "scene/SMesh.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "tests/player/nodes/KestoPlayedDocument.h"
#include "tests/support/FakeControlInterface.h"
#include "tests/support/FakePhysicsWorld.h"
#include "tests/support/KestoSceneDocument.h"
#include "tests/support/ScratchFolder.h"
#include "tools/kestodoc/KestoDocumentBuilder.h"
#include "video/CNullDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

using namespace ulx;
using namespace ulx::test;
using scene::CKestoAnimatorGameAI;
using core::vector3df;

namespace {

// A cube of half size h around the origin, faces outwards.
scene::SMesh* cubeMesh(f32 h)
{
    // A row holds a face's outward normal followed by two in-plane axes whose cross product is
    // that normal. The corner walk and the index order below rely on this: swapping the two axes
    // of a row would turn that face inside out.
    auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
    const vector3df faces[6][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                   {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                   {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    for (const auto& face : faces) {
        const vector3df c = face[0] * h, u = face[1] * h, v = face[2] * h;
        const vector3df corners[4] = {c - u - v, c + u - v, c + u + v, c - u + v};
        // Faces share no vertices, since a vertex carries its face's normal. The base index is
        // therefore 0, 4, 8 and so on up to 20, giving 24 vertices and 36 indices.
        const u16 base = static_cast<u16>(buffer->Vertices.size());
        for (const vector3df& p : corners)
            buffer->Vertices.append(
                video::S3DVertex(p.X, p.Y, p.Z, face[0].X, face[0].Y, face[0].Z, video::SColor(0xffffffff), 0, 0));
        for (u16 i : {0, 1, 2, 0, 2, 3})
            buffer->Indices.append(static_cast<u16>(base + i));
    }
    buffer->recalculateBoundingBox();
    auto* mesh = new scene::SMesh();
    mesh->addMeshBuffer(buffer);
    // The mesh keeps the buffer from here on, so the creation reference is dropped. The mesh goes
    // out with one reference that the caller must release.
    buffer->releaseReference();
    mesh->recalculateBoundingBox();
    return mesh;
}

IQBAction* addTo(const char* name)
{
    // The tests count events with this action: a run adds 1 to the named variable, so a list that
    // ran twice leaves "float 2". The action is returned with one reference, which listOfActions
    // takes over.
    auto* a = new CQBActionSetOrChangeAVariable();
    a->VariableName = name;
    a->Operation = CQBActionSetOrChangeAVariable::EO_ADD;
    a->Value = "1";
    return a;
}

CQBActionHandler* listOfActions(std::initializer_list<IQBAction*> actions)
{
    // Takes over the caller's reference to the actions passed in, so they can be created inline.
    // The list comes back with one reference, which the caller passes to give() or puts in a Held.
    auto* list = new CQBActionHandler(nullptr, nullptr);
    for (IQBAction* a : actions) {
        list->add(a);
        a->releaseReference();
    }
    return list;
}

template <class Kind>
void give(Kind* behaviour, u32 slot, CQBActionHandler* list)
{
    // Consumes the list: the behaviour holds it after this call and the caller's reference is
    // gone, so the caller must not use or release the list afterwards.
    behaviour->setActionList(slot, list);
    list->releaseReference();
}

// The document's scene, built by `fill` on a scene manager of its own; the
// writer stores it as a published document does.
std::vector<u8> documentOf(const std::function<void(scene::ISceneManager*)>& fill)
{
    return oneSceneDocument("Arena", "Arena", [&](scene::ISceneManager* sceneManager) {
        // The camera starts about 364 units from the gate at (300, 0, 0), so the gate's trigger
        // stays quiet until a test moves the camera there.
        addActiveCamera(sceneManager, vector3df(0, 50, -200), vector3df(0, 0, 0), "Camera");
        fill(sceneManager);
    });
}

// A cube mesh node under the root; collision as asked.
CKestoMeshSceneNode* cube(scene::ISceneManager* sceneManager, const char* name, s32 id, const vector3df& at, f32 half,
                          bool collision = false)
{
    // The returned pointer is borrowed: the creation reference is released at the end and the root
    // node keeps the cube alive.
    auto* node = new CKestoMeshSceneNode(nullptr, nullptr, sceneManager->rootNode(), sceneManager, id, at);
    node->setName(name);
    Held<scene::SMesh> mesh(cubeMesh(half));
    node->setOwnMesh(mesh.get());
    // The collision flag is set by a round trip through attributes. Writing the current values
    // first means that reading them back changes this one flag and leaves the name, position and
    // the rest as they were.
    Held<io::CAttributes> attributes(new io::CAttributes());
    node->writeAttributes(attributes.get());
    attributes->storeBool("Collision", collision);
    node->readAttributes(attributes.get());
    node->releaseReference();
    return node;
}

// Attacker at the origin, its victim 100 units along +Z; a collision
// trigger far to the side.
std::vector<u8> fightDocument(bool bullets)
{
    return documentOf([bullets](scene::ISceneManager* sm) {
        CKestoMeshSceneNode* attackerNode = cube(sm, "Attacker", 11, vector3df(0, 0, 0), 2);
        auto* attacker = new CKestoAnimatorGameAI(sm);
        auto* shot = new CQBActionShoot();
        // Against a health of 100, three hits of 40 are needed, so a fight passes through two
        // wounded states before the death.
        shot->Damage = 40;
        if (bullets) {
            shot->BulletMode = CQBActionShoot::SCENE_NODE_CLONE;
            // Refers to the pellet by its id, so this number and the id given to "Pellet" below
            // must stay equal. The 3.2 units a frame are 0.2 a millisecond over 16 ms, less than
            // the victim's depth of 4.
            shot->BulletNodeId = 13;
            // 3.2 units a frame: the bullet cannot step over the victim.
            shot->BulletSpeed = 0.2f;
            // The temporary Held gives up its reference at the end of this statement, so the list
            // lives on through the reference the shoot action keeps.
            shot->setImpactList(Held<CQBActionHandler>(listOfActions({addTo("impacts")})).get());
        }
        give(attacker, CKestoAnimatorGameAI::SLOT_ATTACK, listOfActions({shot}));
        give(attacker, CKestoAnimatorGameAI::SLOT_ACTIVATE, listOfActions({addTo("activations")}));
        attackerNode->addAnimator(attacker);
        attacker->releaseReference();

        CKestoMeshSceneNode* victimNode = cube(sm, "Victim", 12, vector3df(0, 0, 100), 2);
        auto* victim = new CKestoAnimatorGameAI(sm);
        victim->Mode = CKestoAnimatorGameAI::MODE_STAND_STILL;
        give(victim, CKestoAnimatorGameAI::SLOT_HIT, listOfActions({addTo("hits")}));
        give(victim, CKestoAnimatorGameAI::SLOT_DIE, listOfActions({addTo("deaths")}));
        victimNode->addAnimator(victim);
        victim->releaseReference();

        // The pellet is the pattern for the clones, not a bullet itself. It is hidden and lies 500
        // below the line of fire, so it neither shows nor gets in the way.
        CKestoMeshSceneNode* pellet = cube(sm, "Pellet", 13, vector3df(0, -500, 0), 0.5f);
        pellet->setVisible(false);

        CKestoMeshSceneNode* gate = cube(sm, "Gate", 14, vector3df(300, 0, 0), 1);
        auto* trigger = new scene::CKestoAnimatorOnCollide(sm);
        give(trigger, 0, listOfActions({addTo("gate")}));
        gate->addAnimator(trigger);
        trigger->releaseReference();
    });
}

// Adds a device and a fake control interface to the played document. The control interface is a
// member and so is installed before a test body runs: enterDocument already finds it there, and
// the action lists write their counters into it.
class GameCharacterEndToEnd : public PlayedDocument
{
protected:
    ~GameCharacterEndToEnd() override
    {
        // The pointer is still null when a test never entered a document or the device could not
        // be created.
        if (device)
            device->releaseReference();
    }
    bool enterDocument(const std::vector<u8>& bytes)
    {
        SDeviceCreationRecord record;
        record.driverType = EDT_NULL;
        record.windowWidth = 320;
        record.windowHeight = 240;
        device = createWin32DeviceFromParameters(record);
        if (!device)
            return false;
        // The fixture takes a reference of its own, matched by the one release in the destructor,
        // so the device lasts for the whole test whatever becomes of the first reference.
        device->addReference();
        return enter(device, bytes);
    }
    CKestoAnimatorGameAI* character(const char* name)
    {
        // Yields null when the node is missing, and also when it has no game character, because a
        // dynamic_cast of null is null. The tests assert on the result before they use it.
        scene::ISceneNode* node = manager->nodeByName(name, nullptr);
        return node ? dynamic_cast<CKestoAnimatorGameAI*>(node->animatorOfType(scene::EKAT_GAME_AI)) : nullptr;
    }
    std::string value(const char* name) { return control.fake().value(name); }
    vector3df impact() { return manager->parameters()->fetchVector3d("BulletPositionImpact"); }

    OstriluxDevice* device = nullptr;
    ControlInterfaceInstalled control;
};

TEST_F(GameCharacterEndToEnd, DirectHitsTakeTheVictimDownAndTheGateSeesTheCamera)
{
    ASSERT_TRUE(enterDocument(fightDocument(false)));
    CKestoAnimatorGameAI* attacker = character("Attacker");
    CKestoAnimatorGameAI* victim = character("Victim");
    ASSERT_TRUE(attacker && victim);
    EXPECT_EQ(attacker->worldSelector(), static_cast<scene::ITriangleSelector*>(player.currentWorldSelector));
    // Records changes of health, not frames, beginning with the starting value. With a damage of
    // 40 the expected row is 100, 60, 20 and then 0, not -20. The limit of 1000 frames makes a
    // fight that never ends fail instead of hang.
    std::vector<s32> healths{victim->health()};
    for (int i = 0; i < 1000 && victim->health() > 0; ++i) {
        frame();
        if (victim->health() != healths.back())
            healths.push_back(victim->health());
    }
    EXPECT_EQ(healths, (std::vector<s32>{100, 60, 20, 0}));
    // Three hits landed but two are counted here: the deadly one runs the die list in place of the
    // hit list.
    EXPECT_EQ(value("hits"), "float 2");
    EXPECT_EQ(value("deaths"), "float 1");
    EXPECT_EQ(value("activations"), "float 1");
    // The attacker patrols between its searches, so it shoots from where it
    // stands, and the victim turns to face it: the last hit lies on the
    // victim's surface in the victim's own space.
    core::matrix4 inverse;
    // The victim has turned, so its faces no longer line up with the world axes. Back in its own
    // space a point on the cube of half size 2 has a largest absolute coordinate of 2, whichever
    // face was struck.
    ASSERT_TRUE(manager->nodeByName("Victim", nullptr)->absoluteTransformation().computeInverse(inverse));
    vector3df hit = impact();
    inverse.transformPointInPlace(hit);
    EXPECT_NEAR(std::max({std::fabs(hit.X), std::fabs(hit.Y), std::fabs(hit.Z)}), 2.0f, 1e-3f);
    EXPECT_EQ(victim->state(), CKestoAnimatorGameAI::STATE_DEAD);
    // The dead are no target: the attack that killed ends, and no other
    // begins.
    for (int i = 0; i < 40; ++i)
        frame();
    // The 40 frames before this loop give the killing attack time to run out. From here on a
    // single frame in the attacking state fails the test.
    for (int i = 0; i < 200; ++i) {
        frame();
        EXPECT_NE(attacker->state(), CKestoAnimatorGameAI::STATE_ATTACKING);
    }
    EXPECT_EQ(value("hits"), "float 2");

    // The camera crosses into the gate's sphere of 10.
    scene::ICameraSceneNode* camera = manager->activeCamera();
    ASSERT_TRUE(camera);
    // The camera sits straight along Z from the gate, so these numbers are the distances
    // themselves. 12 and 11 are outside, 9 is the entry, and 8 and 9.5 stay inside, so one entry
    // must count once.
    for (f32 distance : {12.0f, 11.0f, 9.0f, 8.0f, 9.5f}) {
        camera->setPositionRaw(vector3df(300, 0, distance));
        camera->updateAbsoluteTransformation();
        frame();
    }
    EXPECT_EQ(value("gate"), "float 1");
}

TEST_F(GameCharacterEndToEnd, ABulletFliesHitsOnceAndGoes)
{
    ASSERT_TRUE(enterDocument(fightDocument(true)));
    CKestoAnimatorGameAI* victim = character("Victim");
    ASSERT_TRUE(victim);
    // The baseline already includes the hidden pellet, so one more child means one clone.
    const u32 nodesBefore = manager->rootNode()->children().getSize();
    scene::ISceneNode* bullet = nullptr;
    // A bullet is recognised by its fly-straight animator, which none of the document's own nodes
    // carries. The search stops in the frame the bullet appears, so the victim's health can still
    // be checked before the impact.
    for (int i = 0; i < 200 && !bullet; ++i) {
        frame();
        for (scene::ISceneNode* child : manager->rootNode()->children())
            if (child->animatorOfType(scene::EKAT_FLY_STRAIGHT))
                bullet = child;
    }
    ASSERT_TRUE(bullet) << "the attack fired a bullet";
    EXPECT_EQ(manager->rootNode()->children().getSize(), nodesBefore + 1);
    // The clone must be shown although the pellet it was copied from is hidden.
    EXPECT_TRUE(bullet->isVisible());
    EXPECT_EQ(victim->health(), 100);
    const f32 startZ = bullet->position().Z;
    frame();
    EXPECT_GT(bullet->position().Z, startZ) << "it flies along the line";
    // At 3.2 units a frame the 100 units to the victim take about 31 frames, so 60 leave ample
    // room.
    for (int i = 0; i < 60 && victim->health() == 100; ++i)
        frame();
    EXPECT_EQ(victim->health(), 60);
    EXPECT_EQ(value("impacts"), "float 1");
    // The victim's near face is at 98 and the bullet's half size is 0.5, hence 97.5. The tolerance
    // of 4 covers one step of 3.2 units.
    EXPECT_NEAR(impact().Z, 97.5f, 4.0f) << "where the bullet touched the victim";
    frame();
    EXPECT_EQ(manager->rootNode()->children().getSize(), nodesBefore) << "queued for deletion, then deleted";
    EXPECT_EQ(value("hits"), "float 1");
}

TEST_F(GameCharacterEndToEnd, TheVariableBridgeDamagesAndSavesAnActorsHealth)
{
    const std::filesystem::path folder = scratchFolder();
    // The old value is copied into a string because the pointer from getenv may not survive
    // setenv. The flag keeps "not set" apart from "set but empty" for the restoration at the end.
    const bool hadConfig = std::getenv("XDG_CONFIG_HOME") != nullptr;
    const std::string savedConfig = hadConfig ? std::getenv("XDG_CONFIG_HOME") : "";
    // Must come before userStoreFolder() is asked for its path, so that the registry file lands in
    // the scratch folder and not among the user's own settings.
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    auto* store = new os::CFileRegistryStore(os::CFileRegistryStore::userStoreFolder());
    os::IRegistryStore* previousStore = os::setRegistryStore(store);
    {
        const std::vector<u8> bytes = documentOf([](scene::ISceneManager* sm) {
            CKestoMeshSceneNode* node = cube(sm, "actor", 21, vector3df(0, 0, 0), 2);
            auto* actor = new CKestoAnimatorGameAI(sm);
            actor->Mode = CKestoAnimatorGameAI::MODE_PLAYER;
            give(actor, CKestoAnimatorGameAI::SLOT_HIT, listOfActions({addTo("hits")}));
            give(actor, CKestoAnimatorGameAI::SLOT_ATTACK, listOfActions({new CQBActionShoot()}));
            node->addAnimator(actor);
            actor->releaseReference();
        });
        ASSERT_TRUE(enterDocument(bytes));
        // Puts the player in place of the fixture's fake as control interface for this block.
        // Variables now live in the player, which is why the hit counter is read with getVariable
        // and not with value().
        ControlInterfaceInstalled real(&player);
        auto* set = new CQBActionSetOrChangeAVariable();
        set->VariableName = "#actor.health";
        set->Value = "30";
        auto* save = new CQBActionStoreLoadVariable();
        save->VariableName = "#actor.health";
        save->Load = false;
        // The order matters: the save action reads the health that the set action has just
        // written. Setting 30 on an actor with 100 works as a hit of 70, so the hit list runs as
        // well.
        Held<CQBActionHandler> list(listOfActions({set, save}));
        list->runAll(manager->rootNode(), manager);
        CKestoAnimatorGameAI* actor = character("actor");
        ASSERT_TRUE(actor);
        EXPECT_EQ(actor->health(), 30) << "70 damage from the node itself";
        IQBVariable* hits = player.getVariable("hits", false);
        ASSERT_TRUE(hits) << "the hit list ran";
        EXPECT_EQ(hits->valueAsInt(), 1);
        // getVariable handed out a reference, which the test has to give back.
        hits->releaseReference();
        std::string data;
        EXPECT_TRUE(os::registryStore().readValue(PLAYER_REGISTRY_KEY, "#actor.health", data));
        EXPECT_EQ(data, "30");

        // The speed and the shoot action's damage through the same bridge.
        auto* speed = new CQBActionSetOrChangeAVariable();
        speed->VariableName = "#actor.movementspeed";
        speed->Value = "12.5";
        auto* damage = new CQBActionSetOrChangeAVariable();
        damage->VariableName = "#actor.damage";
        // Adding needs the bridge in both directions: it reads the present damage of 10 from the
        // shoot action in the attack list, then writes 15 back to it.
        damage->Operation = CQBActionSetOrChangeAVariable::EO_ADD;
        damage->Value = "5";
        Held<CQBActionHandler> more(listOfActions({speed, damage}));
        more->runAll(manager->rootNode(), manager);
        EXPECT_FLOAT_EQ(actor->movementSpeed(), 12.5f);
        auto* shoot = dynamic_cast<CQBActionShoot*>(actor->findActionOfType(13));
        ASSERT_TRUE(shoot);
        EXPECT_EQ(shoot->damage(), 15) << "10 and 5";
    }
    // The previous store goes back in before this one is deleted, so the global registry never
    // points at a deleted object. The block above has ended by then, and its lists and control
    // interface are gone.
    os::setRegistryStore(previousStore);
    delete store;
    hadConfig ? setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}

// A box above a floor: the fake world's body puts the node where the test
// says; the real world lets it fall onto the floor.
std::vector<u8> fallingBoxDocument()
{
    return documentOf([](scene::ISceneManager* sm) {
        // With half size 5 and its centre at -5, the floor's top lies at 0. The floor alone asks
        // for collision, so the box does not become part of the geometry it falls onto.
        cube(sm, "Floor", 31, vector3df(0, -5, 0), 5, true);
        CKestoMeshSceneNode* box = cube(sm, "Box", 32, vector3df(0, 20, 0), 1);
        auto* rigid = new scene::CKestoAnimatorRigidPhysicsBody(sm);
        // Size holds full edge lengths, so 2 matches the box's half size of 1.
        rigid->Size = vector3df(2, 2, 2);
        rigid->DoActionOnImpact = true;
        // The world records the impulse of a step's last contact point,
        // a small share of a landing's: every contact counts, once in the
        // test's time.
        rigid->MinimalForceToTrigger = 0;
        // The 400 frames of the falling test last about 6.4 seconds, far below these 100 seconds,
        // so contacts after the first add nothing to the count.
        rigid->TriggerMaximalEveryMs = 100000;
        give(rigid, 0, listOfActions({addTo("landings")}));
        box->addAnimator(rigid);
        rigid->releaseReference();
    });
}

TEST_F(GameCharacterEndToEnd, ARigidBodysNodeFollowsTheFakeWorldsBody)
{
    Held<FakePhysicsWorld> world(new FakePhysicsWorld());
    // The world has to be installed before the first frame, since that frame requests the body, at
    // the node's starting position.
    control.fake().PhysicsWorld = world.get();
    ASSERT_TRUE(enterDocument(fallingBoxDocument()));
    frame();
    ASSERT_EQ(world->Bodies.size(), 1u);
    expectNear(world->Requests[0].position, vector3df(0, 20, 0));
    world->Bodies[0]->Transformation.setTranslation(vector3df(3, 4, 5));
    frame();
    expectNear(manager->nodeByName("Box", nullptr)->position(), vector3df(3, 4, 5));
    // The fake control interface belongs to the fixture and outlives the local world, so its
    // pointer is cleared before the world is released.
    control.fake().PhysicsWorld = nullptr;
}

TEST_F(GameCharacterEndToEnd, TheRealWorldLetsTheBoxFallOntoTheFloor)
{
    ASSERT_TRUE(enterDocument(fallingBoxDocument()));
    // Created after the document is entered, because it needs the device and the world selector
    // which that produces, but before the first frame, which makes the box's body.
    auto* world = new physics::CBulletPhysicsSimulation(device, 9.81f);
    world->setWorldGeometry(player.currentWorldSelector);
    control.fake().PhysicsWorld = world;
    scene::ISceneNode* box = manager->nodeByName("Box", nullptr);
    ASSERT_TRUE(box);
    f32 lowest = 1e9f;
    for (int i = 0; i < 400; ++i) {
        // The simulation steps first, so the frame that follows carries the body's new position
        // over to the node.
        world->step();
        frame();
        // The lowest point is kept because the final position alone would not reveal a box that
        // sank into the floor and was pushed out again. At most 0.2 of sinking is allowed.
        lowest = std::min(lowest, box->position().Y);
    }
    EXPECT_NEAR(box->position().Y, 1.0f, 0.1f) << "resting on the floor's top at 0";
    EXPECT_GT(lowest, 0.8f) << "not through it";
    EXPECT_EQ(value("landings"), "float 1");
    auto* rigid = dynamic_cast<scene::CKestoAnimatorRigidPhysicsBody*>(box->animatorOfType(scene::EKAT_RIGID_PHYSICS_BODY));
    ASSERT_TRUE(rigid && rigid->body());
    // The count is 1 although the floor was set as world geometry, so the floor is not among the
    // counted bodies. Removing the node must take the box's body out while the world still exists.
    EXPECT_EQ(world->bodyCount(), 1);
    rigid->nodeRemoved();
    EXPECT_EQ(world->bodyCount(), 0);
    control.fake().PhysicsWorld = nullptr;
    world->releaseReference();
}

} // namespace
