/*
 * Fills a triangle span by span, testing depth at each pixel and writing the product of two
 * texture samples. setMaterial condenses the material into a state record, and drawTriangle reads
 * it to choose whether stage 0's coordinates are interpolated along with w or w alone. The walker
 * hands each span's two ends to drawRow, which relies on the buffer pointers and width that
 * drawTriangle stored just before. Depth is 1/w_clip, so larger is nearer.
 */
#pragma once
// A general rasteriser configured from the material: two bilinear stages
// multiplied (2ab/255, saturated), an optional skip of hidden leading pixels.
// The driver never chooses it; callers set it up directly.

#include "video/software/TesselSample.h"
#include "video/software/TesselScan.h"

namespace ulx::video {

class CTesselShader_Raster_Reference : public ITesselShader
{
public:
    explicit CTesselShader_Raster_Reference(IDepthBuffer* depth) : ITesselShader(depth)
    {
        setDebugName("CTesselShader_Raster_Reference");
    }

    // The state record; only colourCount, stageCount and depthEnable are
    // read when drawing.
    struct SState
    {
        u32 colourCount = 0;
        u32 stageCount = 0;
        u32 depthEnable = 0;
        u32 fillMode = 0;
        u32 shadeMode = 0;
        u32 zWrite = 0;
        u32 cullMode = 0;
        u32 depthFunction = 0;
        u32 specularOff[2] = {0, 0};
        u32 lighting = 0;
    };

    void setMaterial(const SMaterial& m) override
    {
        state.colourCount = 0;
        state.stageCount = m.Layers[1].Texture ? 1 : 0;
        state.depthEnable = m.ZBuffer != 0 ? 2 : 0;
        state.fillMode = m.Wireframe ? 2 : (m.DrawAsPoints ? 1 : 3);
        state.shadeMode = m.GouraudShading ? 2 : 1;
        state.zWrite = m.ZWriteEnable;
        state.cullMode = m.BackfaceCulling ? 3 : 1;
        state.depthFunction = m.ZBuffer == 2 ? 3 : 4;
        state.specularOff[0] = state.specularOff[1] = m.Shininess <= 0.0f ? 1 : 0;
        state.lighting = m.Lighting;
    }

    const SState& stateRecord() const { return state; }

    void drawTriangle(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c) override
    {
        if (!tessel::sortAndMeasure(scan, a, b, c))
            return;
        if (!renderTarget || !depthBuffer)
            return;
        // In-memory images: the pointers stay valid, nothing is unlocked.
        targetData = static_cast<u32*>(renderTarget->lock());
        depthData = static_cast<f32*>(depthBuffer->lock());
        width = static_cast<s32>(renderTarget->size().Width);
        // The attribute mask and the template flag must agree: drawRow<true> reads U0 and V0 from
        // the span, which only the first mask asks the walker to provide.
        if (state.stageCount > 0)
            tessel::walkTriangle<tessel::bit(ETV_W) | tessel::bit(ETV_U0) | tessel::bit(ETV_V0)>(scan, span, a, b, c,
                                                                 [this](const STesselSpan& s) { drawRow<true>(s); });
        else
            tessel::walkTriangle<tessel::bit(ETV_W)>(scan, span, a, b, c, [this](const STesselSpan& s) { drawRow<false>(s); });
    }

private:
    template <bool Stage0Walked>
    void drawRow(const STesselSpan& s)
    {
        const f32(&x)[ETV_COUNT] = s.value[0];
        const f32(&y)[ETV_COUNT] = s.value[1];
        const s32 first = tessel::ceilToInt(x[ETV_X]);
        // A pixel belongs to the span when left <= column < right. Ends 2.3 and 5.0 give columns 3
        // to 4, and a neighbour starting at 5.0 takes column 5, so a shared edge is neither
        // doubled nor left open. Ends of equal x give last < first and return before the division.
        const s32 last = tessel::wrapSub(tessel::ceilToInt(y[ETV_X]), 1);
        if (last < first)
            return;
        const f32 invWidth = 1.0f / (y[ETV_X] - x[ETV_X]);
        const f32 wStep = (y[ETV_W] - x[ETV_W]) * invWidth;
        // The step from the exact left end to the first whole column keeps w from shifting
        // sideways between rows.
        f32 w = x[ETV_W] + wStep * (static_cast<f32>(first) - x[ETV_X]);
        s32 i = s.row * width + first;
        s32 col = first;
        // Skipped pixels advance w only; the texture coordinates are worked out afterwards from
        // the column reached. With depthEnable at 0 the loop below still tests every pixel.
        if (state.depthEnable)
            while (depthData[i] > w) {
                w += wStep;
                ++i;
                if (++col > last)
                    return;
            }
        const f32 d = static_cast<f32>(col) - x[ETV_X];
        f32 u = 0, v = 0, uStep = 0, vStep = 0;
        if (Stage0Walked) {
            uStep = (y[ETV_U0] - x[ETV_U0]) * invWidth;
            vStep = (y[ETV_V0] - x[ETV_V0]) * invWidth;
            u = x[ETV_U0] + uStep * d;
            v = x[ETV_V0] + vStep * d;
        }
        for (;; ++col) {
            if (depthData[i] <= w) {
                depthData[i] = w;
                // u and v carry a factor of 1/w_clip, so dividing by w removes it; the 512 leaves
                // fixed-point coordinates with nine fraction bits.
                const f32 w512 = 512.0f / w;
                // Stage 1's coordinates are never walked: it samples at (0, 0).
                const tessel::SBilinear s0 = sampleStage(0, Stage0Walked ? tessel::toInt(u * w512) : 0,
                                                 Stage0Walked ? tessel::toInt(v * w512) : 0);
                const tessel::SBilinear s1 = sampleStage(1, 0, 0);
                const auto out = [](s32 p, s32 q) {
                    // Dropping two bits from each factor first keeps the product within 32 bits
                    // for sums up to 130560. Two sums of 65536 give 16384 * 16384 >> 12 = 65536,
                    // and >> 9 makes that 128.
                    const u32 n = ((static_cast<u32>(p) >> 2) * (static_cast<u32>(q) >> 2)) >> 12;
                    return n >= 130560u ? 255u : (n >> 9) & 255u;
                };
                targetData[i] = tessel::pack(out(s0.r, s1.r), out(s0.g, s1.g), out(s0.b, s1.b));
            }
            if (col == last)
                break;
            w += wStep;
            u += uStep;
            v += vStep;
            ++i;
        }
    }

    // A stage without a texture is not read: its sums are 0.
    tessel::SBilinear sampleStage(u32 s, s32 tx, s32 ty) const
    {
        // Since the stages are multiplied, one missing texture turns the colour channels to 0,
        // while the depth is still written.
        if (!stage[s].texture || !stage[s].data)
            return {0, 0, 0, 0};
        return tessel::bilinear(stage[s], tx, ty);
    }

    SState state{};
    STesselEdgeScan scan{};
    STesselSpan span{};
    s32 width = 0;
};

ITesselShader* createTesselShaderRasterReference(IDepthBuffer* depthBuffer);

} // namespace ulx::video
