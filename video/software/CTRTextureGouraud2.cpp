// Perspective-correct, bilinear-filtered texture modulated by the Gouraud
// colour, with depth test and write.

#include "video/software/CSoftwareTexture2.h"
#include "video/software/TesselScan.h"

#include <cstring>
#include <new>

namespace ulx::video {

namespace {

using namespace tessel;

class CTRTextureGouraud2 : public ITesselShader
{
public:
    explicit CTRTextureGouraud2(IDepthBuffer* depth) : ITesselShader(depth) { setDebugName("CTRTextureGouraud2"); }

    void drawTriangle(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c) override
    {
        if (!sortAndMeasure(scan, a, b, c))
            return;
        if (!renderTarget || !depthBuffer || !stage[0].texture)
            return;
        constexpr u32 mask = bit(ETV_W) | bit(ETV_R) | bit(ETV_G) | bit(ETV_B) | bit(ETV_U0) | bit(ETV_V0);
        CSoftwareTexture2* texture = stage[0].texture;
        // Still null when the pixel lambda is built. The lambda captures it by reference and so
        // sees the address that the lock step stores later; a capture by value would keep the
        // null.
        const u8* texels = nullptr;
        f32*& depth = depthData;
        u32*& target = targetData;
        const STesselTextureStage& st = stage[0];
        auto pixel = [&](const f32* v, s32 i) {
            depth[i] = v[ETV_W];
            target[i] = texel(st, texels, v);
        };
        scanTriangle<mask, true>(
            scan, span, a, b, c, renderTarget, depthBuffer, targetData, depthData, pixel,
            [&] {
                // Runs inside scanTriangle, so the texture is locked only for a triangle that
                // passed the checks above.
                stage[0].data = static_cast<const u8*>(texture->lock());
                texels = stage[0].data;
            },
            [&] { texture->unlock(); });
    }

    // The bilinear fetch with wrap by masks, modulated by the colour.
    static u32 texel(const STesselTextureStage& st, const u8* data, const f32* v)
    {
        // Joins the perspective divide and the scaling to nine fraction bits in one factor.
        const f32 w512 = 512.0f / v[ETV_W];
        const s32 tx = toInt(v[ETV_U0] * w512);
        const s32 ty = toInt(v[ETV_V0] * w512);
        const u32 xMask = st.widthMask >> 7;
        const u32 yMask = st.heightMask >> 9;
        // Shifting by 7 instead of 9 gives a byte offset at four bytes a texel. Position 5.5 is
        // 2816, shifted 22, and 20 once the mask clears the two leftover fraction bits.
        const u32 x0 = static_cast<u32>(tx >> 7) & xMask;
        // One texel further on, masked again, so the last column blends with the first.
        const u32 x1 = static_cast<u32>(wrapAdd(tx, 512) >> 7) & xMask;
        const u32 row0 = (static_cast<u32>(ty >> 9) & yMask) << st.pitchLog2;
        const u32 row1 = (static_cast<u32>(wrapAdd(ty, 512) >> 9) & yMask) << st.pitchLog2;
        // The OR acts as an addition because the column offset stays below the pitch, a power of
        // two.
        const u32 t00 = load(data, x0 | row0);
        const u32 t10 = load(data, x1 | row0);
        const u32 t01 = load(data, x0 | row1);
        const u32 t11 = load(data, x1 | row1);
        // The mask also gives the right fraction for negative positions: -1 yields 511.
        const s32 fx = tx & 511;
        const s32 fy = ty & 511;
        // The weights add up to 512 at most; halfway in both directions each is 128. Truncation
        // can lose a little but never overshoots.
        const s32 w00 = ((512 - fy) * (512 - fx)) >> 9;
        const s32 w10 = ((512 - fy) * fx) >> 9;
        const s32 w01 = (fy * (512 - fx)) >> 9;
        const s32 w11 = (fy * fx) >> 9;
        const auto sum = [&](u32 shift) {
            return static_cast<s32>((t00 >> shift) & 255) * w00 + static_cast<s32>((t10 >> shift) & 255) * w10 +
                   static_cast<s32>((t01 >> shift) & 255) * w01 + static_cast<s32>((t11 >> shift) & 255) * w11;
        };
        const s32 cr = toInt(v[ETV_R] * w512);
        const s32 cg = toInt(v[ETV_G] * w512);
        const s32 cb = toInt(v[ETV_B] * w512);
        // Full texel times full colour is 130560 × 512, and the shift by 18 brings that back to
        // 255. Colour 0.5 gives 127.
        const u32 red = static_cast<u32>(wrapMul(sum(16), cr) >> 18) & 255;
        const u32 green = static_cast<u32>(wrapMul(sum(8), cg) >> 18) & 255;
        const u32 blue = static_cast<u32>(wrapMul(sum(0), cb) >> 18) & 255;
        return red << 16 | green << 8 | blue;
    }

private:
    static u32 load(const u8* data, u32 offset)
    {
        // The copy reads a 32-bit texel at a byte offset without casting the pointer.
        u32 t;
        std::memcpy(&t, data + offset, 4);
        return t;
    }

    STesselEdgeScan scan{};
    STesselSpan span{};
};

} // namespace

// Returns null when the allocation fails.
ITesselShader* createTriangleRendererTextureGouraud2(IDepthBuffer* depthBuffer)
{
    return new (std::nothrow) CTRTextureGouraud2(depthBuffer);
}

} // namespace ulx::video
