#pragma once
// The depth-stencil format search both Direct3D drivers make at creation:
// a stencil format when one is asked for (D24S8, D24X4S4, D15S1), else or
// without one a depth format (D32, D24X8, D16). `Object` is a Direct3D 9 or
// Direct3D 8 object; both check formats the same way.

#include "foundation/os/ulxOs.h"
#include "platform/d3d9/D3D9Types.h"

namespace ulx::video {

// False (with the warning logged) when no depth format passes; `stencil`
// comes back false when the stencil buffer had to go.
template <class Object>
bool chooseDepthStencilFormat(Object* d3d, u32 adapter, d3d9::EFormat backBufferFormat, bool& stencil,
                              d3d9::SPresentParameters& parameters)
{
    using namespace d3d9;
    const auto passes = [&](EFormat f) {
        return succeeded(
            d3d->CheckDeviceFormat(adapter, DEVTYPE_HAL, backBufferFormat, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, f));
    };
    if (stencil) {
        if (passes(FMT_D24S8)) {
            parameters.autoDepthStencilFormat = FMT_D24S8;
            if (failed(d3d->CheckDepthStencilMatch(adapter, DEVTYPE_HAL, backBufferFormat, backBufferFormat,
                                                   FMT_D24S8))) {
                os::logMessage("Depth-stencil format is not compatible with display format, disabling stencil buffer.",
                               ELL_WARNING);
                stencil = false;
            }
        } else if (passes(FMT_D24X4S4)) {
            parameters.autoDepthStencilFormat = FMT_D24X4S4;
        } else if (passes(FMT_D15S1)) {
            parameters.autoDepthStencilFormat = FMT_D15S1;
        } else {
            os::logMessage("Device does not support stencilbuffer, disabling stencil buffer.", ELL_WARNING);
            stencil = false;
        }
    }
    if (!stencil) {
        const EFormat depths[] = {FMT_D32, FMT_D24X8, FMT_D16};
        EFormat chosen = FMT_UNKNOWN;
        for (EFormat f : depths)
            if (passes(f)) {
                chosen = f;
                break;
            }
        if (chosen == FMT_UNKNOWN) {
            os::logMessage("Device does not support required depth buffer.", ELL_WARNING);
            return false;
        }
        parameters.autoDepthStencilFormat = chosen;
    }
    return true;
}

} // namespace ulx::video
