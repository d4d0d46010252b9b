/*
 * Gives drivers the entry interface from which they query adapters and create devices. It has no
 * fields of its own: the answers come from the shared core at the time of each call, so two
 * objects would answer alike.
 */
#pragma once
// The stand-in Direct3D 9 object: adapters, display mode, format and
// multisample checks and caps from the configuration, and device creation.

#include "platform/d3d9/standin/StandinResources.h"

namespace ulx {
namespace d3d9 {
namespace standin {

class CStandinObject final : public IDirect3D9, public CCounted
{
public:
    CStandinObject() : CCounted(KIND_OBJECT, nullptr) {}

    u32 AddRef() override { return addCaller(); }
    u32 Release() override { return releaseCaller(); }
    u32 GetAdapterCount() override;
    Result GetAdapterIdentifier(u32 adapter, u32 flags, SAdapterIdentifier& identifier) override;
    Result GetAdapterDisplayMode(u32 adapter, SDisplayMode& mode) override;
    Result CheckDeviceFormat(u32 adapter, EDeviceType type, EFormat adapterFormat, u32 usage,
                             EResourceType resourceType, EFormat checkFormat) override;
    // qualityLevels may be null when the caller only wants to know whether the type is supported.
    Result CheckDeviceMultiSampleType(u32 adapter, EDeviceType type, EFormat surfaceFormat, bool windowed,
                                      EMultiSampleType multiSample, u32* qualityLevels) override;
    Result CheckDepthStencilMatch(u32 adapter, EDeviceType type, EFormat adapterFormat, EFormat renderTargetFormat,
                                  EFormat depthStencilFormat) override;
    Result GetDeviceCaps(u32 adapter, EDeviceType type, SCaps& caps) override;
    // `parameters` works both ways: on success it is overwritten with the set the new device
    // holds. `device` must not be null, and receives null on failure.
    Result CreateDevice(u32 adapter, EDeviceType type, WindowHandle focusWindow, u32 behaviourFlags,
                        SPresentParameters& parameters, IDirect3DDevice9** device) override;
};

} // namespace standin
} // namespace d3d9
} // namespace ulx
