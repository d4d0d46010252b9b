// The Direct3D 8 face of the stand-in: the module and SDK version, the
// object's answers, and the device calls that differ from Direct3D 9
// (vertex format through SetVertexShader, samplers as stage states, the
// render target with its depth surface, image surfaces, CopyRects, the
// front buffer, shader handles), logged once each on the shared core.

#include "tests/support/D3D8Standin.h"
#include "tests/support/D3D9Standin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ulx::d3d8 {
namespace {

using test::D3D8Standin;

struct SDevice8
{
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    SDevice8()
    {
        d3d = D3D8Standin::create();
        SPresentParameters8 p = test::D3D9Standin::windowedParameters();
        // Without an object the device stays null, so the test's own assertion reports the failure
        // instead of a crash here.
        if (d3d)
            d3d->CreateDevice(0, d3d9::DEVTYPE_HAL, D3D8Standin::window(), d3d9::CREATE_HARDWARE_VERTEXPROCESSING, p,
                              &device);
    }
    // The device goes before the object that made it.
    ~SDevice8()
    {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }
    // A copy would release both references a second time.
    SDevice8(const SDevice8&) = delete;
    SDevice8& operator=(const SDevice8&) = delete;
};

TEST(D3D8Standin, OnlySdk220CreatesAndTheModuleGoesWithTheFixture)
{
    {
        D3D8Standin standin;
        EXPECT_EQ(os::loadModule(d3d9::MODULE_NAME), nullptr) << "Direct3D 9 stays away unless asked";
        // The neighbours of 220, plus 0 and 32, the SDK version of Direct3D 9.
        for (u32 version : {0u, 32u, 219u, 221u})
            EXPECT_EQ(D3D8Standin::create(version), nullptr) << version;
        IDirect3D8* d3d = D3D8Standin::create();
        ASSERT_NE(d3d, nullptr);
        EXPECT_EQ(standin.alive(d3d9::standin::KIND_OBJECT), 1u);
        d3d->Release();
        EXPECT_EQ(standin.aliveTotal(), 0u);
        // The four refused attempts are logged along with the one that succeeded.
        EXPECT_EQ(standin.log().count("Direct3DCreate8"), 5u);
    }
    // The block has ended, so the module can no longer be found.
    EXPECT_EQ(os::loadModule(MODULE_NAME), nullptr);
    // True asks for the Direct3D 9 module beside the Direct3D 8 one.
    D3D8Standin both(true);
    EXPECT_NE(os::loadModule(d3d9::MODULE_NAME), nullptr);
}

TEST(D3D8Standin, TheObjectAnswersFromTheConfiguration)
{
    D3D8Standin standin;
    // Taking the entry out of the configuration is all it takes for the two-sample query below to
    // be refused.
    standin.config().multiSample.erase(d3d9::MULTISAMPLE_2_SAMPLES);
    IDirect3D8* d3d = D3D8Standin::create();
    ASSERT_NE(d3d, nullptr);
    SAdapterIdentifier id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, ENUM_NO_WHQL_LEVEL, id), RES_OK);
    EXPECT_STREQ(id.description, "Stand-in Display Adapter");
    SDisplayMode mode;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, mode), RES_OK);
    EXPECT_EQ(mode.format, d3d9::FMT_X8R8G8B8);
    EXPECT_NE(d3d->CheckDeviceMultiSampleType(0, d3d9::DEVTYPE_HAL, mode.format, true, d3d9::MULTISAMPLE_2_SAMPLES),
              RES_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, d3d9::DEVTYPE_HAL, mode.format, d3d9::USAGE_DEPTHSTENCIL, d3d9::RTYPE_SURFACE,
                                     d3d9::FMT_D24S8),
              RES_OK);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, d3d9::DEVTYPE_HAL, mode.format, mode.format, d3d9::FMT_D24S8), RES_OK);
    // The log holds each call once, by its Direct3D 8 name.
    EXPECT_EQ(standin.log().count("GetAdapterIdentifier"), 1u);
    EXPECT_EQ(standin.log().count("CheckDeviceMultiSampleType"), 1u);
    d3d->Release();
}

TEST(D3D8Standin, DeviceCallsLandInTheSharedState)
{
    D3D8Standin standin;
    {
        // The inner block releases the device before the live count at the end is taken.
        SDevice8 s;
        IDirect3DDevice8* d = s.device;
        ASSERT_NE(d, nullptr);
        d3d9::standin::CStandinDevice* inner = standin::innerDevice(d);
        ASSERT_EQ(inner, standin.device());

        // Vertex formats through SetVertexShader; handles of shaders never made are refused.
        EXPECT_EQ(d->SetVertexShader(d3d9::FVF_STANDARD), RES_OK);
        EXPECT_EQ(inner->state().fvf, d3d9::FVF_STANDARD);
        // This number is neither a known vertex format nor the handle of a shader that was made.
        // For pixel shaders, 0 selects none and is accepted.
        EXPECT_NE(d->SetVertexShader(0x12345), RES_OK);
        EXPECT_EQ(d->SetPixelShader(0), RES_OK);
        EXPECT_NE(d->SetPixelShader(7), RES_OK);

        // Sampler settings as stage states.
        const struct
        {
            ETextureStageState8 state;
            d3d9::ESamplerState sampler;
        } samplers[] = {{TSS_ADDRESSU, d3d9::SAMP_ADDRESSU},     {TSS_ADDRESSV, d3d9::SAMP_ADDRESSV},
                        {TSS_MAGFILTER, d3d9::SAMP_MAGFILTER},   {TSS_MINFILTER, d3d9::SAMP_MINFILTER},
                        {TSS_MIPFILTER, d3d9::SAMP_MIPFILTER},   {TSS_MAXANISOTROPY, d3d9::SAMP_MAXANISOTROPY}};
        for (const auto& c : samplers) {
            // Direct3D 8 sets samplers through stage states, so each name has to arrive in the
            // matching sampler slot of the same stage. Stage 2 is used so that a value put on
            // stage 0 would be noticed.
            EXPECT_EQ(d->SetTextureStageState(2, c.state, 9), RES_OK);
            EXPECT_EQ(inner->state().samplerStates[2][c.sampler], 9u);
        }
        // A stage state that is not a sampler setting stays a stage state.
        EXPECT_EQ(d->SetTextureStageState(1, TSS_COLOROP, d3d9::TOP_MODULATE), RES_OK);
        EXPECT_EQ(inner->state().stageStates[1][d3d9::TSS_COLOROP], static_cast<u32>(d3d9::TOP_MODULATE));
        // The count is one past the last stage state, so it is refused.
        EXPECT_NE(d->SetTextureStageState(1, TSS_COUNT8, 1), RES_OK);

        // One entry per call, with the changed flag of a repeat cleared.
        const size_t mark = standin.log().mark();
        d->SetRenderState(d3d9::RS_LIGHTING, 0);
        d->SetRenderState(d3d9::RS_LIGHTING, 0);
        d->SetTextureStageState(0, TSS_MINFILTER, d3d9::TEXF_LINEAR);
        d->SetTextureStageState(0, TSS_MINFILTER, d3d9::TEXF_LINEAR);
        EXPECT_EQ(standin.log().callsText(mark).size(), 4u);
        // Four calls but two changes: lighting is on in a fresh device, so the first 0 changes it
        // and the second does not, and the filter goes the same way.
        EXPECT_EQ(standin.log().changesText(mark).size(), 2u);

        // The render target and its depth surface together; a null colour keeps the target.
        IDirect3DTexture8* target = nullptr;
        ASSERT_EQ(d->CreateTexture(64, 64, 1, d3d9::USAGE_RENDERTARGET, d3d9::FMT_X8R8G8B8, d3d9::POOL_DEFAULT, &target),
                  RES_OK);
        IDirect3DSurface8* level = nullptr;
        // Each surface fetched here carries a reference of its own, which the loop at the end of
        // the block gives back.
        ASSERT_EQ(target->GetSurfaceLevel(0, &level), RES_OK);
        IDirect3DSurface8* back = nullptr;
        IDirect3DSurface8* depth = nullptr;
        ASSERT_EQ(d->GetRenderTarget(&back), RES_OK);
        ASSERT_EQ(d->GetDepthStencilSurface(&depth), RES_OK);
        // A null depth surface unbinds the old one, unlike a null colour, which leaves the target
        // alone.
        ASSERT_EQ(d->SetRenderTarget(level, nullptr), RES_OK);
        EXPECT_EQ(inner->state().renderTarget, level);
        EXPECT_EQ(inner->state().depthStencil, nullptr);
        ASSERT_EQ(d->SetRenderTarget(nullptr, depth), RES_OK);
        EXPECT_EQ(inner->state().renderTarget, level);
        // Puts the original target back, so the drawing further down does not go into the texture.
        ASSERT_EQ(d->SetRenderTarget(back, depth), RES_OK);
        EXPECT_EQ(inner->state().renderTarget, back);

        // An image surface takes a copy of the target through CopyRects.
        IDirect3DSurface8* image = nullptr;
        ASSERT_EQ(d->CreateImageSurface(64, 64, d3d9::FMT_X8R8G8B8, &image), RES_OK);
        d3d9::SLockedRect locked;
        ASSERT_EQ(level->LockRect(locked, nullptr, 0), RES_OK);
        // Pixel 5 lies in the first row, so the pitch plays no part in finding it.
        static_cast<u32*>(locked.bits)[5] = 0x11223344u;
        level->UnlockRect();
        // No rectangles and a count of 0 mean the whole surface.
        ASSERT_EQ(d->CopyRects(level, nullptr, 0, image, nullptr), RES_OK);
        ASSERT_EQ(image->LockRect(locked, nullptr, d3d9::LOCK_READONLY), RES_OK);
        EXPECT_EQ(static_cast<const u32*>(locked.bits)[5], 0x11223344u);
        image->UnlockRect();
        // Outside either surface, other formats, a surface onto itself: refused.
        const SRect outside = {60, 0, 70, 4};
        // The rectangle runs to x 70 on a surface 64 wide.
        EXPECT_NE(d->CopyRects(level, &outside, 1, image, nullptr), RES_OK);
        const SRect inside = {0, 0, 8, 8};
        const SPoint past = {60, 60};
        // The source rectangle fits, but 8 pixels placed at 60 would reach 68 in the destination.
        EXPECT_NE(d->CopyRects(level, &inside, 1, image, &past), RES_OK);
        EXPECT_NE(d->CopyRects(level, nullptr, 0, level, nullptr), RES_OK);
        IDirect3DSurface8* other = nullptr;
        ASSERT_EQ(d->CreateImageSurface(64, 64, d3d9::FMT_R5G6B5, &other), RES_OK);
        EXPECT_NE(d->CopyRects(level, nullptr, 0, other, nullptr), RES_OK);

        // The front buffer into a display-sized A8R8G8B8 image surface.
        standin.config().frontBufferWidth = 1;
        // A front buffer one pixel wide and one pixel long, so the first pixel is the one to
        // compare.
        standin.config().frontBuffer = {0xFF0000FFu};
        IDirect3DSurface8* front = nullptr;
        // The surface has to be as large as the display mode, not the window.
        ASSERT_EQ(d->CreateImageSurface(1024, 768, d3d9::FMT_A8R8G8B8, &front), RES_OK);
        ASSERT_EQ(d->GetFrontBuffer(front), RES_OK);
        ASSERT_EQ(front->LockRect(locked, nullptr, d3d9::LOCK_READONLY), RES_OK);
        EXPECT_EQ(static_cast<const u32*>(locked.bits)[0], 0xFF0000FFu);
        front->UnlockRect();
        // Failures are set by method name and answer before the call does its work.
        standin.config().failures["GetFrontBuffer"] = d3d9::RES_INVALIDCALL;
        EXPECT_NE(d->GetFrontBuffer(front), RES_OK);
        standin.config().failures["CreateImageSurface"] = d3d9::RES_OUTOFMEMORY;
        // Starts out non-null so that the check below proves a failed creation writes null to the
        // caller's pointer.
        IDirect3DSurface8* none = back;
        EXPECT_EQ(d->CreateImageSurface(4, 4, d3d9::FMT_A8R8G8B8, &none), d3d9::RES_OUTOFMEMORY);
        EXPECT_EQ(none, nullptr);

        // Drawing goes through the shared checks and records.
        const f32 triangle[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        ASSERT_EQ(d->BeginScene(), RES_OK);
        // A position alone takes 12 bytes, the stride passed to both draws.
        ASSERT_EQ(d->SetVertexShader(d3d9::FVF_XYZ), RES_OK);
        EXPECT_EQ(d->DrawPrimitiveUP(d3d9::PT_TRIANGLELIST, 1, triangle, 12), RES_OK);
        const u16 indices[3] = {0, 1, 2};
        EXPECT_EQ(d->DrawIndexedPrimitiveUP(d3d9::PT_TRIANGLELIST, 0, 3, 1, indices, d3d9::FMT_INDEX16, triangle, 12),
                  RES_OK);
        ASSERT_EQ(d->EndScene(), RES_OK);
        ASSERT_EQ(inner->draws().size(), 2u);
        // The 16-bit indices are recorded widened to 32 bits.
        EXPECT_EQ(inner->draws()[1].indices, (std::vector<u32>{0, 1, 2}));

        const f32 constant[4] = {1, 2, 3, 4};
        ASSERT_EQ(d->SetVertexShaderConstant(3, constant, 1), RES_OK);
        // Register 3 takes the four values, so its third component is 3.
        EXPECT_EQ(inner->state().vertexConstants[3][2], 3.0f);

        // The loop's s hides the device holder of the same name. These references and the
        // texture's go before the device does.
        for (IDirect3DSurface8* s : {level, back, depth, image, other, front})
            s->Release();
        target->Release();
    }
    // Nothing may be left, including the surfaces that were still bound when the device was
    // released.
    EXPECT_EQ(standin.aliveTotal(), 0u);
}

TEST(D3D8Standin, DeletingAShaderHandleNoOneMadeIsAViolation)
{
    D3D8Standin standin;
    SDevice8 s;
    ASSERT_NE(s.device, nullptr);
    EXPECT_NE(s.device->DeleteVertexShader(3), RES_OK);
    // Selecting pixel shader 0 is allowed, but deleting it is not, as no shader was made under
    // that number.
    EXPECT_NE(s.device->DeletePixelShader(0), RES_OK);
    // Each bad deletion is noted as a violation as well as answered with an error.
    EXPECT_EQ(standin.takeViolations().size(), 2u);
}

TEST(D3D8Standin, LossAndResetAsOnTheDirect3D9Face)
{
    D3D8Standin standin;
    SDevice8 s;
    ASSERT_NE(s.device, nullptr);
    // The loss is triggered on the inner device and has to show through the Direct3D 8 calls.
    standin::innerDevice(s.device)->loseDevice();
    EXPECT_EQ(s.device->TestCooperativeLevel(), d3d9::RES_DEVICELOST);
    EXPECT_EQ(s.device->Present(nullptr, nullptr, nullptr), d3d9::RES_DEVICELOST);
    // The device is still unusable after this; the answer changes from lost to waiting for a
    // reset.
    standin::innerDevice(s.device)->allowReset();
    EXPECT_EQ(s.device->TestCooperativeLevel(), d3d9::RES_DEVICENOTRESET);
    SPresentParameters8 p = test::D3D9Standin::windowedParameters();
    // A reset that succeeds is what makes the device usable again.
    EXPECT_EQ(s.device->Reset(p), RES_OK);
    EXPECT_EQ(s.device->TestCooperativeLevel(), RES_OK);
    EXPECT_EQ(standin.log().count("Reset"), 1u);
}

} // namespace
} // namespace ulx::d3d8
