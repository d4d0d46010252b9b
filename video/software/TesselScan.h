#pragma once
// The scan conversion every Tessel shader shares: sort by y, walk the long
// edge a-c against the short edges a-b and b-c row by row, and hand each
// pixel of each span that passes the depth test to the member's pixel step.
// Mask selects the values walked (bits of ETesselValue; x always).

#include "video/IImage.h"
#include "video/software/IDepthBuffer.h"
#include "video/software/ITesselShader.h"
#include "video/software/TesselNumbers.h"

#include <utility>

namespace ulx::video::tessel {

constexpr u32 bit(ETesselValue v) { return 1u << v; }

inline f32 vertexValue(const STesselVertex& v, u32 k)
{
    switch (k) {
    case ETV_X: return v.x;
    case ETV_W: return v.w;
    case ETV_A: return v.a;
    case ETV_R: return v.r;
    case ETV_G: return v.g;
    case ETV_B: return v.b;
    case ETV_U0: return v.u0;
    case ETV_V0: return v.v0;
    case ETV_U1: return v.u1;
    default: return v.v1;
    }
}

// The row in span; Pixel (values, index) draws one pixel that passed.
template <u32 Mask, bool DepthTest, class Pixel>
inline void drawSpan(const STesselSpan& span, s32 width, const f32* depth, Pixel&& pixel)
{
    const s32 first = ceilToInt(span.value[0][ETV_X]);
    const s32 last = wrapSub(ceilToInt(span.value[1][ETV_X]), 1);
    if (last < first)
        return;
    const f32 invWidth = 1.0f / (span.value[1][ETV_X] - span.value[0][ETV_X]);
    const f32 d = static_cast<f32>(first) - span.value[0][ETV_X];
    f32 v[ETV_COUNT] = {};
    f32 slope[ETV_COUNT] = {};
    for (u32 k = 1; k < ETV_COUNT; ++k)
        if (Mask & (1u << k)) {
            slope[k] = (span.value[1][k] - span.value[0][k]) * invWidth;
            v[k] = span.value[0][k] + slope[k] * d;
        }
    s32 i = span.row * width + first;
    for (s32 x = first;; ++x) {
        // An unordered compare fails: a NaN depth draws nothing.
        if (!DepthTest || v[ETV_W] >= depth[i])
            pixel(v, i);
        if (x == last)
            break;
        for (u32 k = 1; k < ETV_COUNT; ++k)
            if (Mask & (1u << k))
                v[k] += slope[k];
        ++i;
    }
}

// Steps both edges by their slopes times the factor.
template <u32 Mask>
inline void advanceEdges(STesselEdgeScan& scan, f32 factor)
{
    for (u32 e = 0; e < 2; ++e)
        for (u32 k = 0; k < ETV_COUNT; ++k)
            if ((Mask | bit(ETV_X)) & (1u << k))
                scan.value[e][k] += scan.slope[e][k] * factor;
}

template <u32 Mask>
inline void stepEdges(STesselEdgeScan& scan)
{
    for (u32 e = 0; e < 2; ++e)
        for (u32 k = 0; k < ETV_COUNT; ++k)
            if ((Mask | bit(ETV_X)) & (1u << k))
                scan.value[e][k] += scan.slope[e][k];
}

// Rows first..last between the long edge and the current short edge.
template <u32 Mask, bool DepthTest, class Pixel>
inline void scanRows(STesselEdgeScan& scan, STesselSpan& span, s32 first, s32 last, s32 width, const f32* depth,
                     Pixel& pixel)
{
    constexpr u32 walked = Mask | bit(ETV_X);
    for (s32 row = first; row <= last; ++row) {
        span.row = row;
        for (u32 k = 0; k < ETV_COUNT; ++k)
            if (walked & (1u << k)) {
                span.value[scan.left][k] = scan.value[0][k];
                span.value[scan.right][k] = scan.value[1][k];
            }
        drawSpan<Mask, DepthTest>(span, width, depth, pixel);
        stepEdges<Mask>(scan);
        if (row == last)
            break;
    }
}

// Sorts a, b, c by y; returns false when the long edge has no positive
// inverse height (nothing to draw, nothing to lock).
inline bool sortAndMeasure(STesselEdgeScan& scan, const STesselVertex*& a, const STesselVertex*& b,
                           const STesselVertex*& c)
{
    if (b->y < a->y)
        std::swap(a, b);
    if (c->y < a->y)
        std::swap(a, c);
    if (c->y < b->y)
        std::swap(b, c);
    scan.invHeight[0] = reciprocalOrZero(c->y - a->y);
    scan.invHeight[1] = reciprocalOrZero(b->y - a->y);
    scan.invHeight[2] = reciprocalOrZero(c->y - b->y);
    return scan.invHeight[0] > 0.0f;
}

// The triangle after sorting: orientation, the long edge, lock, the upper and
// lower parts, unlock (target, depth buffer, then whatever unlockMore does).
template <u32 Mask, bool DepthTest, class Pixel, class LockMore, class UnlockMore>
inline void scanTriangle(STesselEdgeScan& scan, STesselSpan& span, const STesselVertex* a, const STesselVertex* b,
                         const STesselVertex* c, IImage* target, IDepthBuffer* depthBuffer, u32*& targetData,
                         f32*& depthData, Pixel pixel, LockMore lockMore, UnlockMore unlockMore)
{
    constexpr u32 walked = Mask | bit(ETV_X);
    const f32 t = (b->y - a->y) * (a->x - c->x) - (b->x - a->x) * (a->y - c->y);
    scan.left = t > 0.0f ? 0 : 1;
    scan.right = static_cast<u8>(1 - scan.left);

    for (u32 k = 0; k < ETV_COUNT; ++k)
        if (walked & (1u << k)) {
            scan.slope[0][k] = (vertexValue(*c, k) - vertexValue(*a, k)) * scan.invHeight[0];
            scan.value[0][k] = vertexValue(*a, k);
        }

    targetData = static_cast<u32*>(target->lock());
    depthData = DepthTest ? static_cast<f32*>(depthBuffer->lock()) : nullptr;
    lockMore();
    const s32 width = static_cast<s32>(target->size().Width);

    if (scan.invHeight[1] != 0.0f) {
        for (u32 k = 0; k < ETV_COUNT; ++k)
            if (walked & (1u << k)) {
                scan.slope[1][k] = (vertexValue(*b, k) - vertexValue(*a, k)) * scan.invHeight[1];
                scan.value[1][k] = vertexValue(*a, k);
            }
        const s32 first = ceilToInt(a->y);
        const s32 last = wrapSub(ceilToInt(b->y), 1);
        advanceEdges<Mask>(scan, static_cast<f32>(first) - a->y);
        scanRows<Mask, DepthTest>(scan, span, first, last, width, depthData, pixel);
    }

    if (scan.invHeight[2] != 0.0f) {
        if (scan.invHeight[1] != 0.0f) {
            const f32 dy = b->y - a->y;
            for (u32 k = 0; k < ETV_COUNT; ++k)
                if (walked & (1u << k))
                    scan.value[0][k] = vertexValue(*a, k) + scan.slope[0][k] * dy;
        }
        for (u32 k = 0; k < ETV_COUNT; ++k)
            if (walked & (1u << k)) {
                scan.slope[1][k] = (vertexValue(*c, k) - vertexValue(*b, k)) * scan.invHeight[2];
                scan.value[1][k] = vertexValue(*b, k);
            }
        const s32 first = ceilToInt(b->y);
        const s32 last = wrapSub(ceilToInt(c->y), 1);
        advanceEdges<Mask>(scan, static_cast<f32>(first) - b->y);
        scanRows<Mask, DepthTest>(scan, span, first, last, width, depthData, pixel);
    }

    target->unlock();
    if (DepthTest)
        depthBuffer->unlock();
    unlockMore();
}

// The triangle walk alone, after sortAndMeasure: orientation, the long
// edge, the upper and lower parts; row (span) draws each row. Nothing is
// locked here.
template <u32 Mask, class Row>
inline void walkTriangle(STesselEdgeScan& scan, STesselSpan& span, const STesselVertex* a, const STesselVertex* b,
                         const STesselVertex* c, Row&& row)
{
    constexpr u32 walked = Mask | bit(ETV_X);
    const f32 t = (b->y - a->y) * (a->x - c->x) - (b->x - a->x) * (a->y - c->y);
    scan.left = t > 0.0f ? 0 : 1;
    scan.right = static_cast<u8>(1 - scan.left);
    for (u32 k = 0; k < ETV_COUNT; ++k)
        if (walked & (1u << k)) {
            scan.slope[0][k] = (vertexValue(*c, k) - vertexValue(*a, k)) * scan.invHeight[0];
            scan.value[0][k] = vertexValue(*a, k);
        }
    const auto part = [&](const STesselVertex* from, const STesselVertex* to, f32 invHeight) {
        for (u32 k = 0; k < ETV_COUNT; ++k)
            if (walked & (1u << k)) {
                scan.slope[1][k] = (vertexValue(*to, k) - vertexValue(*from, k)) * invHeight;
                scan.value[1][k] = vertexValue(*from, k);
            }
        const s32 first = ceilToInt(from->y);
        const s32 last = wrapSub(ceilToInt(to->y), 1);
        advanceEdges<Mask>(scan, static_cast<f32>(first) - from->y);
        for (s32 r = first; r <= last; ++r) {
            span.row = r;
            for (u32 k = 0; k < ETV_COUNT; ++k)
                if (walked & (1u << k)) {
                    span.value[scan.left][k] = scan.value[0][k];
                    span.value[scan.right][k] = scan.value[1][k];
                }
            row(span);
            stepEdges<Mask>(scan);
            if (r == last)
                break;
        }
    };
    if (scan.invHeight[1] != 0.0f)
        part(a, b, scan.invHeight[1]);
    if (scan.invHeight[2] != 0.0f) {
        if (scan.invHeight[1] != 0.0f) {
            const f32 dy = b->y - a->y;
            for (u32 k = 0; k < ETV_COUNT; ++k)
                if (walked & (1u << k))
                    scan.value[0][k] = vertexValue(*a, k) + scan.slope[0][k] * dy;
        }
        part(b, c, scan.invHeight[2]);
    }
}

} // namespace ulx::video::tessel
