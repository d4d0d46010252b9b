#pragma once
// The one state core of the Direct3D stand-ins: configuration, call log,
// live objects per kind and the strict-check failures. The Direct3D 9 face
// (object, device, resources) works on it; a test reads it through
// tests/support/D3D9Standin.h.

#include "platform/d3d9/standin/StandinConfig.h"
#include "platform/d3d9/standin/StandinLog.h"

#include <string>
#include <vector>

namespace ulx {
namespace d3d9 {
namespace standin {

enum EKind : u32
{
    KIND_OBJECT = 0,
    KIND_DEVICE,
    KIND_TEXTURE,
    KIND_SURFACE,
    KIND_VERTEXBUFFER,
    KIND_INDEXBUFFER,
    KIND_VERTEXSHADER,
    KIND_PIXELSHADER,
    KIND_COUNT,
    KIND_NONE = KIND_COUNT // a texture's level: lives and dies with it
};

class CStandinDevice;

class CStandinCore
{
public:
    SConfig config;
    CCallLog log;
    // One line per call the platform refuses (see the strict checks in the
    // device); a test ends with none.
    std::vector<std::string> violations;
    u32 alive[KIND_COUNT] = {};
    std::vector<CStandinDevice*> devices;
    u32 lockedCount = 0;

    void violate(std::string what) { violations.push_back(std::move(what)); }
    // The code injected for the method, or RES_OK (also while its skips
    // last; each call takes one).
    Result injected(const char* method);
    u32 aliveTotal() const;
    u32 newId() { return nextId++; }
    CStandinDevice* lastDevice() const { return devices.empty() ? nullptr : devices.back(); }

private:
    u32 nextId = 1;
};

// The core the module's objects work on. Reset to a fresh one by `install`.
CStandinCore& core();

// Registers the module "d3d9.dll" with its entry "Direct3DCreate9" over a
// fresh core (default configuration, empty log). Objects of an earlier core
// must be gone.
void install();
// Takes the module out of the registry; the next load of "d3d9.dll" fails.
void remove();

} // namespace standin
} // namespace d3d9
} // namespace ulx
