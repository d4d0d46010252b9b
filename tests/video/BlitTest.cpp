// The blitter: clipping, unsupported pairs, and every operation × format
// pair against a per-pixel reference written from the formulas.

#include "video/BlitKernels.h"
#include "video/CImage.h"
#include "support/Held.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <vector>

using namespace ulx;
using namespace ulx::video;
using core::position2di;
using core::recti;
using core::size2du;
using ulx::test::Held;

namespace {

// ---- the reference, pixel by pixel -----------------------------------------

u32 bpp(EColorFormat f) { return f == ECF_R8G8B8 ? 3 : f == ECF_A8R8G8B8 ? 4 : 2; }

// Raw pixel value as stored: 16-bit value, 0xRRGGBB, or the 32-bit value.
u32 readRaw(const u8* p, EColorFormat f)
{
    switch (bpp(f)) {
    case 2:
        return p[0] | (p[1] << 8);
    case 3:
        return (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
    default:
        return p[0] | (p[1] << 8) | (p[2] << 16) | (u32(p[3]) << 24);
    }
}

void writeRaw(u8* p, EColorFormat f, u32 v)
{
    switch (bpp(f)) {
    case 2:
        p[0] = u8(v);
        p[1] = u8(v >> 8);
        break;
    case 3:
        p[0] = u8(v >> 16);
        p[1] = u8(v >> 8);
        p[2] = u8(v);
        break;
    default:
        for (int i = 0; i < 4; ++i)
            p[i] = u8(v >> (8 * i));
    }
}

// Channel helpers written out again, apart from the code under test.
u32 ch(u32 c, int shift) { return (c >> shift) & 0xff; }
u32 to16(u32 c) { return ((c >> 31) << 15) | ((ch(c, 16) >> 3) << 10) | ((ch(c, 8) >> 3) << 5) | (ch(c, 0) >> 3); }
u32 widen5(u32 v) { return (v << 3) | (v >> 2); }
u32 from16(u32 c)
{
    return ((c & 0x8000) ? 0xff000000u : 0) | (widen5((c >> 10) & 31) << 16) | (widen5((c >> 5) & 31) << 8) |
           widen5(c & 31);
}

u32 blendRef32(u32 d, u32 c, u32 f)
{
    u32 rb = ((d & 0xff00ff) + ((((c & 0xff00ff) - (d & 0xff00ff)) * f) >> 8)) & 0xff00ff;
    u32 g = ((d & 0xff00) + ((((c & 0xff00) - (d & 0xff00)) * f) >> 8)) & 0xff00;
    return rb | g;
}

u32 blendRef16(u32 d, u32 c16, u32 f5)
{
    u32 rb = ((d & 0x7c1f) + ((f5 * ((c16 & 0x7c1f) - (d & 0x7c1f))) >> 5)) & 0x7c1f;
    u32 g = ((d & 0x3e0) + ((((c16 & 0x3e0) - (d & 0x3e0)) * f5) >> 5)) & 0x3e0;
    return rb | g;
}

// A clear alpha bit keeps the destination's colour bits with alpha 0.
u32 alpha16(u32 d, u32 s) { return (s & 0x8000) ? s : (d & 0x7fff); }

bool supported(EBlitOperation op, EColorFormat s, EColorFormat d)
{
    switch (op) {
    case EBO_COLOR:
    case EBO_COLOR_ALPHA:
        return d == ECF_A1R5G5B5 || d == ECF_A8R8G8B8;
    case EBO_COPY:
        if (s == d)
            return true;
        if (s == ECF_R5G6B5 || d == ECF_R5G6B5)
            return false;
        return true;
    case EBO_COPY_ALPHA:
    case EBO_COPY_ALPHA_COLOR:
        return s == d && (d == ECF_A1R5G5B5 || d == ECF_A8R8G8B8);
    default:
        return false;
    }
}

// New destination value for one pixel. s is the raw source value (unused
// for fills).
u32 referencePixel(EBlitOperation op, EColorFormat sf, EColorFormat df, u32 s, u32 d, u32 color)
{
    const u32 a = color >> 24;
    switch (op) {
    case EBO_COLOR:
        return df == ECF_A1R5G5B5 ? to16(color) : color;
    case EBO_COLOR_ALPHA:
        return df == ECF_A1R5G5B5 ? blendRef16(d, to16(color), (a + (a >> 7)) >> 3) : blendRef32(d, color, a + (a >> 7));
    case EBO_COPY:
        if (sf == df)
            return s;
        if (df == ECF_A1R5G5B5 && sf == ECF_A8R8G8B8) {
            const u32 sa = s >> 24, f = sa + (sa >> 7);
            const u32 r = (ch(s, 16) * f) >> 8, g = (ch(s, 8) * f) >> 8, b = (ch(s, 0) * f) >> 8;
            return (sa >= 128 ? 0x8000 : 0) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        }
        if (df == ECF_A1R5G5B5 && sf == ECF_R8G8B8)
            return 0x8000 | to16(s);
        if (df == ECF_A8R8G8B8 && sf == ECF_A1R5G5B5)
            return from16(s);
        if (df == ECF_A8R8G8B8 && sf == ECF_R8G8B8)
            return 0xff000000u | s;
        if (df == ECF_R8G8B8 && sf == ECF_A1R5G5B5)
            return from16(s) & 0xffffff;
        if (df == ECF_R8G8B8 && sf == ECF_A8R8G8B8)
            return s & 0xffffff;
        break;
    case EBO_COPY_ALPHA:
        if (df == ECF_A1R5G5B5)
            return alpha16(d, s);
        if ((s >> 24) == 0)
            return d;
        if ((s >> 24) == 255)
            return s;
        return blendRef32(d, s, (s >> 24) + ((s >> 24) >> 7));
    case EBO_COPY_ALPHA_COLOR:
        if (df == ECF_A1R5G5B5) {
            const u32 k = to16(color);
            u32 m = ((s & 0x8000) && (color >> 31)) ? 0x8000 : 0;
            m |= ((((s >> 10) & 31) * ((k >> 10) & 31)) >> 5) << 10;
            m |= ((((s >> 5) & 31) * ((k >> 5) & 31)) >> 5) << 5;
            m |= ((s & 31) * (k & 31)) >> 5;
            return alpha16(d, m);
        } else {
            const u32 ma = ((s >> 24) * a) >> 8;
            if (ma == 0)
                return d;
            const u32 m = (((ch(s, 16) * ch(color, 16)) / 256) << 16) | (((ch(s, 8) * ch(color, 8)) / 256) << 8) |
                          ((ch(s, 0) * ch(color, 0)) / 256);
            return blendRef32(d, m, ma + (ma >> 7));
        }
    default:
        break;
    }
    ADD_FAILURE() << "no reference for " << op << " " << sf << " " << df;
    return d;
}

// The whole blit by membership: a destination pixel is written when it lies
// in the destination, in the clip, in the moved source rectangle, and its
// source pixel lies inside the source image.
std::vector<u8> referenceBlit(EBlitOperation op, const std::vector<u8>& destBytes, EColorFormat df, size2du ds,
                              const std::optional<recti>& clip, position2di pos, const std::vector<u8>* sourceBytes,
                              EColorFormat sf, size2du ss, const std::optional<recti>& sourceRect, u32 color)
{
    std::vector<u8> out = destBytes;
    if (!supported(op, sf, df))
        return out;
    const recti sr = sourceRect ? *sourceRect : recti(0, 0, s32(sourceBytes ? ss.Width : ds.Width),
                                                      s32(sourceBytes ? ss.Height : ds.Height));
    for (s32 y = 0; y < s32(ds.Height); ++y) {
        for (s32 x = 0; x < s32(ds.Width); ++x) {
            if (clip && !(x >= clip->UpperLeftCorner.X && x < clip->LowerRightCorner.X &&
                          y >= clip->UpperLeftCorner.Y && y < clip->LowerRightCorner.Y))
                continue;
            const s32 sx = sr.UpperLeftCorner.X + (x - pos.X);
            const s32 sy = sr.UpperLeftCorner.Y + (y - pos.Y);
            if (sx < sr.UpperLeftCorner.X || sx >= sr.LowerRightCorner.X || sy < sr.UpperLeftCorner.Y ||
                sy >= sr.LowerRightCorner.Y)
                continue;
            u32 s = 0;
            if (sourceBytes) {
                if (sx < 0 || sy < 0 || sx >= s32(ss.Width) || sy >= s32(ss.Height))
                    continue;
                s = readRaw(sourceBytes->data() + (sy * ss.Width + sx) * bpp(sf), sf);
            }
            u8* p = out.data() + (y * ds.Width + x) * bpp(df);
            writeRaw(p, df, referencePixel(op, sf, df, s, readRaw(p, df), color));
        }
    }
    return out;
}

std::vector<u8> bytesOf(CImage* image)
{
    const u8* p = static_cast<const u8*>(image->lock());
    return std::vector<u8>(p, p + image->dataSizeInBytes());
}

// Pixels that exercise the alpha branches: alpha 0, 255 and in between.
u32 randomPixel(std::mt19937& rng)
{
    const u32 alphas[] = {0x00, 0xff, 0x80, 0x7f, 0x01, 0xfe};
    u32 v = rng();
    if (rng() % 2)
        v = (v & 0x00ffffff) | (alphas[rng() % 6] << 24);
    return v;
}

// Every blit path this processor runs, and a guard that gives the copy its
// best path back when the test ends.
std::vector<EBlitPath> blitPathsHere()
{
    std::vector<EBlitPath> paths = {EBlitPath::Scalar, EBlitPath::SSE2};
    if (bestBlitPath() == EBlitPath::AVX2)
        paths.push_back(EBlitPath::AVX2);
    return paths;
}

struct SBlitPathRestore
{
    ~SBlitPathRestore() { limitBlitPath(EBlitPath::AVX2); }
};

} // namespace

TEST(BlitTest, RandomisedAgainstThePerPixelReference)
{
    std::mt19937 rng(20261221);
    const EColorFormat formats[] = {ECF_A1R5G5B5, ECF_R5G6B5, ECF_R8G8B8, ECF_A8R8G8B8};
    const EBlitOperation ops[] = {EBO_COLOR, EBO_COLOR_ALPHA, EBO_COPY, EBO_COPY_ALPHA, EBO_COPY_ALPHA_COLOR};
    int drawnCount = 0;
    for (EBlitOperation op : ops) {
        const bool fill = op == EBO_COLOR || op == EBO_COLOR_ALPHA;
        for (EColorFormat sf : formats) {
            for (EColorFormat df : formats) {
                if (fill && sf != ECF_A1R5G5B5)
                    continue; // fills have no source: one pass per destination format
                for (int round = 0; round < 400; ++round) {
                    const size2du ds(1 + rng() % 9, 1 + rng() % 9);
                    const size2du ss(1 + rng() % 9, 1 + rng() % 9);
                    Held<CImage> dest(new CImage(df, ds));
                    Held<CImage> source(new CImage(sf, ss));
                    for (u32 i = 0; i < dest->dataSizeInBytes(); ++i)
                        static_cast<u8*>(dest->lock())[i] = u8(rng());
                    for (u32 y = 0; y < ss.Height; ++y)
                        for (u32 x = 0; x < ss.Width; ++x)
                            writeRaw(static_cast<u8*>(source->lock()) + (y * ss.Width + x) * bpp(sf), sf,
                                     randomPixel(rng));

                    // Corners from -3 to 6, sides 0 to 11 (now and then inverted):
                    // rectangles inside, across and outside either image.
                    const auto randomRect = [&]() {
                        const s32 x0 = s32(rng() % 10) - 3, y0 = s32(rng() % 10) - 3;
                        const s32 w = rng() % 16 ? s32(rng() % 12) : -2, h = rng() % 16 ? s32(rng() % 12) : -2;
                        return recti(x0, y0, x0 + w, y0 + h);
                    };
                    std::optional<recti> clip, sourceRect;
                    if (rng() % 3)
                        clip = randomRect();
                    if (fill || rng() % 4)
                        sourceRect = randomRect();
                    const bool usePosition = rng() % 5 != 0;
                    const position2di pos(s32(rng() % 15) - 5, s32(rng() % 15) - 5);
                    const u32 color = randomPixel(rng);

                    const std::vector<u8> sourceBytes = bytesOf(source.get());
                    const std::vector<u8> expected =
                        referenceBlit(op, bytesOf(dest.get()), df, ds, clip, usePosition ? pos : position2di(),
                                      fill ? nullptr : &sourceBytes, sf, ss, sourceRect, color);
                    const s32 drawn = CImage::blit(op, dest.get(), clip ? &*clip : nullptr,
                                                   usePosition ? &pos : nullptr, fill ? nullptr : source.get(),
                                                   sourceRect ? &*sourceRect : nullptr, color);
                    drawnCount += drawn;
                    ASSERT_EQ(bytesOf(dest.get()), expected)
                        << "op " << op << " source " << sf << " dest " << df << " round " << round;
                    EXPECT_EQ(bytesOf(source.get()), sourceBytes);
                    if (!supported(op, sf, df)) {
                        EXPECT_EQ(drawn, 0);
                    }
                }
            }
        }
    }
    // The cases are not all clipped away.
    EXPECT_GT(drawnCount, 500);
}

TEST(BlitTest, ClippingCases)
{
    // Source pixels numbered by position so the copy shows where each went.
    Held<CImage> source(new CImage(ECF_A8R8G8B8, size2du(10, 10)));
    for (u32 y = 0; y < 10; ++y)
        for (u32 x = 0; x < 10; ++x)
            source->putPixel(x, y, 0xff000000u | (x << 8) | y);

    struct Case {
        const char* what;
        position2di pos;
        std::optional<recti> sourceRect, clip;
        // Expected: destination rectangle written and the source pixel of its
        // upper-left corner.
        recti written;
        position2di firstSource;
    } cases[] = {
        {"negative position", {-5, -5}, {}, {}, {0, 0, 5, 5}, {5, 5}},
        {"lower-right overhang", {15, 17}, {}, {}, {15, 17, 20, 20}, {0, 0}},
        {"clip rectangle", {0, 0}, {}, recti(2, 3, 4, 20), {2, 3, 4, 10}, {2, 3}},
        {"clip beyond the destination", {12, 12}, {}, recti(-50, -50, 500, 500), {12, 12, 20, 20}, {0, 0}},
        {"source rectangle", {1, 1}, recti(4, 4, 6, 7), {}, {1, 1, 3, 4}, {4, 4}},
        // Source rectangles reaching outside the source: only its pixels.
        {"source rect left of the source", {0, 0}, recti(-3, -2, 2, 2), {}, {3, 2, 5, 4}, {0, 0}},
        {"source rect past the source", {0, 0}, recti(8, 8, 30, 30), {}, {0, 0, 2, 2}, {8, 8}},
        {"source rect and negative position", {-1, -1}, recti(-2, 0, 3, 3), {}, {1, 0, 4, 2}, {0, 1}},
    };
    for (const Case& c : cases) {
        Held<CImage> dest(new CImage(ECF_A8R8G8B8, size2du(20, 20)));
        dest->fill(0);
        const s32 drawn = CImage::blit(EBO_COPY, dest.get(), c.clip ? &*c.clip : nullptr, &c.pos, source.get(),
                                       c.sourceRect ? &*c.sourceRect : nullptr, 0);
        EXPECT_EQ(drawn, 1) << c.what;
        for (s32 y = 0; y < 20; ++y) {
            for (s32 x = 0; x < 20; ++x) {
                const bool inside = x >= c.written.UpperLeftCorner.X && x < c.written.LowerRightCorner.X &&
                                    y >= c.written.UpperLeftCorner.Y && y < c.written.LowerRightCorner.Y;
                const u32 sx = c.firstSource.X + (x - c.written.UpperLeftCorner.X);
                const u32 sy = c.firstSource.Y + (y - c.written.UpperLeftCorner.Y);
                const u32 expected = inside ? (0xff000000u | (sx << 8) | sy) : 0;
                ASSERT_EQ(dest->getPixel(x, y).color, expected) << c.what << " at " << x << "," << y;
            }
        }
    }

    // Nothing drawn: fully outside, empty or inverted rectangles, an empty
    // clip, a null destination, far-away positions that must not wrap.
    Held<CImage> dest(new CImage(ECF_A8R8G8B8, size2du(20, 20)));
    const recti inverted(5, 5, 2, 2), emptyClip(3, 3, 3, 10);
    const position2di farLeft(-20, 0), farAway(INT32_MAX - 2, INT32_MAX - 2), farBack(INT32_MIN, INT32_MIN);
    EXPECT_EQ(CImage::blit(EBO_COPY, dest.get(), nullptr, &farLeft, source.get(), nullptr, 0), 0);
    EXPECT_EQ(CImage::blit(EBO_COPY, dest.get(), nullptr, nullptr, source.get(), &inverted, 0), 0);
    EXPECT_EQ(CImage::blit(EBO_COPY, dest.get(), &emptyClip, nullptr, source.get(), nullptr, 0), 0);
    EXPECT_EQ(CImage::blit(EBO_COPY, nullptr, nullptr, nullptr, source.get(), nullptr, 0), 0);
    EXPECT_EQ(CImage::blit(EBO_COPY, dest.get(), nullptr, &farAway, source.get(), nullptr, 0), 0);
    EXPECT_EQ(CImage::blit(EBO_COPY, dest.get(), nullptr, &farBack, source.get(), nullptr, 0), 0);
    EXPECT_EQ(CImage::blit(EBO_COPY, dest.get(), nullptr, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(CImage::blit(static_cast<EBlitOperation>(9), dest.get(), nullptr, nullptr, source.get(), nullptr, 0), 0);
    // A fill without a rectangle covers the whole destination.
    EXPECT_EQ(CImage::blit(EBO_COLOR, dest.get(), nullptr, nullptr, nullptr, nullptr, 0xff123456), 1);
    EXPECT_EQ(dest->getPixel(19, 19).color, 0xff123456u);
}

TEST(BlitTest, CopyToAndCopyBlended)
{
    // A8R8G8B8 0x80ffffff into A1R5G5B5 is premultiplied by the copy.
    Held<CImage> half(new CImage(ECF_A8R8G8B8, size2du(1, 1)));
    half->fill(0x80ffffff);
    Held<CImage> a1(new CImage(ECF_A1R5G5B5, size2du(1, 1)));
    half->copyTo(a1.get(), position2di(0, 0));
    u16 v;
    std::memcpy(&v, a1->lock(), 2);
    EXPECT_EQ(v, 0xc210);

    // R5G6B5 into A8R8G8B8 draws nothing.
    Held<CImage> r565(new CImage(ECF_R5G6B5, size2du(2, 2)));
    r565->fill(0xffffffff);
    Held<CImage> argb(new CImage(ECF_A8R8G8B8, size2du(2, 2)));
    argb->fill(0x11111111);
    r565->copyTo(argb.get(), position2di(0, 0));
    EXPECT_EQ(argb->getPixel(1, 1).color, 0x11111111u);

    // copyTo with a source rectangle and a clip.
    Held<CImage> src(new CImage(ECF_A8R8G8B8, size2du(4, 4)));
    src->fill(0xffabcdef);
    Held<CImage> dst(new CImage(ECF_A8R8G8B8, size2du(4, 4)));
    dst->fill(0);
    const recti clip(0, 0, 2, 4);
    src->copyTo(dst.get(), position2di(1, 1), recti(0, 0, 3, 3), &clip);
    EXPECT_EQ(dst->getPixel(1, 1).color, 0xffabcdefu);
    EXPECT_EQ(dst->getPixel(2, 1).color, 0u);
    EXPECT_EQ(dst->getPixel(0, 1).color, 0u);

    // White takes operation 4 (opaque source pixels copy whole), any other
    // colour operation 5: modulated (alpha 255 × 255 >> 8 = 254), then
    // blended at 255/256, with alpha byte 0.
    src->fill(0xff808080);
    dst->fill(0xff000000);
    src->copyBlended(dst.get(), position2di(0, 0), recti(0, 0, 1, 1), 0xffffffff, nullptr);
    EXPECT_EQ(dst->getPixel(0, 0).color, 0xff808080u);
    src->copyBlended(dst.get(), position2di(1, 0), recti(0, 0, 1, 1), 0xff8080ff, nullptr);
    EXPECT_EQ(dst->getPixel(1, 0).color, 0x003f3f7eu);
}

TEST(BlitTest, TransparentSixteenBitPixelsLeaveTheDestinationColour)
{
    // A clear alpha bit is transparent whatever colour bits the pixel
    // carries (a premultiplied copy leaves some there): OR-ing them into the
    // destination would tint it.
    Held<CImage> src(new CImage(ECF_A1R5G5B5, size2du(3, 1)));
    const u16 pixels[3] = {0x7c00, 0x801f, 0x0210};
    std::memcpy(src->lock(), pixels, sizeof(pixels));
    Held<CImage> dst(new CImage(ECF_A1R5G5B5, size2du(3, 1)));
    dst->fill(0xff00ff00); // 0x83e0
    src->copyBlended(dst.get(), position2di(0, 0), recti(0, 0, 3, 1), 0xffffffff, nullptr);
    u16 out[3];
    std::memcpy(out, dst->lock(), sizeof(out));
    EXPECT_EQ(out[0], 0x03e0); // destination colour, alpha bit from the source
    EXPECT_EQ(out[1], 0x801f); // opaque: the source
    EXPECT_EQ(out[2], 0x03e0);
}

TEST(BlitTest, CopyWithinOneImageHandlesOverlap)
{
    Held<CImage> image(new CImage(ECF_A8R8G8B8, size2du(4, 4)));
    for (u32 i = 0; i < 16; ++i)
        image->putPixel(i % 4, i / 4, i);
    // Shift everything down and right by one.
    image->copyTo(image.get(), position2di(1, 1), recti(0, 0, 3, 3), nullptr);
    for (u32 y = 1; y < 4; ++y)
        for (u32 x = 1; x < 4; ++x)
            EXPECT_EQ(image->getPixel(x, y).color, (y - 1) * 4 + (x - 1)) << x << "," << y;
    // And back up-left.
    image->copyTo(image.get(), position2di(0, 0), recti(1, 1, 4, 4), nullptr);
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 3; ++x)
            EXPECT_EQ(image->getPixel(x, y).color, y * 4 + x) << x << "," << y;
}

// The wide kernels (four pixels at a time) against the per-pixel formula on
// every destination value, colour value and alpha, with three pixels over
// in each row for the one-by-one tail. Each channel is worked alike, so the
// green and blue channels carry the colour values offset from red's.
TEST(BlitTest, WideBlendsMatchThePixelFormulaOnEveryValue)
{
    constexpr u32 width = 259;
    const auto channels = [](u32 a, u32 v) {
        return (a << 24) | (v << 16) | (((v + 85) & 255) << 8) | ((v + 170) & 255);
    };

    // A colour of alpha 0 to 254 over every destination value.
    Held<CImage> row(new CImage(ECF_A8R8G8B8, size2du(width, 1)));
    std::vector<u32> before(width);
    for (u32 x = 0; x < width; ++x)
        before[x] = channels(x & 255, x & 255);
    for (u32 a = 0; a < 255; ++a) {
        for (u32 c = 0; c < 86; ++c) {
            std::memcpy(row->lock(), before.data(), width * 4);
            const u32 color = channels(a, c);
            row->fillRect(recti(0, 0, width, 1), color);
            const u32* out = static_cast<const u32*>(row->lock());
            for (u32 x = 0; x < width; ++x)
                ASSERT_EQ(out[x], blendRef32(before[x], color, a + (a >> 7)))
                    << "alpha " << a << " colour " << c << " pixel " << x;
        }
    }

    // Every source alpha and colour value over every destination value.
    Held<CImage> source(new CImage(ECF_A8R8G8B8, size2du(width, 256)));
    Held<CImage> dest(new CImage(ECF_A8R8G8B8, size2du(width, 256)));
    u32* s = static_cast<u32*>(source->lock());
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < width; ++x)
            s[y * width + x] = channels(y, x & 255);
    for (u32 round = 0; round < 128; ++round) {
        // Red takes destination values 0 to 127, green 128 to 255.
        const u32 d = (round << 24) | (round << 16) | ((round + 128) << 8) | ((round * 2) & 255);
        dest->fill(d);
        source->copyBlended(dest.get(), position2di(0, 0), recti(0, 0, width, 256), 0xffffffff, nullptr);
        const u32* out = static_cast<const u32*>(dest->lock());
        for (u32 i = 0; i < width * 256; ++i) {
            const u32 c = s[i], a = c >> 24;
            const u32 expected = a == 0 ? d : a == 255 ? c : blendRef32(d, c, a + (a >> 7));
            ASSERT_EQ(out[i], expected) << "round " << round << " pixel " << i;
        }
    }
}

// The alpha copy on each instruction-set path the processor runs, against
// the per-pixel formula on every source alpha and colour over every
// destination value. Rows of 263 pixels take eight at a time, then four,
// then three one by one; source and destination are wider than the rows
// and offset, so row starts and pitches differ from a whole-image copy.
// Neighbouring pixels have different alphas, so a factor taken from the
// wrong pixel shows.
TEST(BlitTest, AlphaCopyGivesTheFormulaOnEveryPath)
{
    SBlitPathRestore restore;
    const std::vector<EBlitPath> paths = blitPathsHere();

    constexpr u32 width = 263, sourceWidth = 270, destWidth = 268, destHeight = 258;
    constexpr s32 fromX = 2, toX = 3, toY = 1;
    const auto channels = [](u32 a, u32 v) {
        return (a << 24) | (v << 16) | (((v + 85) & 255) << 8) | ((v + 170) & 255);
    };
    Held<CImage> source(new CImage(ECF_A8R8G8B8, size2du(sourceWidth, 256)));
    Held<CImage> dest(new CImage(ECF_A8R8G8B8, size2du(destWidth, destHeight)));
    u32* s = static_cast<u32*>(source->lock());
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < sourceWidth; ++x)
            s[y * sourceWidth + x] = channels((x + y) & 255, x & 255); // alphas differ along a row
    for (const EBlitPath path : paths) {
        limitBlitPath(path);
        for (u32 round = 0; round < 128; ++round) {
            const u32 d = (round << 24) | (round << 16) | ((round + 128) << 8) | ((round * 2) & 255);
            dest->fill(d);
            source->copyBlended(dest.get(), position2di(toX, toY), recti(fromX, 0, fromX + width, 256), 0xffffffff,
                                nullptr);
            const u32* out = static_cast<const u32*>(dest->lock());
            for (u32 y = 0; y < destHeight; ++y)
                for (u32 x = 0; x < destWidth; ++x) {
                    u32 expected = d;
                    if (x >= u32(toX) && x < toX + width && y >= u32(toY) && y < toY + 256u) {
                        const u32 c = s[(y - toY) * sourceWidth + (x - toX + fromX)], a = c >> 24;
                        expected = a == 0 ? d : a == 255 ? c : blendRef32(d, c, a + (a >> 7));
                    }
                    ASSERT_EQ(out[y * destWidth + x], expected)
                        << "path " << int(path) << " round " << round << " pixel " << x << "," << y;
                }
        }
    }
}

// An alpha copy of an image onto itself along one row reads pixels that the
// same copy wrote a few places before: each path must give what four pixels
// at a time, loaded before they are stored, gave (a wider step reads pixels
// before they are written). Shifts left and right, widths with every tail.
TEST(BlitTest, AlphaCopyWithinOneRowGivesTheSameOnEveryPath)
{
    SBlitPathRestore restore;
    const std::vector<EBlitPath> paths = blitPathsHere();

    constexpr u32 imageWidth = 64;
    std::vector<u32> start(imageWidth * 2);
    for (u32 i = 0; i < start.size(); ++i) {
        const u32 alpha = (i * 37) % 3 == 0 ? 0 : (i * 37) % 5 == 0 ? 255 : (i * 53 + 11) & 255;
        start[i] = (alpha << 24) | ((i * 71) & 255) << 16 | ((i * 29 + 3) & 255) << 8 | ((i * 113 + 7) & 255);
    }
    const auto pixel = [](u32 d, u32 c) {
        const u32 a = c >> 24;
        return a == 0 ? d : a == 255 ? c : blendRef32(d, c, a + (a >> 7));
    };
    for (const EBlitPath path : paths) {
        limitBlitPath(path);
        for (s32 shift = -9; shift <= 9; ++shift) {
            if (shift == 0)
                continue;
            for (u32 width = 1; width <= 40; ++width) {
                const u32 from = shift < 0 ? 9 : 0, to = from + shift;
                Held<CImage> image(new CImage(ECF_A8R8G8B8, size2du(imageWidth, 2)));
                std::memcpy(image->lock(), start.data(), start.size() * 4);
                image->copyBlended(image.get(), position2di(s32(to), 1), recti(s32(from), 1, s32(from + width), 2),
                                   0xffffffff, nullptr);
                std::vector<u32> expected = start;
                u32* row = expected.data() + imageWidth;
                u32 x = 0;
                for (; x + 4 <= width; x += 4) {
                    u32 c[4], d[4];
                    for (u32 k = 0; k < 4; ++k) {
                        c[k] = row[from + x + k];
                        d[k] = row[to + x + k];
                    }
                    for (u32 k = 0; k < 4; ++k)
                        row[to + x + k] = pixel(d[k], c[k]);
                }
                for (; x < width; ++x)
                    row[to + x] = pixel(row[to + x], row[from + x]);
                const u32* out = static_cast<const u32*>(image->lock());
                for (u32 i = 0; i < expected.size(); ++i)
                    ASSERT_EQ(out[i], expected[i])
                        << "path " << int(path) << " shift " << shift << " width " << width << " pixel " << i;
            }
        }
    }
}
