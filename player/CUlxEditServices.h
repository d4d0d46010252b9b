#pragma once
// The process-wide services object. Code without a pointer to the player
// (behaviours, actions, script natives, the document's readers) reaches
// through it the player's control interface, the document, the device and
// the sound engine, asks it for physics worlds, script engines and HTTP
// support, and reads and writes plain registry values. The most recently
// made object that still lives is the one everybody finds. Main thread
// only; the process-wide pointer is not guarded.

#include "foundation/core/ulxTypes.h"

class CKestoDocument;
class IQBControlInterface;

namespace sonavert {
class ISoundEngine;
}

namespace ulx {
class OstriluxDevice;
class IScriptEngine;
namespace physics {
class IPhysicsSimulation;
}
namespace net {
class INetworkSupport;
}
} // namespace ulx

namespace ulx::ulxedit {

class UlxEditServices
{
public:
    virtual ~UlxEditServices() = default;
    // Neither is counted.
    virtual void setDocument(CKestoDocument* document) = 0;
    virtual CKestoDocument* document() = 0;
    // Null until the player has set it.
    virtual IQBControlInterface* controlInterface() = 0;
    virtual void setControlInterface(IQBControlInterface* controlInterface) = 0;
    virtual OstriluxDevice* device() = 0;
    // May be null.
    virtual sonavert::ISoundEngine* soundEngine() = 0;
    // Kind 1 is the rigid-body world with that gravity value; any other kind,
    // or a world that cannot be made, gives null. One reference for the
    // caller.
    virtual physics::IPhysicsSimulation* createPhysicsSimulation(s32 kind, f32 gravity) = 0;
    // A new engine on the device, without sound engine; one reference for the
    // caller.
    virtual IScriptEngine* createScriptEngine(s32 word, bool installApi) = 0;
    // Reserved: do nothing and answer 0.
    virtual s32 reserved1(s32, s32, s32, s32, s32, s32) = 0;
    virtual s32 reserved2(s32, s32, s32, s32, s32, s32) = 0;
    // Values under HKEY_CURRENT_USER's sub key.
    virtual bool readRegistryDword(const char* subKey, const char* valueName, s32* out) = 0;
    virtual bool readRegistryValue(const char* subKey, const char* valueName, char* buffer, s32 size) = 0;
    virtual bool writeRegistryDword(const char* subKey, const char* valueName, s32 value) = 0;
    virtual bool writeRegistryValue(const char* subKey, const char* valueName, const char* text) = 0;
    // A new HTTP support object on every call, one reference for the caller;
    // null while none can be made.
    virtual net::INetworkSupport* createNetworkSupport() = 0;
};

class CUlxEditServices : public UlxEditServices
{
public:
    // Takes a reference on each one given and becomes the current object.
    CUlxEditServices(OstriluxDevice* device, sonavert::ISoundEngine* soundEngine);
    ~CUlxEditServices() override;

    CUlxEditServices(const CUlxEditServices&) = delete;
    CUlxEditServices& operator=(const CUlxEditServices&) = delete;

    // Its own count, starting at 1: the engine's shared count is not a base.
    void addReference() { ++ReferenceCount; }
    // True exactly when this release destroyed the object.
    bool releaseReference();
    s32 referenceCount() const { return ReferenceCount; }
    const char* debugName() const { return DebugName; }

    void setDocument(CKestoDocument* document) override { Document = document; }
    CKestoDocument* document() override { return Document; }
    IQBControlInterface* controlInterface() override { return ControlInterface; }
    void setControlInterface(IQBControlInterface* controlInterface) override { ControlInterface = controlInterface; }
    OstriluxDevice* device() override { return Device; }
    sonavert::ISoundEngine* soundEngine() override { return SoundEngine; }
    physics::IPhysicsSimulation* createPhysicsSimulation(s32 kind, f32 gravity) override;
    IScriptEngine* createScriptEngine(s32 word, bool installApi) override;
    s32 reserved1(s32, s32, s32, s32, s32, s32) override { return 0; }
    s32 reserved2(s32, s32, s32, s32, s32, s32) override { return 0; }
    bool readRegistryDword(const char* subKey, const char* valueName, s32* out) override;
    bool readRegistryValue(const char* subKey, const char* valueName, char* buffer, s32 size) override;
    bool writeRegistryDword(const char* subKey, const char* valueName, s32 value) override;
    bool writeRegistryValue(const char* subKey, const char* valueName, const char* text) override;
    net::INetworkSupport* createNetworkSupport() override;

    // Services objects alive in the process.
    static s32 livingCount();

private:
    s32 ReferenceCount = 1;
    const char* DebugName = nullptr;
    OstriluxDevice* Device;
    sonavert::ISoundEngine* SoundEngine;
    CKestoDocument* Document = nullptr;
    IQBControlInterface* ControlInterface = nullptr;
};

// The current services object, or null; no reference for the caller.
CUlxEditServices* getUlxEditServices();

// Where physics worlds and HTTP support come from. An empty hook makes the
// player's own: the Bullet world and the libcurl support. A hook that answers
// null leaves the scene without physics, the scripts without HTTP.
using PhysicsSimulationCreator = physics::IPhysicsSimulation* (*)(OstriluxDevice* device, f32 gravity);
using NetworkSupportCreator = net::INetworkSupport* (*)();

// Each setter answers the hook it replaced. Main thread only.
PhysicsSimulationCreator setPhysicsSimulationCreator(PhysicsSimulationCreator creator);
NetworkSupportCreator setNetworkSupportCreator(NetworkSupportCreator creator);

} // namespace ulx::ulxedit
