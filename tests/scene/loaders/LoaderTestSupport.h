#pragma once
// Helpers of the mesh loader tests: a load from bytes, a fixture that holds
// what it loaded, a read file whose size promises more than it delivers, and
// vector comparisons.

#include "foundation/io/IReadFile.h"
#include "scene/IAnimatedMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/IMeshLoader.h"

#include "support/MeshInvariants.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace ulx::scene::test {

// The loader's mesh of the bytes (one reference), or null.
inline IAnimatedMesh* loadBytes(IMeshLoader& loader, const std::vector<u8>& bytes, const char* name)
{
    io::IReadFile* file = io::makeMemoryReadFile(bytes.data(), s32(bytes.size()), name, false);
    IAnimatedMesh* mesh = loader.createMesh(file);
    file->releaseReference();
    return mesh;
}

// A loader's tests: loads under one file name, holds every mesh it loaded and
// checks the mesh invariants on each at the end.
template <class Loader, class Mesh>
class LoadedMeshTest : public ::testing::Test
{
protected:
    explicit LoadedMeshTest(const char* fileName) : fileName(fileName) {}

    Mesh* loadBytes(const std::vector<u8>& bytes)
    {
        IAnimatedMesh* mesh = test::loadBytes(loader, bytes, fileName);
        if (mesh)
            held.push_back(mesh);
        return static_cast<Mesh*>(mesh);
    }
    void TearDown() override
    {
        for (IAnimatedMesh* mesh : held) {
            const std::vector<std::string> problems = ulx::test::meshInvariantViolations(mesh, 4);
            EXPECT_TRUE(problems.empty()) << problems.front();
            mesh->releaseReference();
        }
    }

    ulx::test::RecordingLogger logger;
    Loader loader;
    std::vector<IAnimatedMesh*> held;

private:
    const char* fileName;
};

// Answers a size of `claimed` bytes but reads only the bytes it holds, as a
// file cut short under a reader would.
class ShortReadFile final : public io::IReadFile
{
public:
    ShortReadFile(std::vector<u8> bytes, s32 claimed, const char* name)
        : bytes(std::move(bytes)), claimed(claimed), name(name)
    {
    }
    s32 read(void* buffer, s32 sizeToRead) override
    {
        if (sizeToRead < 1 || at >= s32(bytes.size()))
            return 0;
        const s32 n = std::min(sizeToRead, s32(bytes.size()) - at);
        std::memcpy(buffer, bytes.data() + at, size_t(n));
        at += n;
        return n;
    }
    bool seek(s32 finalPos, bool relative) override
    {
        const s64 target = relative ? s64(at) + finalPos : finalPos;
        if (target < 0 || target > claimed)
            return false;
        at = s32(target);
        return true;
    }
    s32 size() const override { return claimed; }
    s32 position() const override { return at; }
    const char* fileName() const override { return name.c_str(); }

private:
    std::vector<u8> bytes;
    s32 claimed;
    s32 at = 0;
    std::string name;
};

inline ::testing::AssertionResult near(const core::vector3df& actual, const core::vector3df& expected,
                                       f32 tolerance = 1e-5f)
{
    if (std::fabs(actual.X - expected.X) <= tolerance && std::fabs(actual.Y - expected.Y) <= tolerance &&
        std::fabs(actual.Z - expected.Z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.X << ", " << actual.Y << ", " << actual.Z
                                         << ") is not (" << expected.X << ", " << expected.Y << ", "
                                         << expected.Z << ")";
}

inline std::vector<core::vector3df> positionsOf(const IMeshBuffer* buffer)
{
    std::vector<core::vector3df> out;
    for (u32 i = 0; i < buffer->vertexCount(); ++i)
        out.push_back(buffer->position(i));
    return out;
}

} // namespace ulx::scene::test
