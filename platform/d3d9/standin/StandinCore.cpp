#include "platform/d3d9/standin/StandinCore.h"

#include "platform/d3d9/standin/CStandinObject.h"
#include "platform/modules/ulxModules.h"

#include <memory>

namespace ulx {
namespace d3d9 {
namespace standin {

namespace {

// Built on first use, so core() is valid even before install has run.
std::unique_ptr<CStandinCore>& coreSlot()
{
    static std::unique_ptr<CStandinCore> slot = std::make_unique<CStandinCore>();
    return slot;
}

// The request is logged before the version check, so a refused one can be seen; the caller must
// expect null.
IDirect3D9* createObject(u32 sdkVersion)
{
    core().log.record("Direct3DCreate9", std::to_string(sdkVersion));
    if (sdkVersion != SDK_VERSION)
        return nullptr;
    return new CStandinObject();
}

} // namespace

SCaps ordinaryCaps()
{
    SCaps caps;
    caps.devCaps = DEVCAPS_HWTRANSFORMANDLIGHT;
    caps.textureCaps = PTEXTURECAPS_MIPMAP;
    caps.textureFilterCaps = PTFILTERCAPS_MINFANISOTROPIC | PTFILTERCAPS_MAGFANISOTROPIC;
    caps.stencilCaps = STENCILCAPS_KEEP | STENCILCAPS_INCRSAT | STENCILCAPS_DECRSAT;
    caps.maxTextureWidth = caps.maxTextureHeight = 4096;
    caps.maxAnisotropy = 16;
    caps.maxSimultaneousTextures = 8;
    caps.maxActiveLights = 8;
    caps.maxUserClipPlanes = 6;
    caps.maxPrimitiveCount = 0xFFFFF;
    caps.maxVertexIndex = 0xFFFFFF;
    caps.numSimultaneousRTs = 1;
    caps.vertexShaderVersion = shaderVersion(3, 0);
    caps.pixelShaderVersion = shaderVersion(3, 0);
    caps.maxVertexShaderConst = SHADER_CONSTANTS;
    return caps;
}

// With a skip of 1 for "LockRect", the first call passes and uses up the skip, and the second and
// later ones fail until the entry is removed.
Result CStandinCore::injected(const char* method)
{
    const auto it = config.failures.find(method);
    if (it == config.failures.end())
        return RES_OK;
    if (const auto skip = config.failureSkips.find(method); skip != config.failureSkips.end() && skip->second > 0) {
        --skip->second;
        return RES_OK;
    }
    return it->second;
}

u32 CStandinCore::aliveTotal() const
{
    u32 total = 0;
    for (u32 n : alive)
        total += n;
    return total;
}

CStandinCore& core()
{
    return *coreSlot();
}

void install()
{
    // Replacing the core destroys the old one, so references obtained earlier from core() dangle.
    coreSlot() = std::make_unique<CStandinCore>();
    const os::SModuleEntry entries[] = {{CREATE_ENTRY, reinterpret_cast<os::ModuleEntryPoint>(&createObject)}};
    os::registerModule(MODULE_NAME, entries, 1);
}

void remove()
{
    // The core stays, so its log and counts can still be read afterwards.
    os::unregisterModule(MODULE_NAME);
}

} // namespace standin
} // namespace d3d9
} // namespace ulx
