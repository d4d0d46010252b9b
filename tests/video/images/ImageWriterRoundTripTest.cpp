// Every writer with every colour format: the file, decoded by ImageMagick,
// holds the source image after the reduction its format makes.

#include "ImageWriterTestSupport.h"

#include "video/ColorConversion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ulx {
namespace {

using writertest::WriterKind;
using video::EColorFormat;
using video::SColor;

struct RoundTripCase
{
    WriterKind writer;
    EColorFormat format;
};

std::string caseName(const testing::TestParamInfo<RoundTripCase>& info)
{
    return std::string(writertest::extensionOf(info.param.writer) + 1) + "_" + writertest::formatName(info.param.format);
}

// What the file keeps of a source pixel (as the image's getPixel reads it).
// `tolerance` is the per-channel allowance for decoders that widen 5-bit
// fields by rounding v * 255 / 31 rather than by repeating the top bits.
SColor reduced(WriterKind writer, EColorFormat format, SColor c, int& tolerance)
{
    tolerance = 0;
    const u32 opaque = c.color | 0xff000000u;
    switch (writer) {
    case WriterKind::PNG:
        return c; // RGBA for the alpha formats; the others are opaque already
    case WriterKind::TGA:
        if (format == video::ECF_A1R5G5B5 || format == video::ECF_R5G6B5) {
            tolerance = 1;
            // R5G6B5 is stored as A1R5G5B5: green drops its lowest bit, alpha is set.
            if (format == video::ECF_R5G6B5)
                return video::colorA1R5G5B5ToA8R8G8B8(video::colorA8R8G8B8ToA1R5G5B5(opaque));
        }
        return c;
    default:
        return SColor(opaque); // no alpha in the file
    }
}

class ImageWriterRoundTrip : public testing::TestWithParam<RoundTripCase>
{};

TEST_P(ImageWriterRoundTrip, DecodesToTheSourceAfterTheFormatsReduction)
{
    if (!writertest::convertAvailable())
        GTEST_SKIP() << "ImageMagick's convert is not installed; round trips need it to decode the files";
    const RoundTripCase c = GetParam();
    // Odd width: padded BMP rows and PCX plane lines; neither side a
    // multiple of the JPEG block size.
    const u32 width = 37, height = 29;
    video::CImage* image = writertest::makePatternImage(c.format, width, height);
    writertest::WriterHandle writer(writertest::makeWriter(c.writer));
    const std::string name = std::string("pattern_") + writertest::formatName(c.format) + writertest::extensionOf(c.writer);
    // Through the engine's own disk file, as the driver saves.
    const auto path = writertest::scratchFolder("round_trip") / name;
    io::IWriteFile* file = io::openWriteFile(path.string().c_str(), false);
    ASSERT_NE(file, nullptr);
    const bool written = writer->writeImage(file, image, 0);
    file->releaseReference();
    ASSERT_TRUE(written);
    const auto rgba = writertest::readBackRGBA(path, width, height);
    ASSERT_TRUE(rgba.has_value()) << "ImageMagick could not decode " << path;

    if (c.writer == WriterKind::JPG) {
        // Lossy: at quality 75 (parameter 0) with 4:2:0 chroma this picture,
        // hard-edged blocks included, stays above 30 dB over R, G and B.
        double squared = 0;
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x) {
                const SColor s = image->getPixel(x, y);
                const u8* d = rgba->data() + (static_cast<size_t>(y) * width + x) * 4;
                const double dr = double(d[0]) - s.red(), dg = double(d[1]) - s.green(), db = double(d[2]) - s.blue();
                squared += dr * dr + dg * dg + db * db;
                EXPECT_EQ(d[3], 255);
            }
        const double mse = squared / (3.0 * width * height);
        const double psnr = 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
        EXPECT_GT(psnr, 30.0);
    } else {
        int mismatches = 0;
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x) {
                int tolerance = 0;
                const SColor want = reduced(c.writer, c.format, image->getPixel(x, y), tolerance);
                const u8* d = rgba->data() + (static_cast<size_t>(y) * width + x) * 4;
                const int got[4] = {d[0], d[1], d[2], d[3]};
                const int expect[4] = {int(want.red()), int(want.green()), int(want.blue()), int(want.alpha())};
                for (int k = 0; k < 4; ++k)
                    if (std::abs(got[k] - expect[k]) > tolerance && ++mismatches <= 5)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << "RGBA"[k] << ": got "
                                      << got[k] << ", want " << expect[k];
            }
        EXPECT_EQ(mismatches, 0);
    }
    image->releaseReference();
}

std::vector<RoundTripCase> allCases()
{
    std::vector<RoundTripCase> cases;
    for (WriterKind w : {WriterKind::BMP, WriterKind::JPG, WriterKind::TGA, WriterKind::PCX, WriterKind::PNG,
                         WriterKind::PPM})
        for (EColorFormat f : {video::ECF_A1R5G5B5, video::ECF_R5G6B5, video::ECF_R8G8B8, video::ECF_A8R8G8B8})
            cases.push_back({w, f});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllWritersAndFormats, ImageWriterRoundTrip, testing::ValuesIn(allCases()), caseName);

} // namespace
} // namespace ulx
