// A composite scene against a reference image: a render target shown on a
// lit quad, a lightmap, an alpha-channel quad in fog, an additive quad and a
// 2D overlay. The reference was made on Mesa llvmpipe (SDL offscreen); set
// ULX_UPDATE_GOLDEN=1 to write it again. Each run writes its own picture
// next to the test binary.

#include "GLDrawingFixture.h"
#include "support/PixelTestKit.h"
#include "foundation/io/CFileSystem.h"
#include "video/ETextureCreationFlag.h"
#include "video/S3DVertex.h"
#include "video/SLight.h"
#include "video/SMaterial.h"

#include <string>

namespace ulx::video {
namespace {

using gltest::GLDrawingTest;

// Adds a real file system to the drawing fixture, because this test saves and loads pictures
// through the driver.
class GLSceneTest : public GLDrawingTest
{
protected:
    void TearDown() override
    {
        // The base goes first, so that whatever it tears down can still use the file system; the
        // reference held here is dropped last.
        GLDrawingTest::TearDown();
        if (files)
            files->releaseReference();
    }
    io::IFileSystem* fileSystem() override
    {
        // Made on the first call and kept, so all callers share one object, which TearDown
        // releases.
        if (!files)
            files = new io::CFileSystem();
        return files;
    }

    // The texel source is a plain function pointer, so the lambdas passed in must not capture
    // anything. Pixels are filled row by row.
    ITexture* texture(const char* name, u32 size, SColor (*texel)(u32 x, u32 y))
    {
        std::vector<SColor> pixels;
        for (u32 y = 0; y < size; ++y)
            for (u32 x = 0; x < size; ++x)
                pixels.push_back(texel(x, y));
        IImage* image = imageOf(ECF_A8R8G8B8, size, size, pixels);
        ITexture* t = driver->addTextureFromImage(name, image);
        image->releaseReference();
        return t;
    }

    // A quad over [x0, x1] × [y0, y1] at depth z in clip space.
    void quad(const SMaterial& m, f32 x0, f32 y0, f32 x1, f32 y1, f32 z, SColor c)
    {
        // Both texture coordinate sets are the same, so a lightmap lies exactly over its base
        // texture. The normal faces -Z, against the direction of the sun. The positions count as
        // clip space only while the matrices are identity, so the test sets those before its first
        // quad.
        const S3DVertex2TCoords v[4] = {
            S3DVertex2TCoords(core::vector3df(x0, y0, z), core::vector3df(0, 0, -1), c, core::vector2df(0, 1),
                              core::vector2df(0, 1)),
            S3DVertex2TCoords(core::vector3df(x0, y1, z), core::vector3df(0, 0, -1), c, core::vector2df(0, 0),
                              core::vector2df(0, 0)),
            S3DVertex2TCoords(core::vector3df(x1, y1, z), core::vector3df(0, 0, -1), c, core::vector2df(1, 0),
                              core::vector2df(1, 0)),
            S3DVertex2TCoords(core::vector3df(x1, y0, z), core::vector3df(0, 0, -1), c, core::vector2df(1, 1),
                              core::vector2df(1, 1))};
        const u16 indices[6] = {0, 1, 2, 0, 2, 3};
        driver->setCurrentMaterial(m);
        driver->drawPrimitives(v, 4, indices, 2, EVT_2TCOORDS, EPT_TRIANGLES, EIT_16BIT);
    }

    io::IFileSystem* files = nullptr;
};

TEST_F(GLSceneTest, CompositeSceneMatchesTheReference)
{
    driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, false);
    ITexture* checker = texture("checker", 8, [](u32 x, u32 y) {
        // Squares of two by two texels: (0, 0) gives 0 and is blue, (2, 0) gives 1 and is light
        // grey.
        return ((x / 2 + y / 2) % 2) ? SColor(255, 230, 230, 230) : SColor(255, 60, 90, 200);
    });
    ITexture* light = texture("lightmap", 8, [](u32 x, u32) {
        // Brightness rises from 40 in the first column to 180 in the last.
        const u32 v = 40 + x * 20;
        return SColor(255, v, v, 128);
    });
    // Alpha grows from 31 to 7 * 32 + 31 = 255 across the texture, so the quad runs from nearly
    // clear to solid.
    ITexture* fade = texture("fade", 8, [](u32 x, u32 y) { return SColor(x * 32 + 31, 255, 120 + y * 16, 0); });
    ITexture* target = driver->addRenderTargetTexture(core::size2du(32, 32), "scene target");
    ASSERT_TRUE(checker && light && fade && target);

    driver->beginFrame(true, true, SColor(255, 30, 30, 40), nullptr, nullptr);
    // The render target: a four-colour rectangle with a white frame.
    driver->setRenderTargetTexture(target, true, true, SColor(255, 255, 255, 255));
    driver->drawRect(core::recti(2, 2, 30, 30), SColor(255, 255, 0, 0), SColor(255, 0, 255, 0),
                     SColor(255, 0, 0, 255), SColor(255, 255, 255, 0), nullptr);
    // Returns to the window without clearing, which keeps the background that beginFrame laid
    // down.
    driver->setRenderTargetTexture(nullptr, false, false, SColor(0));

    for (ETransformationState s : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD})
        driver->setMatrix(s, core::matrix4());
    driver->setAmbient(SColorf(0.2f, 0.2f, 0.2f));
    SLight sun;
    sun.LightType = ELT_DIRECTIONAL;
    // The light travels mainly along +z and so meets the normals of the quads head on, a little
    // from the side.
    sun.Direction = core::vector3df(0.3f, 0, 1);
    sun.DiffuseColor = SColorf(1.0f, 0.9f, 0.7f);
    driver->addLight(sun);
    driver->setFogParameters(SColor(255, 128, 128, 160), true, 0.0f, 1.0f, 0.01f, true, false);
    // Fog as each material asks, not forced off for all.
    driver->setFogOverride(false, false);

    SMaterial lit;
    lit.Lighting = true;
    lit.BackfaceCulling = false;
    lit.setLayerTexture(0, target);
    // The four quads fill one quarter of the view each, with a gap between them. They never
    // overlap, so neither their depths nor their order affect one another.
    quad(lit, -0.9f, 0.05f, -0.05f, 0.9f, 0.2f, SColor(255, 255, 255, 255));

    SMaterial lightmap;
    lightmap.Type = EMT_LIGHTMAP_M2;
    lightmap.Lighting = false;
    lightmap.BackfaceCulling = false;
    lightmap.setLayerTexture(0, checker);
    lightmap.setLayerTexture(1, light);
    quad(lightmap, 0.05f, 0.05f, 0.9f, 0.9f, 0.2f, SColor(255, 255, 255, 255));

    SMaterial fogged;
    fogged.Type = EMT_TRANS_ALPHACH;
    fogged.Lighting = false;
    // Of the materials here this one alone switches fog on, so the fog set up above is tested on
    // this quad.
    fogged.FogEnable = true;
    fogged.BackfaceCulling = false;
    fogged.setLayerTexture(0, fade);
    quad(fogged, -0.9f, -0.9f, -0.05f, -0.05f, 0.6f, SColor(255, 255, 255, 255));

    SMaterial added;
    added.Type = EMT_TRANS_ADD;
    added.Lighting = false;
    added.BackfaceCulling = false;
    added.setLayerTexture(0, checker);
    quad(added, 0.05f, -0.9f, 0.9f, -0.05f, 0.4f, SColor(255, 120, 60, 60));

    // The 2D overlay.
    driver->drawRect(SColor(128, 0, 0, 0), core::recti(0, 56, 64, 64), nullptr);
    driver->drawImage(checker, core::position2di(2, 57), core::recti(0, 0, 6, 6), nullptr, SColor(255, 255, 255, 255),
                      false, false);
    driver->drawLine2D(core::position2di(10, 60), core::position2di(62, 60), SColor(255, 255, 200, 0));

    // The picture is taken while the frame is still open.
    IImage* shot = capture();
    ASSERT_NE(shot, nullptr);
    driver->endFrame();

    const std::string written = std::string(ULX_BINARY_DIR) + "/opengl_composite_scene.png";
    // Saved before any comparison, so the picture is there to look at when the test fails.
    EXPECT_TRUE(driver->saveImage(shot, written.c_str(), 0));
    const std::string golden = std::string(ULX_SOURCE_DIR) + "/tests/golden/opengl/composite_scene.png";
    // Only the presence of the variable counts; even a value of 0 rewrites the reference. The
    // comparison below then reads back the picture just written.
    if (std::getenv("ULX_UPDATE_GOLDEN")) {
        ASSERT_TRUE(driver->saveImage(shot, golden.c_str(), 0));
    }

    IImage* reference = driver->loadImage(golden.c_str());
    ASSERT_NE(reference, nullptr) << golden;
    // Checked before the pixels, since two pictures of unequal size have no matching positions.
    ASSERT_EQ(reference->size(), shot->size());
    // Within 6 of 255 per channel everywhere but at most 1% of the pixels
    // (edges may round to the other side on another llvmpipe build).
    pixeltest::Tolerance tolerance;
    tolerance.maxChannel = 6;
    // Whole-number division: a picture of 64 by 64 allows 40 pixels.
    tolerance.maxPixelsOff = W * H / 100;
    // A mean difference of bytes cannot exceed 255, so this limit never decides the result.
    tolerance.maxMean = 255.0;
    tolerance.compareAlpha = false;
    EXPECT_TRUE(pixeltest::imagesMatch("opengl_composite_scene", shot, reference, tolerance)) << "see " << written;
    reference->releaseReference();
    shot->releaseReference();
}

} // namespace
} // namespace ulx::video
