// The null driver's own costs, as figures for the real drivers built on it:
// finding a texture by name among many, and the per-call overhead of a frame
// of counted draws.

#include "foundation/core/ulxString.h"
#include "video/CImage.h"
#include "video/CNullDriver.h"
#include "video/S3DVertex.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::video;

namespace {

constexpr u32 textureTotal = 10000;

// "Textures/Stone_00042.PNG" style names, capitals included.
std::string textureName(u32 i)
{
    char name[48];
    std::snprintf(name, sizeof(name), "Textures/Stone_%05u.PNG", i);
    return name;
}

} // namespace

static void BM_TextureLookupByName_ulx(benchmark::State& state)
{
    IVideoDriver* driver = makeNullDriver(nullptr, core::size2du(640, 480));
    IImage* image = new CImage(ECF_A8R8G8B8, core::size2du(1, 1));
    for (u32 i = 0; i < textureTotal; ++i)
        driver->addTextureFromImage(textureName(i).c_str(), image);
    image->releaseReference();

    // Lookups in a scattered order, in another mix of case.
    std::vector<std::string> probes;
    for (u32 i = 0; i < 1024; ++i) {
        std::string name = textureName((i * 7919u) % textureTotal);
        for (char& c : name)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        probes.push_back(name);
    }
    u32 next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(driver->findTextureByName(probes[next].c_str()));
        next = (next + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
    driver->releaseReference();
}
BENCHMARK(BM_TextureLookupByName_ulx);

static void BM_FrameOfCountedDraws_ulx(benchmark::State& state)
{
    IVideoDriver* driver = makeNullDriver(nullptr, core::size2du(640, 480));
    const S3DVertex vertices[4];
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    constexpr u32 drawsPerFrame = 10000;
    for (auto _ : state) {
        driver->beginFrame(true, true, SColor(0), nullptr, nullptr);
        for (u32 i = 0; i < drawsPerFrame; ++i)
            driver->drawTriangles(vertices, 4, indices, 2);
        driver->endFrame();
    }
    if (driver->primitivesDrawn(0) != 2 * drawsPerFrame)
        state.SkipWithError("primitives miscounted");
    state.SetItemsProcessed(state.iterations() * drawsPerFrame);
    driver->releaseReference();
}
BENCHMARK(BM_FrameOfCountedDraws_ulx);
