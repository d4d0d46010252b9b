#include "video/BlitKernels.h"

#include "video/ColorConversion.h"
#include "video/PixelAccess.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// AVX2 kernels are built beside the baseline ones and chosen at run time.
#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ULX_BLIT_AVX2 1
#endif

namespace ulx::video {

using namespace pixel;

namespace {

// Row loop over the request: f(sourceRow, destRow) for each row.
template <typename F>
inline void forEachRow(const SBlitRequest& r, F rowFunction)
{
    const u8* s = static_cast<const u8*>(r.source);
    u8* d = static_cast<u8*>(r.dest);
    for (u32 y = 0; y < r.height; ++y) {
        rowFunction(s, d);
        if (s)
            s += r.sourcePitch;
        d += r.destPitch;
    }
}

// Row loop converting one pixel at a time.
template <u32 SourceBytes, u32 DestBytes, typename F>
inline void forEachPixel(const SBlitRequest& r, F pixelFunction)
{
    const u32 w = r.width;
    forEachRow(r, [&](const u8* s, u8* d) {
        for (u32 x = 0; x < w; ++x, s += SourceBytes, d += DestBytes)
            pixelFunction(s, d);
    });
}

// Four 32-bit pixels at a time through the compiler's generic vectors:
// lane-wise unsigned arithmetic, so every lane computes exactly what the
// scalar blend does (baseline SSE2 on x86-64, plain code elsewhere).
using u32x4 = u32 __attribute__((vector_size(16)));

inline u32x4 load4(const u8* p)
{
    u32x4 v;
    std::memcpy(&v, p, 16);
    return v;
}

inline void store4(u8* p, u32x4 v) { std::memcpy(p, &v, 16); }

inline u32x4 blend32x4(u32x4 d, u32x4 c, u32x4 f)
{
    const u32x4 dRB = d & 0x00ff00ff;
    const u32x4 dG = d & 0x0000ff00;
    const u32x4 rb = (dRB + ((((c & 0x00ff00ff) - dRB) * f) >> 8)) & 0x00ff00ff;
    const u32x4 g = (dG + ((((c & 0x0000ff00) - dG) * f) >> 8)) & 0x0000ff00;
    return rb | g;
}

#if defined(__SSE2__)
// The blend of blend32 channel by channel in 16-bit lanes. Its packed form
// equals d + floor((c - d) * f / 256) on each channel, that is
// (d * (256 - f) + c * f) >> 8, which never exceeds 16 bits. SSE2 has no
// 32-bit multiply, so this is far cheaper than the packed form above.
// Four pixels are worked as two halves of two.
struct SWide
{
    __m128i low, high;
};

inline SWide widen(__m128i v)
{
    const __m128i z = _mm_setzero_si128();
    return {_mm_unpacklo_epi8(v, z), _mm_unpackhi_epi8(v, z)};
}

// d * rest + cTimesF per channel, back in bytes; alpha comes out 0.
inline __m128i blendWide(__m128i d, const SWide& cTimesF, const SWide& rest)
{
    const SWide w = widen(d);
    const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(w.low, rest.low), cTimesF.low), 8);
    const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(w.high, rest.high), cTimesF.high), 8);
    return _mm_and_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(0x00ffffff));
}
#endif

// Lanes where the mask is all ones take a, the others b.
inline u32x4 select4(u32x4 mask, u32x4 a, u32x4 b) { return (a & mask) | (b & ~mask); }

// Rows of 32-bit pixels: quads through vectorFunction, the rest one by one.
template <typename V, typename S>
inline void forEachPixel32(const SBlitRequest& r, V vectorFunction, S scalarFunction)
{
    const u32 quads = r.width / 4;
    const u32 rest = r.width % 4;
    forEachRow(r, [&](const u8* s, u8* d) {
        for (u32 i = 0; i < quads; ++i, d += 16) {
            vectorFunction(s, d);
            if (s)
                s += 16;
        }
        for (u32 i = 0; i < rest; ++i, d += 4) {
            scalarFunction(s, d);
            if (s)
                s += 4;
        }
    });
}

// ---- operation 1: fill -----------------------------------------------------

void fill16(const SBlitRequest& r)
{
    const u32 c = colorA8R8G8B8ToA1R5G5B5(r.color);
    const u32 word = c | (c << 16);
    const u32 pairs = r.width / 2;
    const bool odd = r.width & 1;
    forEachRow(r, [&](const u8*, u8* d) {
        fillWords(d, word, pairs);
        // Odd widths, one-pixel rows included: the last pixel by itself.
        if (odd)
            store16(d + static_cast<size_t>(pairs) * 4, static_cast<u16>(c));
    });
}

void fill32(const SBlitRequest& r)
{
    const u32 c = r.color;
    const u32 w = r.width;
    forEachRow(r, [&](const u8*, u8* d) { fillWords(d, c, w); });
}

// ---- operation 2: blend a colour over ---------------------------------------

void blendColor16(const SBlitRequest& r)
{
    const u32 a = r.color >> 24;
    const u32 f5 = (a + (a >> 7)) >> 3;
    const u32 c = colorA8R8G8B8ToA1R5G5B5(r.color);
    forEachPixel<0, 2>(r, [&](const u8*, u8* d) { store16(d, blend16(load16(d), c, f5)); });
}

void blendColor32(const SBlitRequest& r)
{
    const u32 a = r.color >> 24;
    const u32 f = a + (a >> 7);
    const u32 c = r.color;
#if defined(__SSE2__)
    // The colour's part of each channel and the factor left for the
    // destination, once for the whole fill.
    const __m128i f16 = _mm_set1_epi16(static_cast<short>(f));
    const SWide c16 = widen(_mm_set1_epi32(static_cast<int>(c)));
    const SWide cTimesF = {_mm_mullo_epi16(c16.low, f16), _mm_mullo_epi16(c16.high, f16)};
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(256), f16);
    const SWide rest16 = {rest, rest};
    forEachPixel32(
        r,
        [&](const u8*, u8* d) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                             blendWide(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)), cTimesF, rest16));
        },
        [&](const u8*, u8* d) { store32(d, blend32(load32(d), c, f)); });
#else
    const u32x4 c4 = {c, c, c, c};
    const u32x4 f4 = {f, f, f, f};
    forEachPixel32(
        r, [&](const u8*, u8* d) { store4(d, blend32x4(load4(d), c4, f4)); },
        [&](const u8*, u8* d) { store32(d, blend32(load32(d), c, f)); });
#endif
}

// ---- operation 3: copy -----------------------------------------------------

void copySameFormat(const SBlitRequest& r)
{
    const size_t rowBytes = static_cast<size_t>(r.width) * r.destBytesPerPixel;
    const u8* s = static_cast<const u8*>(r.source);
    u8* d = static_cast<u8*>(r.dest);
    const uintptr_t sBegin = reinterpret_cast<uintptr_t>(s);
    const uintptr_t dBegin = reinterpret_cast<uintptr_t>(d);
    const bool overlapping = sBegin < dBegin + static_cast<uintptr_t>(r.height) * r.destPitch &&
                             dBegin < sBegin + static_cast<uintptr_t>(r.height) * r.sourcePitch;
    if (!overlapping) {
        // Whole images (rows without gaps on both sides) in one block.
        if (r.sourcePitch == rowBytes && r.destPitch == rowBytes) {
            std::memcpy(d, s, rowBytes * r.height);
            return;
        }
        for (u32 y = 0; y < r.height; ++y, s += r.sourcePitch, d += r.destPitch)
            std::memcpy(d, s, rowBytes);
        return;
    }
    // Within one image: walk the rows away from the overlap.
    if (dBegin > sBegin) {
        s += static_cast<size_t>(r.height - 1) * r.sourcePitch;
        d += static_cast<size_t>(r.height - 1) * r.destPitch;
        for (u32 y = 0; y < r.height; ++y, s -= r.sourcePitch, d -= r.destPitch)
            std::memmove(d, s, rowBytes);
    } else {
        for (u32 y = 0; y < r.height; ++y, s += r.sourcePitch, d += r.destPitch)
            std::memmove(d, s, rowBytes);
    }
}

// A8R8G8B8 into A1R5G5B5, premultiplied by the source alpha.
constexpr u16 premultipliedA1R5G5B5(u32 s)
{
    const u32 a = s >> 24;
    const u32 f = a + (a >> 7);
    const u32 r = (((s >> 16) & 0xff) * f) >> 8;
    const u32 g = (((s >> 8) & 0xff) * f) >> 8;
    const u32 b = ((s & 0xff) * f) >> 8;
    return static_cast<u16>((a >= 128 ? 0x8000 : 0) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

void copy32To16(const SBlitRequest& r)
{
    using u16x4 = u16 __attribute__((vector_size(8)));
    const u32 quads = r.width / 4;
    const u32 rest = r.width % 4;
    forEachRow(r, [&](const u8* s, u8* d) {
        for (u32 i = 0; i < quads; ++i, s += 16, d += 8) {
            const u32x4 c = load4(s);
            const u32x4 a = c >> 24;
            const u32x4 f = a + (a >> 7);
            const u32x4 red = ((((c >> 16) & 0xff) * f) >> 8) >> 3;
            const u32x4 green = ((((c >> 8) & 0xff) * f) >> 8) >> 3;
            const u32x4 blue = (((c & 0xff) * f) >> 8) >> 3;
            const u32x4 alpha = reinterpret_cast<u32x4>(a >= 128) & 0x8000;
            const u16x4 packed = __builtin_convertvector(alpha | (red << 10) | (green << 5) | blue, u16x4);
            std::memcpy(d, &packed, 8);
        }
        for (u32 i = 0; i < rest; ++i, s += 4, d += 2)
            store16(d, premultipliedA1R5G5B5(load32(s)));
    });
}

void copy24To16(const SBlitRequest& r)
{
    forEachPixel<3, 2>(r, [](const u8* s, u8* d) {
        store16(d, static_cast<u16>(0x8000 | ((s[0] >> 3) << 10) | ((s[1] >> 3) << 5) | (s[2] >> 3)));
    });
}

void copy16To32(const SBlitRequest& r)
{
    forEachPixel<2, 4>(r, [](const u8* s, u8* d) { store32(d, colorA1R5G5B5ToA8R8G8B8(load16(s))); });
}

void copy24To32(const SBlitRequest& r)
{
    forEachPixel<3, 4>(r, [](const u8* s, u8* d) { store32(d, 0xff000000u | loadRGB(s)); });
}

void copy16To24(const SBlitRequest& r)
{
    forEachPixel<2, 3>(r, [](const u8* s, u8* d) { storeRGB(d, colorA1R5G5B5ToA8R8G8B8(load16(s))); });
}

void copy32To24(const SBlitRequest& r)
{
    forEachPixel<4, 3>(r, [](const u8* s, u8* d) { storeRGB(d, load32(s)); });
}

// ---- operations 4 and 5: copy with alpha ------------------------------------

// A set alpha bit takes the source pixel; a clear one keeps the destination's
// colour bits, with the alpha bit taken from the source (0).
constexpr u32 alphaMerge16(u32 d, u32 s)
{
    return (s & 0x8000) ? s : (d & 0x7fff);
}

// Two pixels in one 32-bit word: the same rule on both halves.
constexpr u32 alphaMerge16Pair(u32 d, u32 s)
{
    const u32 take = ((s & 0x80008000u) >> 15) * 0xffffu;
    return (s & take) | (d & ~take & 0x7fff7fffu);
}

void copyAlpha16(const SBlitRequest& r)
{
    const u32 pairs = r.width / 2;
    const bool odd = r.width & 1;
    forEachRow(r, [&](const u8* s, u8* d) {
        for (u32 i = 0; i < pairs; ++i, s += 4, d += 4)
            store32(d, alphaMerge16Pair(load32(d), load32(s)));
        if (odd)
            store16(d, static_cast<u16>(alphaMerge16(load16(d), load16(s))));
    });
}

// Alpha 0 keeps the destination, alpha 255 takes the source whole, the
// others blend (alpha 0 out).
inline void copyAlphaPixel(const u8* s, u8* d)
{
    const u32 c = load32(s);
    const u32 a = c >> 24;
    if (a == 0)
        return;
    if (a == 255) {
        store32(d, c);
        return;
    }
    store32(d, blend32(load32(d), c, a + (a >> 7)));
}

// The same four or eight pixels at a time. Per channel the blend is
// (d * (256 - f) + c * f) >> 8 with f = a + a / 128, which stays below
// 65536: worked as d * 256 + (c - d) * f in wrapping 16-bit lanes it comes
// out exact. On the alpha channel that gives d's alpha at a = 0 and 255 at
// a = 255, what those two pixels keep, so no select is needed; only the
// other alphas are cleared. Alpha 0 and 255 are the alpha bytes that
// sign-extend to the sign bit.
#if defined(__SSE2__)
inline __m128i copyAlpha4(__m128i c, __m128i d)
{
    const __m128i z = _mm_setzero_si128();
    const __m128i a = _mm_srli_epi32(c, 24);
    const __m128i f = _mm_add_epi32(a, _mm_srli_epi32(a, 7));
    const __m128i f2 = _mm_or_si128(f, _mm_slli_epi32(f, 16));
    const __m128i dLow = _mm_unpacklo_epi8(d, z);
    const __m128i dHigh = _mm_unpackhi_epi8(d, z);
    const __m128i cdLow = _mm_mullo_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(c, z), dLow), _mm_unpacklo_epi32(f2, f2));
    const __m128i cdHigh = _mm_mullo_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(c, z), dHigh), _mm_unpackhi_epi32(f2, f2));
    const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi8(z, d), cdLow), 8);
    const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_unpackhi_epi8(z, d), cdHigh), 8);
    const __m128i ends = _mm_cmpeq_epi32(_mm_srai_epi32(c, 24), _mm_srai_epi32(c, 31));
    const __m128i clear = _mm_andnot_si128(ends, _mm_set1_epi32(static_cast<int>(0xff000000u)));
    return _mm_andnot_si128(clear, _mm_packus_epi16(low, high));
}
#endif

#if defined(ULX_BLIT_AVX2)
__attribute__((target("avx2"))) inline __m256i copyAlpha8(__m256i c, __m256i d)
{
    const __m256i z = _mm256_setzero_si256();
    const __m256i a = _mm256_srli_epi32(c, 24);
    const __m256i f = _mm256_add_epi32(a, _mm256_srli_epi32(a, 7));
    const __m256i f2 = _mm256_or_si256(f, _mm256_slli_epi32(f, 16));
    const __m256i dLow = _mm256_unpacklo_epi8(d, z);
    const __m256i dHigh = _mm256_unpackhi_epi8(d, z);
    const __m256i cdLow =
        _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(c, z), dLow), _mm256_unpacklo_epi32(f2, f2));
    const __m256i cdHigh =
        _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(c, z), dHigh), _mm256_unpackhi_epi32(f2, f2));
    const __m256i low = _mm256_srli_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(z, d), cdLow), 8);
    const __m256i high = _mm256_srli_epi16(_mm256_add_epi16(_mm256_unpackhi_epi8(z, d), cdHigh), 8);
    const __m256i ends = _mm256_cmpeq_epi32(_mm256_srai_epi32(c, 24), _mm256_srai_epi32(c, 31));
    const __m256i clear = _mm256_andnot_si256(ends, _mm256_set1_epi32(static_cast<int>(0xff000000u)));
    return _mm256_andnot_si256(clear, _mm256_packus_epi16(low, high));
}
#endif

// Source and destination share bytes (an image onto itself).
bool overlaps(const SBlitRequest& r)
{
    const uintptr_t s = reinterpret_cast<uintptr_t>(r.source);
    const uintptr_t d = reinterpret_cast<uintptr_t>(r.dest);
    return s < d + static_cast<uintptr_t>(r.height) * r.destPitch &&
           d < s + static_cast<uintptr_t>(r.height) * r.sourcePitch;
}

void copyAlpha32Wide(const SBlitRequest& r);

// Within one image a pixel may be read after this copy wrote it: what it
// reads then depends on the step, so every path copies such a request four
// pixels at a time, as the copy always did.
void copyAlpha32Scalar(const SBlitRequest& r)
{
    if (overlaps(r)) {
        copyAlpha32Wide(r);
        return;
    }
    forEachPixel<4, 4>(r, copyAlphaPixel);
}

void copyAlpha32Wide(const SBlitRequest& r)
{
    forEachPixel32(
        r,
        [](const u8* s, u8* d) {
#if defined(__SSE2__)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                             copyAlpha4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(d))));
#else
            const u32x4 c = load4(s);
            const u32x4 dv = load4(d);
            const u32x4 a = c >> 24;
            const u32x4 blended = blend32x4(dv, c, a + (a >> 7));
            const u32x4 keep = reinterpret_cast<u32x4>(a == 0);
            const u32x4 take = reinterpret_cast<u32x4>(a == 255);
            store4(d, select4(keep, dv, select4(take, c, blended)));
#endif
        },
        copyAlphaPixel);
}

#if defined(ULX_BLIT_AVX2)
// Written out without lambdas: they would not take the target.
__attribute__((target("avx2"))) void copyAlpha32Avx2(const SBlitRequest& r)
{
    if (overlaps(r)) {
        copyAlpha32Wide(r);
        return;
    }
    const u8* sRow = static_cast<const u8*>(r.source);
    u8* dRow = static_cast<u8*>(r.dest);
    for (u32 y = 0; y < r.height; ++y, sRow += r.sourcePitch, dRow += r.destPitch) {
        const u8* s = sRow;
        u8* d = dRow;
        u32 x = 0;
        for (; x + 8 <= r.width; x += 8, s += 32, d += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                                copyAlpha8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)),
                                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d))));
        if (x + 4 <= r.width) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                             copyAlpha4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(d))));
            x += 4;
            s += 16;
            d += 16;
        }
        for (; x < r.width; ++x, s += 4, d += 4)
            copyAlphaPixel(s, d);
    }
}
#endif

std::atomic<int> pathLimit{static_cast<int>(EBlitPath::AVX2)};

EBlitPath currentPath()
{
    const EBlitPath best = bestBlitPath();
    const auto limit = static_cast<EBlitPath>(pathLimit.load(std::memory_order_relaxed));
    return limit < best ? limit : best;
}

BlitKernel copyAlpha32For(EBlitPath path)
{
    switch (path) {
    case EBlitPath::Scalar:
        return copyAlpha32Scalar;
#if defined(ULX_BLIT_AVX2)
    case EBlitPath::AVX2:
        return copyAlpha32Avx2;
#endif
    default:
        return copyAlpha32Wide;
    }
}

void copyAlphaColor16(const SBlitRequest& r)
{
    const u32 k = r.color;
    const u32 kR = (k >> 19) & 0x1f;
    const u32 kG = (k >> 11) & 0x1f;
    const u32 kB = (k >> 3) & 0x1f;
    const u32 kA = (k & 0x80000000u) ? 0x8000 : 0;
    forEachPixel<2, 2>(r, [&](const u8* s, u8* d) {
        const u32 c = load16(s);
        const u32 m = (c & kA) | (((((c >> 10) & 0x1f) * kR) >> 5) << 10) | (((((c >> 5) & 0x1f) * kG) >> 5) << 5) |
                      (((c & 0x1f) * kB) >> 5);
        store16(d, static_cast<u16>(alphaMerge16(load16(d), m)));
    });
}

void copyAlphaColor32(const SBlitRequest& r)
{
    const u32 k = r.color;
    const u32 kA = k >> 24;
    const u32 kR = (k >> 16) & 0xff;
    const u32 kG = (k >> 8) & 0xff;
    const u32 kB = k & 0xff;
    forEachPixel32(
        r,
        [&](const u8* s, u8* d) {
            const u32x4 c = load4(s);
            const u32x4 dv = load4(d);
            const u32x4 a = ((c >> 24) * kA) >> 8;
            const u32x4 m = ((((c >> 16) & 0xff) * kR) >> 8) << 16 | ((((c >> 8) & 0xff) * kG) >> 8) << 8 |
                            (((c & 0xff) * kB) >> 8);
            const u32x4 keep = reinterpret_cast<u32x4>(a == 0);
            store4(d, select4(keep, dv, blend32x4(dv, m, a + (a >> 7))));
        },
        [&](const u8* s, u8* d) {
            const u32 c = load32(s);
            const u32 a = ((c >> 24) * kA) >> 8;
            if (a == 0)
                return;
            const u32 m = (((((c >> 16) & 0xff) * kR) / 256) << 16) | (((((c >> 8) & 0xff) * kG) / 256) << 8) |
                          (((c & 0xff) * kB) / 256);
            store32(d, blend32(load32(d), m, a + (a >> 7)));
        });
}

} // namespace

EBlitPath bestBlitPath()
{
#if defined(ULX_BLIT_AVX2)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (avx2)
        return EBlitPath::AVX2;
#endif
    return EBlitPath::SSE2;
}

void limitBlitPath(EBlitPath limit)
{
    pathLimit.store(static_cast<int>(limit), std::memory_order_relaxed);
}

BlitKernel findBlitKernel(EBlitOperation operation, s32 sourceFormat, EColorFormat destFormat)
{
    switch (operation) {
    case EBO_COLOR:
        return destFormat == ECF_A1R5G5B5 ? fill16 : destFormat == ECF_A8R8G8B8 ? fill32 : nullptr;
    case EBO_COLOR_ALPHA:
        return destFormat == ECF_A1R5G5B5 ? blendColor16 : destFormat == ECF_A8R8G8B8 ? blendColor32 : nullptr;
    case EBO_COPY:
        if (sourceFormat < 0 || bytesPerPixelOf(static_cast<EColorFormat>(sourceFormat)) == 0 ||
            bytesPerPixelOf(destFormat) == 0)
            return nullptr;
        if (sourceFormat == destFormat)
            return copySameFormat;
        switch (destFormat) {
        case ECF_A1R5G5B5:
            return sourceFormat == ECF_A8R8G8B8 ? copy32To16 : sourceFormat == ECF_R8G8B8 ? copy24To16 : nullptr;
        case ECF_A8R8G8B8:
            return sourceFormat == ECF_A1R5G5B5 ? copy16To32 : sourceFormat == ECF_R8G8B8 ? copy24To32 : nullptr;
        case ECF_R8G8B8:
            return sourceFormat == ECF_A1R5G5B5 ? copy16To24 : sourceFormat == ECF_A8R8G8B8 ? copy32To24 : nullptr;
        default:
            return nullptr;
        }
    case EBO_COPY_ALPHA:
        if (sourceFormat != destFormat)
            return nullptr;
        return destFormat == ECF_A1R5G5B5 ? copyAlpha16 : destFormat == ECF_A8R8G8B8 ? copyAlpha32For(currentPath()) : nullptr;
    case EBO_COPY_ALPHA_COLOR:
        if (sourceFormat != destFormat)
            return nullptr;
        return destFormat == ECF_A1R5G5B5 ? copyAlphaColor16
                                          : destFormat == ECF_A8R8G8B8 ? copyAlphaColor32 : nullptr;
    default:
        return nullptr;
    }
}

} // namespace ulx::video
