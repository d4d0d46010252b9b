#pragma once
// Pixel tests: image comparison (exact, or per channel with a maximum, a mean
// and a mask), PNG dumps of actual, expected and difference on mismatch,
// synthetic textures, small A8R8G8B8 targets with a depth buffer, and golden
// PNGs compared bit-exact (rewritten only when ULX_UPDATE_GOLDEN is set).
// Header only: the test program links video (and video_software for the
// target fixture's depth buffer).

#include "foundation/io/CReadFile.h"
#include "foundation/io/CWriteFile.h"
#include "video/CImage.h"
#include "video/images/CImageLoaderPng.h"
#include "video/images/CImageWriterPNG.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

namespace ulx::pixeltest {

using video::CImage;
using video::IImage;
using video::SColor;

// What a comparison allows. The default is exact.
struct Tolerance
{
    u32 maxChannel = 0;       // a pixel is off when a channel differs by more
    u32 maxPixelsOff = 0;     // how many pixels may be off
    double maxMean = 0.0;     // largest mean difference over compared channels
    bool compareAlpha = true; // alpha is one of the channels
    // Pixels for which it answers false are not compared (null: all are).
    std::function<bool(u32 x, u32 y)> mask;
};

struct Comparison
{
    bool sameSize = false;
    u32 worstChannel = 0;
    double meanChannel = 0.0;
    u32 pixelsOff = 0;
    u32 firstX = 0, firstY = 0;

    bool within(const Tolerance& t) const
    {
        return sameSize && pixelsOff <= t.maxPixelsOff && meanChannel <= t.maxMean;
    }
};

inline u32 channelDifference(u32 a, u32 b, u32 shift)
{
    const u32 x = (a >> shift) & 255, y = (b >> shift) & 255;
    return x > y ? x - y : y - x;
}

inline Comparison measure(IImage* actual, IImage* expected, const Tolerance& t = {})
{
    Comparison c;
    if (!actual || !expected || actual->size() != expected->size())
        return c;
    c.sameSize = true;
    const u32 channels = t.compareAlpha ? 4 : 3;
    u64 total = 0, count = 0;
    bool first = true;
    for (u32 y = 0; y < actual->size().Height; ++y)
        for (u32 x = 0; x < actual->size().Width; ++x) {
            if (t.mask && !t.mask(x, y))
                continue;
            const u32 a = actual->getPixel(x, y).color;
            const u32 e = expected->getPixel(x, y).color;
            u32 worst = 0;
            for (u32 k = 0; k < channels; ++k) {
                const u32 d = channelDifference(a, e, 8 * k);
                total += d;
                worst = d > worst ? d : worst;
            }
            count += channels;
            if (worst > t.maxChannel) {
                ++c.pixelsOff;
                if (first) {
                    c.firstX = x;
                    c.firstY = y;
                    first = false;
                }
            }
            c.worstChannel = worst > c.worstChannel ? worst : c.worstChannel;
        }
    c.meanChannel = count ? static_cast<double>(total) / static_cast<double>(count) : 0.0;
    return c;
}

inline bool writePng(IImage* image, const std::string& path)
{
    if (!image)
        return false;
    io::CWriteFile file(path.c_str(), false);
    if (!file.isOpen())
        return false;
    video::IImageWriter* writer = video::createImageWriterPNG();
    const bool written = writer->writeImage(&file, image, 0);
    writer->releaseReference();
    return written;
}

// A new image with one reference, or null.
inline IImage* readPng(const std::string& path)
{
    io::CReadFile file(path.c_str());
    if (!file.isOpen())
        return nullptr;
    video::IImageLoader* loader = video::createImageLoaderPNG();
    IImage* image = loader->loadImage(&file);
    loader->releaseReference();
    return image;
}

// Per channel |actual - expected| × 16 (alpha 255), so small differences show.
inline IImage* differenceImage(IImage* actual, IImage* expected)
{
    const core::size2du size = actual->size();
    auto* d = new CImage(video::ECF_A8R8G8B8, size);
    for (u32 y = 0; y < size.Height; ++y)
        for (u32 x = 0; x < size.Width; ++x) {
            const u32 a = actual->getPixel(x, y).color, e = expected->getPixel(x, y).color;
            const auto c = [&](u32 shift) { return std::min<u32>(255, channelDifference(a, e, shift) * 16); };
            d->putPixel(x, y, SColor(255, c(16), c(8), c(0)));
        }
    return d;
}

// Writes <name>_actual.png, _expected.png and _diff.png into the test's
// build folder; returns where to look.
inline std::string dumpMismatch(const std::string& name, IImage* actual, IImage* expected)
{
    const std::string stem = std::string(ULX_BINARY_DIR) + "/" + name;
    writePng(actual, stem + "_actual.png");
    if (expected) {
        writePng(expected, stem + "_expected.png");
        if (expected->size() == actual->size()) {
            IImage* diff = differenceImage(actual, expected);
            writePng(diff, stem + "_diff.png");
            diff->releaseReference();
        }
    }
    return stem + "_*.png";
}

inline ::testing::AssertionResult imagesMatch(const std::string& name, IImage* actual, IImage* expected,
                                              const Tolerance& t = {})
{
    const Comparison c = measure(actual, expected, t);
    if (c.within(t))
        return ::testing::AssertionSuccess();
    const std::string where = actual ? dumpMismatch(name, actual, expected) : std::string("(no image)");
    std::ostringstream text;
    if (!c.sameSize)
        text << "sizes differ";
    else
        text << c.pixelsOff << " pixels off, first at (" << c.firstX << ", " << c.firstY << "), worst channel "
             << c.worstChannel << ", mean " << c.meanChannel;
    return ::testing::AssertionFailure() << name << ": " << text.str() << "; see " << where;
}

// Compares with tests/golden/<relativePath> bit-exact; with ULX_UPDATE_GOLDEN
// set, writes it first. Converted to A8R8G8B8 before comparing.
inline ::testing::AssertionResult matchesGolden(const std::string& relativePath, IImage* actual)
{
    const std::string golden = std::string(ULX_SOURCE_DIR) + "/tests/golden/" + relativePath;
    if (std::getenv("ULX_UPDATE_GOLDEN") && !writePng(actual, golden))
        return ::testing::AssertionFailure() << "could not write " << golden;
    IImage* loaded = readPng(golden);
    if (!loaded)
        return ::testing::AssertionFailure() << "no golden at " << golden << " (ULX_UPDATE_GOLDEN=1 writes it)";
    auto* expected = new CImage(video::ECF_A8R8G8B8, loaded);
    loaded->releaseReference();
    auto* shown = new CImage(video::ECF_A8R8G8B8, actual);
    std::string name = relativePath;
    for (char& c : name)
        if (c == '/')
            c = '_';
    name = name.substr(0, name.size() - 4);
    auto result = imagesMatch(name, shown, expected);
    shown->releaseReference();
    expected->releaseReference();
    return result;
}

// Synthetic A8R8G8B8 images with one reference each.
namespace textures {

inline CImage* make(u32 w, u32 h, const std::function<SColor(u32, u32)>& texel)
{
    auto* image = new CImage(video::ECF_A8R8G8B8, core::size2du(w, h));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            image->putPixel(x, y, texel(x, y));
    return image;
}

inline CImage* solid(u32 w, u32 h, SColor c)
{
    return make(w, h, [c](u32, u32) { return c; });
}

// Cells of cell × cell texels, a where (x / cell + y / cell) is even.
inline CImage* checker(u32 w, u32 h, u32 cell, SColor a, SColor b)
{
    return make(w, h, [=](u32 x, u32 y) { return ((x / cell + y / cell) % 2 == 0) ? a : b; });
}

// Red grows with x, green with y, blue fixed.
inline CImage* gradient(u32 w, u32 h, u32 blue = 0)
{
    return make(w, h, [=](u32 x, u32 y) {
        return SColor(255, w > 1 ? x * 255 / (w - 1) : 0, h > 1 ? y * 255 / (h - 1) : 0, blue);
    });
}

// Background with single marked texels, each its own colour.
struct Marker
{
    u32 x, y;
    SColor color;
};
inline CImage* markers(u32 w, u32 h, SColor background, std::initializer_list<Marker> marks)
{
    CImage* image = solid(w, h, background);
    for (const Marker& m : marks)
        image->putPixel(m.x, m.y, m.color);
    return image;
}

} // namespace textures

// A target of w × h A8R8G8B8 pixels filled with a sentinel, and the raw
// pixel word at (x, y).
inline CImage* target(u32 w, u32 h, u32 sentinel = 0xdeadbeef)
{
    auto* image = new CImage(video::ECF_A8R8G8B8, core::size2du(w, h));
    u32* p = static_cast<u32*>(image->lock());
    for (u32 i = 0; i < w * h; ++i)
        p[i] = sentinel;
    return image;
}

inline u32 word(IImage* image, u32 x, u32 y)
{
    return static_cast<const u32*>(image->lock())[y * image->size().Width + x];
}

} // namespace ulx::pixeltest
