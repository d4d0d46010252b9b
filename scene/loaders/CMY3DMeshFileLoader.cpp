/*
 * Turns a MY3D version 3 file into a static mesh wrapped as an animated one, with its buffers
 * grouped by material. createMesh reads all bytes into memory and walks them once with a cursor:
 * headers, materials with their textures, then meshes, whose faces go straight into buffers.
 * Sections after the file header start with a 16-bit id, and the loops keep the next id already
 * read, so a path that uses up a section must fetch the following id before it loops. Materials
 * have to be complete before the first mesh, which looks its material up by index. Both lists are
 * members, so a failed load leaves them filled until the next call or the destructor.
 */
#include "scene/loaders/CMY3DMeshFileLoader.h"

#include "foundation/io/IAttributes.h"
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
#include <cstdio>
#include <string>

namespace ulx::scene {

namespace {

using Buffer = SMeshBufferLightMap;

constexpr u32 fileMagic = 0x4D593344;
// A wrong id fails the load except in three places: in place of a texture name it leads to
// readEmbeddedLightMap, in place of a mesh header it ends the mesh list, and in place of the end
// mark it only logs a warning.
constexpr u16 sceneHeaderId = 0x1000;
constexpr u16 materialListId = 0x2000;
constexpr u16 materialHeaderId = 0x2100;
constexpr u16 textureNameId = 0x2101;
constexpr u16 textureDataId = 0x2501;
constexpr u16 textureRleId = 0x2502;
constexpr u16 meshListId = 0x3000;
constexpr u16 meshHeaderId = 0x3100;
constexpr u16 verticesId = 0x3101;
constexpr u16 facesId = 0x3102;
constexpr u16 textureVerticesId = 0x3103;
constexpr u16 textureFacesId = 0x3104;
constexpr u16 fileEndId = 0xFFFF;

constexpr u32 modeRaw = 0x4E4F4E45;
constexpr u32 modeRunLength = 0x20524C45;
constexpr u32 modeRunList = 0x53494D50;
constexpr u32 format24 = 0x5F32345F;
constexpr u32 format16 = 0x5F31365F;

// Sizes in the file, without the 2-byte id. Materials and textures carry an id each, so their
// bounds checks add 2; vertices and faces have one id for the whole list.
constexpr u32 materialHeaderBytes = 336;
constexpr u32 nameBytes = 256;
constexpr u32 vertexBytes = 40;
constexpr u32 faceBytes = 12;
constexpr u32 textureVertexBytes = 8;
// 65536 vertices use indices 0 to 65535, which is all a u16 can hold.
constexpr u32 vertexLimit = 65536;
// Light maps stored in a file are at most 4096 x 4096.
constexpr u64 lightMapPixelLimit = u64(1) << 24;

// Named light maps of the whole program run.
s32 lightMapCounter = 0;

void fail(const char* message) { os::logMessage(message, ELL_ERROR); }

// Reads 16 bytes, four per channel, and keeps the lowest byte of each: FF 00 00 00 gives 255,
// while 00 01 00 00 gives 0. The last channel is passed first, as alpha.
u32 colourOf(const u8* p)
{
    return video::SColor(p[12], p[0], p[4], p[8]).color;
}

// True when the 11 characters before the last dot are "LightingMap", or the 3 before it are "_lm".
// "room_lm.png" has its dot at 7 and compares from 4. With no dot, or one nearer than 11
// characters, the first test looks at the start of the name, so "LightingMap5" also passes.
bool isLightMapName(const std::string& name)
{
    const size_t dot = name.rfind('.');
    const size_t start = dot == std::string::npos || dot < 11 ? 0 : dot - 11;
    if (name.compare(start, 11, "LightingMap") == 0)
        return true;
    return dot != std::string::npos && dot >= 3 && name.compare(dot - 3, 3, "_lm") == 0;
}

// One mesh as it lies in the file. The pointers lead into createMesh's byte vector and own
// nothing, so they must not outlive that call.
struct MeshData
{
    u32 MaterialIndex = 0;
    const u8* Vertices = nullptr;
    u32 VertexCount = 0;
    const u8* Faces = nullptr;
    u32 FaceCount = 0;
    // Channels 0 and 1.
    const u8* TextureVertices[2] = {nullptr, nullptr};
    u32 TextureVertexCount[2] = {0, 0};
    const u8* TextureFaces[2] = {nullptr, nullptr};
    u32 TextureFaceCount[2] = {0, 0};
    // The count the file gives, which may exceed 2; code that indexes the arrays above has to stop
    // at 2 as well.
    u32 Channels = 0;
};

core::vector3df vectorAt(const u8* p)
{
    return core::vector3df(meshfile::lef32(p), meshfile::lef32(p + 4), meshfile::lef32(p + 8));
}

} // namespace

// Only the file system is referenced. The scene manager is a plain pointer, so it has to live as
// long as the loader is used.
CMY3DMeshFileLoader::CMY3DMeshFileLoader(ISceneManager* sceneManager, io::IFileSystem* fileSystem)
    : SceneManager(sceneManager), FileSystem(fileSystem)
{
    setDebugName("CMY3DMeshFileLoader");
    if (FileSystem)
        FileSystem->addReference();
}

// Entries are left here only when the last load failed after making buffers; a finished load hands
// them to its mesh and empties the list.
CMY3DMeshFileLoader::~CMY3DMeshFileLoader()
{
    for (SMyMeshBufferEntry& entry : MeshBufferEntries)
        if (entry.MeshBuffer)
            entry.MeshBuffer->releaseReference();
    if (FileSystem)
        FileSystem->releaseReference();
}

bool CMY3DMeshFileLoader::isALoadableFileExtension(const char* fileName) const
{
    return meshfile::nameContains(fileName, ".my3d");
}

// Takes the first entry when an index occurs twice and null when none has it. The pointer leads
// into the vector and holds only until that grows or is cleared.
CMY3DMeshFileLoader::SMyMaterialEntry* CMY3DMeshFileLoader::findMaterialEntry(u32 index)
{
    for (SMyMaterialEntry& entry : MaterialEntries)
        if (entry.Header.Index == index)
            return &entry;
    return nullptr;
}

// Called after createMesh has read an id that is not a texture name; the data id must come next.
// On success the cursor stands right behind the pixels, where the caller reads its next id. Null
// fails the whole load, and that includes having no driver, although textures given by name are
// then merely left out.
video::ITexture* CMY3DMeshFileLoader::readEmbeddedLightMap(levelfile::Cursor& in)
{
    if (in.u16le() != textureDataId) {
        fail("Can not find MY3D_TEXDATA_HEADER_ID, loading failed!");
        return nullptr;
    }
    // 256 bytes that are not used here, then four 32-bit values: mode, format, width and height.
    const u8* header = in.take(272);
    if (!header) {
        fail("Can not find MY3D_TEXDATA_HEADER_ID, loading failed!");
        return nullptr;
    }
    const u32 mode = meshfile::le32(header + 256);
    const u32 format = meshfile::le32(header + 260);
    const u32 width = meshfile::le32(header + 264);
    const u32 height = meshfile::le32(header + 268);
    char name[64];
    // Counting over the whole run keeps light maps of different files from getting the same
    // texture name. A map rejected further down has used up its number too.
    std::snprintf(name, sizeof(name), "My3D.Lightmap.%d", ++lightMapCounter);

    if (format != format24 && format != format16) {
        const std::string message = std::string("Unknown format of image data (") + name + "), loading failed!";
        fail(message.c_str());
        return nullptr;
    }
    if (mode != modeRaw && mode != modeRunLength && mode != modeRunList) {
        fail("Unknown method of compression image data, loading failed!");
        return nullptr;
    }
    const u32 pixelBytes = format == format24 ? 3 : 2;
    // Multiplied in 64 bits, since 65536 x 65536 would wrap to 0 in 32. After the limit check the
    // total is at most 16777216 x 3 = 50331648 bytes, so the sizes below cannot overflow.
    const u64 pixels = u64(width) * height;
    if (pixels == 0 || pixels > lightMapPixelLimit) {
        fail("MY3D loader: an embedded light map of no or too many pixels, loading failed!");
        return nullptr;
    }
    const size_t total = size_t(pixels * pixelBytes);
    std::vector<u8> data;

    if (mode == modeRaw) {
        const u8* raw = in.take(total);
        if (!raw) {
            fail("Image data seems to be corrupted, loading failed!");
            return nullptr;
        }
        data.assign(raw, raw + total);
    } else if (mode == modeRunLength) {
        if (in.u16le() != textureRleId) {
            fail("Can not find MY3D_TEXDATA_RLE_HEADER_ID, loading failed!");
            return nullptr;
        }
        // Only the first of these two 32-bit values is used, as the packed length. The unpacked
        // length comes from the image size instead.
        const u8* sizes = in.take(8);
        const u32 packedSize = sizes ? meshfile::le32(sizes) : 0;
        const u8* packed = sizes ? in.take(packedSize) : nullptr;
        if (!packed) {
            fail("Error extracting data from RLE compression, loading failed!");
            return nullptr;
        }
        // Never written past the image: a run that would is a wrong count.
        data.resize(total);
        size_t out = 0;
        bool overrun = false;
        // A control byte of 128 or more repeats the next byte control - 127 times; a lower one
        // copies the next control + 1 bytes. The packed bytes 130, 7, 1, 5, 6 give 7, 7, 7, 5, 6.
        // Runs count bytes, not pixels, so one may end inside a pixel.
        for (u32 i = 0; i < packedSize && !overrun;) {
            const u8 control = packed[i++];
            if (control >= 128) {
                const size_t n = size_t(control) - 127;
                // Both ends are checked before anything is touched: the value byte must exist and
                // the run must fit the image.
                if (i >= packedSize || out + n > total) {
                    overrun = true;
                    break;
                }
                std::fill_n(data.begin() + ptrdiff_t(out), n, packed[i++]);
                out += n;
            } else {
                const size_t n = size_t(control) + 1;
                if (i + n > packedSize || out + n > total) {
                    overrun = true;
                    break;
                }
                std::copy_n(packed + i, n, data.begin() + ptrdiff_t(out));
                i += u32(n);
                out += n;
            }
        }
        // Too little output is an error as well, otherwise the rest of the image would stay zero.
        if (overrun || out != total) {
            fail("Error extracting data from RLE compression, loading failed!");
            return nullptr;
        }
    } else {
        data.resize(total);
        u64 filled = 0;
        // Each record is a 32-bit count and one pixel, so runs count whole pixels here. A count of
        // 0 adds nothing but still uses up its record, so the loop ends at the latest when the
        // data does.
        while (filled < pixels) {
            const u8* run = in.take(4 + pixelBytes);
            const u32 count = run ? meshfile::le32(run) : 0;
            // filled never exceeds pixels, so the subtraction cannot wrap, whereas adding count
            // first would need a wider check.
            if (!run || count > pixels - filled) {
                fail("Image data seems to be corrupted, loading failed!");
                return nullptr;
            }
            for (u32 k = 0; k < count; ++k)
                std::copy_n(run + 4, pixelBytes, data.begin() + ptrdiff_t((filled + k) * pixelBytes));
            filled += count;
        }
    }

    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver)
        return nullptr;
    auto* image = new video::CImage(format == format24 ? video::ECF_R8G8B8 : video::ECF_A1R5G5B5,
                                    core::size2du(width, height), data.data(), false, false);
    // Mip maps are off for the light map alone; the saved flag is put back so that later textures
    // are created as the driver was set.
    const bool mipMaps = driver->textureFlag(video::ETCF_CREATE_MIP_MAPS);
    driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, false);
    video::ITexture* texture = driver->addTextureFromImage(name, image);
    driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, mipMaps);
    image->releaseReference();
    return texture;
}

IAnimatedMesh* CMY3DMeshFileLoader::createMesh(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    // Clears what a failed earlier load left behind. Without this, old materials could be found by
    // index and old buffers would end up in the new mesh.
    MaterialEntries.clear();
    for (SMyMeshBufferEntry& entry : MeshBufferEntries)
        if (entry.MeshBuffer)
            entry.MeshBuffer->releaseReference();
    MeshBufferEntries.clear();

    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    // The folder becomes a prefix for texture names: empty for the current directory, otherwise
    // ending in a slash.
    core::stringc folder = FileSystem ? FileSystem->fileDirectory(core::stringc(file->fileName())) : ".";
    if (folder == ".")
        folder = "";
    else
        folder.appendText("/");

    const std::vector<u8> bytes = levelfile::readAll(file);
    levelfile::Cursor in(bytes);
    const u32 magic = in.u32le();
    const u16 version = in.u16le();
    if (magic != fileMagic || version != 3) {
        fail("Bad MY3D file header, loading failed!");
        return nullptr;
    }
    // The material and mesh counts sit at offsets 32 and 36; the 32 bytes before them are skipped.
    const u8* sceneHeader = in.u16le() == sceneHeaderId ? in.take(40) : nullptr;
    if (!sceneHeader) {
        fail("Cannot find MY3D_SCENE_HEADER_ID, loading failed!");
        return nullptr;
    }
    const u32 materialCount = meshfile::le32(sceneHeader + 32);
    const u32 meshCount = meshfile::le32(sceneHeader + 36);
    if (in.u16le() != materialListId) {
        fail("Can not find MY3D_MAT_LIST_ID, loading failed!");
        return nullptr;
    }
    io::IAttributes* parameters = SceneManager ? SceneManager->parameters() : nullptr;
    // Prefix for light maps and second textures, with the file's own folder as fallback. The first
    // texture of a material is looked for in the file's folder regardless of this setting.
    core::stringc baseFolder = parameters ? parameters->fetchString("MY3D_TexturePath") : core::stringc();
    if (baseFolder.empty())
        baseFolder = folder;
    auto load = [&](const core::stringc& name) -> video::ITexture* {
        return driver && !name.empty() ? driver->findOrLoadTexture(name) : nullptr;
    };
    auto tooLarge = [] {
        fail("MY3D loader: a count is larger than the file, loading failed!");
        return nullptr;
    };

    // The first id is read before the size check, yet the check still comes out even, because the
    // mesh list id follows the last material. One material without textures needs 336 + 2 = 338
    // bytes from here.
    u16 id = in.u16le();
    // Every material takes its id and header at the least.
    if (!in.fits(materialCount, 2 + materialHeaderBytes))
        return tooLarge();
    // Comes after the check, so a wrong count cannot ask for more entries than the file could
    // hold.
    MaterialEntries.reserve(materialCount);
    for (u32 m = 0; m < materialCount; ++m) {
        if (id != materialHeaderId) {
            fail("Cannot find MY3D_MAT_HEADER_ID, loading failed!");
            return nullptr;
        }
        const u8* h = in.take(materialHeaderBytes);
        if (!h) {
            fail("Cannot find MY3D_MAT_HEADER_ID, loading failed!");
            return nullptr;
        }
        MaterialEntries.emplace_back();
        SMyMaterialEntry& entry = MaterialEntries.back();
        entry.Header.Name = meshfile::fixedText(h, nameBytes);
        entry.Header.Index = meshfile::le32(h + 256);
        entry.Header.Ambient = colourOf(h + 260);
        entry.Header.Diffuse = colourOf(h + 276);
        entry.Header.Emissive = colourOf(h + 292);
        entry.Header.Specular = colourOf(h + 308);
        // Bytes 324 to 327, between the specular colour and this value, are not read.
        entry.Header.Transparency = meshfile::lef32(h + 328);
        entry.Header.TextureCount = meshfile::le32(h + 332);
        id = in.u16le();

        // The same balance as for materials: a name takes 256 bytes plus the id after it. An
        // embedded light map takes more, so this is a lower bound for either kind.
        if (!in.fits(entry.Header.TextureCount, 2 + nameBytes))
            return tooLarge();
        bool firstLoaded = false;
        bool lightMapLoaded = false;
        // The order of textures decides the type. "wall.jpg" then "wall_lm.png" gives a
        // light-mapped material; "wall.jpg" then "sky.jpg" gives a reflection with "sky.jpg" as
        // second texture.
        for (u32 t = 0; t < entry.Header.TextureCount; ++t) {
            if (id != textureNameId) {
                entry.Texture2 = readEmbeddedLightMap(in);
                if (!entry.Texture2)
                    return nullptr;
                lightMapLoaded = true;
                entry.MaterialType = video::EMT_LIGHTMAP_M2;
            } else {
                const std::string name = meshfile::fixedText(in.take(nameBytes), nameBytes).c_str();
                // Once there is a light map, further names are read past but not loaded, so a
                // plain texture listed after it does not become the first texture.
                if (lightMapLoaded) {
                    entry.MaterialType = video::EMT_LIGHTMAP_M2;
                } else if (isLightMapName(name)) {
                    entry.Texture2FileName = baseFolder + "Lightmaps/" + name.c_str();
                    if (driver) {
                        const bool mipMaps = driver->textureFlag(video::ETCF_CREATE_MIP_MAPS);
                        driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, false);
                        entry.Texture2 = load(entry.Texture2FileName);
                        driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, mipMaps);
                    }
                    entry.MaterialType = video::EMT_LIGHTMAP_M2;
                    lightMapLoaded = true;
                } else if (!firstLoaded) {
                    entry.Texture1FileName = folder + name.c_str();
                    entry.Texture1 = load(entry.Texture1FileName);
                    entry.MaterialType = video::EMT_SOLID;
                    firstLoaded = true;
                } else {
                    entry.Texture2FileName = baseFolder + name.c_str();
                    entry.Texture2 = load(entry.Texture2FileName);
                    entry.MaterialType = video::EMT_REFLECTION_2LAYER;
                }
            }
            id = in.u16le();
        }
        // These name prefixes override the type the textures led to; the textures themselves stay.
        const std::string materialName = entry.Header.Name.c_str();
        if (materialName.rfind("AlphaChannel-", 0) == 0)
            entry.MaterialType = video::EMT_TRANS_ALPHACH;
        else if (materialName.rfind("SphereMap-", 0) == 0)
            entry.MaterialType = video::EMT_SPHERE_MAP;
    }

    if (id != meshListId) {
        fail("Can not find MY3D_MESH_LIST_ID, loading failed!");
        return nullptr;
    }
    id = in.u16le();
    // Without a driver there is no limit from this side, and only the 16-bit index range bounds a
    // buffer.
    const u32 primitiveLimit = driver ? driver->maxPrimitiveCount() : 0xFFFFFFFFu;
    bool skippedFaces = false;
    // The count is an upper bound: if it says 5 and the end mark follows the third mesh, three are
    // loaded without a warning.
    for (u32 m = 0; m < meshCount; ++m) {
        if (id != meshHeaderId)
            break;
        MeshData data;
        const u8* meshHeader = in.take(nameBytes + 8);
        if (!meshHeader)
            return tooLarge();
        data.MaterialIndex = meshfile::le32(meshHeader + 256);
        data.Channels = meshfile::le32(meshHeader + 260);

        if (in.u16le() != verticesId) {
            fail("Can not find MY3D_VERTS_ID, loading failed!");
            return nullptr;
        }
        data.VertexCount = in.u32le();
        if (!in.fits(data.VertexCount, vertexBytes))
            return tooLarge();
        data.Vertices = in.take(size_t(data.VertexCount) * vertexBytes);
        if (in.u16le() != facesId) {
            fail("Can not find MY3D_FACES_ID, loading failed!");
            return nullptr;
        }
        data.FaceCount = in.u32le();
        if (!in.fits(data.FaceCount, faceBytes))
            return tooLarge();
        data.Faces = in.take(size_t(data.FaceCount) * faceBytes);
        // Every channel has to be walked to reach the next mesh, but only the first two are kept,
        // as a vertex has two texture coordinates.
        for (u32 c = 0; c < data.Channels; ++c) {
            auto missing = [&](const char* what) {
                const std::string message = std::string("Can not find ") + what + " (" + std::to_string(c) +
                                            "texture channel), loading failed!";
                fail(message.c_str());
                return nullptr;
            };
            if (in.u16le() != textureVerticesId)
                return missing("MY3D_TVERTS_ID");
            const u32 vertexCount = in.u32le();
            if (!in.fits(vertexCount, textureVertexBytes))
                return tooLarge();
            const u8* vertices = in.take(size_t(vertexCount) * textureVertexBytes);
            if (in.u16le() != textureFacesId)
                return missing("MY3D_TFACES_ID");
            const u32 faceCount = in.u32le();
            if (!in.fits(faceCount, faceBytes))
                return tooLarge();
            const u8* faces = in.take(size_t(faceCount) * faceBytes);
            if (c < 2) {
                data.TextureVertices[c] = vertices;
                data.TextureVertexCount[c] = vertexCount;
                data.TextureFaces[c] = faces;
                data.TextureFaceCount[c] = faceCount;
            }
        }

        // The buffer: the material's first one while the driver's limit and
        // 16-bit indices allow, otherwise a new one.
        SMyMaterialEntry* entry = findMaterialEntry(data.MaterialIndex);
        // Has to agree with the EMT_TRANS_ALPHACH test in the face loop. It does because a
        // non-zero transparency changes that type to a vertex alpha one when the buffer is made.
        const bool twoSided = entry && entry->Header.Transparency == 0 && entry->MaterialType == video::EMT_TRANS_ALPHACH;
        // Corners are not shared, so a face costs 3 vertices, or 6 when two-sided. 21845 one-sided
        // faces make 65535 and fit; 10923 two-sided ones make 65538 and do not.
        const u64 added = u64(data.FaceCount) * 3 * (twoSided ? 2 : 1);
        if (added > vertexLimit) {
            os::logMessage("MY3D loader: a mesh with more vertices than 16-bit indices reach is left out",
                           ELL_WARNING);
            // The next id must be read here too, or the following round would see the old one
            // again.
            id = in.u16le();
            continue;
        }
        Buffer* buffer = nullptr;
        // Only the material's first buffer is tried. If it holds 60000 vertices, a mesh of 3000
        // one-sided faces gets a new buffer, while a later one of 1000 faces can still go into the
        // first.
        for (const SMyMeshBufferEntry& e : MeshBufferEntries) {
            if (e.MaterialIndex != data.MaterialIndex)
                continue;
            const u64 count = e.MeshBuffer->vertexCount();
            if (count + data.VertexCount <= primitiveLimit && count + added <= vertexLimit)
                buffer = static_cast<Buffer*>(e.MeshBuffer);
            break;
        }
        if (!buffer) {
            buffer = new Buffer();
            // The list takes over the reference from new, so a failure in a later mesh does not
            // leak the buffer.
            MeshBufferEntries.push_back({data.MaterialIndex, buffer});
            video::SMaterial& material = buffer->Material;
            material.Type = video::EMT_LIGHTMAP_M2;
            material.Wireframe = false;
            material.Lighting = false;
            if (!entry) {
                material.Ambient = 0xFFFFFFFFu;
                material.Diffuse = 0xFFFFFFFFu;
                material.Emissive = 0;
                material.Specular = 0;
            } else {
                material.Type = video::EMaterialType(entry->MaterialType);
                // A reflection puts the second texture in layer 0 and the first in layer 1, the
                // reverse of the other types.
                if (material.Type == video::EMT_REFLECTION_2LAYER) {
                    material.setLayerTexture(0, entry->Texture2);
                    material.setLayerTexture(1, entry->Texture1);
                    material.Lighting = true;
                } else {
                    material.setLayerTexture(0, entry->Texture1);
                    material.setLayerTexture(1, entry->Texture2);
                }
                if (material.Type == video::EMT_TRANS_ALPHACH) {
                    material.BackfaceCulling = true;
                    material.Lighting = true;
                } else if (material.Type == video::EMT_SPHERE_MAP) {
                    material.Lighting = true;
                }
                material.Ambient = entry->Header.Ambient;
                material.Diffuse = entry->Header.Diffuse;
                material.Emissive = entry->Header.Emissive;
                material.Specular = entry->Header.Specular;
                // Runs after the type is copied from the entry, as it replaces that type: a
                // reflection keeps its two layers in a transparent form, anything else turns into
                // vertex alpha.
                if (entry->Header.Transparency != 0) {
                    if (material.Type == video::EMT_REFLECTION_2LAYER) {
                        material.Type = video::EMT_TRANS_REFLECTION_2LAYER;
                        material.BackfaceCulling = true;
                        material.Lighting = true;
                    } else {
                        material.Type = video::EMT_TRANS_VERTEX_ALPHA;
                        material.Lighting = false;
                        material.BackfaceCulling = false;
                    }
                }
            }
            // Catches opaque materials left without a texture in layer 1, such as a light map that
            // could not be loaded, and meshes whose material index is unknown. They are drawn
            // solid and lit.
            if ((!entry || entry->Header.Transparency == 0) && !material.layerTexture(1) &&
                material.Type != video::EMT_TRANS_ALPHACH && material.Type != video::EMT_SPHERE_MAP) {
                material.Type = video::EMT_SOLID;
                material.Lighting = true;
            }
        }
        // Read from the buffer, not the entry, because the type may have been changed above. A
        // reused buffer keeps the material it was made with.
        const video::EMaterialType type = buffer->Material.Type;
        video::SColor colour = buffer->Material.Diffuse;
        if (entry && (type == video::EMT_TRANS_VERTEX_ALPHA || type == video::EMT_TRANS_REFLECTION_2LAYER))
            colour = video::SColor(entry->Header.Diffuse)
                         .getInterpolated(video::SColor(0x00000000u), 1 - entry->Header.Transparency);

        // Faces of a kept channel run parallel to these: face f takes its coordinates from texture
        // face f, whose corners index a separate list.
        for (u32 f = 0; f < data.FaceCount; ++f) {
            const u8* face = data.Faces + size_t(f) * faceBytes;
            u32 corner[3];
            for (u32 k = 0; k < 3; ++k)
                corner[k] = meshfile::le32(face + 4 * k);
            // A face naming something outside its lists is skipped.
            bool inside = corner[0] < data.VertexCount && corner[1] < data.VertexCount && corner[2] < data.VertexCount;
            core::vector2df uv[2][3];
            for (u32 c = 0; c < 2 && c < data.Channels && inside; ++c) {
                // A channel may have fewer faces than the mesh; those beyond its end are skipped.
                if (f >= data.TextureFaceCount[c]) {
                    inside = false;
                    break;
                }
                const u8* textureFace = data.TextureFaces[c] + size_t(f) * faceBytes;
                for (u32 k = 0; k < 3 && inside; ++k) {
                    const u32 t = meshfile::le32(textureFace + 4 * k);
                    if (t >= data.TextureVertexCount[c]) {
                        inside = false;
                        break;
                    }
                    const u8* p = data.TextureVertices[c] + size_t(t) * textureVertexBytes;
                    uv[c][k] = core::vector2df(meshfile::lef32(p), meshfile::lef32(p + 4));
                }
            }
            // Tested before anything is appended, so a skipped face leaves no stray vertices or
            // indices.
            if (!inside) {
                skippedFaces = true;
                continue;
            }
            // The position is at offset 0 of a vertex and the normal at 28; the 16 bytes between
            // are not used.
            auto append = [&](u32 k, bool flipped) {
                const u8* v = data.Vertices + size_t(corner[k]) * vertexBytes;
                core::vector3df normal = vectorAt(v + 28);
                if (flipped)
                    normal = -normal;
                // The size before appending is the index of the vertex about to be added, so this
                // line must stay first. The limit check when the buffer was chosen keeps it at
                // 65535 or below, so the cast loses nothing.
                buffer->Indices.append(static_cast<u16>(buffer->Vertices.size()));
                buffer->Vertices.append(video::S3DVertex2TCoords(vectorAt(v), normal, colour, uv[0][k], uv[1][k]));
            };
            // Corners go in backwards, which reverses the winding of the file: a face 4, 7, 9 is
            // stored as 9, 7, 4.
            append(2, false);
            append(1, false);
            append(0, false);
            // The back side has its own vertices with the opposite winding and negated normals.
            // Back faces are culled for this material, so without them the surface would vanish
            // from behind.
            if (type == video::EMT_TRANS_ALPHACH) {
                append(0, true);
                append(1, true);
                append(2, true);
            }
        }
        id = in.u16le();
    }
    if (skippedFaces)
        os::logMessage("MY3D loader: faces naming a vertex or texture vertex outside their lists are skipped",
                       ELL_WARNING);

    // From here on nothing fails. A file without meshes gives a mesh without buffers, not null.
    auto* mesh = new SMesh();
    for (SMyMeshBufferEntry& entry : MeshBufferEntries) {
        // Buffers have grown since they were made, so their boxes are computed now, before the one
        // of the whole mesh.
        entry.MeshBuffer->recalculateBoundingBox();
        mesh->addMeshBuffer(entry.MeshBuffer);
        // Gives up the loader's reference once the mesh has the buffer. The list must be cleared
        // afterwards, or the destructor would release the buffers again.
        entry.MeshBuffer->releaseReference();
    }
    MeshBufferEntries.clear();
    mesh->recalculateBoundingBox();
    // Also reached when the mesh loop stopped at an unexpected id; what was read up to there is
    // kept.
    if (id != fileEndId)
        os::logMessage("Loading finished, but can not find MY3D_FILE_END_ID token.", ELL_WARNING);
    auto* animated = new SAnimatedMesh(mesh, EAMT_UNKNOWN);
    // Leaves the animated mesh as the holder; the caller gets that one with the reference from
    // new.
    mesh->releaseReference();
    return animated;
}

} // namespace ulx::scene
