#pragma once
// Scenes made in code (matrices, lights, materials, meshes and textures) that
// replay into any IVideoDriver, so that the same frame can be drawn by the
// software drivers and by the OpenGL driver and the pictures compared.
// Header only: the program links video and the drivers it replays into.

#include "support/LiteralGeometry.h"
#include "support/PixelTestKit.h"
#include "video/EMaterialTypes.h"
#include "video/ETextureCreationFlag.h"
#include "video/IVideoDriver.h"
#include "video/S3DVertex.h"
#include "video/SLight.h"
#include "video/SMaterial.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace ulx::replay {

using namespace ulx::video;

struct STextureSpec
{
    std::string name;
    std::function<CImage*()> make; // a new image with one reference
};

// One batch of triangles: its material (textures named by index into the
// scene's list) and world matrix.
struct SDraw
{
    SMaterial material;
    s32 textures[2] = {-1, -1};
    core::matrix4 world;
    std::vector<S3DVertex2TCoords> vertices;
    std::vector<u16> indices;
    bool twoCoords = false; // drawn as two-coordinate vertices, else standard
};

struct SScene
{
    std::string name;
    SColor clear{0xff102030};
    core::matrix4 projection, view;
    std::vector<SLight> lights;
    SColorf ambient{0, 0, 0, 0};
    std::vector<STextureSpec> textures;
    std::vector<SDraw> draws;
    // Every quad parallel to the screen: the simple driver's affine spans
    // are then exact.
    bool screenParallel = false;
    // Only lighting, clipping and multi-texture materials make a scene the
    // simple driver cannot draw (it does none of them).
    bool simpleDraws = true;
    // Textured in strong perspective: the simple driver's affine spans bend
    // the texture, so only its coverage is compared.
    bool affineBends = false;
};

inline void PrintTo(const SScene& scene, std::ostream* out)
{
    *out << scene.name;
}

struct SReplayOptions
{
    // Added to every texture coordinate, in texels of the layer's texture,
    // through the layer's texture matrix.
    f32 texelShift = 0.0f;
    bool bilinear = true;
    // Clip x and y are scaled, then offset (times w), before the viewport:
    // lines the OpenGL pixel centres up with another rasteriser's samples.
    f32 clipScaleX = 1.0f, clipScaleY = 1.0f, clipOffsetX = 0.0f, clipOffsetY = 0.0f;
};

// Draws the scene as one frame (not ended); capture it before endFrame.
// Textures are made without mip maps and removed afterwards by the caller's
// driver release.
inline void replay(IVideoDriver* driver, const SScene& scene, const SReplayOptions& options = {})
{
    driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, false);
    driver->setTextureFlag(ETCF_ALWAYS_32_BIT, true);
    std::vector<ITexture*> made;
    for (const STextureSpec& spec : scene.textures) {
        CImage* image = spec.make();
        made.push_back(driver->addTextureFromImage((scene.name + "/" + spec.name).c_str(), image));
        image->releaseReference();
    }
    driver->beginFrame(true, true, scene.clear, nullptr, nullptr);
    driver->setAmbient(scene.ambient);
    driver->clearLights();
    core::matrix4 align;
    align[0] = options.clipScaleX;
    align[5] = options.clipScaleY;
    align[12] = options.clipOffsetX;
    align[13] = options.clipOffsetY;
    driver->setMatrix(ETS_PROJECTION, align * scene.projection);
    driver->setMatrix(ETS_VIEW, scene.view);
    for (const SLight& light : scene.lights)
        driver->addLight(light);
    for (const SDraw& draw : scene.draws) {
        SMaterial m = draw.material;
        for (u32 layer = 0; layer < 2; ++layer) {
            ITexture* t = draw.textures[layer] >= 0 ? made[static_cast<size_t>(draw.textures[layer])] : nullptr;
            m.setLayerTexture(layer, t);
            m.Layers[layer].BilinearFilter = options.bilinear;
            if (t && options.texelShift != 0.0f) {
                core::matrix4 shift;
                shift[8] = options.texelShift / static_cast<f32>(t->size().Width);
                shift[9] = options.texelShift / static_cast<f32>(t->size().Height);
                m.Layers[layer].setTextureMatrix(shift);
            }
        }
        driver->setCurrentMaterial(m);
        // The world last: eye-space matrices follow the material's lighting.
        driver->setMatrix(ETS_WORLD, draw.world);
        const u32 triangles = static_cast<u32>(draw.indices.size() / 3);
        if (draw.twoCoords) {
            driver->drawTriangles(draw.vertices.data(), static_cast<u32>(draw.vertices.size()), draw.indices.data(),
                                  triangles);
        } else {
            std::vector<S3DVertex> standard(draw.vertices.begin(), draw.vertices.end());
            driver->drawTriangles(standard.data(), static_cast<u32>(standard.size()), draw.indices.data(), triangles);
        }
    }
}

using pixeltest::perspective;

inline SMaterial unlit()
{
    SMaterial m;
    m.Lighting = false;
    m.BackfaceCulling = false;
    return m;
}

inline S3DVertex2TCoords vertex(f32 x, f32 y, f32 z, SColor c = 0xffffffff, f32 u = 0, f32 v = 0, f32 u1 = 0,
                                f32 v1 = 0)
{
    return S3DVertex2TCoords(core::vector3df(x, y, z), core::vector3df(0, 0, -1), c, core::vector2df(u, v),
                             core::vector2df(u1, v1));
}

// A quad over [x0, x1] × [y0, y1] at depth z, texture (0, 1) at (x0, y0).
inline void addQuad(SDraw& d, f32 x0, f32 y0, f32 x1, f32 y1, f32 z, SColor c = 0xffffffff)
{
    const u16 base = static_cast<u16>(d.vertices.size());
    d.vertices.push_back(vertex(x0, y0, z, c, 0, 1, 0, 1));
    d.vertices.push_back(vertex(x0, y1, z, c, 0, 0, 0, 0));
    d.vertices.push_back(vertex(x1, y1, z, c, 1, 0, 1, 0));
    d.vertices.push_back(vertex(x1, y0, z, c, 1, 1, 1, 1));
    for (u16 k : {0, 1, 2, 0, 2, 3})
        d.indices.push_back(static_cast<u16>(base + k));
}

// A cube's 24 vertices (4 per face, outward normals, wound so that the
// outside is the front) and 36 indices; face f gets colour faceColour(f).
inline void addCube(SDraw& d, f32 half, const std::function<SColor(u32)>& faceColour)
{
    for (u16 f = 0; f < 6; ++f) {
        const u32 axis = f / 2;
        const f32 sign = (f & 1) ? 1.0f : -1.0f;
        f32 n[3] = {0, 0, 0}, a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
        n[axis] = sign;
        a[(axis + 1) % 3] = 1;
        b[(axis + 2) % 3] = 1;
        const f32 corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        const u16 base = static_cast<u16>(d.vertices.size());
        for (const auto& c : corners) {
            const core::vector3df p((n[0] + a[0] * c[0] + b[0] * c[1]) * half,
                                    (n[1] + a[1] * c[0] + b[1] * c[1]) * half,
                                    (n[2] + a[2] * c[0] + b[2] * c[1]) * half);
            d.vertices.push_back(S3DVertex2TCoords(p, core::vector3df(n[0], n[1], n[2]), faceColour(f),
                                                   core::vector2df((c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f),
                                                   core::vector2df((c[0] + 1) * 0.25f, (c[1] + 1) * 0.25f)));
        }
        // (0, 1, 2) turns from a to b; for the negative faces that faces out
        // one way, for the positive ones the other.
        const bool flip = sign > 0;
        for (u16 k : {0, 1, 2, 0, 2, 3})
            d.indices.push_back(static_cast<u16>(base + k));
        if (flip)
            for (size_t i = d.indices.size() - 6; i < d.indices.size(); i += 3)
                std::swap(d.indices[i + 1], d.indices[i + 2]);
    }
}

namespace scenes {

namespace textures = pixeltest::textures;

// Colours whose 8-bit values are 5-bit values expanded (x << 3 | x >> 2),
// so that the 16-bit driver holds them exactly.
inline SColor exact5(u32 r, u32 g, u32 b)
{
    const auto e = [](u32 v) { return (v << 3) | (v >> 2); };
    return SColor(255, e(r), e(g), e(b));
}

// Untextured fan of six Gouraud triangles round the centre, screen-parallel.
inline SScene gouraudFan()
{
    SScene s;
    s.name = "gouraud_fan";
    s.screenParallel = true;
    SDraw d;
    d.material = unlit();
    d.vertices.push_back(vertex(0.05f, -0.02f, 0.5f, 0xffffffff));
    const f32 ring[7][2] = {{0.9f, 0.1f}, {0.4f, 0.85f}, {-0.5f, 0.8f}, {-0.92f, 0.0f},
                            {-0.45f, -0.8f}, {0.5f, -0.85f}, {0.9f, 0.1f}};
    const SColor colours[7] = {0xffff2020, 0xff20ff20, 0xff2020ff, 0xffffff20, 0xff20ffff, 0xffff20ff, 0xffff2020};
    for (u32 i = 0; i < 7; ++i)
        d.vertices.push_back(vertex(ring[i][0], ring[i][1], 0.5f, colours[i]));
    for (u16 i = 1; i <= 6; ++i)
        for (u16 k : {u16(0), i, u16(i + 1)})
            d.indices.push_back(k);
    s.draws.push_back(d);
    return s;
}

// A textured quad parallel to the screen, texels 8 pixels wide at 128 × 128,
// in colours the 16-bit driver keeps exactly.
inline SScene screenTexturedQuad()
{
    SScene s;
    s.name = "screen_textured_quad";
    s.screenParallel = true;
    s.textures.push_back({"cells", [] {
                              return textures::make(16, 16, [](u32 x, u32 y) {
                                  return exact5((x * 2) % 32, (y * 2) % 32, ((x + y) % 2) * 24);
                              });
                          }});
    SDraw d;
    d.material = unlit();
    d.textures[0] = 0;
    addQuad(d, -1.0f, -1.0f, 1.0f, 1.0f, 0.5f);
    s.draws.push_back(d);
    return s;
}

// A checker quad receding in depth under a perspective projection.
inline SScene perspectiveTexturedQuad()
{
    SScene s;
    s.name = "perspective_textured_quad";
    s.affineBends = true;
    s.projection = perspective();
    s.textures.push_back({"checker", [] {
                              return textures::checker(16, 16, 4, SColor(0xfff0d060), SColor(0xff3060c0));
                          }});
    SDraw d;
    d.material = unlit();
    d.textures[0] = 0;
    // A floor from eye z 1.5 to 6, below the eye.
    const u16 base = 0;
    d.vertices.push_back(vertex(-0.9f, -0.8f, 1.5f, 0xffffffff, 0, 2));
    d.vertices.push_back(vertex(-1.6f, -0.8f, 6.0f, 0xffffffff, 0, 0));
    d.vertices.push_back(vertex(1.6f, -0.8f, 6.0f, 0xffffffff, 2, 0));
    d.vertices.push_back(vertex(0.9f, -0.8f, 1.5f, 0xffffffff, 2, 2));
    // Tilt it up towards the camera: y also grows with depth.
    for (auto& v : d.vertices)
        v.position.Y += (v.position.Z - 1.5f) * 0.3f;
    for (u16 k : {0, 1, 2, 0, 2, 3})
        d.indices.push_back(static_cast<u16>(base + k));
    s.draws.push_back(d);
    return s;
}

// The textured box of the lit golden: lit by a point light, crossing the
// near plane, so it is clipped there.
inline SScene litCubeNearPlane()
{
    SScene s;
    s.name = "lit_cube_near_plane";
    s.simpleDraws = false;
    s.projection = perspective();
    s.view[12] = 0.3f;
    s.view[13] = -0.6f;
    s.view[14] = 2.5f;
    s.ambient = SColorf(0.1f, 0.1f, 0.1f, 0.0f);
    SLight light;
    light.Position = core::vector3df(-0.8f, 0.9f, 0.0f);
    light.Attenuation = core::vector3df(0.2f, 0.1f, 0.02f);
    light.AmbientColor = SColorf(0.2f, 0.2f, 0.2f, 0.0f);
    light.DiffuseColor = SColorf(1.0f, 0.9f, 0.8f, 1.0f);
    s.lights.push_back(light);
    s.textures.push_back({"checker", [] {
                              return textures::checker(32, 32, 4, SColor(0xfff0d060), SColor(0xff3060c0));
                          }});
    SDraw d;
    d.material.BackfaceCulling = false;
    d.material.NormalizeNormals = true;
    d.textures[0] = 0;
    d.world[0] = 0.96f;
    d.world[8] = 0.28f * 3.0f;
    d.world[2] = -0.28f;
    d.world[10] = 0.96f * 3.0f;
    d.world[5] = 0.4f;
    addCube(d, 0.75f, [](u32) { return SColor(0xffffffff); });
    s.draws.push_back(d);
    return s;
}

// A lit checker floor under a point light 0.4 above it whose attenuation is
// a scene light's (0, 1 / radius, 0), with a strong global ambient: the lit
// colour saturates round the light, so its clamp is compared too.
inline SScene litFloor()
{
    SScene s;
    s.name = "lit_floor";
    s.simpleDraws = false;
    s.projection = perspective();
    s.ambient = SColorf(0.35f, 0.35f, 0.4f, 1.0f);
    SLight light;
    light.Position = core::vector3df(-0.3f, -0.4f, 2.0f);
    light.Radius = 2.6f;
    light.Attenuation = core::vector3df(0, 1.0f / 2.6f, 0);
    light.DiffuseColor = SColorf(1.0f, 0.96f, 0.88f, 1.0f);
    s.lights.push_back(light);
    s.textures.push_back({"checker", [] {
                              return textures::checker(16, 16, 2, SColor(0xffd0d0e0), SColor(0xff404860));
                          }});
    SDraw d;
    d.material.BackfaceCulling = false;
    d.textures[0] = 0;
    const core::vector3df up(0, 1, 0);
    d.vertices = {S3DVertex2TCoords({-0.9f, -0.8f, 1.5f}, up, 0xffffffff, {0, 3}, {0, 0}),
                  S3DVertex2TCoords({-2.4f, -0.8f, 6.0f}, up, 0xffffffff, {0, 0}, {0, 0}),
                  S3DVertex2TCoords({2.4f, -0.8f, 6.0f}, up, 0xffffffff, {3, 0}, {0, 0}),
                  S3DVertex2TCoords({0.9f, -0.8f, 1.5f}, up, 0xffffffff, {3, 3}, {0, 0})};
    d.indices = {0, 1, 2, 0, 2, 3};
    s.draws.push_back(d);
    return s;
}

// A box of six flat-coloured faces with back-face culling, turned so that
// three faces show: culling and depth order on a closed mesh.
inline SScene culledCube()
{
    SScene s;
    s.name = "culled_cube";
    s.projection = perspective();
    s.view[14] = 3.0f;
    SDraw d;
    d.material = unlit();
    d.material.BackfaceCulling = true;
    // Turned about y (0.8, 0.6), then about x (0.96, 0.28).
    core::matrix4 ry, rx;
    ry[0] = 0.8f;
    ry[8] = 0.6f;
    ry[2] = -0.6f;
    ry[10] = 0.8f;
    rx[5] = 0.96f;
    rx[9] = -0.28f;
    rx[6] = 0.28f;
    rx[10] = 0.96f;
    d.world = rx * ry;
    const SColor faces[6] = {0xffe04040, 0xff40e040, 0xff4040e0, 0xffe0e040, 0xff40e0e0, 0xffe040e0};
    addCube(d, 0.8f, [&](u32 f) { return faces[f]; });
    s.draws.push_back(d);
    return s;
}

// A lightmap quad (material LIGHTMAP_M2) on two-coordinate vertices.
inline SScene lightmapQuad()
{
    SScene s;
    s.name = "lightmap_quad";
    s.simpleDraws = false;
    s.textures.push_back({"base", [] {
                              return textures::checker(16, 16, 2, SColor(0xffe0e0e0), SColor(0xff905030));
                          }});
    s.textures.push_back({"lights", [] { return textures::gradient(16, 16, 200); }});
    SDraw d;
    d.material = unlit();
    d.material.Type = EMT_LIGHTMAP_M2;
    d.textures[0] = 0;
    d.textures[1] = 1;
    d.twoCoords = true;
    d.vertices = {vertex(-0.9f, -0.8f, 0.5f, 0xffffffff, 0, 2, 0, 1), vertex(-0.7f, 0.9f, 0.5f, 0xffffffff, 0, 0, 0, 0),
                  vertex(0.9f, 0.7f, 0.5f, 0xffffffff, 2, 0, 1, 0), vertex(0.8f, -0.9f, 0.5f, 0xffffffff, 2, 2, 1, 1)};
    d.indices = {0, 1, 2, 0, 2, 3};
    s.draws.push_back(d);
    return s;
}

// Alpha-channel layers over a checker floor, overlapping. No alpha
// reference: the test's pass/fail line is a hard edge inside the quad, where
// half a pixel of placement shows in full (the reference is pinned by the
// table tests). (The additive and vertex-alpha
// layers of the transparent-layers golden are saturated sums in the Tessel
// shaders and blends in the OpenGL driver, by design: they are pinned by the
// table tests and goldens, not compared here.)
inline SScene alphaLayers()
{
    SScene s;
    s.name = "alpha_layers";
    s.simpleDraws = false;
    s.textures.push_back({"floor", [] {
                              return textures::checker(16, 16, 4, SColor(0xff808080), SColor(0xff404040));
                          }});
    s.textures.push_back({"fade", [] {
                              return textures::make(16, 16, [](u32 x, u32) {
                                  const u32 d = x < 8 ? 8 - x : x - 7;
                                  return SColor(255 - d * 30, 255, 64, 32);
                              });
                          }});
    s.textures.push_back({"veil", [] {
                              return textures::make(16, 16, [](u32 x, u32 y) {
                                  return SColor(40 + (x + y) * 6, 32, 96 + y * 8, 255);
                              });
                          }});
    SDraw floor;
    floor.material = unlit();
    floor.textures[0] = 0;
    addQuad(floor, -1, -1, 1, 1, 0.5f);
    SDraw cut;
    cut.material = unlit();
    cut.material.Type = EMT_TRANS_ALPHACH;
    cut.textures[0] = 1;
    addQuad(cut, -0.6f, -0.4f, 0.9f, 0.9f, 0.5f);
    SDraw veil;
    veil.material = unlit();
    veil.material.Type = EMT_TRANS_ALPHACH;
    veil.textures[0] = 2;
    addQuad(veil, -0.9f, -0.9f, 0.3f, 0.3f, 0.5f);
    s.draws = {floor, cut, veil};
    return s;
}

// Interpenetrating quads under a perspective projection: two planes tilted
// against each other in depth cross along a line, and a third lies behind
// both; every pixel is won by the nearer surface.
inline SScene depthOrder()
{
    SScene s;
    s.name = "depth_order";
    s.projection = perspective();
    SDraw back;
    back.material = unlit();
    addQuad(back, -2.0f, -2.0f, 2.0f, 2.0f, 4.0f, 0xff808080);
    SDraw a;
    a.material = unlit();
    // Depth grows to the right: 2 at x = -1.2, 3.4 at x = 1.2.
    a.vertices = {vertex(-1.2f, -1.0f, 2.0f, 0xffe03030), vertex(-1.2f, 0.6f, 2.0f, 0xffe03030),
                  vertex(1.2f, 0.6f, 3.4f, 0xffe03030), vertex(1.2f, -1.0f, 3.4f, 0xffe03030)};
    a.indices = {0, 1, 2, 0, 2, 3};
    SDraw b;
    b.material = unlit();
    // Depth falls to the right, and with y: they cross along a slanted line.
    b.vertices = {vertex(-1.2f, -0.6f, 3.6f, 0xff3030e0), vertex(-1.0f, 1.0f, 3.0f, 0xff3030e0),
                  vertex(1.1f, 1.0f, 1.8f, 0xff3030e0), vertex(1.0f, -0.6f, 2.4f, 0xff3030e0)};
    b.indices = {0, 1, 2, 0, 2, 3};
    // Drawn far to near and near to far, so order of drawing cannot decide.
    s.draws = {a, back, b};
    return s;
}

inline std::vector<SScene> all()
{
    return {gouraudFan(), screenTexturedQuad(), perspectiveTexturedQuad(), litCubeNearPlane(), litFloor(), culledCube(),
            lightmapQuad(), alphaLayers(), depthOrder()};
}

} // namespace scenes
} // namespace ulx::replay
