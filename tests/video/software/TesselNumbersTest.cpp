// The float-to-integer helper and hostile texture coordinates and colours:
// defined pixels, every write inside the target.

#include "support/TesselTarget.h"
#include "video/software/CSoftwareTexture2.h"
#include "video/software/TesselNumbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace ulx::video {
namespace {

using pixeltest::screenVertex;
using pixeltest::TesselTarget;

TEST(TesselNumbers, InRangeTruncatesAsACastDoes)
{
    // All of these truncate to a value that fits s32, so the plain cast is defined and can serve
    // as the reference. 2147483520 is the largest float below 2^31.
    const f32 values[] = {0.0f,   -0.0f,  0.5f,          -0.5f,         0.999999f,      -1.5f,       511.99f,
                          1e9f,   -1e9f,  2147483520.0f, -2147483648.0f, 130560.0f,     1.17549e-38f};
    for (f32 v : values) {
        EXPECT_EQ(tessel::toInt(v), static_cast<s32>(v)) << v;
        EXPECT_EQ(tessel::toInt(static_cast<f64>(v)), static_cast<s32>(static_cast<f64>(v))) << v;
    }
    // These limits need f64, as a float cannot hold 2147483647. The second value lies below
    // INT_MIN but truncates toward zero to -2147483648, so it still counts as in range.
    EXPECT_EQ(tessel::toInt(2147483647.0), INT_MAX);
    EXPECT_EQ(tessel::toInt(-2147483648.9), INT_MIN);
}

TEST(TesselNumbers, OutOfRangeGivesIntegerIndefinite)
{
    const f32 inf = std::numeric_limits<f32>::infinity();
    // The first two are the floats nearest to the range on the outside: 2^31 itself and -2^31 -
    // 256. A C++ cast of such values is undefined, so the expected result is written as INT_MIN.
    const f32 values[] = {2147483648.0f, -2147483904.0f, 1e30f, -1e30f, inf, -inf, NAN};
    for (f32 v : values) {
        EXPECT_EQ(tessel::toInt(v), INT_MIN) << v;
        EXPECT_EQ(tessel::toInt(static_cast<f64>(v)), INT_MIN) << v;
    }
    // The literal rounds to 2^31 as a float and is out of range before any ceiling is taken.
    EXPECT_EQ(tessel::ceilToInt(2147483647.5f), INT_MIN);
    EXPECT_EQ(tessel::ceilToInt(-0.5f), 0);
}

TEST(TesselNumbers, HostileCoordinatesAndColoursDrawDefinedPixels)
{
    const f32 hostile[] = {1e30f, -1e30f, NAN, std::numeric_limits<f32>::infinity()};
    ITesselShader* (*members[])(IDepthBuffer*) = {
        createTriangleRendererTextureGouraud2, createTriangleRendererGouraud2, createTriangleRendererGouraudAlpha2,
        createTriangleRendererGouraudAlphaNoZ2, createTriangleRendererTextureWire2};
    CImage* image = pixeltest::textures::checker(8, 8, 2, SColor(255, 255, 255, 255), SColor(255, 10, 20, 30));
    auto* texture = new CSoftwareTexture2(image, "t", true, false);
    image->releaseReference();
    for (auto create : members)
        for (f32 h : hostile)
            for (int field = 0; field < 3; ++field) {
                // The triangle sits inside a sentinel frame of a 24 × 24 target.
                TesselTarget t(24, 24);
                ITesselShader* s = create(t.depth);
                t.bind(s);
                s->setTextureParam(0, texture, 1);
                STesselVertex v[3] = {screenVertex(6, 6, 1.0f, 1, 1, 1, 1, 1, 1), screenVertex(18, 7, 1.0f),
                                      screenVertex(8, 17, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 7, 7)};
                for (STesselVertex& x : v) {
                    // One group of fields is spoiled in all three vertices per pass, while the
                    // positions stay finite. The covered area is therefore known, and only texel
                    // lookup and colour conversion meet the bad values.
                    if (field == 0)
                        x.u0 = x.v0 = h;
                    else if (field == 1)
                        x.r = x.b = h;
                    else
                        x.a = x.g = h;
                }
                s->drawTriangle(&v[0], &v[1], &v[2]);
                // The limits are the bounding box of the vertices (6, 6), (18, 7) and (8, 17), so
                // a stray write into the surrounding frame fails here.
                for (const auto& p : t.written()) {
                    EXPECT_TRUE(p.first >= 6 && p.first <= 18 && p.second >= 6 && p.second <= 17)
                        << p.first << "," << p.second;
                    // The top byte must be zero whichever value went into the alpha field.
                    EXPECT_EQ(t.pixel(p.first, p.second) >> 24, 0u);
                }
                s->releaseReference();
            }
    texture->releaseReference();
}

} // namespace
} // namespace ulx::video
