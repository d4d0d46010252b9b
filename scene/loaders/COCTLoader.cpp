/*
 * Reads a whole level file into memory, checks its four tables against the bytes at hand in one
 * go, and then works on pointers into that memory. Each polygon that is kept is copied into a
 * buffer chosen by its lightmap and texture ids and cut into triangles there; textures are loaded
 * after that and joined to the buffers by the same slot numbers. Slot 0 stands for none, for
 * textures and lightmaps alike, so an id sits one slot higher than its number. Buffers that end up
 * without a texture in the first layer are left out of the mesh.
 */
#include "scene/loaders/COCTLoader.h"

#include "foundation/core/plane3d.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/CMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "scene/SAnimatedMesh.h"
#include "scene/SMesh.h"
#include "scene/loaders/LevelFileBytes.h"
#include "scene/loaders/MeshFileInput.h"
#include "video/CImage.h"
#include "video/ETextureCreationFlag.h"
#include "video/IVideoDriver.h"

#include <algorithm>
#include <map>
#include <vector>

namespace ulx::scene {

namespace {

using Buffer = SMeshBufferLightMap;

// The 16-bit indices name vertices 0 to 65535.
constexpr u32 vertexLimit = 65536;
constexpr u32 headerBytes = 20;
// A vertex is two texture coordinate pairs at bytes 0 and 8 and the position at byte 16; of a
// face's 32 bytes the code reads the first 16.
constexpr u32 vertexBytes = 28;
constexpr u32 faceBytes = 32;
constexpr u32 textureBytes = 68;
constexpr u32 textureNameBytes = 64;
constexpr u32 lightmapSide = 128;
// A 4-byte id and then 128 x 128 pixels of three bytes, 49156 bytes a record.
constexpr u32 lightmapBytes = 4 + lightmapSide * lightmapSide * 3;

core::vector3df positionAt(const u8* vertices, u32 index)
{
    const u8* p = vertices + u64(index) * vertexBytes + 16;
    return core::vector3df(meshfile::lef32(p), meshfile::lef32(p + 4), meshfile::lef32(p + 8));
}

core::vector2df pairAt(const u8* p) { return core::vector2df(meshfile::lef32(p), meshfile::lef32(p + 4)); }

// The column or row of an id: -1 and below are "none" (0), ids past the
// table are its last entry.
u64 slotOf(s32 id, u32 tableSize)
{
    // With a table of 3, id -1 gives 0, id 0 gives 1 and id 7 gives 3. With an empty table each id
    // gives 0, as the upper bound is then -1; s64 keeps that bound from wrapping.
    const s64 clamped = std::min<s64>(std::max<s32>(id, -1), s64(tableSize) - 1);
    return u64(clamped + 1);
}

} // namespace

COCTLoader::COCTLoader(ISceneManager* sceneManager, io::IFileSystem* fileSystem)
    : SceneManager(sceneManager), FileSystem(fileSystem)
{
    setDebugName("COCTLoader");
    if (FileSystem)
        FileSystem->addReference();
}

COCTLoader::~COCTLoader()
{
    if (FileSystem)
        FileSystem->releaseReference();
}

bool COCTLoader::isALoadableFileExtension(const char* fileName) const
{
    return meshfile::nameContains(fileName, ".oct");
}

IAnimatedMesh* COCTLoader::createMesh(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    const std::vector<u8> bytes = levelfile::readAll(file);
    levelfile::Cursor in(bytes);
    const u8* header = in.take(headerBytes);
    if (!header) {
        os::logMessageWithHint("OCT loader: the file is shorter than its header", file->fileName(), ELL_ERROR);
        return nullptr;
    }
    const u32 vertexCount = meshfile::le32(header);
    const u32 faceCount = meshfile::le32(header + 4);
    const u32 textureCount = meshfile::le32(header + 8);
    const u32 lightmapCount = meshfile::le32(header + 12);
    // The light records are not used: a short light table is no refusal.
    const u64 needed = u64(vertexCount) * vertexBytes + u64(faceCount) * faceBytes +
                       u64(textureCount) * textureBytes + u64(lightmapCount) * lightmapBytes;
    // The sums are 64-bit, since a count times its record size can pass 32 bits. Once this test is
    // passed, the takes below cannot fall short, and the tables sized by the counts are bounded by
    // the file's length.
    if (needed > in.left()) {
        os::logMessageWithHint("OCT loader: the file is shorter than its tables", file->fileName(), ELL_ERROR);
        return nullptr;
    }
    const u8* vertices = in.take(size_t(vertexCount) * vertexBytes);
    const u8* faces = in.take(size_t(faceCount) * faceBytes);
    const u8* textureRecords = in.take(size_t(textureCount) * textureBytes);
    const u8* lightmapRecords = in.take(size_t(lightmapCount) * lightmapBytes);

    // Records go to the slot their id names; one naming a slot outside the
    // table is skipped, and a slot no record names stays empty.
    std::vector<core::stringc> textureNames(textureCount);
    for (u32 i = 0; i < textureCount; ++i) {
        const u8* record = textureRecords + size_t(i) * textureBytes;
        const u32 id = meshfile::le32(record);
        if (id < textureCount)
            textureNames[id] = meshfile::fixedText(record + 4, textureNameBytes);
    }
    std::vector<const u8*> lightmapPixels(lightmapCount, nullptr);
    for (u32 i = 0; i < lightmapCount; ++i) {
        const u8* record = lightmapRecords + size_t(i) * lightmapBytes;
        const u32 id = meshfile::le32(record);
        if (id < lightmapCount)
            lightmapPixels[id] = record + 4;
    }

    // Only the buffers faces use are made, keyed by their place among the
    // (L + 1)(T + 1) of the format so that they keep its order; a buffer
    // that 16-bit indices cannot reach further goes on in another one.
    std::map<u64, std::vector<Buffer*>> buffers;
    bool pastTable = false;
    bool tooLarge = false;
    for (u32 f = 0; f < faceCount; ++f) {
        const u8* record = faces + size_t(f) * faceBytes;
        const u32 first = meshfile::le32(record);
        const u32 count = meshfile::le32(record + 4);
        if (count < 3)
            continue;
        // Added in 64 bits, so that a first index near the top of the range cannot wrap round and
        // pass.
        if (u64(first) + count > vertexCount) {
            pastTable = true;
            continue;
        }
        // A polygon is never split between buffers, so one that is too big for an empty buffer
        // cannot be stored.
        if (count > vertexLimit) {
            tooLarge = true;
            continue;
        }
        const u64 column = slotOf(meshfile::les32(record + 8), textureCount);
        const u64 row = slotOf(meshfile::les32(record + 12), lightmapCount);
        // With 3 textures a row is 4 wide, so row 2, column 1 has key 9, which is taken apart
        // again below as 9 % 4 = 1 and 9 / 4 = 2.
        std::vector<Buffer*>& list = buffers[row * (u64(textureCount) + 1) + column];
        if (list.empty() || list.back()->Vertices.size() + count > vertexLimit) {
            auto* made = new Buffer();
            made->Material.Type = video::EMT_LIGHTMAP;
            made->Material.Lighting = false;
            list.push_back(made);
        }
        Buffer* buffer = list.back();

        // One flat normal for the polygon, from its first three vertices; each polygon gets its
        // own copies of its vertices to carry it.
        const core::vector3df normal =
            core::plane3df(positionAt(vertices, first), positionAt(vertices, first + 1), positionAt(vertices, first + 2))
                .Normal;
        const u32 base = buffer->Vertices.size();
        for (u32 k = 0; k < count; ++k) {
            const u8* v = vertices + (u64(first) + k) * vertexBytes;
            // The first coordinate set belongs to layer 0. A face without texture puts its
            // lightmap coordinates there, since its lightmap is moved to that layer when the mesh
            // is put together.
            const core::vector2df texture = pairAt(v);
            const core::vector2df lightmap = pairAt(v + 8);
            buffer->Vertices.append(video::S3DVertex2TCoords(
                positionAt(vertices, first + k), normal, video::SColor(0, 255, 255, 255),
                column != 0 ? texture : lightmap, column != 0 ? lightmap : core::vector2df(0, 0)));
        }
        // Fanned from both ends.
        u32 back = count - 1;
        u32 front = 0;
        // For 5 vertices this gives (4, 0, 1), (4, 1, 3) and (3, 1, 2): the two ends step inwards
        // in turn, which makes count - 2 triangles. base + back stays below 65536 because of the
        // check that chose the buffer.
        for (u32 k = 0; k + 2 < count; ++k) {
            const u32 third = k % 2 == 0 ? front + 1 : back - 1;
            buffer->Indices.append(static_cast<u16>(base + back));
            buffer->Indices.append(static_cast<u16>(base + front));
            buffer->Indices.append(static_cast<u16>(base + third));
            if (k % 2 == 0)
                ++front;
            else
                --back;
        }
    }
    if (pastTable)
        os::logMessageWithHint("OCT loader: faces running past the vertex table are skipped", file->fileName(),
                               ELL_WARNING);
    if (tooLarge)
        os::logMessageWithHint("OCT loader: faces of more than 65536 vertices are skipped", file->fileName(),
                               ELL_WARNING);

    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    std::vector<video::ITexture*> textures(size_t(textureCount) + 1, nullptr);
    std::vector<video::ITexture*> lightmaps(size_t(lightmapCount) + 1, nullptr);
    if (driver) {
        core::stringc folder = FileSystem ? FileSystem->fileDirectory(core::stringc(file->fileName())) : ".";
        folder.appendText("/");
        for (u32 id = 0; id < textureCount; ++id) {
            core::stringc name = textureNames[id];
            if (name.empty())
                continue;
            name.replaceAll("\\", "/");
            // A name that exists as it stands wins over the level's own folder.
            textures[id + 1] = FileSystem && FileSystem->exists(name) ? driver->findOrLoadTexture(name)
                                                                       : driver->findOrLoadTexture(folder + name);
        }

        // Lightmaps are made without mip maps; the driver's flag is shared state, so its old value
        // is put back after the loop.
        const bool mipMaps = driver->textureFlag(video::ETCF_CREATE_MIP_MAPS);
        driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, false);
        auto* image = new video::CImage(video::ECF_R8G8B8, core::size2du(lightmapSide, lightmapSide));
        for (u32 id = 0; id < lightmapCount; ++id) {
            const u8* pixels = lightmapPixels[id];
            if (!pixels)
                continue;
            // Stored column by column, blue first.
            for (u32 x = 0; x < lightmapSide; ++x)
                for (u32 y = 0; y < lightmapSide; ++y) {
                    // The pixel at x = 1, y = 2 starts at byte (128 + 2) * 3 = 390.
                    const u8* p = pixels + (x * lightmapSide + y) * 3;
                    image->putPixel(x, y, video::SColor(255, p[2], p[1], p[0]));
                }
            core::stringc name(file->fileName());
            name.appendText(".lightmap.");
            name.appendString(core::stringc::fromInt(s32(id + 1)));
            lightmaps[id + 1] = driver->addTextureFromImage(name.c_str(), image);
        }
        image->releaseReference();
        driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, mipMaps);
    }

    auto* mesh = new SMesh();
    for (auto& [key, list] : buffers) {
        const u64 column = key % (u64(textureCount) + 1);
        const u64 row = key / (u64(textureCount) + 1);
        for (Buffer* buffer : list) {
            video::SMaterial& material = buffer->Material;
            material.setLayerTexture(0, textures[column]);
            material.setLayerTexture(1, lightmaps[row]);
            // Without a texture the lightmap takes its place in layer 0. A buffer left with one
            // layer is drawn as a plain lit material, and one with none is dropped, so without a
            // driver the mesh has no buffers.
            if (!material.layerTexture(0)) {
                material.setLayerTexture(0, material.layerTexture(1));
                material.setLayerTexture(1, nullptr);
            }
            if (!material.layerTexture(1)) {
                material.Type = video::EMT_SOLID;
                material.Lighting = true;
            }
            if (!buffer->Vertices.empty() && !buffer->Indices.empty() && material.layerTexture(0)) {
                buffer->recalculateBoundingBox();
                mesh->addMeshBuffer(buffer);
            }
            // Ends the reference held since new; a buffer added to the mesh lives on through the
            // mesh's own.
            buffer->releaseReference();
        }
    }
    mesh->recalculateBoundingBox();
    auto* animated = new SAnimatedMesh(mesh, EAMT_OCT);
    animated->recalculateBoundingBox();
    mesh->releaseReference();
    return animated;
}

} // namespace ulx::scene
