/*
 * Brings up a Direct3D 9 device, runs the frame cycle of clear, scene and present, recovers the
 * device after a loss, and manages textures, render targets and the depth surfaces they share. The
 * factory functions at the end build the driver, store the stencil request and then call
 * createDevice, which every device-dependent method relies on. Each frame goes through beginFrame
 * and endFrame: endFrame notices a lost device, and the next beginFrame tries to reset it. The
 * driver mirrors device state in members such as stageTextures, lastVertexType and renderMode, so
 * whatever changes the device behind them must also invalidate them.
 */
#include "video/d3d9/CD3D9Driver.h"

#include "foundation/os/ulxOs.h"
#include "platform/clock/ulxClock.h"
#include "video/ETextureCreationFlag.h"
#include "video/d3d9/CD3D9Texture.h"
#include "video/d3d9/D3DDepthStencilChoice.h"
#include "video/d3d9/D3DDeviceStates.h"

#include <cstdio>
#include <cstring>

namespace ulx::video {

using namespace d3d9;

EColorFormat d3dFormatToColorFormat(EFormat format)
{
    switch (format) {
    case FMT_R8G8B8: return ECF_R8G8B8;
    // The 32-bit formats share one answer, so the result tells the pixel layout only roughly:
    // FMT_A8B8G8R8 has red and blue swapped but is still reported as ECF_A8R8G8B8.
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_A8B8G8R8: return ECF_A8R8G8B8;
    case FMT_R5G6B5: return ECF_R5G6B5;
    default: return ECF_A1R5G5B5;
    }
}

const core::matrix4& CD3D9Driver::identityMatrix()
{
    static const core::matrix4 identity;
    return identity;
}

const core::matrix4& CD3D9Driver::sphereMapMatrix()
{
    // Maps a coordinate from -1..1 to a texture coordinate in 0..1, with v running downwards: u =
    // 0.5x + 0.5 and v = -0.5y + 0.5. So x = -1 gives u = 0, and y = 1 gives v = 0, the top row.
    // Elements 12 and 13 are the translation, since vectors multiply from the left.
    static const core::matrix4 sphere = [] {
        core::matrix4 m;
        m[0] = 0.5f;
        m[5] = -0.5f;
        m[12] = 0.5f;
        m[13] = 0.5f;
        return m;
    }();
    return sphere;
}

// Makes no device: until createDevice succeeds, device stays null, and the methods below test for
// that. The two matrix calls construct the function-local statics now rather than at their first
// use in drawing.
CD3D9Driver::CD3D9Driver(const core::size2du& screenSize, io::IFileSystem* fileSystem,
                         const SD3D9DriverOptions& options)
    : CNullDriver(fileSystem, screenSize), options(options)
{
    logRendererName();
    identityMatrix();
    sphereMapMatrix();
}

CD3D9Driver::~CD3D9Driver()
{
    // The kept materials hold texture references: let them go before the
    // textures and the device do.
    material = SMaterial();
    lastMaterial = SMaterial();
    releaseMaterialRenderers();
    clearTextures();
    // Here, where deleteHardwareBuffer is still this driver's: the null
    // driver's destructor would free the links but leave their buffers.
    dropAllHardwareBuffers();
    // Still held only when the driver goes while a texture is the render target;
    // setRenderTargetTexture normally gives this reference back.
    if (previousRenderTarget)
        previousRenderTarget->Release();
    previousRenderTarget = nullptr;
    // The records are deleted whatever their References say, so this must follow clearTextures: no
    // texture may return a share once its record is gone.
    for (u32 i = 0; i < depthSurfaces.size(); ++i) {
        SDepthSurface* d = depthSurfaces[i];
        if (d->Surface)
            d->Surface->Release();
        delete d;
    }
    depthSurfaces.clearAll();
    // The device goes after everything made from it, and the Direct3D object after the device.
    // Both tests are needed because a failed createDevice leaves either pointer null.
    if (device)
        device->Release();
    if (d3d)
        d3d->Release();
    // The module stays loaded for the process.
}

// setStencilRequest must come first, because step 7 picks the depth format by it. A false return
// may leave the module, the Direct3D object or more behind; the destructor releases whatever was
// obtained, so the caller only has to drop the driver.
bool CD3D9Driver::createDevice(const core::size2du& screenSize, WindowHandle window, u32 colourBits,
                               bool fullscreen, bool pureSoftware, bool highPrecisionFPU, bool vsync,
                               bool antiAlias, const char* displayName)
{
    // 1. The module and the Direct3D object.
    if (!d3d) {
        // Module and Direct3D object are kept in members, so a repeated call after a later step
        // failed reuses them.
        if (!d3dModule)
            d3dModule = os::loadModule(MODULE_NAME);
        if (!d3dModule) {
            os::logMessage("Error, could not load d3d9.dll.", ELL_ERROR);
            return false;
        }
        auto create = reinterpret_cast<Direct3DCreate9Function>(os::findModuleEntry(d3dModule, CREATE_ENTRY));
        if (!create) {
            os::logMessage("Error, could not get proc adress of Direct3DCreate9.", ELL_ERROR);
            return false;
        }
        // Direct3DCreate9 answers null when the installed runtime does not support the SDK version
        // it is given.
        d3d = create(SDK_VERSION);
        if (!d3d) {
            os::logMessage("Error initializing D3D.", ELL_ERROR);
            return false;
        }
    }

    // 2. The adapter whose device name the display name contains.
    u32 adapter = 0;
    if (displayName && displayName[0]) {
        const u32 count = d3d->GetAdapterCount();
        for (u32 i = 0; i < count; ++i) {
            SAdapterIdentifier id;
            if (failed(d3d->GetAdapterIdentifier(i, 0, id)))
                continue;
            // Terminates the fixed-size array before strstr reads it. An empty name is passed over
            // below because strstr finds an empty string in any text, which would select this
            // adapter for every display.
            id.deviceName[sizeof(id.deviceName) - 1] = 0;
            if (id.deviceName[0] && std::strstr(displayName, id.deviceName)) {
                // The first match wins. With no match, or without a display name, adapter 0 stays
                // chosen.
                adapter = i;
                break;
            }
        }
    }

    // 3. Identification and vendor.
    SAdapterIdentifier id;
    if (succeeded(d3d->GetAdapterIdentifier(adapter, 0, id))) {
        id.description[sizeof(id.description) - 1] = 0;
        id.driver[sizeof(id.driver) - 1] = 0;
        char text[1200];
        // Each version half packs two 16-bit numbers: a high part of 0x0006000E prints as 6.14.
        // snprintf cuts the text at the buffer's size if the description and driver names are
        // long.
        std::snprintf(text, sizeof(text), "%s %s %d.%d.%d.%d", id.description, id.driver,
                      static_cast<int>(id.driverVersionHighPart >> 16),
                      static_cast<int>(id.driverVersionHighPart & 0xffff),
                      static_cast<int>(id.driverVersionLowPart >> 16),
                      static_cast<int>(id.driverVersionLowPart & 0xffff));
        os::logMessage(text, ELL_INFORMATION);
        switch (id.vendorId) {
        case 0x1002: vendorName = "ATI Technologies Inc."; break;
        case 0x102B: vendorName = "Matrox Electronic Systems Ltd."; break;
        case 0x10DE: vendorName = "NVIDIA Corporation"; break;
        case 0x121A: vendorName = "3dfx Interactive Inc"; break;
        case 0x5333: vendorName = "S3 Graphics Co., Ltd."; break;
        case 0x8086: vendorName = "Intel Corporation"; break;
        default: {
            char unknown[48];
            std::snprintf(unknown, sizeof(unknown), "Unknown VendorId: %u", id.vendorId);
            vendorName = unknown;
        }
        }
    }

    // 4. The desktop mode.
    SDisplayMode mode;
    // A windowed back buffer takes its format from this mode, so there is no going on without it.
    if (failed(d3d->GetAdapterDisplayMode(adapter, mode))) {
        os::logMessage("Error: Could not get Adapter Display mode.", ELL_ERROR);
        return false;
    }

    // 5. Present parameters.
    presentParameters = SPresentParameters();
    presentParameters.backBufferCount = 1;
    presentParameters.enableAutoDepthStencil = true;
    presentParameters.presentationInterval = vsync ? PRESENT_INTERVAL_ONE : PRESENT_INTERVAL_IMMEDIATE;
    // Fullscreen chooses its own size and a 32-bit or 16-bit format; any colourBits other than 32
    // gives the 16-bit one. In a window the desktop's format is used and the size fields are left
    // as they were constructed.
    if (fullscreen) {
        presentParameters.backBufferWidth = screenSize.Width;
        presentParameters.backBufferHeight = screenSize.Height;
        presentParameters.backBufferFormat = colourBits == 32 ? FMT_X8R8G8B8 : FMT_R5G6B5;
        presentParameters.swapEffect = SWAPEFFECT_FLIP;
        presentParameters.windowed = false;
    } else {
        presentParameters.backBufferFormat = mode.format;
        presentParameters.swapEffect = SWAPEFFECT_COPY;
        presentParameters.windowed = true;
    }
    const EFormat bbFormat = presentParameters.backBufferFormat;

    // 6. Anti-aliasing.
    if (antiAlias) {
        // Tried from best to last resort; the first type the adapter supports with this
        // back-buffer format is taken.
        const EMultiSampleType types[] = {MULTISAMPLE_4_SAMPLES, MULTISAMPLE_2_SAMPLES, MULTISAMPLE_NONMASKABLE};
        bool found = false;
        for (EMultiSampleType type : types) {
            u32 quality = 0;
            if (succeeded(d3d->CheckDeviceMultiSampleType(adapter, DEVTYPE_HAL, bbFormat,
                                                          presentParameters.windowed, type, &quality))) {
                presentParameters.multiSampleType = type;
                // The call reports how many quality levels exist, while the parameter is an index
                // from 0. With 3 levels the highest valid index is 2; a count of 0 must not wrap
                // round.
                presentParameters.multiSampleQuality = quality ? quality - 1 : 0;
                // Direct3D 9 accepts multisampling only with the discard swap effect, so this
                // overrides the flip or copy effect chosen in step 5.
                presentParameters.swapEffect = SWAPEFFECT_DISCARD;
                found = true;
                break;
            }
        }
        if (!found) {
            os::logMessage("Anti aliasing disabled because hardware/driver lacks necessary caps.", ELL_WARNING);
            // Keeps step 10 from switching on the multisample render state for a back buffer that
            // has no samples.
            antiAlias = false;
        }
    }

    // 7. Depth-stencil format.
    if (!chooseDepthStencilFormat(d3d, adapter, bbFormat, stencilBuffer, presentParameters))
        return false;

    // 8. The device with its fallbacks.
    const u32 fpu = highPrecisionFPU ? u32(CREATE_FPU_PRESERVE) : 0u;
    // Without the preserve flag Direct3D 9 may set the calling thread's floating-point unit to
    // single precision, which would affect the program's own double arithmetic. The software
    // request uses the reference device and has no fallback.
    if (pureSoftware) {
        if (failed(d3d->CreateDevice(adapter, DEVTYPE_REF, window, fpu | CREATE_SOFTWARE_VERTEXPROCESSING,
                                     presentParameters, &device)))
            os::logMessage("Was not able to create Direct3D9 software device.", ELL_ERROR);
    } else {
        // From fastest to most widely supported vertex processing; the loop stops at the first
        // device that can be made, and the reference device is not tried after them.
        const u32 processing[] = {CREATE_HARDWARE_VERTEXPROCESSING, CREATE_MIXED_VERTEXPROCESSING,
                                  CREATE_SOFTWARE_VERTEXPROCESSING};
        Result r = RES_INVALIDCALL;
        for (u32 flag : processing) {
            r = d3d->CreateDevice(adapter, DEVTYPE_HAL, window, fpu | flag, presentParameters, &device);
            if (succeeded(r))
                break;
        }
        if (failed(r))
            os::logMessage("Was not able to create Direct3D9 device.", ELL_ERROR);
    }
    // The common exit for both branches: their own messages only log, and this test stops the
    // start-up.
    if (!device) {
        os::logMessage("Was not able to create DIRECT3D9 device.", ELL_ERROR);
        return false;
    }

    // 9. Capabilities and the stencil operations shadows need.
    device->GetDeviceCaps(caps);
    if (stencilBuffer) {
        const u32 needed = STENCILCAPS_KEEP | STENCILCAPS_INCRSAT | STENCILCAPS_DECRSAT;
        // All three operations must be present: keep, and increment and decrement with saturation.
        // Turning the flag off also stops beginFrame clearing the stencil and makes
        // supportsFeature(6) false; the depth format chosen in step 7 stays.
        if ((caps.stencilCaps & needed) != needed) {
            os::logMessage("Device not able to use stencil buffer, disabling stencil buffer.", ELL_WARNING);
            stencilBuffer = false;
        }
    }

    // 10. Start states and the handles.
    selectVertexFormat(0);
    if (antiAlias)
        device->SetRenderState(RS_MULTISAMPLEANTIALIAS, 1);
    setFogParameters(FogColor, LinearFog, FogStart, FogEnd, FogDensity, PixelFog, RangeFog);
    // Plain copies of the pointers, with no reference added: they are valid only as long as the
    // driver lives.
    ExposedData.Direct3D = d3d;
    ExposedData.Direct3DDevice = device;
    ExposedData.Window = window;
    // The cached last material says nothing about a new device, so the next material must set its
    // states in full rather than only the differences.
    resetRenderStates = true;

    // 11.
    registerBuiltInRenderers();

    // 12.
    maxTextureUnits = caps.maxSimultaneousTextures < 4 ? caps.maxSimultaneousTextures : 4;
    maxUserClipPlanes = caps.maxUserClipPlanes;
    // Comes after the renderers are registered, since entering 3D applies the current material
    // through its renderer.
    apply3DStates();
    const u32 anisotropy = caps.maxAnisotropy < 16 ? caps.maxAnisotropy : 16;
    for (u32 s = 0; s < 4; ++s)
        device->SetSamplerState(s, SAMP_MAXANISOTROPY, anisotropy);

    // 13. The device's own depth surface.
    SDepthSurface* own = new SDepthSurface;
    // The device made this surface itself because enableAutoDepthStencil is set; the call adds a
    // reference, which the driver must release before any Reset.
    device->GetDepthStencilSurface(&own->Surface);
    own->Size = ScreenSize;
    // Must be the first record in the list: resetDevice, attachDepthSurface and
    // setRenderTargetTexture take entry 0 for the main depth buffer. Its starting reference
    // belongs to the driver, so balanced shares of render targets never bring it to zero.
    depthSurfaces.append(own);

    // 14. Back-buffer format.
    backBufferFormatD3D = FMT_A8R8G8B8;
    IDirect3DSurface9* back = nullptr;
    if (succeeded(device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back)) && back) {
        SSurfaceDesc desc;
        // The unused byte of X8R8G8B8 is treated as alpha: a 32-bit fullscreen buffer is recorded
        // as A8R8G8B8, while a 16-bit one stays R5G6B5. If the description cannot be read, the
        // A8R8G8B8 set above stands.
        if (succeeded(back->GetDesc(desc)))
            backBufferFormatD3D = desc.format == FMT_X8R8G8B8 ? FMT_A8R8G8B8 : desc.format;
        // GetBackBuffer added a reference, and one left over would make every later Reset fail.
        back->Release();
    }
    backBufferColorFormat = d3dFormatToColorFormat(backBufferFormatD3D);
    return true;
}

void CD3D9Driver::setFogParameters(SColor color, bool linearFog, f32 start, f32 end, f32 density, bool pixelFog,
                                   bool rangeFog)
{
    // The base class runs even without a device. createDevice and resetDevice call this method
    // again with the driver's fog members, because a new or reset device starts with default fog
    // states.
    CNullDriver::setFogParameters(color, linearFog, start, end, density, pixelFog, rangeFog);
    if (!device)
        return;
    applyFogStates(device, color, linearFog, start, end, density, pixelFog, rangeFog);
}

void CD3D9Driver::setAmbient(const SColorf& color)
{
    CNullDriver::setAmbient(color);
    if (device)
        device->SetRenderState(RS_AMBIENT, color.toColor().color);
}

// False means that no scene was opened and the frame should not be drawn. The window and source
// rectangle are stored before any early return, and endFrame uses them for presenting.
bool CD3D9Driver::beginFrame(bool clearBackBuffer, bool clearZ, SColor color, void* window,
                             const core::recti* sourceRect)
{
    CNullDriver::beginFrame(clearBackBuffer, clearZ, color, window, sourceRect);
    presentWindow = static_cast<WindowHandle>(window);
    hasPresentSourceRect = sourceRect != nullptr;
    if (sourceRect)
        presentSourceRect = *sourceRect;
    if (!device)
        return false;

    if (deviceLost) {
        // Three outcomes: still lost after one wait of 100 ms, and the frame is skipped; ready for
        // a reset, and the frame goes on only if resetDevice succeeds; otherwise the frame goes on
        // directly. The flag stays set until a reset succeeds, so a skipped frame is tried again
        // at the next call.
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
    // The stencil is cleared whenever the driver has one, whatever the arguments ask, so shadow
    // counts do not carry over from the last frame.
    if (stencilBuffer)
        flags |= CLEAR_STENCIL;
    // The clear value is the farthest depth: 1 normally, 0 when InvertDepth reverses the range. A
    // failed clear is only logged and the frame continues.
    if (flags && failed(device->Clear(0, nullptr, flags, color.color, InvertDepth ? 0.0f : 1.0f, 0)))
        os::logMessage("DIRECT3D9 clear failed.", ELL_WARNING);

    if (failed(device->BeginScene())) {
        os::logMessage("DIRECT3D9 begin scene failed.", ELL_WARNING);
        return false;
    }
    return true;
}

bool CD3D9Driver::endFrame()
{
    CNullDriver::endFrame();
    // The flag starts true and is set by each reset, so wasReset answers true up to the first
    // endFrame that follows.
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
    // A null source presents the whole back buffer, and a null window presents to the one the
    // device was created with.
    const Result r = device->Present(hasPresentSourceRect ? &source : nullptr, nullptr, presentWindow);
    if (succeeded(r))
        return true;
    if (r == RES_DEVICELOST) {
        // Makes the next beginFrame test the device; the other failures are only logged. With
        // deviceRemovedKnown off, a removed device falls through to the general message.
        deviceLost = true;
        os::logMessageWithHint("Present failed", "DIRECT3D9 device lost.", ELL_WARNING);
    } else if (r == RES_DEVICEREMOVED && options.deviceRemovedKnown) {
        os::logMessageWithHint("Present failed", "Device removed.", ELL_WARNING);
    } else if (r == RES_INVALIDCALL) {
        os::logMessageWithHint("Present failed", "Invalid Call", ELL_WARNING);
    } else {
        os::logMessage("DIRECT3D9 present failed.", ELL_WARNING);
    }
    return false;
}

// Works in a fixed order: release what blocks Reset, reset with the stored parameters, rebuild
// depth surfaces and render targets, and finally set the states again, as Reset returns them all
// to their defaults.
bool CD3D9Driver::resetDevice()
{
    if (!device)
        return false;
    os::logMessage("Resetting D3D9 device.", ELL_INFORMATION);

    // The platform refuses Reset while any default-pool object lives: the
    // hardware buffers are made again at their next draw, and the device
    // draws into its back buffer afterwards.
    dropAllHardwareBuffers();
    if (previousRenderTarget) {
        // The device must stop binding the target's surfaces before they go.
        device->SetRenderTarget(0, previousRenderTarget);
        device->SetDepthStencilSurface(depthSurfaces.empty() ? nullptr : depthSurfaces[0]->Surface);
        // Gives back the reference that setRenderTargetTexture obtained; a held back-buffer
        // surface would block Reset too.
        previousRenderTarget->Release();
        previousRenderTarget = nullptr;
    }
    currentTargetSize = core::size2du(0, 0);
    RenderTargetTexture = nullptr;
    // The type is checked before the cast because the list holds plain ITexture pointers. Only
    // render targets are treated, and the texture objects survive, so pointers held elsewhere stay
    // valid.
    for (u32 i = 0; i < Textures.size(); ++i)
        if (Textures[i].Texture->isRenderTarget() && static_cast<s32>(Textures[i].Texture->driverType()) == 4)
            static_cast<CD3D9Texture*>(Textures[i].Texture)->releaseRenderTarget();
    // Only the surfaces go. The records keep their size and reference counts, so the textures'
    // depthSurface pointers remain good and the surfaces can be made again in place.
    for (u32 i = 0; i < depthSurfaces.size(); ++i)
        if (depthSurfaces[i]->Surface) {
            depthSurfaces[i]->Surface->Release();
            depthSurfaces[i]->Surface = nullptr;
        }

    wasResetFlag = true;
    const Result r = device->Reset(presentParameters);

    if (!depthSurfaces.empty()) {
        // Entry 0 is fetched, not created, as Reset made it along with the back buffer. The others
        // are made anew at their recorded sizes, with its format and multisampling.
        device->GetDepthStencilSurface(&depthSurfaces[0]->Surface);
        SSurfaceDesc desc;
        if (depthSurfaces[0]->Surface)
            depthSurfaces[0]->Surface->GetDesc(desc);
        for (u32 i = 1; i < depthSurfaces.size(); ++i)
            device->CreateDepthStencilSurface(depthSurfaces[i]->Size.Width, depthSurfaces[i]->Size.Height,
                                              desc.format, desc.multiSampleType, desc.multiSampleQuality, true,
                                              &depthSurfaces[i]->Surface);
    }
    for (u32 i = 0; i < Textures.size(); ++i)
        if (Textures[i].Texture->isRenderTarget() && static_cast<s32>(Textures[i].Texture->driverType()) == 4)
            static_cast<CD3D9Texture*>(Textures[i].Texture)->createRenderTarget();

    if (failed(r)) {
        if (r == RES_OUTOFVIDEOMEMORY)
            os::logMessage("Resetting failed due to out of memory.", ELL_WARNING);
        else if (r == RES_DRIVERINTERNALERROR)
            os::logMessage("Resetting failed due to internal error.", ELL_WARNING);
        else if (r == RES_DEVICELOST) {
            // Keeps beginFrame trying: it will test the device again and call back here once a
            // reset is possible.
            deviceLost = true;
            os::logMessage("Resetting failed due to device lost.", ELL_WARNING);
        } else if (r == RES_DEVICENOTRESET)
            os::logMessage("Resetting failed due to not reset.", ELL_WARNING);
        else if (r == RES_INVALIDCALL)
            os::logMessageWithHint("Resetting failed due to invalid call", "You need to release some more surfaces.",
                                   ELL_WARNING);
        else if (r == RES_DEVICEREMOVED && options.deviceRemovedKnown)
            os::logMessage("Resetting failed due to device removed.", ELL_WARNING);
        else {
            char code[16];
            std::snprintf(code, sizeof(code), "%d", static_cast<int>(r));
            os::logMessageWithHint("Resetting failed due to unknown reason.", code, ELL_WARNING);
        }
        return false;
    }

    deviceLost = false;
    resetRenderStates = true;
    // Reset unbound every texture. With the old pointers kept, bindTexture would take the same
    // texture as already bound and leave the stage empty.
    for (ITexture*& t : stageTextures)
        t = nullptr;
    // The device forgot its vertex format; selectVertexFormat logs a refusal.
    lastVertexType = -1;
    selectVertexFormat(0);
    // Forgets the mode so that apply3DStates makes the full switch into 3D instead of assuming the
    // device is already there.
    renderMode = 0;
    apply3DStates();
    setFogParameters(FogColor, LinearFog, FogStart, FogEnd, FogDensity, PixelFog, RangeFog);
    setAmbient(AmbientLight);
    return true;
}

void CD3D9Driver::screenResized(const core::size2du& size)
{
    // Without a device the base class is not told either, so the recorded screen size stays
    // unchanged.
    if (!device)
        return;
    CNullDriver::screenResized(size);
    // The new size goes into the stored parameters because resetDevice passes them to Reset as
    // they are; later resets after a loss use it as well.
    presentParameters.backBufferWidth = size.Width;
    presentParameters.backBufferHeight = size.Height;
    resetDevice();
}

bool CD3D9Driver::supportsFeature(s32 feature) const
{
    // The range test comes first, as it guards the array index. A feature switched off in
    // FeatureEnabled is denied even if the hardware has it.
    if (feature < 0 || feature >= static_cast<s32>(featureCount) || !FeatureEnabled[feature])
        return false;
    switch (feature) {
    case 0: return caps.numSimultaneousRTs != 0;
    case 1: return (caps.devCaps & DEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    case 2:
    case 3: return true;
    case 4: return (caps.textureCaps & PTEXTURECAPS_MIPMAP) != 0;
    case 6: return stencilBuffer && caps.stencilCaps != 0;
    case 7:
    // Versions compare as numbers, so a higher one includes the lower: pixel shader 2.0 answers
    // true for features 10 to 14 and false for 15.
    case 19: return caps.vertexShaderVersion >= shaderVersion(1, 1);
    case 8: return caps.vertexShaderVersion >= shaderVersion(2, 0);
    case 9: return caps.vertexShaderVersion >= shaderVersion(3, 0);
    case 10: return caps.pixelShaderVersion >= shaderVersion(1, 1);
    case 11: return caps.pixelShaderVersion >= shaderVersion(1, 2);
    case 12: return caps.pixelShaderVersion >= shaderVersion(1, 3);
    case 13: return caps.pixelShaderVersion >= shaderVersion(1, 4);
    case 14: return caps.pixelShaderVersion >= shaderVersion(2, 0);
    case 15: return caps.pixelShaderVersion >= shaderVersion(3, 0);
    // These two bits name restrictions, so the feature exists when the bit is clear: textures need
    // not be square here, nor have power-of-two sides in the next case.
    case 20: return (caps.textureCaps & PTEXTURECAPS_SQUAREONLY) == 0;
    case 21: return (caps.textureCaps & PTEXTURECAPS_POW2) == 0;
    default: return false;
    }
}

const core::size2du& CD3D9Driver::renderTargetSize() const
{
    // A width of 0 marks the back buffer as the current target; setRenderTargetTexture and
    // resetDevice store 0 by 0 for it.
    return currentTargetSize.Width ? currentTargetSize : CNullDriver::renderTargetSize();
}

void CD3D9Driver::clearZBuffer()
{
    if (!device)
        return;
    if (failed(device->Clear(0, nullptr, CLEAR_ZBUFFER, 0, InvertDepth ? 0.0f : 1.0f, 0)))
        os::logMessage("CD3D9Driver clearZBuffer() failed.", ELL_WARNING);
}

ITexture* CD3D9Driver::createDriverTexture(IImage* image, const char* name)
{
    return new CD3D9Texture(image, this, name);
}

void CD3D9Driver::setTextureFlag(u32 flag, bool enabled)
{
    if (flag == ETCF_CREATE_MIP_MAPS && !supportsFeature(4))
        enabled = false;
    CNullDriver::setTextureFlag(flag, enabled);
}

bool CD3D9Driver::bindTexture(u32 stage, ITexture* texture)
{
    if (stage >= 4 || !device)
        return false;
    // Compares addresses only, which is why textureGone must clear a texture that is being
    // destroyed.
    if (stageTextures[stage] == texture)
        return true;
    // The cast below is valid only for this driver's own textures. A refused texture leaves the
    // stage as it was.
    if (texture && static_cast<s32>(texture->driverType()) != 4) {
        os::logMessage("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
        return false;
    }
    stageTextures[stage] = texture;
    if (!texture) {
        device->SetTexture(stage, nullptr);
        // An empty stage must not keep the texture-coordinate transform of the material that used
        // it before.
        device->SetTextureStageState(stage, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
        return true;
    }
    device->SetTexture(stage, static_cast<CD3D9Texture*>(texture)->d3dTexture());
    return true;
}

ITexture* CD3D9Driver::addRenderTargetTexture(const core::size2du& size, const char* name)
{
    CD3D9Texture* texture = new CD3D9Texture(this, size, name ? name : "rt");
    attachDepthSurface(texture);
    addTextureToList(texture);
    // Drops the creation reference and leaves the texture list as owner, so the caller gets a
    // borrowed pointer and must not release it.
    texture->releaseReference();
    return texture;
}

void CD3D9Driver::attachDepthSurface(CD3D9Texture* texture)
{
    if (!texture || !device || depthSurfaces.empty())
        return;
    core::size2du needed = texture->size();
    // Sizes the surface as the device will need it. For a 300 by 200 target, power-of-two sides
    // give 512 by 256, and a square-only device then needs 512 by 512.
    if (!supportsFeature(21)) {
        u32 w = 1, h = 1;
        while (w < needed.Width)
            w <<= 1;
        while (h < needed.Height)
            h <<= 1;
        needed = core::size2du(w, h);
    }
    if (!supportsFeature(20)) {
        const u32 side = needed.Width > needed.Height ? needed.Width : needed.Height;
        needed = core::size2du(side, side);
    }
    SDepthSurface* chosen = nullptr;
    for (u32 i = 0; i < depthSurfaces.size(); ++i) {
        SDepthSurface* d = depthSurfaces[i];
        if (d->Size.Width < needed.Width || d->Size.Height < needed.Height)
            continue;
        // The first fit is replaced only by one smaller in both directions. For a need of 256 by
        // 256, 512 by 512 replaces 800 by 600, but 512 by 1024 does not, being taller.
        if (!chosen || (d->Size.Width < chosen->Size.Width && d->Size.Height < chosen->Size.Height))
            chosen = d;
    }
    if (chosen) {
        // Counts this texture's share; a newly made record needs no increment, because References
        // starts at 1.
        ++chosen->References;
        texture->depthSurface = chosen;
        return;
    }
    SSurfaceDesc desc;
    if (depthSurfaces[0]->Surface)
        depthSurfaces[0]->Surface->GetDesc(desc);
    SDepthSurface* made = new SDepthSurface;
    depthSurfaces.append(made);
    const Result r = device->CreateDepthStencilSurface(needed.Width, needed.Height, desc.format, desc.multiSampleType,
                                                       desc.multiSampleQuality, true, &made->Surface);
    if (failed(r)) {
        if (r == RES_OUTOFVIDEOMEMORY)
            os::logMessageWithHint("Could not create DepthBuffer", "out of video memory", ELL_ERROR);
        else if (r == RES_OUTOFMEMORY)
            os::logMessageWithHint("Could not create DepthBuffer", "out of memory", ELL_ERROR);
        else {
            char text[64];
            std::snprintf(text, sizeof(text), "Could not create DepthBuffer of %ix%i", static_cast<int>(needed.Width),
                          static_cast<int>(needed.Height));
            os::logMessage(text, ELL_ERROR);
        }
        // Takes back the record appended just before, which is still the last. The texture is left
        // without a share, and setRenderTargetTexture then falls back to the main depth buffer if
        // that is large enough.
        depthSurfaces.erase(depthSurfaces.size() - 1, 1);
        delete made;
        return;
    }
    made->Size = needed;
    texture->depthSurface = made;
}

void CD3D9Driver::releaseDepthSurface(SDepthSurface* surface)
{
    if (!surface || --surface->References > 0)
        return;
    for (u32 i = 0; i < depthSurfaces.size(); ++i)
        if (depthSurfaces[i] == surface) {
            // Leaves the list before it is deleted, so attachDepthSurface cannot hand it out again
            // and resetDevice does not touch it.
            depthSurfaces.erase(i, 1);
            break;
        }
    if (surface->Surface)
        surface->Surface->Release();
    delete surface;
}

bool CD3D9Driver::setRenderTargetTexture(ITexture* texture, bool clearBackBuffer, bool clearZ, SColor color)
{
    if (!device)
        return false;
    if (texture && static_cast<s32>(texture->driverType()) != 4) {
        os::logMessage("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
        return false;
    }
    if (texture && !texture->isRenderTarget()) {
        os::logMessage("Fatal Error: Tried to set a non render target texture as render target.", ELL_ERROR);
        return false;
    }
    bool result = true;
    if (texture) {
        auto* target = static_cast<CD3D9Texture*>(texture);
        // Fetched only on the first switch away from the back buffer. Going from one texture
        // straight to another keeps the stored surface, so a later null texture returns to the
        // back buffer, not to the first texture.
        if (!previousRenderTarget && failed(device->GetRenderTarget(0, &previousRenderTarget))) {
            previousRenderTarget = nullptr;
            os::logMessage("Could not get previous render target.", ELL_ERROR);
            return false;
        }
        if (failed(device->SetRenderTarget(0, target->renderTargetSurface()))) {
            os::logMessage("Error: Could not set render target.", ELL_ERROR);
            return false;
        }
        currentTargetSize = texture->size();
        // Without a share of its own the target uses the main depth buffer
        // when that covers it.
        IDirect3DSurface9* depth = nullptr;
        if (target->depthSurface)
            depth = target->depthSurface->Surface;
        else if (!depthSurfaces.empty() && depthSurfaces[0]->Size.Width >= texture->size().Width
                 && depthSurfaces[0]->Size.Height >= texture->size().Height)
            depth = depthSurfaces[0]->Surface;
        // A null depth surface detaches the old one, which must not stay bound when it is smaller
        // than the new target.
        if (failed(device->SetDepthStencilSurface(depth)))
            os::logMessage("Error: Could not set new depth buffer.", ELL_ERROR);
    } else if (previousRenderTarget) {
        if (failed(device->SetRenderTarget(0, previousRenderTarget))) {
            os::logMessage("Error: Could not set back to previous render target.", ELL_ERROR);
            result = false;
        }
        if (failed(device->SetDepthStencilSurface(depthSurfaces.empty() ? nullptr : depthSurfaces[0]->Surface)))
            os::logMessage("Error: Could not set main depth buffer.", ELL_ERROR);
        currentTargetSize = core::size2du(0, 0);
        // Balances GetRenderTarget. The null that follows lets the next texture target fetch the
        // back buffer afresh.
        previousRenderTarget->Release();
        previousRenderTarget = nullptr;
    }
    u32 flags = 0;
    if (clearBackBuffer)
        flags |= CLEAR_TARGET;
    if (clearZ)
        flags |= CLEAR_ZBUFFER;
    // Clears the target just bound. Unlike beginFrame, this leaves the stencil alone. With a null
    // texture and no earlier switch, the clear is all that happens to the device.
    if (flags)
        device->Clear(0, nullptr, flags, color.color, InvertDepth ? 0.0f : 1.0f, 0);
    // Recorded only on success, so the member does not name a target that could not be set.
    if (result)
        RenderTargetTexture = texture;
    return result;
}

void CD3D9Driver::textureGone(const ITexture* texture)
{
    // Compares addresses without using the object. If a stale entry remained, a new texture
    // allocated at the same address would look already bound and never reach the device.
    for (ITexture*& t : stageTextures)
        if (t == texture)
            t = nullptr;
}

IVideoDriver* makeDirect3D9DriverWith(const SD3D9DriverOptions& options, const core::size2du& windowSize,
                                      WindowHandle window, u32 colourBits, bool fullscreen, bool stencil,
                                      io::IFileSystem* fileSystem, bool pureSoftware, bool highPrecisionFPU,
                                      bool vsync, bool antiAlias, const char* displayName)
{
    CD3D9Driver* driver = new CD3D9Driver(windowSize, fileSystem, options);
    // Has to precede createDevice, which reads the request when it looks for a depth format.
    driver->setStencilRequest(stencil);
    if (!driver->createDevice(windowSize, window, colourBits, fullscreen, pureSoftware, highPrecisionFPU, vsync,
                              antiAlias, displayName)) {
        // Drops the only reference, so the destructor frees whatever the failed start-up had
        // already obtained.
        driver->releaseReference();
        return nullptr;
    }
    return driver;
}

IVideoDriver* makeDirect3D9Driver(const core::size2du& windowSize, WindowHandle window, u32 colourBits,
                                  bool fullscreen, bool stencil, io::IFileSystem* fileSystem, bool pureSoftware,
                                  bool highPrecisionFPU, bool vsync, bool antiAlias, const char* displayName)
{
    // Default options mean that a removed device is reported under its own message.
    return makeDirect3D9DriverWith(SD3D9DriverOptions(), windowSize, window, colourBits, fullscreen, stencil,
                                   fileSystem, pureSoftware, highPrecisionFPU, vsync, antiAlias, displayName);
}

} // namespace ulx::video
