#pragma once
// Installs the Direct3D 8 face of the stand-in as the module "d3d8.dll" for
// a test's lifetime (optionally with "d3d9.dll" beside it) and gives the
// shared core for assertions. As with D3D9Standin, every strict-check
// failure the test did not take fails it.

#include "platform/d3d8/standin/StandinD3D8.h"
#include "platform/modules/ulxModules.h"
#include "support/D3DStandinFixture.h"

namespace ulx {
namespace test {

class D3D8Standin : public D3DStandinFixture
{
public:
    explicit D3D8Standin(bool alsoDirect3D9 = false) { d3d8::standin::install(alsoDirect3D9); }
    ~D3D8Standin()
    {
        failForViolations("Direct3D 8");
        d3d8::standin::remove();
    }

    // The Direct3D 9 device behind the Direct3D 8 device made last.
    d3d9::standin::CStandinDevice* device() const { return core().lastDevice(); }

    static d3d8::WindowHandle window()
    {
        static int place;
        return reinterpret_cast<d3d8::WindowHandle>(&place);
    }
    // The object straight from the entry.
    static d3d8::IDirect3D8* create(u32 sdkVersion = d3d8::SDK_VERSION)
    {
        os::ModuleHandle module = os::loadModule(d3d8::MODULE_NAME);
        auto entry = module ? reinterpret_cast<d3d8::Direct3DCreate8Function>(
                                  os::findModuleEntry(module, d3d8::CREATE_ENTRY))
                            : nullptr;
        return entry ? entry(sdkVersion) : nullptr;
    }
};

} // namespace test
} // namespace ulx
