/*
 * Checks the services object that hands a device, a sound engine, physics worlds, network support,
 * script engines and registry access to its callers. ServicesTest owns a headless device, and each
 * test builds its services over it, on the heap where lifetime is the subject and on the stack
 * elsewhere. ServicesRegistryTest adds a file-backed store, which it installs as the process-wide
 * registry for the length of a test. The creator hooks, the registry store and the current
 * services object are all process-wide state, so tests put back what they replace and release what
 * they make.
 */
#include "player/CUlxEditServices.h"

#include "foundation/io/FileTestSupport.h"
#include "platform/registry/CFileRegistryStore.h"
#include "player/CBulletPhysicsSimulation.h"
#include "player/CNetworkSupport.h"
#include "player/CPlayerRegistry.h"
#include "player/CSpidermonkeyScriptEngine.h"
#include "player/INetworkSupport.h"
#include "player/IPhysicsSimulation.h"
#include "sound/ISoundEngine.h"
#include "tests/support/HeadlessDeviceStub.h"
#include "tests/support/PhysicsSimulationStub.h"
#include "tests/support/sound/StubSoundEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ulx;
using ulxedit::CUlxEditServices;
using ulxedit::getUlxEditServices;

namespace {

// Adds nothing to the stub. The tests use the reference count it inherits to see who holds the
// engine.
class CountedSoundEngine : public sonavert::test::StubSoundEngine
{
};

class ServicesTest : public ::testing::Test
{
protected:
    // The new device starts with one reference, which belongs to the fixture. Services built in a
    // test body are gone before the destructor gives that reference back.
    ServicesTest() : device(new test::HeadlessDeviceStub(SDeviceCreationRecord())) {}
    ~ServicesTest() override { device->releaseReference(); }

    OstriluxDevice* device;
};

TEST_F(ServicesTest, HoldsDeviceAndSoundEngineUntilDestroyed)
{
    // The test holds one reference to each object and the services add one, hence the counts of 2
    // below and of 1 after the services are gone.
    auto* sound = new CountedSoundEngine();
    auto* services = new CUlxEditServices(device, sound);
    EXPECT_EQ(device->getReferenceCount(), 2);
    EXPECT_EQ(sound->getReferenceCount(), 2);
    EXPECT_EQ(services->device(), device);
    EXPECT_EQ(services->soundEngine(), sound);
    EXPECT_EQ(services->document(), nullptr);
    EXPECT_EQ(services->controlInterface(), nullptr);
    EXPECT_EQ(services->debugName(), nullptr);

    // With a second reference taken, the first release leaves the object alive and returns false.
    // The next one destroys it and returns true.
    services->addReference();
    EXPECT_FALSE(services->releaseReference());
    EXPECT_TRUE(services->releaseReference());
    EXPECT_EQ(device->getReferenceCount(), 1);
    EXPECT_EQ(sound->getReferenceCount(), 1);
    sound->drop();

    // No sound engine is a valid set-up.
    auto* silent = new CUlxEditServices(device, nullptr);
    EXPECT_EQ(silent->soundEngine(), nullptr);
    silent->releaseReference();
}

// Which object is current as services come and go, in the orders a process
// can make them live and die.
TEST_F(ServicesTest, CurrentIsTheMostRecentLivingObject)
{
    // Relies on no services object living on from an earlier test, since the current one is shared
    // by the whole process.
    ASSERT_EQ(getUlxEditServices(), nullptr);
    auto* first = new CUlxEditServices(device, nullptr);
    EXPECT_EQ(getUlxEditServices(), first);
    auto* second = new CUlxEditServices(device, nullptr);
    EXPECT_EQ(getUlxEditServices(), second) << "a second object becomes current";
    EXPECT_EQ(CUlxEditServices::livingCount(), 2);

    auto* third = new CUlxEditServices(device, nullptr);
    // Releases from the middle of the order first, third, second: with second already gone, the
    // fallback after third must skip it and reach first.
    second->releaseReference();
    EXPECT_EQ(getUlxEditServices(), third) << "an older object dying leaves the current one";
    third->releaseReference();
    EXPECT_EQ(getUlxEditServices(), first) << "the current one dying falls back to the most recent living one";
    first->releaseReference();
    EXPECT_EQ(getUlxEditServices(), nullptr) << "null once the last one is gone";
    EXPECT_EQ(CUlxEditServices::livingCount(), 0);
}

// Keeps the arguments the hook was called with, so the test can compare them with what it passed
// to the services.
struct MadeWorld : test::PhysicsSimulationStub
{
    OstriluxDevice* device = nullptr;
    f32 gravity = 0;
};

// Borrowed pointer to the world made last. The caller of the hook owns the reference, so this must
// not be read after that world is released.
MadeWorld* lastWorld = nullptr;

physics::IPhysicsSimulation* makeWorld(OstriluxDevice* device, f32 gravity)
{
    lastWorld = new MadeWorld();
    lastWorld->device = device;
    lastWorld->gravity = gravity;
    return lastWorld;
}

struct MadeNetwork : net::INetworkSupport
{
    s32 request(const char*, net::INetworkRequestCallback*) override { return 0; }
    void cancelRequest(s32) override {}
    void update() override {}
};

// Counts calls of the hook over the life of the process, so a test sets it to zero before it
// counts.
s32 networksMade = 0;
net::INetworkSupport* makeNetwork()
{
    ++networksMade;
    return new MadeNetwork();
}

TEST_F(ServicesTest, PhysicsWorldsOnlyOfKindOneFromTheHookOrTheOwnWorld)
{
    CUlxEditServices services(device, nullptr);
    // Without a hook, the player's own world.
    physics::IPhysicsSimulation* own = services.createPhysicsSimulation(1, 9.8f);
    auto* bullet = dynamic_cast<physics::CBulletPhysicsSimulation*>(own);
    ASSERT_NE(bullet, nullptr);
    // The player's own world holds the gravity negated, 9.8 becoming -9.8. The hook further down
    // receives 9.8 with its sign unchanged.
    EXPECT_FLOAT_EQ(bullet->gravity(), -9.8f);
    EXPECT_EQ(own->getReferenceCount(), 1);
    own->releaseReference();
    EXPECT_EQ(services.createPhysicsSimulation(2, 9.8f), nullptr);

    // The setter returns the creator it replaces. That value is kept to restore it at the end,
    // where the same return value shows that makeWorld was still installed.
    const auto previous = ulxedit::setPhysicsSimulationCreator(makeWorld);
    for (s32 kind : {0, 2, -1})
        EXPECT_EQ(services.createPhysicsSimulation(kind, 9.8f), nullptr) << "kind " << kind;
    physics::IPhysicsSimulation* world = services.createPhysicsSimulation(1, 9.8f);
    ASSERT_EQ(world, lastWorld);
    EXPECT_EQ(lastWorld->device, device);
    EXPECT_FLOAT_EQ(lastWorld->gravity, 9.8f);
    world->releaseReference();
    EXPECT_EQ(ulxedit::setPhysicsSimulationCreator(previous), makeWorld);
}

TEST_F(ServicesTest, EveryNetworkRequestMakesANewSupportObject)
{
    CUlxEditServices services(device, nullptr);
    // Without a hook, the player's own support, a new one each time.
    net::INetworkSupport* first = services.createNetworkSupport();
    net::INetworkSupport* second = services.createNetworkSupport();
    EXPECT_NE(dynamic_cast<net::CNetworkSupport*>(first), nullptr);
    EXPECT_NE(dynamic_cast<net::CNetworkSupport*>(second), nullptr);
    EXPECT_NE(first, second);
    first->releaseReference();
    second->releaseReference();
    const auto previous = ulxedit::setNetworkSupportCreator(makeNetwork);
    networksMade = 0;
    net::INetworkSupport* a = services.createNetworkSupport();
    net::INetworkSupport* b = services.createNetworkSupport();
    EXPECT_NE(a, b);
    EXPECT_EQ(networksMade, 2);
    a->releaseReference();
    b->releaseReference();
    ulxedit::setNetworkSupportCreator(previous);
}

TEST_F(ServicesTest, ScriptEnginesRunOnTheDeviceWithoutSound)
{
    // A real sound engine is given to the services so that the null one found on the script engine
    // below is a choice of createScriptEngine and not just a value passed through.
    auto* sound = new CountedSoundEngine();
    CUlxEditServices services(device, sound);
    IScriptEngine* engine = services.createScriptEngine(1, true);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->device(), device);
    auto* spidermonkey = dynamic_cast<CSpidermonkeyScriptEngine*>(engine);
    ASSERT_NE(spidermonkey, nullptr);
    EXPECT_EQ(spidermonkey->soundEngine(), nullptr);
    // vector3d is not part of the JavaScript language, so the script can succeed only if something
    // defined it beforehand.
    EXPECT_TRUE(engine->executeScript("var x = vector3d(1, 2, 3);")) << "the prelude is installed";
    engine->releaseReference();
    // Gives up the test's own reference. The services still hold theirs until they go out of
    // scope.
    sound->drop();
}

TEST_F(ServicesTest, ReservedOperationsAnswerZero)
{
    CUlxEditServices services(device, nullptr);
    EXPECT_EQ(services.reserved1(1, 2, 3, 4, 5, 6), 0);
    EXPECT_EQ(services.reserved2(1, 2, 3, 4, 5, 6), 0);
}

// The registry operations over a store of real key files.
class ServicesRegistryTest : public ServicesTest
{
protected:
    // The initialisers run in the order the members are declared: the store is built before its
    // address is installed, and the services come last. Keep that order when adding members.
    ServicesRegistryTest()
        : store((test::scratchFolder() / "registry").string()), previous(os::setRegistryStore(&store)),
          services(device, nullptr)
    {
    }
    // This body runs before the members are destroyed, so the process never points at a dead
    // store.
    ~ServicesRegistryTest() override { os::setRegistryStore(previous); }

    // Writes straight to the store, past the services, so that reads are tested apart from writes.
    // The return type is void because ASSERT_TRUE needs it.
    void put(const char* name, os::ERegistryValueType type, const std::string& bytes)
    {
        ASSERT_TRUE(store.writeValue(PLAYER_REGISTRY_KEY, name, type, bytes.data(), static_cast<s32>(bytes.size())));
    }

    os::CFileRegistryStore store;
    os::IRegistryStore* previous;
    CUlxEditServices services;
};

// Bytes are read lowest first and absent high bytes count as zero: 34 12 gives 0x1234, and an
// empty value gives 0 and still succeeds. Five bytes do not fit, so the read fails and leaves the
// output alone.
TEST_F(ServicesRegistryTest, DwordsReadWhatTheValueHoldsAndZeroTheRest)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool ok;
        s32 value;
    } cases[] = {
        {"four", std::string("\x78\x56\x34\x12", 4), true, 0x12345678},
        {"two", std::string("\x34\x12", 2), true, 0x1234},
        {"none", std::string(), true, 0},
        {"five", std::string("\x01\x02\x03\x04\x05", 5), false, -7},
    };
    for (const Case& c : cases) {
        // The store keeps dwords at 4 bytes; other sizes come as texts, whose
        // type the read does not check.
        put(c.name, c.bytes.size() == 4 ? os::ERVT_DWORD : os::ERVT_STRING, c.bytes);
        // Set afresh for each case, so an untouched output shows as -7 and can't be taken for a
        // zero that was read.
        s32 out = -7;
        EXPECT_EQ(services.readRegistryDword(PLAYER_REGISTRY_KEY, c.name, &out), c.ok) << c.name;
        EXPECT_EQ(out, c.value) << c.name;
    }
    s32 out = -7;
    EXPECT_FALSE(services.readRegistryDword(PLAYER_REGISTRY_KEY, "missing", &out));
    // The name "four" exists under the player's key, so this failure comes from the key alone.
    EXPECT_FALSE(services.readRegistryDword("Software\\Nobody", "four", &out));
    EXPECT_EQ(out, -7);
}

TEST_F(ServicesRegistryTest, DwordsAndTextsWriteWhatTheyRead)
{
    ASSERT_TRUE(services.writeRegistryDword(PLAYER_REGISTRY_KEY, "n", -2));
    s32 out = 0;
    ASSERT_TRUE(services.readRegistryDword(PLAYER_REGISTRY_KEY, "n", &out));
    EXPECT_EQ(out, -2);

    ASSERT_TRUE(services.writeRegistryValue(PLAYER_REGISTRY_KEY, "t", "hello"));
    std::string raw;
    // Starts as the wrong type, so the check below passes only if the read sets it.
    os::ERegistryValueType type = os::ERVT_DWORD;
    ASSERT_TRUE(store.readValue(PLAYER_REGISTRY_KEY, "t", raw, &type));
    EXPECT_EQ(raw, "hello") << "no terminating zero is stored";
    EXPECT_EQ(type, os::ERVT_STRING);
}

// The buffers have 4084 bytes but are offered as 4083. The last byte is a guard that must still be
// '#' after the read.
TEST_F(ServicesRegistryTest, TextsLongerThanTheBufferReadAsTheirFirstBytes)
{
    const std::string long5000(5000, 'q');
    put("long", os::ERVT_STRING, long5000);
    put("exact", os::ERVT_STRING, std::string(4083, 'e'));
    put("short", os::ERVT_STRING, "abc");
    struct Case
    {
        const char* name;
        size_t expected;
        char fill;
    } cases[] = {{"long", 4083, 'q'}, {"exact", 4083, 'e'}, {"short", 3, 'a'}};
    for (const Case& c : cases) {
        std::vector<char> buffer(4084, '#');
        s32 got = -1;
        // The length reported is the number of bytes copied, not the stored size: 4083 for the
        // 5000-byte text, 3 for "abc".
        ASSERT_TRUE(readRegistryString(PLAYER_REGISTRY_KEY, c.name, buffer.data(), 4083, &got)) << c.name;
        EXPECT_EQ(got, static_cast<s32>(c.expected)) << c.name;
        EXPECT_EQ(buffer[0], c.fill) << c.name;
        EXPECT_EQ(buffer[4083], '#') << c.name << ": nothing is written past the size";
    }

    std::vector<char> buffer(4084, '#');
    // This form reports no length, so a shortened text succeeds just as a whole one does.
    ASSERT_TRUE(services.readRegistryValue(PLAYER_REGISTRY_KEY, "long", buffer.data(), 4083));
    EXPECT_EQ(std::string(buffer.data(), 4083), std::string(4083, 'q'));
    EXPECT_EQ(buffer[4083], '#');
    EXPECT_FALSE(services.readRegistryValue(PLAYER_REGISTRY_KEY, "missing", buffer.data(), 4083));
    // A null buffer makes the read fail even though the value exists.
    EXPECT_FALSE(services.readRegistryValue(PLAYER_REGISTRY_KEY, "long", nullptr, 4083));
}

} // namespace
