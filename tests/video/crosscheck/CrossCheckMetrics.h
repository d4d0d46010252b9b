#pragma once
// Measures between a software frame and the OpenGL frame of the same scene:
// coverage against a clear colour, coverage differences that lie along
// edges, interior colour errors, PSNR and which flat-coloured surface wins.

#include "video/CImage.h"

#include <cmath>
#include <functional>
#include <vector>

namespace ulx::crosscheck {

using video::IImage;
using video::SColor;

struct Mask
{
    u32 w = 0, h = 0;
    std::vector<u8> bits;

    Mask(u32 width, u32 height) : w(width), h(height), bits(width * height, 0) {}
    bool at(s32 x, s32 y) const
    {
        return x >= 0 && y >= 0 && x < static_cast<s32>(w) && y < static_cast<s32>(h) &&
               bits[static_cast<u32>(y) * w + static_cast<u32>(x)];
    }
    void set(u32 x, u32 y, bool v) { bits[y * w + x] = v ? 1 : 0; }
    u32 count() const
    {
        u32 n = 0;
        for (u8 b : bits)
            n += b;
        return n;
    }
};

// Pixels whose RGB, with the low `dropBits` bits of each channel dropped,
// differs from the clear colour's.
inline Mask coverage(IImage* image, SColor clear, u32 dropBits)
{
    const core::size2du size = image->size();
    Mask m(size.Width, size.Height);
    const u32 keep = (0xffu >> dropBits) << dropBits;
    const u32 mask = keep << 16 | keep << 8 | keep;
    for (u32 y = 0; y < size.Height; ++y)
        for (u32 x = 0; x < size.Width; ++x)
            m.set(x, y, (image->getPixel(x, y).color & mask) != (clear.color & mask));
    return m;
}

// Covered pixels with an uncovered 4-neighbour (the image's border counts as
// uncovered only inside the image): the length of the drawn outline.
inline Mask outline(const Mask& m)
{
    Mask o(m.w, m.h);
    for (s32 y = 0; y < static_cast<s32>(m.h); ++y)
        for (s32 x = 0; x < static_cast<s32>(m.w); ++x) {
            if (!m.at(x, y))
                continue;
            const auto inside = [&](s32 px, s32 py) {
                return px < 0 || py < 0 || px >= static_cast<s32>(m.w) || py >= static_cast<s32>(m.h) || m.at(px, py);
            };
            if (!inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1))
                o.set(static_cast<u32>(x), static_cast<u32>(y), true);
        }
    return o;
}

// Pixels whose every neighbour within `radius` (Chebyshev) is set; outside
// the image counts as unset (texture wrap at the frame's border differs).
inline Mask eroded(const Mask& m, s32 radius)
{
    Mask e(m.w, m.h);
    for (s32 y = 0; y < static_cast<s32>(m.h); ++y)
        for (s32 x = 0; x < static_cast<s32>(m.w); ++x) {
            bool all = true;
            for (s32 dy = -radius; dy <= radius && all; ++dy)
                for (s32 dx = -radius; dx <= radius && all; ++dx) {
                    const s32 px = x + dx, py = y + dy;
                    all = m.at(px, py);
                }
            e.set(static_cast<u32>(x), static_cast<u32>(y), all);
        }
    return e;
}

inline Mask dilated(const Mask& m, s32 radius)
{
    Mask d(m.w, m.h);
    for (s32 y = 0; y < static_cast<s32>(m.h); ++y)
        for (s32 x = 0; x < static_cast<s32>(m.w); ++x) {
            bool any = false;
            for (s32 dy = -radius; dy <= radius && !any; ++dy)
                for (s32 dx = -radius; dx <= radius && !any; ++dx)
                    any = m.at(x + dx, y + dy);
            d.set(static_cast<u32>(x), static_cast<u32>(y), any);
        }
    return d;
}

inline u32 channelStep(u32 a, u32 b)
{
    u32 worst = 0;
    for (u32 s : {0u, 8u, 16u}) {
        const u32 x = (a >> s) & 255, y = (b >> s) & 255;
        worst = std::max(worst, x > y ? x - y : y - x);
    }
    return worst;
}

// Pixels where the reference changes by more than `step` in a channel to a
// 4-neighbour: colour edges inside the drawn area (texture cells, faces).
inline Mask colourEdges(IImage* image, u32 step)
{
    const core::size2du size = image->size();
    Mask m(size.Width, size.Height);
    for (u32 y = 0; y < size.Height; ++y)
        for (u32 x = 0; x < size.Width; ++x) {
            const u32 c = image->getPixel(x, y).color;
            bool edge = false;
            if (x + 1 < size.Width)
                edge |= channelStep(c, image->getPixel(x + 1, y).color) > step;
            if (y + 1 < size.Height)
                edge |= channelStep(c, image->getPixel(x, y + 1).color) > step;
            if (x > 0)
                edge |= channelStep(c, image->getPixel(x - 1, y).color) > step;
            if (y > 0)
                edge |= channelStep(c, image->getPixel(x, y - 1).color) > step;
            m.set(x, y, edge);
        }
    return m;
}

struct CoverageResult
{
    u32 differing = 0;   // covered in one image only
    u32 awayFromEdge = 0; // of those, further than a pixel from the reference's outline
    u32 edgeLength = 0;  // outline pixels of the reference
};

inline CoverageResult compareCoverage(const Mask& actual, const Mask& reference)
{
    CoverageResult r;
    const Mask edge = outline(reference);
    const Mask near = dilated(edge, 1);
    Mask uncoveredEdge(reference.w, reference.h);
    // The uncovered side of the outline counts as along the edge too.
    Mask inverse(reference.w, reference.h);
    for (u32 i = 0; i < reference.bits.size(); ++i)
        inverse.bits[i] = reference.bits[i] ? 0 : 1;
    const Mask nearOutside = dilated(outline(inverse), 1);
    r.edgeLength = edge.count();
    for (u32 y = 0; y < reference.h; ++y)
        for (u32 x = 0; x < reference.w; ++x) {
            const s32 sx = static_cast<s32>(x), sy = static_cast<s32>(y);
            if (actual.at(sx, sy) == reference.at(sx, sy))
                continue;
            ++r.differing;
            if (!near.at(sx, sy) && !nearOutside.at(sx, sy))
                ++r.awayFromEdge;
        }
    return r;
}

struct ColourResult
{
    u32 pixels = 0;
    double mean = 0;   // mean absolute error per RGB channel
    u32 worst = 0;     // largest channel error
    u32 worstX = 0, worstY = 0;
    double psnr = 0;   // dB over RGB; infinite for equal pictures
    u32 unequal = 0;   // pixels with any channel different
};

inline ColourResult compareColour(IImage* actual, IImage* reference, const Mask& where)
{
    ColourResult r;
    u64 total = 0;
    double squares = 0;
    for (u32 y = 0; y < where.h; ++y)
        for (u32 x = 0; x < where.w; ++x) {
            if (!where.at(static_cast<s32>(x), static_cast<s32>(y)))
                continue;
            ++r.pixels;
            const u32 a = actual->getPixel(x, y).color, b = reference->getPixel(x, y).color;
            bool unequal = false;
            for (u32 s : {0u, 8u, 16u}) {
                const s32 d = static_cast<s32>((a >> s) & 255) - static_cast<s32>((b >> s) & 255);
                const u32 ad = static_cast<u32>(std::abs(d));
                total += ad;
                squares += static_cast<double>(d) * d;
                unequal |= ad != 0;
                if (ad > r.worst) {
                    r.worst = ad;
                    r.worstX = x;
                    r.worstY = y;
                }
            }
            r.unequal += unequal;
        }
    if (r.pixels) {
        r.mean = static_cast<double>(total) / (3.0 * r.pixels);
        const double mse = squares / (3.0 * r.pixels);
        r.psnr = mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : INFINITY;
    }
    return r;
}

// Index of the palette colour nearest to the pixel (sum of squares).
inline u32 nearestOf(SColor c, const std::vector<SColor>& palette)
{
    u32 best = 0;
    s64 bestDistance = -1;
    for (u32 i = 0; i < palette.size(); ++i) {
        s64 d = 0;
        for (u32 s : {0u, 8u, 16u}) {
            const s64 x = static_cast<s64>((c.color >> s) & 255) - static_cast<s64>((palette[i].color >> s) & 255);
            d += x * x;
        }
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace ulx::crosscheck
