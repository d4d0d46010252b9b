#pragma once
// Writes binary Ogre mesh and skeleton files for the loader tests, fuzz
// seeds and benchmarks, in either byte order: meshes of versions 1.30 to
// 1.41 with shared or own vertex data, 16- or 32-bit indices, any vertex
// elements, bone assignments and a skeleton link; skeletons with bones,
// parents, animations, tracks and key frames. The chunk writer is open, so
// tests can also put chunks where no exporter would.

#include "foundation/core/ulxTypes.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ulx::test::ogre {

class ChunkWriter
{
public:
    explicit ChunkWriter(bool swapped = false) : swapped(swapped) {}

    std::vector<u8> bytes;
    bool swapped;

    void put8(u32 v) { bytes.push_back(static_cast<u8>(v)); }
    void put16(u32 v) { putValue(v, 2); }
    void put32(u32 v) { putValue(v, 4); }
    void putFloat(f32 f)
    {
        u32 v;
        std::memcpy(&v, &f, 4);
        put32(v);
    }
    void putFloats(std::initializer_list<f32> fs)
    {
        for (f32 f : fs)
            putFloat(f);
    }
    void putLine(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back('\n');
    }
    // A chunk header whose length end() fills in.
    void begin(u16 id)
    {
        open.push_back(bytes.size());
        put16(id);
        put32(0);
    }
    void end()
    {
        const size_t at = open.back();
        open.pop_back();
        patch32(at + 2, static_cast<u32>(bytes.size() - at));
    }
    // A header with a length of our choosing.
    void header(u16 id, u32 length)
    {
        put16(id);
        put32(length);
    }
    void patch32(size_t at, u32 v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<size_t>(i)] = static_cast<u8>(v >> (swapped ? 8 * (3 - i) : 8 * i));
    }

private:
    void putValue(u32 v, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<u8>(v >> (swapped ? 8 * (size - 1 - i) : 8 * i)));
    }
    std::vector<size_t> open;
};

struct VertexElement
{
    u16 source = 0;
    u16 type = 2;
    u16 semantic = 1;
    // In bytes, as in the file.
    u16 offset = 0;
    u16 index = 0;
};

struct VertexBuffer
{
    u16 bind = 0;
    // In bytes, as in the file.
    u16 vertexSize = 0;
    std::vector<f32> data;
    u16 dataChunk = 0x5210;
};

struct Geometry
{
    u32 vertexCount = 0;
    std::vector<VertexElement> elements;
    std::vector<VertexBuffer> buffers;
};

struct Assignment
{
    u32 vertex = 0;
    u16 bone = 0;
    f32 weight = 1;
};

struct SubMesh
{
    std::string material = "Body";
    bool shared = false;
    std::vector<u32> indices;
    bool indices32 = false;
    Geometry geometry;
    std::optional<u16> operation = 4;
    std::vector<Assignment> assignments;
};

struct Mesh
{
    std::string version = "[MeshSerializer_v1.41]";
    bool swapped = false;
    std::optional<Geometry> shared;
    std::vector<SubMesh> subMeshes;
    std::string skeletonLink;
    std::vector<Assignment> meshAssignments;
    bool bounds = true;
};

// One interleaved buffer: position, then a normal when asked, then `uvSets`
// coordinate pairs; vertex v is at (v, 2v, 3v) + base, normal (0, 0, 1),
// coordinates (v / 10 + set, v / 20).
inline Geometry interleaved(u32 vertices, bool normals = true, u32 uvSets = 1, f32 base = 0)
{
    Geometry g;
    g.vertexCount = vertices;
    u16 offset = 0;
    g.elements.push_back({0, 2, 1, offset, 0});
    offset += 12;
    if (normals) {
        g.elements.push_back({0, 2, 4, offset, 0});
        offset += 12;
    }
    for (u32 s = 0; s < uvSets; ++s) {
        g.elements.push_back({0, 1, 7, offset, static_cast<u16>(s)});
        offset += 8;
    }
    VertexBuffer b;
    b.vertexSize = offset;
    for (u32 v = 0; v < vertices; ++v) {
        const f32 fv = static_cast<f32>(v);
        b.data.insert(b.data.end(), {base + fv, base + 2 * fv, base + 3 * fv});
        if (normals)
            b.data.insert(b.data.end(), {0, 0, 1});
        for (u32 s = 0; s < uvSets; ++s)
            b.data.insert(b.data.end(), {fv / 10 + static_cast<f32>(s), fv / 20});
    }
    g.buffers.push_back(b);
    return g;
}

// A triangle list over the vertices: (0, 1, 2), (1, 2, 3), ...
inline std::vector<u32> strip(u32 vertices)
{
    std::vector<u32> out;
    for (u32 v = 0; v + 2 < vertices; ++v)
        out.insert(out.end(), {v, v + 1, v + 2});
    return out;
}

inline void writeGeometry(ChunkWriter& w, const Geometry& g)
{
    w.begin(0x5000);
    w.put32(g.vertexCount);
    w.begin(0x5100);
    for (const VertexElement& e : g.elements) {
        w.begin(0x5110);
        w.put16(e.source);
        w.put16(e.type);
        w.put16(e.semantic);
        w.put16(e.offset);
        w.put16(e.index);
        w.end();
    }
    w.end();
    for (const VertexBuffer& b : g.buffers) {
        w.begin(0x5200);
        w.put16(b.bind);
        w.put16(b.vertexSize);
        w.begin(b.dataChunk);
        for (f32 f : b.data)
            w.putFloat(f);
        w.end();
        w.end();
    }
    w.end();
}

inline void writeAssignments(ChunkWriter& w, u16 id, const std::vector<Assignment>& list)
{
    for (const Assignment& a : list) {
        w.begin(id);
        w.put32(a.vertex);
        w.put16(a.bone);
        w.putFloat(a.weight);
        w.end();
    }
}

inline void writeSubMesh(ChunkWriter& w, const SubMesh& s)
{
    w.begin(0x4000);
    w.putLine(s.material);
    w.put8(s.shared ? 1 : 0);
    w.put32(static_cast<u32>(s.indices.size()));
    w.put8(s.indices32 ? 1 : 0);
    for (u32 i : s.indices) {
        if (s.indices32)
            w.put32(i);
        else
            w.put16(i);
    }
    if (!s.shared)
        writeGeometry(w, s.geometry);
    if (s.operation) {
        w.begin(0x4010);
        w.put16(*s.operation);
        w.end();
    }
    writeAssignments(w, 0x4100, s.assignments);
    w.end();
}

// The header and version line; the chunks follow.
inline void writeHeader(ChunkWriter& w, const std::string& version)
{
    w.put16(0x1000);
    w.putLine(version);
}

// The body of a mesh chunk: the chunks a writer puts in it.
inline void writeMeshBody(ChunkWriter& w, const Mesh& m)
{
    w.put8(m.skeletonLink.empty() ? 0 : 1);
    if (m.shared)
        writeGeometry(w, *m.shared);
    for (const SubMesh& s : m.subMeshes)
        writeSubMesh(w, s);
    if (!m.skeletonLink.empty()) {
        w.begin(0x6000);
        w.putLine(m.skeletonLink);
        w.end();
    }
    writeAssignments(w, 0x7000, m.meshAssignments);
    if (m.bounds) {
        w.begin(0x9000);
        w.putFloats({-1, -2, -3, 4, 5, 6, 7});
        w.end();
    }
}

inline std::vector<u8> write(const Mesh& m)
{
    ChunkWriter w(m.swapped);
    writeHeader(w, m.version);
    w.begin(0x3000);
    writeMeshBody(w, m);
    w.end();
    return w.bytes;
}

struct Quaternion
{
    f32 x = 0, y = 0, z = 0, w = 1;
};

struct Vector
{
    f32 x = 0, y = 0, z = 0;
};

struct Bone
{
    std::string name;
    u16 handle = 0;
    Vector position;
    Quaternion orientation;
    std::optional<Vector> scale;
};

struct Key
{
    f32 time = 0;
    Quaternion orientation;
    Vector position;
    std::optional<Vector> scale;
};

struct Track
{
    u16 bone = 0;
    std::vector<Key> keys;
};

struct Animation
{
    std::string name;
    f32 length = 1;
    std::vector<Track> tracks;
};

struct Skeleton
{
    std::string version = "[Serializer_v1.10]";
    bool swapped = false;
    std::vector<Bone> bones;
    // (child, parent) handles.
    std::vector<std::pair<u16, u16>> parents;
    std::vector<Animation> animations;
};

inline void writeBone(ChunkWriter& w, const Bone& b)
{
    w.begin(0x2000);
    w.putLine(b.name);
    w.put16(b.handle);
    w.putFloats({b.position.x, b.position.y, b.position.z});
    w.putFloats({b.orientation.x, b.orientation.y, b.orientation.z, b.orientation.w});
    if (b.scale)
        w.putFloats({b.scale->x, b.scale->y, b.scale->z});
    w.end();
}

inline void writeParent(ChunkWriter& w, u16 child, u16 parent)
{
    w.begin(0x3000);
    w.put16(child);
    w.put16(parent);
    w.end();
}

inline void writeKey(ChunkWriter& w, const Key& k)
{
    w.begin(0x4110);
    w.putFloat(k.time);
    w.putFloats({k.orientation.x, k.orientation.y, k.orientation.z, k.orientation.w});
    w.putFloats({k.position.x, k.position.y, k.position.z});
    if (k.scale)
        w.putFloats({k.scale->x, k.scale->y, k.scale->z});
    w.end();
}

inline void writeTrack(ChunkWriter& w, u16 bone)
{
    w.begin(0x4100);
    w.put16(bone);
    w.end();
}

// The animation chunk alone; its tracks and keys follow it.
inline void writeAnimationHeader(ChunkWriter& w, const std::string& name, f32 length)
{
    w.begin(0x4000);
    w.putLine(name);
    w.putFloat(length);
    w.end();
}

inline std::vector<u8> write(const Skeleton& s)
{
    ChunkWriter w(s.swapped);
    w.put16(0x1000);
    w.putLine(s.version);
    for (const Bone& b : s.bones)
        writeBone(w, b);
    for (const auto& [child, parent] : s.parents)
        writeParent(w, child, parent);
    for (const Animation& a : s.animations) {
        writeAnimationHeader(w, a.name, a.length);
        for (const Track& t : a.tracks) {
            writeTrack(w, t.bone);
            for (const Key& k : t.keys)
                writeKey(w, k);
        }
    }
    return w.bytes;
}

// Two bones, the second a child of the first, and one animation of 1 s
// with keys for both.
inline Skeleton twoBones(bool swapped = false)
{
    Skeleton s;
    s.swapped = swapped;
    s.bones = {Bone{"root", 0, {0, 0, 0}, {}, std::nullopt}, Bone{"arm", 1, {1, 2, 3}, {}, Vector{2, 3, 4}}};
    s.parents = {{1, 0}};
    Animation a{"wave", 1, {}};
    a.tracks.push_back(Track{0, {Key{0, {}, {}, std::nullopt}, Key{0.4f, {}, {0, 1, 0}, std::nullopt}}});
    a.tracks.push_back(Track{1, {Key{0.2f, {}, {1, 0, 0}, Vector{1, 1, 1}}}});
    s.animations.push_back(a);
    return s;
}

} // namespace ulx::test::ogre
