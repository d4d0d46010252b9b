// The untextured members: Gouraud colour with depth test and write, the same
// blended by the vertex alpha, and the blended one without depth buffer that
// draws the driver's 2D rectangles (w = 1 there).

#include "video/software/TesselScan.h"

#include <new>

namespace ulx::video {

namespace {

using namespace tessel;

// 255 × 512: colour to a channel in 9-bit fixed point.
constexpr f32 channelScale = 130560.0f;

// d9 + ((s9 - d9) × A >> 9), wrapping, back to a channel.
inline u32 blendChannel(s32 s9, u32 destination, s32 alpha)
{
    // At most 255 × 512 = 130560, so the difference times an alpha of 0 to 512 stays inside 32
    // bits.
    const s32 d9 = static_cast<s32>(destination * 512);
    // Alpha 512 returns the source exactly and 0 keeps the destination. Source 130560 over 0 at
    // alpha 256 gives 65280, which the next shift turns into 127.
    const s32 r9 = wrapAdd(d9, wrapMul(wrapSub(s9, d9), alpha) >> 9);
    // The mask wraps a result outside 0 to 255 instead of saturating it, so one channel cannot
    // spill into its neighbour.
    return static_cast<u32>(r9 >> 9) & 255;
}

// Takes the source in 9-bit fixed point but the destination as a packed pixel. The top byte of the
// result is 0, whatever the destination held there.
inline u32 blend(u32 destination, s32 sr, s32 sg, s32 sb, s32 alpha)
{
    return blendChannel(sr, (destination >> 16) & 255, alpha) << 16 |
           blendChannel(sg, (destination >> 8) & 255, alpha) << 8 | blendChannel(sb, destination & 255, alpha);
}

class CTRGouraud2 : public ITesselShader
{
public:
    explicit CTRGouraud2(IDepthBuffer* depth) : ITesselShader(depth) { setDebugName("CTRGouraud2"); }

    void drawTriangle(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c) override
    {
        if (!sortAndMeasure(scan, a, b, c) || !renderTarget || !depthBuffer)
            return;
        // These are exactly the values the pixel step reads. Vertex alpha is left out because this
        // member overwrites the target.
        constexpr u32 mask = bit(ETV_W) | bit(ETV_R) | bit(ETV_G) | bit(ETV_B);
        auto pixel = [this](const f32* v, s32 i) {
            // Colours are carried multiplied by w, so dividing by the interpolated w restores
            // them: 0.25 at w 0.5 is colour 0.5, then 65280, then 127.
            const f32 wv = 1.0f / v[ETV_W];
            // A colour above 1 wraps here: 1.01 becomes 257 after the shift and 1 after the mask.
            const u32 r = static_cast<u32>(toInt(v[ETV_R] * wv * channelScale) >> 9) & 255;
            const u32 g = static_cast<u32>(toInt(v[ETV_G] * wv * channelScale) >> 9) & 255;
            const u32 b = static_cast<u32>(toInt(v[ETV_B] * wv * channelScale) >> 9) & 255;
            targetData[i] = r << 16 | g << 8 | b;
            // The depth buffer stores w itself. The write is unconditional because the scan, with
            // its second template argument true, has already done the depth test.
            depthData[i] = v[ETV_W];
        };
        // The two empty lambdas stand where the textured members lock and unlock their stages.
        scanTriangle<mask, true>(scan, span, a, b, c, renderTarget, depthBuffer, targetData, depthData, pixel,
                                 [] {}, [] {});
    }

private:
    // Working state of the triangle being drawn, held in the object, so one renderer can draw only
    // one triangle at a time.
    STesselEdgeScan scan{};
    STesselSpan span{};
};

class CTRGouraudAlpha2 : public ITesselShader
{
public:
    explicit CTRGouraudAlpha2(IDepthBuffer* depth) : ITesselShader(depth) { setDebugName("CTRGouraudAlpha2"); }

    void drawTriangle(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c) override
    {
        if (!sortAndMeasure(scan, a, b, c) || !renderTarget || !depthBuffer)
            return;
        constexpr u32 mask = bit(ETV_W) | bit(ETV_A) | bit(ETV_R) | bit(ETV_G) | bit(ETV_B);
        auto pixel = [this](const f32* v, s32 i) {
            const f32 wv = 1.0f / v[ETV_W];
            // Scaled so that opaque is 512, which the shift by 9 in blendChannel cancels exactly.
            const s32 alpha = toInt(v[ETV_A] * wv * 512.0f);
            // Colours go in unshifted, keeping their nine fraction bits until after the blend.
            targetData[i] = blend(targetData[i], toInt(v[ETV_R] * wv * channelScale),
                                  toInt(v[ETV_G] * wv * channelScale), toInt(v[ETV_B] * wv * channelScale), alpha);
            depthData[i] = v[ETV_W];
        };
        scanTriangle<mask, true>(scan, span, a, b, c, renderTarget, depthBuffer, targetData, depthData, pixel,
                                 [] {}, [] {});
    }

private:
    STesselEdgeScan scan{};
    STesselSpan span{};
};

class CTRGouraudAlphaNoZ2 : public ITesselShader
{
public:
    explicit CTRGouraudAlphaNoZ2(IDepthBuffer* depth) : ITesselShader(depth)
    {
        setDebugName("CTRGouraudAlphaNoZ2");
    }

    void drawTriangle(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c) override
    {
        // No depth buffer is required here, unlike in the other two members, so a null one is
        // accepted.
        if (!sortAndMeasure(scan, a, b, c) || !renderTarget)
            return;
        // w is not among the values, so the pixel step must use the colours as they are, without a
        // perspective divide.
        constexpr u32 mask = bit(ETV_A) | bit(ETV_R) | bit(ETV_G) | bit(ETV_B);
        auto pixel = [this](const f32* v, s32 i) {
            const s32 alpha = toInt(v[ETV_A] * 512.0f);
            targetData[i] = blend(targetData[i], toInt(v[ETV_R] * channelScale), toInt(v[ETV_G] * channelScale),
                                  toInt(v[ETV_B] * channelScale), alpha);
        };
        scanTriangle<mask, false>(scan, span, a, b, c, renderTarget, depthBuffer, targetData, depthData, pixel,
                                  [] {}, [] {});
    }

private:
    STesselEdgeScan scan{};
    STesselSpan span{};
};

} // namespace

// Returns null when the allocation fails, as do the two factories below, so the caller has to
// check.
ITesselShader* createTriangleRendererGouraud2(IDepthBuffer* depthBuffer)
{
    return new (std::nothrow) CTRGouraud2(depthBuffer);
}

ITesselShader* createTriangleRendererGouraudAlpha2(IDepthBuffer* depthBuffer)
{
    return new (std::nothrow) CTRGouraudAlpha2(depthBuffer);
}

ITesselShader* createTriangleRendererGouraudAlphaNoZ2(IDepthBuffer* depthBuffer)
{
    return new (std::nothrow) CTRGouraudAlphaNoZ2(depthBuffer);
}

} // namespace ulx::video
