// The bytes each writer puts in its file, for the small cases where the
// layout itself is the point: headers, row order, padding, run-length
// coding, text layout and the JPEG quality.

#include "ImageWriterTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace ulx {
namespace {

using writertest::ImageRef;
using writertest::WriterKind;
using video::CImage;
using video::EColorFormat;

// A fresh writer and file serve each call, so no state carries over between cases. With `result`
// null, a failed write is recorded here and the bytes written so far still come back; with
// `result` set, the outcome goes to the caller and nothing is expected of it. EXPECT_TRUE is used
// because an ASSERT cannot stand in a function that returns a value.
std::vector<u8> written(WriterKind kind, video::IImage* image, u32 parameter = 0, bool* result = nullptr)
{
    writertest::WriterHandle writer(writertest::makeWriter(kind));
    test::InMemoryWriteFile file(std::string("out") + writertest::extensionOf(kind));
    const bool ok = writer->writeImage(&file, image, parameter);
    if (result)
        *result = ok;
    else
        EXPECT_TRUE(ok);
    return file.bytes;
}

TEST(ImageWriterBMP, ThreeByOneImageIsHeaderAndOnePaddedRow)
{
    // The three alpha values differ so that any alpha reaching the file would show up in the row
    // bytes.
    ImageRef image(new CImage(video::ECF_A8R8G8B8, core::size2du(3, 1)));
    image->putPixel(0, 0, video::SColor(0xff112233));
    image->putPixel(1, 0, video::SColor(0x80445566));
    image->putPixel(2, 0, video::SColor(0x00778899));
    const std::vector<u8> b = written(WriterKind::BMP, image.image);
    // 54 header bytes and one row: 3 pixels of 3 bytes make 9, padded to 12, hence 66. It is an
    // ASSERT because the reads below index without a bounds check.
    ASSERT_EQ(b.size(), 66u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(writertest::le32(b, 2), 66u);
    EXPECT_EQ(writertest::le32(b, 6), 0u);
    // Pixel data starts after the 14-byte file header and the 40-byte info header.
    EXPECT_EQ(writertest::le32(b, 10), 54u);
    EXPECT_EQ(writertest::le32(b, 14), 40u);
    EXPECT_EQ(writertest::le32(b, 18), 3u);
    // A positive height marks the rows as stored bottom-up.
    EXPECT_EQ(writertest::le32(b, 22), 1u);
    EXPECT_EQ(writertest::le16(b, 26), 1u);
    EXPECT_EQ(writertest::le16(b, 28), 24u);
    EXPECT_EQ(writertest::le32(b, 30), 0u);
    // The image size field counts the padding: 12, not 9.
    EXPECT_EQ(writertest::le32(b, 34), 12u);
    for (size_t i = 38; i < 54; ++i)
        EXPECT_EQ(b[i], 0) << "header byte " << i;
    const std::vector<u8> row(b.begin() + 54, b.end());
    EXPECT_EQ(row, (std::vector<u8>{0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0, 0, 0}));
}

TEST(ImageWriterBMP, RowsGoBottomUpAndSixteenBitChannelsWiden)
{
    // R5G6B5 widens as red v << 3, green v << 2, blue v << 3; A1R5G5B5 as
    // (v << 3) | (v >> 2).
    struct Case
    {
        EColorFormat format;
        u16 top, bottom;
        std::vector<u8> bottomThenTop; // blue, green, red, one padding byte per row
    };
    // Worked values: 0x07ff in R5G6B5 has green 63 and blue 31, giving 63 << 2 = 0xfc and 31 << 3
    // = 0xf8, so full intensity stays below 0xff. In A1R5G5B5, 31 gives 248 | 7 = 0xff, while
    // 0x0421 has 1 in each channel and gives 8 | 0 = 0x08.
    const Case cases[] = {
        {video::ECF_R5G6B5, 0xf800, 0x07ff, {0xf8, 0xfc, 0x00, 0, 0x00, 0x00, 0xf8, 0}},
        {video::ECF_A1R5G5B5, 0x7c00, 0x03ff, {0xff, 0xff, 0x00, 0, 0x00, 0x00, 0xff, 0}},
        {video::ECF_A1R5G5B5, 0x0421, 0x0000, {0x00, 0x00, 0x00, 0, 0x08, 0x08, 0x08, 0}},
    };
    for (const Case& c : cases) {
        // Handing over raw 16-bit values fixes the exact bit patterns, without a conversion from
        // SColor in between. The array is declared before the image and so outlives it.
        u16 pixels[2] = {c.top, c.bottom};
        ImageRef image(new CImage(c.format, core::size2du(1, 2), pixels, false, false));
        const std::vector<u8> b = written(WriterKind::BMP, image.image);
        ASSERT_EQ(b.size(), 54u + 8u);
        EXPECT_EQ(std::vector<u8>(b.begin() + 54, b.end()), c.bottomThenTop) << writertest::formatName(c.format);
    }
}

TEST(ImageWriterTGA, HeaderDepthDescriptorAndSizeByFormat)
{
    struct Case
    {
        EColorFormat format;
        u8 depth, descriptor;
        size_t fileSize; // 2 × 2 image
    };
    // File size is the 18-byte header, four pixels and the 26-byte footer. In the descriptor, 0x20
    // means a top-left origin and the low four bits count the alpha bits: 1, 0 or 8. R5G6B5 has 1
    // as well, since it is stored as A1R5G5B5.
    const Case cases[] = {
        {video::ECF_A1R5G5B5, 16, 0x21, 18 + 8 + 26},
        {video::ECF_R5G6B5, 16, 0x21, 18 + 8 + 26},
        {video::ECF_R8G8B8, 24, 0x20, 18 + 12 + 26},
        {video::ECF_A8R8G8B8, 32, 0x28, 18 + 16 + 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(writertest::formatName(c.format));
        ImageRef image(new CImage(c.format, core::size2du(2, 2)));
        image->fill(video::SColor(0xff000000));
        const std::vector<u8> b = written(WriterKind::TGA, image.image);
        ASSERT_EQ(b.size(), c.fileSize);
        // No image ID, no colour map, type 2 (uncompressed true colour), and an origin of 0, 0.
        EXPECT_EQ(std::vector<u8>(b.begin(), b.begin() + 12), (std::vector<u8>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(writertest::le16(b, 12), 2u);
        EXPECT_EQ(writertest::le16(b, 14), 2u);
        EXPECT_EQ(b[16], c.depth);
        EXPECT_EQ(b[17], c.descriptor);
        // The footer is two 32-bit offsets, both zero here, and an 18-byte signature. That
        // signature includes its final NUL, so the expected string needs an explicit length;
        // without one it would stop at 17 characters.
        const std::vector<u8> footer(b.end() - 26, b.end());
        EXPECT_EQ(std::vector<u8>(footer.begin(), footer.begin() + 8), std::vector<u8>(8, 0));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(footer.data() + 8), 18),
                  std::string("TRUEVISION-XFILE.\0", 18));
    }
}

TEST(ImageWriterTGA, RowsTopDownInFilePixelOrder)
{
    // Top-left origin: the first row in the file is the image's first row.
    // 32-bit pixels as blue, green, red, alpha; 24-bit as blue, green, red;
    // R5G6B5 as A1R5G5B5 with green's lowest bit dropped.
    {
        ImageRef image(new CImage(video::ECF_A8R8G8B8, core::size2du(1, 2)));
        image->putPixel(0, 0, video::SColor(0x80112233));
        image->putPixel(0, 1, video::SColor(0x40445566));
        const std::vector<u8> b = written(WriterKind::TGA, image.image);
        EXPECT_EQ(std::vector<u8>(b.begin() + 18, b.begin() + 26),
                  (std::vector<u8>{0x33, 0x22, 0x11, 0x80, 0x66, 0x55, 0x44, 0x40}));
    }
    {
        u8 rgb[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
        ImageRef image(new CImage(video::ECF_R8G8B8, core::size2du(1, 2), rgb, false, false));
        const std::vector<u8> b = written(WriterKind::TGA, image.image);
        EXPECT_EQ(std::vector<u8>(b.begin() + 18, b.begin() + 24),
                  (std::vector<u8>{0x33, 0x22, 0x11, 0x66, 0x55, 0x44}));
    }
    {
        // Green 63 loses its lowest bit and becomes 31, so 31 << 5 = 0x03e0, and the set alpha bit
        // makes it 0x83e0. Magenta becomes 0x7c00 | 0x001f | 0x8000 = 0xfc1f.
        u16 pixels[2] = {0x07e0, 0xf81f}; // pure green, magenta
        ImageRef image(new CImage(video::ECF_R5G6B5, core::size2du(1, 2), pixels, false, false));
        const std::vector<u8> b = written(WriterKind::TGA, image.image);
        EXPECT_EQ(writertest::le16(b, 18), 0x83e0u);
        EXPECT_EQ(writertest::le16(b, 20), 0xfc1fu);
    }
}

TEST(ImageWriterPPM, TextLayout)
{
    struct Case
    {
        u32 width, height;
        // Two spaces follow a pixel, except that a line feed takes their place after the fifth.
        // The last pixel keeps its spaces, and an empty image ends after the header.
        std::string text;
    };
    // Pixel i of the image has red i, green 16 + i, blue 250 - i.
    const Case cases[] = {
        {1, 1, "P3\n1 1\n255\n000 016 250  "},
        // A line feed after the fifth pixel of the whole image, not of a row.
        {3, 2, "P3\n3 2\n255\n000 016 250  001 017 249  002 018 248  003 019 247  004 020 246\n005 021 245  "},
        {0, 0, "P3\n0 0\n255\n"},
    };
    for (const Case& c : cases) {
        // For the 0 × 0 case the loop below never runs, so its division by the width is never
        // reached.
        ImageRef image(new CImage(video::ECF_R8G8B8, core::size2du(c.width, c.height)));
        for (u32 i = 0; i < c.width * c.height; ++i)
            image->putPixel(i % c.width, i / c.width, video::SColor(0xff000000 | (i << 16) | ((16 + i) << 8) | (250 - i)));
        const std::vector<u8> b = written(WriterKind::PPM, image.image);
        EXPECT_EQ(std::string(b.begin(), b.end()), c.text);
    }
    // The example colour of a single pixel.
    ImageRef one(new CImage(video::ECF_A8R8G8B8, core::size2du(1, 1)));
    one->putPixel(0, 0, video::SColor(0xff102030));
    const std::vector<u8> b = written(WriterKind::PPM, one.image);
    EXPECT_EQ(std::string(b.begin(), b.end()), "P3\n1 1\n255\n016 032 048  ");
}

TEST(ImageWriterPCX, HeaderFields)
{
    ImageRef image(new CImage(video::ECF_R8G8B8, core::size2du(3, 5)));
    image->fill(video::SColor(0xff000000));
    const std::vector<u8> b = written(WriterKind::PCX, image.image);
    ASSERT_GE(b.size(), 128u);
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[1], 5);
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(b[3], 8);
    EXPECT_EQ(writertest::le16(b, 4), 0u);
    EXPECT_EQ(writertest::le16(b, 6), 0u);
    // The window's far corner is inclusive: a 3 × 5 image ends at column 2 and row 4.
    EXPECT_EQ(writertest::le16(b, 8), 2u);
    EXPECT_EQ(writertest::le16(b, 10), 4u);
    EXPECT_EQ(writertest::le16(b, 12), 300u);
    EXPECT_EQ(writertest::le16(b, 14), 300u);
    for (size_t i = 16; i < 65; ++i)
        EXPECT_EQ(b[i], 0) << "colour map or reserved byte " << i;
    EXPECT_EQ(b[65], 3);
    EXPECT_EQ(writertest::le16(b, 66), 4u); // three pixels, rounded up to even
    EXPECT_EQ(writertest::le16(b, 68), 1u);
    EXPECT_EQ(writertest::le16(b, 70), 800u);
    EXPECT_EQ(writertest::le16(b, 72), 600u);
    for (size_t i = 74; i < 128; ++i)
        EXPECT_EQ(b[i], 0) << "filler byte " << i;
}

TEST(ImageWriterPCX, RunLengthCodingOfEachRow)
{
    struct Case
    {
        const char* what;
        u32 width, height;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        u32 (*colour)(u32 x, u32 y);
        std::vector<u8> data; // everything after the 128-byte header
    };
    // A byte with both top bits set is a count, 0xc0 + n, and the next byte is the value; smaller
    // bytes stand for themselves. So 200 alone must be written as 0xc1, 200, while 191 needs no
    // count. With 70 pixels, the red plane splits into 63 + 7 (0xff, 0xc7), and the 140 zeros of
    // green and blue into 63 + 63 + 14 (0xff, 0xff, 0xce). In the last case the two rows give 0xc6
    // twice, not one run of 12.
    const Case cases[] = {
        {"plane lines of an odd width end in one padding value", 3, 1,
         [](u32 x, u32) { return 0xff000000u | ((10 + x) << 16) | ((20 + x) << 8) | (30 + x); },
         {10, 11, 12, 0, 20, 21, 22, 0, 30, 31, 32, 0}},
        {"a single value above 191 gets a count byte", 1, 1, [](u32, u32) { return 0xffc8c0bfu; },
         {0xc1, 200, 0, 0xc1, 192, 0, 191, 0}},
        {"runs are at most 63 long", 70, 1, [](u32, u32) { return 0xffc80000u; },
         {0xff, 200, 0xc7, 200, 0xff, 0, 0xff, 0, 0xce, 0}},
        {"a run goes on from one plane into the next", 2, 1, [](u32, u32) { return 0xff050505u; }, {0xc6, 5}},
        {"each row ends its run", 2, 2, [](u32, u32) { return 0xff070707u; }, {0xc6, 7, 0xc6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageRef image(new CImage(video::ECF_A8R8G8B8, core::size2du(c.width, c.height)));
        for (u32 y = 0; y < c.height; ++y)
            for (u32 x = 0; x < c.width; ++x)
                image->putPixel(x, y, video::SColor(c.colour(x, y)));
        const std::vector<u8> b = written(WriterKind::PCX, image.image);
        ASSERT_GE(b.size(), 128u);
        // Comparing everything up to the end of the file also shows that nothing follows the last
        // row.
        EXPECT_EQ(std::vector<u8>(b.begin() + 128, b.end()), c.data);
    }
}

// The first three quantisation values (zigzag order) of the luminance table
// of a baseline JPEG, or nothing when the file has no such table.
std::vector<int> luminanceQuantisation(const std::vector<u8>& jpeg)
{
    // The walk starts behind the two-byte start marker and goes from segment to segment. The bound
    // keeps the marker, the length and the first payload byte readable.
    for (size_t i = 2; i + 4 < jpeg.size();) {
        // Each segment must begin with 0xff; otherwise the walk has lost its place. The empty
        // result then fails the caller's comparison with three values.
        if (jpeg[i] != 0xff)
            return {};
        const u8 marker = jpeg[i + 1];
        const size_t length = (size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
        // 0xdb defines quantisation tables. The first payload byte holds the precision (high half,
        // 0 for 8-bit) and the table number (low half, 0 for luminance); 65 is that byte and the
        // 64 values.
        if (marker == 0xdb && i + 4 + 65 <= jpeg.size() && (jpeg[i + 4] & 0x0f) == 0 && (jpeg[i + 4] >> 4) == 0)
            return {jpeg[i + 5], jpeg[i + 6], jpeg[i + 7]};
        // The length counts its own two bytes but not the marker's, hence the extra 2. It also
        // keeps the loop advancing if a length is zero.
        i += 2 + length;
    }
    return {};
}

TEST(ImageWriterJPG, QualityFromTheParameterWithSeventyFiveForZero)
{
    // libjpeg scales its standard luminance table (16, 11, 12, ... in zigzag
    // order) by 200 - 2q percent for q >= 50 and 5000 / q below, rounding
    // and keeping baseline values in 1..255.
    auto expected = [](int q) {
        // For q = 75 the scale is 50, giving 8, 6, 6. For q = 30 it is 166, giving 27, 18, 20. For
        // q = 100 it is 0, and the clamp raises each value to 1.
        const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
        std::vector<int> v;
        for (int base : {16, 11, 12})
            v.push_back(std::clamp((base * scale + 50) / 100, 1, 255));
        return v;
    };
    ImageRef image(writertest::makePatternImage(video::ECF_R8G8B8, 40, 24));
    struct Case
    {
        u32 parameter;
        int quality;
    };
    // Parameter 250 is expected to give the same table as 100, so values above the range count as
    // the highest quality.
    for (const Case c : {Case{0, 75}, Case{75, 75}, Case{90, 90}, Case{30, 30}, Case{100, 100}, Case{250, 100}}) {
        SCOPED_TRACE(c.parameter);
        const std::vector<u8> b = written(WriterKind::JPG, image.image, c.parameter);
        ASSERT_GE(b.size(), 4u);
        EXPECT_EQ(b[0], 0xff);
        EXPECT_EQ(b[1], 0xd8);
        // The end-of-image marker as the last two bytes shows that the stream was finished.
        EXPECT_EQ(b[b.size() - 2], 0xff);
        EXPECT_EQ(b[b.size() - 1], 0xd9);
        EXPECT_EQ(luminanceQuantisation(b), expected(c.quality));
    }
    // Parameter 0 is quality 75 exactly, not merely close to it.
    EXPECT_EQ(written(WriterKind::JPG, image.image, 0), written(WriterKind::JPG, image.image, 75));
}

TEST(ImageWriterJPG, BaselineFrameWithThreeComponents)
{
    // Width and height differ, so swapping them in the frame header would be noticed.
    ImageRef image(writertest::makePatternImage(video::ECF_A1R5G5B5, 33, 17));
    const std::vector<u8> b = written(WriterKind::JPG, image.image);
    size_t at = 0;
    // The bound leaves room for reading up to `at + 9` below. A hit at 0 is impossible in a JPEG,
    // which starts with 0xff 0xd8, so 0 can mean that nothing was found.
    for (size_t i = 0; i + 9 < b.size(); ++i)
        if (b[i] == 0xff && b[i + 1] == 0xc0) {
            at = i;
            break;
        }
    ASSERT_NE(at, 0u) << "no baseline frame header";
    EXPECT_EQ(b[at + 4], 8);                                   // sample precision
    // The fields follow the two-byte marker and the two-byte length. Sizes are big-endian here,
    // height first, so the little-endian helpers do not fit.
    EXPECT_EQ((u32(b[at + 5]) << 8) | b[at + 6], 17u);         // height
    EXPECT_EQ((u32(b[at + 7]) << 8) | b[at + 8], 33u);         // width
    EXPECT_EQ(b[at + 9], 3);                                   // components
}

} // namespace
} // namespace ulx
