/*
 * Turns a binary level file made of tagged blocks into one light-mapped mesh buffer per subset.
 * createMesh reads the whole file into memory and walks header, textures, subsets and triangles in
 * that fixed order, filling the member tables. buildBuffers then makes the geometry from those
 * tables, and loadTextures, which needs the buffers to be there, sets their textures. The tables
 * are scratch space shared by these steps and are emptied before createMesh returns, so one loader
 * object cannot serve two loads at once.
 */
#include "scene/loaders/CLMTSMeshFileLoader.h"

#include "foundation/core/plane3d.h"
#include "foundation/io/IAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/CMeshBuffer.h"
#include "scene/SAnimatedMesh.h"
#include "scene/SMesh.h"
#include "scene/loaders/LevelFileBytes.h"
#include "scene/loaders/MeshFileInput.h"
#include "video/IVideoDriver.h"

#include <algorithm>

namespace ulx::scene {

namespace {

constexpr u32 headerMagic = 0x53544D4C;
constexpr u32 textureMagic = 0x54584554;
constexpr u32 subsetMagic = 0x53425553;
constexpr u32 triangleMagic = 0x53495254;
// The part of the header that is read field by field: 4 + 4 + 4 + 2 + 2 + 4 + 2 + 2 = 24 bytes.
constexpr u32 headerBytes = 24;
constexpr u32 textureBytes = 258;
constexpr u32 textureNameBytes = 256;
constexpr u32 subsetBytes = 12;
// Seven 4-byte floats: three for the position, two for each pair of coordinates.
constexpr u32 vertexBytes = 28;
// As many vertices as 16-bit indices can address. With three per triangle a subset may hold 21845
// triangles (65535 vertices); 21846 would need 65538.
constexpr u32 vertexLimit = 65536;

u16 swapped16(u16 v) { return static_cast<u16>((v >> 8) | (v << 8)); }
u32 swapped32(u32 v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// Reads values in the file's byte order, decided by its magic.
struct Reader
{
    levelfile::Cursor& In;
    bool Swap;

    u16 u16v()
    {
        const u16 v = In.u16le();
        return Swap ? swapped16(v) : v;
    }
    u32 u32v()
    {
        const u32 v = In.u32le();
        return Swap ? swapped32(v) : v;
    }
    f32 f32v()
    {
        // The bytes are put in order as an integer and only then copied into a float, so a value
        // in the wrong order never exists as a float.
        const u32 bits = u32v();
        f32 value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
};

} // namespace

CLMTSMeshFileLoader::CLMTSMeshFileLoader(io::IFileSystem* fileSystem, video::IVideoDriver* driver,
                                         io::IAttributes* parameters)
    : FileSystem(fileSystem), Driver(driver), Parameters(parameters)
{
    setDebugName("CLMTSMeshFileLoader");
    if (FileSystem)
        FileSystem->addReference();
    if (Driver)
        Driver->addReference();
}

CLMTSMeshFileLoader::~CLMTSMeshFileLoader()
{
    clearTables();
    if (Driver)
        Driver->releaseReference();
    if (FileSystem)
        FileSystem->releaseReference();
}

bool CLMTSMeshFileLoader::isALoadableFileExtension(const char* fileName) const
{
    return meshfile::nameContains(fileName, ".lmts");
}

void CLMTSMeshFileLoader::clearTables()
{
    // clear() alone keeps the capacity, so the shrink requests hand the memory of a large level
    // back between loads.
    Textures.clear();
    Textures.shrink_to_fit();
    Subsets.clear();
    Subsets.shrink_to_fit();
    Triangles.clear();
    Triangles.shrink_to_fit();
}

IAnimatedMesh* CLMTSMeshFileLoader::createMesh(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    const std::vector<u8> bytes = levelfile::readAll(file);
    levelfile::Cursor in(bytes);

    // A magic stored reversed means the whole file is in the other order.
    const u8* start = bytes.size() >= 4 ? bytes.data() : nullptr;
    // Swapping is chosen only when it yields the expected magic. A file that matches in neither
    // order is read unswapped and refused by the magic check below.
    Reader read{in, start && swapped32(meshfile::le32(start)) == headerMagic};
    Header.MagicId = read.u32v();
    Header.Version = read.u32v();
    Header.HeaderSize = read.u32v();
    Header.TextureCount = read.u16v();
    Header.SubsetCount = read.u16v();
    Header.TriangleCount = read.u32v();
    Header.SubsetSize = read.u16v();
    Header.VertexDataSize = read.u16v();
    // Shared exit for failures after the header is read: it logs the file name and drops the
    // tables filled so far, so a refused file leaves no rows behind.
    auto refuse = [&](const char* message) -> IAnimatedMesh* {
        os::logMessageWithHint(message, file->fileName(), ELL_ERROR);
        clearTables();
        return nullptr;
    };
    if (Header.MagicId != headerMagic)
        return refuse("LMTS ERROR: wrong header magic id!");
    // A longer header is stepped over to its stated end, so a HeaderSize of 32 skips 8 bytes. A
    // stated size below 24 still counts as 24.
    if (Header.HeaderSize > headerBytes)
        in.skip(Header.HeaderSize - headerBytes);

    if (read.u32v() != textureMagic)
        return refuse("LMTS ERROR: wrong texture magic id!");
    // The check comes before the resize, so a count that the file cannot back up does not lead to
    // an allocation.
    if (!in.fits(Header.TextureCount, textureBytes))
        return refuse("LMTS ERROR: the file is shorter than its texture table!");
    Textures.resize(Header.TextureCount);
    for (STexture& texture : Textures) {
        texture.Name = meshfile::fixedText(in.take(textureNameBytes), textureNameBytes);
        texture.Flags = read.u16v();
    }

    if (read.u32v() != subsetMagic)
        return refuse("LMTS ERROR: wrong subset magic id!");
    // Records may be longer than the fields known here. A SubsetSize of 16 skips 4 bytes after
    // each record, and a size of 12 or less skips none.
    const u32 subsetSurplus = Header.SubsetSize > subsetBytes ? Header.SubsetSize - subsetBytes : 0;
    if (!in.fits(Header.SubsetCount, subsetBytes + subsetSurplus))
        return refuse("LMTS ERROR: the file is shorter than its subset table!");
    Subsets.resize(Header.SubsetCount);
    for (SSubset& subset : Subsets) {
        subset.Offset = read.u32v();
        subset.Count = read.u32v();
        subset.TextureId1 = read.u16v();
        subset.TextureId2 = read.u16v();
        in.skip(subsetSurplus);
    }

    if (read.u32v() != triangleMagic)
        return refuse("LMTS ERROR: wrong triangle magic id!");
    const u32 vertexSurplus = Header.VertexDataSize > vertexBytes ? Header.VertexDataSize - vertexBytes : 0;
    // The product is taken in 64 bits because a 32-bit one would wrap: 2,000,000,000 triangles
    // have 6,000,000,000 corners, and a wrapped count could pass the check.
    if (!in.fits(u64(Header.TriangleCount) * 3, vertexBytes + vertexSurplus))
        return refuse("LMTS ERROR: the file is shorter than its triangle table!");
    // The table holds corners, not triangles: triangle t owns the entries 3t to 3t + 2.
    Triangles.resize(size_t(Header.TriangleCount) * 3);
    for (SVertex& vertex : Triangles) {
        vertex.Position.X = read.f32v();
        vertex.Position.Y = read.f32v();
        vertex.Position.Z = read.f32v();
        vertex.TexCoords.X = read.f32v();
        vertex.TexCoords.Y = read.f32v();
        vertex.LightmapCoords.X = read.f32v();
        vertex.LightmapCoords.Y = read.f32v();
        in.skip(vertexSurplus);
    }

    auto* mesh = new SMesh();
    // Buffers come before textures, since loadTextures looks up the buffer of each subset, and the
    // tables must last until both are done.
    buildBuffers(mesh, file->fileName());
    loadTextures(mesh);
    clearTables();
    auto* animated = new SAnimatedMesh(mesh, EAMT_LMTS);
    mesh->releaseReference();
    return animated;
}

void CLMTSMeshFileLoader::buildBuffers(SMesh* mesh, const char* fileName)
{
    for (const SSubset& subset : Subsets) {
        auto* buffer = new SMeshBufferLightMap();
        // Light mapping is the starting assumption; loadTextures turns the material solid if layer
        // 1 ends up without a texture.
        buffer->Material.Type = video::EMT_LIGHTMAP;
        buffer->Material.Wireframe = false;
        buffer->Material.Lighting = false;
        mesh->addMeshBuffer(buffer);

        // A refused subset keeps its (empty) buffer, so buffer i stays
        // subset i for the textures.
        if (u64(subset.Offset) + subset.Count > Header.TriangleCount) {
            os::logMessageWithHint("LMTS loader: a subset's triangles run past the triangle table, it stays empty",
                                   fileName, ELL_WARNING);
        } else if (u64(subset.Count) * 3 > vertexLimit) {
            os::logMessageWithHint("LMTS loader: a subset has more vertices than 16-bit indices reach, it stays empty",
                                   fileName, ELL_WARNING);
        } else {
            // Room for the final size is set aside first, then filled by appending.
            buffer->Vertices.resizeBuffer(subset.Count * 3);
            buffer->Indices.resizeBuffer(subset.Count * 3);
            for (u32 t = 0; t < subset.Count; ++t) {
                // Offset counts triangles, so it is scaled to corners: with Offset 10 and t 2 the
                // corners start at entry 36.
                const SVertex* corners = &Triangles[(size_t(subset.Offset) + t) * 3];
                // The file carries no normals. The plane through the three corners gives one,
                // which all three share, so the surface is shaded flat.
                const core::vector3df normal =
                    core::plane3df(corners[0].Position, corners[1].Position, corners[2].Position).Normal;
                // Taken before the three appends, so triangle 2 gets the indices 6, 7 and 8. The
                // limit checked above keeps them within 16 bits.
                const u32 base = buffer->Vertices.size();
                for (u32 k = 0; k < 3; ++k) {
                    buffer->Vertices.append(video::S3DVertex2TCoords(corners[k].Position, normal,
                                                                     video::SColor(0xFFFFFFFFu), corners[k].TexCoords,
                                                                     corners[k].LightmapCoords));
                    buffer->Indices.append(static_cast<u16>(base + k));
                }
            }
        }
        // The mesh holds the buffer from addMeshBuffer on, so the creating reference is given up
        // here.
        buffer->releaseReference();
    }
    for (IMeshBuffer* buffer : mesh->MeshBuffers)
        buffer->recalculateBoundingBox();
    mesh->recalculateBoundingBox();
}

void CLMTSMeshFileLoader::loadTextures(SMesh* mesh)
{
    if (!Driver || !FileSystem)
        return;
    // The path is put straight in front of the texture name with no separator added, so it has to
    // bring its own.
    const core::stringc folder = Parameters ? Parameters->fetchString("LMTS_TexturePath") : core::stringc();
    // Light maps and base textures go to lists of their own; a texture id
    // names its place in the list it went to.
    std::vector<video::ITexture*> baseTextures;
    std::vector<video::ITexture*> lightMaps;
    // Maps a texture id to its position in whichever list it joined. For textures with flags 0, 1,
    // 0 the places are 0, 0, 1, so TextureId1 = 2 picks baseTextures[1] and TextureId2 = 1 picks
    // lightMaps[0].
    std::vector<size_t> places(Textures.size());
    for (size_t i = 0; i < Textures.size(); ++i) {
        const core::stringc name = folder + Textures[i].Name;
        video::ITexture* texture = nullptr;
        if (FileSystem->exists(name))
            texture = Driver->findOrLoadTexture(name);
        else
            os::logMessageWithHint("LMTS WARNING: Texture does not exist", name.c_str(), ELL_WARNING);
        std::vector<video::ITexture*>& list = Textures[i].Flags & 1 ? lightMaps : baseTextures;
        places[i] = list.size();
        // A missing texture is stored as null too; leaving it out would make its place point at
        // the next texture of that list.
        list.push_back(texture);
    }
    for (size_t s = 0; s < Subsets.size() && s < mesh->MeshBuffers.size(); ++s) {
        video::SMaterial& material = mesh->MeshBuffers[u32(s)]->material();
        const SSubset& subset = Subsets[s];
        // Ids beyond the texture table are ignored and leave the layer as it was.
        if (subset.TextureId1 < Textures.size() && places[subset.TextureId1] < baseTextures.size())
            material.setLayerTexture(0, baseTextures[places[subset.TextureId1]]);
        if (subset.TextureId2 < Textures.size() && places[subset.TextureId2] < lightMaps.size())
            material.setLayerTexture(1, lightMaps[places[subset.TextureId2]]);
        // Reached with no light map when the id is out of range or its file was not found; the
        // subset is then drawn with its base texture alone.
        if (!material.layerTexture(1))
            material.Type = video::EMT_SOLID;
    }
}

} // namespace ulx::scene
