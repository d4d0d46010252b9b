/*
 * Draws through a Direct3D 8 device, sharing formats, constants and state helpers with the
 * Direct3D 9 code. makeDirect3D8Driver builds the object and runs createDevice, which must succeed
 * before anything reaches the hardware; until then the methods only record values or refuse.
 * Setters usually store their value in CNullDriver or a member and pass it on to the device. A
 * frame runs from beginFrame to endFrame; a device found lost while presenting is only flagged
 * there, and the next beginFrame tries to bring it back through resetDevice, which also clears
 * what the driver remembers about device state.
 */
#include "video/d3d8/CD3D8Driver.h"

#include "foundation/os/ulxOs.h"
#include "platform/clock/ulxClock.h"
#include "video/d3d8/CD3D8MaterialRenderer.h"
#include "video/d3d8/CD3D8Texture.h"
#include "video/d3d9/D3DDepthStencilChoice.h"
#include "video/d3d9/D3DDeviceStates.h"

#include <cstdio>
#include <cstring>

namespace ulx::video {

using namespace d3d9;
using d3d8::IDirect3DSurface8;

// Makes no device: createDevice does that later, which is why the methods below test the device
// pointer before using it.
CD3D8Driver::CD3D8Driver(const core::size2du& screenSize, io::IFileSystem* fileSystem)
    : CNullDriver(fileSystem, screenSize)
{
    logRendererName();
}

CD3D8Driver::~CD3D8Driver()
{
    // Assigning default materials drops the texture references their layers hold. That comes
    // first, so the textures can go in clearTextures while the device still exists; after them go
    // the saved surface, the device and last the Direct3D object that made it.
    material = SMaterial();
    lastMaterial = SMaterial();
    releaseMaterialRenderers();
    clearTextures();
    if (previousRenderTarget)
        previousRenderTarget->Release();
    previousRenderTarget = nullptr;
    if (device)
        device->Release();
    if (d3d)
        d3d->Release();
}

bool CD3D8Driver::createDevice(const core::size2du& screenSize, WindowHandle window, u32 colourBits, bool fullscreen,
                               bool pureSoftware, bool highPrecisionFPU, bool vsync, bool antiAlias)
{
    // 1. The module, looked for on every creation, and the object.
    os::ModuleHandle module = os::loadModule(d3d8::MODULE_NAME);
    if (!module) {
        os::logMessage("Error, could not load d3d8.dll.", ELL_ERROR);
        return false;
    }
    auto create = reinterpret_cast<d3d8::Direct3DCreate8Function>(os::findModuleEntry(module, d3d8::CREATE_ENTRY));
    if (!create) {
        os::logMessage("Error, could not get proc adress of Direct3DCreate8.", ELL_ERROR);
        return false;
    }
    // A Direct3D object left from an earlier call is released before its pointer is overwritten,
    // or its reference would leak.
    if (d3d)
        d3d->Release();
    d3d = create(d3d8::SDK_VERSION);
    if (!d3d) {
        os::logMessage("Error initializing D3D.", ELL_ERROR);
        return false;
    }

    // 2. Always the first adapter; no vendor table.
    constexpr u32 adapter = 0;
    SAdapterIdentifier id;
    if (succeeded(d3d->GetAdapterIdentifier(adapter, d3d8::ENUM_NO_WHQL_LEVEL, id))) {
        // The identifier strings fill fixed arrays, so the last byte is forced to zero before they
        // are printed as C strings. A failed query only skips the log line.
        id.description[sizeof(id.description) - 1] = 0;
        id.driver[sizeof(id.driver) - 1] = 0;
        char text[1200];
        // Each 32-bit half of the driver version packs two 16-bit numbers: a high part of
        // 0x00060002 prints as 6.2.
        std::snprintf(text, sizeof(text), "%s %s %d.%d.%d.%d", id.description, id.driver,
                      static_cast<int>(id.driverVersionHighPart >> 16),
                      static_cast<int>(id.driverVersionHighPart & 0xffff),
                      static_cast<int>(id.driverVersionLowPart >> 16),
                      static_cast<int>(id.driverVersionLowPart & 0xffff));
        os::logMessage(text, ELL_INFORMATION);
    }

    // 3. The desktop mode.
    SDisplayMode mode;
    if (failed(d3d->GetAdapterDisplayMode(adapter, mode))) {
        os::logMessage("Error: Could not get Adapter Display mode.", ELL_ERROR);
        return false;
    }

    // 4. Present parameters; windowed, the interval stays at its default
    // (vsync has no effect there).
    presentParameters = d3d8::SPresentParameters8();
    presentParameters.enableAutoDepthStencil = true;
    // Fullscreen picks its own size and format, with 16-bit colour for every depth other than 32.
    // A window has to share the desktop, so its back buffer takes the format of the current
    // display mode.
    if (fullscreen) {
        presentParameters.backBufferWidth = screenSize.Width;
        presentParameters.backBufferHeight = screenSize.Height;
        presentParameters.backBufferFormat = colourBits == 32 ? FMT_X8R8G8B8 : FMT_R5G6B5;
        presentParameters.swapEffect = SWAPEFFECT_FLIP;
        presentParameters.windowed = false;
        presentParameters.fullScreenRefreshRate = 0;
        presentParameters.presentationInterval = vsync ? PRESENT_INTERVAL_ONE : PRESENT_INTERVAL_IMMEDIATE;
    } else {
        presentParameters.backBufferFormat = mode.format;
        presentParameters.swapEffect = SWAPEFFECT_COPY;
        presentParameters.windowed = true;
    }
    const EFormat bbFormat = presentParameters.backBufferFormat;

    // 5. Anti-aliasing: two samples or none.
    if (antiAlias) {
        // The check uses the back buffer format and windowed flag chosen above, so it must follow
        // them. Direct3D 8 accepts multisampling only with the discard swap effect, which
        // therefore replaces flip or copy.
        if (succeeded(d3d->CheckDeviceMultiSampleType(adapter, DEVTYPE_HAL, bbFormat, presentParameters.windowed,
                                                      MULTISAMPLE_2_SAMPLES))) {
            presentParameters.multiSampleType = MULTISAMPLE_2_SAMPLES;
            presentParameters.swapEffect = SWAPEFFECT_DISCARD;
        } else {
            os::logMessage("Anti aliasing disabled because hardware/driver lacks necessary caps.", ELL_WARNING);
            // Cleared so that step 8 does not switch on the multisample render state for a device
            // created without samples.
            antiAlias = false;
        }
    }

    // 6. Depth-stencil format, as the Direct3D 9 driver looks for it.
    if (!chooseDepthStencilFormat(d3d, adapter, bbFormat, stencilBuffer, presentParameters))
        return false;

    // 7. The device with its fallbacks.
    const u32 fpu = highPrecisionFPU ? u32(CREATE_FPU_PRESERVE) : 0u;
    if (pureSoftware) {
        if (failed(d3d->CreateDevice(adapter, DEVTYPE_REF, window, fpu | CREATE_SOFTWARE_VERTEXPROCESSING,
                                     presentParameters, &device)))
            os::logMessage("Was not able to create Direct3D8 software device.", ELL_ERROR);
    } else {
        // Tried in this order, from vertex processing on the hardware to processing on the CPU;
        // the first mode the device accepts ends the loop.
        const u32 processing[] = {CREATE_HARDWARE_VERTEXPROCESSING, CREATE_MIXED_VERTEXPROCESSING,
                                  CREATE_SOFTWARE_VERTEXPROCESSING};
        Result r = RES_INVALIDCALL;
        for (u32 flag : processing) {
            r = d3d->CreateDevice(adapter, DEVTYPE_HAL, window, fpu | flag, presentParameters, &device);
            if (succeeded(r))
                break;
        }
        if (failed(r))
            os::logMessage("Was not able to create Direct3D8 device.", ELL_ERROR);
    }
    // Catches failure of both branches above, since neither returns by itself. The objects made so
    // far stay in the members and are released by the destructor.
    if (!device) {
        os::logMessage("Was not able to create Direct3D8 device.", ELL_ERROR);
        return false;
    }

    // 8. Capabilities, start states and the handles.
    device->GetDeviceCaps(caps);
    if (stencilBuffer) {
        // All three stencil operations are required together. If one is missing, the flag is
        // cleared, after which beginFrame stops clearing stencil and supportsFeature denies
        // feature 6; the device itself is kept.
        const u32 needed = STENCILCAPS_KEEP | STENCILCAPS_INCRSAT | STENCILCAPS_DECRSAT;
        if ((caps.stencilCaps & needed) != needed) {
            os::logMessage("Device not able to use stencil buffer, disabling stencil buffer.", ELL_WARNING);
            stencilBuffer = false;
        }
    }
    selectVertexFormat(EVT_STANDARD);
    if (antiAlias)
        device->SetRenderState(RS_MULTISAMPLEANTIALIAS, 1);
    // The fog values kept by the base class were set without a device to receive them, so they are
    // sent again now that one exists.
    setFogParameters(FogColor, LinearFog, FogStart, FogEnd, FogDensity, PixelFog, RangeFog);
    // The exposed handles are plain copies without a reference of their own, valid only while the
    // driver lives.
    ExposedData.Direct3D = d3d;
    ExposedData.Direct3DDevice = device;
    ExposedData.Window = window;
    resetRenderStates = true;
    registerBuiltInRenderers();
    // Limited to four, the number of layers in a material: a device with eight simultaneous
    // textures reports 4, one with two reports 2.
    maxTextureUnits = caps.maxSimultaneousTextures < 4 ? caps.maxSimultaneousTextures : 4;
    maxUserClipPlanes = caps.maxUserClipPlanes;
    const u32 anisotropy = caps.maxAnisotropy < 16 ? caps.maxAnisotropy : 16;
    // Direct3D 8 has no separate sampler states, so the anisotropy limit is a texture stage state
    // and is set for each of the four stages.
    for (u32 s = 0; s < 4; ++s)
        device->SetTextureStageState(s, d3d8::TSS_MAXANISOTROPY, anisotropy);
    return true;
}

// In Direct3D 8 SetVertexShader takes either a shader handle or a vertex format code; a format
// code, as here, selects fixed-function vertex processing. lastVertexType changes only after the
// device accepted the format, so after a failure it still names the previous one.
bool CD3D8Driver::selectVertexFormat(s32 vertexType)
{
    if (!device)
        return false;
    u32 fvf = 0;
    switch (vertexType) {
    case EVT_STANDARD: fvf = FVF_STANDARD; break;
    case EVT_2TCOORDS: fvf = FVF_TWO_TCOORDS; break;
    case EVT_TANGENTS: fvf = FVF_TANGENTS; break;
    default: return false;
    }
    if (failed(device->SetVertexShader(fvf))) {
        os::logMessage("Could not set vertex Shader.", ELL_ERROR);
        return false;
    }
    lastVertexType = vertexType;
    return true;
}

bool CD3D8Driver::beginFrame(bool clearBackBuffer, bool clearZ, SColor color, void* window,
                             const core::recti* sourceRect)
{
    CNullDriver::beginFrame(clearBackBuffer, clearZ, color, window, sourceRect);
    // The window and source rectangle are needed only when endFrame presents, so they are kept
    // until then. The rectangle is copied, and the caller's pointer need not outlive this call.
    presentWindow = static_cast<WindowHandle>(window);
    hasPresentSourceRect = sourceRect != nullptr;
    if (sourceRect)
        presentSourceRect = *sourceRect;
    if (!device)
        return false;

    // A lost device cannot be reset until the system allows it. The state is asked, asked once
    // more after 100 ms, and if still lost the frame is given up; the next frame tries again. Once
    // the device reports that it can be reset, resetDevice must succeed before drawing goes on.
    if (deviceLost) {
        Result r = device->TestCooperativeLevel();
        if (r == RES_DEVICELOST) {
            os::sleepMs(100);
            r = device->TestCooperativeLevel();
            if (r == RES_DEVICELOST)
                return false;
        }
        if (r == RES_DEVICENOTRESET && !resetDevice())
            return false;
    }

    u32 flags = 0;
    if (clearBackBuffer)
        flags |= CLEAR_TARGET;
    if (clearZ)
        flags |= CLEAR_ZBUFFER;
    // Stencil is cleared in every frame while the driver has a stencil buffer, even when the
    // caller asked for neither colour nor depth. Without one, and with both arguments false, the
    // Clear call is skipped.
    if (stencilBuffer)
        flags |= CLEAR_STENCIL;
    // No inverted depth here: the depth buffer always clears to 1.
    if (flags && failed(device->Clear(0, nullptr, flags, color.color, 1.0f, 0)))
        os::logMessage("Direct3D8 clear failed.", ELL_WARNING);

    // False means that no scene was opened. A failed clear above, by contrast, is only logged and
    // the frame continues.
    if (failed(device->BeginScene())) {
        os::logMessage("Direct3D8 begin scene failed.", ELL_WARNING);
        return false;
    }
    return true;
}

bool CD3D8Driver::endFrame()
{
    CNullDriver::endFrame();
    // Cleared at the end of the frame, so a reset made in beginFrame can be seen through this flag
    // while that frame is drawn.
    wasResetFlag = false;
    if (!device)
        return false;
    if (failed(device->EndScene()))
        return false;
    SRect source;
    if (hasPresentSourceRect) {
        source.left = presentSourceRect.UpperLeftCorner.X;
        source.top = presentSourceRect.UpperLeftCorner.Y;
        source.right = presentSourceRect.LowerRightCorner.X;
        source.bottom = presentSourceRect.LowerRightCorner.Y;
    }
    // A null source rectangle presents the whole back buffer, and a null window presents to the
    // one the device was created with.
    const Result r = device->Present(hasPresentSourceRect ? &source : nullptr, nullptr, presentWindow);
    if (succeeded(r))
        return true;
    // Only a lost device sets the flag that makes the next beginFrame attempt recovery; other
    // failures are just logged.
    if (r == RES_DEVICELOST) {
        deviceLost = true;
        os::logMessage("DIRECT3D8 device lost.", ELL_WARNING);
    } else {
        os::logMessage("DIRECT3D8 present failed.", ELL_WARNING);
    }
    return false;
}

// Brings the device back with the stored present parameters. The order matters: Reset fails while
// default-pool surfaces are still referenced, so the saved target and the render target textures
// are let go first, and the driver's memory of device state is cleared only after success.
bool CD3D8Driver::resetDevice()
{
    if (!device)
        return false;
    os::logMessage("Resetting D3D8 device.", ELL_INFORMATION);
    // A saved target means drawing currently goes to a texture. The old target is set again so the
    // device no longer holds the texture's surface, then the saved reference is dropped.
    // GetDepthStencilSurface adds a reference, hence the release of depth.
    if (previousRenderTarget) {
        IDirect3DSurface8* depth = nullptr;
        device->GetDepthStencilSurface(&depth);
        device->SetRenderTarget(previousRenderTarget, depth);
        if (depth)
            depth->Release();
        previousRenderTarget->Release();
        previousRenderTarget = nullptr;
    }
    // Width zero makes renderTargetSize fall back to the size kept by the base class.
    currentTargetSize = core::size2du(0, 0);
    RenderTargetTexture = nullptr;
    // Default-pool textures must go before a reset and come back after it.
    const auto eachTarget = [this](auto action) {
        // The driver type test guards the cast: only textures that pass it are treated as
        // CD3D8Texture.
        for (u32 i = 0; i < Textures.size(); ++i)
            if (Textures[i].Texture->isRenderTarget() && static_cast<s32>(Textures[i].Texture->driverType()) == 3)
                action(static_cast<CD3D8Texture*>(Textures[i].Texture));
    };
    eachTarget([](CD3D8Texture* t) { t->releaseRenderTarget(); });
    wasResetFlag = true;
    const Result r = device->Reset(presentParameters);
    eachTarget([](CD3D8Texture* t) { t->createRenderTarget(); });
    if (failed(r)) {
        // Lost again, or still lost: the flag makes the next beginFrame start over with its
        // cooperative level test.
        if (r == RES_DEVICELOST) {
            deviceLost = true;
            os::logMessage("Resetting failed due to device lost.", ELL_WARNING);
        } else {
            os::logMessage("Resetting failed.", ELL_WARNING);
        }
        return false;
    }
    deviceLost = false;
    // A reset returns the device to its default states, so remembered state no longer matches it.
    // Without clearing the stage textures and selecting the vertex format again, later comparisons
    // could skip calls the device needs.
    resetRenderStates = true;
    for (ITexture*& t : stageTextures)
        t = nullptr;
    selectVertexFormat(EVT_STANDARD);
    renderMode = 0;
    return true;
}

// Without a device the new size is not even passed to the base class. With one, the base class
// takes it before the device is reset.
void CD3D8Driver::screenResized(const core::size2du& size)
{
    if (!device)
        return;
    // The present parameters stay as they were.
    CNullDriver::screenResized(size);
    resetDevice();
}

bool CD3D8Driver::supportsFeature(s32 feature) const
{
    // An id must be in range and not switched off in FeatureEnabled; only then do the capabilities
    // count. A feature can thus be disabled although the hardware has it.
    if (feature < 0 || feature >= static_cast<s32>(featureCount) || !FeatureEnabled[feature])
        return false;
    switch (feature) {
    case 0: return true;
    case 1: return (caps.devCaps & DEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    case 2:
    case 3: return true;
    case 4: return (caps.textureCaps & PTEXTURECAPS_MIPMAP) != 0;
    case 6: return stencilBuffer && caps.stencilCaps != 0;
    // Shader versions compare as packed numbers with the major part higher, so a device with 2.0
    // also passes the 1.1 test.
    case 7: return caps.vertexShaderVersion >= shaderVersion(1, 1);
    case 8: return caps.vertexShaderVersion >= shaderVersion(2, 0);
    case 9: return caps.vertexShaderVersion >= shaderVersion(3, 0);
    case 10: return caps.pixelShaderVersion >= shaderVersion(1, 1);
    case 11: return caps.pixelShaderVersion >= shaderVersion(1, 2);
    case 12: return caps.pixelShaderVersion >= shaderVersion(1, 3);
    case 13: return caps.pixelShaderVersion >= shaderVersion(1, 4);
    case 14: return caps.pixelShaderVersion >= shaderVersion(2, 0);
    case 15: return caps.pixelShaderVersion >= shaderVersion(3, 0);
    // These two capability bits state restrictions, so the feature is present when the bit is
    // clear.
    case 20: return (caps.textureCaps & PTEXTURECAPS_SQUAREONLY) == 0;
    case 21: return (caps.textureCaps & PTEXTURECAPS_POW2) == 0;
    default: return false;
    }
}

// A width of zero stands for no separate target, as resetDevice leaves it; the base class then
// gives the size.
const core::size2du& CD3D8Driver::renderTargetSize() const
{
    return currentTargetSize.Width ? currentTargetSize : CNullDriver::renderTargetSize();
}

void CD3D8Driver::clearZBuffer()
{
    // Only depth is cleared, to the far value 1; without the target and stencil flags the zero
    // colour and stencil arguments have no effect.
    if (device && failed(device->Clear(0, nullptr, CLEAR_ZBUFFER, 0, 1.0f, 0)))
        os::logMessage("CD3D8Driver clearZBuffer() failed.", ELL_WARNING);
}

void CD3D8Driver::setFogParameters(SColor color, bool linearFog, f32 start, f32 end, f32 density, bool pixelFog,
                                   bool rangeFog)
{
    // The base class keeps the values even when there is no device; createDevice later passes them
    // through this method again.
    CNullDriver::setFogParameters(color, linearFog, start, end, density, pixelFog, rangeFog);
    if (device)
        applyFogStates(device, color, linearFog, start, end, density, pixelFog, rangeFog);
}

void CD3D8Driver::setAmbient(const SColorf& color)
{
    CNullDriver::setAmbient(color);
    // The render state takes a packed colour, so each channel is scaled and truncated: 0.5 for
    // red, green and blue with alpha 1 becomes 0xff7f7f7f.
    if (device)
        device->SetRenderState(RS_AMBIENT, color.toColor().color);
}

void CD3D8Driver::setMatrix(ETransformationState state, const core::matrix4& m)
{
    // The state indexes the matrices array below, so values outside the range are dropped before
    // anything is touched.
    if (state < ETS_VIEW || state > ETS_TEXTURE_3)
        return;
    // Only these three are set again on leaving 2D or shadows.
    if (state == ETS_VIEW || state == ETS_WORLD || state == ETS_PROJECTION)
        transformationChanged = true;
    if (device) {
        SMatrix d;
        for (u32 i = 0; i < 16; ++i)
            d.m[i] = m[i];
        switch (state) {
        case ETS_VIEW: device->SetTransform(TS_VIEW, d); break;
        case ETS_WORLD: device->SetTransform(TS_WORLD, d); break;
        case ETS_PROJECTION: device->SetTransform(TS_PROJECTION, d); break;
        default: {
            // Relies on the texture states being consecutive: the offset from ETS_TEXTURE_0 is
            // both the stage number and the offset from TS_TEXTURE0. The device ignores a texture
            // matrix until the stage's transform flags are set, here for two output coordinates.
            const u32 stage = static_cast<u32>(state - ETS_TEXTURE_0);
            device->SetTextureStageState(stage, d3d8::TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
            device->SetTransform(TS_TEXTURE0 + stage, d);
        }
        }
    }
    // Stored with or without a device, since matrix() answers from this copy and never asks the
    // device.
    matrices[state] = m;
}

const core::matrix4& CD3D8Driver::matrix(ETransformationState state) const
{
    // Static, so that the reference returned for a state out of range stays valid after the call.
    static const core::matrix4 identity;
    if (state < ETS_VIEW || state > ETS_TEXTURE_3)
        return identity;
    return matrices[state];
}

void CD3D8Driver::addLight(const SLight& light)
{
    // lastLightIndex is -1 when no light is set. With a limit of 8, indices 0 to 7 are filled and
    // the ninth light is refused; it does not reach the base class either, so both lists stay in
    // step.
    if (!device || lastLightIndex + 1 >= static_cast<s32>(caps.maxActiveLights))
        return;
    CNullDriver::addLight(light);
    ++lastLightIndex;
    device->SetLight(static_cast<u32>(lastLightIndex), deviceLight(light));
    device->LightEnable(static_cast<u32>(lastLightIndex), true);
}

void CD3D8Driver::clearLights()
{
    // Lights occupy indices 0 to lastLightIndex without gaps, so this loop switches off each one
    // added; at -1 it does nothing.
    if (device)
        for (s32 i = 0; i <= lastLightIndex; ++i)
            device->LightEnable(static_cast<u32>(i), false);
    lastLightIndex = -1;
    CNullDriver::clearLights();
}

bool CD3D8Driver::setUserClipPlane(u32 index, const core::plane3df& plane, bool enable)
{
    // Enabled planes are bits of one 32-bit render state, hence the limit of 32 besides the
    // device's own. The plane goes over as normal and distance, and its bit is then set or cleared
    // to match enable.
    if (!device || index >= maxUserClipPlanes || index >= 32)
        return false;
    const f32 p[4] = {plane.Normal.X, plane.Normal.Y, plane.Normal.Z, plane.D};
    device->SetClipPlane(index, p);
    enableUserClipPlane(index, enable);
    return true;
}

void CD3D8Driver::enableUserClipPlane(u32 index, bool enable)
{
    // The range is tested here too, because this method can be called without setUserClipPlane.
    if (device && index < maxUserClipPlanes && index < 32)
        setClipPlaneBit(device, index, enable);
}

void CD3D8Driver::setViewport(const core::recti& area)
{
    core::recti v = area;
    // Clipped to the screen so the device never gets a negative corner: on an 800 by 600 screen,
    // an area from 700,500 to 900,700 becomes 100 by 100. An area wholly outside leaves no usable
    // width or height and ends in the warning.
    v.clipTo(core::recti(0, 0, static_cast<s32>(ScreenSize.Width), static_cast<s32>(ScreenSize.Height)));
    const s32 width = v.LowerRightCorner.X - v.UpperLeftCorner.X;
    const s32 height = v.LowerRightCorner.Y - v.UpperLeftCorner.Y;
    bool ok = false;
    if (device && width >= 1 && height >= 1) {
        SViewport d;
        d.x = static_cast<u32>(v.UpperLeftCorner.X);
        d.y = static_cast<u32>(v.UpperLeftCorner.Y);
        d.width = static_cast<u32>(width);
        d.height = static_cast<u32>(height);
        d.minZ = 0.0f;
        d.maxZ = 1.0f;
        ok = succeeded(device->SetViewport(d));
    }
    if (!ok)
        os::logMessage("Failed setting the viewport.", ELL_WARNING);
    // The clipped rectangle is recorded even when the device did not take it.
    ViewPort = v;
}

s32 CD3D8Driver::registerAsmShader(const char*, const char*, IShaderConstantSetCallBack* callback,
                                   EMaterialType baseMaterial, s32 userData)
{
    // The renderer makes no program, so it never registers and goes with its
    // creation reference.
    s32 id = -1;
    // A negative base type means no base renderer; the test keeps it from turning into a huge
    // unsigned index.
    IMaterialRenderer* base = baseMaterial >= 0 ? materialRendererAt(static_cast<u32>(baseMaterial)) : nullptr;
    (new CD3D8ShaderMaterialRenderer(device, this, id, callback, base, userData))->releaseReference();
    return id;
}

void CD3D8Driver::setVertexShaderConstant(const f32* data, s32 firstRegister, s32 registerCount)
{
    // One register holds four floats, so data must have four times registerCount values: three
    // registers read twelve. Null data, a negative start or a count below one is ignored.
    if (device && data && firstRegister >= 0 && registerCount > 0)
        device->SetVertexShaderConstant(static_cast<u32>(firstRegister), data, static_cast<u32>(registerCount));
}

void CD3D8Driver::setPixelShaderConstant(const f32* data, s32 firstRegister, s32 registerCount)
{
    if (device && data && firstRegister >= 0 && registerCount > 0)
        device->SetPixelShaderConstant(static_cast<u32>(firstRegister), data, static_cast<u32>(registerCount));
}

// Direct3D 8 addresses constants by register number only, so both versions taking a name refuse;
// callers have to use the register versions above.
bool CD3D8Driver::setVertexShaderConstant(const char*, const f32*, s32)
{
    os::logMessage("Cannot set constant, no HLSL supported in D3D8", ELL_INFORMATION);
    return false;
}

bool CD3D8Driver::setPixelShaderConstant(const char*, const f32*, s32)
{
    os::logMessage("Cannot set constant, no HLSL supported in D3D8", ELL_INFORMATION);
    return false;
}

IVideoDriver* makeDirect3D8Driver(const core::size2du& windowSize, WindowHandle window, u32 colourBits,
                                  bool fullscreen, bool stencil, io::IFileSystem* fileSystem, bool pureSoftware,
                                  bool highPrecisionFPU, bool vsync, bool antiAlias)
{
    CD3D8Driver* driver = new CD3D8Driver(windowSize, fileSystem);
    // Must come before createDevice, which chooses the depth-stencil format from this request.
    driver->setStencilRequest(stencil);
    if (!driver->createDevice(windowSize, window, colourBits, fullscreen, pureSoftware, highPrecisionFPU, vsync,
                              antiAlias)) {
        // Drops the creation reference, so the destructor releases whatever createDevice had
        // already made. On success that same reference passes to the caller.
        driver->releaseReference();
        return nullptr;
    }
    return driver;
}

} // namespace ulx::video
