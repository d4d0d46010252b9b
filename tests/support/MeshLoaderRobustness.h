#pragma once
// The robustness runner of the mesh loaders: a fixture cut at every k-th
// byte and altered by seeded byte flips and hostile 32-bit values, each
// variant loaded by a fresh loader. Run under the sanitizers, an overrun or
// a crash stops the test there; what the runner itself reports is a loaded
// mesh that breaks the mesh invariants. CI runs a reduced set; with
// ULX_ROBUSTNESS=full every cut and many more variants are loaded.

#include "foundation/io/IReadFile.h"
#include "foundation/os/ILogger.h"
#include "foundation/os/ulxOs.h"
#include "scene/IMeshLoader.h"
#include "tests/support/MeshInvariants.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace ulx::test {

struct RobustnessPlan
{
    // Cuts at 0, step, 2 step, ... and the last byte.
    u32 cutStep = 1;
    u32 flipVariants = 0;
    u32 seed = 1;
};

// Cuts about every 1/64 of the fixture and 96 flipped variants, or with
// ULX_ROBUSTNESS=full every cut and 2000 variants.
inline RobustnessPlan robustnessPlan(size_t fixtureSize)
{
    const char* mode = std::getenv("ULX_ROBUSTNESS");
    RobustnessPlan plan;
    if (mode && std::strcmp(mode, "full") == 0) {
        plan.cutStep = 1;
        plan.flipVariants = 2000;
    } else {
        plan.cutStep = static_cast<u32>(fixtureSize / 64 > 0 ? fixtureSize / 64 : 1);
        plan.flipVariants = 96;
    }
    return plan;
}

// Drops every message while the runner loads thousands of broken files.
class SilentLogger final : public ILogger
{
public:
    SilentLogger() : previous(os::getProcessLogger()) { os::setProcessLogger(this); }
    ~SilentLogger() override { os::setProcessLogger(previous); }
    ELogLevel logLevel() const override { return ELL_NONE; }
    void setLogLevel(ELogLevel) override {}
    void log(const wchar*, ELogLevel) override {}
    void log(const wchar*, const wchar*, ELogLevel) override {}
    void log(const char*, const char*, ELogLevel) override {}
    void log(const char*, ELogLevel) override {}

private:
    ILogger* previous;
};

struct RobustnessResult
{
    // The fixture itself loaded; it is checked like every variant.
    bool fixtureLoaded = false;
    u32 variants = 0;
    u32 loaded = 0;
    // "variant: problem" lines of loaded meshes that break an invariant.
    std::vector<std::string> problems;
};

// Loads one variant; a mesh that loads is checked and released.
inline void loadVariant(const std::function<scene::IMeshLoader*()>& makeLoader, const std::vector<u8>& bytes,
                        const char* fileName, const std::string& label, RobustnessResult& result)
{
    ++result.variants;
    scene::IMeshLoader* loader = makeLoader();
    io::IReadFile* file = io::makeMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), fileName, false);
    scene::IAnimatedMesh* mesh = loader->createMesh(file);
    if (mesh) {
        ++result.loaded;
        for (const std::string& problem : meshInvariantViolations(mesh, 4))
            result.problems.push_back(label + ": " + problem);
        mesh->releaseReference();
    }
    file->releaseReference();
    loader->releaseReference();
}

inline RobustnessResult runLoaderRobustness(const std::function<scene::IMeshLoader*()>& makeLoader,
                                            const std::vector<u8>& fixture, const char* fileName,
                                            const RobustnessPlan& plan)
{
    SilentLogger quiet;
    RobustnessResult result;
    loadVariant(makeLoader, fixture, fileName, "the fixture", result);
    result.fixtureLoaded = result.loaded == 1;
    for (size_t cut = 0; cut < fixture.size(); cut += plan.cutStep)
        loadVariant(makeLoader, std::vector<u8>(fixture.begin(), fixture.begin() + cut), fileName,
                    "cut at " + std::to_string(cut), result);
    if (!fixture.empty())
        loadVariant(makeLoader, std::vector<u8>(fixture.begin(), fixture.end() - 1), fileName,
                    "cut at " + std::to_string(fixture.size() - 1), result);

    // Counts and offsets are 16- and 32-bit fields: besides random bytes,
    // put values at their limits on aligned places.
    static constexpr u32 hostile[] = {0, 1, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0x40000000};
    std::mt19937 random(plan.seed);
    for (u32 v = 0; v < plan.flipVariants && !fixture.empty(); ++v) {
        std::vector<u8> bytes = fixture;
        const u32 changes = 1 + random() % 4;
        for (u32 c = 0; c < changes; ++c) {
            if (random() % 2 == 0 || bytes.size() < 4) {
                bytes[random() % bytes.size()] = static_cast<u8>(random());
            } else {
                const size_t at = (random() % (bytes.size() / 4)) * 4;
                const u32 value = hostile[random() % std::size(hostile)];
                for (size_t k = 0; k < 4; ++k)
                    bytes[at + k] = static_cast<u8>(value >> (8 * k));
            }
        }
        loadVariant(makeLoader, bytes, fileName, "variant " + std::to_string(v), result);
    }
    return result;
}

} // namespace ulx::test
