// Every loader against files ImageMagick wrote: each loads and matches
// ImageMagick's own decode after the reduction the loader makes; JPEG files
// match a direct libjpeg decode. Every prefix of every file fails cleanly,
// or for BMP loads what it holds.

#include "video/ColorConversion.h"
#include "video/images/ImageLoaderTestSupport.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

using namespace ulx;
using namespace ulx::test;
using namespace ulx::video;

namespace {

// How the loaded image relates to ImageMagick's decode.
enum class Rule {
    Exact,        // red, green and blue equal; alpha equal where the format keeps it
    Reduce5,      // A1R5G5B5: each channel's top 5 bits equal, alpha bit set
    MonoBits,     // 1-bit BMP: the palette is not used, set bits white, clear black
    NoAlpha,      // raw PSD: colours equal, the file's alpha channel not used (opaque)
};

struct FileCase {
    const char* file;
    LoaderKind kind;
    EColorFormat format;
    Rule rule;
};

const FileCase fileCases[] = {
    {"b1.bmp", LoaderKind::BMP, ECF_A1R5G5B5, Rule::MonoBits},
    {"b4.bmp", LoaderKind::BMP, ECF_A1R5G5B5, Rule::Reduce5},
    {"b8.bmp", LoaderKind::BMP, ECF_A1R5G5B5, Rule::Reduce5},
    // Info header of 124 bytes: the palette follows it, not byte 54.
    {"b8v5.bmp", LoaderKind::BMP, ECF_A1R5G5B5, Rule::Reduce5},
    {"b8rle.bmp", LoaderKind::BMP, ECF_A1R5G5B5, Rule::Reduce5},
    {"b24.bmp", LoaderKind::BMP, ECF_R8G8B8, Rule::Exact},
    {"t24.tga", LoaderKind::TGA, ECF_R8G8B8, Rule::Exact},
    {"t24rle.tga", LoaderKind::TGA, ECF_R8G8B8, Rule::Exact},
    {"t32.tga", LoaderKind::TGA, ECF_A8R8G8B8, Rule::Exact},
    {"t32tl.tga", LoaderKind::TGA, ECF_A8R8G8B8, Rule::Exact},
    {"t32rletl.tga", LoaderKind::TGA, ECF_A8R8G8B8, Rule::Exact},
    {"p.psd", LoaderKind::PSD, ECF_A8R8G8B8, Rule::Exact},
    {"pa.psd", LoaderKind::PSD, ECF_A8R8G8B8, Rule::NoAlpha},
    {"prle.psd", LoaderKind::PSD, ECF_A8R8G8B8, Rule::Exact},
    {"parle.psd", LoaderKind::PSD, ECF_A8R8G8B8, Rule::Exact},
    {"pc8.pcx", LoaderKind::PCX, ECF_A1R5G5B5, Rule::Reduce5},
    {"pc24.pcx", LoaderKind::PCX, ECF_R8G8B8, Rule::Exact},
    {"g8.png", LoaderKind::PNG, ECF_R8G8B8, Rule::Exact},
    {"g8a.png", LoaderKind::PNG, ECF_A8R8G8B8, Rule::Exact},
    {"g24.png", LoaderKind::PNG, ECF_R8G8B8, Rule::Exact},
    // RGB with a transparent colour (tRNS): alpha from it.
    {"g24t.png", LoaderKind::PNG, ECF_A8R8G8B8, Rule::Exact},
    {"g32.png", LoaderKind::PNG, ECF_A8R8G8B8, Rule::Exact},
    {"g48.png", LoaderKind::PNG, ECF_R8G8B8, Rule::Exact},
    {"g64.png", LoaderKind::PNG, ECF_A8R8G8B8, Rule::Exact},
    {"ggrey.png", LoaderKind::PNG, ECF_R8G8B8, Rule::Exact},
    {"ggrey1.png", LoaderKind::PNG, ECF_R8G8B8, Rule::Exact},
    {"ggreya.png", LoaderKind::PNG, ECF_A8R8G8B8, Rule::Exact},
    {"gi.png", LoaderKind::PNG, ECF_A8R8G8B8, Rule::Exact},
    {"plain.ppm", LoaderKind::PPM, ECF_A8R8G8B8, Rule::Exact},
    {"plain.pgm", LoaderKind::PPM, ECF_A8R8G8B8, Rule::Exact},
    {"raw.ppm", LoaderKind::PPM, ECF_A8R8G8B8, Rule::Exact},
    {"raw.pgm", LoaderKind::PPM, ECF_A8R8G8B8, Rule::Exact},
    // Bitmaps: a set bit is black, as ImageMagick reads it.
    {"plain.pbm", LoaderKind::PPM, ECF_A1R5G5B5, Rule::Reduce5},
    {"raw.pbm", LoaderKind::PPM, ECF_A1R5G5B5, Rule::Reduce5},
};

class ImageLoaderFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = imageFixtures();
        if (folder.empty())
            GTEST_SKIP() << "ImageMagick could not make the fixtures";
    }
    std::filesystem::path folder;
};

TEST_F(ImageLoaderFiles, EveryVariantMatchesImageMagick)
{
    for (const FileCase& c : fileCases) {
        SCOPED_TRACE(c.file);
        const std::vector<u8> bytes = readBytes(folder / c.file);
        const std::vector<u8> expected = readBytes(folder / (std::string(c.file) + ".rgba"));
        ASSERT_FALSE(bytes.empty());
        Held<IImage> image = loadBytes(c.kind, bytes, c.file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->colorFormat(), c.format);
        const u32 w = image->size().Width;
        const u32 h = image->size().Height;
        ASSERT_EQ(w, 13u);
        ASSERT_EQ(h, 7u);
        ASSERT_EQ(expected.size(), size_t(w) * h * 4);

        // The 1-bit BMP's index 1 colour, to tell set bits from clear ones.
        const u32 setColor = c.rule == Rule::MonoBits ? readLE32(bytes, 58) & 0xffffff : 0;
        int mismatches = 0;
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                const u8* e = &expected[(size_t(y) * w + x) * 4];
                const SColor got = image->getPixel(x, y);
                u32 want = 0;
                switch (c.rule) {
                case Rule::Exact:
                    want = (u32(c.format == ECF_A8R8G8B8 ? e[3] : 255) << 24) | (u32(e[0]) << 16) |
                           (u32(e[1]) << 8) | e[2];
                    break;
                case Rule::NoAlpha:
                    want = 0xff000000u | (u32(e[0]) << 16) | (u32(e[1]) << 8) | e[2];
                    break;
                case Rule::Reduce5:
                    want = colorA1R5G5B5ToA8R8G8B8(
                        colorA8R8G8B8ToA1R5G5B5(0xff000000u | (u32(e[0]) << 16) | (u32(e[1]) << 8) | e[2]));
                    break;
                case Rule::MonoBits: {
                    const u32 seen = (u32(e[0]) << 16) | (u32(e[1]) << 8) | e[2];
                    want = seen == setColor ? 0xffffffffu : 0xff000000u;
                    break;
                }
                }
                if (got.color != want && ++mismatches <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " got " << std::hex << got.color << " want "
                                  << want;
            }
    }
}

// The same pixels wherever the file stood: a 1-bit BMP whose palette is not
// black and white still loads white and black, and a raw PSD carries alpha
// in its fourth channel that the loader leaves alone.
TEST_F(ImageLoaderFiles, PartRulesAreVisibleInTheirFiles)
{
    std::vector<u8> mono = readBytes(folder / "b1.bmp");
    ASSERT_GE(mono.size(), 62u);
    putLE32(mono, 54, 0x00123456);
    putLE32(mono, 58, 0x00abcdef);
    Held<IImage> image = loadBytes(LoaderKind::BMP, mono);
    ASSERT_TRUE(image);
    for (u32 y = 0; y < 7; ++y)
        for (u32 x = 0; x < 13; ++x) {
            const u32 c = pixelAt(image.get(), x, y);
            EXPECT_TRUE(c == 0xffffffffu || c == 0xff000000u) << std::hex << c;
        }

    Held<IImage> raw = loadBytes(LoaderKind::PSD, readBytes(folder / "pa.psd"));
    const std::vector<u8> expected = readBytes(folder / "pa.psd.rgba");
    ASSERT_TRUE(raw);
    bool fileHasTransparency = false;
    for (size_t k = 3; k < expected.size(); k += 4)
        fileHasTransparency |= expected[k] != 255;
    EXPECT_TRUE(fileHasTransparency);
    for (u32 y = 0; y < 7; ++y)
        for (u32 x = 0; x < 13; ++x)
            EXPECT_EQ(raw->getPixel(x, y).alpha(), 255u);
}

TEST_F(ImageLoaderFiles, ImageMagickBitfieldsBmpIsRefused)
{
    RecordingLogger log;
    EXPECT_FALSE(loadBytes(LoaderKind::BMP, readBytes(folder / "b32.bmp"), "b32.bmp"));
    EXPECT_TRUE(log.has("Compression mode not supported.: b32.bmp", ELL_ERROR));
}

TEST_F(ImageLoaderFiles, ImageMagickOs2BmpIsRefusedWithItsOwnMessage)
{
    RecordingLogger log;
    EXPECT_FALSE(loadBytes(LoaderKind::BMP, readBytes(folder / "b4os2.bmp"), "b4os2.bmp"));
    EXPECT_TRUE(log.has("BMP files with an OS/2 header are not supported: b4os2.bmp", ELL_ERROR));
}

// Cut inside its pixel data, a BMP loads the rows that are there. In file
// order (bottom-up) the first rows equal the whole file's; the row the data
// stops in is zero or has each byte from the whole file's or from what
// index 0 (or a zero byte) gives; every later row is zero. A later cut
// never holds fewer rows.
TEST_F(ImageLoaderFiles, BmpCutInsideItsPixelsKeepsTheRowsThere)
{
    for (const char* name : {"b8rle.bmp", "b24.bmp"}) {
        SCOPED_TRACE(name);
        const std::vector<u8> bytes = readBytes(folder / name);
        ASSERT_GT(bytes.size(), 54u);
        Held<IImage> whole = loadBytes(LoaderKind::BMP, bytes);
        ASSERT_TRUE(whole);
        const u32 h = whole->size().Height;
        const u32 pitch = whole->pitch();
        const u32 bpp = whole->bytesPerPixel();
        const u8* full = static_cast<const u8*>(whole->lock());
        u8 fill[4] = {};
        if (whole->colorFormat() == ECF_A1R5G5B5) {
            const u16 zero = static_cast<u16>(0x8000 | colorA8R8G8B8ToA1R5G5B5(readLE32(bytes, 14 + readLE32(bytes, 14))));
            std::memcpy(fill, &zero, 2);
        }

        const size_t offset = readLE32(bytes, 10);
        const size_t data = bytes.size() - offset;
        std::vector<size_t> cuts;
        for (size_t k = 0; k < 6; ++k)
            cuts.push_back(offset + data * k / 6);
        // Inside the last row's end mark or its last pixel.
        cuts.push_back(bytes.size() - 3);
        u32 heldBefore = 0;
        bool somePartly = false;
        for (size_t cut : cuts) {
            SCOPED_TRACE(cut);
            const std::vector<u8> prefix(bytes.begin(), bytes.begin() + static_cast<long>(cut));
            RecordingLogger log;
            Held<IImage> image = loadBytes(LoaderKind::BMP, prefix, "x.bmp");
            ASSERT_TRUE(image);
            EXPECT_TRUE(log.has("BMP pixel data is truncated: x.bmp", ELL_WARNING));
            ASSERT_EQ(image->pitch(), pitch);
            const u8* got = static_cast<const u8*>(image->lock());
            const auto row = [&](const u8* p, u32 fileRow) { return p + size_t(h - 1 - fileRow) * pitch; };
            u32 held = 0;
            while (held < h && std::memcmp(row(got, held), row(full, held), pitch) == 0)
                ++held;
            const auto zero = [&](u32 fileRow) {
                return std::all_of(row(got, fileRow), row(got, fileRow) + pitch, [](u8 v) { return v == 0; });
            };
            for (u32 r = held; r < h; ++r)
                for (u32 b = 0; b < pitch && !(r == held && zero(r)); ++b) {
                    const u8 v = row(got, r)[b];
                    const bool ok = r == held ? (v == row(full, r)[b] || v == fill[b % bpp]) : v == 0;
                    if (!ok) {
                        ADD_FAILURE() << "file row " << r << " byte " << b << " is " << int(v);
                        r = h;
                        break;
                    }
                }
            EXPECT_GE(held, heldBefore);
            if (cut == offset) {
                EXPECT_EQ(held, 0u);
            }
            if (cut == bytes.size() - 3) {
                EXPECT_GE(held, h - 1);
            }
            somePartly |= held > 0 && held < h - 1;
            heldBefore = held;
        }
        EXPECT_TRUE(somePartly);
    }
}

// libjpeg used directly, with the defaults the loader keeps.
struct JumpError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<JumpError*>(info->err)->jump, 1); }

bool decodeWithLibjpeg(const std::vector<u8>& bytes, std::vector<u8>& rgb, u32& width, u32& height)
{
    jpeg_decompress_struct info;
    JumpError error;
    info.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = jumpOut;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = info.output_width;
    height = info.output_height;
    rgb.assign(size_t(width) * height * 3, 0);
    while (info.output_scanline < height) {
        JSAMPROW row = rgb.data() + size_t(info.output_scanline) * width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

TEST_F(ImageLoaderFiles, JpegMatchesADirectLibjpegDecode)
{
    for (const char* name : {"j.jpg", "jgrey.jpg", "jprog.jpg"}) {
        SCOPED_TRACE(name);
        const std::vector<u8> bytes = readBytes(folder / name);
        std::vector<u8> rgb;
        u32 w = 0;
        u32 h = 0;
        ASSERT_TRUE(decodeWithLibjpeg(bytes, rgb, w, h));
        Held<IImage> image = loadBytes(LoaderKind::JPG, bytes, name);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->colorFormat(), ECF_R8G8B8);
        ASSERT_EQ(image->size().Width, w);
        ASSERT_EQ(image->size().Height, h);
        ASSERT_EQ(image->pitch(), w * 3);
        EXPECT_EQ(std::memcmp(image->lock(), rgb.data(), rgb.size()), 0);
    }
}

// A corrupt scan makes libjpeg give up; the load fails alone and the next
// one works. A cut file ends with what was decoded and never waits for more.
TEST_F(ImageLoaderFiles, JpegErrorsFailOnlyThatLoad)
{
    const std::vector<u8> good = readBytes(folder / "j.jpg");
    ASSERT_GT(good.size(), 200u);
    {
        RecordingLogger log;
        std::vector<u8> bad = good;
        bad[2] = 0xff;
        bad[3] = 0xc3; // lossless coding, which libjpeg does not decode
        EXPECT_FALSE(loadBytes(LoaderKind::JPG, bad));
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines.back().rfind("JPEG FATAL ERROR: ", 0), 0u) << log.lines.back();
        EXPECT_EQ(log.levels.back(), ELL_ERROR);
    }
    {
        // Cut a little way into the scan data.
        size_t scan = 2;
        while (scan + 1 < good.size() && !(good[scan] == 0xff && good[scan + 1] == 0xda))
            ++scan;
        ASSERT_LT(scan + 40, good.size());
        std::vector<u8> cut(good.begin(), good.begin() + static_cast<long>(scan + 30));
        Held<IImage> image = loadBytes(LoaderKind::JPG, cut);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size().Width, 13u);
    }
    EXPECT_TRUE(loadBytes(LoaderKind::JPG, good));
}

// Many writers leave out the end-of-image marker. libjpeg decodes ahead of
// the rows it hands out, and reads a progressive file whole before the
// first row, so the data runs out while decoded rows are still to come:
// every one of them is in the image, with libjpeg's warning logged.
TEST_F(ImageLoaderFiles, JpegWithoutItsEndMarkerDecodesWhole)
{
    const std::vector<u8> source = readBytes(folder / "j32.rgb");
    ASSERT_EQ(source.size(), 32u * 32 * 3);
    for (const char* name : {"j32.jpg", "j32prog.jpg"}) {
        SCOPED_TRACE(name);
        const std::vector<u8> bytes = readBytes(folder / name);
        ASSERT_GT(bytes.size(), 2u);
        ASSERT_EQ(bytes[bytes.size() - 2], 0xff);
        ASSERT_EQ(bytes[bytes.size() - 1], JPEG_EOI);
        const std::vector<u8> cut(bytes.begin(), bytes.end() - 2);
        RecordingLogger log;
        Held<IImage> image = loadBytes(LoaderKind::JPG, cut, "x.jpg");
        ASSERT_TRUE(image);
        ASSERT_EQ(image->size().Width, 32u);
        ASSERT_EQ(image->size().Height, 32u);
        EXPECT_TRUE(log.has("Premature end of JPEG file: x.jpg", ELL_WARNING));

        // As the whole file decodes, and as close to the picture as lossy
        // coding at quality 90 keeps it (above 30 dB over R, G and B).
        Held<IImage> whole = loadBytes(LoaderKind::JPG, bytes);
        ASSERT_TRUE(whole);
        EXPECT_EQ(std::memcmp(image->lock(), whole->lock(), source.size()), 0);
        const u8* got = static_cast<const u8*>(image->lock());
        double squared = 0;
        for (size_t k = 0; k < source.size(); ++k)
            squared += (double(got[k]) - source[k]) * (double(got[k]) - source[k]);
        const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / double(source.size())));
        EXPECT_GT(psnr, 30.0);
    }
}

// Every prefix of every file: a logged failure or an image, nothing read or
// written outside the buffers (the sanitizers watch).
TEST_F(ImageLoaderFiles, EveryPrefixFailsCleanly)
{
    RecordingLogger log;
    std::vector<std::pair<std::string, LoaderKind>> files;
    for (const FileCase& c : fileCases)
        files.emplace_back(c.file, c.kind);
    for (const char* name : {"j.jpg", "jgrey.jpg", "jprog.jpg"})
        files.emplace_back(name, LoaderKind::JPG);
    for (const auto& [name, kind] : files) {
        SCOPED_TRACE(name);
        const std::vector<u8> bytes = readBytes(folder / name);
        for (size_t length = 0; length < bytes.size(); ++length) {
            const std::vector<u8> prefix(bytes.begin(), bytes.begin() + static_cast<long>(length));
            Held<IImage> image = loadBytes(kind, prefix);
            // A BMP whose headers and palette are whole loads the pixels
            // that are there.
            if (kind == LoaderKind::BMP) {
                EXPECT_EQ(bool(image), length >= readLE32(bytes, 10)) << length;
            }
            if (image) {
                EXPECT_GT(image->size().Width, 0u);
                EXPECT_NE(image->lock(), nullptr);
            }
        }
        log.lines.clear();
        log.levels.clear();
    }
}

} // namespace
