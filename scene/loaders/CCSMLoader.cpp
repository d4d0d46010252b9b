/*
 * Reads a CSM level into plain records, then builds a mesh with one light-mapped buffer per
 * surface. BinaryFileReader supplies little-endian values and yields zeros once the data has run
 * out or the reading was stopped, and CSMFile::load relies on this to read straight through
 * without checking each field. buildMesh registers the light maps as textures before it walks the
 * surfaces, which look them up by name. Damaged input therefore gives a shorter or emptier mesh
 * instead of an error.
 */
#include "scene/loaders/CCSMLoader.h"

#include "foundation/io/IAttributes.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/CMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "scene/SAnimatedMesh.h"
#include "scene/SMesh.h"
#include "scene/loaders/MeshFileInput.h"
#include "video/CImage.h"
#include "video/IVideoDriver.h"

#include <algorithm>
#include <cstring>

namespace ulx::scene {

// ---- reading ---------------------------------------------------------------

BinaryFileReader::BinaryFileReader(io::IReadFile* file) : File(file)
{
    if (File)
        File->addReference();
    else
        Stopped = true;
}

BinaryFileReader::~BinaryFileReader()
{
    if (File)
        File->releaseReference();
}

bool BinaryFileReader::readBytes(void* buffer, u32 size)
{
    u8* out = static_cast<u8*>(buffer);
    s32 got = 0;
    if (!Stopped && size > 0) {
        got = File->read(out, static_cast<s32>(std::min<u32>(size, 0x7FFFFFFF)));
        // A negative result counts as nothing read, so it cannot upset the pointer arithmetic and
        // the comparison below.
        got = std::max(got, 0);
    }
    // Zeroes whatever the file did not deliver, because most callers ignore the result: if 4 bytes
    // are wanted and 1 arrives, the other 3 become 0.
    if (static_cast<u32>(got) < size)
        std::memset(out + got, 0, size - static_cast<u32>(got));
    return static_cast<u32>(got) == size;
}

s32 BinaryFileReader::readLong()
{
    u8 b[4];
    readBytes(b, 4);
    return meshfile::les32(b);
}

f32 BinaryFileReader::readFloat()
{
    u8 b[4];
    readBytes(b, 4);
    return meshfile::lef32(b);
}

core::stringc BinaryFileReader::readString()
{
    std::string text;
    for (;;) {
        char c = 0;
        // Either a zero byte or a failed read ends the string, and the text gathered so far is
        // kept. The zero itself is consumed but not stored.
        if (!readBytes(&c, 1) || c == 0)
            break;
        text.push_back(c);
    }
    return core::stringc::fromTextAndLength(text.data(), static_cast<u32>(text.size()));
}

u64 BinaryFileReader::bytesLeft() const
{
    if (Stopped)
        return 0;
    const s64 left = s64(File->size()) - File->position();
    // A position at or past the end gives 0, where a bare cast would turn a negative difference
    // into a huge count.
    return left > 0 ? u64(left) : 0;
}

namespace {

// Bytes of each record kind at the least (a string takes its zero byte).
constexpr u64 groupBytes = 4 * 5 + 1;
constexpr u64 visGroupBytes = 4 * 4 + 1;
constexpr u64 lightMapBytes = 4 * 2;
// Flags, group, three colour parts, three coordinates and the surface count make nine fields, plus
// the zero byte of the string. The VisGroupId of version 5 is left out because this is a lower
// bound.
constexpr u64 meshBytes = 4 * 9 + 1;
constexpr u64 surfaceBytes = 4 * 10 + 1;
constexpr u64 entityBytes = 4 * 5 + 1;
constexpr u64 vertexBytes = 4 * 15;
constexpr u64 triangleBytes = 4 * 3;
constexpr u64 lineBytes = 4 * 2;

// A count of records, or 0 when they cannot fit in what is left: the
// reading then ends, and the rest of the file reads as zeros.
s32 countOf(BinaryFileReader& in, u64 recordBytes)
{
    const s32 count = in.readLong();
    if (count <= 0)
        return 0;
    // Bounds the caller's loop by the real data: with 100 bytes left, 21-byte records allow a
    // count of 4, while 5 stops the reader.
    if (u64(count) > in.bytesLeft() / recordBytes) {
        in.stop();
        return 0;
    }
    return count;
}

core::vector3df readVector(BinaryFileReader& in)
{
    // Separate locals fix the order x, y, z, since C++ does not specify the order in which
    // function arguments are evaluated.
    const f32 x = in.readFloat();
    const f32 y = in.readFloat();
    const f32 z = in.readFloat();
    return core::vector3df(x, y, z);
}

void readColour(BinaryFileReader& in, s32 (&colour)[3])
{
    for (s32& c : colour)
        c = in.readLong();
}

std::unique_ptr<csm::Surface> readSurface(BinaryFileReader& in)
{
    auto surface = std::make_unique<csm::Surface>();
    surface->Flags = in.readLong();
    surface->TextureName = in.readString();
    surface->LightMapId = in.readLong();
    surface->TextureOffset[0] = in.readFloat();
    surface->TextureOffset[1] = in.readFloat();
    surface->TextureScale[0] = in.readFloat();
    surface->TextureScale[1] = in.readFloat();
    surface->TextureRotation = in.readFloat();
    // A negative count is taken as 0, otherwise the casts to u64 below would make it enormous.
    const s64 vertices = std::max(in.readLong(), 0);
    const s64 triangles = std::max(in.readLong(), 0);
    const s64 lines = std::max(in.readLong(), 0);
    // The three tables follow one another: all must fit together.
    const u64 needed = u64(vertices) * vertexBytes + u64(triangles) * triangleBytes + u64(lines) * lineBytes;
    // Checked before any resize, so a false count cannot cause a large allocation. Three vertices
    // and one triangle need 3 * 60 + 12 = 192 bytes. On failure the surface keeps the fields read
    // above but has empty tables.
    if (needed > in.bytesLeft()) {
        in.stop();
        return surface;
    }
    surface->Vertices.resize(size_t(vertices));
    for (csm::Vertex& v : surface->Vertices) {
        v.Position = readVector(in);
        v.Normal = readVector(in);
        readColour(in, v.Colour);
        v.TexCoords = readVector(in);
        v.LightMapCoords = readVector(in);
    }
    surface->Triangles.resize(size_t(triangles));
    for (csm::Triangle& t : surface->Triangles) {
        t.A = in.readLong();
        t.B = in.readLong();
        t.C = in.readLong();
    }
    surface->Lines.resize(size_t(lines));
    for (csm::Line& l : surface->Lines) {
        l.A = in.readLong();
        l.B = in.readLong();
    }
    return surface;
}

} // namespace

void CSMFile::clear()
{
    Header = csm::Header();
    Groups.clear();
    VisGroups.clear();
    LightMaps.clear();
    Meshes.clear();
    Entities.clear();
    Camera = csm::CameraData();
}

void CSMFile::load(BinaryFileReader& in)
{
    clear();
    Header.Version = in.readLong();
    // Steers two places that must agree: the VisGroups table and the VisGroupId in each mesh.
    // Reading one of them for the wrong version would shift every field after it.
    const bool five = Header.Version == 5;

    // The tables follow one another without offsets, so the order of these loops and of the reads
    // inside them is the file layout and must not change.
    for (s32 i = 0, n = countOf(in, groupBytes); i < n; ++i) {
        auto group = std::make_unique<csm::Group>();
        group->Flags = in.readLong();
        group->ParentGroup = in.readLong();
        group->Properties = in.readString();
        readColour(in, group->Colour);
        Groups.push_back(std::move(group));
    }
    if (five) {
        for (s32 i = 0, n = countOf(in, visGroupBytes); i < n; ++i) {
            auto group = std::make_unique<csm::VisGroup>();
            group->Name = in.readString();
            group->Flags = in.readLong();
            readColour(in, group->Colour);
            VisGroups.push_back(std::move(group));
        }
    }
    for (s32 i = 0, n = countOf(in, lightMapBytes); i < n; ++i) {
        auto map = std::make_unique<csm::LightMap>();
        map->Width = in.readLong();
        map->Height = in.readLong();
        // Four bytes per pixel, widened before multiplying: a 128 by 128 map takes 65536 bytes,
        // and even two sides of the largest s32 value still fit in 64 bits.
        const u64 size = map->Width > 0 && map->Height > 0 ? u64(map->Width) * u64(map->Height) * 4 : 0;
        if (size > in.bytesLeft()) {
            in.stop();
            map->Width = map->Height = 0;
        } else if (size > 0) {
            map->Pixels.resize(size_t(size));
            in.readBytes(map->Pixels.data(), u32(size));
        }
        // Added even when it has no pixels, so that the maps after it keep their numbers;
        // buildMesh derives each texture name from the position in this list.
        LightMaps.push_back(std::move(map));
    }
    for (s32 i = 0, n = countOf(in, meshBytes); i < n; ++i) {
        auto mesh = std::make_unique<csm::Mesh>();
        mesh->Flags = in.readLong();
        mesh->GroupId = in.readLong();
        mesh->Properties = in.readString();
        readColour(in, mesh->Colour);
        mesh->Position = readVector(in);
        if (five)
            mesh->VisGroupId = in.readLong();
        // If a surface stops the reader, the remaining rounds still run and add surfaces made of
        // zeros. Their number was already bounded when the count was read.
        for (s32 s = 0, m = countOf(in, surfaceBytes); s < m; ++s)
            mesh->Surfaces.push_back(readSurface(in));
        Meshes.push_back(std::move(mesh));
    }
    for (s32 i = 0, n = countOf(in, entityBytes); i < n; ++i) {
        auto entity = std::make_unique<csm::Entity>();
        entity->VisGroupId = in.readLong();
        entity->GroupId = in.readLong();
        entity->Properties = in.readString();
        entity->Position = readVector(in);
        Entities.push_back(std::move(entity));
    }
    Camera.Position = readVector(in);
    Camera.Pitch = in.readFloat();
    Camera.Yaw = in.readFloat();
}

// ---- the loader ------------------------------------------------------------

CCSMLoader::CCSMLoader(ISceneManager* sceneManager, io::IFileSystem* fileSystem)
    : SceneManager(sceneManager), FileSystem(fileSystem)
{
    setDebugName("CCSMLoader");
}

bool CCSMLoader::isALoadableFileExtension(const char* fileName) const
{
    return meshfile::nameContains(fileName, ".csm");
}

IAnimatedMesh* CCSMLoader::createMesh(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    SMesh* mesh = readFileIntoMesh(file);
    auto* animated = new SAnimatedMesh(mesh, EAMT_CSM);
    // Gives up the reference that came with the new mesh; from here on the one held by animated
    // keeps it alive.
    mesh->releaseReference();
    animated->recalculateBoundingBox();
    return animated;
}

SMesh* CCSMLoader::readFileIntoMesh(io::IReadFile* file)
{
    CSMFile csmFile;
    {
        // The inner scope lets the reader drop its file reference as soon as the records are
        // loaded.
        BinaryFileReader reader(file);
        csmFile.load(reader);
    }
    io::IAttributes* parameters = SceneManager ? SceneManager->parameters() : nullptr;
    const core::stringc root = parameters ? parameters->fetchString("CSM_TexturePath") : core::stringc();
    SMesh* mesh = buildMesh(csmFile, root, core::stringc(file->fileName()));
    csmFile.clear();
    return mesh;
}

SMesh* CCSMLoader::buildMesh(const CSMFile& csmFile, const core::stringc& textureRoot,
                             const core::stringc& lightMapPrefix)
{
    auto* mesh = new SMesh();
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    // Prefixing the level's file name keeps light maps of different levels apart: map 1 of "a.csm"
    // is called "a.csmLMAP_1". Registration and lookup must both build the name here.
    auto lightMapName = [&](s32 number) {
        core::stringc name = lightMapPrefix;
        name.appendText("LMAP_");
        name.appendString(core::stringc::fromInt(number));
        return name;
    };

    if (driver) {
        for (size_t i = 0; i < csmFile.LightMaps.size(); ++i) {
            const csm::LightMap& map = *csmFile.LightMaps[i];
            // Numbers start at 1, while a surface's LightMapId is used unchanged, so id 1 selects
            // the first map in the list.
            const core::stringc name = lightMapName(s32(i + 1));
            os::logMessageWithHint("CCSMLoader loading light map", name.c_str(), ELL_INFORMATION);
            if (map.Pixels.empty())
                continue;
            // The image is set up on the record's own pixel array, which outlives it: csmFile is
            // cleared only after buildMesh has returned.
            auto* image = new video::CImage(video::ECF_A8R8G8B8, core::size2du(u32(map.Width), u32(map.Height)),
                                            const_cast<u8*>(map.Pixels.data()), false, false);
            driver->addTextureFromImage(name.c_str(), image);
            image->releaseReference();
        }
    }

    for (const auto& csmMesh : csmFile.Meshes) {
        for (const auto& surface : csmMesh->Surfaces) {
            auto* buffer = new SMeshBufferLightMap();
            video::SMaterial& material = buffer->Material;
            // Without a driver both texture layers stay unset, but the geometry is still built.
            if (driver) {
                core::stringc textureName = textureRoot;
                textureName.appendText("/");
                textureName.appendString(surface->TextureName);
                material.setLayerTexture(0, driver->findOrLoadTexture(textureName));
                material.setLayerTexture(1, driver->findOrLoadTexture(lightMapName(surface->LightMapId)));
            }
            material.Lighting = false;
            material.Type = video::EMT_LIGHTMAP_M4;

            const u32 vertexCount = u32(surface->Vertices.size());
            for (const csm::Vertex& v : surface->Vertices) {
                // Keeps the low 8 bits of each colour part and makes the vertex opaque: 255, 128,
                // 0 becomes 0xFFFF8000.
                const video::SColor colour(0xFF000000u | u32(v.Colour[0] & 0xFF) << 16 |
                                           u32(v.Colour[1] & 0xFF) << 8 | u32(v.Colour[2] & 0xFF));
                // Only the first two components of each texture coordinate are used, and the
                // second one of the light map is negated.
                buffer->Vertices.append(video::S3DVertex2TCoords(
                    v.Position, v.Normal, colour, core::vector2df(v.TexCoords.X, v.TexCoords.Y),
                    core::vector2df(v.LightMapCoords.X, -v.LightMapCoords.Y)));
            }
            // Reversed winding. A triangle naming a vertex outside its
            // surface, or one 16-bit indices cannot reach, is skipped.
            const u32 reach = std::min<u32>(vertexCount, 65536);
            auto usable = [&](s32 index) { return index >= 0 && u32(index) < reach; };
            for (const csm::Triangle& t : surface->Triangles) {
                if (!usable(t.A) || !usable(t.B) || !usable(t.C))
                    continue;
                // Swapping the last two corners turns the triangle round: 0, 1, 2 is stored as 0,
                // 2, 1.
                buffer->Indices.append(static_cast<u16>(t.A));
                buffer->Indices.append(static_cast<u16>(t.C));
                buffer->Indices.append(static_cast<u16>(t.B));
            }
            buffer->recalculateBoundingBox();
            mesh->addMeshBuffer(buffer);
            buffer->releaseReference();
        }
    }
    // Has to follow the loops, when every buffer has been added and has its own box.
    mesh->recalculateBoundingBox();
    return mesh;
}

} // namespace ulx::scene
