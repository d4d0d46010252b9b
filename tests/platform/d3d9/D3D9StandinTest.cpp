#include "platform/d3d9/ID3D9.h"
#include "platform/modules/ulxModules.h"

#include "support/D3D9Standin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ulx;
using namespace ulx::d3d9;
using standin::CStandinDevice;
using test::D3D9Standin;

// One standard vertex as the driver lays it out (0x152, 36 bytes).
struct SStandardVertex
{
    f32 x, y, z;
    f32 nx, ny, nz;
    u32 colour;
    f32 u, v;
};
static_assert(sizeof(SStandardVertex) == 36);

// Object and device, released in order at the end.
struct SDeviceSetup
{
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;

    // Creates a windowed device unless told otherwise. A failure leaves the pointers null, and the
    // tests assert on the device before they use it.
    explicit SDeviceSetup(SPresentParameters p = D3D9Standin::windowedParameters())
    {
        d3d = D3D9Standin::create();
        if (d3d)
            d3d->CreateDevice(0, DEVTYPE_HAL, D3D9Standin::window(), CREATE_HARDWARE_VERTEXPROCESSING, p, &device);
    }
    // The device is released before the object it came from, and a half-finished setup is cleaned
    // up too.
    ~SDeviceSetup()
    {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }
    // Copying would release the same two references twice.
    SDeviceSetup(const SDeviceSetup&) = delete;
    SDeviceSetup& operator=(const SDeviceSetup&) = delete;
};

TEST(D3D9Standin, CreationRefusesEverySdkVersionBut32)
{
    D3D9Standin standin;
    // The neighbours of 32, the extremes, and 220, which belongs to Direct3D 8.
    for (u32 version : {0u, 31u, 33u, 220u, 0xFFFFFFFFu})
        EXPECT_EQ(nullptr, D3D9Standin::create(version)) << version;
    IDirect3D9* d3d = D3D9Standin::create(32);
    ASSERT_NE(nullptr, d3d);
    EXPECT_EQ(1u, standin.alive(standin::KIND_OBJECT));
    // Release returns the references left, so 0 means the object is gone.
    EXPECT_EQ(0u, d3d->Release());
    EXPECT_EQ(0u, standin.aliveTotal());
}

TEST(D3D9Standin, TheModuleIsFoundInAnyCaseAndGoesWithTheFixture)
{
    {
        D3D9Standin standin;
        // The name is given in capitals here and in lower case below; both mean the same module.
        os::ModuleHandle module = os::loadModule("D3D9.DLL");
        ASSERT_NE(nullptr, module);
        EXPECT_NE(nullptr, os::findModuleEntry(module, "Direct3DCreate9"));
        // An entry point the module does not have is answered with null, not with some other
        // function.
        EXPECT_EQ(nullptr, os::findModuleEntry(module, "Direct3DCreate8"));
    }
    // As on a machine without it: the driver's load fails.
    EXPECT_EQ(nullptr, os::loadModule("d3d9.dll"));
}

TEST(D3D9Standin, CapsAndFormatAnswersFollowTheConfiguration)
{
    D3D9Standin standin;
    // The whole configuration is changed before the object is created, and the queries below read
    // it back through the interface.
    auto& config = standin.config();
    standin::SAdapterConfig second;
    second.deviceName = "\\\\.\\DISPLAY2";
    second.description = "Second";
    second.version[0] = 8;
    second.version[1] = 15;
    second.version[2] = 11;
    second.version[3] = 8;
    second.vendorId = 0x1002;
    config.adapters.push_back(second);
    config.caps.maxActiveLights = 3;
    config.caps.stencilCaps = 0;
    // One format is taken out, so the others still present show that the answer is given format by
    // format.
    config.deviceFormats.erase(FMT_D24S8);
    config.depthStencilMatches = {FMT_D16};
    config.multiSample = {{MULTISAMPLE_NONE, 1}, {MULTISAMPLE_2_SAMPLES, 3}};
    // A list of the device type and vertex processing pairs that may succeed. The creation
    // attempts below differ from it in one part at a time.
    config.deviceCreation = {{DEVTYPE_HAL, CREATE_SOFTWARE_VERTEXPROCESSING}};

    IDirect3D9* d3d = D3D9Standin::create();
    ASSERT_NE(nullptr, d3d);
    EXPECT_EQ(2u, d3d->GetAdapterCount());
    SAdapterIdentifier id;
    ASSERT_EQ(RES_OK, d3d->GetAdapterIdentifier(1, 0, id));
    EXPECT_STREQ("\\\\.\\DISPLAY2", id.deviceName);
    EXPECT_STREQ("Second", id.description);
    // The four version numbers are packed two to a word: 8 and 15 make 0x0008000F, 11 and 8 make
    // 0x000B0008.
    EXPECT_EQ(0x0008000Fu, id.driverVersionHighPart);
    EXPECT_EQ(0x000B0008u, id.driverVersionLowPart);
    EXPECT_EQ(0x1002u, id.vendorId);
    // With two adapters the indices are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(RES_INVALIDCALL, d3d->GetAdapterIdentifier(2, 0, id));

    SDisplayMode mode;
    ASSERT_EQ(RES_OK, d3d->GetAdapterDisplayMode(0, mode));
    EXPECT_EQ(1024u, mode.width);
    EXPECT_EQ(FMT_X8R8G8B8, mode.format);

    SCaps caps;
    ASSERT_EQ(RES_OK, d3d->GetDeviceCaps(0, DEVTYPE_HAL, caps));
    EXPECT_EQ(3u, caps.maxActiveLights);
    EXPECT_EQ(0u, caps.stencilCaps);

    const struct
    {
        EFormat format;
        bool passes;
    } formats[] = {{FMT_D24S8, false}, {FMT_D24X8, true}, {FMT_D16, true}, {FMT_D15S1, false}, {FMT_R5G6B5, true}};
    // The expected result is compared with the call's success, so formats that must be refused are
    // tested in the same loop as those that must pass.
    for (const auto& f : formats)
        EXPECT_EQ(f.passes, succeeded(d3d->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_DEPTHSTENCIL,
                                                             RTYPE_SURFACE, f.format)))
            << f.format;
    EXPECT_EQ(RES_OK, d3d->CheckDepthStencilMatch(0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_X8R8G8B8, FMT_D16));
    // FMT_D24X8 passed the format check above but is not in the list of matches. A driver has to
    // ask both questions.
    EXPECT_NE(RES_OK, d3d->CheckDepthStencilMatch(0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_X8R8G8B8, FMT_D24X8));

    // Four samples are missing from the configured map and are refused; two samples are there with
    // 3 quality levels, which come back through this variable.
    u32 quality = 0;
    EXPECT_NE(RES_OK, d3d->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, MULTISAMPLE_4_SAMPLES,
                                                      &quality));
    EXPECT_EQ(RES_OK, d3d->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, MULTISAMPLE_2_SAMPLES,
                                                      &quality));
    EXPECT_EQ(3u, quality);

    // Only software vertex processing on the HAL device succeeds.
    SPresentParameters p = D3D9Standin::windowedParameters(FMT_D16);
    IDirect3DDevice9* device = nullptr;
    for (u32 flags : {CREATE_HARDWARE_VERTEXPROCESSING, CREATE_MIXED_VERTEXPROCESSING}) {
        EXPECT_NE(RES_OK, d3d->CreateDevice(0, DEVTYPE_HAL, D3D9Standin::window(), flags, p, &device));
        // A refused creation leaves no device behind, so there is nothing to release.
        EXPECT_EQ(nullptr, device);
    }
    // The flags are the permitted ones, but the device type is not.
    EXPECT_NE(RES_OK, d3d->CreateDevice(0, DEVTYPE_REF, D3D9Standin::window(), CREATE_SOFTWARE_VERTEXPROCESSING, p,
                                        &device));
    // The extra FPU flag does not stand in the way: it is no part of the configured pair, yet it
    // is kept in the device's behaviour flags below.
    ASSERT_EQ(RES_OK, d3d->CreateDevice(0, DEVTYPE_HAL, D3D9Standin::window(),
                                        CREATE_SOFTWARE_VERTEXPROCESSING | CREATE_FPU_PRESERVE, p, &device));
    // A windowed back buffer of 0 x 0 takes the client size.
    EXPECT_EQ(800u, p.backBufferWidth);
    // The parameters are passed by reference and filled in by the call, so p holds the real size
    // afterwards.
    EXPECT_EQ(600u, p.backBufferHeight);
    EXPECT_EQ(CREATE_SOFTWARE_VERTEXPROCESSING | CREATE_FPU_PRESERVE, standin.device()->behaviourFlags());
    // The device has to report the same limits as the object did.
    ASSERT_EQ(RES_OK, device->GetDeviceCaps(caps));
    EXPECT_EQ(3u, caps.maxActiveLights);
    device->Release();
    d3d->Release();
    EXPECT_EQ(0u, standin.aliveTotal());
}

TEST(D3D9Standin, ASubstitutedTextureFormatShowsInItsDescription)
{
    D3D9Standin standin;
    // Stands for a driver that has no 24-bit textures and silently makes 32-bit ones, so code that
    // fills a texture must ask for the real format.
    standin.config().textureSubstitutes[FMT_R8G8B8] = FMT_X8R8G8B8;
    SDeviceSetup setup;
    ASSERT_NE(nullptr, setup.device);

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(RES_OK, setup.device->CreateTexture(64, 32, 0, 0, FMT_R8G8B8, POOL_MANAGED, &texture));
    // Level 0 is the full chain, halving to 1 x 1.
    ASSERT_EQ(7u, texture->GetLevelCount());
    SSurfaceDesc desc;
    ASSERT_EQ(RES_OK, texture->GetLevelDesc(0, desc));
    EXPECT_EQ(FMT_X8R8G8B8, desc.format);
    EXPECT_EQ(POOL_MANAGED, desc.pool);
    // 64 halves to 1 in six steps, which gives levels 0 to 6. The height of 32 reaches 1 a level
    // earlier and stays there instead of becoming 0.
    ASSERT_EQ(RES_OK, texture->GetLevelDesc(6, desc));
    EXPECT_EQ(1u, desc.width);
    EXPECT_EQ(1u, desc.height);
    EXPECT_EQ(FMT_X8R8G8B8, desc.format);

    // A format without a substitute is made as asked, and a level count of 1 gives no further
    // chain.
    IDirect3DTexture9* plain = nullptr;
    ASSERT_EQ(RES_OK, setup.device->CreateTexture(16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &plain));
    EXPECT_EQ(1u, plain->GetLevelCount());
    ASSERT_EQ(RES_OK, plain->GetLevelDesc(0, desc));
    EXPECT_EQ(FMT_A8R8G8B8, desc.format);
    plain->Release();
    texture->Release();
}

TEST(D3D9Standin, TheLossCycleAndWhatKeepsResetRefused)
{
    D3D9Standin standin;
    SDeviceSetup setup;
    IDirect3DDevice9* device = setup.device;
    ASSERT_NE(nullptr, device);

    IDirect3DVertexBuffer9* buffer = nullptr;
    // Room for ten vertices of 36 bytes. The default pool matters here, as resources in it block a
    // reset.
    ASSERT_EQ(RES_OK, device->CreateVertexBuffer(360, USAGE_WRITEONLY, FVF_STANDARD, POOL_DEFAULT, &buffer));
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(RES_OK, device->CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &managed));
    IDirect3DSurface9* back = nullptr;
    // Fetching the back buffer takes a reference, and that alone is enough to block a reset later.
    ASSERT_EQ(RES_OK, device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back));

    EXPECT_EQ(RES_OK, device->TestCooperativeLevel());
    standin.device()->loseDevice();
    EXPECT_EQ(RES_DEVICELOST, device->Present(nullptr, nullptr, nullptr));
    EXPECT_EQ(RES_DEVICELOST, device->TestCooperativeLevel());
    SPresentParameters p = D3D9Standin::windowedParameters();
    // While the device is lost a reset is refused outright, before live resources come into it.
    EXPECT_EQ(RES_DEVICELOST, device->Reset(p));

    // Moves the device from lost to ready for a reset, the point where a driver has to free its
    // default-pool resources.
    standin.device()->allowReset();
    EXPECT_EQ(RES_DEVICENOTRESET, device->TestCooperativeLevel());
    // A default-pool buffer alive and a held back buffer each keep it refused.
    EXPECT_EQ(RES_INVALIDCALL, device->Reset(p));
    buffer->Release();
    EXPECT_EQ(RES_INVALIDCALL, device->Reset(p));
    // A refused reset changes nothing: the device still waits for one.
    EXPECT_EQ(RES_DEVICENOTRESET, device->TestCooperativeLevel());
    back->Release();
    // A managed texture does not.
    EXPECT_EQ(RES_OK, device->Reset(p));
    EXPECT_EQ(RES_OK, device->TestCooperativeLevel());
    EXPECT_EQ(RES_OK, device->Present(nullptr, nullptr, nullptr));

    // A default-pool resource the caller let go of but the device still
    // binds is alive too.
    ASSERT_EQ(RES_OK, device->CreateVertexBuffer(360, 0, FVF_STANDARD, POOL_DEFAULT, &buffer));
    // Binding makes the device hold its own reference, so the Release that follows does not
    // destroy the buffer.
    ASSERT_EQ(RES_OK, device->SetStreamSource(0, buffer, 0, 36));
    buffer->Release();
    EXPECT_EQ(RES_INVALIDCALL, device->Reset(p));
    // Unbinding drops the last reference, and the reset goes through. The device was not lost at
    // this point, so a reset of a healthy one is covered too.
    ASSERT_EQ(RES_OK, device->SetStreamSource(0, nullptr, 0, 0));
    EXPECT_EQ(RES_OK, device->Reset(p));

    // The scripted answers come first.
    standin.config().cooperativeScript = {RES_DEVICEREMOVED, RES_DEVICENOTRESET};
    // Scripted answers are used up one call at a time. The third call finds the list empty and
    // reports the device's real state.
    EXPECT_EQ(RES_DEVICEREMOVED, device->TestCooperativeLevel());
    EXPECT_EQ(RES_DEVICENOTRESET, device->TestCooperativeLevel());
    EXPECT_EQ(RES_OK, device->TestCooperativeLevel());
    managed->Release();
}

TEST(D3D9Standin, ResetBringsFreshStateAndNewSurfaces)
{
    D3D9Standin standin;
    SDeviceSetup setup;
    IDirect3DDevice9* device = setup.device;
    ASSERT_NE(nullptr, device);
    // Moves lighting away from its default of 1, so that the value after the reset tells whether
    // the state was renewed.
    ASSERT_EQ(RES_OK, device->SetRenderState(RS_LIGHTING, 0));
    // The new depth format and the new size both differ from those the device was made with, so an
    // old surface could not pass the checks.
    SPresentParameters p = D3D9Standin::windowedParameters(FMT_D16);
    p.backBufferWidth = 320;
    p.backBufferHeight = 200;
    ASSERT_EQ(RES_OK, device->Reset(p));
    EXPECT_EQ(1u, standin.device()->state().renderStates[RS_LIGHTING]);
    // The viewport follows the new back buffer and not the 800 pixels of the window.
    EXPECT_EQ(320u, standin.device()->state().viewport.width);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(RES_OK, device->GetDepthStencilSurface(&depth));
    SSurfaceDesc desc;
    depth->GetDesc(desc);
    EXPECT_EQ(FMT_D16, desc.format);
    EXPECT_EQ(200u, desc.height);
    // The getter gave out a reference, which has to go back like any other.
    depth->Release();
}

TEST(D3D9Standin, LocksHandOutPaddedPitchesAndRefuseRectanglesOutside)
{
    D3D9Standin standin;
    // Adds bytes to the end of each row, so code that takes the pitch to be the width times the
    // pixel size gives itself away.
    standin.config().pitchPadding = 100;
    SDeviceSetup setup;
    ASSERT_NE(nullptr, setup.device);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(RES_OK, setup.device->CreateTexture(64, 32, 2, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture));

    SLockedRect locked;
    ASSERT_EQ(RES_OK, texture->LockRect(0, locked, nullptr, 0));
    // 256 bytes of pixels and 100 of padding make 356. Row 31 then starts at 11036, and the byte
    // written below is at 11291.
    EXPECT_EQ(64 * 4 + 100, locked.pitch);
    // The last byte of the last row is within the memory.
    static_cast<u8*>(locked.bits)[31 * locked.pitch + 64 * 4 - 1] = 0xAB;
    ASSERT_EQ(RES_OK, texture->UnlockRect(0));
    ASSERT_EQ(RES_OK, texture->LockRect(1, locked, nullptr, 0));
    // Level 1 is 32 pixels wide, so its pitch is 228: each level has its own.
    EXPECT_EQ(32 * 4 + 100, locked.pitch);
    ASSERT_EQ(RES_OK, texture->UnlockRect(1));

    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(RES_OK, setup.device->CreateOffscreenPlainSurface(16, 8, FMT_R5G6B5, POOL_SYSTEMMEM, &surface));
    // Right and bottom are not part of the rectangle, so this is 4 by 4 pixels. The pitch is still
    // that of a full row, 32 + 100.
    const SRect inside{4, 2, 8, 6};
    ASSERT_EQ(RES_OK, surface->LockRect(locked, &inside, LOCK_READONLY));
    EXPECT_EQ(16 * 2 + 100, locked.pitch);
    ASSERT_EQ(RES_OK, surface->UnlockRect());
    // In turn: a negative left edge, one column too many, one row too many, no width, and left and
    // right swapped.
    const SRect outside[] = {{-1, 0, 4, 4}, {0, 0, 17, 8}, {0, 0, 16, 9}, {4, 4, 4, 6}, {5, 0, 4, 2}};
    for (const SRect& r : outside)
        EXPECT_EQ(RES_INVALIDCALL, surface->LockRect(locked, &r, 0)) << r.left << " " << r.right;
    // A rectangle that does not fit is answered with an error code but is not counted as a
    // violation.
    EXPECT_TRUE(standin.takeViolations().empty());
    surface->Release();
    texture->Release();
}

// Each misuse next to the call the platform refuses.
TEST(D3D9Standin, EveryStrictCheckFiresOnItsMisuse)
{
    // The contents do not matter for the checks, so the vertices are left at zero.
    const SStandardVertex quad[4] = {};
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    // The last index is 4, while four vertices allow 0 to 3.
    const u16 pastTheEnd[6] = {0, 1, 2, 0, 2, 4};

    const struct
    {
        const char* name;
        // Gets a fresh device and the object that made it. The functions return nothing because a
        // failed ASSERT leaves them early; the loop below then goes on to the violations.
        std::function<void(IDirect3DDevice9*, IDirect3D9*)> misuse;
    } cases[] = {
        {"draw outside a scene",
         [&](IDirect3DDevice9* d, IDirect3D9*) {
             // The format and the stride are right, so the missing BeginScene is the one thing
             // wrong.
             d->SetFVF(FVF_STANDARD);
             EXPECT_NE(RES_OK, d->DrawPrimitiveUP(PT_TRIANGLELIST, 1, quad, 36));
         }},
        {"stride other than the vertex format's",
         [&](IDirect3DDevice9* d, IDirect3D9*) {
             // A format with two texture coordinate sets takes 44 bytes a vertex, but 36 are
             // passed.
             d->SetFVF(FVF_TWO_TCOORDS);
             d->BeginScene();
             EXPECT_NE(RES_OK, d->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 4, 2, indices, FMT_INDEX16, quad, 36));
             d->EndScene();
         }},
        {"index at the vertex count",
         [&](IDirect3DDevice9* d, IDirect3D9*) {
             d->SetFVF(FVF_STANDARD);
             d->BeginScene();
             EXPECT_NE(RES_OK,
                       d->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 4, 2, pastTheEnd, FMT_INDEX16, quad, 36));
             d->EndScene();
         }},
        {"more primitives than MaxPrimitiveCount",
         [&](IDirect3DDevice9* d, IDirect3D9*) {
             // The format, the stride and the scene are in order, which leaves the primitive count
             // as the sole reason for refusal.
             d->SetFVF(FVF_STANDARD);
             d->BeginScene();
             // Refused before anything of the (far too short) lists is read.
             EXPECT_NE(RES_OK, d->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 4, 0xFFFFFFF0u, indices, FMT_INDEX16,
                                                         quad, 36));
             d->EndScene();
         }},
        {"lock of a locked buffer",
         [&](IDirect3DDevice9* d, IDirect3D9*) {
             IDirect3DVertexBuffer9* b = nullptr;
             ASSERT_EQ(RES_OK, d->CreateVertexBuffer(72, 0, FVF_STANDARD, POOL_MANAGED, &b));
             void* data = nullptr;
             ASSERT_EQ(RES_OK, b->Lock(0, 0, &data, 0));
             // The first lock stays in force after the refusal, so a single Unlock ends it.
             EXPECT_NE(RES_OK, b->Lock(0, 0, &data, 0));
             b->Unlock();
             b->Release();
         }},
        {"unlock of an unlocked surface",
         [&](IDirect3DDevice9* d, IDirect3D9*) {
             IDirect3DSurface9* s = nullptr;
             ASSERT_EQ(RES_OK, d->CreateOffscreenPlainSurface(4, 4, FMT_A8R8G8B8, POOL_SYSTEMMEM, &s));
             EXPECT_NE(RES_OK, s->UnlockRect());
             s->Release();
         }},
        {"texture of another device",
         [&](IDirect3DDevice9* d, IDirect3D9* d3d) {
             SPresentParameters p = D3D9Standin::windowedParameters();
             IDirect3DDevice9* other = nullptr;
             // The second device comes from the same object, so belonging to that object is not
             // enough: a texture can be bound only on the device that made it.
             ASSERT_EQ(RES_OK, d3d->CreateDevice(0, DEVTYPE_HAL, D3D9Standin::window(),
                                                 CREATE_HARDWARE_VERTEXPROCESSING, p, &other));
             IDirect3DTexture9* t = nullptr;
             ASSERT_EQ(RES_OK, other->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t));
             EXPECT_NE(RES_OK, d->SetTexture(0, t));
             // The foreign texture and then its device are released here, before the fixture's own
             // device goes.
             t->Release();
             other->Release();
         }},
        {"stencil clear without a stencil",
         [&](IDirect3DDevice9* d, IDirect3D9*) {
             IDirect3DSurface9* depth = nullptr;
             // Made the size of the 800 by 600 back buffer, so that the format is what matters.
             // FMT_D24X8 has depth but no stencil bits.
             ASSERT_EQ(RES_OK, d->CreateDepthStencilSurface(800, 600, FMT_D24X8, MULTISAMPLE_NONE, 0, true, &depth));
             ASSERT_EQ(RES_OK, d->SetDepthStencilSurface(depth));
             // A depth clear on the same surface passes, which pins the later refusal on the
             // stencil flag.
             EXPECT_EQ(RES_OK, d->Clear(0, nullptr, CLEAR_ZBUFFER, 0, 1.f, 0));
             EXPECT_NE(RES_OK, d->Clear(0, nullptr, CLEAR_STENCIL, 0, 1.f, 0));
             depth->Release();
         }},
        {"reset and present while locked",
         [&](IDirect3DDevice9* d, IDirect3D9*) {
             IDirect3DTexture9* t = nullptr;
             ASSERT_EQ(RES_OK, d->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t));
             SLockedRect locked;
             ASSERT_EQ(RES_OK, t->LockRect(0, locked, nullptr, 0));
             // The results of Present and Reset are not looked at. This case is about the
             // violation the open lock leaves behind.
             d->Present(nullptr, nullptr, nullptr);
             SPresentParameters p = D3D9Standin::windowedParameters();
             d->Reset(p);
             t->UnlockRect(0);
             t->Release();
         }},
        {"depth surface smaller than the target with depth testing on",
         [&](IDirect3DDevice9* d, IDirect3D9*) {
             IDirect3DSurface9* depth = nullptr;
             // Smaller than the back buffer in both directions.
             ASSERT_EQ(RES_OK, d->CreateDepthStencilSurface(256, 256, FMT_D24S8, MULTISAMPLE_NONE, 0, true, &depth));
             ASSERT_EQ(RES_OK, d->SetDepthStencilSurface(depth));
             d->SetFVF(FVF_STANDARD);
             d->BeginScene();
             // With depth testing off the small surface is not used and the draw passes. The
             // second draw differs in this one state.
             d->SetRenderState(RS_ZENABLE, ZB_FALSE);
             EXPECT_EQ(RES_OK, d->DrawPrimitiveUP(PT_TRIANGLELIST, 1, quad, 36));
             d->SetRenderState(RS_ZENABLE, ZB_TRUE);
             EXPECT_NE(RES_OK, d->DrawPrimitiveUP(PT_TRIANGLELIST, 1, quad, 36));
             d->EndScene();
             depth->Release();
         }},
    };
    for (const auto& c : cases) {
        D3D9Standin standin;
        SDeviceSetup setup;
        ASSERT_NE(nullptr, setup.device);
        c.misuse(setup.device, setup.d3d);
        // Collected while the device still exists, so these come from the misuse and not from the
        // release.
        const std::vector<std::string> violations = standin.takeViolations();
        EXPECT_FALSE(violations.empty()) << c.name;
        for (const std::string& v : violations)
            SCOPED_TRACE(v);
    }
}

// The counterpart of the misuse cases: the same kinds of call with the right scene, stride and
// indices have to be accepted.
TEST(D3D9Standin, CorrectUseFiresNoCheck)
{
    D3D9Standin standin;
    SDeviceSetup setup;
    IDirect3DDevice9* d = setup.device;
    ASSERT_NE(nullptr, d);
    const SStandardVertex quad[4] = {};
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(RES_OK, d->SetFVF(FVF_STANDARD));
    ASSERT_EQ(RES_OK, d->BeginScene());
    // Clearing the stencil succeeds because the default depth surface has one.
    EXPECT_EQ(RES_OK, d->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF000000u, 1.f, 0));
    EXPECT_EQ(RES_OK, d->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 4, 2, indices, FMT_INDEX16, quad, 36));
    // The format may change within a scene, and the stride has to follow it: a position alone is
    // 12 bytes.
    ASSERT_EQ(RES_OK, d->SetFVF(FVF_XYZ));
    EXPECT_EQ(RES_OK, d->DrawPrimitiveUP(PT_TRIANGLELIST, 1, quad, 12));
    ASSERT_EQ(RES_OK, d->EndScene());
    EXPECT_EQ(RES_OK, d->Present(nullptr, nullptr, nullptr));
}

TEST(D3D9Standin, LiveCountsReturnToZero)
{
    D3D9Standin standin;
    {
        SDeviceSetup setup;
        IDirect3DDevice9* d = setup.device;
        ASSERT_NE(nullptr, d);
        IDirect3DTexture9* target = nullptr;
        ASSERT_EQ(RES_OK, d->CreateTexture(128, 128, 1, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, &target));
        IDirect3DSurface9* level = nullptr;
        ASSERT_EQ(RES_OK, target->GetSurfaceLevel(0, &level));
        IDirect3DSurface9* depth = nullptr;
        ASSERT_EQ(RES_OK, d->CreateDepthStencilSurface(128, 128, FMT_D24S8, MULTISAMPLE_NONE, 0, true, &depth));
        IDirect3DIndexBuffer9* ib = nullptr;
        ASSERT_EQ(RES_OK, d->CreateIndexBuffer(12, 0, FMT_INDEX16, POOL_DEFAULT, &ib));
        // The shortest shader there is: a version word and the end marker. The upper half of the
        // first word tells vertex code, 0xFFFE, from pixel code, 0xFFFF.
        const u32 code[] = {0xFFFE0101u, 0x0000FFFFu};
        const u32 pixelCode[] = {0xFFFF0101u, 0x0000FFFFu};
        IDirect3DVertexShader9* vs = nullptr;
        ASSERT_EQ(RES_OK, d->CreateVertexShader(code, &vs));
        IDirect3DPixelShader9* ps = nullptr;
        ASSERT_EQ(RES_OK, d->CreatePixelShader(pixelCode, &ps));

        // Each object is bound somewhere, so the device takes a reference of its own beside the
        // caller's.
        ASSERT_EQ(RES_OK, d->SetRenderTarget(0, level));
        ASSERT_EQ(RES_OK, d->SetDepthStencilSurface(depth));
        ASSERT_EQ(RES_OK, d->SetTexture(1, target));
        ASSERT_EQ(RES_OK, d->SetIndices(ib));
        ASSERT_EQ(RES_OK, d->SetVertexShader(vs));
        ASSERT_EQ(RES_OK, d->SetPixelShader(ps));
        EXPECT_EQ(1u, standin.alive(standin::KIND_TEXTURE));
        // The level of the render target texture is not counted as a surface of its own; it lives
        // and dies with the texture.
        EXPECT_EQ(3u, standin.alive(standin::KIND_SURFACE)); // back buffer, its depth, the depth surface
        EXPECT_EQ(1u, standin.alive(standin::KIND_INDEXBUFFER));
        EXPECT_EQ(1u, standin.alive(standin::KIND_VERTEXSHADER));
        EXPECT_EQ(1u, standin.alive(standin::KIND_PIXELSHADER));

        // Released by the caller, bound objects live on.
        level->Release();
        target->Release();
        depth->Release();
        ib->Release();
        vs->Release();
        ps->Release();
        EXPECT_EQ(1u, standin.alive(standin::KIND_TEXTURE));
        EXPECT_EQ(1u, standin.alive(standin::KIND_PIXELSHADER));
        // Unbinding lets them go.
        d->SetTexture(1, nullptr);
        // The device's binding held the last reference, so the shader goes at once.
        d->SetPixelShader(nullptr);
        EXPECT_EQ(0u, standin.alive(standin::KIND_PIXELSHADER));
        // The texture is no longer bound to a stage, but its level is still the render target and
        // keeps it alive. Putting the back buffer back in place frees it.
        IDirect3DSurface9* back = nullptr;
        ASSERT_EQ(RES_OK, d->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back));
        ASSERT_EQ(RES_OK, d->SetRenderTarget(0, back));
        back->Release();
        EXPECT_EQ(0u, standin.alive(standin::KIND_TEXTURE));
    }
    // The depth surface, the index buffer and the vertex shader were never unbound, so the device
    // has to let go of them when it is destroyed.
    EXPECT_EQ(0u, standin.aliveTotal());
}

TEST(D3D9Standin, TheTwoLogViewsAgreeOnRepeatedValues)
{
    D3D9Standin standin;
    SDeviceSetup setup;
    IDirect3DDevice9* d = setup.device;
    ASSERT_NE(nullptr, d);
    // Leaves out the calls that creating the device put in the log.
    const size_t mark = standin.log().mark();
    d->SetRenderState(RS_LIGHTING, 0);
    d->SetRenderState(RS_LIGHTING, 0);
    d->SetRenderState(RS_ZENABLE, ZB_TRUE); // already so
    d->SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
    d->SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
    d->BeginScene();
    d->SetRenderState(RS_LIGHTING, 1);
    d->SetSamplerState(3, SAMP_MAXANISOTROPY, 16);
    d->EndScene();
    // The second mark closes the range. The state set after it must not appear in either view.
    const size_t end = standin.log().mark();
    d->SetRenderState(RS_LIGHTING, 0);

    const std::vector<std::string> all = standin.log().callsText(mark, end);
    // Entries are the method name followed by its numeric arguments. They are built from the
    // constants, so the test does not depend on their values.
    const std::vector<std::string> expectedAll = {
        "SetRenderState " + std::to_string(RS_LIGHTING) + " 0",
        "SetRenderState " + std::to_string(RS_LIGHTING) + " 0",
        "SetRenderState " + std::to_string(RS_ZENABLE) + " 1",
        "SetTextureStageState 1 " + std::to_string(TSS_COLOROP) + " " + std::to_string(TOP_MODULATE),
        "SetTextureStageState 1 " + std::to_string(TSS_COLOROP) + " " + std::to_string(TOP_MODULATE),
        "BeginScene",
        "SetRenderState " + std::to_string(RS_LIGHTING) + " 1",
        "SetSamplerState 3 " + std::to_string(SAMP_MAXANISOTROPY) + " 16",
        "EndScene"};
    EXPECT_EQ(expectedAll, all);
    // What is left: lighting off, the colour operation once, lighting on again and the anisotropy.
    // Repeats, the depth state that was already set and the scene calls are dropped.
    const std::vector<std::string> expectedChanges = {expectedAll[0], expectedAll[3], expectedAll[6], expectedAll[7]};
    EXPECT_EQ(expectedChanges, standin.log().changesText(mark, end));
    // Every change is among the calls, in the same order.
    size_t at = 0;
    // Walks both lists together. The position never goes back, so a change out of order would run
    // to the end of the calls and fail.
    for (const std::string& change : expectedChanges) {
        while (at < all.size() && all[at] != change)
            ++at;
        EXPECT_LT(at, all.size()) << change;
    }

    // Counting without the log.
    standin.log().setRecording(false);
    // Nothing may be added to this list while recording is off, though the counters have to go on.
    const size_t kept = standin.log().calls().size();
    const u32 before = standin.log().count("SetRenderState");
    // The values alternate 0, 1, 0, 1, 0, and each of the five calls has to be counted.
    for (int i = 0; i < 5; ++i)
        d->SetRenderState(RS_FOGENABLE, static_cast<u32>(i & 1));
    EXPECT_EQ(before + 5, standin.log().count("SetRenderState"));
    EXPECT_EQ(kept, standin.log().calls().size());
}

TEST(D3D9Standin, DrawsRecordDecodedVerticesIndicesAndTheirState)
{
    D3D9Standin standin;
    SDeviceSetup setup;
    IDirect3DDevice9* d = setup.device;
    ASSERT_NE(nullptr, d);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(RES_OK, d->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture));
    // Colours, corners and one normal differ from vertex to vertex, so a field read from the wrong
    // offset gives a value the checks below do not expect.
    const SStandardVertex quad[4] = {{-1, 1, 0, 0, 0, 0, 0xFF112233u, 0, 0},
                                     {1, 1, 0, 0, 0, 0, 0xFF445566u, 1, 0},
                                     {1, -1, 0, 0, 0, 0, 0x80778899u, 1, 1},
                                     {-1, -1, 0.5f, 0, 0, 1, 0xFFFFFFFFu, 0, 1}};
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    d->SetFVF(FVF_STANDARD);
    d->SetTexture(0, texture);
    d->SetRenderState(RS_ALPHABLENDENABLE, 1);
    d->BeginScene();
    ASSERT_EQ(RES_OK, d->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 4, 2, indices, FMT_INDEX16, quad, 36));

    // The same quad from hardware buffers, in the tangent layout.
    struct STangentVertex
    {
        // The standard vertex comes first and two vectors of 12 bytes follow: 36 + 24 = 60.
        SStandardVertex base;
        f32 tangent[3], binormal[3];
    };
    static_assert(sizeof(STangentVertex) == 60);
    IDirect3DVertexBuffer9* vb = nullptr;
    // The word used to create the buffer is not the one used to draw from it. The record has to
    // show the drawing one, FVF_TANGENTS.
    ASSERT_EQ(RES_OK, d->CreateVertexBuffer(4 * 60, USAGE_WRITEONLY, FVF_TANGENTS_BUFFER, POOL_DEFAULT, &vb));
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(RES_OK, d->CreateIndexBuffer(6 * 4, USAGE_WRITEONLY, FMT_INDEX32, POOL_DEFAULT, &ib));
    void* data = nullptr;
    ASSERT_EQ(RES_OK, vb->Lock(0, 0, &data, LOCK_DISCARD));
    // Copies by byte offset, as the lock gives out plain memory; vertex 3 starts at 180.
    for (int i = 0; i < 4; ++i) {
        STangentVertex t{quad[i], {1, 0, 0}, {0, 1, 0}};
        std::memcpy(static_cast<u8*>(data) + i * 60, &t, 60);
    }
    ASSERT_EQ(RES_OK, vb->Unlock());
    ASSERT_EQ(RES_OK, ib->Lock(0, 0, &data, 0));
    // 32-bit indices this time, and in another order, so the two draws cannot be mistaken for each
    // other.
    const u32 wide[6] = {3, 2, 0, 2, 1, 0};
    std::memcpy(data, wide, sizeof(wide));
    ASSERT_EQ(RES_OK, ib->Unlock());
    d->SetFVF(FVF_TANGENTS);
    d->SetStreamSource(0, vb, 0, 60);
    d->SetIndices(ib);
    // Starts at vertex 0 and index 0, with 4 vertices and 2 triangles, so the same vertices are
    // read as in the first draw.
    ASSERT_EQ(RES_OK, d->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 4, 0, 2));
    d->EndScene();

    const auto& draws = standin.device()->draws();
    ASSERT_EQ(2u, draws.size());
    // The quad is the same in both draws, so the decoded vertices have to agree although one has a
    // 36-byte layout and the other a 60-byte one.
    for (const auto& draw : draws) {
        EXPECT_EQ(PT_TRIANGLELIST, draw.type);
        EXPECT_EQ(2u, draw.primitiveCount);
        ASSERT_EQ(4u, draw.vertices.size());
        EXPECT_EQ(0xFF445566u, draw.vertices[1].colour);
        EXPECT_EQ(0x80778899u, draw.vertices[2].colour);
        EXPECT_EQ(0.5f, draw.vertices[3].position[2]);
        EXPECT_EQ(1.f, draw.vertices[3].normal[2]);
        EXPECT_EQ(1.f, draw.vertices[2].texCoords[0][0]);
        EXPECT_EQ(1.f, draw.vertices[2].texCoords[0][1]);
        // Each draw keeps a copy of the state at its time, so the texture can be checked after the
        // scene has ended.
        EXPECT_EQ(texture, draw.state.textures[0]);
        EXPECT_EQ(1u, draw.state.renderStates[RS_ALPHABLENDENABLE]);
    }
    EXPECT_EQ((std::vector<u32>{0, 1, 2, 0, 2, 3}), draws[0].indices);
    EXPECT_EQ((std::vector<u32>{3, 2, 0, 2, 1, 0}), draws[1].indices);
    EXPECT_EQ(36u, draws[0].stride);
    EXPECT_EQ(FVF_TANGENTS, draws[1].state.fvf);
    EXPECT_EQ(vb, draws[1].state.streamSource);

    // Unbinding first makes the releases below the last ones, so the objects are gone before the
    // device is.
    d->SetStreamSource(0, nullptr, 0, 0);
    d->SetIndices(nullptr);
    d->SetTexture(0, nullptr);
    vb->Release();
    ib->Release();
    texture->Release();
}

TEST(D3D9Standin, StateIsKeptAndReadable)
{
    D3D9Standin standin;
    SDeviceSetup setup;
    IDirect3DDevice9* d = setup.device;
    ASSERT_NE(nullptr, d);
    SMatrix m;
    m.m[12] = 5.f;
    // The texture matrices follow one another, so this is the one of stage 3.
    ASSERT_EQ(RES_OK, d->SetTransform(TS_TEXTURE0 + 3, m));
    SMaterial material;
    material.diffuse = {1, 0.5f, 0.25f, 1};
    material.power = 8;
    ASSERT_EQ(RES_OK, d->SetMaterial(material));
    SLight light;
    light.type = LIGHT_DIRECTIONAL;
    light.range = 200;
    ASSERT_EQ(RES_OK, d->SetLight(2, light));
    ASSERT_EQ(RES_OK, d->LightEnable(2, true));
    const f32 plane[4] = {0, 1, 0, -3};
    ASSERT_EQ(RES_OK, d->SetClipPlane(5, plane));
    // Planes 0 to 5 exist; 6 is the first one refused.
    EXPECT_EQ(RES_INVALIDCALL, d->SetClipPlane(6, plane));
    ASSERT_EQ(RES_OK, d->SetScissorRect({1, 2, 3, 4}));
    const f32 constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two registers from 254 fill 254 and 255, the last. The same two from 255 would need register
    // 256 and are refused.
    ASSERT_EQ(RES_OK, d->SetVertexShaderConstantF(254, constants, 2));
    EXPECT_EQ(RES_INVALIDCALL, d->SetVertexShaderConstantF(255, constants, 2));
    ASSERT_EQ(RES_OK, d->SetPixelShaderConstantF(0, constants, 1));
    // The constants are counts, so used as an index they are one past the end. SAMPLERS - 1 is the
    // last that works.
    EXPECT_EQ(RES_INVALIDCALL, d->SetTextureStageState(TEXTURE_STAGES, TSS_COLOROP, TOP_DISABLE));
    EXPECT_EQ(RES_INVALIDCALL, d->SetSamplerState(SAMPLERS, SAMP_MINFILTER, TEXF_LINEAR));
    ASSERT_EQ(RES_OK, d->SetSamplerState(SAMPLERS - 1, SAMP_MINFILTER, TEXF_LINEAR));

    // Reads the stored state directly, which also shows that the refused calls above changed
    // nothing that is checked here.
    const standin::SDeviceState& s = standin.device()->state();
    EXPECT_EQ(5.f, s.transforms[TS_TEXTURE0 + 3].m[12]);
    EXPECT_EQ(0.5f, s.material.diffuse.g);
    EXPECT_EQ(LIGHT_DIRECTIONAL, s.lights.at(2).type);
    EXPECT_TRUE(s.lightEnabled.at(2));
    EXPECT_EQ(-3.f, s.clipPlanes[5][3]);
    EXPECT_EQ(4, s.scissor.bottom);
    // Register 255 got the second group of four constants, so its last component is 8.
    EXPECT_EQ(8.f, s.vertexConstants[255][3]);
    EXPECT_EQ(1.f, s.pixelConstants[0][0]);
    EXPECT_EQ(static_cast<u32>(TEXF_LINEAR), s.samplerStates[SAMPLERS - 1][SAMP_MINFILTER]);
    // The getters have to give the same answers as the state that was read directly.
    bool enabled = false;
    ASSERT_EQ(RES_OK, d->GetLightEnable(2, enabled));
    EXPECT_TRUE(enabled);
    SLight read;
    ASSERT_EQ(RES_OK, d->GetLight(2, read));
    EXPECT_EQ(200.f, read.range);
}

TEST(D3D9Standin, InjectedFailuresAnswerTheirCode)
{
    const struct
    {
        const char* method;
        std::function<Result(IDirect3DDevice9*)> call;
    } cases[] = {
        {"Clear", [](IDirect3DDevice9* d) { return d->Clear(0, nullptr, CLEAR_TARGET, 0, 1.f, 0); }},
        {"BeginScene", [](IDirect3DDevice9* d) { return d->BeginScene(); }},
        {"Present", [](IDirect3DDevice9* d) { return d->Present(nullptr, nullptr, nullptr); }},
        {"Reset",
         [](IDirect3DDevice9* d) {
             // Reset takes its parameters by reference, so they need a variable of their own.
             SPresentParameters p = D3D9Standin::windowedParameters();
             return d->Reset(p);
         }},
        {"GetRenderTarget",
         [](IDirect3DDevice9* d) {
             IDirect3DSurface9* s = nullptr;
             return d->GetRenderTarget(0, &s);
         }},
        {"SetRenderTarget", [](IDirect3DDevice9* d) { return d->SetRenderTarget(0, nullptr); }},
        {"CreateVertexBuffer",
         [](IDirect3DDevice9* d) {
             IDirect3DVertexBuffer9* b = nullptr;
             return d->CreateVertexBuffer(36, 0, FVF_STANDARD, POOL_DEFAULT, &b);
         }},
        {"CreateIndexBuffer",
         [](IDirect3DDevice9* d) {
             IDirect3DIndexBuffer9* b = nullptr;
             return d->CreateIndexBuffer(6, 0, FMT_INDEX16, POOL_DEFAULT, &b);
         }},
        {"CreateDepthStencilSurface",
         [](IDirect3DDevice9* d) {
             IDirect3DSurface9* s = nullptr;
             return d->CreateDepthStencilSurface(64, 64, FMT_D24S8, MULTISAMPLE_NONE, 0, true, &s);
         }},
        {"LockRect",
         [](IDirect3DDevice9* d) {
             IDirect3DTexture9* t = nullptr;
             d->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t);
             SLockedRect locked;
             // The creation is not the failing call here, so there is a texture to lock. As the
             // lock fails, no unlock is due before the release.
             const Result r = t->LockRect(0, locked, nullptr, 0);
             t->Release();
             return r;
         }},
        {"Lock",
         [](IDirect3DDevice9* d) {
             IDirect3DVertexBuffer9* b = nullptr;
             d->CreateVertexBuffer(36, 0, FVF_STANDARD, POOL_MANAGED, &b);
             void* data = nullptr;
             // Fails through the plain method name, without naming the kind of buffer.
             const Result r = b->Lock(0, 0, &data, 0);
             b->Release();
             return r;
         }},
    };
    // Pairs each method with three codes. The last is no named result, which shows that the code
    // is passed on as it is and not mapped to a known one.
    for (const auto& c : cases)
        for (Result code : {RES_OUTOFVIDEOMEMORY, RES_DEVICEREMOVED, static_cast<Result>(-12345)}) {
            D3D9Standin standin;
            SDeviceSetup setup;
            ASSERT_NE(nullptr, setup.device);
            // Set after the device exists, so the failure hits the tested call and not the
            // creation.
            standin.config().failures[c.method] = code;
            EXPECT_EQ(code, c.call(setup.device)) << c.method;
            // Taken out again before the setup is destroyed, so releasing the device runs without
            // injected failures.
            standin.config().failures.erase(c.method);
        }

    // CreateTexture by format: A8R8G8B8 refused, A1R5G5B5 made.
    D3D9Standin standin;
    standin.config().textureFormatFailures[FMT_A8R8G8B8] = RES_OUTOFVIDEOMEMORY;
    SDeviceSetup setup;
    IDirect3DTexture9* t = nullptr;
    // The failure is tied to the format and not to the method, so a driver that falls back to
    // another format can be tested with it.
    EXPECT_EQ(RES_OUTOFVIDEOMEMORY, setup.device->CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t));
    EXPECT_EQ(nullptr, t);
    ASSERT_EQ(RES_OK, setup.device->CreateTexture(8, 8, 1, 0, FMT_A1R5G5B5, POOL_MANAGED, &t));
    t->Release();
}

TEST(D3D9Standin, InjectedFailuresCanWaitAndNameTheBufferKind)
{
    D3D9Standin standin;
    SDeviceSetup setup;
    ASSERT_NE(nullptr, setup.device);
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(RES_OK, setup.device->CreateTexture(4, 4, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, &t));
    // Two calls pass, the third fails, and so does every later one.
    standin.config().failures["GetSurfaceLevel"] = RES_INVALIDCALL;
    // The number of calls let through before the failure starts. It is counted by method, over the
    // life of the setting.
    standin.config().failureSkips["GetSurfaceLevel"] = 2;
    IDirect3DSurface9* s = nullptr;
    for (Result expected : {RES_OK, RES_OK, RES_INVALIDCALL, RES_INVALIDCALL}) {
        EXPECT_EQ(expected, t->GetSurfaceLevel(0, &s));
        // A surface is handed out on success alone, so there is a reference to give back just
        // then.
        if (expected == RES_OK)
            s->Release();
    }
    standin.config().failures.clear();

    // A failed unlock ends the lock: the surface can be locked again.
    SLockedRect locked;
    ASSERT_EQ(RES_OK, t->LockRect(0, locked, nullptr, 0));
    standin.config().failures["UnlockRect"] = RES_DRIVERINTERNALERROR;
    // The caller gets the error, yet the lock is over. The count of open locks below and the new
    // lock both confirm it.
    EXPECT_EQ(RES_DRIVERINTERNALERROR, t->UnlockRect(0));
    standin.config().failures.clear();
    EXPECT_EQ(0u, standin.core().lockedCount);
    EXPECT_EQ(RES_OK, t->LockRect(0, locked, nullptr, 0));
    EXPECT_EQ(RES_OK, t->UnlockRect(0));
    t->Release();

    // Buffer locks fail by kind.
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(RES_OK, setup.device->CreateVertexBuffer(36, 0, FVF_STANDARD, POOL_MANAGED, &vb));
    ASSERT_EQ(RES_OK, setup.device->CreateIndexBuffer(6, 0, FMT_INDEX16, POOL_MANAGED, &ib));
    // The kind in front of the name limits the failure to index buffers, so the vertex buffer
    // still locks.
    standin.config().failures["IndexBuffer.Lock"] = RES_INVALIDCALL;
    void* data = nullptr;
    EXPECT_EQ(RES_OK, vb->Lock(0, 0, &data, 0));
    EXPECT_EQ(RES_OK, vb->Unlock());
    EXPECT_EQ(RES_INVALIDCALL, ib->Lock(0, 0, &data, 0));
    standin.config().failures.clear();
    // The other way round: now the vertex buffer fails and the index buffer has to lock.
    standin.config().failures["VertexBuffer.Lock"] = RES_INVALIDCALL;
    EXPECT_EQ(RES_INVALIDCALL, vb->Lock(0, 0, &data, 0));
    EXPECT_EQ(RES_OK, ib->Lock(0, 0, &data, 0));
    EXPECT_EQ(RES_OK, ib->Unlock());
    standin.config().failures.clear();
    vb->Release();
    ib->Release();
}

TEST(D3D9Standin, ShaderCodeMustBeOfItsKindAndWithinTheDevice)
{
    D3D9Standin standin;
    // The limits have to be in place before the device is created: vertex shaders up to 1.1 and
    // pixel shaders up to 1.4.
    standin.config().caps.vertexShaderVersion = shaderVersion(1, 1);
    standin.config().caps.pixelShaderVersion = shaderVersion(1, 4);
    SDeviceSetup setup;
    IDirect3DDevice9* d = setup.device;
    ASSERT_NE(nullptr, d);
    const struct
    {
        u32 version;
        // In order: vertex 1.1 at the limit, vertex 2.0 above it, pixel 1.4 at the limit, pixel
        // 2.0 above it, and a word that names neither kind.
        bool vertexMade, pixelMade;
    } cases[] = {{0xFFFE0101u, true, false}, {0xFFFE0200u, false, false}, {0xFFFF0104u, false, true},
                 {0xFFFF0200u, false, false}, {0x00000101u, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const u32 code[] = {c.version, 0x0000FFFFu};
        IDirect3DVertexShader9* vs = nullptr;
        IDirect3DPixelShader9* ps = nullptr;
        // Both creators get the same code, so each case also shows that code of one kind is
        // refused by the creator of the other.
        EXPECT_EQ(c.vertexMade, d->CreateVertexShader(code, &vs) == RES_OK);
        EXPECT_EQ(c.pixelMade, d->CreatePixelShader(code, &ps) == RES_OK);
        // A refused creation leaves the pointer null, and the releases below depend on that.
        EXPECT_EQ(c.vertexMade, vs != nullptr);
        if (vs)
            vs->Release();
        if (ps)
            ps->Release();
    }
    // GetVertexShader hands out the bound one with a reference.
    const u32 code[] = {0xFFFE0101u, 0x0000FFFFu};
    IDirect3DVertexShader9* vs = nullptr;
    ASSERT_EQ(RES_OK, d->CreateVertexShader(code, &vs));
    // Starts as a non-null pointer to show that the getter overwrites it with null when no shader
    // is bound.
    IDirect3DVertexShader9* got = vs;
    ASSERT_EQ(RES_OK, d->GetVertexShader(&got));
    EXPECT_EQ(nullptr, got);
    ASSERT_EQ(RES_OK, d->SetVertexShader(vs));
    // The binding now keeps the shader alive on its own.
    vs->Release();
    ASSERT_EQ(RES_OK, d->GetVertexShader(&got));
    EXPECT_EQ(vs, got);
    // With the binding gone, the reference from the getter is the last one: the count stays at 1
    // until got is released.
    ASSERT_EQ(RES_OK, d->SetVertexShader(nullptr));
    EXPECT_EQ(1u, standin.alive(standin::KIND_VERTEXSHADER));
    got->Release();
    EXPECT_EQ(0u, standin.alive(standin::KIND_VERTEXSHADER));
}

TEST(D3D9Standin, FrontBufferDataCopiesTheImageTheTestSets)
{
    D3D9Standin standin;
    auto& config = standin.config();
    // A display of 8 by 4 pixels keeps the image small enough to write out, and the front buffer
    // is as wide as the display.
    config.adapters[0].mode = {8, 4, 60, FMT_X8R8G8B8};
    config.frontBufferWidth = 8;
    // Pixel i holds i times a fixed step, so a value read back tells which pixel it came from.
    for (u32 i = 0; i < 8 * 4; ++i)
        config.frontBuffer.push_back(0x00010203u * i);
    SDeviceSetup setup;
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(RES_OK, setup.device->CreateOffscreenPlainSurface(8, 4, FMT_A8R8G8B8, POOL_SCRATCH, &surface));
    ASSERT_EQ(RES_OK, setup.device->GetFrontBufferData(0, surface));
    // The window's client area from (2, 1), 3 x 2 pixels.
    const SRect client{2, 1, 5, 3};
    SLockedRect locked;
    ASSERT_EQ(RES_OK, surface->LockRect(locked, &client, LOCK_READONLY));
    const u8* bits = static_cast<const u8*>(locked.bits);
    u32 pixel = 0;
    // The locked rectangle starts at column 2 of row 1, which is pixel 1 * 8 + 2 = 10.
    std::memcpy(&pixel, bits, 4);
    EXPECT_EQ(0x00010203u * 10, pixel);
    // One row down and two pixels, or 8 bytes, to the right: column 4 of row 2, pixel 20. The step
    // between rows is the pitch and not the width of the rectangle.
    std::memcpy(&pixel, bits + locked.pitch + 8, 4);
    EXPECT_EQ(0x00010203u * 20, pixel);
    surface->UnlockRect();

    IDirect3DSurface9* wrongSize = nullptr;
    // Half as wide as the display. The surface has to match the display size exactly, so the copy
    // is refused.
    ASSERT_EQ(RES_OK, setup.device->CreateOffscreenPlainSurface(4, 4, FMT_A8R8G8B8, POOL_SCRATCH, &wrongSize));
    EXPECT_EQ(RES_INVALIDCALL, setup.device->GetFrontBufferData(0, wrongSize));
    wrongSize->Release();
    surface->Release();
}

TEST(D3D9Types, VertexFormatWordsAreWholeWordsWithTheirStrides)
{
    const struct
    {
        // The rows with a stride of 0 are words that resemble a known one: 0x142 and 0x153 are
        // each one bit away from 0x152. A word is looked up whole and not put together from its
        // bits, so they have no layout.
        u32 fvf;
        u32 stride;
        u32 texCoordSets;
    } table[] = {{0x152, 36, 1}, {0x252, 44, 2}, {0x140352, 60, 1}, {0x352, 60, 1}, {FVF_XYZ, 12, 0},
                 {0x142, 0, 0},  {0x153, 0, 0},  {0x140252, 0, 0},  {0, 0, 0}};
    for (const auto& row : table) {
        const SVertexLayout layout = vertexLayout(row.fvf);
        // The failing word is printed in hexadecimal, the way the table writes it.
        EXPECT_EQ(row.stride, layout.stride) << std::hex << row.fvf;
        EXPECT_EQ(row.texCoordSets, layout.texCoordSets) << std::hex << row.fvf;
    }
    EXPECT_EQ(32u, SDK_VERSION);
}

} // namespace
