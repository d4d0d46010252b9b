#pragma once
// Installs the Direct3D 9 stand-in as the module "d3d9.dll" for a test's
// lifetime and gives its configuration and state for assertions. The test
// fails for every strict-check failure it did not take with
// takeViolations(); removing the fixture removes the module.

#include "platform/d3d9/standin/CStandinDevice.h"
#include "platform/d3d9/standin/CStandinObject.h"
#include "support/D3DStandinFixture.h"

namespace ulx {
namespace test {

class D3D9Standin : public D3DStandinFixture
{
public:
    D3D9Standin() { d3d9::standin::install(); }

    ~D3D9Standin()
    {
        failForViolations("Direct3D 9");
        d3d9::standin::remove();
    }

    // The device made last that is still alive, or null.
    d3d9::standin::CStandinDevice* device() const { return core().lastDevice(); }

    // A window handle for CreateDevice; nothing reads through it.
    static d3d9::WindowHandle window()
    {
        static int place;
        return reinterpret_cast<d3d9::WindowHandle>(&place);
    }

    // The object straight from the entry, as the driver makes it.
    static d3d9::IDirect3D9* create(u32 sdkVersion = d3d9::SDK_VERSION);

    // Windowed present parameters with an automatic depth-stencil surface.
    static d3d9::SPresentParameters windowedParameters(d3d9::EFormat depth = d3d9::FMT_D24S8)
    {
        d3d9::SPresentParameters p;
        p.backBufferFormat = d3d9::FMT_X8R8G8B8;
        p.backBufferCount = 1;
        p.swapEffect = d3d9::SWAPEFFECT_COPY;
        p.windowed = true;
        p.enableAutoDepthStencil = true;
        p.autoDepthStencilFormat = depth;
        p.presentationInterval = d3d9::PRESENT_INTERVAL_IMMEDIATE;
        return p;
    }
};

} // namespace test
} // namespace ulx

#include "platform/modules/ulxModules.h"

inline ulx::d3d9::IDirect3D9* ulx::test::D3D9Standin::create(u32 sdkVersion)
{
    os::ModuleHandle module = os::loadModule(d3d9::MODULE_NAME);
    if (!module)
        return nullptr;
    auto entry = reinterpret_cast<d3d9::Direct3DCreate9Function>(os::findModuleEntry(module, d3d9::CREATE_ENTRY));
    return entry ? entry(sdkVersion) : nullptr;
}
