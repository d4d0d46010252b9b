#pragma once
// Reads Cartography Shop level files (names containing ".csm"): the light
// maps become driver textures named after the file, and every surface one
// light-mapped buffer of a static mesh wrapped as an animated mesh of type
// 8. A value the file does not hold reads as zero; a count whose records
// cannot fit in the bytes left ends the reading there.

#include "foundation/core/ulxString.h"
#include "foundation/core/vector2d.h"
#include "foundation/core/vector3d.h"
#include "scene/IMeshLoader.h"

#include <memory>
#include <vector>

namespace ulx::io {
class IFileSystem;
}

namespace ulx::scene {

class ISceneManager;
class SMesh;

// Reads values of a file in order; a value past the end reads as zero. The
// reader references the file.
class BinaryFileReader
{
public:
    explicit BinaryFileReader(io::IReadFile* file);
    ~BinaryFileReader();
    BinaryFileReader(const BinaryFileReader&) = delete;
    BinaryFileReader& operator=(const BinaryFileReader&) = delete;

    // False when not all bytes were there; the missing ones are zeros.
    bool readBytes(void* buffer, u32 size);
    s32 readLong();
    f32 readFloat();
    // Up to a zero byte; the end of the file (or a failed read) ends it too.
    core::stringc readString();

    // Bytes still to read; 0 once stopped.
    u64 bytesLeft() const;
    // Everything read from now on is zero, without touching the file.
    void stop() { Stopped = true; }
    bool stopped() const { return Stopped; }
    io::IReadFile* file() const { return File; }

private:
    io::IReadFile* File;
    bool Stopped = false;
};

// The records of a file as read. Only the light maps and the surfaces'
// texture names, light-map ids, vertices and triangles make the mesh.
namespace csm {

struct Header
{
    s32 Version = 0;
};

struct Group
{
    s32 Flags = 0;
    s32 ParentGroup = 0;
    core::stringc Properties;
    s32 Colour[3] = {0, 0, 0};
};

struct VisGroup
{
    core::stringc Name;
    s32 Flags = 0;
    s32 Colour[3] = {0, 0, 0};
};

struct LightMap
{
    s32 Width = 0;
    s32 Height = 0;
    // Width x height pixels of 4 bytes in the engine's A8R8G8B8 order.
    std::vector<u8> Pixels;
};

struct Vertex
{
    core::vector3df Position;
    core::vector3df Normal;
    s32 Colour[3] = {0, 0, 0};
    core::vector3df TexCoords;
    core::vector3df LightMapCoords;
};

struct Triangle
{
    s32 A = 0, B = 0, C = 0;
};

struct Line
{
    s32 A = 0, B = 0;
};

struct Surface
{
    s32 Flags = 0;
    core::stringc TextureName;
    s32 LightMapId = 0;
    f32 TextureOffset[2] = {0, 0};
    f32 TextureScale[2] = {0, 0};
    f32 TextureRotation = 0;
    std::vector<Vertex> Vertices;
    std::vector<Triangle> Triangles;
    std::vector<Line> Lines;
};

struct Mesh
{
    s32 Flags = 0;
    s32 GroupId = 0;
    core::stringc Properties;
    s32 Colour[3] = {0, 0, 0};
    core::vector3df Position;
    s32 VisGroupId = 0;
    std::vector<std::unique_ptr<Surface>> Surfaces;
};

struct Entity
{
    s32 VisGroupId = 0;
    s32 GroupId = 0;
    core::stringc Properties;
    core::vector3df Position;
};

struct CameraData
{
    core::vector3df Position;
    f32 Pitch = 0;
    f32 Yaw = 0;
};

} // namespace csm

class CSMFile
{
public:
    // Reads the whole file in its order; there is no other check.
    void load(BinaryFileReader& reader);
    void clear();

    csm::Header Header;
    std::vector<std::unique_ptr<csm::Group>> Groups;
    std::vector<std::unique_ptr<csm::VisGroup>> VisGroups;
    std::vector<std::unique_ptr<csm::LightMap>> LightMaps;
    std::vector<std::unique_ptr<csm::Mesh>> Meshes;
    std::vector<std::unique_ptr<csm::Entity>> Entities;
    csm::CameraData Camera;
};

class CCSMLoader : public IMeshLoader
{
public:
    // Keeps both pointers without references; a null scene manager loads
    // no textures.
    CCSMLoader(ISceneManager* sceneManager, io::IFileSystem* fileSystem);

    bool isALoadableFileExtension(const char* fileName) const override;
    // Null only for a null file.
    IAnimatedMesh* createMesh(io::IReadFile* file) override;

private:
    SMesh* readFileIntoMesh(io::IReadFile* file);
    SMesh* buildMesh(const CSMFile& csmFile, const core::stringc& textureRoot, const core::stringc& lightMapPrefix);

    ISceneManager* SceneManager;
    [[maybe_unused]] io::IFileSystem* FileSystem;
};

} // namespace ulx::scene
