// The Tessel driver object: shader choice, material renderers, features,
// frames, render targets, 2D drawing and the small answers.

#include "TesselDriverKit.h"

#include "video/software/CSoftwareTexture.h"
#include "video/EMaterialTypes.h"
#include "video/ETextureCreationFlag.h"
#include "video/software/IDepthBuffer.h"

#include <cstring>
#include <string>

namespace ulx::tesseltest {
namespace {

using TesselDriver = DriverFixture;

// Builds a material for one driver test. A layer flag with a null texture leaves that layer empty,
// and a texture passed with both flags off is ignored, which is how the untextured cases below are
// made.
SMaterial materialOf(s32 type, bool layer0, bool layer1, u8 zBuffer = 1, bool zWrite = true, bool wire = false,
                     ITexture* texture = nullptr)
{
    SMaterial m;
    m.Type = static_cast<EMaterialType>(type);
    if (layer0)
        m.Layers[0].Texture = texture;
    if (layer1)
        m.Layers[1].Texture = texture;
    // One reference is taken for each layer that stores the pointer, so a texture in both layers
    // gains two. The caller's own reference is untouched, and the tests still release it
    // themselves at the end.
    if (texture) {
        if (layer0)
            texture->addReference();
        if (layer1)
            texture->addReference();
    }
    m.ZBuffer = zBuffer;
    m.ZWriteEnable = zWrite;
    m.Wireframe = wire;
    return m;
}

TEST_F(TesselDriver, ShaderChoiceForEveryMaterialType)
{
    CSoftwareTexture2* t = solidTexture(8, 8, 0xffffffff);
    // type, with second texture, without second texture (both with layer 0).
    const s32 expected[26][2] = {
        {6, 6},   {6, 6},   {12, 6},  {16, 6},  {13, 6},  {14, 6},  {12, 6},  {13, 6},  {15, 6},
        {17, 6},  {6, 6},   {6, 6},   {9, 9},   {20, 20}, {20, 20}, {11, 11}, {6, 6},   {6, 6},
        {6, 6},   {6, 6},   {6, 6},   {6, 6},   {6, 6},   {22, 22}, {20, 20}, {6, 6},
    };
    // Depth test and depth write stay on in all four variants, so the table shows the choice by
    // type and layers alone. The last two variants must give one answer for the whole range: no
    // texture in layer 0 means 2, and wireframe means 7 even with both layers set.
    for (s32 type = 0; type < 26; ++type) {
        driver->setCurrentMaterial(materialOf(type, true, true, 1, true, false, t));
        EXPECT_EQ(driver->currentShaderIndex(), expected[type][0]) << "type " << type << " with layer 1";
        driver->setCurrentMaterial(materialOf(type, true, false, 1, true, false, t));
        EXPECT_EQ(driver->currentShaderIndex(), expected[type][1]) << "type " << type << " without layer 1";
        driver->setCurrentMaterial(materialOf(type, false, false, 1, true, false, t));
        EXPECT_EQ(driver->currentShaderIndex(), 2) << "type " << type << " untextured";
        driver->setCurrentMaterial(materialOf(type, true, true, 1, true, true, t));
        EXPECT_EQ(driver->currentShaderIndex(), 7) << "type " << type << " wireframe";
    }
    // The Part's cases around the depth rule.
    struct Case
    {
        s32 type;
        bool layer0;
        u8 zBuffer;
        bool zWrite;
        bool wire;
        s32 index;
    };
    // Read these against the table above. Type 13 moves from 20 to 21 when the depth test is off,
    // yet wireframe (7) and a missing texture (2) still win over that. Type 0 moves from 6 to 8
    // and type 12 from 9 to 10 with test and write both off. The second type 12 row has only the
    // write off and stays at 9, and type 23 keeps 22 either way.
    const Case cases[] = {
        {13, true, 0, true, false, 21}, {13, true, 0, true, true, 7}, {13, false, 0, true, false, 2},
        {0, true, 0, false, false, 8},  {12, true, 0, false, false, 10}, {12, true, 1, false, false, 9},
        {23, true, 0, false, false, 22}, {24, true, 0, true, false, 21}, {3, true, 0, false, false, 8},
    };
    for (const Case& c : cases) {
        driver->setCurrentMaterial(materialOf(c.type, c.layer0, false, c.zBuffer, c.zWrite, c.wire, t));
        EXPECT_EQ(driver->currentShaderIndex(), c.index) << "type " << c.type;
        // A right index is not enough, since the slot it names must also hold a shader.
        EXPECT_NE(driver->shaderAt(static_cast<u32>(c.index)), nullptr);
    }
    t->releaseReference();
}

TEST_F(TesselDriver, ChosenShaderIsSetUpFromTheMaterialAndFollowsTheTarget)
{
    CSoftwareTexture2* t = solidTexture(8, 8, 0xffffffff);
    // The depth value is 2 and not the usual 1, so the check on zCompares below proves that the
    // number itself reaches the shader and not just an on/off flag.
    SMaterial m = materialOf(13, true, false, 2, true, false, t);
    m.Param1 = 0.3f;
    RecordingShader* alpha = record(20, m);
    // Exactly one call is expected for the parameter, the depth compare and the material type.
    // Targets are only required to be present, with the last one counting, because the target may
    // be set more than once on the way.
    ASSERT_EQ(alpha->params.size(), 1u);
    EXPECT_EQ(alpha->params[0].first, 0u);
    EXPECT_FLOAT_EQ(alpha->params[0].second, 0.3f);
    ASSERT_EQ(alpha->zCompares.size(), 1u);
    EXPECT_EQ(alpha->zCompares[0], 2);
    ASSERT_EQ(alpha->materialTypes.size(), 1u);
    EXPECT_EQ(alpha->materialTypes[0], 13);
    ASSERT_FALSE(alpha->targets.empty());
    EXPECT_EQ(alpha->targets.back().first, driver->backBufferImage());

    // Entry 6 gets no parameter.
    RecordingShader* plain = record(6, materialOf(0, true, false, 1, true, false, t));
    EXPECT_TRUE(plain->params.empty());
    // A viewport or render-target change reaches the current shader.
    driver->setViewport(core::recti(4, 4, 40, 40));
    // The recorder at entry 6 is still the current shader, so no new setCurrentMaterial call is
    // needed for it to hear about the change.
    EXPECT_EQ(plain->targets.back().second, core::recti(4, 4, 40, 40));
    ITexture* rt = driver->addRenderTargetTexture(core::size2du(16, 16), nullptr);
    ASSERT_TRUE(driver->setRenderTargetTexture(rt, false, false, 0));
    EXPECT_EQ(plain->targets.back().first, static_cast<CSoftwareTexture2*>(rt)->currentLevelImage());
    // The new target also replaces the viewport: the (4, 4, 40, 40) set above is gone and the
    // whole 16 × 16 texture is covered.
    EXPECT_EQ(plain->targets.back().second, core::recti(0, 0, 16, 16));
    t->releaseReference();
}

TEST_F(TesselDriver, TwentyFourRenderersWithTheirKindsAndBuiltInNames)
{
    ASSERT_EQ(driver->materialRendererCount(), 24u);
    // One letter per renderer id: A is transparent, U answers 1 to renderSupport, S is neither.
    // The first S is at id 0, the first A at 3 and the first U at 10, and the identity check in
    // the loop uses those ids as the reference objects.
    const char* kinds = "SSSASSSSSSUSAAAASUUUUUUA";
    for (u32 id = 0; id < 24; ++id) {
        IMaterialRenderer* r = driver->materialRendererAt(id);
        ASSERT_NE(r, nullptr);
        // The built-in names come from the same order as materialTypeNames, so inserting a
        // renderer in the middle would shift each later name and fail here.
        EXPECT_STREQ(driver->materialRendererName(id), materialTypeNames[id]);
        EXPECT_EQ(r->isTransparent(), kinds[id] == 'A') << id;
        EXPECT_EQ(r->renderSupport(), kinds[id] == 'U' ? 1 : 0) << id;
        // One object per kind.
        EXPECT_EQ(r, driver->materialRendererAt(kinds[id] == 'S' ? 0 : kinds[id] == 'A' ? 3 : 10)) << id;
    }
    // Material types 24 and 25 do get a shader in the first test but have no renderer, so asking
    // for them must give null, as for an index past the end.
    EXPECT_EQ(driver->materialRendererAt(24), nullptr);
    EXPECT_EQ(driver->materialRendererAt(25), nullptr);
}

TEST_F(TesselDriver, FeatureAnswersAndADisabledFeature)
{
    // The range starts at -1 so that a negative feature number must be answered with false too.
    for (s32 f = -1; f < 25; ++f) {
        const bool expected = f == 0 || f == 1 || f == 2 || f == 3 || f == 4 || f == 20;
        EXPECT_EQ(driver->supportsFeature(f), expected) << f;
    }
    // Disabling masks the answer without losing it: switching the flag back restores true.
    driver->setFeatureDisabled(3, true);
    EXPECT_FALSE(driver->supportsFeature(3));
    driver->setFeatureDisabled(3, false);
    EXPECT_TRUE(driver->supportsFeature(3));
}

TEST_F(TesselDriver, SmallAnswers)
{
    EXPECT_EQ(driver->backBufferFormat(), ECF_A8R8G8B8);
    EXPECT_EQ(driver->maxLights(), 8u);
    EXPECT_EQ(driver->maxPrimitiveCount(), 0x800000u);
    EXPECT_EQ(driver->driverType(), EDT_TESSEL);
    // Wrapped in a string so that the characters are compared and not the two pointers.
    EXPECT_EQ(std::u16string(driver->driverName()), u"tessels video 0.39b");
    EXPECT_EQ(driver->renderTargetSize(), core::size2du(64, 64));
    ASSERT_NE(driver->backBufferImage(), nullptr);
    EXPECT_EQ(backPixel(5, 7), 0u);

    driver->setAmbient(SColorf(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(driver->ambient().g, 0.5f);
    // With a light (even a dark one) the global ambient is part of a lit
    // vertex's colour.
    SLight light;
    // All three light colours are zero and the material's emissive is cleared below, so whatever
    // remains in the result can only come from the global ambient.
    light.DiffuseColor = SColorf(0, 0, 0, 0);
    light.AmbientColor = SColorf(0, 0, 0, 0);
    light.SpecularColor = SColorf(0, 0, 0, 0);
    driver->addLight(light);
    SMaterial m;
    m.Emissive = 0;
    driver->setCurrentMaterial(m);
    // The output order is alpha, red, green, blue, which is why the ambient red of 0.25 is
    // expected in out[1] and the alpha in out[0].
    f32 out[4];
    driver->lightSourceVertex(vertexAt(0, 0, 1), out);
    EXPECT_FLOAT_EQ(out[1], 0.25f);
    EXPECT_FLOAT_EQ(out[2], 0.5f);
    EXPECT_FLOAT_EQ(out[3], 0.75f);
    EXPECT_FLOAT_EQ(out[0], 1.0f);

    driver->clearZBuffer();
    // The pointer from lock() is kept across the clear, so the test relies on clearZBuffer writing
    // into the same memory. Depth clears to 0 because larger values are nearer, which makes 0 the
    // farthest.
    f32* depth = static_cast<f32*>(driver->depthBufferNow()->lock());
    depth[10] = 0.5f;
    driver->clearZBuffer();
    EXPECT_EQ(depth[10], 0.0f);
}

TEST_F(TesselDriver, FramePresentsTheBackBufferWithWindowAndSourceRectangle)
{
    const core::recti source(0, 0, 32, 16);
    // The handle is an arbitrary number that is only passed along and compared, never used as a
    // real window.
    WindowHandle window = reinterpret_cast<WindowHandle>(static_cast<uintptr_t>(0x1234));
    f32* depth = static_cast<f32*>(driver->depthBufferNow()->lock());
    depth[3] = 0.75f;
    // The two frames split the clear flags. The first clears colour only, so the planted depth of
    // 0.75 must survive. The second clears depth only, so the first frame's colour must still be
    // there and 0xff405060 must not appear.
    ASSERT_TRUE(driver->beginFrame(true, false, SColor(0xff102030), window, &source));
    EXPECT_EQ(backPixel(63, 63), 0xff102030u);
    EXPECT_EQ(depth[3], 0.75f);
    ASSERT_TRUE(driver->beginFrame(false, true, SColor(0xff405060), window, &source));
    EXPECT_EQ(backPixel(0, 0), 0xff102030u);
    EXPECT_EQ(depth[3], 0.0f);

    EXPECT_TRUE(driver->endFrame());
    EXPECT_EQ(presenter.calls, 1);
    EXPECT_EQ(presenter.lastImage, driver->backBufferImage());
    EXPECT_EQ(presenter.lastWindow, window);
    // The address is compared, not the contents: the rectangle given to beginFrame is handed on by
    // pointer at endFrame, so it has to stay alive for the whole frame.
    EXPECT_EQ(presenter.lastSource, &source);
    // endFrame passes the presenter's result on, so a failed present is visible to the caller.
    presenter.answer = false;
    EXPECT_FALSE(driver->endFrame());
}

TEST_F(TesselDriver, ScreenResizedMakesOddSizesEvenAndTheViewportFollowsOnlyWhenItCovered)
{
    // Each side is rounded up on its own: 641 becomes 642 and 479 becomes 480. The viewport
    // covered the old 64 × 64 screen, so it grows with it.
    driver->screenResized(core::size2du(641, 479));
    EXPECT_EQ(driver->screenSize(), core::size2du(642, 480));
    ASSERT_NE(driver->backBufferImage(), nullptr);
    EXPECT_EQ(driver->backBufferImage()->size(), core::size2du(642, 480));
    EXPECT_EQ(driver->renderTargetSize(), core::size2du(642, 480));
    EXPECT_EQ(driver->depthBufferNow()->size(), core::size2du(642, 480));
    EXPECT_EQ(driver->viewport(), core::recti(0, 0, 642, 480));

    // While a texture is the target, only a viewport that covered the
    // screen follows, and stays inside the texture.
    ITexture* rt = driver->addRenderTargetTexture(core::size2du(1024, 1024), "big");
    ASSERT_TRUE(driver->setRenderTargetTexture(rt, false, false, 0));
    // Setting the target gave a viewport of the full texture. This puts back one that matches the
    // screen exactly, the condition for following the next resize.
    driver->setViewport(core::recti(0, 0, 642, 480));
    driver->screenResized(core::size2du(800, 600));
    EXPECT_EQ(driver->viewport(), core::recti(0, 0, 800, 600));
    EXPECT_EQ(driver->renderTargetSize(), core::size2du(1024, 1024));
    // The depth buffer belongs to the current target and not to the screen, so it keeps the
    // texture's size through the resize.
    EXPECT_EQ(driver->depthBufferNow()->size(), core::size2du(1024, 1024));
    driver->setViewport(core::recti(10, 10, 100, 100));
    driver->screenResized(core::size2du(640, 480));
    EXPECT_EQ(driver->viewport(), core::recti(10, 10, 100, 100));
    // The back buffer is resized even while it is not the target, ready for the switch back.
    EXPECT_EQ(driver->backBufferImage()->size(), core::size2du(640, 480));

    // The same size again changes nothing.
    CImage* before = driver->backBufferImage();
    // 639 × 479 rounds up to 640 × 480, the size already in use. Comparing the pointers shows that
    // the comparison is made after rounding and that the image is not allocated anew.
    driver->screenResized(core::size2du(639, 479));
    EXPECT_EQ(driver->backBufferImage(), before);
}

TEST_F(TesselDriver, ViewportIsClippedToTheTarget)
{
    // Each edge is clamped on its own: left -5 becomes 0, right 100 and bottom 70 become 64.
    driver->setViewport(core::recti(-5, 10, 100, 70));
    EXPECT_EQ(driver->viewport(), core::recti(0, 10, 64, 64));
    // A rectangle wholly outside collapses to an empty one at the far corner instead of turning
    // inside out.
    driver->setViewport(core::recti(80, 90, 100, 120));
    EXPECT_EQ(driver->viewport(), core::recti(64, 64, 64, 64));
    // The mapping: 0.375 pixel inside, minus the half-pixel shift.
    driver->setViewport(core::recti(0, 0, 64, 32));
    const core::matrix4& m = driver->pipelineMatrix(CTesselVideoDriver::ETS_VIEWPORT);
    // The scale is half the reduced size, 31.625 across and -15.625 down; the minus turns y from
    // up to down. With the offset 31.5, x = -1 lands on -0.125, which is 0 + 0.375 - 0.5, and x =
    // 1 lands on 63.125.
    EXPECT_FLOAT_EQ(m[0], (64 - 0.75f) * 0.5f);
    EXPECT_FLOAT_EQ(m[5], (32 - 0.75f) * -0.5f);
    EXPECT_FLOAT_EQ(m[12], 31.5f);
    EXPECT_FLOAT_EQ(m[13], 15.5f);
    // A flag left on would claim that this scaling matrix is an identity.
    EXPECT_FALSE(m.knownIdentity);
}

TEST_F(TesselDriver, RenderTargetTextureWithoutANameIsRtAndListed)
{
    ITexture* rt = driver->addRenderTargetTexture(core::size2du(32, 16), nullptr);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(std::string(rt->name().c_str()), "rt");
    EXPECT_TRUE(rt->isRenderTarget());
    EXPECT_FALSE(rt->hasMipLevels());
    EXPECT_EQ(rt->driverType(), EDT_TESSEL);
    EXPECT_EQ(driver->findTextureByName("rt"), rt);
    EXPECT_EQ(driver->textureCount(), 1u);
    // An impossible size is refused with a message.
    EXPECT_EQ(driver->addRenderTargetTexture(core::size2du(0x10000, 0x10000), "huge"), nullptr);
    EXPECT_FALSE(logger.lines.empty());
}

TEST_F(TesselDriver, TwoDDrawingGoesToTheBackBufferWhileATextureIsTheTarget)
{
    ITexture* rt = driver->addRenderTargetTexture(core::size2du(32, 32), "target");
    // The texture is cleared to opaque black first, so a single stray 2D pixel would show in the
    // full scan further down.
    ASSERT_TRUE(driver->setRenderTargetTexture(rt, true, true, SColor(0xff000000)));
    EXPECT_EQ(driver->renderTargetSize(), core::size2du(32, 32));
    EXPECT_EQ(driver->depthBufferNow()->size(), core::size2du(32, 32));
    EXPECT_EQ(driver->currentRenderTarget(), rt);

    CSoftwareTexture2* image = solidTexture(4, 4, 0xff00ff00);
    driver->drawImage(image, core::position2di(2, 3), core::recti(0, 0, 4, 4), nullptr, 0xffffffff, false, false);
    // Same image and colour as the call before with only the first flag changed. For an opaque
    // source both ways must give the same pixels.
    driver->drawImage(image, core::position2di(10, 3), core::recti(0, 0, 4, 4), nullptr, 0xffffffff, true, false);
    driver->drawRect(SColor(0xffff0000), core::recti(20, 20, 24, 22), nullptr);
    // With a clip rectangle the intersection is drawn.
    const core::recti clip(35, 35, 37, 50);
    // The intersection is (35, 35) to (37, 40). Right and bottom edges are exclusive, so columns
    // 35 and 36 are drawn, while 34 and 37 stay empty.
    driver->drawRect(SColor(0xff0000ff), core::recti(30, 30, 40, 40), &clip);
    driver->drawLine2D(core::position2di(0, 60), core::position2di(10, 60), SColor(0xffffff00));
    driver->plotPixel(core::position2di(63, 0), SColor(0xff00ffff));
    // Column -1 of row 0 would address memory before the first pixel, so this call has to be
    // dropped.
    driver->plotPixel(core::position2di(-1, 0), SColor(0xff00ffff));
    EXPECT_EQ(backPixel(2, 3), 0xff00ff00u);
    EXPECT_EQ(backPixel(5, 6), 0xff00ff00u);
    EXPECT_EQ(backPixel(6, 6), 0u);
    EXPECT_EQ(backPixel(13, 3), 0xff00ff00u);
    EXPECT_EQ(backPixel(20, 20), 0xffff0000u);
    EXPECT_EQ(backPixel(23, 21), 0xffff0000u);
    EXPECT_EQ(backPixel(24, 21), 0u);
    EXPECT_EQ(backPixel(35, 35), 0xff0000ffu);
    EXPECT_EQ(backPixel(34, 35), 0u);
    EXPECT_EQ(backPixel(37, 35), 0u);
    EXPECT_EQ(backPixel(5, 60), 0xffffff00u);
    EXPECT_EQ(backPixel(63, 0), 0xff00ffffu);
    // Nothing reached the texture.
    const u32* texels = static_cast<const u32*>(static_cast<CSoftwareTexture2*>(rt)->lock());
    for (u32 i = 0; i < 32 * 32; ++i)
        ASSERT_EQ(texels[i], 0xff000000u) << i;

    // 3D drawing lands in the texture.
    driver->setCurrentMaterial(plainMaterial());
    // The triangle fills the lower left half of the view, about 512 of the 1024 texels. The limit
    // of 400 leaves room for the edge rule and does not fix an exact count.
    const S3DVertex v[3] = {vertexAt(-1, -1, 0, 0xffffffff), vertexAt(-1, 1, 0, 0xffffffff),
                            vertexAt(1, -1, 0, 0xffffffff)};
    const u16 idx[3] = {0, 1, 2};
    driver->drawTriangles(v, 3, idx, 1);
    u32 white = 0;
    for (u32 i = 0; i < 32 * 32; ++i)
        white += (texels[i] & 0xffffff) == 0xffffff;
    EXPECT_GT(white, 400u);
    // This is the lower left corner of the back buffer, which the triangle would have covered had
    // it gone there.
    EXPECT_EQ(backPixel(0, 63), 0u);

    // Back to the back buffer; the depth buffer follows.
    ASSERT_TRUE(driver->setRenderTargetTexture(nullptr, false, false, 0));
    EXPECT_EQ(driver->renderTargetImageNow(), driver->backBufferImage());
    EXPECT_EQ(driver->depthBufferNow()->size(), core::size2du(64, 64));
    EXPECT_EQ(driver->viewport(), core::recti(0, 0, 64, 64));
    EXPECT_EQ(driver->currentRenderTarget(), nullptr);
    image->releaseReference();
}

TEST_F(TesselDriver, ForeignTexturesAreRefusedWithTheirMessages)
{
    CImage* pixels = new CImage(ECF_A8R8G8B8, core::size2du(4, 4));
    pixels->fill(SColor(0xffffffff));
    // A texture of the other software class, made outside the driver. It stays usable after the
    // test gives up its own reference to the pixels.
    CSoftwareTexture* foreign = new CSoftwareTexture(pixels, "foreign", false);
    pixels->releaseReference();

    ITexture* rt = driver->addRenderTargetTexture(core::size2du(8, 8), "mine");
    ASSERT_TRUE(driver->setRenderTargetTexture(rt, false, false, 0));
    // Both clear flags are on, yet the refusal must leave the earlier target and its size in
    // place.
    EXPECT_FALSE(driver->setRenderTargetTexture(foreign, true, true, SColor(0xffffffff)));
    EXPECT_TRUE(logger.has("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR));
    EXPECT_EQ(driver->currentRenderTarget(), rt);
    EXPECT_EQ(driver->renderTargetSize(), core::size2du(8, 8));

    driver->drawImage(foreign, core::position2di(0, 0), core::recti(0, 0, 4, 4), nullptr, 0xffffffff, false, false);
    EXPECT_TRUE(logger.has("Fatal Error: Tried to copy from a surface not owned by this driver.", ELL_ERROR));
    EXPECT_EQ(backPixel(0, 0), 0u);
    // A null image is simply ignored; the test only asks that the call returns.
    driver->drawImage(nullptr, core::position2di(0, 0), core::recti(0, 0, 4, 4), nullptr, 0xffffffff, false, false);
    foreign->releaseReference();
}

TEST_F(TesselDriver, CaptureScreenIsAConvertedCopy)
{
    driver->beginFrame(true, true, SColor(0xff336699), nullptr, nullptr);
    IImage* shot = driver->captureScreen();
    ASSERT_NE(shot, nullptr);
    EXPECT_NE(shot, driver->backBufferImage());
    EXPECT_EQ(shot->colorFormat(), ECF_A8R8G8B8);
    EXPECT_EQ(shot->size(), core::size2du(64, 64));
    EXPECT_EQ(shot->getPixel(10, 10).color, 0xff336699u);
    // Painting over the back buffer after the capture shows that the picture has pixels of its
    // own. The caller owns it and has to release it.
    driver->drawRect(SColor(0xffffffff), core::recti(0, 0, 64, 64), nullptr);
    EXPECT_EQ(shot->getPixel(10, 10).color, 0xff336699u);
    shot->releaseReference();
}

TEST_F(TesselDriver, DriverTexturesTakeMipLevelsByTheCreationFlag)
{
    CImage* image = new CImage(ECF_A8R8G8B8, core::size2du(16, 16));
    image->fill(SColor(0xff808080));
    driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, true);
    // The flag is read at creation, so turning it off afterwards does not change this texture. The
    // test owns what createDriverTexture returns, as the releases at the end show.
    ITexture* withMips = driver->createDriverTexture(image, "a");
    driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, false);
    ITexture* without = driver->createDriverTexture(image, "b");
    EXPECT_TRUE(withMips->hasMipLevels());
    EXPECT_FALSE(without->hasMipLevels());
    EXPECT_FALSE(withMips->isRenderTarget());
    EXPECT_EQ(withMips->driverType(), EDT_TESSEL);
    EXPECT_EQ(driver->createDriverTexture(nullptr, "c"), nullptr);
    withMips->releaseReference();
    without->releaseReference();
    image->releaseReference();
}

TEST_F(TesselDriver, AnImpossibleBackBufferMeansNoBackBuffer)
{
    // 0x10000 × 0x10000 is 2^32 pixels, a count that wraps to 0 in 32 bits, so the size must be
    // refused before it is used. The driver object itself is still created.
    makeDriver(0x10000, 0x10000);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->backBufferImage(), nullptr);
    EXPECT_EQ(driver->depthBufferNow(), nullptr);
    EXPECT_EQ(driver->captureScreen(), nullptr);
    // beginFrame succeeds without a back buffer, but endFrame reports failure and does not call
    // the presenter.
    EXPECT_TRUE(driver->beginFrame(true, true, SColor(0xffffffff), nullptr, nullptr));
    EXPECT_FALSE(driver->endFrame());
    EXPECT_EQ(presenter.calls, 0);
    // Drawing of every kind finds no target and draws nothing.
    driver->drawRect(SColor(0xffffffff), core::recti(0, 0, 10, 10), nullptr);
    driver->drawRect(core::recti(0, 0, 10, 10), 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, nullptr);
    driver->drawLine2D(core::position2di(0, 0), core::position2di(5, 5), SColor(0xffffffff));
    driver->plotPixel(core::position2di(1, 1), SColor(0xffffffff));
    driver->drawLine3D(core::vector3df(0, 0, 0), core::vector3df(1, 1, 0), SColor(0xffffffff));
    driver->setCurrentMaterial(plainMaterial());
    const S3DVertex v[3] = {vertexAt(-1, -1, 0), vertexAt(-1, 1, 0), vertexAt(1, -1, 0)};
    const u16 idx[3] = {0, 1, 2};
    driver->drawTriangles(v, 3, idx, 1);
    // A later resize to a possible size brings the back buffer.
    driver->screenResized(core::size2du(32, 32));
    ASSERT_NE(driver->backBufferImage(), nullptr);
    // The render target must pick up the new image as well, or drawing would go on finding
    // nothing.
    EXPECT_EQ(driver->renderTargetImageNow(), driver->backBufferImage());
}

} // namespace
} // namespace ulx::tesseltest
