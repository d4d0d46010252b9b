/*
 * Turns indexed triangles into pixels in four nested steps. rasterize rejects and sorts a
 * triangle, then builds one long edge from top to bottom and a short edge for each half. scanHalf
 * walks a pair of edges row by row, span interpolates between them, and the policy's pixel
 * function tests and writes. The long edge is carried from the upper half into the lower, so the
 * halves must run in that order. The policy's mask decides at compile time which values are
 * interpolated at all.
 */
#pragma once
// The scan conversion shared by the simple software driver's ten triangle
// renderers: the culling test, the sorting, the two halves with their
// vertical clipping and the three span kinds. Each renderer is a policy that
// names the values it walks, its span kind and its pixel.
//
// Screen coordinates may be anything an s32 holds: the culling products and
// the clip offsets are taken wide enough not to overflow, and the walked
// values (depth, colour, 24.8 texture coordinates) wrap in 32 bits, of which
// the pixels read only masked bits. For coordinates the plain 32-bit
// arithmetic holds, the results are the same.

#include "video/software/S2DVertex.h"
#include "video/software/TesselNumbers.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace ulx::video::simplescan {

enum EValue : u32 { EV_Z = 0, EV_R, EV_G, EV_B, EV_U, EV_V, EV_COUNT };

// Bit k of a mask stands for entry k of EValue, so a policy combines these with | and walks tests
// them.
inline constexpr u32 WalkDepth = 1u << EV_Z;
inline constexpr u32 WalkColour = (1u << EV_R) | (1u << EV_G) | (1u << EV_B);
inline constexpr u32 WalkTexture = (1u << EV_U) | (1u << EV_V);

// Exact keeps the gradient of the unclipped span, Stretched fits the whole gradient into the
// clipped one, and EdgePixels draws just the two end pixels.
enum class ESpan { Exact, Stretched, EdgePixels };

// What one rasterizeTriangles call draws with, locked.
struct SContext
{
    u16* surface = nullptr;
    s16* depth = nullptr;
    const u16* texture = nullptr;
    s32 width = 0; // row length of surface and depth
    s32 textureWidth = 0;
    // The masks are applied to whole texel positions, after the fraction is shifted out.
    u32 xMask = 0;
    u32 yMask = 0;
    // The viewport, inside the surface; x2 and y2 exclusive.
    s32 x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool culling = true;
};

// The difference of two s32 values needs 33 bits, so a product of two such differences can exceed
// 64.
__extension__ using s128 = __int128;

// The state of one edge at the current row: a float column and integer values, each with its
// change per row. Entries outside the policy's mask stay 0.
struct SEdge
{
    f32 x = 0.0f;
    f32 slope = 0.0f;
    s32 value[EV_COUNT] = {};
    s32 step[EV_COUNT] = {};
};

template <u32 Mask>
constexpr bool walks(u32 k)
{
    return (Mask >> k) & 1u;
}

// The shift gives the 5-bit channels fraction bits, so that small steps per row or pixel are not
// lost: 31 becomes 7936 with a shift of 8 and 63488 with 11.
inline void vertexValues(const S2DVertex& v, s32 colourShift, s32 out[EV_COUNT])
{
    out[EV_Z] = v.Z;
    out[EV_R] = ((v.Color >> 10) & 31) << colourShift;
    out[EV_G] = ((v.Color >> 5) & 31) << colourShift;
    out[EV_B] = (v.Color & 31) << colourShift;
    out[EV_U] = v.U;
    out[EV_V] = v.V;
}

// trunc(delta / n): the exact quotient. A product with a float reciprocal
// falls a unit short for some n (1/n rounded down), and the shortfall grows
// along a span into a one-texel notch. n = 0 keeps the float answer.
inline s32 stepOf(s32 delta, s64 n)
{
    // Callers in this header pass a positive n, since edges span at least one row and empty spans
    // return before dividing. For example, -7 over 2 gives -3.
    if (n > 0)
        return static_cast<s32>(delta / n);
    return tessel::toInt(static_cast<f32>(delta) / static_cast<f32>(n));
}

// An edge from p to q, q lower than p.
template <u32 Mask>
void setUpEdge(SEdge& e, const S2DVertex& p, const S2DVertex& q, s32 colourShift)
{
    // The callers ensure that rows is above 0, which the reciprocal needs. It is 64 bits wide
    // because two s32 rows can lie further apart than an s32 can tell.
    const s64 rows = static_cast<s64>(q.Y) - p.Y;
    const f32 inv = 1.0f / static_cast<f32>(rows);
    e.x = static_cast<f32>(p.X);
    e.slope = static_cast<f32>(static_cast<s64>(q.X) - p.X) * inv;
    s32 pv[EV_COUNT];
    s32 qv[EV_COUNT];
    vertexValues(p, colourShift, pv);
    vertexValues(q, colourShift, qv);
    for (u32 k = 0; k < EV_COUNT; ++k) {
        if (!walks<Mask>(k))
            continue;
        e.value[k] = pv[k];
        e.step[k] = stepOf(tessel::wrapSub(qv[k], pv[k]), rows);
    }
}

// Moves an edge down many rows at once, to skip those above the viewport.
template <u32 Mask>
void advance(SEdge& e, s64 rows)
{
    e.x += static_cast<f32>(rows) * e.slope;
    // Keeping the low 32 bits is enough: multiplication modulo 2^32 gives the same integers as
    // that many calls of stepOnce.
    const s32 n = static_cast<s32>(static_cast<u32>(rows));
    for (u32 k = 0; k < EV_COUNT; ++k)
        if (walks<Mask>(k))
            e.value[k] = tessel::wrapAdd(e.value[k], tessel::wrapMul(n, e.step[k]));
}

template <u32 Mask>
void stepOnce(SEdge& e)
{
    e.x += e.slope;
    for (u32 k = 0; k < EV_COUNT; ++k)
        if (walks<Mask>(k))
            e.value[k] = tessel::wrapAdd(e.value[k], e.step[k]);
}

// ---- pixels ---------------------------------------------------------------

inline u16 texel(const SContext& c, const s32* v)
{
    // The shift is arithmetic, so negative coordinates wrap too: -256 becomes -1, which a mask of
    // 63 turns into 63.
    const u32 row = static_cast<u32>(v[EV_V] >> 8) & c.yMask;
    const u32 column = static_cast<u32>(v[EV_U] >> 8) & c.xMask;
    return c.texture[static_cast<size_t>(row) * static_cast<u32>(c.textureWidth) + column];
}

// Equal depth fails, so the first of two coplanar pixels stays, and a depth of 0 or less never
// passes over a cleared value. With write false the test leaves the buffer as it was.
inline bool depthPasses(const SContext& c, size_t i, const s32* v, bool write)
{
    const s16 z = static_cast<s16>(v[EV_Z]);
    if (z <= c.depth[i])
        return false;
    if (write)
        c.depth[i] = z;
    return true;
}

// Channels of 5 bits times colour values with 8 fraction bits.
inline u16 modulate(u16 t, const s32* v)
{
    // Full colour does not quite preserve the texel: 31 * 31 = 961, and 961 >> 5 is 30.
    const s32 r = ((static_cast<s32>((t >> 10) & 31) * (v[EV_R] >> 8)) >> 5) & 31;
    const s32 g = ((static_cast<s32>((t >> 5) & 31) * (v[EV_G] >> 8)) >> 5) & 31;
    const s32 b = ((static_cast<s32>(t & 31) * (v[EV_B] >> 8)) >> 5) & 31;
    return static_cast<u16>(0x8000 | r << 10 | g << 5 | b);
}

// Colour is not walked here; the pixel takes the flat colour that rasterize reads from the top
// vertex.
struct PFlat
{
    static constexpr u32 mask = WalkDepth;
    static constexpr s32 colourShift = 0;
    static constexpr bool depth = true;
    static constexpr bool textured = false;
    static void pixel(const SContext& c, size_t i, const s32* v, u16 flat)
    {
        if (depthPasses(c, i, v, true))
            c.surface[i] = flat;
    }
};

struct PGouraud
{
    static constexpr u32 mask = WalkDepth | WalkColour;
    // Five bits plus 11 fraction bits stay within 16, and the pixel shifts the same 11 bits out
    // again.
    static constexpr s32 colourShift = 11;
    static constexpr bool depth = true;
    static constexpr bool textured = false;
    static void pixel(const SContext& c, size_t i, const s32* v, u16)
    {
        if (depthPasses(c, i, v, true))
            c.surface[i] = static_cast<u16>(0x8000 | ((v[EV_R] >> 11) & 31) << 10 | ((v[EV_G] >> 11) & 31) << 5 |
                                            ((v[EV_B] >> 11) & 31));
    }
};

struct PTextureFlat
{
    static constexpr u32 mask = WalkDepth | WalkTexture;
    static constexpr s32 colourShift = 0;
    static constexpr bool depth = true;
    static constexpr bool textured = true;
    static void pixel(const SContext& c, size_t i, const s32* v, u16)
    {
        if (depthPasses(c, i, v, true))
            c.surface[i] = texel(c, v);
    }
};

struct PTextureGouraud
{
    static constexpr u32 mask = WalkDepth | WalkColour | WalkTexture;
    static constexpr s32 colourShift = 8;
    static constexpr bool depth = true;
    static constexpr bool textured = true;
    static void pixel(const SContext& c, size_t i, const s32* v, u16)
    {
        if (depthPasses(c, i, v, true))
            c.surface[i] = modulate(texel(c, v), v);
    }
};

// Without the depth bit in its mask, this policy neither interpolates nor touches depth, so later
// triangles cover earlier ones.
struct PTextureGouraudNoZ
{
    static constexpr u32 mask = WalkColour | WalkTexture;
    static constexpr s32 colourShift = 8;
    static constexpr bool depth = false;
    static constexpr bool textured = true;
    static void pixel(const SContext& c, size_t i, const s32* v, u16) { c.surface[i] = modulate(texel(c, v), v); }
};

struct PTextureAdd
{
    static constexpr u32 mask = WalkDepth | WalkTexture;
    static constexpr s32 colourShift = 0;
    static constexpr bool depth = true;
    static constexpr bool textured = true;
    static void pixel(const SContext& c, size_t i, const s32* v, u16)
    {
        // Depth is tested but not written, so overlapping triangles can all add to the same pixel.
        if (!depthPasses(c, i, v, false))
            return;
        const u16 t = texel(c, v);
        const u16 d = c.surface[i];
        // Saturates at 31: 20 + 15 gives 280, capped to 255, then 31, while 10 + 5 gives 120 and
        // returns 15.
        const auto add = [](u32 a, u32 b) { return std::min<u32>((a + b) * 8, 255) >> 3; };
        c.surface[i] = static_cast<u16>(0x8000 | add((t >> 10) & 31, (d >> 10) & 31) << 10 |
                                        add((t >> 5) & 31, (d >> 5) & 31) << 5 | add(t & 31, d & 31));
    }
};

// ---- spans ----------------------------------------------------------------

template <class P, ESpan Kind>
void span(const SContext& c, size_t rowStart, s32 L, s32 R, const SEdge& left, const SEdge& right, u16 flat)
{
    constexpr u32 Mask = P::mask;
    if constexpr (Kind == ESpan::EdgePixels) {
        // Each end is tested on its own, so one may be drawn while the other is outside. R is
        // itself a drawn column here, whereas the filled kinds stop before it.
        if (c.x1 <= L && L < c.x2)
            P::pixel(c, rowStart + static_cast<u32>(L), left.value, flat);
        if (c.x1 <= R && R < c.x2)
            P::pixel(c, rowStart + static_cast<u32>(R), right.value, flat);
        return;
    }
    s32 v[EV_COUNT] = {};
    s32 step[EV_COUNT] = {};
    s32 from;
    s32 to;
    if constexpr (Kind == ESpan::Exact) {
        // Returns how far x must move to enter the viewport, positive from the left and negative
        // from the right.
        const auto clip = [&c](s32 x) -> s64 {
            return x < c.x1 ? static_cast<s64>(c.x1) - x : (x > c.x2 ? static_cast<s64>(c.x2) - x : 0);
        };
        const s64 lc = clip(L);
        const s64 rc = clip(R);
        from = static_cast<s32>(L + lc);
        to = static_cast<s32>(R + rc);
        if (from >= to)
            return;
        // Dividing by the unclipped width keeps the gradient independent of the viewport. With L =
        // -10, R = 30 and x1 = 0, the step is taken over 40 pixels and the walk starts 10 steps
        // in.
        const s64 width = static_cast<s64>(R) - L;
        const s32 offset = static_cast<s32>(static_cast<u32>(lc));
        for (u32 k = 0; k < EV_COUNT; ++k) {
            if (!walks<Mask>(k))
                continue;
            step[k] = stepOf(tessel::wrapSub(right.value[k], left.value[k]), width);
            v[k] = tessel::wrapAdd(left.value[k], tessel::wrapMul(offset, step[k]));
        }
    } else {
        from = std::clamp(L, c.x1, c.x2);
        to = std::clamp(R, c.x1, c.x2);
        if (from >= to)
            return;
        // Here the same span, L = -10 to R = 30 with x1 = 0, spreads the difference over 30
        // pixels, and column 0 gets the left edge's own value.
        const s64 width = static_cast<s64>(to) - from;
        for (u32 k = 0; k < EV_COUNT; ++k) {
            if (!walks<Mask>(k))
                continue;
            step[k] = stepOf(tessel::wrapSub(right.value[k], left.value[k]), width);
            v[k] = left.value[k];
        }
    }
    for (s32 x = from; x < to; ++x) {
        P::pixel(c, rowStart + static_cast<u32>(x), v, flat);
        for (u32 k = 0; k < EV_COUNT; ++k)
            if (walks<Mask>(k))
                v[k] = tessel::wrapAdd(v[k], step[k]);
    }
}

// Rows fromY up to, not including, toY, clipped to the viewport; both edges
// go on stepping (the long edge continues into the lower half).
template <class P, ESpan Kind>
void scanHalf(const SContext& c, SEdge& left, SEdge& right, s32 fromY, s32 toY, u16 flat)
{
    constexpr u32 Mask = P::mask;
    s64 first = fromY;
    const s64 end = std::min<s64>(toY, c.y2);
    // Leaving the long edge unstepped does no harm: if this half starts at or below y2, so does
    // the next.
    if (end <= first)
        return;
    if (first < c.y1) {
        // Limiting d to end matters when the half lies wholly above the viewport. Rows -20 to -5
        // with y1 = 0 give d = 15, which leaves the long edge at row -5, where the lower half
        // starts.
        const s64 d = std::min<s64>(end, c.y1) - first;
        advance<Mask>(left, d);
        advance<Mask>(right, d);
        first += d;
    }
    for (s64 row = first; row < end; ++row) {
        // The right end gets half a pixel before conversion and the left end none, so an edge at
        // 10.6 is converted from 10.6 on the left but from 11.1 on the right.
        const s32 L = tessel::toInt(left.x);
        const s32 R = tessel::toInt(right.x + 0.5f);
        span<P, Kind>(c, static_cast<size_t>(row) * static_cast<u32>(c.width), L, R, left, right, flat);
        stepOnce<Mask>(left);
        stepOnce<Mask>(right);
    }
}

// The context must already hold the pointers that the policy uses, and its viewport must lie
// inside the surface, because pixels are clipped against the viewport alone.
template <class P, ESpan Kind>
void rasterize(const SContext& c, const S2DVertex* vertices, u32 vertexCount, const u16* indices, u32 triangleCount)
{
    constexpr u32 Mask = P::mask;
    for (u32 i = 0; i < triangleCount; ++i) {
        const u16* entry = indices + 3 * static_cast<size_t>(i);
        // An index past the vertices drops its triangle only.
        if (entry[0] >= vertexCount || entry[1] >= vertexCount || entry[2] >= vertexCount)
            continue;
        const S2DVertex& a = vertices[entry[0]];
        const S2DVertex& b = vertices[entry[1]];
        const S2DVertex& d = vertices[entry[2]];
        if (c.culling) {
            // The sign gives the winding. With rows growing downwards, (0,0), (10,0), (0,10)
            // yields 100 and is kept; swapping the last two yields -100 and is dropped. A result
            // of 0 passes.
            const s128 cross = static_cast<s128>(static_cast<s64>(d.Y) - b.Y) * (static_cast<s64>(d.X) - a.X) -
                               static_cast<s128>(static_cast<s64>(d.Y) - a.Y) * (static_cast<s64>(d.X) - b.X);
            if (cross < 0)
                continue;
        }
        // One vertex at 0 or above keeps the triangle, leaving the decision to the depth test of
        // each pixel.
        if (a.Z < 0 && b.Z < 0 && d.Z < 0)
            continue;

        const S2DVertex* p0 = &a;
        const S2DVertex* p1 = &b;
        const S2DVertex* p2 = &d;
        // This first sort, by column, serves only to find the horizontal extent; the second one,
        // by row, sets the order used for drawing.
        if (p0->X > p1->X)
            std::swap(p0, p1);
        if (p0->X > p2->X)
            std::swap(p0, p2);
        if (p1->X > p2->X)
            std::swap(p1, p2);
        const s32 minX = p0->X;
        const s32 maxX = p2->X;
        if (minX == maxX)
            continue;
        if (p0->Y > p1->Y)
            std::swap(p0, p1);
        if (p0->Y > p2->Y)
            std::swap(p0, p2);
        if (p1->Y > p2->Y)
            std::swap(p1, p2);
        const S2DVertex& top = *p0;
        const S2DVertex& mid = *p1;
        const S2DVertex& bottom = *p2;
        if (bottom.Y <= c.y1 || top.Y >= c.y2 || maxX <= c.x1 || minX >= c.x2)
            continue;
        const s64 height = static_cast<s64>(bottom.Y) - top.Y;
        // Prevents a division by zero in t and in the long edge's reciprocal.
        if (height == 0)
            continue;

        // t is the long edge's column at the middle row minus mid.X. For (0,0), (10,5), (0,10) it
        // is 0.5 * 0 + (0 - 10) = -10, so the long edge is on the left.
        const f32 t = static_cast<f32>(static_cast<s64>(mid.Y) - top.Y) / static_cast<f32>(height) *
                          static_cast<f32>(static_cast<s64>(bottom.X) - top.X) +
                      static_cast<f32>(static_cast<s64>(top.X) - mid.X);
        const bool longIsLeft = t < 0.0f;
        SEdge longEdge;
        SEdge shortEdge;
        setUpEdge<Mask>(longEdge, top, bottom, P::colourShift);
        const u16 flat = top.Color;
        // A flat top has no upper half; skipping it avoids an edge of zero rows and leaves the
        // long edge at its start.
        if (mid.Y > top.Y) {
            setUpEdge<Mask>(shortEdge, top, mid, P::colourShift);
            if (longIsLeft)
                scanHalf<P, Kind>(c, longEdge, shortEdge, top.Y, mid.Y, flat);
            else
                scanHalf<P, Kind>(c, shortEdge, longEdge, top.Y, mid.Y, flat);
        }
        if (bottom.Y > mid.Y) {
            // Only the short edge is rebuilt. The long edge already stands at the middle row after
            // the upper half.
            setUpEdge<Mask>(shortEdge, mid, bottom, P::colourShift);
            if (longIsLeft)
                scanHalf<P, Kind>(c, longEdge, shortEdge, mid.Y, bottom.Y, flat);
            else
                scanHalf<P, Kind>(c, shortEdge, longEdge, mid.Y, bottom.Y, flat);
        }
    }
}

} // namespace ulx::video::simplescan
