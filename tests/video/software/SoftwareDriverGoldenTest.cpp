// Bit-exact pictures of whole simple software driver frames on a 64 × 64
// back buffer: the Tessel driver's golden scenes drawn by this driver (no
// lighting, no blending but the saturated add, whole-triangle culling),
// against PNGs in tests/golden/software/. Matrices are literal, so no maths
// library rounding takes part. tools/update_software_goldens.sh writes them
// again; look at each new one before committing it.

#include "support/LiteralGeometry.h"
#include "support/PixelTestKit.h"
#include "video/EMaterialTypes.h"
#include "video/SLight.h"
#include "video/software/CSoftwareDriver.h"
#include "video/software/CSoftwareTexture.h"

#include <gtest/gtest.h>

#include <vector>

namespace ulx::video {
namespace {

namespace textures = pixeltest::textures;
using pixeltest::cube;
using pixeltest::perspective;

// Each scene starts from a fresh driver whose frame has already begun and been cleared, sets
// materials and matrices, draws, and then hands the back buffer to matches(). No scene ends the
// frame: the comparison reads the back buffer directly, so no presenter is needed. Renderer
// indices are asserted before drawing where the scene is about a certain renderer, so a wrong
// choice shows up as a number before it shows up as a picture. The driver owns the textures, and
// the test holds one reference to the driver, given back in TearDown.
struct SimpleGoldenFrame : ::testing::Test
{
    void SetUp() override
    {
        // The downcast gives the tests triangleRendererIndex() and backBuffer() of the concrete
        // driver.
        driver = static_cast<CSoftwareDriver*>(makeSoftwareDriver(core::size2du(64, 64), false, nullptr, nullptr));
        driver->beginFrame(true, true, SColor(0xff202830), nullptr, nullptr);
    }
    void TearDown() override { driver->releaseReference(); }

    // Takes over the caller's reference to the image: it is released here, so the usual argument
    // is a freshly made image that nobody uses afterwards. The returned texture is not released by
    // the scenes. Names go round a, b, c, d, so a fifth texture in one scene would be added under
    // "a" again; the scenes here add three at most.
    ITexture* texture(CImage* image)
    {
        ITexture* t = driver->addTextureFromImage(names[used++ % 4], image);
        image->releaseReference();
        return t;
    }

    ::testing::AssertionResult matches(const char* name) const
    {
        return pixeltest::matchesGolden(std::string("software/") + name, driver->backBuffer());
    }

    CSoftwareDriver* driver = nullptr;
    const char* names[4] = {"a", "b", "c", "d"};
    u32 used = 0;
};

S3DVertex vertexAt(f32 x, f32 y, f32 z, SColor c = 0xffffffff, f32 u = 0, f32 v = 0)
{
    return S3DVertex(x, y, z, 0, 0, -1, c, u, v);
}

// With no texture set this material leads to the untextured, vertex-coloured renderer; a scene
// that needs texels sets layer 0 on the copy it gets. Culling is off so that the winding of
// hand-written quads does not matter.
SMaterial plainMaterial()
{
    SMaterial m;
    m.Lighting = false;
    m.BackfaceCulling = false;
    return m;
}

TEST_F(SimpleGoldenFrame, TexturedCubeCrossingTheNearPlane)
{
    // Lighting is ignored; triangles with a corner before the near plane are
    // dropped whole.
    SMaterial m;
    m.setLayerTexture(0, texture(textures::checker(32, 32, 4, SColor(0xfff0d060), SColor(0xff3060c0))));
    m.BackfaceCulling = false;
    driver->setCurrentMaterial(m);
    ASSERT_EQ(driver->triangleRendererIndex(), 6u);
    driver->setMatrix(ETS_PROJECTION, perspective());
    core::matrix4 view;
    view[12] = 0.3f;
    view[13] = -0.6f;
    view[14] = 2.5f;
    driver->setMatrix(ETS_VIEW, view);
    SLight light;
    light.Position = core::vector3df(-0.8f, 0.9f, 0.0f);
    driver->addLight(light);
    // A turn about y with cosine 0.96 and sine 0.28 (0.9216 + 0.0784 = 1), combined with a scale
    // of 1, 0.4 and 3. The factor 3 sits in elements 8 and 10, so it stretches the cube along its
    // own z, towards and away from the viewer.
    core::matrix4 world;
    world[0] = 0.96f;
    world[8] = 0.28f * 3.0f;
    world[2] = -0.28f;
    world[10] = 0.96f * 3.0f;
    world[5] = 0.4f;
    driver->setMatrix(ETS_WORLD, world);
    std::vector<S3DVertex2TCoords> v;
    std::vector<u16> idx;
    cube(v, idx, 0.75f);
    // The copy keeps the standard part of each two-coordinate vertex, so this scene goes through
    // the drawTriangles() overload for the standard layout. The wireframe scene passes the same
    // kind of cube uncopied and covers the other layout.
    std::vector<S3DVertex> standard(v.begin(), v.end());
    driver->drawTriangles(standard.data(), static_cast<u32>(standard.size()), idx.data(), 12);
    EXPECT_TRUE(matches("simple_cube_near_plane.png"));
}

TEST_F(SimpleGoldenFrame, LightmappedQuadOnTwoCoordinateVertices)
{
    // Only the first layer and its coordinates are drawn.
    SMaterial m;
    m.Type = EMT_LIGHTMAP_M2;
    m.Lighting = false;
    m.setLayerTexture(0, texture(textures::checker(16, 16, 2, SColor(0xffe0e0e0), SColor(0xff905030))));
    m.setLayerTexture(1, texture(textures::gradient(16, 16, 200)));
    driver->setCurrentMaterial(m);
    ASSERT_EQ(driver->triangleRendererIndex(), 6u);
    // The first coordinates run from 0 to 2, so the checker repeats twice each way, while the
    // second run from 0 to 1. Sampling with the wrong set would show one repeat and fail the
    // comparison. The corners form no rectangle, which gives slanted edges, and their colours tint
    // the texels.
    const S3DVertex2TCoords v[4] = {
        S3DVertex2TCoords(core::vector3df(-0.9f, -0.8f, 0.5f), {}, 0xffffffff, {0, 2}, {0, 1}),
        S3DVertex2TCoords(core::vector3df(-0.7f, 0.9f, 0.5f), {}, 0xffc0c0ff, {0, 0}, {0, 0}),
        S3DVertex2TCoords(core::vector3df(0.9f, 0.7f, 0.5f), {}, 0xffffffff, {2, 0}, {1, 0}),
        S3DVertex2TCoords(core::vector3df(0.8f, -0.9f, 0.5f), {}, 0xffff8080, {2, 2}, {1, 1})};
    const u16 idx[6] = {0, 1, 2, 0, 2, 3};
    driver->drawTriangles(v, 4, idx, 2);
    EXPECT_TRUE(matches("simple_lightmap_quad.png"));
}

TEST_F(SimpleGoldenFrame, TransparentLayers)
{
    // The three transparent kinds all draw as the saturated add.
    ITexture* floor = texture(textures::checker(16, 16, 4, SColor(0xff808080), SColor(0xff404040)));
    ITexture* glow = texture(textures::gradient(16, 16, 255));
    ITexture* fade = texture(textures::make(16, 16, [](u32 x, u32) {
        // The distance d falls from 8 at x = 0 to 1 at x = 7 and climbs from 1 at x = 8 back to 8
        // at x = 15. Alpha is therefore 15 at the borders and 225 in the middle, and the
        // subtraction never goes below zero.
        const u32 d = x < 8 ? 8 - x : x - 7;
        return SColor(255 - d * 30, 255, 64, 32);
    }));
    // w = z, and corners scaled by z, so the depth 32767 / z varies while
    // the screen rectangles stay where x and y say.
    core::matrix4 projection;
    projection[11] = 1.0f;
    projection[15] = 0.0f;
    driver->setMatrix(ETS_PROJECTION, projection);
    // Scaling the corners by z cancels the later division by w = z: x0 = -0.5 at z = 4 becomes -2
    // and projects back to -0.5. Only the depth changes with z, to 32767 at 1, 16383 at 2 and 8191
    // at 4, and the larger value is the nearer one.
    const auto quad = [&](f32 x0, f32 y0, f32 x1, f32 y1, SColor c, f32 z) {
        x0 *= z;
        y0 *= z;
        x1 *= z;
        y1 *= z;
        const S3DVertex v[4] = {vertexAt(x0, y0, z, c, 0, 1), vertexAt(x0, y1, z, c, 0, 0),
                                vertexAt(x1, y1, z, c, 1, 0), vertexAt(x1, y0, z, c, 1, 1)};
        const u16 idx[6] = {0, 1, 2, 0, 2, 3};
        driver->drawTriangles(v, 4, idx, 2);
    };
    SMaterial m = plainMaterial();
    m.setLayerTexture(0, floor);
    driver->setCurrentMaterial(m);
    // The floor has to come first. It fills the screen and writes depth 16383, which the layers at
    // 32767 pass and the last quad at 8191 fails.
    quad(-1, -1, 1, 1, 0xffffffff, 2.0f);

    // Nearer than the floor: the add tests depth and never writes it.
    m.Type = EMT_TRANS_ADD;
    m.setLayerTexture(0, glow);
    driver->setCurrentMaterial(m);
    ASSERT_EQ(driver->triangleRendererIndex(), 9u);
    quad(-0.9f, 0.1f, -0.1f, 0.9f, 0xffffffff, 1.0f);

    m.Type = EMT_TRANS_ALPHACH;
    m.Param1 = 0.25f;
    m.setLayerTexture(0, fade);
    driver->setCurrentMaterial(m);
    quad(0.1f, 0.1f, 0.9f, 0.9f, 0xffffffff, 1.0f);

    m.Type = EMT_TRANS_VERTEX_ALPHA;
    m.setLayerTexture(0, glow);
    driver->setCurrentMaterial(m);
    // The vertex colour is zero in all four channels, so the picture pins what this kind makes of
    // a black, fully transparent vertex.
    quad(-0.9f, -0.9f, 0.9f, -0.1f, 0x00000000, 1.0f);
    // Farther than the floor: hidden.
    quad(-0.5f, -0.5f, 0.5f, 0.5f, 0xffffffff, 4.0f);
    EXPECT_TRUE(matches("simple_transparent_layers.png"));
}

TEST_F(SimpleGoldenFrame, Wireframe)
{
    SMaterial m;
    m.Wireframe = true;
    m.BackfaceCulling = false;
    m.Lighting = false;
    m.setLayerTexture(0, texture(textures::solid(8, 8, SColor(0xffffffff))));
    driver->setCurrentMaterial(m);
    ASSERT_EQ(driver->triangleRendererIndex(), 7u);
    driver->setMatrix(ETS_PROJECTION, perspective());
    core::matrix4 view;
    view[14] = 3.0f;
    driver->setMatrix(ETS_VIEW, view);
    // 0.8 and 0.6 are an exact cosine and sine (0.64 + 0.36 = 1). Elements 5 and 9 add y' = 0.96 y
    // - 0.28 z, a slant that separates front and back edges on the screen, so the matrix is not a
    // pure rotation.
    core::matrix4 ry;
    ry[0] = 0.8f;
    ry[8] = -0.6f;
    ry[2] = 0.6f;
    ry[10] = 0.8f;
    ry[5] = 0.96f;
    ry[9] = -0.28f;
    driver->setMatrix(ETS_WORLD, ry);
    std::vector<S3DVertex2TCoords> v;
    std::vector<u16> idx;
    cube(v, idx, 0.8f);
    // Red steps by 0x30 up to 0xf0 and blue by 0x28 up to 0xf0, so neither spills into the next
    // channel. The periods 6 and 7 repeat together only after 42 vertices.
    for (size_t i = 0; i < v.size(); ++i)
        v[i].color = SColor(0xff000000 | (0x30 * (i % 6)) << 16 | 0xc0 << 8 | (0x28 * (i % 7)));
    driver->drawTriangles(v.data(), static_cast<u32>(v.size()), idx.data(), 12);
    // 3D lines of the axes, as thin triangles in the line size.
    SMaterial lines = plainMaterial();
    // drawLine3D() has no width argument; the width comes from the current material, which is why
    // this one is set before the two calls.
    lines.StrokeWidth = 1.5f;
    driver->setCurrentMaterial(lines);
    driver->drawLine3D(core::vector3df(0, 0, 0.2f), core::vector3df(1.5f, 0, 0.2f), SColor(0xffff4040));
    driver->drawLine3D(core::vector3df(0.1f, 0, 0.2f), core::vector3df(0.1f, 1.5f, 0.2f), SColor(0xff40ff40));
    EXPECT_TRUE(matches("simple_wireframe.png"));
}

TEST_F(SimpleGoldenFrame, RenderToTextureReusedAsTexture)
{
    ITexture* rt = driver->addRenderTargetTexture(core::size2du(32, 32), "scene");
    ASSERT_TRUE(driver->setRenderTargetTexture(rt, true, true, SColor(0xff102040)));
    SMaterial m = plainMaterial();
    driver->setCurrentMaterial(m);
    const S3DVertex tri[3] = {vertexAt(-0.8f, -0.8f, 0.5f, 0xffff0000), vertexAt(0.0f, 0.8f, 0.5f, 0xff00ff00),
                              vertexAt(0.8f, -0.8f, 0.5f, 0xff0000ff)};
    const u16 t3[3] = {0, 1, 2};
    driver->drawTriangles(tri, 3, t3, 1);
    driver->drawRect(core::recti(2, 2, 12, 8), 0xc0ffffff, 0xc0ffff00, 0xc000ffff, 0xc0ff00ff, nullptr);
    // Leaves the render target before it is read as a texture. The background colour from SetUp is
    // kept, but depth is cleared: with the identity projection w is 1, so both the triangle and
    // the quad have depth 32767, and an equal depth does not pass the test.
    ASSERT_TRUE(driver->setRenderTargetTexture(nullptr, false, true, 0));

    m.setLayerTexture(0, rt);
    driver->setCurrentMaterial(m);
    const S3DVertex v[4] = {vertexAt(-0.9f, -0.6f, 0.5f, 0xffffffff, 0, 1), vertexAt(-0.6f, 0.9f, 0.5f, 0xffffffff, 0, 0),
                            vertexAt(0.9f, 0.6f, 0.5f, 0xffffffff, 1, 0), vertexAt(0.6f, -0.9f, 0.5f, 0xffffffff, 1, 1)};
    const u16 idx[6] = {0, 1, 2, 0, 2, 3};
    driver->drawTriangles(v, 4, idx, 2);
    EXPECT_TRUE(matches("simple_render_to_texture.png"));
}

TEST_F(SimpleGoldenFrame, TwoDImagesRectanglesAndLines)
{
    ITexture* image = texture(textures::gradient(16, 16, 128));
    ITexture* cutout = texture(textures::make(12, 12, [](u32 x, u32 y) {
        return SColor((x + y) % 3 == 0 ? 0 : 200, 255, 255, 255);
    }));
    driver->drawImage(image, core::position2di(2, 2), core::recti(0, 0, 16, 16), nullptr, 0xffffffff, false, false);
    const core::recti clip(0, 0, 40, 30);
    // The source is 12 x 12 and would cover columns 30 to 41 and rows 20 to 31. The clip rectangle
    // ends at 40 and 30, which leaves 10 x 10 pixels.
    driver->drawImage(image, core::position2di(30, 20), core::recti(4, 4, 16, 16), &clip, 0xffffffff, false, false);
    driver->drawImage(cutout, core::position2di(44, 4), core::recti(0, 0, 12, 12), nullptr, 0xff80ff80, true, false);
    driver->drawRect(SColor(0xffc04040), core::recti(4, 40, 20, 60), nullptr);
    // Overlaps the previous rectangle in columns 12 to 19 and rows 40 to 49, so the
    // half-transparent colour meets both the background and another rectangle.
    driver->drawRect(SColor(0x804040ff), core::recti(12, 34, 28, 50), nullptr);
    driver->drawRect(core::recti(34, 40, 62, 62), 0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff, nullptr);
    driver->drawLine2D(core::position2di(0, 63), core::position2di(63, 30), SColor(0xffffff00));
    driver->drawLine2D(core::position2di(60, 0), core::position2di(60, 36), SColor(0x80ffffff));
    // The dots stand at x = 22, 24 and so on to 36. The first four fall on the background, the
    // last four on the clipped image.
    for (s32 i = 0; i < 8; ++i)
        driver->plotPixel(core::position2di(22 + 2 * i, 24), SColor(0xffffffff));
    EXPECT_TRUE(matches("simple_2d.png"));
}

} // namespace
} // namespace ulx::video
