// Image loaders on small files built byte by byte: the variants ImageMagick
// does not write, the name and content tests, the exact messages, and
// hostile headers that must fail before anything is allocated or copied.

#include "video/ColorConversion.h"
#include "video/images/ImageLoaderTestSupport.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ulx;
using namespace ulx::test;
using namespace ulx::video;

namespace {

// ---- names and content ----------------------------------------------------

TEST(ImageLoaderNames, ExtensionTests)
{
    struct Case {
        LoaderKind kind;
        const char* name;
        bool accepted;
    };
    const Case cases[] = {
        {LoaderKind::BMP, "a.bmp", true},      {LoaderKind::BMP, "a.BMP", false},
        {LoaderKind::BMP, "a.bmp.gz", true},   {LoaderKind::JPG, "photo.jpg", true},
        {LoaderKind::JPG, "photo.JPG", false}, {LoaderKind::JPG, "photo.jpeg", false},
        {LoaderKind::TGA, "a.tga", true},      {LoaderKind::TGA, "a.TGA", true},
        {LoaderKind::TGA, "a.Tga", false},     {LoaderKind::PSD, "a.psd", true},
        {LoaderKind::PCX, "a.pcx", true},      {LoaderKind::PCX, "a.PCX", true},
        {LoaderKind::PNG, "a.png", true},      {LoaderKind::PNG, "a.PNG", true},
        {LoaderKind::PNG, "a.Png", false},     {LoaderKind::PNG, "a.png.bak", false},
        {LoaderKind::PNG, "dir.png/a", false}, {LoaderKind::PNG, "png", false},
        {LoaderKind::WAL, "a.wal", true},      {LoaderKind::PPM, "a.ppm", true},
        {LoaderKind::PPM, "a.pgm", true},      {LoaderKind::PPM, "a.pbm", true},
        {LoaderKind::PPM, "a.pnm", false},     {LoaderKind::BMP, nullptr, false},
    };
    for (const Case& c : cases) {
        Held<IImageLoader> loader(makeLoader(c.kind));
        EXPECT_EQ(loader->isLoadableExtension(c.name), c.accepted) << (c.name ? c.name : "(null)");
    }
}

TEST(ImageLoaderNames, ContentTests)
{
    std::vector<u8> jfif = {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0};
    std::vector<u8> fifj = jfif;
    std::memcpy(fifj.data() + 6, "FIFJ", 4);
    std::vector<u8> exif = jfif;
    std::memcpy(exif.data() + 6, "Exif", 4);
    std::vector<u8> tgaFooter(40, 0);
    std::memcpy(tgaFooter.data() + 40 - 26 + 8, "TRUEVISION-XFILE.", 17);
    std::vector<u8> tgaNoNul = tgaFooter;
    tgaNoNul.back() = 'x';
    const std::vector<u8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
    std::vector<u8> pngBad = png;
    pngBad[4] = '\n';

    struct Case {
        LoaderKind kind;
        std::vector<u8> bytes;
        bool accepted;
    };
    const Case cases[] = {
        {LoaderKind::BMP, {'B', 'M', 0}, true},
        {LoaderKind::BMP, {'M', 'B', 0}, false},
        {LoaderKind::BMP, {'B'}, false},
        {LoaderKind::JPG, jfif, true},
        {LoaderKind::JPG, fifj, true},
        {LoaderKind::JPG, exif, false},
        {LoaderKind::TGA, tgaFooter, true},
        {LoaderKind::TGA, tgaNoNul, false},
        {LoaderKind::TGA, std::vector<u8>(25, 0), false},
        // A real PSD starts "8BPS": found by its name only.
        {LoaderKind::PSD, {'8', 'B', 'P', 'S'}, false},
        {LoaderKind::PSD, {0, 0, 2}, true},
        {LoaderKind::PCX, {10, 5}, true},
        {LoaderKind::PCX, {11, 5}, false},
        {LoaderKind::PNG, png, true},
        {LoaderKind::PNG, pngBad, false},
        {LoaderKind::WAL, std::vector<u8>(200, 0), false},
        {LoaderKind::PPM, {'P', '1'}, true},
        {LoaderKind::PPM, {'P', '6'}, true},
        {LoaderKind::PPM, {'P', '7'}, false},
        {LoaderKind::PPM, {'P', '0'}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(contentAccepted(cases[i].kind, cases[i].bytes), cases[i].accepted) << "case " << i;
    // No file at all is no file of any format.
    for (int k = 0; k < 8; ++k) {
        Held<IImageLoader> loader(makeLoader(static_cast<LoaderKind>(k)));
        EXPECT_FALSE(loader->isLoadableContent(nullptr));
        EXPECT_EQ(loader->loadImage(nullptr), nullptr);
    }
}

// ---- BMP --------------------------------------------------------------------

TEST(ImageLoaderBMP, RowPaddingAndBottomUpRows)
{
    // 24-bit, width 3: 9 bytes of pixels and 3 of padding per row.
    std::vector<u8> data = {
        1, 2, 3, 4, 5, 6, 7, 8, 9, 0xee, 0xee, 0xee,               // bottom row (blue, green, red)
        10, 11, 12, 13, 14, 15, 16, 17, 18, 0xee, 0xee, 0xee,      // top row
    };
    Held<IImage> image = loadBytes(LoaderKind::BMP, makeBMP(3, 2, 24, 0, {}, data));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->colorFormat(), ECF_R8G8B8);
    EXPECT_EQ(pixelAt(image.get(), 0, 0), 0xff0c0b0au);
    EXPECT_EQ(pixelAt(image.get(), 2, 0), 0xff121110u);
    EXPECT_EQ(pixelAt(image.get(), 0, 1), 0xff030201u);
    EXPECT_EQ(pixelAt(image.get(), 2, 1), 0xff090807u);

    // A negative height stores the rows top-down.
    Held<IImage> topDown = loadBytes(LoaderKind::BMP, makeBMP(3, -2, 24, 0, {}, data));
    ASSERT_TRUE(topDown);
    EXPECT_EQ(topDown->size().Height, 2u);
    EXPECT_EQ(pixelAt(topDown.get(), 0, 0), 0xff030201u);
}

TEST(ImageLoaderBMP, SixteenAndThirtyTwoBitFiles)
{
    // 16-bit, odd width: each row is 3 pixels and 2 bytes of padding.
    std::vector<u8> data16;
    const u16 pixels16[2][3] = {{0x8000 | 0x7c00, 0x03e0, 0x801f}, {0xffff, 0x0000, 0x4210}};
    for (const auto& row : pixels16) {
        for (u16 p : row)
            append(data16, {static_cast<u8>(p), static_cast<u8>(p >> 8)});
        append(data16, {0xaa, 0xbb});
    }
    Held<IImage> image16 = loadBytes(LoaderKind::BMP, makeBMP(3, 2, 16, 0, {}, data16));
    ASSERT_TRUE(image16);
    EXPECT_EQ(image16->colorFormat(), ECF_A1R5G5B5);
    const u16* p16 = static_cast<const u16*>(image16->lock());
    EXPECT_EQ(p16[0], 0xffff); // top row = the file's second
    EXPECT_EQ(p16[1], 0x0000);
    EXPECT_EQ(p16[2], 0x4210);
    EXPECT_EQ(p16[3], 0xfc00);
    EXPECT_EQ(p16[4], 0x03e0);
    EXPECT_EQ(p16[5], 0x801f);

    // 32-bit without bit fields: blue, green, red, alpha as in the file.
    std::vector<u8> data32 = {0x10, 0x20, 0x30, 0x40, 0x01, 0x02, 0x03, 0x04};
    Held<IImage> image32 = loadBytes(LoaderKind::BMP, makeBMP(1, 2, 32, 0, {}, data32));
    ASSERT_TRUE(image32);
    EXPECT_EQ(image32->colorFormat(), ECF_A8R8G8B8);
    EXPECT_EQ(pixelAt(image32.get(), 0, 0), 0x04030201u);
    EXPECT_EQ(pixelAt(image32.get(), 0, 1), 0x40302010u);
}

TEST(ImageLoaderBMP, RunLengthFiles)
{
    std::vector<u32> palette(16);
    for (u32 k = 0; k < 16; ++k)
        palette[k] = (k * 16) << 16 | (k * 8) << 8 | k;
    const auto index = [&](IImage* image, u32 x, u32 y) {
        for (u32 k = 0; k < 16; ++k)
            if (pixelAt(image, x, y) == colorA1R5G5B5ToA8R8G8B8(colorA8R8G8B8ToA1R5G5B5(0xff000000u | palette[k])))
                return static_cast<int>(k);
        return -1;
    };

    // RLE8, width 5, height 3 (bottom row first): a run, an absolute copy of
    // 3 (odd: one pad byte), end of line; a delta of 2 right and 1 up; end.
    std::vector<u8> rle8 = {2, 7, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 1, 9, 0, 1};
    Held<IImage> image8 = loadBytes(LoaderKind::BMP, makeBMP(5, 3, 8, 1, palette, rle8));
    ASSERT_TRUE(image8);
    const int want8[3][5] = {{0, 0, 9, 0, 0}, {0, 0, 0, 0, 0}, {7, 7, 1, 2, 3}};
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 5; ++x)
            EXPECT_EQ(index(image8.get(), x, y), want8[y][x]) << x << "," << y;

    // RLE4, width 6, height 2: a run of 5 alternating 0xab nibbles, end of
    // line; an absolute copy of 3 nibbles from 2 bytes (even: no pad), a
    // delta of 1 right, a run of 1; end.
    std::vector<u8> rle4 = {5, 0xab, 0, 0, 0, 3, 0x12, 0x30, 0, 2, 1, 0, 1, 0xf0, 0, 1};
    Held<IImage> image4 = loadBytes(LoaderKind::BMP, makeBMP(6, 2, 4, 2, palette, rle4));
    ASSERT_TRUE(image4);
    const int want4[2][6] = {{1, 2, 3, 0, 15, 0}, {10, 11, 10, 11, 10, 0}};
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 6; ++x)
            EXPECT_EQ(index(image4.get(), x, y), want4[y][x]) << x << "," << y;

    // Runs past the row end and moves past the image write nothing outside.
    std::vector<u8> wild = {255, 5, 0, 2, 255, 255, 200, 6, 0, 250, 1, 2};
    Held<IImage> clipped = loadBytes(LoaderKind::BMP, makeBMP(3, 2, 8, 1, palette, wild));
    ASSERT_TRUE(clipped);
    EXPECT_EQ(index(clipped.get(), 2, 1), 5);
}

// A palette of 16 distinct colours, and what index k becomes in an
// A1R5G5B5 image; -1 stands for a pixel left zero.
std::vector<u32> sixteenColours()
{
    std::vector<u32> palette(16);
    for (u32 k = 0; k < 16; ++k)
        palette[k] = (k * 16) << 16 | (k * 8) << 8 | k;
    return palette;
}

u16 indexed(const std::vector<u32>& palette, int k)
{
    return k < 0 ? 0 : static_cast<u16>(0x8000 | colorA8R8G8B8ToA1R5G5B5(0xff000000u | palette[k]));
}

// Every pixel of an A1R5G5B5 image against rows of indices, top row first.
void expectIndices(IImage* image, const std::vector<u32>& palette, const std::vector<std::vector<int>>& rows,
                   const char* what)
{
    ASSERT_EQ(image->size().Height, rows.size()) << what;
    const u16* p = static_cast<const u16*>(image->lock());
    const u32 w = image->size().Width;
    for (u32 y = 0; y < rows.size(); ++y) {
        ASSERT_EQ(rows[y].size(), w) << what;
        for (u32 x = 0; x < w; ++x)
            EXPECT_EQ(p[y * w + x], indexed(palette, rows[y][x])) << what << " at " << x << "," << y;
    }
}

// A run (n, v) alternates v's nibbles from its own first pixel, high
// first, wherever in the row it starts; copies take theirs in order.
TEST(ImageLoaderBMP, RunLength4RunsAlternateFromTheirStart)
{
    const std::vector<u32> palette = sixteenColours();
    struct Case {
        const char* what;
        s32 width;
        s32 height;
        std::vector<u8> data;
        std::vector<std::vector<int>> rows; // top row (the file's last) first
    };
    const Case cases[] = {
        {"odd run at column 0", 4, 1, {3, 0x12, 0, 1}, {{1, 2, 1, 0}}},
        {"even run at column 0", 5, 1, {4, 0x12, 0, 1}, {{1, 2, 1, 2, 0}}},
        {"odd run at an odd column", 5, 1, {1, 0x34, 3, 0x12, 0, 1}, {{3, 1, 2, 1, 0}}},
        {"even run at an odd column", 6, 1, {1, 0x50, 4, 0x12, 0, 1}, {{5, 1, 2, 1, 2, 0}}},
        {"runs back to back", 6, 1, {3, 0xab, 3, 0xcd, 0, 1}, {{10, 11, 10, 12, 13, 12}}},
        // 1 + 4 nibbles leave the run on column 5.
        {"copy after an odd run", 7, 1, {1, 0x90, 0, 4, 0x12, 0x34, 2, 0x56, 0, 1}, {{9, 1, 2, 3, 4, 5, 6}}},
        {"odd copy after an odd run", 6, 1, {3, 0x78, 0, 3, 0x45, 0x60, 0, 1}, {{7, 8, 7, 4, 5, 6}}},
        {"delta to an odd column", 6, 1, {0, 2, 3, 0, 2, 0xab, 0, 1}, {{0, 0, 0, 10, 11, 0}}},
        {"delta to an odd column a row up", 4, 2, {0, 2, 1, 1, 3, 0xcd, 0, 1}, {{0, 12, 13, 12}, {0, 0, 0, 0}}},
        // The run leaves the row after three pixels; the next row starts
        // at its high nibble.
        {"run cut at the row end", 4, 2, {1, 0x10, 9, 0xab, 0, 0, 2, 0xcd, 0, 1}, {{12, 13, 0, 0}, {1, 10, 11, 10}}},
    };
    for (const Case& c : cases) {
        Held<IImage> image = loadBytes(LoaderKind::BMP, makeBMP(c.width, c.height, 4, 2, palette, c.data));
        ASSERT_TRUE(image) << c.what;
        expectIndices(image.get(), palette, c.rows, c.what);
    }
}

// Pixel data that ends early: the rows it reaches are decoded, the others
// stay zero, and the load says so with a warning.
TEST(ImageLoaderBMP, ShortPixelDataLoadsWhatIsThere)
{
    const std::vector<u32> palette = sixteenColours();
    // RLE4, 4 x 3, bottom row first: 1 2 1 2 / 3 4 5 4 / 6 7 8 9.
    const std::vector<u8> rle4 = {4, 0x12, 0, 0, 1, 0x30, 3, 0x45, 0, 0, 0, 4, 0x67, 0x89, 0, 1};
    struct Case {
        size_t kept;
        std::vector<std::vector<int>> rows; // top row first
    };
    const Case cases[] = {
        {0, {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}}},
        {2, {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {1, 2, 1, 2}}},
        {4, {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {1, 2, 1, 2}}},
        // A row the data stops inside is decoded whole, as a row ended early.
        {6, {{-1, -1, -1, -1}, {3, 0, 0, 0}, {1, 2, 1, 2}}},
        {13, {{6, 7, 0, 0}, {3, 4, 5, 4}, {1, 2, 1, 2}}},
        {14, {{6, 7, 8, 9}, {3, 4, 5, 4}, {1, 2, 1, 2}}},
    };
    for (const Case& c : cases) {
        const std::string what = "RLE4 keeping " + std::to_string(c.kept);
        std::vector<u8> file = makeBMP(4, 3, 4, 2, palette, rle4);
        file.resize(file.size() - rle4.size() + c.kept);
        RecordingLogger log;
        Held<IImage> image = loadBytes(LoaderKind::BMP, file, "x.bmp");
        ASSERT_TRUE(image) << what;
        EXPECT_TRUE(log.has("BMP pixel data is truncated: x.bmp", ELL_WARNING)) << what;
        expectIndices(image.get(), palette, c.rows, what.c_str());
    }

    // 24-bit, 2 x 2: rows of 6 bytes and 2 of padding.
    const std::vector<u8> rgb = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    struct RgbCase {
        s32 height; // negative: top-down
        size_t kept;
        bool warned;
        u32 pixels[4]; // top row first
    };
    const RgbCase rgbCases[] = {
        {2, 0, true, {0, 0, 0, 0}},
        {2, 5, true, {0, 0, 0x030201, 0x000504}},
        {2, 8, true, {0, 0, 0x030201, 0x060504}},
        {2, 11, true, {0x090807, 0, 0x030201, 0x060504}},
        // Only the last row's padding missing: a whole file.
        {2, 14, false, {0x090807, 0x0c0b0a, 0x030201, 0x060504}},
        {-2, 8, true, {0x030201, 0x060504, 0, 0}},
    };
    for (const RgbCase& c : rgbCases) {
        const std::string what = "24-bit height " + std::to_string(c.height) + " keeping " + std::to_string(c.kept);
        std::vector<u8> file = makeBMP(2, c.height, 24, 0, {}, rgb);
        file.resize(file.size() - rgb.size() + c.kept);
        RecordingLogger log;
        Held<IImage> image = loadBytes(LoaderKind::BMP, file, "x.bmp");
        ASSERT_TRUE(image) << what;
        EXPECT_EQ(log.has("BMP pixel data is truncated: x.bmp", ELL_WARNING), c.warned) << what;
        for (u32 k = 0; k < 4; ++k)
            EXPECT_EQ(pixelAt(image.get(), k % 2, k / 2), 0xff000000u | c.pixels[k]) << what << " pixel " << k;
    }
}

TEST(ImageLoaderBMP, PaletteDepthsAndRefusals)
{
    // 4-bit with a palette: row of 3 pixels is 2 bytes plus 2 of padding.
    const std::vector<u32> palette = {0x000000, 0xff0000, 0x00ff00, 0x0000ff};
    Held<IImage> image4 = loadBytes(LoaderKind::BMP, makeBMP(3, 1, 4, 0, palette, {0x12, 0x30, 0, 0}));
    ASSERT_TRUE(image4);
    EXPECT_EQ(pixelAt(image4.get(), 0, 0), 0xffff0000u);
    EXPECT_EQ(pixelAt(image4.get(), 1, 0), 0xff00ff00u);
    EXPECT_EQ(pixelAt(image4.get(), 2, 0), 0xff0000ffu);
    // An index beyond a short palette is black, not a read past it.
    Held<IImage> beyond = loadBytes(LoaderKind::BMP, makeBMP(1, 1, 8, 0, palette, {200, 0, 0, 0}));
    ASSERT_TRUE(beyond);
    EXPECT_EQ(pixelAt(beyond.get(), 0, 0), 0xff000000u);

    struct Case {
        const char* what;
        std::vector<u8> file;
        const char* message;
    };
    std::vector<u8> offsetBeyond = makeBMP(2, 2, 24, 0, {}, std::vector<u8>(16, 0));
    putLE32(offsetBeyond, 10, 100000);
    std::vector<u8> huge = makeBMP(2, 2, 24, 0, {}, std::vector<u8>(16, 0));
    putLE32(huge, 18, 0x7fffffff);
    // OS/2: a 12-byte info header of 16-bit sizes, a palette of 3-byte
    // entries, and a file shorter than a Windows header.
    std::vector<u8> os2 = {'B', 'M', 36, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 8, 0,
                           0, 0, 0, 0xff, 0xff, 0xff, 1, 0, 0, 0};
    std::vector<u8> notBmp = makeBMP(1, 1, 24, 0, {}, std::vector<u8>(4, 0));
    notBmp[0] = 'X';
    const Case cases[] = {
        {"bit fields", makeBMP(1, 1, 32, 3, {}, std::vector<u8>(4, 0)), "Compression mode not supported."},
        {"compression 4", makeBMP(1, 1, 24, 4, {}, std::vector<u8>(4, 0)), "Compression mode not supported."},
        {"depth 2", makeBMP(1, 1, 2, 0, {}, std::vector<u8>(4, 0)), "Unsupported BMP bit depth"},
        {"width 0", makeBMP(0, 1, 24, 0, {}, std::vector<u8>(4, 0)), "BMP image size is out of range"},
        {"huge", huge, "BMP image size is out of range"},
        {"negative run-length height", makeBMP(1, -1, 8, 1, {}, {1, 0, 0, 1}), "BMP image size is out of range"},
        {"offset beyond", offsetBeyond, "BMP pixel data lies beyond the end of the file"},
        {"OS/2 header", os2, "BMP files with an OS/2 header are not supported"},
        {"header", std::vector<u8>{'B', 'M', 0, 0}, "BMP file is too short for its header"},
        {"not BM", notBmp, "Not a BMP file"},
    };
    for (const Case& c : cases) {
        RecordingLogger log;
        EXPECT_FALSE(loadBytes(LoaderKind::BMP, c.file, "x.bmp")) << c.what;
        EXPECT_TRUE(log.has(std::string(c.message) + ": x.bmp", ELL_ERROR)) << c.what;
    }
}

// ---- TGA --------------------------------------------------------------------

TEST(ImageLoaderTGA, OriginAndDepths)
{
    // 32-bit, 1 x 2: descriptor 0x28 keeps the file order, 0x08 flips it.
    const std::vector<u8> data = {1, 2, 3, 4, 5, 6, 7, 8};
    Held<IImage> topLeft = loadBytes(LoaderKind::TGA, makeTGA(2, 1, 2, 32, 0x28, data));
    Held<IImage> bottomLeft = loadBytes(LoaderKind::TGA, makeTGA(2, 1, 2, 32, 0x08, data));
    ASSERT_TRUE(topLeft);
    ASSERT_TRUE(bottomLeft);
    EXPECT_EQ(pixelAt(topLeft.get(), 0, 0), 0x04030201u);
    EXPECT_EQ(pixelAt(topLeft.get(), 0, 1), 0x08070605u);
    EXPECT_EQ(pixelAt(bottomLeft.get(), 0, 0), 0x08070605u);
    EXPECT_EQ(pixelAt(bottomLeft.get(), 0, 1), 0x04030201u);

    Held<IImage> sixteen = loadBytes(LoaderKind::TGA, makeTGA(2, 2, 1, 16, 0x20, {0x1f, 0x80, 0xe0, 0x03}));
    ASSERT_TRUE(sixteen);
    EXPECT_EQ(sixteen->colorFormat(), ECF_A1R5G5B5);
    EXPECT_EQ(static_cast<const u16*>(sixteen->lock())[0], 0x801f);
    EXPECT_EQ(static_cast<const u16*>(sixteen->lock())[1], 0x03e0);

    // An ID field and an unused colour map are skipped; a TGA 2 footer is
    // just more bytes after the pixels.
    std::vector<u8> withExtras = makeTGA(2, 1, 1, 24, 0x20, {});
    withExtras[0] = 3;
    withExtras[1] = 1;
    putLE16(withExtras, 5, 2);
    withExtras[7] = 24;
    append(withExtras, {'i', 'd', '!', 9, 9, 9, 9, 9, 9, 0x30, 0x20, 0x10});
    std::vector<u8> footer(26, 0);
    std::memcpy(footer.data() + 8, "TRUEVISION-XFILE.", 17);
    withExtras.insert(withExtras.end(), footer.begin(), footer.end());
    EXPECT_TRUE(contentAccepted(LoaderKind::TGA, withExtras));
    Held<IImage> extras = loadBytes(LoaderKind::TGA, withExtras);
    ASSERT_TRUE(extras);
    EXPECT_EQ(pixelAt(extras.get(), 0, 0), 0xff102030u);

    // A map of three 15-bit entries takes 6 bytes, not 45 bits' worth.
    std::vector<u8> map15 = makeTGA(2, 1, 1, 24, 0x20, {1, 2, 3, 4, 5, 6, 0x30, 0x20, 0x10});
    map15[1] = 1;
    putLE16(map15, 5, 3);
    map15[7] = 15;
    Held<IImage> mapped = loadBytes(LoaderKind::TGA, map15);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(pixelAt(mapped.get(), 0, 0), 0xff102030u);
}

TEST(ImageLoaderTGA, RunLengthPacketsStayInTheImage)
{
    // 3 x 1, 24-bit: a repeat packet of 2, a raw packet of 1, then a packet
    // that would run far past the image.
    const std::vector<u8> packets = {0x81, 1, 2, 3, 0x00, 4, 5, 6, 0xff, 7, 8, 9, 0x7f, 1, 1, 1};
    Held<IImage> image = loadBytes(LoaderKind::TGA, makeTGA(10, 3, 1, 24, 0x20, packets));
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelAt(image.get(), 0, 0), 0xff030201u);
    EXPECT_EQ(pixelAt(image.get(), 1, 0), 0xff030201u);
    EXPECT_EQ(pixelAt(image.get(), 2, 0), 0xff060504u);

    // Packets that end early leave the rest black.
    Held<IImage> early = loadBytes(LoaderKind::TGA, makeTGA(10, 3, 1, 24, 0x20, {0x80, 1, 2, 3}));
    ASSERT_TRUE(early);
    EXPECT_EQ(pixelAt(early.get(), 2, 0), 0xff000000u);
}

TEST(ImageLoaderTGA, Refusals)
{
    struct Case {
        const char* what;
        std::vector<u8> file;
        const char* message;
    };
    const Case cases[] = {
        {"colour-mapped", makeTGA(1, 1, 1, 8, 0, {0}), "Unsupported TGA file type"},
        {"grey", makeTGA(3, 1, 1, 8, 0, {0}), "Unsupported TGA file type"},
        {"depth 15", makeTGA(2, 1, 1, 15, 0, {0, 0}), "Unsupported TGA format"},
        {"width 0", makeTGA(2, 0, 1, 24, 0, {}), "TGA image size is out of range"},
        {"raw cut", makeTGA(2, 4, 4, 32, 0, std::vector<u8>(63, 0)), "TGA pixel data is truncated"},
        // 65535 x 500 pixels cannot come out of 4 bytes of packets.
        {"packets too few", makeTGA(10, 65535, 500, 24, 0, {0xff, 1, 2, 3}), "TGA pixel data is truncated"},
        {"header", std::vector<u8>(17, 0), "TGA file is too short for its header"},
    };
    for (const Case& c : cases) {
        RecordingLogger log;
        EXPECT_FALSE(loadBytes(LoaderKind::TGA, c.file, "x.tga")) << c.what;
        EXPECT_TRUE(log.has(std::string(c.message) + ": x.tga", ELL_ERROR)) << c.what;
    }
}

// ---- PSD --------------------------------------------------------------------

std::vector<u8> makePSD(u32 channels, u32 width, u32 height, u32 depth, u32 mode, u32 compression,
                        const std::vector<u8>& data)
{
    std::vector<u8> b(26, 0);
    std::memcpy(b.data(), "8BPS", 4);
    putBE16(b, 4, 1);
    putBE16(b, 12, channels);
    putBE32(b, 14, height);
    putBE32(b, 18, width);
    putBE16(b, 22, depth);
    putBE16(b, 24, mode);
    // Empty colour mode data, a 2-byte resource section, empty layers.
    append(b, {0, 0, 0, 0, 0, 0, 0, 2, 0xaa, 0xbb, 0, 0, 0, 0});
    b.resize(b.size() + 2);
    putBE16(b, b.size() - 2, compression);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(ImageLoaderPSD, PackBitsChannels)
{
    // 2 x 1, five channels: red, green, blue, an ignored fourth, alpha.
    // Counts: 2 bytes per row each (a repeat of 2), except green (a copy).
    std::vector<u8> data;
    const u8 counts[5] = {2, 3, 2, 2, 2};
    for (u8 c : counts)
        append(data, {0, c});
    append(data, {0xff, 0x11});      // red: 257 - 255 = 2 times 0x11
    append(data, {0x01, 0x22, 0x23}); // green: copy 2
    append(data, {0xff, 0x33});
    append(data, {0xff, 0x99});
    append(data, {0xff, 0x80});
    Held<IImage> image = loadBytes(LoaderKind::PSD, makePSD(5, 2, 1, 8, 3, 1, data));
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelAt(image.get(), 0, 0), 0x80112233u);
    EXPECT_EQ(pixelAt(image.get(), 1, 0), 0x80112333u);

    // A copy longer than the row stops at the row's end.
    std::vector<u8> overlong;
    for (int c = 0; c < 3; ++c)
        append(overlong, {0, 4});
    for (int c = 0; c < 3; ++c)
        append(overlong, {0x02, 1, 2, 3});
    Held<IImage> clipped = loadBytes(LoaderKind::PSD, makePSD(3, 2, 1, 8, 3, 1, overlong));
    ASSERT_TRUE(clipped);
    EXPECT_EQ(pixelAt(clipped.get(), 1, 0), 0xff020202u);
}

TEST(ImageLoaderPSD, Refusals)
{
    struct Case {
        const char* what;
        std::vector<u8> file;
        const char* message;
    };
    std::vector<u8> version2 = makePSD(3, 1, 1, 8, 3, 0, {1, 2, 3});
    putBE16(version2, 4, 2);
    std::vector<u8> sectionBeyond = makePSD(3, 1, 1, 8, 3, 0, {1, 2, 3});
    putBE32(sectionBeyond, 30, 1000);
    const Case cases[] = {
        {"16-bit", makePSD(3, 1, 1, 16, 3, 0, std::vector<u8>(6, 0)), "Unsupported PSD color mode or depth.\n"},
        {"CMYK", makePSD(4, 1, 1, 8, 4, 0, std::vector<u8>(4, 0)), "Unsupported PSD color mode or depth.\n"},
        {"version", version2, "Unsupported PSD file version"},
        {"resources", sectionBeyond, "Error seeking file pos to layer and mask.\n"},
        {"compression 2", makePSD(3, 1, 1, 8, 3, 2, {1, 2, 3}), "Unsupported psd compression mode.\n"},
        {"raw cut", makePSD(3, 2, 2, 8, 3, 0, std::vector<u8>(11, 0)), "Error reading color channel\n"},
        {"counts cut", makePSD(3, 1, 4, 8, 3, 1, std::vector<u8>(10, 0)), "Error reading rle rows\n"},
        {"rows cut", makePSD(3, 1, 1, 8, 3, 1, {0, 9, 0, 9, 0, 9, 0xff, 1}), "Error reading rle rows\n"},
        {"huge", makePSD(3, 100000, 100000, 8, 3, 0, {}), "PSD image size is out of range"},
    };
    for (const Case& c : cases) {
        RecordingLogger log;
        EXPECT_FALSE(loadBytes(LoaderKind::PSD, c.file, "x.psd")) << c.what;
        EXPECT_TRUE(log.has(std::string(c.message) + ": x.psd", ELL_ERROR)) << c.what;
    }
}

// ---- PCX --------------------------------------------------------------------

std::vector<u8> makePCX(u32 bits, u32 planes, u32 width, u32 height, u32 bytesPerLine, const std::vector<u8>& data)
{
    std::vector<u8> b(128, 0);
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = static_cast<u8>(bits);
    putLE16(b, 8, width - 1);
    putLE16(b, 10, height - 1);
    for (u32 k = 0; k < 48; ++k)
        b[16 + k] = static_cast<u8>(k * 5);
    b[65] = static_cast<u8>(planes);
    putLE16(b, 66, bytesPerLine);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(ImageLoaderPCX, FourAndOneBitFiles)
{
    // 4-bit: value 1 takes the colour of header bytes 19, 20 and 21.
    Held<IImage> four = loadBytes(LoaderKind::PCX, makePCX(4, 1, 2, 1, 2, {0x12, 0x00}));
    ASSERT_TRUE(four);
    EXPECT_EQ(four->colorFormat(), ECF_A1R5G5B5);
    EXPECT_EQ(pixelAt(four.get(), 0, 0), colorA1R5G5B5ToA8R8G8B8(colorA8R8G8B8ToA1R5G5B5(0xff0f1419u)));
    EXPECT_EQ(pixelAt(four.get(), 1, 0), colorA1R5G5B5ToA8R8G8B8(colorA8R8G8B8ToA1R5G5B5(0xff1e2328u)));

    // 1 bit, one plane, with a run of 4 (0xc4) covering both lines.
    Held<IImage> mono = loadBytes(LoaderKind::PCX, makePCX(1, 1, 3, 2, 2, {0xc4, 0xa0}));
    ASSERT_TRUE(mono);
    EXPECT_EQ(pixelAt(mono.get(), 0, 0), 0xffffffffu);
    EXPECT_EQ(pixelAt(mono.get(), 1, 0), 0xff000000u);
    EXPECT_EQ(pixelAt(mono.get(), 2, 1), 0xffffffffu);

    // 1 bit, four planes: plane p gives bit p of a header colour. A value
    // of 0xc0 or more is written as a run of one.
    Held<IImage> planar = loadBytes(LoaderKind::PCX, makePCX(1, 4, 2, 1, 1, {0x80, 0x00, 0xc1, 0xc0, 0x40}));
    ASSERT_TRUE(planar);
    // Pixel 0 has planes 0 and 2 set (colour 5, header bytes 31 to 33),
    // pixel 1 planes 2 and 3 (colour 12, header bytes 52 to 54).
    EXPECT_EQ(pixelAt(planar.get(), 0, 0), colorA1R5G5B5ToA8R8G8B8(colorA8R8G8B8ToA1R5G5B5(0xff4b5055u)));
    EXPECT_EQ(pixelAt(planar.get(), 1, 0), colorA1R5G5B5ToA8R8G8B8(colorA8R8G8B8ToA1R5G5B5(0xffb4b9beu)));
}

TEST(ImageLoaderPCX, Refusals)
{
    struct Case {
        const char* what;
        std::vector<u8> file;
        const char* message;
        ELogLevel level;
    };
    std::vector<u8> notPcx = makePCX(8, 3, 1, 1, 1, {1, 2, 3});
    notPcx[0] = 9;
    notPcx[2] = 0;
    const Case cases[] = {
        {"2 bits", makePCX(2, 1, 1, 1, 1, {0}), "Unsupported bits per pixel in PCX file.", ELL_WARNING},
        {"8 bits, 2 planes", makePCX(8, 2, 1, 1, 1, {0, 0}), "Unsupported plane count in PCX file", ELL_ERROR},
        {"line too short", makePCX(8, 3, 9, 1, 4, std::vector<u8>(12, 0)), "PCX bytes per line too small for its width",
         ELL_ERROR},
        {"no palette", makePCX(8, 1, 1, 1, 1, {0}), "PCX file is too short for its palette", ELL_ERROR},
        {"runs too few", makePCX(8, 3, 60000, 500, 60000, {0xff, 0}), "PCX pixel data is truncated", ELL_ERROR},
        {"not PCX", notPcx, "Not a PCX file", ELL_ERROR},
    };
    for (const Case& c : cases) {
        RecordingLogger log;
        EXPECT_FALSE(loadBytes(LoaderKind::PCX, c.file, "x.pcx")) << c.what;
        EXPECT_TRUE(log.has(std::string(c.message) + ": x.pcx", c.level)) << c.what;
    }
    // Only a wrong maker and a wrong encoding together refuse the header.
    std::vector<u8> oddMaker = makePCX(8, 3, 1, 1, 1, {1, 2, 3});
    oddMaker[0] = 9;
    EXPECT_TRUE(loadBytes(LoaderKind::PCX, oddMaker));
}

// ---- WAL --------------------------------------------------------------------

std::vector<u8> makeWAL(u32 width, u32 height, u32 offset, const std::vector<u8>& pixels)
{
    std::vector<u8> b(100, 0);
    std::memcpy(b.data(), "floor1", 6);
    putLE32(b, 32, width);
    putLE32(b, 36, height);
    putLE32(b, 40, offset);
    b.resize(offset > b.size() ? offset : b.size());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

TEST(ImageLoaderWAL, BuiltInPaletteAndBounds)
{
    const u32* palette = walPalette();
    const u32 greys[16] = {0x000000, 0x0f0f0f, 0x1f1f1f, 0x2f2f2f, 0x3f3f3f, 0x4b4b4b, 0x5b5b5b, 0x6b6b6b,
                           0x7b7b7b, 0x8b8b8b, 0x9b9b9b, 0xababab, 0xbbbbbb, 0xcbcbcb, 0xdbdbdb, 0xebebeb};
    for (u32 k = 0; k < 16; ++k)
        EXPECT_EQ(palette[k], greys[k]) << k;
    EXPECT_EQ(palette[16], 0x634b23u);
    EXPECT_EQ(palette[32], 0x5f5f6fu);

    Held<IImage> image = loadBytes(LoaderKind::WAL, makeWAL(2, 2, 100, {0, 15, 16, 32}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->colorFormat(), ECF_A1R5G5B5);
    for (u32 k = 0; k < 4; ++k) {
        const u32 index[4] = {0, 15, 16, 32};
        EXPECT_EQ(pixelAt(image.get(), k % 2, k / 2),
                  colorA1R5G5B5ToA8R8G8B8(colorA8R8G8B8ToA1R5G5B5(0xff000000u | palette[index[k]])));
    }

    struct Case {
        const char* what;
        std::vector<u8> file;
    };
    std::vector<u8> offsetBeyond = makeWAL(2, 2, 100, {1, 2, 3, 4});
    putLE32(offsetBeyond, 40, 5000);
    const Case cases[] = {
        {"offset beyond the end", offsetBeyond},
        {"pixels cut", makeWAL(2, 2, 100, {1, 2, 3})},
        {"huge", makeWAL(0x10000000, 0x10, 100, {1})},
        {"header", std::vector<u8>(99, 0)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(loadBytes(LoaderKind::WAL, c.file)) << c.what;
}

// ---- PPM, PGM, PBM -----------------------------------------------------------

std::vector<u8> bytesOf(const std::string& text) { return std::vector<u8>(text.begin(), text.end()); }

TEST(ImageLoaderPPM, SamplesAndHeaders)
{
    struct Case {
        const char* what;
        std::string file;
        std::vector<u32> pixels;
    };
    const Case cases[] = {
        {"P6 one red pixel", std::string("P6\n1 1\n255\n\xff\x00\x00", 14), {0xffff0000u}},
        {"P3 with comments", "P3 # size next\n2 1 # two\n15\n1 2 3\n4 5 6\n", {0xff010203u, 0xff040506u}},
        {"P2 samples unscaled", "P2\n2 1\n7\n7 0  \n", {0xff070707u, 0xff000000u}},
        // Binary rasters begin after exactly one whitespace byte: raster
        // bytes that look like whitespace or '#' are pixels.
        {"P5 whitespace samples", std::string("P5\n3 1\n255\n\x20\x0a#", 14), {0xff202020u, 0xff0a0a0au, 0xff232323u}},
        {"P6 tab-separated", std::string("P6\t1\t1\t255\t\x09\x0d\x20", 14), {0xff090d20u}},
    };
    for (const Case& c : cases) {
        Held<IImage> image = loadBytes(LoaderKind::PPM, bytesOf(c.file));
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(image->colorFormat(), ECF_A8R8G8B8) << c.what;
        ASSERT_EQ(image->dataSizeInPixels(), c.pixels.size()) << c.what;
        for (u32 k = 0; k < c.pixels.size(); ++k)
            EXPECT_EQ(pixelAt(image.get(), k % image->size().Width, k / image->size().Width), c.pixels[k]) << c.what;
    }
}

// A comment after the last header value runs to its line end, and that one
// line-end byte ends the header: raster bytes 9 to 13 and 32 right after it
// are pixels, not more of the header.
TEST(ImageLoaderPPM, CommentAfterTheLastHeaderValue)
{
    const auto grey = [](u32 v) { return 0xff000000u | v << 16 | v << 8 | v; };
    const auto bits = [](std::initializer_list<u8> bytes) {
        std::vector<u32> pixels;
        for (u8 b : bytes)
            for (int k = 7; k >= 0; --k)
                pixels.push_back((b >> k) & 1 ? 0xff000000u : 0xffffffffu); // set bits black
        return pixels;
    };
    struct Case {
        std::string what;
        std::string file;
        std::vector<u32> pixels;
    };
    for (const u8 b : {u8(9), u8(10), u8(11), u8(12), u8(13), u8(32)}) {
        const std::string raw(1, static_cast<char>(b));
        const Case cases[] = {
            {"P5", "P5 2 1 255#c\n" + raw + "\xc8", {grey(b), grey(200)}},
            {"P5, comment ended by CR", "P5 2 1 255# c\r" + raw + raw, {grey(b), grey(b)}},
            {"P6", "P6\n2 1\n255# c\n" + raw + "\x01\x02\x03\x04" + raw,
             {0xff000000u | u32(b) << 16 | 0x0102u, 0xff030400u | b}},
            {"P4", "P4\n16 1#c\n" + raw + "\x0f", bits({b, 0x0f})},
        };
        for (const Case& c : cases) {
            const std::string what = c.what + " with raster byte " + std::to_string(b);
            Held<IImage> image = loadBytes(LoaderKind::PPM, bytesOf(c.file));
            ASSERT_TRUE(image) << what;
            ASSERT_EQ(image->dataSizeInPixels(), c.pixels.size()) << what;
            for (u32 k = 0; k < c.pixels.size(); ++k)
                EXPECT_EQ(pixelAt(image.get(), k, 0), c.pixels[k]) << what << " pixel " << k;
        }
    }
}

// A set bit is black in both bitmap forms (clear bits white).
TEST(ImageLoaderPPM, BitmapsSetBitsBlack)
{
    const std::vector<u8> files[] = {
        bytesOf("P1\n# a comment\n10 2\n1 0 1 1 0 0 0 0 0 1\n0000000000\n"),
        bytesOf(std::string("P4\n10 2\n\xb0\x40\x00\x00", 12)),
    };
    for (const auto& file : files) {
        Held<IImage> image = loadBytes(LoaderKind::PPM, file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->colorFormat(), ECF_A1R5G5B5);
        const u16* p = static_cast<const u16*>(image->lock());
        const u16 want[10] = {0x8000, 0xffff, 0x8000, 0x8000, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0x8000};
        for (u32 x = 0; x < 10; ++x) {
            EXPECT_EQ(p[x], want[x]) << x;
            EXPECT_EQ(p[10 + x], 0xffff) << x;
        }
    }
}

TEST(ImageLoaderPPM, Refusals)
{
    const struct {
        const char* what;
        std::string file;
        const char* message;
    } cases[] = {
        {"11 bytes", "P6\n1 1\n25\n\xff", "PPM file is too short"},
        {"P3 maximum 65535", "P3\n1 1\n65535\n1 2 3\n", "PPM maximum value above 255 is not supported"},
        {"width 0", "P6\n0 1\n255\n\x01\x02\x03", "PPM image size is out of range"},
        {"huge", "P5\n99999999999999999999 2\n255\n\x01", "PPM image size is out of range"},
        {"negative", "P5\n-3 2\n255\n\x01\x02\x03", "PPM file has no valid width and height"},
        {"no height", "P2\n5 # just a width\n", "PPM file has no valid width and height"},
        {"raster cut", "P6\n2 2\n255\n\x01\x02\x03\x04\x05\x06", "PPM file is too short for its size"},
        {"plain too few", "P2\n4 4\n255\n1 2 3 4 5\n", "PPM file is too short for its size"},
        {"plain word", "P2\n2 2\n255\n1 x 3 4 \n", "PPM file holds a sample that is not a number"},
        {"P1 other digit", "P1\n2 2\n1 0 2 1\n", "PBM file holds a sample other than 0 or 1"},
        {"P4 cut", "P4\n16 3\n\x01\x02\x03\x04\x05", "PBM file is too short for its size"},
        {"magic", "P7\n1 1\n255\n\x01\x02\x03", "Not a PPM, PGM or PBM file"},
    };
    for (const auto& c : cases) {
        RecordingLogger log;
        EXPECT_FALSE(loadBytes(LoaderKind::PPM, bytesOf(c.file), "x.ppm")) << c.what;
        EXPECT_TRUE(log.has(std::string(c.message) + ": x.ppm", ELL_ERROR)) << c.what;
    }
}

// ---- PNG --------------------------------------------------------------------

TEST(ImageLoaderPng, Messages)
{
    RecordingLogger log;
    EXPECT_FALSE(loadBytes(LoaderKind::PNG, {0x89, 'P', 'N'}, "x.png"));
    EXPECT_TRUE(log.has("LOAD PNG: can't read file\n: x.png", ELL_ERROR));
    EXPECT_FALSE(loadBytes(LoaderKind::PNG, bytesOf("GIF89a.........."), "x.png"));
    EXPECT_TRUE(log.has("LOAD PNG: not really a png\n: x.png", ELL_ERROR));

    // A signature and half an IHDR: libpng's own error, then null.
    log.lines.clear();
    EXPECT_FALSE(loadBytes(LoaderKind::PNG,
                           {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0},
                           "x.png"));
    EXPECT_TRUE(log.has("PNG FATAL ERROR: Read Error", ELL_ERROR));
}

} // namespace
