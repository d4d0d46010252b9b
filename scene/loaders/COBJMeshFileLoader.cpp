/*
 * Turns OBJ text into a static mesh with buffers per material and group. createMesh reads the file
 * into memory and walks it line by line, filling the position, normal and coordinate lists, while
 * readMaterialFile adds material records and readFace puts triangles into the current record's
 * buffer. Order matters: a face can use list entries and materials only if they were read before
 * it. What is gathered lives in one SLoad on the stack of createMesh. At the end the filled
 * buffers get boxes, missing normals and, for parallax materials, tangents.
 */
#include "scene/loaders/COBJMeshFileLoader.h"

#include "foundation/core/parseFloat.h"
#include "foundation/io/IAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "scene/CMeshBuffer.h"
#include "scene/IMeshManipulator.h"
#include "scene/ISceneManager.h"
#include "scene/SAnimatedMesh.h"
#include "scene/SMesh.h"
#include "scene/loaders/MeshFileInput.h"
#include "video/IVideoDriver.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ulx::scene {

namespace {

using Buffer = CMeshBuffer<video::S3DVertex>;

// 16-bit indices reach this many vertices.
constexpr u32 vertexLimit = 65536;
// The tangent copy gives each triangle three vertices of its own.
constexpr u32 tangentTriangleLimit = vertexLimit / 3;

// Word copy capacities.
constexpr u32 nameCapacity = 512;
// The capacities count the closing zero, so 16 leaves 15 characters of a number. One passed to
// wordValue must not exceed nameCapacity, the size of its buffer.
constexpr u32 componentCapacity = 256;
constexpr u32 mtlNumberCapacity = 16;
constexpr u32 onOffCapacity = 8;
constexpr u32 cornerFieldLength = 15;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The scanner: every step is bounded by the end of the text.
struct Text
{
    // One past the last character. The file bytes get no closing zero, so this pointer is what
    // stops the loops.
    const char* End;

    // With acrossLines false the walk stops at '\n' but passes '\r', so a line ending in "\r\n"
    // still holds it back from the next one.
    const char* skipBlanks(const char* p, bool acrossLines) const
    {
        while (p < End && isBlank(*p) && (acrossLines || *p != '\n'))
            ++p;
        return p;
    }
    // Leaves the word p stands in, then the blanks behind it. When p is already on a blank, only
    // blanks are passed.
    const char* nextWord(const char* p, bool acrossLines) const
    {
        while (p < End && !isBlank(*p))
            ++p;
        return skipBlanks(p, acrossLines);
    }
    const char* nextLine(const char* p) const
    {
        while (p < End && *p != '\n' && *p != '\r')
            ++p;
        return skipBlanks(p, true);
    }
    const char* lineEnd(const char* p) const
    {
        while (p < End && *p != '\n' && *p != '\r')
            ++p;
        return p;
    }
    // The word at p, at most capacity - 1 characters, zero-terminated.
    u32 copyWord(char* out, const char* p, u32 capacity) const
    {
        // The length is 0 at End, on a blank and on a zero byte. Characters beyond the capacity
        // are dropped from the copy, yet nextWord still passes the whole word.
        u32 n = 0;
        while (p + n < End && !isBlank(p[n]) && p[n] != 0 && n + 1 < capacity) {
            out[n] = p[n];
            ++n;
        }
        out[n] = 0;
        return n;
    }
    bool startsWith(const char* p, const char* prefix) const
    {
        const std::size_t n = std::strlen(prefix);
        return static_cast<std::size_t>(End - p) >= n && std::memcmp(p, prefix, n) == 0;
    }
};

f32 wordValue(const Text& text, const char* p, u32 capacity)
{
    char word[nameCapacity];
    text.copyWord(word, p, capacity);
    f32 value = 0;
    core::parseFloat(word, value);
    return value;
}

// trunc(v × 255) with its low 8 bits kept; values past any integer give 0.
u32 channel(f32 v)
{
    // For example 0.5 gives 127 and 1.0 gives 255, while 2.0 gives 510, whose low byte is 254. The
    // range test must precede the cast, because converting a value beyond the range of s64 is
    // undefined.
    const f64 scaled = static_cast<f64>(v) * 255.0;
    if (!std::isfinite(scaled) || scaled >= 9.0e18 || scaled <= -9.0e18)
        return 0;
    return static_cast<u32>(static_cast<s64>(scaled) & 0xFF);
}

// A vertex key for sharing: the exact bytes of position, normal, colour and
// coordinates, with -0 taken as 0. Corners of one file take their values
// from the same lists, so equal corners have equal bytes.
struct VertexKey
{
    f32 Values[8];
    u32 Colour;

    bool operator==(const VertexKey& other) const
    {
        // Comparing bytes agrees with the hash, which also works on bits, and lets a NaN equal
        // itself; with == on floats such a vertex would never be found again.
        return Colour == other.Colour && std::memcmp(Values, other.Values, sizeof(Values)) == 0;
    }
};

struct VertexKeyHash
{
    std::size_t operator()(const VertexKey& key) const
    {
        u64 h = 1469598103934665603ull ^ key.Colour;
        for (f32 v : key.Values) {
            u32 bits;
            std::memcpy(&bits, &v, sizeof(bits));
            h = (h ^ bits) * 1099511628211ull;
        }
        return static_cast<std::size_t>(h);
    }
};

VertexKey keyOf(const video::S3DVertex& v)
{
    const f32 values[8] = {v.position.X, v.position.Y, v.position.Z, v.normal.X,
                           v.normal.Y,   v.normal.Z,   v.texCoords.X, v.texCoords.Y};
    VertexKey key;
    // A zero X is negated on reading and becomes -0, which equals 0 but has other bits. Without
    // this step the two would give different keys and separate vertices.
    for (u32 i = 0; i < 8; ++i)
        key.Values[i] = values[i] == 0.0f ? 0.0f : values[i];
    key.Colour = v.color.color;
    return key;
}

video::SColor colourOf(f32 r, f32 g, f32 b)
{
    // Truncates without clamping, so the parts must lie between 0 and 1: 0.2 gives 51 and 0.8
    // gives 204.
    return video::SColor(255, static_cast<u32>(r * 255.0f), static_cast<u32>(g * 255.0f),
                         static_cast<u32>(b * 255.0f));
}

// The buffer's triangles [first, first + count) as a buffer of their own,
// holding only the vertices they use (one reference).
Buffer* trianglesOf(const Buffer& source, u32 first, u32 count)
{
    // Vertices are numbered in order of first use. A 16-bit source index has at most 65536
    // different values, so a new number fits u16 as well.
    auto* out = new Buffer();
    out->Material = source.Material;
    std::unordered_map<u16, u16> remap;
    for (u32 i = 3 * first; i < 3 * (first + count); ++i) {
        const u16 index = source.Indices[i];
        auto found = remap.find(index);
        if (found == remap.end()) {
            found = remap.emplace(index, static_cast<u16>(out->Vertices.size())).first;
            out->Vertices.append(source.Vertices[index]);
        }
        out->Indices.append(found->second);
    }
    out->recalculateBoundingBox();
    return out;
}

} // namespace

// One material in one group, with the buffers its faces go to. The record holds one reference to
// each of these buffers until its destructor runs; a mesh that keeps a buffer needs its own.
struct COBJMeshFileLoader::SObjMtl
{
    // The buffer faces go to; earlier buffers of this record that reached
    // the 16-bit vertex limit are in Full.
    Buffer* Current = nullptr;
    std::vector<Buffer*> Full;
    // Maps a vertex to its index in Current, so it must not keep entries for buffers that moved to
    // Full.
    std::unordered_map<VertexKey, u32, VertexKeyHash> VertexMap;
    core::stringc Name;
    core::stringc Group;
    f32 Bumpiness = 1.0f;
    u8 Illumination = 0;
    // Set by a single corner without a normal; createMesh then recalculates the normals of all the
    // record's buffers, including those that came from the file.
    bool RecalculateNormals = false;

    SObjMtl() : Current(new Buffer())
    {
        // What a record shows when its material file gives no colours, and what the unnamed first
        // record of createMesh uses.
        video::SMaterial& m = Current->Material;
        m.Shininess = 0.0f;
        m.Ambient = colourOf(0.2f, 0.2f, 0.2f);
        m.Diffuse = colourOf(0.8f, 0.8f, 0.8f);
        m.Specular = colourOf(1.0f, 1.0f, 1.0f);
    }
    // A record of the same material for another group, without vertices.
    explicit SObjMtl(const SObjMtl& other)
        : Current(new Buffer()), Name(other.Name), Group(other.Group), Bumpiness(other.Bumpiness),
          Illumination(other.Illumination)
    {
        // Takes the material as it stands at this moment. RecalculateNormals and VertexMap start
        // afresh, since they describe vertices the new record does not have.
        Current->Material = other.Current->Material;
    }
    // A memberwise assignment would leave two records releasing the same buffers.
    SObjMtl& operator=(const SObjMtl&) = delete;
    ~SObjMtl()
    {
        for (Buffer* b : Full)
            b->releaseReference();
        Current->releaseReference();
    }

    video::SMaterial& material() { return Current->Material; }

    // Makes room for `corners` more vertices: a buffer that could not index
    // them is set aside and a new one of the same material takes over.
    void makeRoomFor(u32 corners)
    {
        // Counts every corner as a new vertex, even if it may turn out to be shared. With 65533
        // vertices a triangle still fits, its last index being 65535; with 65534 a new buffer
        // starts. Deciding before the face is added keeps its corners in one buffer.
        if (Current->Vertices.size() + corners <= vertexLimit)
            return;
        auto* next = new Buffer();
        next->Material = Current->Material;
        // Hands the reference over from Current to Full, so no count changes.
        Full.push_back(Current);
        Current = next;
        VertexMap.clear();
    }
};

struct COBJMeshFileLoader::SLoad
{
    COBJMeshFileLoader& Loader;
    const char* FileName;
    // Ends with a slash, so a name from the file can be appended directly.
    core::stringc Folder;
    // Held by pointer so that a record keeps its address when the list grows: createMesh holds a
    // raw pointer to the current one while more are added.
    std::vector<std::unique_ptr<SObjMtl>> Materials;
    std::vector<core::vector3df> Positions;
    std::vector<core::vector3df> Normals;
    std::vector<core::vector2df> TexCoords;
    bool SkippedFaceLogged = false;

    // Looks for the exact name and group first. Failing that, it copies the ungrouped record of
    // that name, which is what readMaterialFile produces: with "wood" read and group "door", the
    // first request adds wood/door and later ones return it. Null means there is no ungrouped
    // record to copy either.
    SObjMtl* find(const core::stringc& name, const core::stringc& group)
    {
        SObjMtl* ungrouped = nullptr;
        for (const auto& m : Materials) {
            if (m->Name != name)
                continue;
            if (m->Group == group)
                return m.get();
            if (m->Group.empty())
                ungrouped = m.get();
        }
        if (!ungrouped)
            return nullptr;
        auto copy = std::make_unique<SObjMtl>(*ungrouped);
        copy->Group = group;
        Materials.push_back(std::move(copy));
        return Materials.back().get();
    }

    void readFace(const Text& text, const char* p, SObjMtl& material);
    void readMaterialFile(const char* name);
    void readTextureMap(const Text& text, const char* p, SObjMtl& material);
};

namespace {

// Corner fields (position, texture, normal) as 0-based indices, -1 for none.
void readCorner(const char* word, s32 lists[3], const u32 sizes[3])
{
    for (u32 i = 0; i < 3; ++i)
        lists[i] = -1;
    char number[cornerFieldLength + 1];
    u32 length = 0;
    u32 field = 0;
    const char* p = word;
    while (isBlank(*p))
        ++p;
    for (;; ++p) {
        const char c = *p;
        if ((c >= '0' && c <= '9') || c == '-') {
            if (length < cornerFieldLength)
                number[length++] = c;
            continue;
        }
        if (c != '/' && c != ' ' && c != 0)
            continue;
        number[length] = 0;
        s32 value = 0;
        core::parseInt(number, value);
        // A negative number counts back from the entries read so far: with 8 positions, -1 gives
        // 7, the newest. A positive one counts from 1, so 5 gives 4, and 0 gives -1, the mark of
        // no field. The sums run in 64 bits so that extreme numbers do not overflow there.
        if (length > 0 && number[0] == '-')
            lists[field] = static_cast<s32>(static_cast<s64>(sizes[field]) + value);
        else
            lists[field] = static_cast<s32>(static_cast<s64>(value) - 1);
        length = 0;
        if (c != '/')
            break;
        // Wrapping keeps the index inside lists when a word has more than two slashes; a fourth
        // field is then taken as a position again.
        field = (field + 1) % 3;
    }
    // After such a wrap the later fields still hold values from the first round.
    for (u32 i = field + 1; i < 3; ++i)
        lists[i] = -1;
}

} // namespace

// Reads the corners of the line before touching the buffer, so a rejected face leaves no vertices
// behind. The corners then become shared vertices and the polygon is cut into triangles.
void COBJMeshFileLoader::SLoad::readFace(const Text& text, const char* p, SObjMtl& material)
{
    const char* end = text.lineEnd(p);
    // A scanner that ends at the line break keeps the corner loop out of the next line.
    const Text line{end};
    p = line.nextWord(p, false);
    struct Corner
    {
        s32 Position, Texture, Normal;
    };
    std::vector<Corner> corners;
    corners.reserve(32);
    // In the order of a corner's fields, because readCorner pairs them by index. Note that texture
    // coordinates come before normals.
    const u32 sizes[3] = {static_cast<u32>(Positions.size()), static_cast<u32>(TexCoords.size()),
                          static_cast<u32>(Normals.size())};
    bool inside = true;
    char word[nameCapacity];
    while (p < end) {
        if (line.copyWord(word, p, nameCapacity) > 0) {
            s32 fields[3];
            readCorner(word, fields, sizes);
            const bool position = fields[0] >= 0 && static_cast<u32>(fields[0]) < sizes[0];
            const bool texture = fields[1] == -1 || (fields[1] >= 0 && static_cast<u32>(fields[1]) < sizes[1]);
            inside = inside && position && texture;
            corners.push_back({fields[0], fields[1], fields[2]});
        }
        p = line.nextWord(p, false);
        // copyWord finds nothing at a zero byte; stepping over it lets the word behind it be read.
        if (p < end && *p == 0)
            ++p;
    }
    // A corner outside the lists read so far names nothing: the face goes.
    if (!inside) {
        if (!SkippedFaceLogged) {
            SkippedFaceLogged = true;
            os::logMessageWithHint("OBJ loader: faces naming a vertex, texture coordinate or normal not read "
                                   "before them are skipped",
                                   FileName, ELL_WARNING);
        }
        return;
    }
    if (corners.size() < 3)
        return;
    // Has to run before the buffer is taken, because it may replace Current.
    material.makeRoomFor(static_cast<u32>(corners.size()));
    Buffer& buffer = *material.Current;

    std::vector<u32> indices;
    indices.reserve(corners.size());
    video::S3DVertex v;
    // The colour is stored in the vertices and is part of their key, so later changes to the
    // material's diffuse colour do not reach faces already read.
    v.color = buffer.Material.Diffuse;
    for (const Corner& c : corners) {
        v.position = Positions[static_cast<u32>(c.Position)];
        v.texCoords = c.Texture == -1 ? core::vector2df(0, 0) : TexCoords[static_cast<u32>(c.Texture)];
        if (c.Normal == -1) {
            // The zero normal lasts until createMesh recalculates; without a mesh manipulator it
            // stays.
            v.normal.set(0, 0, 0);
            material.RecalculateNormals = true;
        } else if (c.Normal >= 0 && static_cast<u32>(c.Normal) < Normals.size()) {
            v.normal = Normals[static_cast<u32>(c.Normal)];
        }
        // The vertex count is the index a new vertex is about to get. If the key is already there,
        // emplace changes nothing and returns the earlier index.
        const auto [at, added] = material.VertexMap.emplace(keyOf(v), buffer.Vertices.size());
        if (added)
            buffer.Vertices.append(v);
        indices.push_back(at->second);
    }
    // A fan around corner 0, which covers convex faces: a quad 0 1 2 3 gives the triangles 2 1 0
    // and 3 2 0, each running against the corner order of the file. A face of n corners gives n -
    // 2 triangles.
    for (std::size_t i = 1; i + 1 < indices.size(); ++i) {
        buffer.Indices.append(static_cast<u16>(indices[i + 1]));
        buffer.Indices.append(static_cast<u16>(indices[i]));
        buffer.Indices.append(static_cast<u16>(indices[0]));
    }
}

// Takes the kind of map from the keyword, passes the options and loads the texture named by the
// word after them. Without a name, a driver or a loaded texture, the layers and the material type
// stay as they are.
void COBJMeshFileLoader::SLoad::readTextureMap(const Text& text, const char* p, SObjMtl& material)
{
    // Keywords that fail the tests below, map_Kd among them, count as diffuse maps.
    enum { Diffuse, Bump, Opacity, Reflection } kind = Diffuse;
    if (text.startsWith(p, "map_bump") || text.startsWith(p, "bump"))
        kind = Bump;
    else if (text.startsWith(p, "map_d"))
        kind = Opacity;
    else if (text.startsWith(p, "map_refl"))
        kind = Reflection;

    const Text line{text.lineEnd(p)};
    video::SMaterial& m = material.material();
    bool clamp = false;
    char word[nameCapacity];
    p = line.nextWord(p, false);
    line.copyWord(word, p, nameCapacity);
    auto startsWithDigit = [&](const char* at) { return at < line.End && *at >= '0' && *at <= '9'; };
    // Passes the option word itself, then n values.
    auto skipValues = [&](u32 n) {
        p = line.nextWord(p, false);
        for (u32 i = 0; i < n; ++i)
            p = line.nextWord(p, false);
    };
    // Each branch moves at least one word on, and at the end of the line the copied word is empty,
    // which ends the loop. The tests go by prefix, so -texres and -type must come before -t, whose
    // branch could pass a file name beginning with a digit as one more value.
    while (word[0] == '-') {
        const char* option = word;
        if (std::strncmp(option, "-bm", 3) == 0) {
            p = line.nextWord(p, false);
            m.Param1 = wordValue(line, p, mtlNumberCapacity);
            p = line.nextWord(p, false);
        } else if (std::strncmp(option, "-blendu", 7) == 0 || std::strncmp(option, "-blendv", 7) == 0 ||
                   std::strncmp(option, "-cc", 3) == 0 || std::strncmp(option, "-texres", 7) == 0 ||
                   std::strncmp(option, "-type", 5) == 0) {
            skipValues(1);
        } else if (std::strncmp(option, "-clamp", 6) == 0) {
            p = line.nextWord(p, false);
            char value[onOffCapacity];
            line.copyWord(value, p, onOffCapacity);
            // Anything but "off" turns clamping on, even a missing value.
            clamp = std::strcmp(value, "off") != 0;
            p = line.nextWord(p, false);
        } else if (std::strncmp(option, "-mm", 3) == 0) {
            skipValues(2);
        } else if (std::strncmp(option, "-o", 2) == 0 || std::strncmp(option, "-s", 2) == 0 ||
                   std::strncmp(option, "-t", 2) == 0) {
            // These options take one to three values. The first is passed unseen, the others only
            // if they begin with a digit, so that the walk stops at a file name such as rock.png.
            skipValues(1);
            if (startsWithDigit(p)) {
                p = line.nextWord(p, false);
                if (startsWithDigit(p))
                    p = line.nextWord(p, false);
            }
        } else {
            p = line.nextWord(p, false);
        }
        line.copyWord(word, p, nameCapacity);
    }
    // A bump line may carry a bare number before the file name, which has to be passed to reach
    // the name.
    if (kind == Bump && word[0] >= '0' && word[0] <= '9') {
        m.Param1 = wordValue(line, p, mtlNumberCapacity);
        p = line.nextWord(p, false);
        line.copyWord(word, p, nameCapacity);
    }
    // Stands before the returns below, so clamping is set even when no texture can be loaded.
    if (clamp)
        for (video::SMaterialLayer& layer : m.Layers)
            layer.TextureWrap = video::ETW_CLAMP;
    if (!word[0])
        return;
    for (char* c = word; *c; ++c)
        if (*c == '\\')
            *c = '/';

    video::IVideoDriver* driver = Loader.SceneManager ? Loader.SceneManager->videoDriver() : nullptr;
    if (!driver)
        return;
    video::ITexture* texture = nullptr;
    // A name that exists as written wins over the same name in the OBJ file's folder.
    if (Loader.FileSystem->exists(word))
        texture = driver->findOrLoadTexture(word);
    else
        texture = driver->findOrLoadTexture((Folder + word).c_str());
    if (!texture)
        return;
    // Later lines replace earlier ones: diffuse and opacity maps share layer 0, and a bump or
    // opacity map overwrites the material type set before it.
    switch (kind) {
    case Diffuse:
        m.setLayerTexture(0, texture);
        break;
    case Bump:
        driver->convertToNormalMap(texture, 6.0f);
        m.setLayerTexture(1, texture);
        // createMesh tests for this type to decide which buffers need tangents.
        m.Type = video::EMT_PARALLAXMAP_SOLID;
        m.Param1 = 0.035f;
        break;
    case Opacity:
        m.setLayerTexture(0, texture);
        m.Type = video::EMT_TRANS_ADD;
        break;
    case Reflection:
        break;
    }
    // White keeps the texture untinted, since readFace copies this colour into the vertices. Alpha
    // is left alone because a d or Tf line may have set it.
    m.Diffuse.setRed(255);
    m.Diffuse.setGreen(255);
    m.Diffuse.setBlue(255);
}

// Adds ungrouped records to Materials. A file that cannot be opened or read adds nothing; names
// that find does not know then leave the material in use unchanged.
void COBJMeshFileLoader::SLoad::readMaterialFile(const char* name)
{
    io::IFileSystem* files = Loader.FileSystem;
    io::IReadFile* file = files->exists(name) ? files->createReadFile(name)
                                               : files->createReadFile((Folder + name).c_str());
    if (!file)
        return;
    const s32 size = file->size();
    std::vector<char> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    const s32 got = size > 0 ? file->read(bytes.data(), size) : 0;
    file->releaseReference();
    if (got <= 0)
        return;
    const Text text{bytes.data() + got};
    std::unique_ptr<SObjMtl> current;
    char word[nameCapacity];
    for (const char* p = bytes.data(); p < text.End; p = text.nextLine(p)) {
        // A record is stored when the next one begins. Lines ahead of the first have no record to
        // go to and are passed over.
        if (*p == 'n') {
            if (current)
                Materials.push_back(std::move(current));
            current = std::make_unique<SObjMtl>();
            const char* at = text.nextWord(p, false);
            text.copyWord(word, at, nameCapacity);
            current->Name = word;
            continue;
        }
        if (!current)
            continue;
        video::SMaterial& m = current->material();
        const char second = p + 1 < text.End ? p[1] : 0;
        switch (*p) {
        case 'K': {
            video::SColor* colour = second == 'a'   ? &m.Ambient
                                    : second == 'd' ? &m.Diffuse
                                    : second == 's' ? &m.Specular
                                    : second == 'e' ? &m.Emissive
                                                    : nullptr;
            if (!colour)
                break;
            // Makes the colour opaque, so between a Kd and a d line the later one decides the
            // diffuse alpha.
            colour->setAlpha(255);
            const char* at = p;
            u32 channels[3];
            for (u32& c : channels) {
                at = text.nextWord(at, false);
                c = channel(wordValue(text, at, componentCapacity));
            }
            colour->setRed(channels[0]);
            colour->setGreen(channels[1]);
            colour->setBlue(channels[2]);
            break;
        }
        case 'N':
            // Scales the range 0 to 1000 down to 0 to 128; 500 gives 64.
            if (second == 's')
                m.Shininess = wordValue(text, text.nextWord(p, false), mtlNumberCapacity) * 0.128f;
            break;
        case 'd':
        case 'T': {
            // A d line gives the opacity directly, Tf the mean of its three parts, and other T
            // lines change nothing. With d 0.5 the alpha becomes 127 and blending by vertex alpha
            // is chosen; from 1 upwards the type stays as it was.
            f32 v = 0;
            if (*p == 'd') {
                v = wordValue(text, text.nextWord(p, false), mtlNumberCapacity);
            } else if (second == 'f') {
                const char* at = p;
                f32 sum = 0;
                for (u32 i = 0; i < 3; ++i) {
                    at = text.nextWord(at, false);
                    sum += wordValue(text, at, mtlNumberCapacity);
                }
                v = sum / 3.0f;
            } else {
                break;
            }
            m.Diffuse.setAlpha(channel(v));
            if (v < 1.0f)
                m.Type = video::EMT_TRANS_VERTEX_ALPHA;
            break;
        }
        case 'i': {
            char number[mtlNumberCapacity];
            text.copyWord(number, text.nextWord(p, false), mtlNumberCapacity);
            current->Illumination = static_cast<u8>(std::strtol(number, nullptr, 10) & 0xFF);
            break;
        }
        case 'b':
        case 'm':
            readTextureMap(text, p, *current);
            break;
        default:
            break;
        }
    }
    // The last record has no successor whose start would store it.
    if (current)
        Materials.push_back(std::move(current));
}

// The file system is referenced here and released in the destructor; the scene manager is borrowed
// and may be null, which leaves the mesh without textures and recalculated normals.
COBJMeshFileLoader::COBJMeshFileLoader(ISceneManager* sceneManager, io::IFileSystem* fileSystem)
    : SceneManager(sceneManager), FileSystem(fileSystem)
{
    setDebugName("COBJMeshFileLoader");
    if (FileSystem)
        FileSystem->addReference();
}

COBJMeshFileLoader::~COBJMeshFileLoader()
{
    if (FileSystem)
        FileSystem->releaseReference();
}

bool COBJMeshFileLoader::isALoadableFileExtension(const char* fileName) const
{
    return meshfile::nameContains(fileName, ".obj");
}

// The result carries one reference for the caller. Null comes back without a file or file system,
// for an empty or unreadable file, and for text that yields no triangle.
IAnimatedMesh* COBJMeshFileLoader::createMesh(io::IReadFile* file)
{
    if (!file || !FileSystem)
        return nullptr;
    const s32 size = file->size();
    if (size <= 0)
        return nullptr;
    std::vector<char> bytes(static_cast<std::size_t>(size));
    const s32 got = file->read(bytes.data(), size);
    if (got <= 0)
        return nullptr;

    SLoad load{*this, file->fileName(), {}, {}, {}, {}, {}};
    load.Folder = FileSystem->fileDirectory(file->fileName());
    load.Folder.appendText("/");
    // Takes the faces that come before the first known material.
    load.Materials.push_back(std::make_unique<SObjMtl>());
    SObjMtl* current = load.Materials.back().get();
    io::IAttributes* parameters = SceneManager ? SceneManager->parameters() : nullptr;
    // Groups count unless the parameter is set. With groups off, group stays empty and find
    // returns the ungrouped record itself, so a material's faces gather in one record.
    const bool groups = !(parameters && parameters->fetchBool("OBJ_IgnoreGroups"));
    core::stringc group;

    const Text text{bytes.data() + got};
    char word[nameCapacity];
    for (const char* p = bytes.data(); p < text.End; p = text.nextLine(p)) {
        const char second = p + 1 < text.End ? p[1] : 0;
        switch (*p) {
        case 'v': {
            if (second != ' ' && second != 'n' && second != 't')
                break;
            const char* at = p;
            f32 values[3] = {0, 0, 0};
            for (u32 i = 0; i < (second == 't' ? 2u : 3u); ++i) {
                at = text.nextWord(at, false);
                values[i] = wordValue(text, at, componentCapacity);
            }
            // Negating X in positions and normals alike mirrors the model; changing just one of
            // them would turn the normals away from the surface. The second texture coordinate is
            // flipped, so 0.25 becomes 0.75.
            if (second == ' ')
                load.Positions.emplace_back(-values[0], values[1], values[2]);
            else if (second == 'n')
                load.Normals.emplace_back(-values[0], values[1], values[2]);
            else
                load.TexCoords.emplace_back(values[0], 1.0f - values[1]);
            break;
        }
        case 'f':
            load.readFace(text, p, *current);
            break;
        case 'g':
            // The group takes effect at the next u line: current is not changed here, so faces go
            // on into the present record until then.
            text.copyWord(word, text.nextWord(p, false), nameCapacity);
            if (groups)
                group = word[0] ? word : "default";
            break;
        case 'm':
            text.copyWord(word, text.nextWord(p, false), nameCapacity);
            load.readMaterialFile(word);
            break;
        case 'u': {
            text.copyWord(word, text.nextWord(p, false), nameCapacity);
            if (SObjMtl* found = load.find(core::stringc(word), group))
                current = found;
            break;
        }
        default:
            // Smoothing groups, comments, object names and lines change
            // nothing.
            break;
        }
    }

    auto* mesh = new SMesh();
    IMeshManipulator* manipulator = SceneManager ? SceneManager->meshManipulator() : nullptr;
    auto add = [&](Buffer* buffer, const SObjMtl& record) {
        if (buffer->Indices.empty())
            return;
        buffer->recalculateBoundingBox();
        // Must come before the split below, because trianglesOf copies the normals along with the
        // vertices.
        if (record.RecalculateNormals && manipulator)
            manipulator->recalculateBufferNormals(buffer, false, false);
        if (buffer->Material.Type != video::EMT_PARALLAXMAP_SOLID || !manipulator) {
            mesh->addMeshBuffer(buffer);
            return;
        }
        // Pieces small enough that the tangent copy's unshared vertices
        // stay within 16-bit indices.
        const u32 triangles = buffer->Indices.size() / 3;
        // For example 50000 triangles give pieces of 21845, 21845 and 6310; the largest needs
        // 65535 unshared vertices.
        for (u32 first = 0; first < triangles; first += tangentTriangleLimit) {
            const u32 count = std::min(tangentTriangleLimit, triangles - first);
            Buffer* piece = trianglesOf(*buffer, first, count);
            // createTangentMesh works on a whole mesh, hence this wrapper around one piece. The
            // wrapper keeps its own reference to the piece, so the local one can go at once.
            auto* single = new SMesh();
            single->addMeshBuffer(piece);
            piece->releaseReference();
            if (SMesh* tangents = manipulator->createTangentMesh(single, false, false, false)) {
                if (tangents->meshBufferCount() > 0)
                    mesh->addMeshBuffer(tangents->meshBuffer(0));
                tangents->releaseReference();
            }
            single->releaseReference();
        }
    };
    // Full buffers go first, which keeps a record's triangles in the order they were read.
    for (const auto& record : load.Materials) {
        for (Buffer* full : record->Full)
            add(full, *record);
        add(record->Current, *record);
    }

    IAnimatedMesh* result = nullptr;
    if (mesh->meshBufferCount() > 0) {
        mesh->recalculateBoundingBox();
        auto* animated = new SAnimatedMesh(mesh, EAMT_OBJ);
        animated->recalculateBoundingBox();
        result = animated;
    }
    // The animated mesh holds its own reference by now; if no buffer was added, this release frees
    // the empty mesh.
    mesh->releaseReference();
    return result;
}

} // namespace ulx::scene
