/*
 * Builds a light-mapped mesh from a text map file that is read by line number: header, materials,
 * then objects with their vertices and faces. createMesh makes one buffer per material, in
 * material order, and sorts the faces of the objects into them. Textures are found last, and a
 * shared closing step drops the empty buffers; until it runs, buffer i belongs to material i,
 * which both the faces and the textures rely on. Absent lines and fields read as empty text and
 * thus as zero, and counts are checked against the lines left before they size anything.
 */
#include "scene/loaders/CDMFLoader.h"

#include "foundation/core/plane3d.h"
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
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace ulx::scene {

namespace {

using Buffer = SMeshBufferLightMap;
using Fields = std::vector<std::string>;

// Indices are 16 bits wide, so 65535 is the highest vertex number a buffer can address.
constexpr u32 vertexLimit = 65536;

// Text of nothing but blanks gives an empty string; without that test npos would reach substr() as
// a start and throw.
std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\n\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Lines end at a line feed and lose their last character (the carriage
// return of CR LF), then are trimmed; text after the last line feed is a
// line only when it has at least two characters.
std::vector<std::string> linesOf(const char* text, size_t length)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '\n')
            continue;
        // "abc" and a carriage return make n = 4, of which 3 characters are kept. For an empty
        // line n is 0, and the test keeps n - 1 from wrapping.
        const size_t n = i - start;
        lines.push_back(trimmed(std::string(text + start, n > 0 ? n - 1 : 0)));
        start = i + 1;
    }
    if (length - start >= 2)
        lines.push_back(trimmed(std::string(text + start, length - start - 1)));
    return lines;
}

// Fields at a separator, each trimmed: none for an empty text, no trailing
// empty field after a final separator.
Fields split(const std::string& text, char separator)
{
    Fields out;
    if (text.empty())
        return out;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            // After "a;b;" start is at the end of the text, so no third field is added; "a;;b"
            // keeps its empty middle field.
            if (start < text.size() || out.empty())
                out.push_back(trimmed(text.substr(start)));
            return out;
        }
        out.push_back(trimmed(text.substr(start, at - start)));
        start = at + 1;
    }
}

// The result may refer into the list, so with a temporary list it must be used within the same
// expression.
const std::string& fieldAt(const Fields& fields, size_t i)
{
    static const std::string none;
    return i < fields.size() ? fields[i] : none;
}

// Text that does not begin with a number gives 0, and a number too large is clamped, not wrapped,
// so the range checks on counts still catch it.
s64 integerOf(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }
f32 floatOf(const std::string& text) { return static_cast<f32>(std::atof(text.c_str())); }
u32 hexOf(const std::string& text) { return static_cast<u32>(std::strtoul(text.c_str(), nullptr, 16)); }

struct Material
{
    // 0 means that TextureName is an image file, 1 that it is a hexadecimal colour; other values
    // give no texture.
    s32 TextureKind = 0;
    // 0 means a light map file; the default stays for material lines too short to name one.
    s32 LightMapKind = 1;
    // 4 is the one value acted on: it selects transparency by alpha channel.
    s32 Blend = 0;
    std::string TextureName;
    std::string LightMapName;
};

struct Header
{
    f32 Version = 0;
    video::SColor Ambient;
    // Used as a percentage: 30 gives a factor of 0.7 when the ambient colour of a material without
    // a light map is worked out.
    f32 Shadow = 0;
};

std::string afterLastBackslash(const std::string& name)
{
    const size_t at = name.rfind('\\');
    return at == std::string::npos ? name : name.substr(at + 1);
}

// Turns the image upside down in place. Formats other than the two tested, and textures that
// cannot be locked, are left as they are.
void flipRows(video::ITexture* texture)
{
    const video::EColorFormat format = texture->format();
    if (format != video::ECF_A1R5G5B5 && format != video::ECF_A8R8G8B8)
        return;
    auto* pixels = static_cast<u8*>(texture->lock());
    if (!pixels)
        return;
    const u32 height = texture->size().Height;
    const u32 pitch = texture->pitch();
    std::vector<u8> row(pitch);
    // Half the height is enough: of 5 rows, 0 and 4 change places, then 1 and 3, and row 2 stays.
    for (u32 y = 0; y < height / 2; ++y) {
        u8* top = pixels + size_t(y) * pitch;
        u8* bottom = pixels + size_t(height - 1 - y) * pitch;
        std::memcpy(row.data(), top, pitch);
        std::memcpy(top, bottom, pitch);
        std::memcpy(bottom, row.data(), pitch);
    }
    texture->unlock();
    // The smaller levels still show the old row order, so they are made again from the turned
    // image.
    texture->rebuildMipLevels();
}

} // namespace

// Takes no references, so both objects must outlive the loader. createMesh() copes with either
// being null.
CDMFLoader::CDMFLoader(ISceneManager* sceneManager, io::IFileSystem* fileSystem)
    : SceneManager(sceneManager), FileSystem(fileSystem)
{
    setDebugName("CDMFLoader");
}

bool CDMFLoader::isALoadableFileExtension(const char* fileName) const
{
    return meshfile::nameContains(fileName, ".dmf");
}

// Null comes back only for a null file or one that yields no lines. After that, problems lead to a
// mesh of what was read so far, possibly without buffers. Setting the scene manager's ambient
// light is a side effect that stays even if the materials are then refused.
IAnimatedMesh* CDMFLoader::createMesh(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    const std::vector<u8> bytes = levelfile::readAll(file);
    if (bytes.empty())
        return nullptr;
    const char* text = reinterpret_cast<const char*>(bytes.data());
    // The bytes need not end in a zero, so the search is bounded by their size; a zero byte within
    // them ends the text.
    const std::vector<std::string> lines = linesOf(text, strnlen(text, bytes.size()));
    if (lines.empty())
        return nullptr;

    auto* mesh = new SMesh();
    // Ends each path once the mesh exists. It goes from the last buffer down, because erasing one
    // moves the later ones forward.
    auto finish = [&]() -> IAnimatedMesh* {
        for (u32 i = mesh->MeshBuffers.size(); i-- > 0;) {
            IMeshBuffer* b = mesh->MeshBuffers[i];
            if (b->vertexCount() == 0 || b->indexCount() == 0) {
                b->releaseReference();
                mesh->MeshBuffers.erase(i, 1);
            } else {
                b->recalculateBoundingBox();
            }
        }
        mesh->recalculateBoundingBox();
        auto* animated = new SAnimatedMesh(mesh, EAMT_UNKNOWN);
        mesh->releaseReference();
        return animated;
    };
    auto line = [&](s64 i) -> const std::string& {
        static const std::string none;
        return i >= 0 && u64(i) < lines.size() ? lines[size_t(i)] : none;
    };

    // The header.
    if (fieldAt(split(line(0), ';'), 0) != "DeleD Map File")
        return finish();
    Header header;
    // Takes the second word of the line up to a semicolon: "x 1.1;y" gives 1.1.
    header.Version = floatOf(fieldAt(split(fieldAt(split(line(1), ' '), 1), ';'), 0));
    if (header.Version < 0.91f)
        return finish();
    const Fields ambientLine = split(line(2), ';');
    header.Ambient = video::SColor(hexOf(fieldAt(ambientLine, 1)));
    header.Shadow = floatOf(fieldAt(ambientLine, 2));
    if (SceneManager)
        SceneManager->setAmbientLight(video::SColorf(header.Ambient));

    // Counts that point past the lines end the reading there.
    const s64 lineCount = s64(lines.size());
    const s64 materialCount = integerOf(line(3));
    auto warnSkipped = [&] {
        os::logMessageWithHint("DMF loader: counts, faces or indices the file cannot hold are skipped",
                               file->fileName(), ELL_WARNING);
    };
    // Four lines come before the materials and the object count after them, so 12 lines have room
    // for at most 7 materials. With fewer than 5 lines even a count of 0 is refused.
    if (materialCount < 0 || materialCount > lineCount - 5) {
        warnSkipped();
        return finish();
    }
    io::IAttributes* parameters = SceneManager ? SceneManager->parameters() : nullptr;
    const bool materialsDir = parameters && parameters->fetchBool("DMF_MaterialsDir");
    const bool flipAlpha = parameters && parameters->fetchBool("DMF_FlipAlpha");

    std::vector<Material> materials(static_cast<size_t>(materialCount));
    for (s64 i = 0; i < materialCount; ++i) {
        const Fields fields = split(line(4 + i), ';');
        // Field 5 holds three parts separated by commas: kind, name and blend.
        const Fields texture = split(fieldAt(fields, 5), ',');
        Material& m = materials[size_t(i)];
        m.TextureKind = s32(integerOf(fieldAt(texture, 0)));
        m.TextureName = fieldAt(texture, 1);
        m.Blend = s32(integerOf(fieldAt(texture, 2)));
        if (m.TextureKind == 0)
            for (char& c : m.TextureName)
                if (c == '\\')
                    c = '/';
        // The light map is taken from the last field, wherever that is, of a line with at least
        // nine.
        if (fields.size() >= 9) {
            const Fields lightMap = split(fields.back(), ',');
            m.LightMapKind = s32(integerOf(fieldAt(lightMap, 0)));
            m.LightMapName = materialsDir ? fieldAt(lightMap, 1) : afterLastBackslash(fieldAt(lightMap, 1));
        }
        // A material gets a buffer even if no face uses it, so a material number is also a buffer
        // number.
        auto* buffer = new Buffer();
        buffer->Material.Type = video::EMT_LIGHTMAP_LIGHT;
        buffer->Material.Wireframe = false;
        buffer->Material.Lighting = true;
        mesh->addMeshBuffer(buffer);
        buffer->releaseReference();
    }

    const s64 objectCount = integerOf(line(4 + materialCount));
    s64 at = 5 + materialCount;
    bool refused = false;
    bool tooLarge = false;
    // Nothing is sized by the object count, so it needs no check: the loop also ends with the
    // lines, and an object takes at least three.
    for (s64 o = 0; o < objectCount && at < lineCount; ++o) {
        const Fields object = split(line(at), ';');
        // An object named, say, "water_1" with 0 in its third field gives no geometry. Its counts
        // are still read, since they tell where the next object starts.
        const bool water = fieldAt(split(fieldAt(object, 0), '_'), 0) == "water" && fieldAt(object, 2) == "0";
        const s64 vertexCount = integerOf(line(at + 1));
        // The object line and the two counts take three lines beside the vertices. A bad count
        // ends the reading, because the start of the next object can no longer be found.
        if (vertexCount < 0 || vertexCount > lineCount - at - 3) {
            refused = true;
            break;
        }
        const s64 firstVertex = at + 2;
        const s64 faceCount = integerOf(line(firstVertex + vertexCount));
        if (faceCount < 0 || faceCount > lineCount - (firstVertex + vertexCount + 1)) {
            refused = true;
            break;
        }
        const s64 firstFace = firstVertex + vertexCount + 1;
        at = firstFace + faceCount;
        if (water)
            continue;
        // Each vertex line is read once, however many faces name it.
        std::vector<core::vector3df> objectVertices(static_cast<size_t>(vertexCount));
        for (s64 v = 0; v < vertexCount; ++v) {
            const Fields xyz = split(line(firstVertex + v), ';');
            // The change of sign on Z mirrors the model between left-handed and right-handed axes.
            objectVertices[size_t(v)] =
                core::vector3df(floatOf(fieldAt(xyz, 0)), floatOf(fieldAt(xyz, 1)), -floatOf(fieldAt(xyz, 2)));
        }
        for (s64 f = 0; f < faceCount; ++f) {
            const Fields fields = split(line(firstFace + f), ';');
            const s64 n = integerOf(fieldAt(fields, 0));
            const s64 materialIndex = integerOf(fieldAt(fields, 1));
            // n is bounded by the fields present before anything is sized.
            if (n < 0 || fields.size() < 2 || n > s64(fields.size() - 2) / 3 || materialIndex < 0 ||
                materialIndex >= materialCount) {
                refused = true;
                continue;
            }
            // Fewer than three corners make no triangle; such a face is passed over without a
            // warning.
            if (n < 3)
                continue;
            // Gathered in full before the buffer is touched, so a face with a bad vertex number
            // leaves nothing half added.
            std::vector<core::vector3df> positions(static_cast<size_t>(n));
            bool inside = true;
            for (s64 k = 0; k < n && inside; ++k) {
                const s64 number = integerOf(fields[size_t(2 + k)]);
                if (number < 0 || number >= vertexCount) {
                    inside = false;
                    break;
                }
                positions[size_t(k)] = objectVertices[size_t(number)];
            }
            if (!inside) {
                refused = true;
                continue;
            }
            auto* buffer = static_cast<Buffer*>(mesh->MeshBuffers[u32(materialIndex)]);
            if (buffer->Vertices.size() + u64(n) > vertexLimit) {
                tooLarge = true;
                continue;
            }
            const Material& material = materials[size_t(materialIndex)];
            // The first three corners give one normal for the whole face, so each face adds its
            // own vertices and shares none with its neighbours.
            const core::vector3df normal = core::plane3df(positions[0], positions[1], positions[2]).Normal;
            const u32 base = buffer->Vertices.size();
            // Light-map pairs are counted from the end of the line. With n = 4 and 22 fields,
            // vertex numbers are at 2 to 5, texture pairs at 6 to 13 and light-map pairs at 14 to
            // 21. With only 14 fields both sets read the same pairs.
            const size_t lightStart = fields.size() - size_t(2 * n);
            for (s64 k = 0; k < n; ++k) {
                const size_t t = size_t(2 + n + 2 * k);
                core::vector2df uv(floatOf(fields[t]), floatOf(fields[t + 1]));
                if (material.Blend == 4 && flipAlpha)
                    uv.Y = -uv.Y;
                const size_t l = lightStart + size_t(2 * k);
                buffer->Vertices.append(video::S3DVertex2TCoords(positions[size_t(k)], normal,
                                                                 video::SColor(0xFFFFFFFFu), uv,
                                                                 core::vector2df(floatOf(fields[l]), floatOf(fields[l + 1]))));
            }
            // Cuts the polygon into n - 2 triangles, taking corners in turn from the front and the
            // back, which suits convex faces. For n = 5 they are (4,0,1), (4,1,3) and (3,1,2), all
            // running the same way round.
            u32 back = u32(n) - 1;
            u32 front = 0;
            for (u32 k = 0; k + 2 < u32(n); ++k) {
                const u32 next = k % 2 == 0 ? front + 1 : back - 1;
                buffer->Indices.append(static_cast<u16>(base + back));
                buffer->Indices.append(static_cast<u16>(base + front));
                buffer->Indices.append(static_cast<u16>(base + next));
                if (k % 2 == 0)
                    front = next;
                else
                    back = next;
            }
        }
    }
    if (refused)
        warnSkipped();
    if (tooLarge)
        os::logMessageWithHint("DMF loader: faces past 65536 vertices of their material are skipped",
                               file->fileName(), ELL_WARNING);

    // Without a driver the geometry is still returned, only without textures.
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver)
        return finish();
    // The DMF_TexturePath parameter, when present, takes the place of the map file's own
    // directory.
    core::stringc folder;
    if (parameters && parameters->contains("DMF_TexturePath"))
        folder = parameters->fetchString("DMF_TexturePath");
    else if (FileSystem)
        folder = FileSystem->fileDirectory(core::stringc(file->fileName()));
    folder.appendText("/");
    auto exists = [&](const core::stringc& name) { return FileSystem && FileSystem->exists(name); };
    std::set<video::ITexture*> flipped;
    for (size_t i = 0; i < materials.size(); ++i) {
        const Material& m = materials[i];
        video::SMaterial& material = mesh->MeshBuffers[u32(i)]->material();
        video::ITexture* texture = nullptr;
        video::ITexture* lightMap = nullptr;
        if (m.TextureKind == 0) {
            if (m.Blend == 4)
                driver->setTextureFlag(video::ETCF_ALWAYS_32_BIT, true);
            if (!m.TextureName.empty()) {
                const core::stringc name(m.TextureName.c_str());
                const core::stringc base = FileSystem ? FileSystem->fileBaseName(name) : name;
                // The first name that exists wins: the stored name in the folder, its bare file
                // name there, then both without the folder. If none exists the material has no
                // texture.
                for (const core::stringc& candidate : {folder + name, folder + base, name, base})
                    if (exists(candidate)) {
                        texture = driver->findOrLoadTexture(candidate);
                        break;
                    }
            }
        } else if (m.TextureKind == 1) {
            const video::SColor colour(hexOf(m.TextureName));
            if (colour.alpha() != 255 && m.Blend == 4)
                driver->setTextureFlag(video::ETCF_ALWAYS_32_BIT, true);
            // A plain colour becomes a small texture of its own, so the layer is filled the same
            // way for both kinds.
            auto* image = new video::CImage(video::ECF_A8R8G8B8, core::size2du(8, 8));
            image->fill(colour);
            texture = driver->addTextureFromImage("", image);
            image->releaseReference();
        }
        if (m.LightMapKind == 0) {
            core::stringc name = folder;
            name.appendText(m.LightMapName.c_str());
            lightMap = driver->findOrLoadTexture(name);
        } else {
            material.Type = video::EMT_SOLID;
            material.Ambient = header.Ambient.getInterpolated(video::SColor(0xFF000000u), (100 - header.Shadow) / 100);
        }
        // Comes after the light-map choice and overrides its type: with blend 4 the alpha type is
        // used even if there is a light map, which still goes into layer 1.
        if (m.Blend == 4) {
            material.Type = video::EMT_TRANS_ALPHACH;
            material.Param1 = parameters ? parameters->fetchFloat("DMF_AlphaRef") : 0.0f;
        }
        // Older files store their images bottom row first; a texture two
        // materials share is turned once.
        if (header.Version < 1.1f)
            for (video::ITexture* t : {texture, lightMap})
                if (t && flipped.insert(t).second)
                    flipRows(t);
        material.setLayerTexture(0, texture);
        material.setLayerTexture(1, lightMap);
    }
    // Must stay last: removing empty buffers breaks the match between buffer and material numbers.
    return finish();
}

} // namespace ulx::scene
