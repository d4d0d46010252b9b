// The textured Tessel members whose pixel step differs from the modulated
// one: unfiltered without depth, additive, vertex-weighted additive, alpha
// tested and blended, multiplicative, and the two-texture detail map and
// additive lightmap. All share the scan conversion of TesselScan.h.

#include "video/software/CSoftwareTexture2.h"
#include "video/software/TesselSample.h"
#include "video/software/TesselScan.h"

#include <cmath>
#include <new>

namespace ulx::video {

namespace {

using namespace tessel;

constexpr u32 Stage0 = bit(ETV_W) | bit(ETV_U0) | bit(ETV_V0);
constexpr u32 Stage01 = Stage0 | bit(ETV_U1) | bit(ETV_V1);

// The base of the nine: checks what a triangle needs, locks target, depth
// buffer, stage 0 and stage 1 in that order and unlocks in the same order.
class CTesselVariant : public ITesselShader
{
public:
    CTesselVariant(IDepthBuffer* depth, u32 stages, const char* name) : ITesselShader(depth), stages(stages)
    {
        setDebugName(name);
    }

protected:
    template <u32 Mask, bool DepthTest, class Pixel>
    void run(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c, Pixel pixel)
    {
        if (!sortAndMeasure(scan, a, b, c))
            return;
        // The driver always sets these; without them there is nothing to draw.
        if (!renderTarget || (DepthTest && !depthBuffer) || !stage[0].texture ||
            (stages > 1 && !stage[1].texture))
            return;
        scanTriangle<Mask, DepthTest>(
            scan, span, a, b, c, renderTarget, depthBuffer, targetData, depthData, pixel,
            [&] {
                for (u32 s = 0; s < stages; ++s)
                    stage[s].data = static_cast<const u8*>(stage[s].texture->lock());
            },
            [&] {
                for (u32 s = 0; s < stages; ++s)
                    stage[s].texture->unlock();
            });
    }

    // Texel position of stage s from the running values.
    static void texelPosition(const f32* v, u32 s, f32 w512, s32& tx, s32& ty)
    {
        tx = toInt(v[s == 0 ? ETV_U0 : ETV_U1] * w512);
        ty = toInt(v[s == 0 ? ETV_V0 : ETV_V1] * w512);
    }

    static SBilinear sample(const STesselTextureStage& st, const f32* v, u32 s, f32 w512)
    {
        s32 tx, ty;
        texelPosition(v, s, w512, tx, ty);
        return bilinear(st, tx, ty);
    }

    STesselEdgeScan scan{};
    STesselSpan span{};
    u32 stages;
};

// Entry 8: the nearest texel, all four bytes, no depth buffer at all.
class CTRTextureGouraudNoZ2 : public CTesselVariant
{
public:
    CTRTextureGouraudNoZ2() : CTesselVariant(nullptr, 1, "CTRTextureGouraudNoZ2") {}

    void drawTriangle(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c) override
    {
        run<Stage0, false>(a, b, c, [this](const f32* v, s32 i) {
            s32 tx, ty;
            texelPosition(v, 0, 512.0f / v[ETV_W], tx, ty);
            targetData[i] = nearest(stage[0], tx, ty);
        });
    }
};

// Entries 9 and 10: target plus texel, saturated.
template <bool DepthTest>
class CTRTextureGouraudAdd : public CTesselVariant
{
public:
    explicit CTRTextureGouraudAdd(IDepthBuffer* depth)
        : CTesselVariant(depth, 1, DepthTest ? "CTRTextureGouraudAdd2" : "CTRTextureGouraudAddNoZ2")
    {
    }

    void drawTriangle(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c) override
    {
        run<Stage0, DepthTest>(a, b, c, [this](const f32* v, s32 i) {
            const SBilinear s = sample(stage[0], v, 0, 512.0f / v[ETV_W]);
            const u32 d = targetData[i];
            if (DepthTest)
                depthData[i] = v[ETV_W];
            targetData[i] = pack(saturate(s.r + static_cast<s32>(channel(d, 16) << 9)),
                                 saturate(s.g + static_cast<s32>(channel(d, 8) << 9)),
                                 saturate(s.b + static_cast<s32>(channel(d, 0) << 9)));
        });
    }
};

// Entry 11: target plus texel × vertex red; depth tested, never written.
class CTRTextureVertexAlpha2 : public CTesselVariant
{
public:
    explicit CTRTextureVertexAlpha2(IDepthBuffer* depth) : CTesselVariant(depth, 1, "CTRTextureVertexAlpha2") {}

    void drawTriangle(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c) override
    {
        run<Stage0 | bit(ETV_A) | bit(ETV_R) | bit(ETV_G) | bit(ETV_B), true>(a, b, c, [this](const f32* v, s32 i) {
            const f32 w512 = 512.0f / v[ETV_W];
            const SBilinear s = sample(stage[0], v, 0, w512);
            const s32 f = toInt(v[ETV_R] * w512);
            const u32 d = targetData[i];
            const auto out = [&](s32 sc, u32 shift) {
                return saturate(wrapAdd(wrapMul(sc, f) >> 9, static_cast<s32>(channel(d, shift) << 9)));
            };
            targetData[i] = pack(out(s.r, 16), out(s.g, 8), out(s.b, 0));
        });
    }
};

// Entries 20 and 21: alpha test against alphaRef, then the two-channel blend
// by the texel alpha. Both test depth; only entry 20 writes it.
template <bool DepthWrite>
class CTRTextureGouraudAlpha : public CTesselVariant
{
public:
    explicit CTRTextureGouraudAlpha(IDepthBuffer* depth)
        : CTesselVariant(depth, 1, DepthWrite ? "CTRTextureGouraudAlpha2" : "CTRTextureGouraudAlphaNoZ")
    {
    }

    // The reference on the scale of a filtered alpha sum. The product is
    // clamped before the shift so that a far-out value keeps its sign's
    // meaning (nothing passes) instead of wrapping to 0; NaN counts as 0.
    void setParam(u32, f32 value) override
    {
        f32 n = std::floor(value * 256.0f);
        if (std::isnan(n))
            n = 0.0f;
        n = std::fmax(-4194304.0f, std::fmin(n, 4194303.0f));
        alphaRef = static_cast<u32>(toInt(n)) << 9;
    }

    u32 reference() const { return alphaRef; }

    void drawTriangle(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c) override
    {
        run<Stage0, true>(a, b, c, [this](const f32* v, s32 i) {
            const SBilinear s = sample(stage[0], v, 0, 512.0f / v[ETV_W]);
            if (static_cast<u32>(s.a) < alphaRef)
                return;
            if (DepthWrite)
                depthData[i] = v[ETV_W];
            const u32 alpha = static_cast<u32>(s.a >> 9);
            const u32 src = pack(static_cast<u32>(s.r >> 9), static_cast<u32>(s.g >> 9), static_cast<u32>(s.b >> 9));
            const u32 d = targetData[i];
            const u32 rb = ((d & 0x00FF00FFu) + ((((src & 0x00FF00FFu) - (d & 0x00FF00FFu)) * alpha) >> 8)) & 0x00FF00FFu;
            const u32 g = ((d & 0x0000FF00u) + ((((src & 0x0000FF00u) - (d & 0x0000FF00u)) * alpha) >> 8)) & 0x0000FF00u;
            targetData[i] = rb | g;
        });
    }

private:
    u32 alphaRef = 0;
};

// Entry 22: target × texel × 4. Depth mode 2 draws on equal depth only, 0
// draws without a depth test or write (as 0 means to every other member),
// anything else works as mode 1.
class CTRTextureBlend : public CTesselVariant
{
public:
    explicit CTRTextureBlend(IDepthBuffer* depth) : CTesselVariant(depth, 1, "CTRTextureBlend") {}

    void setZCompare(u8 mode) override { zCompare = static_cast<s8>(mode); }

    void drawTriangle(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c) override
    {
        const auto blend = [this](const f32* v, s32 i) {
            const SBilinear s = sample(stage[0], v, 0, 512.0f / v[ETV_W]);
            const u32 d = targetData[i];
            const auto out = [&](s32 sc, u32 shift) {
                const u32 n = (static_cast<u32>(sc >> 2) * channel(d, shift)) >> 13;
                return n > 255u ? 255u : n;
            };
            targetData[i] = pack(out(s.r, 16), out(s.g, 8), out(s.b, 0));
        };
        if (zCompare == 0) {
            run<Stage0, false>(a, b, c, blend);
            return;
        }
        const bool equalOnly = zCompare == 2;
        run<Stage0, true>(a, b, c, [&](const f32* v, s32 i) {
            if (equalOnly && !(v[ETV_W] == depthData[i]))
                return;
            depthData[i] = v[ETV_W];
            blend(v, i);
        });
    }

private:
    s32 zCompare = 1;
};

// Entry 17: texel plus detail texel minus 127.5, clamped.
class CTRTextureDetailMap2 : public CTesselVariant
{
public:
    explicit CTRTextureDetailMap2(IDepthBuffer* depth) : CTesselVariant(depth, 2, "CTRTextureDetailMap2") {}

    void drawTriangle(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c) override
    {
        run<Stage01, true>(a, b, c, [this](const f32* v, s32 i) {
            const f32 w512 = 512.0f / v[ETV_W];
            const SBilinear s0 = sample(stage[0], v, 0, w512);
            const SBilinear s1 = sample(stage[1], v, 1, w512);
            const auto out = [](s32 x, s32 y) {
                s32 n = x + y - 65280;
                n = n < 0 ? 0 : (n > 130560 ? 130560 : n);
                return static_cast<u32>(n >> 9);
            };
            targetData[i] = pack(out(s0.r, s1.r), out(s0.g, s1.g), out(s0.b, s1.b));
            depthData[i] = v[ETV_W];
        });
    }
};

// Entry 16: texel plus lightmap texel, saturated.
class CTRTextureLightMap2_Add : public CTesselVariant
{
public:
    explicit CTRTextureLightMap2_Add(IDepthBuffer* depth) : CTesselVariant(depth, 2, "CTRTextureLightMap2_Add") {}

    void drawTriangle(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c) override
    {
        run<Stage01, true>(a, b, c, [this](const f32* v, s32 i) {
            const f32 w512 = 512.0f / v[ETV_W];
            const SBilinear s0 = sample(stage[0], v, 0, w512);
            const SBilinear s1 = sample(stage[1], v, 1, w512);
            depthData[i] = v[ETV_W];
            targetData[i] = pack(saturate(s0.r + s1.r), saturate(s0.g + s1.g), saturate(s0.b + s1.b));
        });
    }
};

} // namespace

ITesselShader* createTriangleRendererTextureGouraudNoZ2() { return new (std::nothrow) CTRTextureGouraudNoZ2(); }
ITesselShader* createTriangleRendererTextureGouraudAdd2(IDepthBuffer* depth)
{
    return new (std::nothrow) CTRTextureGouraudAdd<true>(depth);
}
ITesselShader* createTriangleRendererTextureGouraudAddNoZ2(IDepthBuffer* depth)
{
    return new (std::nothrow) CTRTextureGouraudAdd<false>(depth);
}
ITesselShader* createTriangleRendererTextureVertexAlpha2(IDepthBuffer* depth)
{
    return new (std::nothrow) CTRTextureVertexAlpha2(depth);
}
ITesselShader* createTriangleRendererTextureGouraudAlpha2(IDepthBuffer* depth)
{
    return new (std::nothrow) CTRTextureGouraudAlpha<true>(depth);
}
ITesselShader* createTriangleRendererTextureGouraudAlphaNoZ(IDepthBuffer* depth)
{
    return new (std::nothrow) CTRTextureGouraudAlpha<false>(depth);
}
ITesselShader* createTriangleRendererTextureBlend(IDepthBuffer* depth)
{
    return new (std::nothrow) CTRTextureBlend(depth);
}
ITesselShader* createTriangleRendererTextureDetailMap2(IDepthBuffer* depth)
{
    return new (std::nothrow) CTRTextureDetailMap2(depth);
}
ITesselShader* createTriangleRendererTextureLightMap2_Add(IDepthBuffer* depth)
{
    return new (std::nothrow) CTRTextureLightMap2_Add(depth);
}

} // namespace ulx::video
