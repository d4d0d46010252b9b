// Image construction, pixel access, fills, scaling and lines.

#include "video/CImage.h"
#include "support/Held.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace ulx;
using namespace ulx::video;
using core::position2di;
using core::recti;
using core::size2du;
using ulx::test::Held;

namespace {

u16 pixel16(CImage* image, u32 x, u32 y)
{
    u16 v;
    std::memcpy(&v, static_cast<u8*>(image->lock()) + y * image->pitch() + x * 2, 2);
    return v;
}

u32 pixel32(CImage* image, u32 x, u32 y)
{
    u32 v;
    std::memcpy(&v, static_cast<u8*>(image->lock()) + y * image->pitch() + x * 4, 4);
    return v;
}

} // namespace

TEST(ImageTest, FormatDataOfEachFormat)
{
    struct Case {
        EColorFormat format;
        u32 bits, alpha, red, green, blue;
    } cases[] = {
        {ECF_A1R5G5B5, 16, 0x8000, 0x7c00, 0x03e0, 0x001f},
        {ECF_R5G6B5, 16, 0, 0xf800, 0x07e0, 0x001f},
        {ECF_R8G8B8, 24, 0, 0xff0000, 0x00ff00, 0x0000ff},
        {ECF_A8R8G8B8, 32, 0xff000000, 0xff0000, 0x00ff00, 0x0000ff},
        {static_cast<EColorFormat>(9), 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Held<CImage> image(new CImage(c.format, size2du(5, 3)));
        EXPECT_EQ(image->bitsPerPixel(), c.bits);
        EXPECT_EQ(image->bytesPerPixel(), c.bits / 8);
        EXPECT_EQ(image->pitch(), 5 * c.bits / 8);
        EXPECT_EQ(image->dataSizeInBytes(), 15 * c.bits / 8);
        EXPECT_EQ(image->dataSizeInPixels(), 15u);
        EXPECT_EQ(image->alphaMask(), c.alpha);
        EXPECT_EQ(image->redMask(), c.red);
        EXPECT_EQ(image->greenMask(), c.green);
        EXPECT_EQ(image->blueMask(), c.blue);
        EXPECT_EQ(image->getReferenceCount(), 1);
    }
}

TEST(ImageTest, ForeignAndCopiedMemory)
{
    u8* block = new u8[2 * 2 * 4];
    std::memset(block, 0x11, 16);
    {
        // Wrapped, not freed: the block stays ours.
        Held<CImage> wrapped(new CImage(ECF_A8R8G8B8, size2du(2, 2), block, true, false));
        EXPECT_EQ(wrapped->lock(), block);
        wrapped->putPixel(1, 1, 0xffabcdef);
    }
    u32 last;
    std::memcpy(&last, block + 12, 4);
    EXPECT_EQ(last, 0xffabcdefu);
    {
        // Copied: changes do not reach the block. The copy is freed even with
        // the delete flag clear (the leak check of ASan watches this).
        Held<CImage> copied(new CImage(ECF_A8R8G8B8, size2du(2, 2), block, false, false));
        EXPECT_NE(copied->lock(), block);
        EXPECT_EQ(copied->getPixel(1, 1).color, 0xffabcdefu);
        copied->putPixel(0, 0, 0);
        EXPECT_EQ(block[0], 0x11);
    }
    // Wrapped and freed by the image.
    Held<CImage> owning(new CImage(ECF_A8R8G8B8, size2du(2, 2), block, true, true));
    EXPECT_EQ(owning->getPixel(0, 0).color, 0x11111111u);

    // A null pointer: zeroed pixels when copying, none when wrapping.
    Held<CImage> zeroed(new CImage(ECF_R5G6B5, size2du(3, 1), nullptr, false, true));
    EXPECT_EQ(zeroed->getPixel(2, 0).color, 0xff000000u);
    Held<CImage> empty(new CImage(ECF_R5G6B5, size2du(3, 1), nullptr, true, true));
    EXPECT_EQ(empty->lock(), nullptr);
    EXPECT_EQ(empty->getPixel(0, 0).color, 0u);
    empty->putPixel(0, 0, 0xffffffff);
    empty->fill(0xffffffff);
}

TEST(ImageTest, SizesBeyondTheDataSizeGiveAnEmptyImage)
{
    // 65536 × 65536 × 4 bytes does not fit the 32-bit data size; it must not
    // wrap to a small block that the size would then overrun.
    Held<CImage> image(new CImage(ECF_A8R8G8B8, size2du(65536, 65536)));
    EXPECT_EQ(image->size(), size2du(0, 0));
    EXPECT_EQ(image->dataSizeInBytes(), 0u);
    EXPECT_EQ(image->lock(), nullptr);
    image->putPixel(65535, 65535, 0xffffffff);
    EXPECT_EQ(image->getPixel(65535, 65535).color, 0u);
}

TEST(ImageTest, ConvertingAndRegionConstructors)
{
    Held<CImage> source(new CImage(ECF_A8R8G8B8, size2du(3, 2)));
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 3; ++x)
            source->putPixel(x, y, 0xff000000u | (x << 16) | (y << 8) | 0x80);

    Held<CImage> converted(new CImage(ECF_R8G8B8, source.get()));
    EXPECT_EQ(converted->size(), size2du(3, 2));
    EXPECT_EQ(converted->getPixel(2, 1).color, 0xff020180u);

    Held<CImage> none(new CImage(ECF_R8G8B8, static_cast<IImage*>(nullptr)));
    EXPECT_EQ(none->size(), size2du(0, 0));
    EXPECT_EQ(none->lock(), nullptr);

    // R5G6B5 into A8R8G8B8 has no copy operation: the pixels stay 0.
    Held<CImage> r565(new CImage(ECF_R5G6B5, size2du(2, 2)));
    r565->fill(0xffffffff);
    Held<CImage> unsupported(new CImage(ECF_A8R8G8B8, r565.get()));
    EXPECT_EQ(unsupported->getPixel(1, 1).color, 0u);

    Held<CImage> region(new CImage(source.get(), position2di(1, 1), size2du(2, 1)));
    EXPECT_EQ(region->colorFormat(), ECF_A8R8G8B8);
    EXPECT_EQ(region->getPixel(0, 0).color, 0xff010180u);
    EXPECT_EQ(region->getPixel(1, 0).color, 0xff020180u);

    // A region reaching outside the source reads only what is there.
    Held<CImage> outside(new CImage(source.get(), position2di(-1, 1), size2du(5, 2)));
    EXPECT_EQ(outside->getPixel(0, 0).color, 0u);
    EXPECT_EQ(outside->getPixel(1, 0).color, 0xff000180u);
    EXPECT_EQ(outside->getPixel(3, 0).color, 0xff020180u);
    EXPECT_EQ(outside->getPixel(4, 0).color, 0u);
    EXPECT_EQ(outside->getPixel(1, 1).color, 0u);

    Held<CImage> fromNull(new CImage(nullptr, position2di(0, 0), size2du(4, 4)));
    EXPECT_EQ(fromNull->size(), size2du(0, 0));
}

TEST(ImageTest, GetAndPutPixelPerFormat)
{
    Held<CImage> rgb(new CImage(ECF_R8G8B8, size2du(2, 1)));
    u8* p = static_cast<u8*>(rgb->lock());
    p[0] = 0x10;
    p[1] = 0x20;
    p[2] = 0x30;
    EXPECT_EQ(rgb->getPixel(0, 0).color, 0xff102030u);
    rgb->putPixel(1, 0, 0x00abcdef);
    EXPECT_EQ(p[3], 0xab);
    EXPECT_EQ(p[4], 0xcd);
    EXPECT_EQ(p[5], 0xef);

    Held<CImage> a1(new CImage(ECF_A1R5G5B5, size2du(2, 2)));
    a1->putPixel(0, 0, 0x80ff0000);
    EXPECT_EQ(pixel16(a1.get(), 0, 0), 0xfc00);
    a1->putPixel(1, 1, 0x7fff0000);
    EXPECT_EQ(pixel16(a1.get(), 1, 1), 0x7c00);
    EXPECT_EQ(a1->getPixel(0, 0).color, 0xffff0000u);
    EXPECT_EQ(a1->getPixel(1, 1).color, 0x00ff0000u);

    Held<CImage> r565(new CImage(ECF_R5G6B5, size2du(1, 1)));
    r565->putPixel(0, 0, 0x00ffffff);
    EXPECT_EQ(pixel16(r565.get(), 0, 0), 0xffff);
    EXPECT_EQ(r565->getPixel(0, 0).color, 0xfff8fcf8u);

    // Outside: reads 0, writes nothing (guard pixels stay).
    Held<CImage> argb(new CImage(ECF_A8R8G8B8, size2du(2, 2)));
    argb->fill(0x12345678);
    for (auto [x, y] : {std::pair<u32, u32>{2, 0}, {0, 2}, {0xffffffffu, 0}, {5, 5}}) {
        EXPECT_EQ(argb->getPixel(x, y).color, 0u);
        argb->putPixel(x, y, 0);
    }
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(pixel32(argb.get(), i % 2, i / 2), 0x12345678u);
}

TEST(ImageTest, FillCoversEveryPixelOfOddSizedImages)
{
    struct Case {
        EColorFormat format;
        size2du size;
        u32 color;
        u32 expected;
    } cases[] = {
        {ECF_A1R5G5B5, {3, 3}, 0x80ff0000, 0xfc00}, // 9 pixels: the last is half a word
        {ECF_A1R5G5B5, {1, 1}, 0xffffffff, 0xffff},
        {ECF_R5G6B5, {5, 1}, 0xff00ff00, 0x07e0},
        {ECF_R5G6B5, {2, 2}, 0xff0000ff, 0x001f},
        {ECF_A8R8G8B8, {3, 1}, 0x01020304, 0x01020304},
    };
    for (const Case& c : cases) {
        const u32 bytes = c.size.Width * c.size.Height * bytesPerPixelOf(c.format);
        // Foreign memory with a guard word behind the pixels.
        std::vector<u8> memory(bytes + 4, 0xcd);
        Held<CImage> image(new CImage(c.format, c.size, memory.data(), true, false));
        image->fill(c.color);
        for (u32 y = 0; y < c.size.Height; ++y)
            for (u32 x = 0; x < c.size.Width; ++x)
                EXPECT_EQ(c.format == ECF_A8R8G8B8 ? pixel32(image.get(), x, y) : pixel16(image.get(), x, y),
                          c.expected)
                    << c.format << " " << x << "," << y;
        for (u32 i = bytes; i < bytes + 4; ++i)
            EXPECT_EQ(memory[i], 0xcd);
    }

    // R8G8B8 images are left unchanged.
    Held<CImage> rgb(new CImage(ECF_R8G8B8, size2du(2, 2)));
    std::memset(rgb->lock(), 0x5a, rgb->dataSizeInBytes());
    rgb->fill(0xffffffff);
    EXPECT_EQ(rgb->getPixel(1, 1).color, 0xff5a5a5au);
}

TEST(ImageTest, CopyResizedIntoRawMemory)
{
    Held<CImage> image(new CImage(ECF_A8R8G8B8, size2du(3, 2)));
    for (u32 i = 0; i < 6; ++i)
        image->putPixel(i % 3, i / 3, 0xff000000u + i);

    // Same size and format, larger pitch: rows copied, the rest of each row 0.
    std::vector<u8> padded(2 * 16, 0xcd);
    image->copyResized(padded.data(), 3, 2, ECF_A8R8G8B8, 16);
    for (u32 y = 0; y < 2; ++y) {
        EXPECT_EQ(std::memcmp(padded.data() + y * 16, static_cast<u8*>(image->lock()) + y * 12, 12), 0);
        for (u32 i = 12; i < 16; ++i)
            EXPECT_EQ(padded[y * 16 + i], 0) << y;
    }

    // Equal pitch (0 means packed): one block.
    std::vector<u8> packed(24, 0xcd);
    image->copyResized(packed.data(), 3, 2, ECF_A8R8G8B8, 0);
    EXPECT_EQ(std::memcmp(packed.data(), image->lock(), 24), 0);

    // Another format at the same size converts each pixel.
    std::vector<u8> rgb(18);
    image->copyResized(rgb.data(), 3, 2, ECF_R8G8B8, 0);
    EXPECT_EQ(rgb[15 + 2], 5);

    // Nearest-pixel scaling: 3 × 2 to 6 × 1 reads row 0, columns 0 0 1 1 2 2.
    u32 wide[6];
    image->copyResized(wide, 6, 1, ECF_A8R8G8B8, 0);
    const u32 expectedWide[6] = {0xff000000, 0xff000000, 0xff000001, 0xff000001, 0xff000002, 0xff000002};
    EXPECT_EQ(std::memcmp(wide, expectedWide, sizeof(wide)), 0);
    // 3 × 2 to 2 × 2: sx = 1.5, columns 0 and 1.
    u32 narrow[4];
    image->copyResized(narrow, 2, 2, ECF_A8R8G8B8, 0);
    EXPECT_EQ(narrow[1], 0xff000001u);
    EXPECT_EQ(narrow[3], 0xff000004u);

    // Nothing for a null target, a zero size, an unknown format or a pitch
    // shorter than a row.
    u32 untouched[6] = {7, 7, 7, 7, 7, 7};
    image->copyResized(nullptr, 3, 2, ECF_A8R8G8B8, 0);
    image->copyResized(untouched, 0, 2, ECF_A8R8G8B8, 0);
    image->copyResized(untouched, 3, 2, static_cast<EColorFormat>(5), 0);
    image->copyResized(untouched, 3, 2, ECF_A8R8G8B8, 8);
    EXPECT_EQ(untouched[0], 7u);
}

TEST(ImageTest, CopyResizedNeverReadsPastTheEdgeWhenFloatSumsOvershoot)
{
    // Summing 1/8194 in floats reaches 1.0 before the last target pixel; a
    // truncated position of 1 would read past a one-pixel image.
    Held<CImage> dot(new CImage(ECF_A8R8G8B8, size2du(1, 1)));
    dot->putPixel(0, 0, 0xff00ff00);
    std::vector<u32> row(8194, 0);
    dot->copyResized(row.data(), 8194, 1, ECF_A8R8G8B8, 0);
    std::vector<u32> column(8194, 0);
    dot->copyResized(column.data(), 1, 8194, ECF_A8R8G8B8, 0);
    for (u32 i = 0; i < 8194; ++i) {
        ASSERT_EQ(row[i], 0xff00ff00u) << i;
        ASSERT_EQ(column[i], 0xff00ff00u) << i;
    }
}

TEST(ImageTest, CopyResizedIntoImages)
{
    Held<CImage> image(new CImage(ECF_A1R5G5B5, size2du(2, 2)));
    image->fill(0xffff0000);
    image->putPixel(1, 1, 0xff0000ff);

    // Same size: a copy with conversion.
    Held<CImage> same(new CImage(ECF_A8R8G8B8, size2du(2, 2)));
    image->copyResized(same.get());
    EXPECT_EQ(same->getPixel(0, 0).color, 0xffff0000u);
    EXPECT_EQ(same->getPixel(1, 1).color, 0xff0000ffu);

    Held<CImage> big(new CImage(ECF_A8R8G8B8, size2du(4, 4)));
    image->copyResized(big.get());
    EXPECT_EQ(big->getPixel(1, 1).color, 0xffff0000u);
    EXPECT_EQ(big->getPixel(2, 2).color, 0xff0000ffu);
    EXPECT_EQ(big->getPixel(3, 3).color, 0xff0000ffu);
    image->copyResized(static_cast<IImage*>(nullptr));
}

TEST(ImageTest, BoxFilterAveragesBlocksWithBias)
{
    struct Case {
        size2du from, to;
        s32 bias;
        // Every source pixel is this grey level with alpha 255.
        u32 level;
        u32 expected; // target pixel (0, 0)
    } cases[] = {
        {{4, 4}, {2, 2}, 0, 100, 0xff646464},   // 4 pixels, sums >> 2
        {{3, 3}, {1, 1}, 0, 100, 0xff707070},   // 9 pixels, sums >> 3: 900 >> 3 = 112
        {{3, 3}, {1, 1}, 0, 20, 0xff161616},    // 180 >> 3 = 22; alpha 2295 >> 3 = 286 -> 255
        {{2, 2}, {2, 2}, 5, 100, 0xff696969},   // block 1: the bias alone
        {{2, 2}, {2, 2}, -200, 100, 0x37000000}, // clamped at 0
        {{2, 2}, {4, 4}, 0, 50, 0xff323232},     // enlarging: blocks of one pixel
    };
    for (const Case& c : cases) {
        Held<CImage> source(new CImage(ECF_A8R8G8B8, c.from));
        source->fill(0xff000000u | (c.level << 16) | (c.level << 8) | c.level);
        Held<CImage> target(new CImage(ECF_A8R8G8B8, c.to));
        target->fill(0);
        source->copyScaledTo(target.get(), c.bias);
        EXPECT_EQ(target->getPixel(0, 0).color, c.expected) << c.from.Width << "->" << c.to.Width;
    }

    // Distinct blocks: 4 × 2 into 2 × 1 averages the left and right halves.
    Held<CImage> source(new CImage(ECF_A8R8G8B8, size2du(4, 2)));
    const u32 reds[8] = {0, 4, 40, 80, 8, 12, 120, 160};
    for (u32 i = 0; i < 8; ++i)
        source->putPixel(i % 4, i / 4, 0x80000000u | (reds[i] << 16));
    Held<CImage> target(new CImage(ECF_A8R8G8B8, size2du(2, 1)));
    source->copyScaledTo(target.get(), 0);
    EXPECT_EQ(target->getPixel(0, 0).color, 0x80060000u);
    EXPECT_EQ(target->getPixel(1, 0).color, 0x80640000u);

    // 3 × 1 into 2 × 1: sx 1.5, blocks of 2; the second block starts at 1.
    // Outside pixels count as 0 in a block that reaches past the edge.
    Held<CImage> odd(new CImage(ECF_A8R8G8B8, size2du(3, 1)));
    odd->putPixel(0, 0, 0xff000000);
    odd->putPixel(1, 0, 0xff000010);
    odd->putPixel(2, 0, 0xff000030);
    Held<CImage> half(new CImage(ECF_A8R8G8B8, size2du(2, 1)));
    odd->copyScaledTo(half.get(), 0);
    // Blocks are 2 × 1 = 2 pixels: shift 1.
    EXPECT_EQ(half->getPixel(0, 0).color, 0xff000008u);
    EXPECT_EQ(half->getPixel(1, 0).color, 0xff000020u);

    odd->copyScaledTo(nullptr, 0);
    Held<CImage> empty(new CImage(ECF_A8R8G8B8, size2du(0, 0)));
    odd->copyScaledTo(empty.get(), 0);
}

TEST(ImageTest, LinesEndpointsClippingAndBlending)
{
    struct Case {
        position2di from, to;
        std::vector<std::pair<s32, s32>> drawn;
    } cases[] = {
        {{0, 0}, {3, 0}, {{0, 0}, {1, 0}, {2, 0}}},
        {{2, 2}, {2, 2}, {}},
        {{3, 0}, {0, 0}, {{3, 0}, {2, 0}, {1, 0}}},
        {{0, 0}, {0, 3}, {{0, 0}, {0, 1}, {0, 2}}},
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        // Shallow slope: the error term decides the minor steps.
        {{0, 0}, {4, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
        {{0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        // Clipped at both ends: from (-2, 1) to (7, 1) becomes (0, 1)-(4, 1).
        {{-2, 1}, {7, 1}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        // Entirely left of the image, and entirely below it: dropped.
        {{-5, 0}, {-1, 4}, {}},
        {{0, 9}, {4, 9}, {}},
        // A diagonal cut by the top edge: (-1,-1)-(3,3) starts at (0, 0).
        {{-1, -1}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        // Far-away ends must not overflow the interpolation.
        {{-2000000000, 2}, {2000000000, 2}, {{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
    };
    for (const Case& c : cases) {
        Held<CImage> image(new CImage(ECF_A8R8G8B8, size2du(5, 5)));
        image->fill(0);
        image->plotLine(c.from, c.to, 0xffffffff);
        u32 count = 0;
        for (u32 y = 0; y < 5; ++y)
            for (u32 x = 0; x < 5; ++x)
                count += image->getPixel(x, y).color != 0;
        EXPECT_EQ(count, c.drawn.size()) << c.from.X << "," << c.from.Y << " " << c.to.X << "," << c.to.Y;
        for (auto [x, y] : c.drawn)
            EXPECT_EQ(image->getPixel(x, y).color, 0xffffffffu) << x << "," << y;
    }

    // Below full alpha the line blends (alpha byte 0 as the blend gives);
    // A1R5G5B5 takes the 16-bit form; other formats are not drawn.
    Held<CImage> argb(new CImage(ECF_A8R8G8B8, size2du(2, 1)));
    argb->fill(0xff000000);
    argb->plotLine({0, 0}, {1, 0}, 0x80ff0000);
    EXPECT_EQ(argb->getPixel(0, 0).color, 0x00800000u);
    Held<CImage> a1(new CImage(ECF_A1R5G5B5, size2du(2, 1)));
    a1->fill(0xff000000);
    // The end clipped onto the border is an end like any other: not drawn.
    a1->plotLine({0, 0}, {2, 0}, 0xff00ff00);
    EXPECT_EQ(pixel16(a1.get(), 0, 0), 0x83e0);
    EXPECT_EQ(pixel16(a1.get(), 1, 0), 0x8000);
    // f5 = 16: green halves from 31 to 15, blue rises from 0 to 15.
    a1->plotLine({0, 0}, {1, 0}, 0x800000ff);
    EXPECT_EQ(pixel16(a1.get(), 0, 0), (15 << 5) | 15);
    Held<CImage> rgb(new CImage(ECF_R8G8B8, size2du(2, 1)));
    std::memset(rgb->lock(), 0, 6);
    rgb->plotLine({0, 0}, {2, 0}, 0xffffffff);
    EXPECT_EQ(rgb->getPixel(0, 0).color, 0xff000000u);
}

TEST(ImageTest, FillRectBlendsBelowFullAlphaAndClips)
{
    Held<CImage> image(new CImage(ECF_A8R8G8B8, size2du(4, 4)));
    image->fill(0xff336699);
    // Alpha 0 keeps red, green and blue and clears the alpha bytes.
    image->fillRect(recti(1, 1, 3, 3), 0x00ffffff);
    EXPECT_EQ(image->getPixel(1, 1).color, 0x00336699u);
    EXPECT_EQ(image->getPixel(2, 2).color, 0x00336699u);
    EXPECT_EQ(image->getPixel(3, 3).color, 0xff336699u);
    EXPECT_EQ(image->getPixel(0, 0).color, 0xff336699u);
    // Opaque: a plain fill, clipped to the image.
    image->fillRect(recti(-10, -10, 1, 100), 0xff000000);
    for (u32 y = 0; y < 4; ++y)
        EXPECT_EQ(image->getPixel(0, y).color, 0xff000000u);
    EXPECT_EQ(image->getPixel(1, 0).color, 0xff336699u);
    // An empty or inverted rectangle draws nothing.
    image->fillRect(recti(2, 2, 2, 4), 0xffffffff);
    image->fillRect(recti(3, 3, 1, 1), 0xffffffff);
    EXPECT_EQ(image->getPixel(2, 2).color, 0x00336699u);
}
