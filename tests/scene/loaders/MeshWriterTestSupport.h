#pragma once
// What the mesh writer tests share: a null driver over an in-memory file
// system with two textures by name, generated buffers of each vertex kind,
// a buffer of 32-bit indices, the text of what a writer wrote, and runs of
// outside tools on written files.

#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "scene/CMeshBuffer.h"
#include "scene/CSceneManager.h"
#include "scene/IMeshWriter.h"
#include "scene/SMesh.h"
#include "video/CNullDriver.h"

#include "support/InMemoryFileSystem.h"
#include "support/InMemoryWriteFile.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ulx::scene::test {

// A 2 x 2 24-bit BMP. One list for header and rows: g++ 12 at -O2 takes an
// insert behind a 54-byte vector for an overrun.
inline std::vector<u8> smallBmp()
{
    return {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
            1,   0,   24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 255, 255, 0};
}

// A null driver and scene manager over an in-memory file system that holds
// "wall.bmp" and "floor.bmp".
class WriterWorld
{
public:
    WriterWorld() : files(new ulx::test::InMemoryFileSystem())
    {
        files->addFile("wall.bmp", smallBmp());
        files->addFile("floor.bmp", smallBmp());
        driver = video::makeNullDriver(files, core::size2du(64, 64));
        manager = new CSceneManager(driver, files, nullptr);
    }
    ~WriterWorld()
    {
        manager->releaseReference();
        driver->releaseReference();
        files->releaseReference();
    }
    WriterWorld(const WriterWorld&) = delete;
    WriterWorld& operator=(const WriterWorld&) = delete;

    ulx::test::InMemoryFileSystem* files;
    video::IVideoDriver* driver;
    CSceneManager* manager;
};

// Coordinates in [-10, 10) with six decimals, so "%0.6f" keeps them within
// the float's own rounding.
inline f32 coordinate(u32 seed)
{
    return static_cast<f32>(static_cast<s32>((seed * 2654435761u) % 20000000u) - 10000000) / 1000000.0f;
}

template <class T>
T vertexOf(u32 seed)
{
    T v;
    v.position.set(coordinate(seed), coordinate(seed + 1), coordinate(seed + 2));
    v.normal.set(coordinate(seed + 3), coordinate(seed + 4), coordinate(seed + 5));
    v.color = video::SColor(0x80000000u | (seed * 40503u));
    v.texCoords.set(coordinate(seed + 6), coordinate(seed + 7));
    if constexpr (std::is_same_v<T, video::S3DVertex2TCoords>)
        v.texCoords2.set(coordinate(seed + 8), coordinate(seed + 9));
    if constexpr (std::is_same_v<T, video::S3DVertexTangents>) {
        v.tangent.set(coordinate(seed + 10), coordinate(seed + 11), coordinate(seed + 12));
        v.binormal.set(coordinate(seed + 13), coordinate(seed + 14), coordinate(seed + 15));
    }
    return v;
}

// A buffer of `vertices` generated vertices and `triangles` triangles over
// them (one reference), its box recomputed.
template <class T>
CMeshBuffer<T>* generatedBuffer(u32 vertices, u32 triangles, u32 seed = 1)
{
    auto* b = new CMeshBuffer<T>();
    for (u32 i = 0; i < vertices; ++i)
        b->Vertices.append(vertexOf<T>(seed + 17 * i));
    for (u32 t = 0; vertices > 0 && t < triangles; ++t)
        for (u32 k = 0; k < 3; ++k)
            b->Indices.append(static_cast<u16>((t + k * (seed + 1)) % vertices));
    b->recalculateBoundingBox();
    return b;
}

// A standard buffer whose indices are 32-bit, as the terrain's are.
class Index32Buffer final : public CMeshBuffer<video::S3DVertex>
{
public:
    core::array<u32> Indices32;
    video::EIndexType indexType() const override { return video::EIT_32BIT; }
    const u16* indices() const override { return reinterpret_cast<const u16*>(Indices32.constPointer()); }
    u16* indices() override { return reinterpret_cast<u16*>(Indices32.pointer()); }
    u32 indexCount() const override { return Indices32.size(); }
};

// A mesh whose buffer list has a hole: buffer index `missing` yields null.
class MeshWithGap final : public SMesh
{
public:
    u32 Missing = 1;
    u32 meshBufferCount() const override { return MeshBuffers.size() + 1; }
    IMeshBuffer* meshBuffer(u32 i) const override
    {
        if (i == Missing)
            return nullptr;
        return MeshBuffers[i < Missing ? i : i - 1];
    }
};

// The mesh (one reference) holding the buffers, each released here.
inline SMesh* meshOf(std::initializer_list<IMeshBuffer*> buffers)
{
    auto* mesh = new SMesh();
    for (IMeshBuffer* b : buffers) {
        mesh->addMeshBuffer(b);
        b->releaseReference();
    }
    mesh->recalculateBoundingBox();
    return mesh;
}

// UTF-16 little-endian bytes after their mark, as single-byte text (every
// character the writers produce is ASCII). Empty when the mark is missing.
inline std::string utf16Text(const std::vector<u8>& bytes)
{
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE)
        return {};
    std::string out;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        out.push_back(bytes[i + 1] == 0 ? static_cast<char>(bytes[i]) : '?');
    return out;
}

// The UTF-16 LE bytes, mark first, of an ASCII text.
inline std::vector<u8> utf16Bytes(const std::string& text)
{
    std::vector<u8> out = {0xFF, 0xFE};
    for (char c : text) {
        out.push_back(static_cast<u8>(c));
        out.push_back(0);
    }
    return out;
}

// The bytes the writer writes for the mesh; fails the test when it answers
// false.
inline std::vector<u8> written(IMeshWriter& writer, IMesh* mesh, const char* name = "out.xml")
{
    ulx::test::InMemoryWriteFile* file = new ulx::test::InMemoryWriteFile(name);
    EXPECT_TRUE(writer.writeMesh(file, mesh, 0));
    std::vector<u8> bytes = file->bytes;
    file->releaseReference();
    return bytes;
}

inline std::filesystem::path saved(const std::vector<u8>& bytes, const std::string& name)
{
    const std::filesystem::path path = ulx::test::scratchFolder() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    return path;
}

inline bool haveTool(const char* check)
{
    return std::system((std::string(check) + " > /dev/null 2>&1").c_str()) == 0;
}

// The tool's exit status and what it printed on both streams.
inline int runTool(const std::string& command, std::string* output = nullptr)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        out.append(chunk, n);
    const int status = pclose(pipe);
    if (output)
        *output = out;
    return status;
}

} // namespace ulx::scene::test
