/*
 * Answers the adapter, format and capability queries from core().config and creates devices. Each
 * method first writes its call to the log, so refused calls show up there too, and then checks its
 * arguments before it looks anything up. GetAdapterIdentifier, GetAdapterDisplayMode and
 * CreateDevice also ask core().injected for a planned failure. Nothing is cached here, so a change
 * to the configuration takes effect on the next call.
 */
#include "platform/d3d9/standin/CStandinObject.h"

#include "platform/d3d9/standin/CStandinDevice.h"

#include <cstdio>
#include <string>

namespace ulx {
namespace d3d9 {
namespace standin {

namespace {

// Cuts text that is too long and still ends it with a null: a 4-byte target given "abcdef"
// receives "abc". Passing the text through "%s" keeps percent signs in it from being read as
// format codes.
void copyText(char* to, size_t size, const std::string& from)
{
    std::snprintf(to, size, "%s", from.c_str());
}

// Valid indices run from 0 to the count less one; with the single default adapter only 0 passes,
// and an empty list refuses every index.
bool knownAdapter(u32 adapter) { return adapter < core().config.adapters.size(); }

} // namespace

u32 CStandinObject::GetAdapterCount()
{
    core().log.record("GetAdapterCount", "");
    return static_cast<u32>(core().config.adapters.size());
}

Result CStandinObject::GetAdapterIdentifier(u32 adapter, u32 flags, SAdapterIdentifier& identifier)
{
    core().log.record("GetAdapterIdentifier", std::to_string(adapter) + " " + std::to_string(flags));
    // A planned failure comes before the index check, so its code is returned even for an unknown
    // adapter.
    if (const Result r = core().injected("GetAdapterIdentifier"); r != RES_OK)
        return r;
    if (!knownAdapter(adapter))
        return RES_INVALIDCALL;
    const SAdapterConfig& a = core().config.adapters[adapter];
    // Starts from a fresh value so that nothing the caller had in the structure survives in fields
    // not filled below.
    identifier = SAdapterIdentifier{};
    copyText(identifier.driver, sizeof(identifier.driver), a.driver);
    copyText(identifier.description, sizeof(identifier.description), a.description);
    copyText(identifier.deviceName, sizeof(identifier.deviceName), a.deviceName);
    // Packs two 16-bit parts into each word: version 6, 14, 10, 1 gives 0x0006000E here and
    // 0x000A0001 below. The cast comes before the shift because a u16 would otherwise be shifted
    // as a signed int, which a large part could overflow.
    identifier.driverVersionHighPart = static_cast<u32>(a.version[0]) << 16 | a.version[1];
    identifier.driverVersionLowPart = static_cast<u32>(a.version[2]) << 16 | a.version[3];
    identifier.vendorId = a.vendorId;
    identifier.deviceId = a.deviceId;
    return RES_OK;
}

Result CStandinObject::GetAdapterDisplayMode(u32 adapter, SDisplayMode& mode)
{
    core().log.record("GetAdapterDisplayMode", std::to_string(adapter));
    if (const Result r = core().injected("GetAdapterDisplayMode"); r != RES_OK)
        return r;
    if (!knownAdapter(adapter))
        return RES_INVALIDCALL;
    mode = core().config.adapters[adapter].mode;
    return RES_OK;
}

Result CStandinObject::CheckDeviceFormat(u32 adapter, EDeviceType type, EFormat adapterFormat, u32 usage,
                                         EResourceType resourceType, EFormat checkFormat)
{
    core().log.record("CheckDeviceFormat", std::to_string(adapter) + " " + std::to_string(type) + " "
                                               + std::to_string(adapterFormat) + " " + std::to_string(usage) + " "
                                               + std::to_string(resourceType) + " " + std::to_string(checkFormat));
    if (!knownAdapter(adapter))
        return RES_INVALIDCALL;
    // Only checkFormat decides; the device type and adapter format are logged but do not alter the
    // answer.
    return core().config.deviceFormats.count(checkFormat) ? RES_OK : RES_NOTAVAILABLE;
}

Result CStandinObject::CheckDeviceMultiSampleType(u32 adapter, EDeviceType type, EFormat surfaceFormat,
                                                  bool windowed, EMultiSampleType multiSample, u32* qualityLevels)
{
    core().log.record("CheckDeviceMultiSampleType", std::to_string(adapter) + " " + std::to_string(type) + " "
                                                        + std::to_string(surfaceFormat) + " "
                                                        + (windowed ? "1 " : "0 ") + std::to_string(multiSample));
    if (!knownAdapter(adapter))
        return RES_INVALIDCALL;
    const auto it = core().config.multiSample.find(multiSample);
    if (it == core().config.multiSample.end())
        return RES_NOTAVAILABLE;
    // The pointer is optional, and on the refusals above its target stays untouched. By default
    // MULTISAMPLE_NONMASKABLE writes 4.
    if (qualityLevels)
        *qualityLevels = it->second;
    return RES_OK;
}

Result CStandinObject::CheckDepthStencilMatch(u32 adapter, EDeviceType type, EFormat adapterFormat,
                                              EFormat renderTargetFormat, EFormat depthStencilFormat)
{
    core().log.record("CheckDepthStencilMatch", std::to_string(adapter) + " " + std::to_string(type) + " "
                                                    + std::to_string(adapterFormat) + " "
                                                    + std::to_string(renderTargetFormat) + " "
                                                    + std::to_string(depthStencilFormat));
    if (!knownAdapter(adapter))
        return RES_INVALIDCALL;
    // Only the depth-stencil format is looked up; the adapter and render target formats do not
    // count.
    return core().config.depthStencilMatches.count(depthStencilFormat) ? RES_OK : RES_NOTAVAILABLE;
}

Result CStandinObject::GetDeviceCaps(u32 adapter, EDeviceType type, SCaps& caps)
{
    core().log.record("GetDeviceCaps", std::to_string(adapter) + " " + std::to_string(type));
    if (!knownAdapter(adapter))
        return RES_INVALIDCALL;
    // The whole structure is copied first, since doing it after the next two lines would overwrite
    // the requested type and adapter.
    caps = core().config.caps;
    caps.deviceType = type;
    caps.adapterOrdinal = adapter;
    return RES_OK;
}

Result CStandinObject::CreateDevice(u32 adapter, EDeviceType type, WindowHandle focusWindow, u32 behaviourFlags,
                                    SPresentParameters& parameters, IDirect3DDevice9** device)
{
    core().log.record("CreateDevice", std::to_string(adapter) + " " + std::to_string(type) + " "
                                          + std::to_string(behaviourFlags));
    // Has to come before the write through `device`. Once the result is cleared, each later
    // refusal leaves the caller with null and not a stale pointer.
    if (!device)
        return RES_INVALIDCALL;
    *device = nullptr;
    if (const Result r = core().injected("CreateDevice"); r != RES_OK)
        return r;
    if (!knownAdapter(adapter))
        return RES_INVALIDCALL;
    // Keeps only the vertex-processing bits, so hardware processing combined with an unrelated
    // flag is looked up as hardware alone. The device still receives the full flags. Two
    // processing bits at once match none of the default pairs.
    const u32 processing = behaviourFlags
                           & (CREATE_SOFTWARE_VERTEXPROCESSING | CREATE_HARDWARE_VERTEXPROCESSING
                              | CREATE_MIXED_VERTEXPROCESSING);
    if (!core().config.deviceCreation.count({type, processing}))
        return RES_NOTAVAILABLE;
    // The depth format is examined only when an automatic surface is asked for; otherwise it may
    // hold anything.
    if (parameters.enableAutoDepthStencil && !formatIsDepth(parameters.autoDepthStencilFormat))
        return RES_INVALIDCALL;
    if (!focusWindow && !parameters.deviceWindow)
        return RES_INVALIDCALL;
    *device = new CStandinDevice(this, adapter, type, behaviourFlags, parameters,
                                 parameters.deviceWindow ? parameters.deviceWindow : focusWindow);
    // Gives the caller the parameters as the device holds them. The cast is sound because the
    // object was created just above as exactly this type.
    parameters = static_cast<CStandinDevice*>(*device)->presentParameters();
    return RES_OK;
}

} // namespace standin
} // namespace d3d9
} // namespace ulx
