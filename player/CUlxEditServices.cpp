/*
 * Keeps a process-wide list of living services objects and hands callers the newest one, while
 * each object makes physics worlds, script engines and HTTP support and moves registry values in
 * and out. Construction takes the references and joins the list; destruction gives them back and
 * leaves it. Physics and HTTP creation go through two replaceable function pointers shared by the
 * whole process, not by one object. Registry numbers are packed and unpacked here byte by byte,
 * while text is passed on to the registry string helpers.
 */
#include "player/CUlxEditServices.h"

#include "foundation/device/OstriluxDevice.h"
#include "platform/registry/IRegistryStore.h"
#include "player/CBulletPhysicsSimulation.h"
#include "player/CNetworkSupport.h"
#include "player/CPlayerRegistry.h"
#include "player/CSpidermonkeyScriptEngine.h"
#include "player/INetworkSupport.h"
#include "player/IPhysicsSimulation.h"
#include "sound/ISoundEngine.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace ulx::ulxedit {

namespace {

// The living objects in the order they were made: the current one is the
// last, so when it dies the most recent one still alive takes over.
std::vector<CUlxEditServices*>& living()
{
    // Built on the first call, so an object made during static initialisation elsewhere still
    // finds a constructed list.
    static std::vector<CUlxEditServices*> objects;
    return objects;
}

PhysicsSimulationCreator physicsCreator = nullptr;
NetworkSupportCreator networkCreator = nullptr;

physics::IPhysicsSimulation* createBulletWorld(OstriluxDevice* device, f32 gravity)
{
    return new physics::CBulletPhysicsSimulation(device, gravity);
}

net::INetworkSupport* createCurlSupport() { return new net::CNetworkSupport(); }

} // namespace

CUlxEditServices::CUlxEditServices(OstriluxDevice* device, sonavert::ISoundEngine* soundEngine)
    : Device(device), SoundEngine(soundEngine)
{
    // Either pointer may be null; the destructor makes the same tests, so each reference taken is
    // given back once.
    if (Device)
        Device->addReference();
    if (SoundEngine)
        SoundEngine->grab();
    living().push_back(this);
}

CUlxEditServices::~CUlxEditServices()
{
    if (Device)
        Device->releaseReference();
    if (SoundEngine)
        SoundEngine->drop();
    std::vector<CUlxEditServices*>& objects = living();
    // Removal is by identity, not position, as objects may die in any order: with A, B, C alive,
    // losing B leaves C current, and losing C then makes A current.
    objects.erase(std::remove(objects.begin(), objects.end(), this), objects.end());
}

bool CUlxEditServices::releaseReference()
{
    // The count lives in the object, so after the delete only the constant result may be used.
    if (--ReferenceCount == 0) {
        delete this;
        return true;
    }
    return false;
}

s32 CUlxEditServices::livingCount() { return static_cast<s32>(living().size()); }

CUlxEditServices* getUlxEditServices()
{
    const std::vector<CUlxEditServices*>& objects = living();
    return objects.empty() ? nullptr : objects.back();
}

physics::IPhysicsSimulation* CUlxEditServices::createPhysicsSimulation(s32 kind, f32 gravity)
{
    if (kind != 1)
        return nullptr;
    // The hook is looked up on every call, so a replacement affects only worlds made later.
    return (physicsCreator ? physicsCreator : &createBulletWorld)(Device, gravity);
}

IScriptEngine* CUlxEditServices::createScriptEngine(s32 word, bool installApi)
{
    return new CSpidermonkeyScriptEngine(Device, nullptr, word, installApi, false);
}

bool CUlxEditServices::readRegistryDword(const char* subKey, const char* valueName, s32* out)
{
    std::string data;
    if (!os::registryStore().readValue(subKey, valueName, data))
        return false;
    // A 4-byte query fails on a longer value; a shorter one fills only its
    // own bytes, so the rest must not be whatever the stack held.
    if (data.size() > 4)
        return false;
    u8 bytes[4] = {0, 0, 0, 0};
    if (!data.empty())
        std::memcpy(bytes, data.data(), data.size());
    // The lowest byte comes first: 10 27 00 00 (hex) gives 10000, and a lone byte 05 gives 5. An
    // empty value reads as 0 and succeeds. A null out still tells whether a fitting value exists.
    if (out)
        *out = static_cast<s32>(static_cast<u32>(bytes[0]) | (static_cast<u32>(bytes[1]) << 8) |
                                (static_cast<u32>(bytes[2]) << 16) | (static_cast<u32>(bytes[3]) << 24));
    return true;
}

bool CUlxEditServices::readRegistryValue(const char* subKey, const char* valueName, char* buffer, s32 size)
{
    return readRegistryString(subKey, valueName, buffer, size);
}

bool CUlxEditServices::writeRegistryDword(const char* subKey, const char* valueName, s32 value)
{
    const u32 bits = static_cast<u32>(value);
    // Shifts fix the order whatever the machine's own, matching readRegistryDword: 10000 is stored
    // as 10 27 00 00 (hex).
    const u8 bytes[4] = {static_cast<u8>(bits), static_cast<u8>(bits >> 8), static_cast<u8>(bits >> 16),
                         static_cast<u8>(bits >> 24)};
    return os::registryStore().writeValue(subKey, valueName, os::ERVT_DWORD, bytes, 4);
}

bool CUlxEditServices::writeRegistryValue(const char* subKey, const char* valueName, const char* text)
{
    return writeRegistryString(subKey, valueName, text);
}

net::INetworkSupport* CUlxEditServices::createNetworkSupport()
{
    return (networkCreator ? networkCreator : &createCurlSupport)();
}

PhysicsSimulationCreator setPhysicsSimulationCreator(PhysicsSimulationCreator creator)
{
    // Handing back the old hook lets a caller install its own for a while and then restore what
    // was there; null brings back the built-in creator.
    const PhysicsSimulationCreator previous = physicsCreator;
    physicsCreator = creator;
    return previous;
}

NetworkSupportCreator setNetworkSupportCreator(NetworkSupportCreator creator)
{
    const NetworkSupportCreator previous = networkCreator;
    networkCreator = creator;
    return previous;
}

} // namespace ulx::ulxedit
