// Bit-exact pictures of whole Tessel driver frames (pipeline and shaders) on
// a 64 × 64 back buffer, against PNGs in tests/golden/software/. Matrices
// are literal (rotations from Pythagorean triples), so no maths library
// rounding takes part. tools/update_software_goldens.sh writes them again.

#include "TesselDriverKit.h"

#include "support/LiteralGeometry.h"
#include "support/PixelTestKit.h"
#include "video/EMaterialTypes.h"

#include <vector>

namespace ulx::tesseltest {
namespace {

namespace textures = pixeltest::textures;
using pixeltest::cube;
using pixeltest::perspective;

// Each test draws into a fresh driver whose frame SetUp has already begun. The frame is never
// ended: matchesGolden reads the back buffer directly, which is why the driver can be made without
// a presenter. Pixels no draw touches keep the clear colour 0xff202830, so it is part of the
// pictures.
struct TesselGoldenFrame : ::testing::Test
{
    void SetUp() override
    {
        driver = static_cast<CTesselVideoDriver*>(makeTesselVideoDriver(core::size2du(64, 64), false, nullptr, nullptr));
        driver->beginFrame(true, true, SColor(0xff202830), nullptr, nullptr);
    }
    void TearDown() override { driver->releaseReference(); }

    // Takes over the caller's reference to image, so a freshly made image can be passed inline and
    // must not be used afterwards. The tests do not release the returned texture.
    CSoftwareTexture2* texture(CImage* image, bool mips = true)
    {
        // Set from mips on each call, before the texture is added, so a texture made without mips
        // does not pass that setting on to the next one.
        driver->setTextureFlag(0x10, mips);
        // Names repeat after four textures: a fifth in the same test would be called "a" again.
        ITexture* t = driver->addTextureFromImage(names[used++ % 4], image);
        image->releaseReference();
        return static_cast<CSoftwareTexture2*>(t);
    }

    CTesselVideoDriver* driver = nullptr;
    const char* names[4] = {"a", "b", "c", "d"};
    u32 used = 0;
};

TEST_F(TesselGoldenFrame, LitTexturedCubeCrossingTheNearPlane)
{
    CSoftwareTexture2* t = texture(textures::checker(32, 32, 4, SColor(0xfff0d060), SColor(0xff3060c0)));
    SMaterial m;
    setLayer(m, 0, t);
    // The near plane cuts the box open, so the far faces are seen from inside and must not be
    // culled.
    m.BackfaceCulling = false;
    m.Ambient = 0xff404040;
    // The world matrix scales y by 0.4 and z by 3, so transformed normals would not have unit
    // length for the lighting.
    m.NormalizeNormals = true;
    driver->setCurrentMaterial(m);
    driver->setAmbient(SColorf(0.1f, 0.1f, 0.1f, 0.0f));
    driver->setMatrix(ETS_PROJECTION, perspective());
    core::matrix4 view;
    // A long box below the eye, from eye z 0.25 (before the near plane at
    // 10/19) out to 4.75, turned about y (0.96, 0.28).
    view[12] = 0.3f;
    view[13] = -0.6f;
    view[14] = 2.5f;
    driver->setMatrix(ETS_VIEW, view);
    SLight light;
    light.Position = core::vector3df(-0.8f, 0.9f, 0.0f);
    light.Attenuation = core::vector3df(0.2f, 0.1f, 0.02f);
    light.AmbientColor = SColorf(0.2f, 0.2f, 0.2f, 0.0f);
    light.DiffuseColor = SColorf(1.0f, 0.9f, 0.8f, 1.0f);
    driver->addLight(light);
    core::matrix4 world;
    // Elements 0 and 2 hold the turned x axis, 8 and 10 the z axis stretched three times. The turn
    // itself is exact: 0.96² + 0.28² = 1.
    world[0] = 0.96f;
    world[8] = 0.28f * 3.0f;
    world[2] = -0.28f;
    world[10] = 0.96f * 3.0f;
    world[5] = 0.4f;
    driver->setMatrix(ETS_WORLD, world);
    std::vector<S3DVertex2TCoords> v;
    std::vector<u16> idx;
    cube(v, idx, 0.75f);
    // Copying to S3DVertex drops the second coordinate set and gives the array the stride of the
    // standard vertex, so this draw takes that vertex type's path.
    std::vector<S3DVertex> standard(v.begin(), v.end());
    driver->drawTriangles(standard.data(), static_cast<u32>(standard.size()), idx.data(), 12);
    EXPECT_TRUE(pixeltest::matchesGolden("software/driver_lit_cube_near_plane.png", driver->backBufferImage()));
}

TEST_F(TesselGoldenFrame, LightmappedQuadOnTwoCoordinateVertices)
{
    CSoftwareTexture2* base = texture(textures::checker(16, 16, 2, SColor(0xffe0e0e0), SColor(0xff905030)));
    CSoftwareTexture2* lights = texture(textures::gradient(16, 16, 200), false);
    SMaterial m;
    m.Type = EMT_LIGHTMAP_M2;
    m.Lighting = false;
    setLayer(m, 0, base);
    setLayer(m, 1, lights);
    driver->setCurrentMaterial(m);
    // Stops before drawing if the material selects another shader, so a wrong choice is reported
    // as such and not as a picture mismatch.
    ASSERT_EQ(driver->currentShaderIndex(), 13);
    // The base layer's coordinates run to 2 while the lightmap's run to 1, so mixing up the two
    // sets changes the picture. The sides are slanted, so edges cross pixels at varying offsets.
    const S3DVertex2TCoords v[4] = {
        S3DVertex2TCoords(core::vector3df(-0.9f, -0.8f, 0.5f), {}, 0xffffffff, {0, 2}, {0, 1}),
        S3DVertex2TCoords(core::vector3df(-0.7f, 0.9f, 0.5f), {}, 0xffffffff, {0, 0}, {0, 0}),
        S3DVertex2TCoords(core::vector3df(0.9f, 0.7f, 0.5f), {}, 0xffffffff, {2, 0}, {1, 0}),
        S3DVertex2TCoords(core::vector3df(0.8f, -0.9f, 0.5f), {}, 0xffffffff, {2, 2}, {1, 1})};
    const u16 idx[6] = {0, 1, 2, 0, 2, 3};
    driver->drawTriangles(v, 4, idx, 2);
    EXPECT_TRUE(pixeltest::matchesGolden("software/driver_lightmap_quad.png", driver->backBufferImage()));
}

// All the quads lie at z 0.5, so draw order decides what each blends over, and the opaque floor
// has to come first. One material is edited step by step and must be set on the driver again
// before the next draw.
TEST_F(TesselGoldenFrame, TransparentLayers)
{
    CSoftwareTexture2* floor = texture(textures::checker(16, 16, 4, SColor(0xff808080), SColor(0xff404040)));
    CSoftwareTexture2* glow = texture(textures::gradient(16, 16, 255));
    // Alpha falls off from the centre column.
    CSoftwareTexture2* fade = texture(textures::make(16, 16, [](u32 x, u32) {
        // d is 1 at columns 7 and 8 and rises to 8 at columns 0 and 15, so alpha runs from 225
        // down to 15 and cannot wrap below zero.
        const u32 d = x < 8 ? 8 - x : x - 7;
        return SColor(255 - d * 30, 255, 64, 32);
    }));
    // Draws with the material current at the time of the call. Texture v is 0 at y1 and 1 at y0.
    const auto quad = [&](f32 x0, f32 y0, f32 x1, f32 y1, SColor c) {
        const S3DVertex v[4] = {vertexAt(x0, y0, 0.5f, c, 0, 1), vertexAt(x0, y1, 0.5f, c, 0, 0),
                                vertexAt(x1, y1, 0.5f, c, 1, 0), vertexAt(x1, y0, 0.5f, c, 1, 1)};
        const u16 idx[6] = {0, 1, 2, 0, 2, 3};
        driver->drawTriangles(v, 4, idx, 2);
    };
    SMaterial m = plainMaterial();
    setLayer(m, 0, floor);
    driver->setCurrentMaterial(m);
    quad(-1, -1, 1, 1, 0xffffffff);

    m.Type = EMT_TRANS_ADD;
    setLayer(m, 0, glow);
    driver->setCurrentMaterial(m);
    quad(-0.9f, 0.1f, -0.1f, 0.9f, 0xffffffff);

    m.Type = EMT_TRANS_ALPHACH;
    // A quarter of 255 is about 64, which falls between the texture's alphas of 75 (d = 6) and 45
    // (d = 7).
    m.Param1 = 0.25f;
    setLayer(m, 0, fade);
    driver->setCurrentMaterial(m);
    quad(0.1f, 0.1f, 0.9f, 0.9f, 0xffffffff);

    m.Type = EMT_TRANS_VERTEX_ALPHA;
    setLayer(m, 0, glow);
    driver->setCurrentMaterial(m);
    // Written out because quad gives all four corners one colour; here alpha and colour both rise
    // from zero at y -0.9 to full at -0.1.
    const S3DVertex v[4] = {vertexAt(-0.9f, -0.9f, 0.5f, 0x00000000, 0, 1), vertexAt(-0.9f, -0.1f, 0.5f, 0xffffffff, 0, 0),
                            vertexAt(0.9f, -0.1f, 0.5f, 0xffffffff, 1, 0), vertexAt(0.9f, -0.9f, 0.5f, 0x00000000, 1, 1)};
    const u16 idx[6] = {0, 1, 2, 0, 2, 3};
    driver->drawTriangles(v, 4, idx, 2);
    EXPECT_TRUE(pixeltest::matchesGolden("software/driver_transparent_layers.png", driver->backBufferImage()));
}

TEST_F(TesselGoldenFrame, Wireframe)
{
    CSoftwareTexture2* t = texture(textures::solid(8, 8, SColor(0xffffffff)));
    SMaterial m;
    m.Wireframe = true;
    m.BackfaceCulling = false;
    m.Lighting = false;
    setLayer(m, 0, t);
    driver->setCurrentMaterial(m);
    ASSERT_EQ(driver->currentShaderIndex(), 7);
    driver->setMatrix(ETS_PROJECTION, perspective());
    core::matrix4 view;
    view[14] = 3.0f;
    driver->setMatrix(ETS_VIEW, view);
    core::matrix4 ry;
    // x becomes 0.8x - 0.6z, z becomes 0.6x + 0.8z and y becomes 0.96y - 0.28z, so height also
    // shifts with depth.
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
    // Red and blue peak at 0xf0, so neither spills into the next channel. Vertex 8, for example,
    // gets red 0x60 and blue 0x28, giving 0xff60c028.
    for (size_t i = 0; i < v.size(); ++i)
        v[i].color = SColor(0xff000000 | (0x30 * (i % 6)) << 16 | 0xc0 << 8 | (0x28 * (i % 7)));
    driver->drawTriangles(v.data(), static_cast<u32>(v.size()), idx.data(), 12);
    // And 3D lines of the axes.
    driver->drawLine3D(core::vector3df(0, 0, 0), core::vector3df(1.5f, 0, 0), SColor(0xffff4040));
    driver->drawLine3D(core::vector3df(0, 0, 0), core::vector3df(0, 1.5f, 0), SColor(0xff40ff40));
    EXPECT_TRUE(pixeltest::matchesGolden("software/driver_wireframe.png", driver->backBufferImage()));
}

TEST_F(TesselGoldenFrame, RenderToTextureReusedAsTexture)
{
    ITexture* rt = driver->addRenderTargetTexture(core::size2du(32, 32), "scene");
    ASSERT_TRUE(driver->setRenderTargetTexture(rt, true, true, SColor(0xff102040)));
    SMaterial m = plainMaterial();
    driver->setCurrentMaterial(m);
    const S3DVertex tri[3] = {vertexAt(-0.8f, -0.8f, 0.5f, 0xffff0000), vertexAt(0.0f, 0.8f, 0.5f, 0xff00ff00),
                              vertexAt(0.8f, -0.8f, 0.5f, 0xff0000ff)};
    const u16 t3[3] = {0, 1, 2};
    driver->drawTriangles(tri, 3, t3, 1);
    // Coordinates are pixels of the 32 × 32 target. Alpha 0xc0 lets about a quarter of what lies
    // beneath show through.
    driver->drawRect(core::recti(2, 2, 12, 8), 0xc0ffffff, 0xc0ffff00, 0xc000ffff, 0xc0ff00ff, nullptr);
    // The texture must stop being the target before it is sampled. The back buffer keeps the
    // colour from SetUp, as its clear is not requested here.
    ASSERT_TRUE(driver->setRenderTargetTexture(nullptr, false, true, 0));

    setLayer(m, 0, rt);
    driver->setCurrentMaterial(m);
    const S3DVertex v[4] = {vertexAt(-0.9f, -0.6f, 0.5f, 0xffffffff, 0, 1), vertexAt(-0.6f, 0.9f, 0.5f, 0xffffffff, 0, 0),
                            vertexAt(0.9f, 0.6f, 0.5f, 0xffffffff, 1, 0), vertexAt(0.6f, -0.9f, 0.5f, 0xffffffff, 1, 1)};
    const u16 idx[6] = {0, 1, 2, 0, 2, 3};
    driver->drawTriangles(v, 4, idx, 2);
    EXPECT_TRUE(pixeltest::matchesGolden("software/driver_render_to_texture.png", driver->backBufferImage()));
}

TEST_F(TesselGoldenFrame, TwoDImagesRectanglesAndLines)
{
    CSoftwareTexture2* image = texture(textures::gradient(16, 16, 128), false);
    // Every third diagonal has alpha 0, the rest 200.
    CSoftwareTexture2* cutout = texture(textures::make(12, 12, [](u32 x, u32 y) {
        return SColor((x + y) % 3 == 0 ? 0 : 200, 255, 255, 255);
    }), false);
    driver->drawImage(image, core::position2di(2, 2), core::recti(0, 0, 16, 16), nullptr, 0xffffffff, false, false);
    const core::recti clip(0, 0, 40, 30);
    // The 12 × 12 source would cover x 30 to 42 and y 20 to 32; the clip cuts two columns and two
    // rows, leaving 10 × 10.
    driver->drawImage(image, core::position2di(30, 20), core::recti(4, 4, 16, 16), &clip, 0xffffffff, false, false);
    driver->drawImage(cutout, core::position2di(44, 4), core::recti(0, 0, 12, 12), nullptr, 0xff80ff80, true, false);
    driver->drawRect(SColor(0xffc04040), core::recti(4, 40, 20, 60), nullptr);
    // Overlaps the opaque rectangle at x 12 to 20, y 40 to 50, so it blends over both that and the
    // background.
    driver->drawRect(SColor(0x804040ff), core::recti(12, 34, 28, 50), nullptr);
    driver->drawRect(core::recti(34, 40, 62, 62), 0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff, nullptr);
    driver->drawLine2D(core::position2di(0, 63), core::position2di(63, 30), SColor(0xffffff00));
    // Crosses the yellow line near y 32, so swapping the two draws would change the picture.
    driver->drawLine2D(core::position2di(60, 0), core::position2di(60, 36), SColor(0x80ffffff));
    // Dots at x 22, 24 and so on to 36: the first four fall on the background, the last four on
    // the clipped image.
    for (s32 i = 0; i < 8; ++i)
        driver->plotPixel(core::position2di(22 + 2 * i, 24), SColor(0xffffffff));
    EXPECT_TRUE(pixeltest::matchesGolden("software/driver_2d.png", driver->backBufferImage()));
}

} // namespace
} // namespace ulx::tesseltest
