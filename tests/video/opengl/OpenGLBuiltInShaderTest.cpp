// The program renderers of the built-in material types on Mesa llvmpipe: a
// lit, textured quad against a CPU evaluation of the materials' formulas,
// the constant registers, the two-texture blend, the types without ARB
// programs, and the programs the renderers of one kind share.
//
// Pixels are compared within 4 of 255: llvmpipe interpolates in float but
// stores each texel and the result in eight bits.

#include "GLDrawingFixture.h"
#include "video/ETextureCreationFlag.h"
#include "video/IMaterialRenderer.h"
#include "video/S3DVertex.h"
#include "video/SLight.h"
#include "video/SMaterial.h"
#include "video/opengl/COpenGLBuiltInShaderRenderers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace ulx::video {
namespace {

using gltest::GLDrawingTest;
using core::vector3df;

constexpr u32 tolerance = 4;
// Side length of the square test textures. The wrap in nearest spells out the same 8, so the two
// must change together.
constexpr u32 texels = 8;

struct SRgb
{
    f32 r = 0, g = 0, b = 0;
};

SRgb operator*(SRgb a, SRgb b)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
SRgb operator*(f32 s, SRgb a)
{
    return {s * a.r, s * a.g, s * a.b};
}
SRgb operator+(SRgb a, SRgb b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
SRgb clamped(SRgb a)
{
    return {std::clamp(a.r, 0.0f, 1.0f), std::clamp(a.g, 0.0f, 1.0f), std::clamp(a.b, 0.0f, 1.0f)};
}

// Red depends on x alone and green on y alone, so no two of the 64 texels are alike and a wrong
// pick shows as a wrong colour. For x and y from 0 to 7 red runs from 30 to 205, green from 40 to
// 180 and blue from 200 down to 32, so nothing leaves the byte range.
SColor baseTexel(u32 x, u32 y)
{
    return SColor(255, 30 + 25 * x, 40 + 20 * y, 200 - 12 * (x + y));
}

// One tilted normal everywhere; its alpha is the parallax height.
const vector3df mapNormal = vector3df(0.25f, -0.15f, 0.95f).normalize();
constexpr u32 heightByte = 200;

SColor normalTexel()
{
    // Maps -1..1 to 0..255, the usual packing of a normal into a colour. The normalized X of about
    // 0.252 gives 0.626 * 255, which rounds to 160. The evaluation unpacks these bytes again and
    // does not use mapNormal itself, so the rounding is the same on both sides.
    const auto enc = [](f32 v) { return static_cast<u32>(std::lround((v * 0.5f + 0.5f) * 255.0f)); };
    return SColor(heightByte, enc(mapNormal.X), enc(mapNormal.Y), enc(mapNormal.Z));
}

// What a texel holds, as the fragment program reads it.
struct STexel
{
    SRgb rgb;
    f32 a = 1;
};

STexel toTexel(SColor c)
{
    return {{c.red() / 255.0f, c.green() / 255.0f, c.blue() / 255.0f}, c.alpha() / 255.0f};
}

// Nearest sampling with repeat; false when the coordinate lies so close to
// a texel edge that rounding may pick either texel.
bool nearest(f32 u, f32 v, u32& x, u32& y)
{
    // In texel units the whole part picks the texel and the fraction tells how near its edge is.
    // With u = 0.55, fu is 4.4 and texel 4 is taken; with u = 0.5, fu is 4.0 and the pixel is left
    // out.
    const f32 fu = u * texels, fv = v * texels;
    const f32 du = fu - std::floor(fu), dv = fv - std::floor(fv);
    if (du < 0.03f || du > 0.97f || dv < 0.03f || dv > 0.97f)
        return false;
    // The parallax shift can push a coordinate below 0, and % keeps the sign of its left side,
    // hence the added 8. For f = -0.4 the floor is -1, and (-1 + 8) % 8 gives texel 7.
    const auto wrap = [](f32 f) { return static_cast<u32>(((static_cast<s32>(std::floor(f)) % 8) + 8) % 8); };
    x = wrap(fu);
    y = wrap(fv);
    return true;
}

// Outputs of the vertex program for one vertex.
struct SVaryings
{
    // Clip coordinates serve as device coordinates without a division by w, which holds because
    // none of the scene's matrices is a perspective one.
    f32 ndcX = 0, ndcY = 0;
    f32 u = 0, v = 0;
    std::array<vector3df, 4> lightVector{}; // mapped to 0..1
    std::array<SRgb, 4> lightColour{};
    vector3df eye;                          // mapped to 0..1
};

// Plain linear weights are enough, since w is the same at all corners and no perspective
// correction enters. The vectors are mixed in their 0..1 form and not normalized again, just as
// evaluate then uses them.
SVaryings lerp3(const SVaryings& a, const SVaryings& b, const SVaryings& c, f32 wa, f32 wb, f32 wc)
{
    SVaryings o;
    o.u = wa * a.u + wb * b.u + wc * c.u;
    o.v = wa * a.v + wb * b.v + wc * c.v;
    for (u32 k = 0; k < 4; ++k) {
        o.lightVector[k] = a.lightVector[k] * wa + b.lightVector[k] * wb + c.lightVector[k] * wc;
        o.lightColour[k] = wa * a.lightColour[k] + wb * b.lightColour[k] + wc * c.lightColour[k];
    }
    o.eye = a.eye * wa + b.eye * wb + c.eye * wc;
    return o;
}

const SColor vertexColour(255, 255, 255, 255);

// The quad, the matrices, the lights and the CPU evaluation of the two
// program materials.
struct SLitQuad
{
    // The eye and light positions follow from these matrices, and drawScene hands the same ones to
    // the driver. A test may change them before drawing, as the register test does with view.
    core::matrix4 projection, view, world;
    std::vector<SLight> lights;
    SRgb ambient{0.1f, 0.05f, 0.15f};
    S3DVertexTangents vertices[4];

    SLitQuad()
    {
        // Depth is scaled so that the quad, which the view puts at z = 2, lands at 0.5 inside the
        // clip range. The element is written directly, so the identity flag has to be cleared by
        // hand to agree with it.
        projection.M[10] = 0.25f;
        projection.knownIdentity = false;
        view.setTranslation(vector3df(0, 0, 2));
        // The turn about z and the small offset keep the quad flat to the viewer but off the pixel
        // grid, so a world matrix applied wrongly or left out shows. The corners reach about 0.87
        // at most and stay on screen.
        world.setRotationRadians(vector3df(0, 0, 30.0f * 3.14159265f / 180.0f));
        world.setTranslation(vector3df(0.05f, -0.03f, 0));
        // The normal points to -Z, towards the eye, which is why the lights that light the quad
        // have a negative z. Texture v is 0 at the upper edge and so falls along the binormal.
        const vector3df n(0, 0, -1), t(1, 0, 0), b(0, 1, 0);
        vertices[0] = S3DVertexTangents(vector3df(-0.6f, -0.6f, 0), n, vertexColour, core::vector2df(0, 1), t, b);
        vertices[1] = S3DVertexTangents(vector3df(-0.6f, 0.6f, 0), n, vertexColour, core::vector2df(0, 0), t, b);
        vertices[2] = S3DVertexTangents(vector3df(0.6f, 0.6f, 0), n, vertexColour, core::vector2df(1, 0), t, b);
        vertices[3] = S3DVertexTangents(vector3df(0.6f, -0.6f, 0), n, vertexColour, core::vector2df(1, 1), t, b);
    }

    // The colour goes to the diffuse part alone, and the light type stays at its default unless
    // the caller sets it.
    static SLight point(vector3df position, f32 radius, SColorf colour)
    {
        SLight l;
        l.Position = position;
        l.Radius = radius;
        l.DiffuseColor = colour;
        return l;
    }

    // The lights in the slots the material fills: the point lights for the
    // normal map, lights 0 and 1 for parallax.
    std::vector<const SLight*> slots(bool normalMap) const
    {
        std::vector<const SLight*> out;
        for (size_t i = 0; i < lights.size(); ++i)
            if (normalMap ? lights[i].LightType == ELT_POINT : i < 2)
                out.push_back(&lights[i]);
        // Always gives a full set of slots: missing lights become null, which vertexProgram
        // replaces with a black one, and point lights past the fourth are cut off.
        out.resize(normalMap ? 4 : 2, nullptr);
        return out;
    }

    // CPU counterpart of the vertex programs. It yields the values at one corner, which evaluate
    // interpolates over the triangle. Both kinds share the light and eye calculation and differ
    // here only in the lights that fill the slots.
    SVaryings vertexProgram(const S3DVertexTangents& in, bool normalMap) const
    {
        SVaryings o;
        const core::matrix4 all = projection * view * world;
        vector3df clip;
        all.transformPointInto(clip, in.position);
        o.ndcX = clip.X;
        o.ndcY = clip.Y;
        o.u = in.texCoords.X;
        o.v = in.texCoords.Y;
        // Each component scaled by the sum of its world row.
        const vector3df scale(world.M[0] + world.M[4] + world.M[8], world.M[1] + world.M[5] + world.M[9],
                              world.M[2] + world.M[6] + world.M[10]);
        // This scales component by component and does not rotate. The tangent (1, 0, 0) becomes
        // (scale.X, 0, 0), so the light direction is built from l.X, l.Y and l.Z each multiplied
        // by its own factor, then normalized. A proper rotation here would give other light
        // directions and so other expected pixels.
        const vector3df n = in.normal * scale, t = in.tangent * scale, b = in.binormal * scale;
        vector3df w;
        world.transformPointInto(w, in.position);
        const auto tangentSpace = [&](vector3df to) {
            const vector3df l = to - w;
            return vector3df(t.dot(l), b.dot(l), n.dot(l)).normalize();
        };
        const std::vector<const SLight*> used = slots(normalMap);
        for (size_t k = 0; k < used.size(); ++k) {
            // Stands in for an unused slot. Its black colour adds nothing to the sum, and its
            // values equal the (0, 0, 0, 1) registers that the register test expects for such a
            // slot.
            const SLight empty = point(vector3df(0, 0, 0), 1, SColorf(0, 0, 0, 1));
            const SLight& light = used[k] ? *used[k] : empty;
            const vector3df l = light.Position - w;
            o.lightVector[k] = tangentSpace(light.Position) * 0.5f + vector3df(0.5f, 0.5f, 0.5f);
            // This equals radius divided by distance, so a light is brighter than its own colour
            // inside its radius. With radius 1.5 at distance 0.75 the factor is 2, and a colour of
            // 0.8 becomes 1.6 before the clamp.
            const f32 attenuation = 1.0f / std::sqrt(l.dot(l) / (light.Radius * light.Radius));
            const SRgb c{light.DiffuseColor.r, light.DiffuseColor.g, light.DiffuseColor.b};
            // The normal map clamps each colour to 1; the parallax colours
            // travel as vertex colours, which GL clamps.
            o.lightColour[k] = clamped(attenuation * c);
        }
        vector3df eyePosition;
        core::matrix4 inverse;
        // The eye is the origin of view space taken back to the world: a view translation of (0,
        // 0, 2) gives (0, 0, -2). Without an inverse the view matrix itself is applied to the
        // origin, which yields its translation.
        if (!view.computeInverse(inverse))
            inverse = view;
        inverse.transformPointInto(eyePosition, vector3df(0, 0, 0));
        vector3df e = tangentSpace(eyePosition);
        // Since v falls along the binormal, the negated Y makes a positive height move the sample
        // towards the eye in v, as X already does in u. The evaluation reads X and Y only.
        e.Y = -e.Y;
        e.Z = -e.Z;
        o.eye = e * 0.5f + vector3df(0.5f, 0.5f, 0.5f);
        return o;
    }

    // The expected colour of the pixel, or false when it is on an edge of
    // the quad or of a texel.
    bool evaluate(u32 px, u32 py, u32 width, u32 height, bool normalMap, f32 heightScale, SColor& out) const
    {
        // All four corners are worked out again for each pixel, which is slow but keeps the
        // evaluation free of stored state when a test changes the scene.
        SVaryings v[4];
        for (u32 i = 0; i < 4; ++i)
            v[i] = vertexProgram(vertices[i], normalMap);
        // Takes the centre of the pixel. Row 0 of the picture is the top, so y is turned round; at
        // a width of 64 the first column lies at 0.5 / 64 * 2 - 1 = -0.984.
        const f32 x = (static_cast<f32>(px) + 0.5f) / static_cast<f32>(width) * 2 - 1;
        const f32 y = 1 - (static_cast<f32>(py) + 0.5f) / static_cast<f32>(height) * 2;
        const auto weights = [&](const SVaryings& a, const SVaryings& b, const SVaryings& c, f32& wa, f32& wb,
                                 f32& wc) {
            // Barycentric weights: d is twice the signed area, and dividing by it cancels the
            // sign, so the winding does not matter. The point is inside when no weight is
            // negative.
            const f32 d = (b.ndcY - c.ndcY) * (a.ndcX - c.ndcX) + (c.ndcX - b.ndcX) * (a.ndcY - c.ndcY);
            wa = ((b.ndcY - c.ndcY) * (x - c.ndcX) + (c.ndcX - b.ndcX) * (y - c.ndcY)) / d;
            wb = ((c.ndcY - a.ndcY) * (x - c.ndcX) + (a.ndcX - c.ndcX) * (y - c.ndcY)) / d;
            wc = 1 - wa - wb;
            return wa >= 0 && wb >= 0 && wc >= 0;
        };
        f32 wa, wb, wc;
        SVaryings f;
        // The split along corners 0 and 2 must be the one in drawScene's indices. Light vectors
        // and colours are not linear over the quad, so the other diagonal would give other values
        // between the corners.
        if (weights(v[0], v[1], v[2], wa, wb, wc))
            f = lerp3(v[0], v[1], v[2], wa, wb, wc);
        else if (weights(v[0], v[2], v[3], wa, wb, wc))
            f = lerp3(v[0], v[2], v[3], wa, wb, wc);
        else
            return false;
        // Two pixels and more inside the quad.
        if (f.u < 0.04f || f.u > 0.96f || f.v < 0.04f || f.v > 0.96f)
            return false;

        const STexel normalMapTexel = toTexel(normalTexel());
        const auto unpack = [](SRgb c) { return vector3df(c.r * 2 - 1, c.g * 2 - 1, c.b * 2 - 1); };
        f32 u = f.u, w = f.v;
        if (!normalMap) {
            // The height byte 200 reads as 200 / 255 * 2 - 1 = 0.569; with a scale of 0.25, h is
            // 0.142. An eye component of 0.2 then shifts the coordinate by 0.028, about a quarter
            // of a texel.
            const f32 h = (normalMapTexel.a * 2 - 1) * heightScale;
            u += (f.eye.X * 2 - 1) * h;
            w += (f.eye.Y * 2 - 1) * h;
        }
        u32 tx, ty;
        // The edge test runs on the shifted coordinates, since those decide which base texel is
        // read.
        if (!nearest(u, w, tx, ty))
            return false;
        const SRgb base = toTexel(baseTexel(tx, ty)).rgb;
        const vector3df n = unpack(normalMapTexel.rgb);
        // Ambient light enters the normal map's sum only; parallax starts from black.
        SRgb sum = normalMap ? ambient : SRgb{};
        for (u32 k = 0; k < (normalMap ? 4u : 2u); ++k) {
            const vector3df l = f.lightVector[k] * 2 - vector3df(1, 1, 1);
            // Light from behind the mapped normal counts as 0, so it cannot darken what the other
            // lights add.
            sum = sum + std::clamp(l.dot(n), 0.0f, 1.0f) * f.lightColour[k];
        }
        const SRgb c = clamped(sum * base);
        const auto q = [](f32 value) { return static_cast<u32>(std::lround(value * 255.0f)); };
        out = SColor(255, q(c.r), q(c.g), q(c.b));
        return true;
    }
};

class GLBuiltInShaderTest : public GLDrawingTest
{
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        // The base set-up can end without a driver; there is nothing to prepare then.
        if (!driver)
            return;
        // Set before the textures are made. The evaluation knows the full-size texels alone, so
        // smaller levels must not come into play.
        driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, false);
        std::vector<SColor> pixels;
        for (u32 y = 0; y < texels; ++y)
            for (u32 x = 0; x < texels; ++x)
                pixels.push_back(baseTexel(x, y));
        baseMap = texture("base", pixels);
        // The same texel everywhere makes the normal and the height independent of where the map
        // is sampled, so evaluate has to watch the texel edges of the base map only.
        normalMap = texture("normals", std::vector<SColor>(texels * texels, normalTexel()));
    }

    template <class F>
    F entry(const char* name)
    {
        // The cast is unchecked: F must be the exact pointer type of the named function.
        return reinterpret_cast<F>(driver->Context->procAddress(name));
    }

    ITexture* texture(const char* name, const std::vector<SColor>& pixels)
    {
        IImage* image = imageOf(ECF_A8R8G8B8, texels, texels, pixels);
        ITexture* t = driver->addTextureFromImage(name, image);
        image->releaseReference();
        return t;
    }

    // Culling is off so that the winding plays no part, and both layers are unfiltered because the
    // evaluation picks a single texel.
    SMaterial material(s32 type, f32 param1 = 0) const
    {
        SMaterial m;
        m.Type = static_cast<EMaterialType>(type);
        m.Param1 = param1;
        m.BackfaceCulling = false;
        m.setLayerTexture(0, baseMap);
        m.setLayerTexture(1, normalMap);
        m.Layers[0].BilinearFilter = false;
        m.Layers[1].BilinearFilter = false;
        return m;
    }

    // Draws the quad of the scene; the frame stays open for reading back.
    void drawScene(const SLitQuad& scene, const SMaterial& m)
    {
        beginFrame(SColor(255, 0, 0, 0));
        // Lights are placed under the view matrix of the moment.
        driver->setMatrix(ETS_VIEW, scene.view);
        // Tests draw several times with one driver; without this the lights of earlier draws would
        // pile up and take the slots.
        driver->clearLights();
        for (const SLight& l : scene.lights)
            driver->addLight(l);
        driver->setAmbient(SColorf(scene.ambient.r, scene.ambient.g, scene.ambient.b, 1));
        driver->setMatrix(ETS_PROJECTION, scene.projection);
        driver->setMatrix(ETS_VIEW, scene.view);
        driver->setMatrix(ETS_WORLD, scene.world);
        // The material and the draw come last, when matrices, lights and ambient colour are in
        // place for the programs' registers. The caller reads what it needs and then ends the
        // frame.
        driver->setCurrentMaterial(m);
        const u16 indices[6] = {0, 1, 2, 0, 2, 3};
        driver->drawPrimitives(scene.vertices, 4, indices, 2, EVT_TANGENTS, EPT_TRIANGLES, EIT_16BIT);
    }

    // Pixels off the evaluation, and how many were compared.
    void compare(const SLitQuad& scene, bool normalMapFormulas, f32 heightScale, u32& off, u32& compared)
    {
        IImage* shot = capture();
        // A failed assertion leaves only this method. The callers start both counters at 0, so
        // their check on the number of compared pixels fails as well.
        ASSERT_NE(shot, nullptr);
        off = compared = 0;
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x) {
                SColor expected;
                if (!scene.evaluate(x, y, W, H, normalMapFormulas, heightScale, expected))
                    continue;
                ++compared;
                const SColor got = shot->getPixel(x, y);
                if (!near(got, expected, tolerance)) {
                    // Reports the first five pixels only; the rest are just counted, so one wrong
                    // formula does not flood the output.
                    if (off < 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << ": got " << std::hex << got.color
                                      << " expected " << expected.color << std::dec;
                    ++off;
                }
            }
        shot->releaseReference();
    }

    std::array<f32, 4> local(GLenum target, u32 index)
    {
        // The start value of -1 lets a read that writes nothing be told from a register holding
        // zeros. GL answers for the program bound to the target, so this belongs between drawScene
        // and endFrame.
        std::array<f32, 4> v{-1, -1, -1, -1};
        entry<PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC>("glGetProgramLocalParameterfvARB")(target, index, v.data());
        return v;
    }

    ITexture* baseMap = nullptr;
    ITexture* normalMap = nullptr;
};

TEST_F(GLBuiltInShaderTest, NormalMapMatchesItsFormulas)
{
    SLitQuad scene;
    scene.lights = {SLitQuad::point(vector3df(-0.5f, 0.3f, -0.6f), 0.8f, SColorf(1, 0.6f, 0.3f)),
                    SLitQuad::point(vector3df(0.6f, -0.4f, -0.4f), 0.7f, SColorf(0.3f, 0.5f, 1)),
                    // Close and wide: brighter than 1 before the clamp.
                    SLitQuad::point(vector3df(0, 0, -0.2f), 1.5f, SColorf(0.8f, 0.8f, 0.8f)),
                    SLitQuad::point(vector3df(0.3f, 0.5f, -1), 0.9f, SColorf(0.5f, 1, 0.5f))};
    for (s32 type : {EMT_NORMALMAP_SOLID}) {
        drawScene(scene, material(type));
        u32 off = 0, compared = 0;
        compare(scene, true, 0, off, compared);
        driver->endFrame();
        // Guards against a hollow pass: if evaluate turned down nearly every pixel, none would be
        // off.
        EXPECT_GT(compared, 1000u);
        EXPECT_EQ(off, 0u) << "of " << compared;
    }
}

TEST_F(GLBuiltInShaderTest, ParallaxMapMatchesItsFormulas)
{
    SLitQuad scene;
    // The spot type shows that parallax uses the light regardless of its type; the evaluation
    // treats it as a plain point light too.
    SLight spot = SLitQuad::point(vector3df(0.5f, 0.4f, -0.7f), 1.2f, SColorf(0.9f, 0.7f, 0.4f));
    spot.LightType = ELT_SPOT;
    scene.lights = {SLitQuad::point(vector3df(-0.4f, -0.3f, -0.5f), 0.9f, SColorf(0.4f, 0.8f, 1)), spot};
    for (f32 param1 : {0.25f, 0.0f}) {
        SCOPED_TRACE(param1);
        drawScene(scene, material(EMT_PARALLAXMAP_SOLID, param1));
        u32 off = 0, compared = 0;
        // A parameter of 0 must look like a scale of 0.02, so the second round is measured against
        // that value.
        compare(scene, false, param1 == 0 ? 0.02f : param1, off, compared);
        driver->endFrame();
        EXPECT_GT(compared, 1000u);
        EXPECT_EQ(off, 0u) << "of " << compared;
    }
}

TEST_F(GLBuiltInShaderTest, RegistersHoldWhatTheProgramsRead)
{
    SLitQuad scene;
    SLight spot = SLitQuad::point(vector3df(1, 2, 3), 2, SColorf(0.5f, 0.25f, 1));
    spot.LightType = ELT_SPOT;
    const SLight lamp = SLitQuad::point(vector3df(-1, -2, -3), 4, SColorf(1, 0.5f, 0.25f));
    scene.lights = {spot, lamp};
    using A = std::array<f32, 4>;
    // Registers are compared as the rows of the transposed matrices, the world matrix in 0 to 3
    // and the full product in 8 to 11. The comparison is exact, so the order of the
    // multiplications matters down to rounding.
    const core::matrix4 worldT = scene.world.transposed();
    const core::matrix4 allT = (scene.projection * scene.view * scene.world).transposed();
    const auto row = [](const core::matrix4& m, u32 r) { return A{m.M[4 * r], m.M[4 * r + 1], m.M[4 * r + 2],
                                                                  m.M[4 * r + 3]}; };
    const auto expectShared = [&] {
        for (u32 r = 0; r < 4; ++r) {
            EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, r), row(worldT, r)) << r;
            EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 8 + r), row(allT, r)) << r;
        }
    };
    const A empty{0, 0, 0, 1};

    // The normal map sees the point light only, in its first slot.
    drawScene(scene, material(EMT_NORMALMAP_SOLID));
    expectShared();
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 12), (A{-1, -2, -3, 1}));
    // The fourth component is one over the squared radius: radius 4 gives 1/16, and the spot's
    // radius 2 gives 0.25 further down. The colour is stored before any attenuation.
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 13), (A{1, 0.5f, 0.25f, 1.0f / 16}));
    for (u32 k = 1; k < 4; ++k) {
        EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 12 + 2 * k), empty) << k;
        EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 13 + 2 * k), empty) << k;
    }
    EXPECT_EQ(local(GL_FRAGMENT_PROGRAM_ARB, 4), (A{0.1f, 0.05f, 0.15f, 1}));
    driver->endFrame();

    // Parallax takes lights 0 and 1 whatever their type, and the eye.
    drawScene(scene, material(EMT_PARALLAXMAP_SOLID, 0.05f));
    expectShared();
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 12), (A{1, 2, 3, 1}));
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 13), (A{0.5f, 0.25f, 1, 0.25f}));
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 14), (A{-1, -2, -3, 1}));
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 15), (A{1, 0.5f, 0.25f, 1.0f / 16}));
    // The eye in world space, the opposite of the view translation (0, 0, 2).
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 16), (A{0, 0, -2, 1}));
    EXPECT_EQ(local(GL_FRAGMENT_PROGRAM_ARB, 0), (A{0.05f, 0.05f, 0.05f, 0.05f}));
    driver->endFrame();

    // Param1 0 stands for a height scale of 0.02.
    drawScene(scene, material(EMT_PARALLAXMAP_TRANS_ADD, 0));
    // The draw before used 0.05, so a value left over from it would show here.
    EXPECT_EQ(local(GL_FRAGMENT_PROGRAM_ARB, 0), (A{0.02f, 0.02f, 0.02f, 0.02f}));
    driver->endFrame();

    // A view that cannot be inverted gives its own translation as the eye.
    scene.view = core::matrix4();
    // With every element zero but the translation the determinant is 0, so no inverse exists.
    for (f32& e : scene.view.M)
        e = 0;
    scene.view.setTranslation(vector3df(4, 5, 6));
    drawScene(scene, material(EMT_PARALLAXMAP_SOLID, 0.05f));
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 16), (A{4, 5, 6, 1}));
    driver->endFrame();
}

TEST_F(GLBuiltInShaderTest, TwoTextureBlendFollowsTheVertexAlpha)
{
    const SColor c0(255, 200, 40, 100), c1(255, 20, 240, 60);
    ITexture* t0 = texture("first", std::vector<SColor>(texels * texels, c0));
    ITexture* t1 = texture("second", std::vector<SColor>(texels * texels, c1));
    // The ends show one texture alone, alpha 0 the first and alpha 255 the second; 128 shows the
    // mix.
    for (u32 alpha : {0u, 128u, 255u}) {
        SCOPED_TRACE(alpha);
        const SColor v(alpha, 255, 200, 128);
        // The quad covers the whole view under identity matrices, so each pixel must have the one
        // expected colour. The textures are uniform too, which makes filtering irrelevant.
        const S3DVertex quad[4] = {S3DVertex(-1, -1, 0, 0, 0, -1, v, 0, 1), S3DVertex(-1, 1, 0, 0, 0, -1, v, 0, 0),
                                   S3DVertex(1, 1, 0, 0, 0, -1, v, 1, 0), S3DVertex(1, -1, 0, 0, 0, -1, v, 1, 1)};
        const u16 indices[6] = {0, 1, 2, 0, 2, 3};
        SMaterial m;
        m.Type = EMT_VERTEX_ALPHA_TWO_TEXTURE_BLEND;
        m.Lighting = false;
        m.BackfaceCulling = false;
        m.setLayerTexture(0, t0);
        m.setLayerTexture(1, t1);
        beginFrame(SColor(255, 10, 20, 30));
        for (ETransformationState s : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD})
            driver->setMatrix(s, core::matrix4());
        driver->setCurrentMaterial(m);
        driver->drawPrimitives(quad, 4, indices, 2, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
        const f32 a = static_cast<f32>(alpha) / 255.0f;
        // Blends by alpha first, then multiplies by the vertex colour. At alpha 128 red is 20 *
        // 0.502 + 200 * 0.498 = 109.6, and with a vertex red of 255 the result is 110.
        const auto mix = [&](u32 first, u32 second, u32 vertex) {
            const f32 c = (static_cast<f32>(second) * a + static_cast<f32>(first) * (1 - a)) / 255.0f;
            return static_cast<u32>(std::lround(c * static_cast<f32>(vertex)));
        };
        const SColor expected(255, mix(c0.red(), c1.red(), v.red()), mix(c0.green(), c1.green(), v.green()),
                              mix(c0.blue(), c1.blue(), v.blue()));
        IImage* shot = capture();
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(countOff(shot, core::recti(0, 0, W, H), expected, 3), 0u)
            << std::hex << shot->getPixel(W / 2, H / 2).color << " expected " << expected.color;
        shot->releaseReference();
        driver->endFrame();
    }
}

TEST_F(GLBuiltInShaderTest, TypesKeepTheirNamesAndShareTheFirstRenderersPrograms)
{
    for (u32 id = 17; id <= 25; ++id)
        EXPECT_STREQ(driver->materialRendererName(id), materialTypeNames[id]) << id;
    // Gives null when the renderer is of another class, so each id is asserted before the other
    // checks use it.
    const auto at = [&](u32 id) { return dynamic_cast<COpenGLBuiltInShaderRenderer*>(driver->materialRendererAt(id)); };
    for (u32 id : {17u, 18u, 19u, 20u, 21u, 22u, 25u}) {
        ASSERT_NE(at(id), nullptr) << id;
        EXPECT_EQ(at(id)->renderSupport(), 0) << id;
        // Only the first renderer of each kind compiles: 17 for the normal maps, 20 for parallax
        // and 25 for the blend.
        EXPECT_EQ(at(id)->compiledPrograms(), id == 17 || id == 20 || id == 25) << id;
    }
    for (u32 first : {17u, 20u}) {
        EXPECT_NE(at(first)->vertexProgram(), 0u);
        EXPECT_NE(at(first)->fragmentProgram(), 0u);
        // The two ids after each first one must hand out the very same GL names, not equal copies.
        for (u32 id = first + 1; id < first + 3; ++id) {
            EXPECT_EQ(at(id)->vertexProgram(), at(first)->vertexProgram()) << id;
            EXPECT_EQ(at(id)->fragmentProgram(), at(first)->fragmentProgram()) << id;
        }
    }
    // The blend has a fragment program only; 0 means that there is no vertex program.
    EXPECT_EQ(at(25)->vertexProgram(), 0u);
    EXPECT_NE(at(25)->fragmentProgram(), 0u);
    EXPECT_NE(at(17)->vertexProgram(), at(20)->vertexProgram());
}

// The hook is a plain function pointer without room for an argument, so the map and the real
// function reach it through globals. The map must outlive the hook's last call.
std::map<GLuint, int>* deletions = nullptr;
PFNGLDELETEPROGRAMSARBPROC realDeletePrograms = nullptr;
void APIENTRY countDeletePrograms(GLsizei n, const GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i)
        ++(*deletions)[names[i]];
    // Passes the call on, so the programs really go and glIsProgramARB can confirm it.
    realDeletePrograms(n, names);
}

TEST_F(GLBuiltInShaderTest, EachSharedProgramIsDeletedOnce)
{
    std::map<GLuint, int> counted;
    deletions = &counted;
    realDeletePrograms = driver->pGlDeleteProgramsARB;
    driver->pGlDeleteProgramsARB = &countDeletePrograms;
    std::vector<GLuint> programs;
    for (u32 id : {17u, 20u, 25u}) {
        auto* r = dynamic_cast<COpenGLBuiltInShaderRenderer*>(driver->materialRendererAt(id));
        ASSERT_NE(r, nullptr);
        // Ids 17 and 20 bring two programs each and 25 brings one, which makes the five asserted
        // below. A name of 0 is no program and is left out.
        for (GLuint p : {r->vertexProgram(), r->fragmentProgram()})
            if (p)
                programs.push_back(p);
    }
    ASSERT_EQ(programs.size(), 5u);
    // A material of each kind in use, so that the programs were bound.
    SLitQuad scene;
    for (s32 type : {EMT_NORMALMAP_TRANS_ADD, EMT_PARALLAXMAP_TRANS_VERTEXALPHA, EMT_VERTEX_ALPHA_TWO_TEXTURE_BLEND}) {
        drawScene(scene, material(type));
        driver->endFrame();
    }
    // Clears errors left by the drawing, so that the check after the release speaks for the
    // release alone.
    while (glGetError() != GL_NO_ERROR) {
    }

    driver->releaseMaterialRenderers();
    auto isProgram = entry<PFNGLISPROGRAMARBPROC>("glIsProgramARB");
    for (GLuint p : programs) {
        // A program that was never deleted reads as 0 here, and one deleted by each of its sharers
        // as more than 1.
        EXPECT_EQ(counted[p], 1) << p;
        EXPECT_FALSE(isProgram(p)) << p;
    }
    // Equal sizes mean that no name outside the collected ones was deleted.
    EXPECT_EQ(counted.size(), programs.size());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The driver's own end deletes nothing more.
    driver->releaseReference();
    // The test has given up its reference, so the fixture must not be left with the old pointer.
    // The counts are checked again without any GL call.
    driver = nullptr;
    EXPECT_EQ(counted.size(), programs.size());
    for (GLuint p : programs)
        EXPECT_EQ(counted[p], 1) << p;
    deletions = nullptr;
}

class GLBuiltInShaderWithoutProgramsTest : public GLBuiltInShaderTest
{
protected:
    // Hides both program extensions from the driver, which must then take the path without
    // programs.
    const char* hiddenExtensions() const override { return "GL_ARB_vertex_program GL_ARB_fragment_program"; }
};

TEST_F(GLBuiltInShaderWithoutProgramsTest, EachTypeDrawsLikeItsBase)
{
    ASSERT_FALSE(driver->supportsFeature(16));
    ASSERT_FALSE(driver->supportsFeature(17));
    SLitQuad scene;
    scene.lights = {SLitQuad::point(vector3df(-0.5f, 0.3f, -0.6f), 0.8f, SColorf(1, 0.6f, 0.3f))};
    // Each pair is a type and the one it must look like. Both map kinds follow the same pattern of
    // 0, 12 and 15, and the blend falls back to 0.
    const std::pair<s32, s32> bases[] = {{17, 0}, {18, 12}, {19, 15}, {20, 0}, {21, 12}, {22, 15}, {25, 0}};
    for (const auto& [type, base] : bases) {
        SCOPED_TRACE(type);
        EXPECT_STREQ(driver->materialRendererName(static_cast<u32>(type)), materialTypeNames[type]);
        auto* r = dynamic_cast<COpenGLBuiltInShaderRenderer*>(driver->materialRendererAt(static_cast<u32>(type)));
        ASSERT_NE(r, nullptr);
        // Support is 1 here, against 0 when the programs are available.
        EXPECT_EQ(r->renderSupport(), 1);
        EXPECT_EQ(r->vertexProgram(), 0u);
        EXPECT_EQ(r->fragmentProgram(), 0u);
        drawScene(scene, material(base));
        IImage* expected = capture();
        driver->endFrame();
        drawScene(scene, material(type));
        IImage* got = capture();
        driver->endFrame();
        ASSERT_TRUE(expected && got);
        u32 off = 0;
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x)
                off += expected->getPixel(x, y).color != got->getPixel(x, y).color;
        EXPECT_EQ(off, 0u);
        // Two black pictures would also be equal, so at least some pixels must differ from the
        // clear colour.
        EXPECT_GT(countOff(got, core::recti(0, 0, W, H), SColor(255, 0, 0, 0)), 100u) << "something was drawn";
        expected->releaseReference();
        got->releaseReference();
    }
}

} // namespace
} // namespace ulx::video
