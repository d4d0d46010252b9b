// Lightmapped surfaces: stage 0 times stage 1 (the lightmap), scaled by 1, 2
// or 4 and saturated. The colourless members walk their own edges and skip
// the hidden pixels at the start of a row before setting up coordinates; the
// Gouraud member follows the shared span walk and multiplies in the colour.

#include "video/software/CSoftwareTexture2.h"
#include "video/software/TesselSample.h"
#include "video/software/TesselScan.h"

#include <new>

namespace ulx::video {

namespace {

using namespace tessel;

// What the colourless walk steps along its edges. X is included because that walk finds the ends
// of each row itself.
constexpr u32 Walked = bit(ETV_X) | bit(ETV_W) | bit(ETV_U0) | bit(ETV_V0) | bit(ETV_U1) | bit(ETV_V1);

// 130560 is 255 × 512, so larger products are capped at 255 before the shift could give more than
// a byte.
u32 saturateProduct(u32 q) { return q >= 130560u ? 255u : q >> 9; }

class CLightMapBase : public ITesselShader
{
public:
    CLightMapBase(IDepthBuffer* depth, const char* name) : ITesselShader(depth) { setDebugName(name); }

protected:
    // What every member needs; a triangle of one coordinate pair leaves
    // stage 1 unset and draws nothing here.
    bool ready() const
    {
        return renderTarget && depthBuffer && stage[0].texture && stage[1].texture;
    }
    // Call only after ready() has succeeded, since the textures are used unchecked, and pair it
    // with unlockStages.
    void lockStages()
    {
        for (u32 s = 0; s < 2; ++s)
            stage[s].data = static_cast<const u8*>(stage[s].texture->lock());
    }
    void unlockStages()
    {
        for (u32 s = 0; s < 2; ++s)
            stage[s].texture->unlock();
    }
};

enum class ELightMapRoutine
{
    Bilinear,
    Nearest
};

// M1, M2, M4: one routine per triangle; Shift is 13, 12 or 11.
class CTRTextureLightMap2 : public CLightMapBase
{
public:
    // The shift sets the brightness factor: each step down from 13 doubles the result.
    CTRTextureLightMap2(IDepthBuffer* depth, u32 shift, const char* name) : CLightMapBase(depth, name), shift(shift)
    {
    }

    void drawTriangle(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c) override
    {
        // Only the factor-4 member drops the filtering, and only when stage 0 is on a level above
        // 2.
        if (shift == 11 && stage[0].lodLevel > 2)
            drawTriangleNearest(a, b, c);
        else
            drawTriangleBilinear(a, b, c);
    }

    void drawTriangleBilinear(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c)
    {
        // Only the factor-4 member skips on strictly nearer stored depth.
        if (shift == 11)
            walk<ELightMapRoutine::Bilinear, true>(a, b, c);
        else
            walk<ELightMapRoutine::Bilinear, false>(a, b, c);
    }
    void drawTriangleNearest(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c)
    {
        // Leading pixels of equal depth are skipped here, while the main loop of drawRow still
        // draws on equal depth.
        walk<ELightMapRoutine::Nearest, false>(a, b, c);
    }

private:
    template <ELightMapRoutine Routine, bool SkipOnlyStrictlyHidden>
    void walk(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c)
    {
        STesselEdgeScan scan{};
        if (!sortAndMeasure(scan, a, b, c) || !ready())
            return;
        // The sign tells on which side of the long edge a-c the middle vertex lies. For a (0,0), b
        // (10,5), c (0,10) it is 100, so the long edge, index 0, is the left one.
        const f32 t = (b->y - a->y) * (a->x - c->x) - (b->x - a->x) * (a->y - c->y);
        scan.left = t > 0.0f ? 0 : 1;
        scan.right = static_cast<u8>(1 - scan.left);
        // The long edge spans both halves, so its slope is set up once; part sets up the short
        // edge of each half.
        for (u32 k = 0; k < ETV_COUNT; ++k)
            if (Walked & (1u << k)) {
                scan.slope[0][k] = (vertexValue(*c, k) - vertexValue(*a, k)) * scan.invHeight[0];
                scan.value[0][k] = vertexValue(*a, k);
            }
        targetData = static_cast<u32*>(renderTarget->lock());
        depthData = static_cast<f32*>(depthBuffer->lock());
        lockStages();
        const s32 width = static_cast<s32>(renderTarget->size().Width);

        // Draws the rows between two vertices. It expects the long edge's values to stand at the
        // height of the first of them.
        const auto part = [&](const STesselVertex* from, const STesselVertex* to, f32 invHeight) {
            for (u32 k = 0; k < ETV_COUNT; ++k)
                if (Walked & (1u << k)) {
                    scan.slope[1][k] = (vertexValue(*to, k) - vertexValue(*from, k)) * invHeight;
                    scan.value[1][k] = vertexValue(*from, k);
                }
            // Rows run from the rounded-up start to one before the rounded-up end. From 2.3 to 5.0
            // that is rows 3 and 4, and a half starting at 5.0 takes row 5, so no row is drawn
            // twice.
            const s32 first = ceilToInt(from->y);
            const s32 last = wrapSub(ceilToInt(to->y), 1);
            // Moves both edges from the vertex down to the first whole row; without it the values
            // would lag by the fraction.
            advanceEdges<Walked>(scan, static_cast<f32>(first) - from->y);
            for (s32 row = first; row <= last; ++row) {
                span.row = row;
                for (u32 k = 0; k < ETV_COUNT; ++k)
                    if (Walked & (1u << k)) {
                        span.value[scan.left][k] = scan.value[0][k];
                        span.value[scan.right][k] = scan.value[1][k];
                    }
                drawRow<Routine, SkipOnlyStrictlyHidden>(width);
                stepEdges<Walked>(scan);
                // Leaving here keeps the counter from being incremented past the last row.
                if (row == last)
                    break;
            }
        };
        // With a flat top this half is skipped and the long edge still stands at a, which is the
        // same height as b.
        if (scan.invHeight[1] > 0.0f)
            part(a, b, scan.invHeight[1]);
        if (scan.invHeight[2] > 0.0f) {
            if (scan.invHeight[1] > 0.0f) {
                // The upper half left the long edge on a whole row. It is put back to the exact
                // height of b because part adds the fraction from there again; otherwise that
                // distance would count twice.
                const f32 dy = b->y - a->y;
                for (u32 k = 0; k < ETV_COUNT; ++k)
                    if (Walked & (1u << k))
                        scan.value[0][k] = vertexValue(*a, k) + scan.slope[0][k] * dy;
            }
            part(b, c, scan.invHeight[2]);
        }

        renderTarget->unlock();
        depthBuffer->unlock();
        unlockStages();
    }

    template <ELightMapRoutine Routine, bool SkipOnlyStrictlyHidden>
    void drawRow(s32 width)
    {
        // x and y are the left and right ends of the row, each with all its walked values, not
        // coordinates.
        const f32(&x)[ETV_COUNT] = span.value[0];
        const f32(&y)[ETV_COUNT] = span.value[1];
        const s32 first = ceilToInt(x[ETV_X]);
        const s32 last = wrapSub(ceilToInt(y[ETV_X]), 1);
        // Also protects the division below: ends at the same position always give an empty row.
        if (last < first)
            return;
        const f32 invWidth = 1.0f / (y[ETV_X] - x[ETV_X]);
        const f32 d = static_cast<f32>(first) - x[ETV_X];
        const f32 wStep = (y[ETV_W] - x[ETV_W]) * invWidth;
        f32 w = x[ETV_W] + wStep * d;
        // The target's width is the row stride for the depth buffer as well, so both must be
        // equally wide.
        s32 i = span.row * width + first;
        s32 col = first;
        // An unordered compare ends the skip.
        while (SkipOnlyStrictlyHidden ? depthData[i] > w : depthData[i] >= w) {
            w += wStep;
            ++i;
            // A wholly hidden row ends here, before any texture coordinate is computed.
            if (++col > last)
                return;
        }
        // Distance from the exact left end to the first pixel not skipped. With the end at 2.25,
        // first 3 and col 5 it is 0.75 + 2 = 2.75, so the coordinates get there in one
        // multiplication.
        const f32 skipped = d + static_cast<f32>(col - first);
        f32 step[4], v[4];
        // Relies on U0, V0, U1 and V1 being consecutive indices.
        for (u32 k = 0; k < 4; ++k) {
            step[k] = (y[ETV_U0 + k] - x[ETV_U0 + k]) * invWidth;
            v[k] = x[ETV_U0 + k] + step[k] * skipped;
        }
        for (;; ++col) {
            // Still needed for each pixel, as the skip covers only the start of the row. A larger
            // w is nearer, and a NaN fails the test.
            if (w >= depthData[i]) {
                depthData[i] = w;
                const f32 w512 = 512.0f / w;
                const s32 tx0 = toInt(v[0] * w512), ty0 = toInt(v[1] * w512);
                const s32 tx1 = toInt(v[2] * w512), ty1 = toInt(v[3] * w512);
                if constexpr (Routine == ELightMapRoutine::Nearest) {
                    const u32 t0 = nearest(stage[0], tx0, ty0);
                    const u32 t1 = nearest(stage[1], tx1, ty1);
                    const auto out = [&](u32 sh) {
                        // Times 128 puts a plain byte on the same scale as a filtered sum shifted
                        // by 2. Channels 64 and 128 give 65536 and then 128, which is 64 × 128 × 4
                        // / 256.
                        return saturateProduct(((channel(t0, sh) * 128u) * (channel(t1, sh) * 128u)) >> 11);
                    };
                    targetData[i] = pack(out(16), out(8), out(0));
                } else {
                    const SBilinear s0 = bilinear(stage[0], tx0, ty0);
                    const SBilinear s1 = bilinear(stage[1], tx1, ty1);
                    const auto out = [&](s32 p, s32 q) {
                        // Dropping two bits from each sum keeps the product within 32 bits. For
                        // two channels of 128 the result is 64 with shift 13, 128 with 12 and 255,
                        // saturated, with 11.
                        return saturateProduct(((static_cast<u32>(p) >> 2) * (static_cast<u32>(q) >> 2)) >> shift);
                    };
                    targetData[i] = pack(out(s0.r, s1.r), out(s0.g, s1.g), out(s0.b, s1.b));
                }
            }
            if (col == last)
                break;
            w += wStep;
            for (u32 k = 0; k < 4; ++k)
                v[k] += step[k];
            ++i;
        }
    }

    STesselSpan span{};
    u32 shift;
};

// Entry 15: the Gouraud walk, the colour factor multiplied into stage 0,
// depth written after the pixel.
class CTRGTextureLightMap2_M4 : public CLightMapBase
{
public:
    explicit CTRGTextureLightMap2_M4(IDepthBuffer* depth) : CLightMapBase(depth, "CTRGTextureLightMap2_M4") {}

    void drawTriangle(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c) override
    {
        if (!sortAndMeasure(scan, a, b, c) || !ready())
            return;
        constexpr u32 mask = Walked | bit(ETV_A) | bit(ETV_R) | bit(ETV_G) | bit(ETV_B);
        const auto pixel = [this](const f32* v, s32 i) {
            const f32 w512 = 512.0f / v[ETV_W];
            const SBilinear s0 = bilinear(stage[0], toInt(v[ETV_U0] * w512), toInt(v[ETV_V0] * w512));
            const SBilinear s1 = bilinear(stage[1], toInt(v[ETV_U1] * w512), toInt(v[ETV_V1] * w512));
            const auto out = [&](s32 p, s32 q, f32 colour) {
                // The vertex colour in nine fraction bits, so 1.0 is 512 and leaves the texel
                // unchanged.
                const u32 f = static_cast<u32>(toInt(colour * w512));
                // The shift by 9 returns the coloured texel to the scale of a filtered sum before
                // the lightmap is applied. Texel 255 at colour 0.5 with lightmap 64 gives 65280
                // and then 127.
                return saturateProduct((((static_cast<u32>(p) * f) >> 9 >> 2) * (static_cast<u32>(q) >> 2)) >> 11);
            };
            targetData[i] = pack(out(s0.r, s1.r, v[ETV_R]), out(s0.g, s1.g, v[ETV_G]), out(s0.b, s1.b, v[ETV_B]));
            depthData[i] = v[ETV_W];
        };
        // The stages are locked and unlocked through the base, at the points where the shared scan
        // calls these two lambdas.
        scanTriangle<mask, true>(
            scan, span, a, b, c, renderTarget, depthBuffer, targetData, depthData, pixel, [this] { lockStages(); },
            [this] { unlockStages(); });
    }

private:
    STesselEdgeScan scan{};
    STesselSpan span{};
};

} // namespace

// Shifts 13, 12 and 11 in these factories stand for factors 1, 2 and 4. Each factory returns null
// when the allocation fails.
ITesselShader* createTriangleRendererTextureLightMap2_M1(IDepthBuffer* depth)
{
    return new (std::nothrow) CTRTextureLightMap2(depth, 13, "CTRTextureLightMap2_M1");
}
ITesselShader* createTriangleRendererTextureLightMap2_M2(IDepthBuffer* depth)
{
    return new (std::nothrow) CTRTextureLightMap2(depth, 12, "CTRTextureLightMap2_M2");
}
ITesselShader* createTriangleRendererTextureLightMap2_M4(IDepthBuffer* depth)
{
    return new (std::nothrow) CTRTextureLightMap2(depth, 11, "CTRTextureLightMap2_M4");
}
ITesselShader* createTriangleRendererGTextureLightMap2_M4(IDepthBuffer* depth)
{
    return new (std::nothrow) CTRGTextureLightMap2_M4(depth);
}

} // namespace ulx::video
