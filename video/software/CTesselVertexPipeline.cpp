// The Tessel driver's vertex pipeline: transformation states, lighting, the
// 16-entry vertex cache, clipping in homogeneous clip space, projection,
// culling, the per-triangle mip level and submission to the current shader.

#include "video/software/CTesselVideoDriver.h"

#include "foundation/os/ulxOs.h"
#include "video/CImage.h"
#include "video/software/CSoftwareTexture2.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace ulx::video {

namespace {

// The flags word of a vertex record has three parts. Bits 0 to 5 say which clip planes the vertex
// is inside of, bit 8 says that the screen record has been projected, and the upper half describes
// the format: texture coordinate sets in bits 16 to 19, colour vectors in bits 20 to 23. The
// clipper reads the format bits to decide which attributes to interpolate.
constexpr u32 InsideAll = 0x3f;
constexpr u32 Projected = 0x100;
constexpr u32 FormatBits = 0xffff0000u;
// One colour vector; no texture coordinates.
constexpr u32 ColourOnly = 0x100000;

// Inside plane (a, b, c, d) means a x + b y + c z + d w <= 0.
constexpr f32 clipPlanes[6][4] = {
    {0, 0, -1, -1}, {0, 0, 1, -1}, {1, 0, 0, -1}, {-1, 0, 0, -1}, {0, 1, 0, -1}, {0, -1, 0, -1},
};

struct SVertexFormat
{
    u32 stride;
    u32 coordinateSets;
    u32 flags;
};
// Indexed by the vertex type, so drawPrimitives checks the type's range before anything reads this
// table. In 0x120000 the 1 stands for one colour vector and the 2 for two coordinate sets.
constexpr SVertexFormat vertexFormats[3] = {{36, 1, 0x110000}, {44, 2, 0x120000}, {60, 2, 0x120000}};

inline f32 planeValue(const f32* p, const STesselVertex& v)
{
    return p[0] * v.x + p[1] * v.y + p[2] * v.z + p[3] * v.w;
}

// Bit p is set when the vertex is inside clipPlanes[p]; a vertex exactly on a plane counts as
// inside. With x = 2, y = z = 0 and w = 1, only plane 2 (x - w <= 0) fails, which gives 0x3b.
inline u32 insideBits(const STesselVertex& v)
{
    u32 bits = 0;
    for (u32 p = 0; p < 6; ++p)
        if (planeValue(clipPlanes[p], v) <= 0.0f)
            bits |= 1u << p;
    return bits;
}

inline bool finitePosition(const STesselVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// What a shader can be given: x, y and w all finite.
inline bool finiteScreen(const STesselVertex& s)
{
    return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.w);
}

// [0, 1], and 0 for NaN.
inline f32 saturate(f32 v)
{
    if (!(v > 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

inline void normalise(f32 v[3])
{
    core::vector3df n(v[0], v[1], v[2]);
    n.normalize();
    v[0] = n.X;
    v[1] = n.Y;
    v[2] = n.Z;
}

inline f32 dot3(const f32* a, const f32* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The layer's texture as this driver's, or null.
CSoftwareTexture2* layerTexture(const SMaterial& m, u32 layer)
{
    ITexture* t = layer < materialLayerCount ? m.Layers[layer].Texture : nullptr;
    // The cast below is valid only for a texture made by this driver, so one of another driver
    // type is treated as no texture.
    if (!t || t->driverType() != EDT_TESSEL)
        return nullptr;
    return static_cast<CSoftwareTexture2*>(t);
}

// The base-2 exponent from the float's exponent field, sign ignored.
inline s32 exponentOf(f32 t)
{
    // 6.0 is 1.5 * 4 and gives 2, and 0.25 gives -2. Zero gives -127, and infinity or NaN gives
    // 128, so the result is always a defined integer.
    return static_cast<s32>((std::bit_cast<u32>(t) >> 23) & 0xff) - 127;
}

} // namespace

// ---- transformation states -------------------------------------------------------

void CTesselVideoDriver::setMatrix(ETransformationState state, const core::matrix4& m)
{
    if (state < ETS_VIEW || state > ETS_TEXTURE_3)
        return;
    transforms[state] = m;
    identityWord[state] = transforms[state].checkIdentity() ? 1 : 0;
    switch (state) {
    case ETS_VIEW:
        // Here ETS_CURRENT is rebuilt only by the ETS_WORLD case. A new projection therefore takes
        // effect once the view and then the world matrix are set again, and a new view once the
        // world matrix is.
        transforms[ETS_PROJECTION].product(transforms[ETS_PROJ_VIEW], transforms[ETS_VIEW]);
        identityWord[ETS_PROJ_VIEW] = 0;
        break;
    case ETS_WORLD:
        if (identityWord[ETS_WORLD])
            transforms[ETS_CURRENT] = transforms[ETS_PROJ_VIEW];
        else
            transforms[ETS_PROJ_VIEW].product(transforms[ETS_CURRENT], transforms[ETS_WORLD]);
        // The two matrices used for lighting are refreshed only while the material has lighting
        // on, so the material must be in place before the world matrix is set.
        if (material.Lighting) {
            if (identityWord[ETS_WORLD])
                transforms[ETS_VIEW_WORLD] = transforms[ETS_VIEW];
            else
                transforms[ETS_VIEW].product(transforms[ETS_VIEW_WORLD], transforms[ETS_WORLD]);
            // Normals need the inverse transpose: under a non-uniform scale the plain matrix would
            // tilt them away from the surface.
            core::matrix4 inverse = transforms[ETS_VIEW_WORLD];
            if (inverse.invertInPlace())
                inverse.transposedInto(transforms[ETS_NORMAL]);
            else
                transforms[ETS_VIEW_WORLD].transposedInto(transforms[ETS_NORMAL]);
        }
        break;
    default:
        break;
    }
}

const core::matrix4& CTesselVideoDriver::matrix(ETransformationState state) const
{
    if (state < ETS_VIEW || state > ETS_TEXTURE_3)
        return CNullDriver::matrix(state);
    return transforms[state];
}

// Maps the [-1, 1] range after the divide by w to pixels, with y turned to point down. For a
// viewport from 0 to 640 the scale is 319.625 and the offset 319.5, so -1 lands on -0.125 and 1 on
// 639.125. Rounding both up, with the right end excluded, covers exactly columns 0 to 639.
void CTesselVideoDriver::rebuildViewportMapping()
{
    core::matrix4& m = transforms[ETS_VIEWPORT];
    m.makeIdentity();
    const f32 left = static_cast<f32>(ViewPort.UpperLeftCorner.X);
    const f32 top = static_cast<f32>(ViewPort.UpperLeftCorner.Y);
    const f32 right = static_cast<f32>(ViewPort.LowerRightCorner.X);
    const f32 bottom = static_cast<f32>(ViewPort.LowerRightCorner.Y);
    m[0] = (right - left - 0.75f) * 0.5f;
    m[5] = (bottom - top - 0.75f) * -0.5f;
    m[10] = 1.0f;
    m[12] = (left + right) * 0.5f - 0.5f;
    m[13] = (top + bottom) * 0.5f - 0.5f;
    m[15] = 1.0f;
    // The elements were changed after makeIdentity, so both records of the matrix being an
    // identity have to be cleared.
    m.knownIdentity = false;
    identityWord[ETS_VIEWPORT] = 0;
}

// ---- lights ------------------------------------------------------------------------

void CTesselVideoDriver::clearLights()
{
    // The driver's own list and the base class's list are emptied together, as addLight fills them
    // together.
    shaderLights.erase(0, shaderLights.size());
    CNullDriver::clearLights();
}

// Stores the light in view space, using the view matrix of this moment. A light added before the
// view matrix is set, or kept across a change of it, stays where the old view put it.
void CTesselVideoDriver::addLight(const SLight& light)
{
    // The limit is checked before either list is touched, so a refused light does not make them
    // differ in length.
    if (shaderLights.size() >= MaxLights)
        return;
    STesselShaderLight s;
    s.light = light;
    f32 p[4] = {light.Position.X, light.Position.Y, light.Position.Z, 1.0f};
    transforms[ETS_VIEW].transform4(p);
    if (light.LightType == ELT_DIRECTIONAL)
        normalise(p);
    std::memcpy(s.position, p, sizeof(p));
    s.attenuation[0] = light.Attenuation.X;
    s.attenuation[1] = light.Attenuation.Y;
    s.attenuation[2] = light.Attenuation.Z;
    // Colours are stored in the order alpha, red, green, blue, the same order that lightVertex
    // writes and transformVertex reads back.
    const SColorf* colours[3] = {&light.AmbientColor, &light.DiffuseColor, &light.SpecularColor};
    f32* targets[3] = {s.ambient, s.diffuse, s.specular};
    for (u32 i = 0; i < 3; ++i) {
        targets[i][0] = colours[i]->a;
        targets[i][1] = colours[i]->r;
        targets[i][2] = colours[i]->g;
        targets[i][3] = colours[i]->b;
    }
    shaderLights.append(s);
    CNullDriver::addLight(light);
}

void CTesselVideoDriver::lightSourceVertex(const S3DVertex& vertex, f32 out[4]) const
{
    lightVertex(out, vertex);
}

// Computes the vertex colour as alpha, red, green, blue. With lighting off it is the vertex's own
// colour scaled to [0, 1]; with lighting on the vertex colour is not used, and the result comes
// from the material colours, the global ambient and the lights. All the vectors are in view space,
// where the eye sits at the origin.
void CTesselVideoDriver::lightVertex(f32 out[4], const S3DVertex& v) const
{
    if (!material.Lighting) {
        out[0] = static_cast<f32>(v.color.alpha()) / 255.0f;
        out[1] = static_cast<f32>(v.color.red()) / 255.0f;
        out[2] = static_cast<f32>(v.color.green()) / 255.0f;
        out[3] = static_cast<f32>(v.color.blue()) / 255.0f;
        return;
    }
    const f32* emissive = materialColours[3];
    // Without lights the emissive colour is the whole result; the global ambient is added only on
    // the path below.
    if (lightCount() == 0) {
        for (u32 i = 0; i < 4; ++i)
            out[i] = emissive[i];
        return;
    }

    f32 p[4] = {v.position.X, v.position.Y, v.position.Z, 1.0f};
    transforms[ETS_VIEW_WORLD].transform4(p);
    const f32 iw = 1.0f / p[3];
    p[0] *= iw;
    p[1] *= iw;
    p[2] *= iw;
    // e points from the eye to the vertex, so subtracting it from l further down adds the
    // direction back to the eye, which gives the half vector.
    f32 e[3] = {p[0], p[1], p[2]};
    normalise(e);
    const core::matrix4& nm = transforms[ETS_NORMAL];
    f32 n[3] = {nm[0] * v.normal.X + nm[4] * v.normal.Y + nm[8] * v.normal.Z,
                nm[1] * v.normal.X + nm[5] * v.normal.Y + nm[9] * v.normal.Z,
                nm[2] * v.normal.X + nm[6] * v.normal.Y + nm[10] * v.normal.Z};
    if (material.NormalizeNormals)
        normalise(n);

    f32 ambientSum[4] = {}, diffuseSum[4] = {}, specularSum[4] = {};
    for (u32 k = 0; k < shaderLights.size(); ++k) {
        const STesselShaderLight& light = shaderLights[k];
        f32 l[3], h[3], att;
        if (light.light.LightType == ELT_DIRECTIONAL) {
            att = 1.0f;
            l[0] = light.position[0];
            l[1] = light.position[1];
            l[2] = light.position[2];
            // A directional light takes the viewer to be infinitely far along -z, so its half
            // vector does not depend on the vertex position.
            h[0] = l[0];
            h[1] = l[1];
            h[2] = l[2] - 1.0f;
            normalise(h);
        } else {
            // Spot lights are lit as point lights: the cone is not modelled.
            l[0] = light.position[0] - p[0];
            l[1] = light.position[1] - p[1];
            l[2] = light.position[2] - p[2];
            const f32 d = std::sqrt(dot3(l, l));
            // With factors 1, 0.1 and 0, a light at distance 10 is attenuated to 1 / (1 + 1) =
            // 0.5.
            att = 1.0f / (light.attenuation[0] + light.attenuation[1] * d + light.attenuation[2] * d * d);
            const f32 id = 1.0f / d;
            l[0] *= id;
            l[1] *= id;
            l[2] *= id;
            h[0] = l[0] - e[0];
            h[1] = l[1] - e[1];
            h[2] = l[2] - e[2];
            normalise(h);
        }
        const f32 nl = dot3(n, l);
        // The comparison also catches NaN. A light exactly at the vertex has d = 0, which makes l
        // and nl NaN; dif becomes 0 and such a light adds only its ambient part.
        const f32 dif = nl > 0.0f ? nl : 0.0f;
        f32 spec = 0.0f;
        // A surface facing away from the light gets no highlight, even where the half vector would
        // still give one.
        if (dif != 0.0f && specularOn) {
            const f32 nh = dot3(n, h);
            spec = std::pow(nh > 0.0f ? nh : 0.0f, material.Shininess);
        }
        for (u32 i = 0; i < 4; ++i) {
            ambientSum[i] += light.ambient[i] * att;
            diffuseSum[i] += light.diffuse[i] * dif * att;
            specularSum[i] += light.specular[i] * spec * att;
        }
    }
    // The sums are clamped only here, once all lights are in, so several weak lights add up
    // correctly. saturate also turns a NaN into 0 before it can reach a shader.
    for (u32 i = 0; i < 4; ++i)
        out[i] = saturate(globalAmbient[i] + emissive[i] + materialColours[0][i] * ambientSum[i] +
                          materialColours[1][i] * diffuseSum[i] + materialColours[2][i] * specularSum[i]);
}

// ---- vertex cache ------------------------------------------------------------------

void CTesselVideoDriver::project(STesselVertex* pair) const
{
    const STesselVertex& c = pair[0];
    STesselVertex& s = pair[1];
    const core::matrix4& m = transforms[ETS_VIEWPORT];
    // Dividing position by w, and scaling colour by 1/w, makes the values linear across the
    // screen, which is what the rasterisers interpolate. They divide by the interpolated w to get
    // the colour back. Texture coordinates are left to setTextureStages, as their scale depends on
    // the texture.
    const f32 iw = 1.0f / c.w;
    s.x = (c.x * m[0] + c.w * m[12]) * iw;
    s.y = (c.y * m[5] + c.w * m[13]) * iw;
    s.w = iw;
    s.a = c.a * iw;
    s.r = c.r * iw;
    s.g = c.g * iw;
    s.b = c.b * iw;
    s.flags = c.flags | Projected;
}

// Empties the cache and sets how the index list is read. Four triangles use 6 indices as a fan,
// moving on by 1, and 12 as a list, moving on by 3. The tag -1 can match no 16-bit index, so it
// marks an empty entry.
void CTesselVideoDriver::resetVertexCache(u32 primitiveCount, EPrimitiveType primitiveType)
{
    draw.fetched = draw.used = 0;
    if (primitiveType == EPT_TRIANGLE_FAN) {
        draw.indexCount = primitiveCount + 2;
        draw.step = 1;
    } else {
        draw.indexCount = primitiveCount * 3;
        draw.step = 3;
    }
    for (u32 e = 0; e < CacheEntries; ++e) {
        cacheInfo[e] = {-1, -1};
        cacheBroken[e] = false;
    }
}

// Loads the vertices for the next run of triangles, starting again at the first index not yet
// drawn. It gathers distinct indices until a seventeenth would be needed, marks the entries that
// already hold one of them, and only then overwrites others. For a list naming vertices 0 to 17
// once each, the first pass loads 0 to 15. The second starts at 15, keeps that entry and
// transforms only 16 and 17.
void CTesselVideoDriver::refillVertexCache()
{
    draw.fetched = draw.used;
    u32 collected[CacheEntries];
    u32 n = 0;
    const auto known = [&](u32 value) {
        for (u32 i = 0; i < n; ++i)
            if (collected[i] == value)
                return true;
        return false;
    };
    // A fan needs its first vertex for every triangle: it keeps its entry.
    if (draw.primitiveType == EPT_TRIANGLE_FAN)
        collected[n++] = draw.indices[0];
    while (draw.fetched < draw.indexCount) {
        const u32 value = draw.indices[draw.fetched];
        if (!known(value)) {
            if (n == CacheEntries)
                break;
            collected[n++] = value;
        }
        ++draw.fetched;
    }

    // Every entry to be kept must be marked before the first one is replaced; otherwise a new
    // vertex could overwrite one that the same run still needs.
    for (SCacheInfo& info : cacheInfo)
        info.inUse = 0;
    bool hasEntry[CacheEntries] = {};
    for (u32 i = 0; i < n; ++i)
        for (u32 e = 0; e < CacheEntries; ++e)
            if (cacheInfo[e].tag == static_cast<s32>(collected[i])) {
                cacheInfo[e].inUse = 1;
                hasEntry[i] = true;
            }
    u32 next = 0;
    for (u32 i = 0; i < n; ++i) {
        // An index past the vertex count gets no entry, so the triangles
        // naming it are skipped instead of reading past the vertices.
        if (hasEntry[i] || collected[i] >= draw.vertexCount)
            continue;
        // next never has to move back, because each entry it has passed is in use for this run.
        while (next < CacheEntries && cacheInfo[next].inUse == 1)
            ++next;
        if (next == CacheEntries)
            break;
        transformVertex(next, collected[i]);
        cacheInfo[next].inUse = 1;
    }
}

// Returns -1 for an index without an entry, which makes drawPrimitives skip the triangle.
s32 CTesselVideoDriver::findCacheEntry(u32 index) const
{
    for (u32 e = 0; e < CacheEntries; ++e)
        if (cacheInfo[e].tag == static_cast<s32>(index))
            return static_cast<s32>(e);
    return -1;
}

// Fills one cache entry, a pair of records: the clip-space vertex first and its screen projection
// second. The clip record is always written, since the clipper needs it; the screen record is
// projected here only when the vertex is inside all six planes.
void CTesselVideoDriver::transformVertex(u32 entry, u32 index)
{
    ++transformCount;
    cacheInfo[entry].tag = static_cast<s32>(index);
    // Left at 0 here; refillVertexCache marks the entry as used once this returns.
    cacheInfo[entry].inUse = 0;
    const SVertexFormat& format = vertexFormats[draw.vertexType];
    const u8* source = draw.vertices + static_cast<size_t>(index) * format.stride;
    S3DVertex v;
    std::memcpy(static_cast<void*>(&v), source, sizeof(S3DVertex));

    STesselVertex* pair = &vertexCache.data[2 * entry];
    STesselVertex& clip = pair[0];
    STesselVertex& screen = pair[1];
    f32 p[4] = {v.position.X, v.position.Y, v.position.Z, 1.0f};
    transforms[ETS_CURRENT].transform4(p);
    clip.x = p[0];
    clip.y = p[1];
    clip.z = p[2];
    clip.w = p[3];

    f32 colour[4];
    lightVertex(colour, v);
    clip.a = colour[0];
    clip.r = colour[1];
    clip.g = colour[2];
    clip.b = colour[3];

    f32 coords[4] = {};
    // The coordinate sets follow position, normal and colour, which take 12 + 12 + 4 = 28 bytes.
    // The count from the format keeps the copy within what this vertex type holds.
    std::memcpy(coords, source + 28, format.coordinateSets * 2 * sizeof(f32));
    if (!identityWord[ETS_TEXTURE_0]) {
        for (u32 k = 0; k < format.coordinateSets; ++k) {
            const core::matrix4& m = transforms[ETS_TEXTURE_0 + k];
            const f32 u = coords[2 * k], t = coords[2 * k + 1];
            // The pair is transformed as (u, t, 1), so the translation sits in elements 8 and 9 of
            // the matrix.
            f32 uu = m[0] * u + m[4] * t + m[8];
            f32 vv = m[1] * u + m[5] * t + m[9];
            if (material.Layers[k].TextureWrap != ETW_REPEAT) {
                uu = uu <= 0.0f ? 0.0f : (uu >= 1.0f ? 1.0f : uu);
                vv = vv <= 0.0f ? 0.0f : (vv >= 1.0f ? 1.0f : vv);
            }
            coords[2 * k] = uu;
            coords[2 * k + 1] = vv;
        }
    }
    clip.u0 = coords[0];
    clip.v0 = coords[1];
    if (format.coordinateSets > 1) {
        clip.u1 = coords[2];
        clip.v1 = coords[3];
    }

    clip.flags = format.flags;
    // Overwriting the flags also drops the Projected mark of the vertex that held this entry
    // before.
    screen.flags = format.flags;
    // A position that is not finite fails or passes the plane tests at
    // random and poisons the clipper: such a vertex is never drawn.
    cacheBroken[entry] = !finitePosition(clip);
    if (cacheBroken[entry])
        return;
    // A vertex outside some plane may have w <= 0, where the divide by w has no useful meaning, so
    // it stays unprojected until the clipper has cut its triangle.
    clip.flags |= insideBits(clip);
    if ((clip.flags & InsideAll) == InsideAll) {
        project(pair);
        // w = 0 passes every plane and projects to NaN.
        cacheBroken[entry] = !finiteScreen(screen);
    }
}

// ---- clipping ----------------------------------------------------------------------

u32 CTesselVideoDriver::clipToPlane(STesselVertex* out, const STesselVertex* in, u32 count, const f32* plane) const
{
    if (count == 0)
        return 0;
    // Goes round the polygon one edge at a time, from b to a. An edge that crosses the plane emits
    // the crossing point, and an end a that is inside is emitted after it, which preserves the
    // winding. Records come in pairs, hence the factors of 2.
    u32 emitted = 0;
    const STesselVertex* b = &in[0];
    f32 db = planeValue(plane, *b);
    for (u32 k = 1; k <= count; ++k) {
        const STesselVertex* a = &in[2 * (k % count)];
        const f32 da = planeValue(plane, *a);
        const bool aInside = da <= 0.0f;
        const bool bInside = db <= 0.0f;
        if (aInside != bInside) {
            // A full output buffer gives up the whole polygon rather than writing past the end.
            if (emitted == ClipPairs)
                return 0;
            STesselVertex& o = out[2 * emitted++];
            // The two values lie on different sides, so they differ and the division is defined.
            // With db = -1 and da = 3, t is -1 / -4 = 0.25, a quarter of the way from b to a.
            const f32 t = db / (db - da);
            o.x = b->x + (a->x - b->x) * t;
            o.y = b->y + (a->y - b->y) * t;
            o.z = b->z + (a->z - b->z) * t;
            o.w = b->w + (a->w - b->w) * t;
            // o is the output slot itself, so its format bits must have been set by the caller
            // before clipping; clipPolygon and drawLine3D do this for both buffers.
            if ((o.flags >> 20) & 0xf) {
                o.a = b->a + (a->a - b->a) * t;
                o.r = b->r + (a->r - b->r) * t;
                o.g = b->g + (a->g - b->g) * t;
                o.b = b->b + (a->b - b->b) * t;
            }
            const u32 sets = (o.flags >> 16) & 0xf;
            if (sets >= 1) {
                o.u0 = b->u0 + (a->u0 - b->u0) * t;
                o.v0 = b->v0 + (a->v0 - b->v0) * t;
            }
            if (sets >= 2) {
                o.u1 = b->u1 + (a->u1 - b->u1) * t;
                o.v1 = b->v1 + (a->v1 - b->v1) * t;
            }
            // Only the clip record: the screen record is projected later.
            out[2 * emitted - 1].flags &= ~Projected;
        }
        if (aInside) {
            if (emitted == ClipPairs)
                return 0;
            out[2 * emitted] = a[0];
            out[2 * emitted + 1] = a[1];
            ++emitted;
        }
        b = a;
        db = da;
    }
    return emitted;
}

// Clips against the planes in turn, reading one buffer and writing the other. Six passes are an
// even number, so the result ends up in clipBuffer[0], where the callers look for it. Fewer points
// than minimum, 3 for a polygon and 2 for a line, ends the work with 0.
u32 CTesselVideoDriver::clipAllPlanes(u32 count, u32 minimum)
{
    for (u32 p = 0; p < 6; ++p) {
        count = clipToPlane(clipBuffer[(p + 1) & 1].data, clipBuffer[p & 1].data, count, clipPlanes[p]);
        if (count < minimum)
            return 0;
    }
    return count;
}

// Clips a triangle given as three record pairs and leaves the projected polygon as pairs in
// clipBuffer[0], returning its number of corners or 0. The corners are copied first, so cached
// vertices stay as they are for the triangles that share them.
u32 CTesselVideoDriver::clipPolygon(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c,
                                    u32 formatFlags)
{
    STesselVertex* buffer = clipBuffer[0].data;
    buffer[0] = a[0];
    buffer[1] = a[1];
    buffer[2] = b[0];
    buffer[3] = b[1];
    buffer[4] = c[0];
    buffer[5] = c[1];
    // This comes after the copies on purpose: it also clears the inside and Projected bits they
    // brought along, so every surviving corner is projected again below.
    for (SAlignedVertex& block : clipBuffer)
        for (u32 i = 0; i < 2 * ClipPairs; ++i)
            block.data[i].flags = formatFlags & FormatBits;
    const u32 count = clipAllPlanes(3, 3);
    if (count < 3)
        return 0;
    for (u32 k = 0; k < count; ++k) {
        STesselVertex* pair = &buffer[2 * k];
        if (!(pair[1].flags & Projected))
            project(pair);
        // A single corner that cannot be projected to finite values drops the whole polygon.
        if (!finiteScreen(pair[1]))
            return 0;
    }
    return count;
}

// ---- submission --------------------------------------------------------------------

void CTesselVideoDriver::setTextureStages(ITesselShader* shader, STesselVertex* const* pairs, u32 count, f32 area)
{
    const u32 sets = vertexFormats[draw.vertexType].coordinateSets;
    const STesselVertex& a = pairs[0][0];
    const STesselVertex& b = pairs[1][0];
    const STesselVertex& c = pairs[2][0];
    for (u32 s = 0; s < sets; ++s) {
        CSoftwareTexture2* texture = s < 4 ? layerTexture(material, s) : nullptr;
        if (!texture) {
            shader->setTextureParam(s, nullptr, 0);
            continue;
        }
        const f32 au = s == 0 ? a.u0 : a.u1, av = s == 0 ? a.v0 : a.v1;
        const f32 bu = s == 0 ? b.u0 : b.u1, bv = s == 0 ? b.v0 : b.v1;
        const f32 cu = s == 0 ? c.u0 : c.u1, cv = s == 0 ? c.v0 : c.v1;
        const CImage* level0 = texture->levelZeroImage();
        const core::size2du& size0 = level0 ? level0->size() : texture->size();
        // The ratio of the triangle's area in texels to its area in pixels; both are doubled, so
        // the factor cancels out. A 256 x 256 texture stretched once over a 64 x 64 square gives
        // 65536 / 4096 = 16, hence exponent 4. Level 0 sets the scale here, while the coordinates
        // below use texture->size() as it stands after setTextureParam.
        const f32 t = ((cv - av) * (bu - au) - (bv - av) * (cu - au)) * static_cast<f32>(size0.Width) *
                      static_cast<f32>(size0.Height) / area;
        shader->setTextureParam(s, texture, exponentOf(t));
        const f32 width = static_cast<f32>(texture->size().Width);
        const f32 height = static_cast<f32>(texture->size().Height);
        for (u32 k = 0; k < count; ++k) {
            const STesselVertex& clip = pairs[k][0];
            STesselVertex& screen = pairs[k][1];
            // Only the screen record is written. The clip record keeps the unscaled coordinates,
            // so a cached vertex can be scaled afresh for the next triangle that uses it.
            if (s == 0) {
                screen.u0 = clip.u0 * screen.w * width;
                screen.v0 = clip.v0 * screen.w * height;
            } else {
                screen.u1 = clip.u1 * screen.w * width;
                screen.v1 = clip.v1 * screen.w * height;
            }
        }
    }
}

// Takes three cache pairs through rejection, clipping, culling and texture setup to the shader. A
// bit missing from the OR of the flags means that all three corners are outside the same plane, so
// nothing can be visible. A full AND means that no corner is outside, so the cached projections
// are used directly.
void CTesselVideoDriver::drawTriangleOf(ITesselShader* shader, STesselVertex* a, STesselVertex* b,
                                        STesselVertex* c)
{
    const u32 orFlags = a->flags | b->flags | c->flags;
    if ((orFlags & InsideAll) != InsideAll)
        return;
    const u32 andFlags = a->flags & b->flags & c->flags;

    // The polygon as pairs: the three cache pairs, or the clipped result.
    STesselVertex* pairs[ClipPairs] = {a, b, c};
    u32 count = 3;
    if ((andFlags & InsideAll) != InsideAll) {
        count = clipPolygon(a, b, c, a->flags);
        if (count < 3)
            return;
        for (u32 k = 0; k < count; ++k)
            pairs[k] = &clipBuffer[0].data[2 * k];
    }

    const STesselVertex& sa = pairs[0][1];
    const STesselVertex& sb = pairs[1][1];
    const STesselVertex& sc = pairs[2][1];
    // Twice the signed area on the screen. With y pointing down, (0, 0), (4, 0), (0, 4) runs
    // clockwise and gives 16. Either culling flag also removes a triangle of zero area.
    const f32 n = (sc.y - sa.y) * (sb.x - sa.x) - (sb.y - sa.y) * (sc.x - sa.x);
    if ((material.BackfaceCulling && n <= 0.0f) || (material.FrontfaceCulling && n >= 0.0f))
        return;

    setTextureStages(shader, pairs, count, n);
    // A clipped polygon is convex, so a fan from its first corner covers it: five corners give
    // three triangles.
    for (u32 k = 1; k + 1 < count; ++k)
        shader->drawTriangle(&pairs[0][1], &pairs[k][1], &pairs[k + 1][1]);
}

void CTesselVideoDriver::drawPrimitives(const void* vertices, u32 vertexCount, const void* indices,
                                        u32 primitiveCount, EVertexType vertexType, EPrimitiveType primitiveType,
                                        EIndexType indexType)
{
    if (!primitiveCountAllowed(primitiveCount))
        return;
    CNullDriver::drawPrimitives(vertices, vertexCount, indices, primitiveCount, vertexType, primitiveType,
                                indexType);
    if (indexType == EIT_32BIT) {
        os::logMessage("Software driver can not render 32bit buffers", ELL_ERROR);
        return;
    }
    if (indexType != EIT_16BIT || !currentShader)
        return;
    // Only fans and lists have an index rule; other kinds draw nothing.
    if (primitiveType != EPT_TRIANGLE_FAN && primitiveType != EPT_TRIANGLES)
        return;
    if (!vertices || !indices || vertexCount == 0 || primitiveCount == 0 || vertexType < EVT_STANDARD ||
        vertexType > EVT_TANGENTS || !vertexCache.data || !clipBuffer[0].data || !clipBuffer[1].data)
        return;

    ITesselShader* shader = currentShader;
    // One-coordinate vertices carry no stage 1: the two-texture entries
    // would read coordinates that were never set.
    if (vertexType == EVT_STANDARD && currentIndex >= 12 && currentIndex <= 17) {
        // The replacement serves this call only and currentShader is unchanged, so it is given the
        // depth mode, target and material here.
        shader = shaders[6];
        if (!shader)
            return;
        shader->setZCompare(material.ZBuffer);
        shader->setRenderTarget(renderTargetImage, ViewPort);
        shader->setMaterial(material);
    }

    draw.vertices = static_cast<const u8*>(vertices);
    draw.vertexCount = vertexCount;
    draw.indices = static_cast<const u16*>(indices);
    draw.vertexType = vertexType;
    draw.primitiveType = primitiveType;
    resetVertexCache(primitiveCount, primitiveType);

    const bool fan = primitiveType == EPT_TRIANGLE_FAN;
    for (u32 p = 0; p < primitiveCount; ++p) {
        // Refills as soon as the three indices of this triangle are not all covered. A triangle
        // needs at most four distinct entries with a fan's first vertex, so one refill is always
        // enough.
        if (draw.fetched < draw.used + 3 && draw.fetched < draw.indexCount)
            refillVertexCache();
        const u32 i0 = fan ? draw.indices[0] : draw.indices[draw.used];
        const u32 i1 = draw.indices[draw.used + 1];
        const u32 i2 = draw.indices[draw.used + 2];
        draw.used += draw.step;
        const s32 e0 = findCacheEntry(i0), e1 = findCacheEntry(i1), e2 = findCacheEntry(i2);
        // One unusable corner skips only its own triangle; draw.used has already moved on, so the
        // rest of the list stays in step.
        if (e0 < 0 || e1 < 0 || e2 < 0 || cacheBroken[e0] || cacheBroken[e1] || cacheBroken[e2])
            continue;
        drawTriangleOf(shader, &vertexCache.data[2 * e0], &vertexCache.data[2 * e1], &vertexCache.data[2 * e2]);
    }
}

void CTesselVideoDriver::drawLine3D(const core::vector3df& start, const core::vector3df& end, SColor color)
{
    ITesselShader* wire = shaders[7];
    if (!wire || !renderTargetImage || !clipBuffer[0].data || !clipBuffer[1].data)
        return;
    STesselVertex* buffer = clipBuffer[0].data;
    const core::vector3df* ends[2] = {&start, &end};
    for (u32 k = 0; k < 2; ++k) {
        f32 p[4] = {ends[k]->X, ends[k]->Y, ends[k]->Z, 1.0f};
        transforms[ETS_CURRENT].transform4(p);
        STesselVertex& c = buffer[2 * k];
        c.x = p[0];
        c.y = p[1];
        c.z = p[2];
        c.w = p[3];
        if (!finitePosition(c))
            return;
    }
    // With no format bits set, clipToPlane interpolates positions only; the colour is the same
    // along the line and is filled in afterwards.
    for (SAlignedVertex& block : clipBuffer)
        for (u32 i = 0; i < 2 * ClipPairs; ++i)
            block.data[i].flags = 0;
    const u32 count = clipAllPlanes(2, 2);
    if (count < 2)
        return;
    wire->setRenderTarget(renderTargetImage, ViewPort);
    const f32 a = static_cast<f32>(color.alpha()) / 255.0f, r = static_cast<f32>(color.red()) / 255.0f;
    const f32 g = static_cast<f32>(color.green()) / 255.0f, b = static_cast<f32>(color.blue()) / 255.0f;
    // The colour has to be written after project, which stores its own scaled values in the same
    // fields. It stays plain here, not multiplied by 1/w.
    for (u32 k = 0; k < count; ++k) {
        STesselVertex* pair = &buffer[2 * k];
        project(pair);
        if (!finiteScreen(pair[1]))
            return;
        pair[1].a = a;
        pair[1].r = r;
        pair[1].g = g;
        pair[1].b = b;
    }
    // The clipper treats the two ends as a closed polygon, so a line cut by one plane comes back
    // as three points, with the cut point twice. Drawing from the first point to each of the
    // others covers the visible part.
    for (u32 k = 1; k < count; ++k)
        wire->drawLine(&buffer[1], &buffer[2 * k + 1]);
}

// Draws a rectangle with a colour at each corner as two triangles, borrowing the first four vertex
// cache entries. The corners are turned into clip-space positions with w = 1, so the usual
// clipping and projection apply without any perspective.
void CTesselVideoDriver::drawRect(const core::recti& rectangle, SColor upperLeft, SColor upperRight,
                                  SColor lowerLeft, SColor lowerRight, const core::recti* clip)
{
    core::recti area = rectangle;
    if (clip)
        area.clipTo(*clip);
    else if (area.LowerRightCorner.X < area.UpperLeftCorner.X || area.LowerRightCorner.Y < area.UpperLeftCorner.Y)
        return;
    ITesselShader* shader = shaders[19];
    if (!shader || !renderTargetImage || !vertexCache.data || !clipBuffer[0].data || !clipBuffer[1].data)
        return;
    const s32 hw = (ViewPort.LowerRightCorner.X - ViewPort.UpperLeftCorner.X) >> 1;
    const s32 hh = (ViewPort.LowerRightCorner.Y - ViewPort.UpperLeftCorner.Y) >> 1;
    // A viewport one pixel wide or high has no half extent to divide by.
    if (hw == 0 || hh == 0)
        return;
    const f32 hh2 = static_cast<f32>(ViewPort.height() - hh);
    const f32 fw = static_cast<f32>(hw), fh = static_cast<f32>(hh);
    // In a 640 x 480 viewport at the origin, x = 160 becomes (160 - 320) / 320 = -0.5. The
    // viewport mapping takes that to 159.6875, which rounds up to column 160 again.
    const f32 left = (static_cast<f32>(area.UpperLeftCorner.X) - fw) / fw;
    const f32 right = (static_cast<f32>(area.LowerRightCorner.X) - fw) / fw;
    const f32 top = (hh2 - static_cast<f32>(area.UpperLeftCorner.Y)) / fh;
    const f32 bottom = (hh2 - static_cast<f32>(area.LowerRightCorner.Y)) / fh;
    // The corners run round the rectangle from the upper left, so the lower right colour comes
    // before the lower left one in colours.
    const f32 xs[4] = {left, right, right, left};
    const f32 ys[4] = {top, top, bottom, bottom};
    const SColor colours[4] = {upperLeft, upperRight, lowerRight, lowerLeft};
    bool broken = false;
    for (u32 e = 0; e < 4; ++e) {
        cacheInfo[e] = {static_cast<s32>(e), 1};
        STesselVertex* pair = &vertexCache.data[2 * e];
        STesselVertex& c = pair[0];
        c.x = xs[e];
        c.y = ys[e];
        c.z = 0.0f;
        c.w = 1.0f;
        c.a = static_cast<f32>(colours[e].alpha()) / 255.0f;
        c.r = static_cast<f32>(colours[e].red()) / 255.0f;
        c.g = static_cast<f32>(colours[e].green()) / 255.0f;
        c.b = static_cast<f32>(colours[e].blue()) / 255.0f;
        c.flags = ColourOnly;
        pair[1].flags = ColourOnly;
        if (!finitePosition(c)) {
            broken = true;
            continue;
        }
        c.flags |= insideBits(c);
        if ((c.flags & InsideAll) == InsideAll) {
            project(pair);
            broken = broken || !finiteScreen(pair[1]);
        }
    }
    // The cache is reset by the next drawPrimitives; these entries are not
    // mistaken for vertex indices in between.
    for (u32 e = 0; e < 4; ++e)
        cacheInfo[e].tag = -1;
    // One corner without a finite position drops both triangles.
    if (broken)
        return;
    shader->setRenderTarget(renderTargetImage, ViewPort);
    STesselVertex* v = vertexCache.data;
    // Both triangles share the diagonal from the upper left to the lower right corner.
    const u32 triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& t : triangles) {
        STesselVertex* a = &v[2 * t[0]];
        STesselVertex* b = &v[2 * t[1]];
        STesselVertex* c = &v[2 * t[2]];
        // The same rejection and shortcut as in drawTriangleOf, but without culling or texture
        // setup.
        if ((((a->flags | b->flags | c->flags) & InsideAll) != InsideAll))
            continue;
        if (((a->flags & b->flags & c->flags) & InsideAll) == InsideAll) {
            shader->drawTriangle(&a[1], &b[1], &c[1]);
            continue;
        }
        const u32 count = clipPolygon(a, b, c, ColourOnly);
        STesselVertex* polygon = clipBuffer[0].data;
        // A count of 0 from clipPolygon leaves this loop without a single pass.
        for (u32 k = 1; k + 1 < count; ++k)
            shader->drawTriangle(&polygon[1], &polygon[2 * k + 1], &polygon[2 * k + 3]);
    }
}

} // namespace ulx::video
