#pragma once
// What a test sets on the Direct3D 9 stand-in. The defaults describe an
// ordinary device: one adapter with a 32-bit desktop, hardware transform and
// lighting, shader model 3, stencil, every common format.

#include "platform/d3d9/D3D9Types.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ulx {
namespace d3d9 {
namespace standin {

struct SAdapterConfig
{
    std::string deviceName = "\\\\.\\DISPLAY1";
    std::string description = "Stand-in Display Adapter";
    std::string driver = "standin.dll";
    u16 version[4] = {6, 14, 10, 1};
    u32 vendorId = 0x10DE;
    u32 deviceId = 1;
    SDisplayMode mode = {1024, 768, 60, FMT_X8R8G8B8};
};

SCaps ordinaryCaps();

struct SConfig
{
    std::vector<SAdapterConfig> adapters = {SAdapterConfig()};
    SCaps caps = ordinaryCaps();

    // Formats CheckDeviceFormat passes (for any usage and resource type).
    std::set<EFormat> deviceFormats = {FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5, FMT_A1R5G5B5, FMT_X1R5G5B5,
                                       FMT_D24S8,    FMT_D24X8,    FMT_D16,    FMT_D32};
    // Depth-stencil formats CheckDepthStencilMatch passes.
    std::set<EFormat> depthStencilMatches = {FMT_D24S8, FMT_D24X8, FMT_D16, FMT_D32, FMT_D24X4S4, FMT_D15S1};
    // Multisample types that pass, with their quality levels.
    std::map<EMultiSampleType, u32> multiSample = {{MULTISAMPLE_NONE, 1}, {MULTISAMPLE_NONMASKABLE, 4},
                                                   {MULTISAMPLE_2_SAMPLES, 1}, {MULTISAMPLE_4_SAMPLES, 1}};
    // A texture of the key format is really made in the mapped one.
    std::map<EFormat, EFormat> textureSubstitutes;
    // CreateDevice attempts that succeed: device type and vertex-processing flag.
    std::set<std::pair<EDeviceType, u32>> deviceCreation = {
        {DEVTYPE_HAL, CREATE_HARDWARE_VERTEXPROCESSING},
        {DEVTYPE_HAL, CREATE_MIXED_VERTEXPROCESSING},
        {DEVTYPE_HAL, CREATE_SOFTWARE_VERTEXPROCESSING},
        {DEVTYPE_REF, CREATE_SOFTWARE_VERTEXPROCESSING}};
    // Bytes added to every row of a lock, so that a pitch taken from the
    // width shows up.
    u32 pitchPadding = 16;

    // Calls that fail with the given code, by method name ("Clear",
    // "BeginScene", "Present", "Reset", "Lock", "LockRect", "GetRenderTarget",
    // "SetRenderTarget", "CreateVertexBuffer", "CreateIndexBuffer",
    // "CreateDepthStencilSurface", "GetSurfaceLevel", "CreateOffscreenPlainSurface",
    // "UnlockRect", ...), until taken out again. Vertex and index buffers
    // also answer to "VertexBuffer.Lock" and "IndexBuffer.Lock".
    std::map<std::string, Result> failures;
    // Calls of a method in `failures` that still succeed before it fails,
    // counted down per call (a failure of the second level lock, say).
    std::map<std::string, u32> failureSkips;
    // CreateTexture of these formats fails with the code.
    std::map<EFormat, Result> textureFormatFailures;
    // Answers of TestCooperativeLevel, taken one per call before the loss state.
    std::deque<Result> cooperativeScript;

    // The window's client size, which a back buffer of 0 x 0 takes.
    u32 clientWidth = 800;
    u32 clientHeight = 600;

    // The front buffer GetFrontBufferData copies: A8R8G8B8 rows of the
    // display mode's width (missing pixels read as 0).
    std::vector<u32> frontBuffer;
    u32 frontBufferWidth = 0;
};

} // namespace standin
} // namespace d3d9
} // namespace ulx
