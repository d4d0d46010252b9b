#include "scene/CMeshManipulator.h"

#include "foundation/core/plane3d.h"
#include "foundation/os/ulxOs.h"
#include "scene/CMeshBuffer.h"
#include "scene/IAnimatedMesh.h"
#include "scene/SAnimatedMesh.h"
#include "scene/SMesh.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ulx::scene {

using video::S3DVertex;
using video::S3DVertex2TCoords;
using video::S3DVertexTangents;

namespace {

// Calls f(vertices, count) with the buffer's vertices as their own record
// type; false for an unknown vertex kind.
template <class F>
bool withVertices(IMeshBuffer* buffer, F&& f)
{
    switch (buffer->vertexType()) {
    case video::EVT_STANDARD:
        f(static_cast<S3DVertex*>(buffer->vertices()), buffer->vertexCount());
        return true;
    case video::EVT_2TCOORDS:
        f(static_cast<S3DVertex2TCoords*>(buffer->vertices()), buffer->vertexCount());
        return true;
    case video::EVT_TANGENTS:
        f(static_cast<S3DVertexTangents*>(buffer->vertices()), buffer->vertexCount());
        return true;
    }
    return false;
}

template <class F>
void forEachBuffer(IMesh* mesh, F&& f)
{
    if (!mesh)
        return;
    const u32 n = mesh->meshBufferCount();
    for (u32 i = 0; i < n; ++i)
        if (IMeshBuffer* b = mesh->meshBuffer(i))
            f(b);
}

// A triangle naming a vertex the buffer does not have is left alone: meshes
// from files may carry such indices.
inline bool validTriangle(const u16* t, u32 vertexCount)
{
    return t[0] < vertexCount && t[1] < vertexCount && t[2] < vertexCount;
}

core::vector3df faceNormal(const core::vector3df& a, const core::vector3df& b, const core::vector3df& c)
{
    return core::plane3df().setFromPoints(a, b, c).Normal;
}

// The mesh box from its buffers; (-1, -1, -1)-(1, 1, 1) without buffers.
void unionOfBufferBoxes(IMesh* mesh)
{
    core::aabbox3df box(-1, -1, -1, 1, 1, 1);
    const u32 n = mesh->meshBufferCount();
    for (u32 i = 0; i < n; ++i) {
        if (i == 0)
            box = mesh->meshBuffer(i)->boundingBox();
        else
            box.includeBox(mesh->meshBuffer(i)->boundingBox());
    }
    mesh->setBoundingBox(box);
}

template <class T>
void boxOfPositions(IMeshBuffer* buffer, const T* v, u32 count)
{
    core::aabbox3df box(v[0].position);
    for (u32 i = 1; i < count; ++i)
        box.includePoint(v[i].position);
    buffer->setBoundingBox(box);
}

template <class T>
void recalculateNormalsOf(T* v, u32 vertexCount, const u16* indices, u32 indexCount, bool smooth,
                          bool angleWeighted)
{
    const u32 triangles = indexCount / 3;
    if (!smooth) {
        for (u32 t = 0; t < triangles; ++t) {
            const u16* tri = indices + 3 * t;
            if (!validTriangle(tri, vertexCount))
                continue;
            const core::vector3df n = faceNormal(v[tri[0]].position, v[tri[1]].position, v[tri[2]].position);
            v[tri[0]].normal = n;
            v[tri[1]].normal = n;
            v[tri[2]].normal = n;
        }
        return;
    }
    for (u32 i = 0; i < vertexCount; ++i)
        v[i].normal.set(0, 0, 0);
    for (u32 t = 0; t < triangles; ++t) {
        const u16* tri = indices + 3 * t;
        if (!validTriangle(tri, vertexCount))
            continue;
        const core::vector3df& p0 = v[tri[0]].position;
        const core::vector3df& p1 = v[tri[1]].position;
        const core::vector3df& p2 = v[tri[2]].position;
        const core::vector3df n = faceNormal(p0, p1, p2);
        // Each corner is weighted by its own angle.
        const core::vector3df w = angleWeighted ? triangleCornerAngles(p0, p1, p2) : core::vector3df(1, 1, 1);
        v[tri[0]].normal += n * w.X;
        v[tri[1]].normal += n * w.Y;
        v[tri[2]].normal += n * w.Z;
    }
    for (u32 i = 0; i < vertexCount; ++i)
        v[i].normal.normalize();
}

// ---- vertex conversions ----------------------------------------------------

template <class Out, class In>
Out convertFrom(const In& v)
{
    if constexpr (std::is_same_v<Out, In>) {
        return v;
    } else if constexpr (std::is_same_v<Out, S3DVertex>) {
        return S3DVertex(v.position, v.normal, v.color, v.texCoords);
    } else if constexpr (std::is_same_v<Out, S3DVertex2TCoords>) {
        return S3DVertex2TCoords(v.position, v.normal, v.color, v.texCoords, v.texCoords);
    } else {
        return S3DVertexTangents(v.position, v.normal, v.color, v.texCoords);
    }
}

// One output vertex per index of every whole, valid triangle, in index
// order; the new indices count up from 0. False for an unknown kind.
template <class Out>
bool copyPerIndex(CMeshBuffer<Out>* out, IMeshBuffer* source)
{
    const u16* indices = source->indices();
    const u32 triangles = source->indexCount() / 3;
    return withVertices(source, [&](const auto* v, u32 vertexCount) {
        out->Vertices.resizeBuffer(triangles * 3);
        out->Indices.resizeBuffer(triangles * 3);
        u32 next = 0;
        for (u32 t = 0; t < triangles; ++t) {
            const u16* tri = indices + 3 * t;
            if (!validTriangle(tri, vertexCount))
                continue;
            for (u32 k = 0; k < 3; ++k) {
                out->Vertices.append(convertFrom<Out>(v[tri[k]]));
                out->Indices.append(static_cast<u16>(next++));
            }
        }
    });
}

template <class Out>
CMeshBuffer<Out>* newBufferLike(IMeshBuffer* source)
{
    auto* out = new CMeshBuffer<Out>();
    out->Material = source->material();
    out->BoundingBox = source->boundingBox();
    return out;
}

// ---- tangents ----------------------------------------------------------------

struct SCornerFrame
{
    core::vector3df normal;
    core::vector3df tangent;
    core::vector3df binormal;
};

// The frame at corner a of the triangle (a, b, c).
SCornerFrame cornerFrame(const S3DVertexTangents& a, const S3DVertexTangents& b, const S3DVertexTangents& c)
{
    const core::vector3df e1 = a.position - b.position;
    const core::vector3df e2 = c.position - a.position;
    const f32 du1 = a.texCoords.X - b.texCoords.X;
    const f32 du2 = c.texCoords.X - a.texCoords.X;
    const f32 dv1 = a.texCoords.Y - b.texCoords.Y;
    const f32 dv2 = c.texCoords.Y - a.texCoords.Y;
    SCornerFrame f;
    f.normal = e2.cross(e1);
    f.normal.normalize();
    f.tangent = e1 * dv2 - e2 * dv1;
    f.tangent.normalize();
    f.binormal = e1 * du2 - e2 * du1;
    f.binormal.normalize();
    if (f.tangent.cross(f.binormal).dot(f.normal) < 0.0f) {
        f.tangent = -f.tangent;
        f.binormal = -f.binormal;
    }
    return f;
}

void computeTangents(CMeshBuffer<S3DVertexTangents>* b, bool recalculateNormals, bool smooth, bool angleWeighted)
{
    S3DVertexTangents* v = b->Vertices.pointer();
    const u32 triangles = b->Indices.size() / 3;
    const u16* indices = b->Indices.constPointer();
    if (!smooth) {
        for (u32 t = 0; t < triangles; ++t) {
            const u16* tri = indices + 3 * t;
            for (u32 k = 0; k < 3; ++k) {
                S3DVertexTangents& a = v[tri[k]];
                const SCornerFrame f = cornerFrame(a, v[tri[(k + 1) % 3]], v[tri[(k + 2) % 3]]);
                a.tangent = f.tangent;
                a.binormal = f.binormal;
                if (recalculateNormals)
                    a.normal = f.normal;
            }
        }
        return;
    }
    const u32 vertexCount = b->Vertices.size();
    for (u32 i = 0; i < vertexCount; ++i) {
        v[i].tangent.set(0, 0, 0);
        v[i].binormal.set(0, 0, 0);
        if (recalculateNormals)
            v[i].normal.set(0, 0, 0);
    }
    for (u32 t = 0; t < triangles; ++t) {
        const u16* tri = indices + 3 * t;
        const core::vector3df p0 = v[tri[0]].position;
        const core::vector3df p1 = v[tri[1]].position;
        const core::vector3df p2 = v[tri[2]].position;
        if (p0.equals(p1, 1e-6f) || p1.equals(p2, 1e-6f) || p0.equals(p2, 1e-6f))
            continue;
        const core::vector3df w = angleWeighted ? triangleCornerAngles(p0, p1, p2) : core::vector3df(1, 1, 1);
        // The frames of all three corners come from the unchanged vertices.
        SCornerFrame f[3];
        for (u32 k = 0; k < 3; ++k)
            f[k] = cornerFrame(v[tri[k]], v[tri[(k + 1) % 3]], v[tri[(k + 2) % 3]]);
        for (u32 k = 0; k < 3; ++k) {
            S3DVertexTangents& a = v[tri[k]];
            a.binormal += f[k].binormal * w[k];
            a.tangent += f[k].tangent * w[k];
            if (recalculateNormals)
                a.normal += f[k].normal * w[k];
        }
    }
    for (u32 i = 0; i < vertexCount; ++i) {
        v[i].tangent.normalize();
        v[i].binormal.normalize();
        if (recalculateNormals)
            v[i].normal.normalize();
    }
}

// ---- welding -----------------------------------------------------------------

template <class T>
bool sameVertex(const T& a, const T& b, f32 tolerance)
{
    if (!a.position.equals(b.position, tolerance) || !a.normal.equals(b.normal, tolerance) ||
        !a.texCoords.equals(b.texCoords) || !(a.color == b.color))
        return false;
    if constexpr (std::is_same_v<T, S3DVertex2TCoords>)
        return a.texCoords2.equals(b.texCoords2);
    else if constexpr (std::is_same_v<T, S3DVertexTangents>)
        return a.tangent.equals(b.tangent, tolerance) && a.binormal.equals(b.binormal, tolerance);
    else
        return true;
}

inline u64 mix64(u64 x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

// Open addressing over 64-bit keys that are hashes already (well mixed, so
// their low bits place them); key and values share a slot so that a probe
// touches one cache line. It grows with its entries, so it stays
// small (and in cache) when most vertices repeat.
class SFlatTable
{
public:
    static constexpr u32 none = UINT32_MAX;

    struct SSlot
    {
        u64 key;
        u32 value = none;  // none: empty
        u32 tail = none;
    };

    SFlatTable() : slots(1024), mask(1023) {}
    // Room for `entries` without growing.
    explicit SFlatTable(u64 entries) : SFlatTable()
    {
        while (slots.size() < 2 * entries + 2)
            slots.resize(slots.size() * 2);
        mask = slots.size() - 1;
    }

    // The slot of the key, or the empty one where it would go. `accept`
    // decides among equal keys (true: this is the one).
    template <class Accept>
    SSlot& slotOf(u64 key, Accept&& accept)
    {
        u64 i = key & mask;
        while (slots[i].value != none && !(slots[i].key == key && accept(slots[i].value)))
            i = (i + 1) & mask;
        return slots[i];
    }

    // After an empty slot from slotOf was filled; references to slots go
    // stale here.
    void added()
    {
        if (++used * 2 <= slots.size())
            return;
        std::vector<SSlot> old(slots.size() * 2);
        old.swap(slots);
        mask = slots.size() - 1;
        for (const SSlot& s : old) {
            if (s.value == none)
                continue;
            u64 i = s.key & mask;
            while (slots[i].value != none)
                i = (i + 1) & mask;
            slots[i] = s;
        }
    }

private:
    std::vector<SSlot> slots;
    u64 mask;
    u64 used = 0;
};

// Vertices by their bytes: finds an earlier exact copy. Holds indices only
// and grows with its entries, so it stays small when most vertices repeat.
template <class T>
class SVertexSet
{
public:
    static constexpr u32 none = UINT32_MAX;

    explicit SVertexSet(const T* vertices) : v(vertices), slots(1024), mask(1023) {}

    // Where the search for vertex u ends: an earlier vertex with the same
    // bytes (index), or none and the empty slot that add takes.
    struct SFound
    {
        u32 index;
        u32 tag;
        u64 slot;
    };

    SFound find(u32 u) const
    {
        // The hash's lower half beside each index spares a visit to the
        // vertex (a cache miss) for every slot of another hash, and places
        // the slot again when the table grows.
        const u32 tag = static_cast<u32>(hashOf(v[u]));
        u64 i = tag & mask;
        while (slots[i].index != none) {
            if (slots[i].tag == tag && std::memcmp(&v[slots[i].index], &v[u], sizeof(T)) == 0)
                return {slots[i].index, tag, i};
            i = (i + 1) & mask;
        }
        return {none, tag, i};
    }

    // Vertex u into the slot find gave it, with no add in between.
    void add(u32 u, const SFound& found)
    {
        slots[found.slot] = {u, found.tag};
        if (++used * 2 > slots.size())
            grow();
    }

private:
    static u64 hashOf(const T& vertex)
    {
        // Independent products, then one mixing step: short dependency chains.
        static constexpr u64 factors[8] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                                           0xD6E8FEB86659FD93ull, 0xFF51AFD7ED558CCDull, 0xC4CEB9FE1A85EC53ull,
                                           0x94D049BB133111EBull, 0xBF58476D1CE4E5B9ull};
        constexpr u32 wordCount = (sizeof(T) + 7) / 8;
        static_assert(wordCount <= 8);
        u64 words[wordCount] = {};
        std::memcpy(words, &vertex, sizeof(T));
        u64 h = 0;
        for (u32 k = 0; k < wordCount; ++k)
            h += (words[k] ^ (words[k] >> 31)) * factors[k];
        h ^= h >> 32;
        h *= 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    }

    void grow()
    {
        std::vector<SSlot> old(slots.size() * 2);
        old.swap(slots);
        mask = slots.size() - 1;
        for (const SSlot& w : old) {
            if (w.index == none)
                continue;
            u64 i = w.tag & mask;
            while (slots[i].index != none)
                i = (i + 1) & mask;
            slots[i] = w;
        }
    }

    struct SSlot
    {
        u32 index = none;
        u32 tag = 0;
    };

    const T* v;
    std::vector<SSlot> slots;
    u64 mask;
    u64 used = 0;
};

// For every vertex u the first earlier vertex v that matches it, or u
// itself: the answer of comparing u with 0, 1, ..., u - 1 in order, found
// without the quadratic scan.
// - An exact copy of an earlier vertex w has w's answer, and can never be
//   the first match of a later vertex (w comes first and matches the same).
// - Other vertices are bucketed on a grid of cells of twenty times the
//   tolerance. A match lies at most twice the tolerance away (float
//   rounding included), so within the vertex's own cell or, where the
//   vertex is that close to a cell wall, the neighbour beyond it. Each cell
//   lists its vertices in ascending order, so the first match in a cell is
//   the earliest there.
// - At tolerance 0 the cell is the coordinates themselves, and it finds the
//   exact copies too: one lookup a vertex, no set of copies.
template <class T>
std::vector<u32> firstMatches(const T* v, u32 count, f32 tolerance)
{
    std::vector<u32> first(count);
    for (u32 u = 0; u < count; ++u)
        first[u] = u;
    if (!(tolerance >= 0.0f))
        return first;  // nothing is within a negative or NaN tolerance

    const f64 cell = tolerance > 0.0f ? 20.0 * static_cast<f64>(tolerance) : 1.0;  // 1: unused
    // The reach of a match in cells, with slack for rounding.
    const f64 reach = 2.02 * static_cast<f64>(tolerance) / cell;
    const f64 limit = 1e15;
    // An infinite tolerance matches across any distance: one cell for all.
    const bool oneCell = !std::isfinite(cell);
    // At tolerance 0 a match has the very same coordinates (either zero for
    // a zero), so the coordinates themselves name its cell, and no
    // neighbour need be searched.
    const bool neighbours = tolerance > 0.0f;
    auto exactCellKey = [](const core::vector3df& p) -> u64 {
        auto bits = [](f32 x) {
            u32 b;
            std::memcpy(&b, &x, sizeof(b));
            return x == 0.0f ? 0u : b;
        };
        return mix64(((static_cast<u64>(bits(p.X)) << 32) | bits(p.Y)) ^ bits(p.Z) * 0x9E3779B97F4A7C15ull);
    };
    // The cell along one axis, and -1 or +1 when a match may lie in the
    // neighbour below or above (0: neither).
    auto cellOf = [&](f32 x, s64& index) -> s64 {
        if (oneCell) {
            index = 0;
            return 0;
        }
        const f64 q = static_cast<f64>(x) / cell;
        f64 f = std::floor(q);
        const f64 fraction = q - f;
        const s64 side = fraction <= reach ? -1 : (1.0 - fraction <= reach ? 1 : 0);
        if (!(f > -limit))
            f = -limit;
        if (!(f < limit))
            f = limit;
        index = static_cast<s64>(f);
        return side;
    };
    auto cellKey = [](s64 x, s64 y, s64 z) -> u64 {
        return mix64(static_cast<u64>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<u64>(y) * 0xC2B2AE3D27D4EB4Full ^
                     static_cast<u64>(z) * 0x165667B19E3779F9ull);
    };
    SFlatTable cells;  // value and tail: the first and last vertex of the cell's list
    std::vector<u32> next(count, SFlatTable::none);
    auto join = [&](SFlatTable::SSlot& c, u64 key, u32 u) {
        if (c.value == SFlatTable::none) {
            c.key = key;
            c.value = u;
            c.tail = u;
            cells.added();
        } else {
            next[c.tail] = u;
            c.tail = u;
        }
    };

    if (!neighbours) {
        // The coordinates' cell holds every match, byte copies included, so
        // one lookup serves each vertex. A vertex stays out of the list when
        // it is a byte copy of the match found (that one comes first and
        // matches the same) or unequal to itself (a NaN).
        for (u32 u = 0; u < count; ++u) {
            const T& vertex = v[u];
            const u64 own = exactCellKey(vertex.position);
            SFlatTable::SSlot& c = cells.slotOf(own, [](u32) { return true; });
            // Every vertex in a list equals itself, so one with the same
            // bytes matches: the cheaper test first.
            u32 best = u;
            bool copy = false;
            for (u32 w = c.value; w != SFlatTable::none; w = next[w]) {
                copy = std::memcmp(&v[w], &vertex, sizeof(T)) == 0;
                if (copy || sameVertex(vertex, v[w], tolerance)) {
                    best = w;
                    break;
                }
            }
            first[u] = best;
            if (!copy && (best != u || sameVertex(vertex, vertex, tolerance)))
                join(c, own, u);
        }
        return first;
    }

    SVertexSet<T> copies(v);
    for (u32 u = 0; u < count; ++u) {
        const T& vertex = v[u];
        // Only vertices equal to themselves join the set, so a copy found
        // is one too.
        const auto found = copies.find(u);
        if (found.index != SFlatTable::none) {
            first[u] = first[found.index];
            continue;
        }
        if (!sameVertex(vertex, vertex, tolerance))
            continue;  // a NaN somewhere: equal to nothing, not even itself
        copies.add(u, found);

        s64 cx, cy, cz;
        const s64 sx = cellOf(vertex.position.X, cx);
        const s64 sy = cellOf(vertex.position.Y, cy);
        const s64 sz = cellOf(vertex.position.Z, cz);
        u32 best = u;
        const u64 own = cellKey(cx, cy, cz);
        // The lookups below change nothing, so the own cell's slot holds
        // until the vertex joins it.
        SFlatTable::SSlot& c = cells.slotOf(own, [](u32) { return true; });
        for (u32 n = 0; n < 8; ++n) {
            if (((n & 1) && sx == 0) || ((n & 2) && sy == 0) || ((n & 4) && sz == 0))
                continue;
            const SFlatTable::SSlot& cell =
                n == 0 ? c
                       : cells.slotOf(cellKey(cx + ((n & 1) ? sx : 0), cy + ((n & 2) ? sy : 0),
                                              cz + ((n & 4) ? sz : 0)),
                                      [](u32) { return true; });
            for (u32 w = cell.value; w != SFlatTable::none && w < best; w = next[w])
                if (sameVertex(vertex, v[w], tolerance)) {
                    best = w;
                    break;
                }
        }
        first[u] = best;
        join(c, own, u);
    }
    return first;
}

template <class T>
void weldInto(CMeshBuffer<T>* out, const T* v, u32 vertexCount, const u16* indices, u32 indexCount, f32 tolerance)
{
    const std::vector<u32> first = firstMatches(v, vertexCount, tolerance);
    u32 unique = 0;
    for (u32 u = 0; u < vertexCount; ++u)
        unique += first[u] == u ? 1 : 0;
    out->Vertices.resizeBuffer(unique);
    std::vector<u32> redirect(vertexCount);
    for (u32 u = 0; u < vertexCount; ++u) {
        if (first[u] != u) {
            redirect[u] = redirect[first[u]];
        } else {
            redirect[u] = out->Vertices.size();
            out->Vertices.append(v[u]);
        }
    }
    const u32 triangles = indexCount / 3;
    out->Indices.resizeBuffer(triangles * 3);
    for (u32 t = 0; t < triangles; ++t) {
        const u16* tri = indices + 3 * t;
        if (!validTriangle(tri, vertexCount))
            continue;
        for (u32 k = 0; k < 3; ++k)
            out->Indices.append(static_cast<u16>(redirect[tri[k]]));
    }
}

template <class T>
IMeshBuffer* copyBuffer(IMeshBuffer* source)
{
    auto* out = newBufferLike<T>(source);
    const T* v = static_cast<const T*>(source->vertices());
    const u32 vertexCount = source->vertexCount();
    out->Vertices.resizeBuffer(vertexCount);
    for (u32 i = 0; i < vertexCount; ++i)
        out->Vertices.append(v[i]);
    const u16* indices = source->indices();
    const u32 indexCount = source->indexCount();
    out->Indices.resizeBuffer(indexCount);
    for (u32 i = 0; i < indexCount; ++i)
        out->Indices.append(indices[i]);
    return out;
}

// Appends the buffer (when there is one) and drops the creation reference.
void adopt(SMesh* mesh, IMeshBuffer* buffer)
{
    if (!buffer)
        return;
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();
}

} // namespace

core::vector3df triangleCornerAngles(const core::vector3df& p0, const core::vector3df& p1, const core::vector3df& p2)
{
    // Squared side lengths opposite each corner.
    const f64 s0 = p1.distanceSquaredTo(p2);
    const f64 s1 = p0.distanceSquaredTo(p2);
    const f64 s2 = p0.distanceSquaredTo(p1);
    auto angle = [](f64 adjacentA, f64 adjacentB, f64 opposite) -> f32 {
        const f64 d = 2.0 * std::sqrt(adjacentA) * std::sqrt(adjacentB);
        if (!(d > 0.0))
            return 0.0f;
        f64 c = (adjacentA + adjacentB - opposite) / d;
        c = c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
        return static_cast<f32>(std::acos(c));
    };
    return {angle(s2, s1, s0), angle(s2, s0, s1), angle(s1, s0, s2)};
}

void CMeshManipulator::flipWinding(IMesh* mesh) const
{
    forEachBuffer(mesh, [](IMeshBuffer* b) {
        u16* indices = b->indices();
        const u32 triangles = b->indexCount() / 3;
        for (u32 t = 0; t < triangles; ++t) {
            const u16 second = indices[3 * t + 1];
            indices[3 * t + 1] = indices[3 * t + 2];
            indices[3 * t + 2] = second;
        }
    });
}

void CMeshManipulator::setVertexAlpha(IMesh* mesh, s32 alpha) const
{
    forEachBuffer(mesh, [alpha](IMeshBuffer* b) {
        withVertices(b, [alpha](auto* v, u32 count) {
            for (u32 i = 0; i < count; ++i)
                v[i].color.setAlpha(static_cast<u32>(alpha));
        });
    });
}

void CMeshManipulator::setVertexColours(IMesh* mesh, video::SColor colour) const
{
    forEachBuffer(mesh, [colour](IMeshBuffer* b) {
        withVertices(b, [colour](auto* v, u32 count) {
            for (u32 i = 0; i < count; ++i)
                v[i].color = colour;
        });
    });
}

void CMeshManipulator::recalculateBufferNormals(IMeshBuffer* buffer, bool smooth, bool angleWeighted) const
{
    if (!buffer)
        return;
    withVertices(buffer, [&](auto* v, u32 count) {
        recalculateNormalsOf(v, count, buffer->indices(), buffer->indexCount(), smooth, angleWeighted);
    });
}

void CMeshManipulator::recalculateMeshNormals(IMesh* mesh, bool smooth, bool angleWeighted) const
{
    forEachBuffer(mesh, [&](IMeshBuffer* b) { recalculateBufferNormals(b, smooth, angleWeighted); });
}

void CMeshManipulator::scaleBuffer(IMeshBuffer* buffer, const core::vector3df& factor) const
{
    if (!buffer)
        return;
    withVertices(buffer, [&](auto* v, u32 count) {
        if (count == 0) {
            buffer->setBoundingBox(core::aabbox3df(-1, -1, -1, 1, 1, 1));
            return;
        }
        for (u32 i = 0; i < count; ++i)
            v[i].position *= factor;
        boxOfPositions(buffer, v, count);
    });
}

void CMeshManipulator::scaleMesh(IMesh* mesh, const core::vector3df& factor) const
{
    if (!mesh)
        return;
    forEachBuffer(mesh, [&](IMeshBuffer* b) { scaleBuffer(b, factor); });
    unionOfBufferBoxes(mesh);
}

void CMeshManipulator::scaleMeshAlias(IMesh* mesh, const core::vector3df& factor) const
{
    scaleMesh(mesh, factor);
}

void CMeshManipulator::scaleBufferTexCoords(IMeshBuffer* buffer, const core::vector2df& factor, u32 level) const
{
    if (!buffer || level == 0)
        return;
    withVertices(buffer, [&](auto* v, u32 count) {
        using T = std::remove_cv_t<std::remove_pointer_t<decltype(v)>>;
        if (level == 1) {
            for (u32 i = 0; i < count; ++i)
                v[i].texCoords = v[i].texCoords * factor;
        } else if constexpr (std::is_same_v<T, S3DVertex2TCoords>) {
            for (u32 i = 0; i < count; ++i)
                v[i].texCoords2 = v[i].texCoords2 * factor;
        }
    });
}

void CMeshManipulator::scaleMeshTexCoords(IMesh* mesh, const core::vector2df& factor, u32 level) const
{
    forEachBuffer(mesh, [&](IMeshBuffer* b) { scaleBufferTexCoords(b, factor, level); });
}

void CMeshManipulator::transformBuffer(IMeshBuffer* buffer, const core::matrix4& matrix) const
{
    if (!buffer)
        return;
    withVertices(buffer, [&](auto* v, u32 count) {
        if (count == 0)
            return;
        for (u32 i = 0; i < count; ++i) {
            matrix.transformPointInPlace(v[i].position);
            matrix.rotateVector(v[i].normal);
            v[i].normal.normalize();
        }
        boxOfPositions(buffer, v, count);
    });
}

void CMeshManipulator::transformMesh(IMesh* mesh, const core::matrix4& matrix) const
{
    if (!mesh)
        return;
    forEachBuffer(mesh, [&](IMeshBuffer* b) { transformBuffer(b, matrix); });
    unionOfBufferBoxes(mesh);
}

void CMeshManipulator::transformMeshAlias(IMesh* mesh, const core::matrix4& matrix) const
{
    transformMesh(mesh, matrix);
}

SMesh* CMeshManipulator::copyMesh(IMesh* mesh) const
{
    if (!mesh)
        return nullptr;
    auto* out = new SMesh();
    forEachBuffer(mesh, [&](IMeshBuffer* b) { adopt(out, createBufferCopy(b)); });
    out->BoundingBox = mesh->boundingBox();
    return out;
}

IMeshBuffer* CMeshManipulator::createBufferCopy(IMeshBuffer* buffer) const
{
    if (!buffer)
        return nullptr;
    switch (buffer->vertexType()) {
    case video::EVT_STANDARD: return copyBuffer<S3DVertex>(buffer);
    case video::EVT_2TCOORDS: return copyBuffer<S3DVertex2TCoords>(buffer);
    case video::EVT_TANGENTS: return copyBuffer<S3DVertexTangents>(buffer);
    }
    return nullptr;
}

void CMeshManipulator::applyPlanarMapping(IMesh* mesh, f32 resolution) const
{
    forEachBuffer(mesh, [resolution](IMeshBuffer* b) {
        const u16* indices = b->indices();
        const u32 triangles = b->indexCount() / 3;
        withVertices(b, [&](auto* v, u32 count) {
            for (u32 t = 0; t < triangles; ++t) {
                const u16* tri = indices + 3 * t;
                if (!validTriangle(tri, count))
                    continue;
                core::vector3df n = faceNormal(v[tri[0]].position, v[tri[1]].position, v[tri[2]].position);
                n.set(std::fabs(n.X), std::fabs(n.Y), std::fabs(n.Z));
                for (u32 k = 0; k < 3; ++k) {
                    const core::vector3df& p = v[tri[k]].position;
                    core::vector2df& tc = v[tri[k]].texCoords;
                    if (n.X > n.Y && n.X > n.Z)
                        tc.set(resolution * p.Y, resolution * p.Z);
                    else if (n.Y > n.X && n.Y > n.Z)
                        tc.set(resolution * p.X, resolution * p.Z);
                    else
                        tc.set(resolution * p.X, resolution * p.Y);
                }
            }
        });
    });
}

SMesh* CMeshManipulator::createTangentMesh(IMesh* mesh, bool recalculateNormals, bool smooth,
                                           bool angleWeighted) const
{
    if (!mesh)
        return nullptr;
    auto* out = new SMesh();
    forEachBuffer(mesh, [&](IMeshBuffer* b) {
        adopt(out, createBufferWithTangents(b, recalculateNormals, smooth, angleWeighted));
    });
    out->BoundingBox = mesh->boundingBox();
    return out;
}

IMeshBuffer* CMeshManipulator::createBufferWithTangents(IMeshBuffer* buffer, bool recalculateNormals, bool smooth,
                                                        bool angleWeighted) const
{
    if (!buffer)
        return nullptr;
    auto* out = newBufferLike<S3DVertexTangents>(buffer);
    copyPerIndex(out, buffer);
    computeTangents(out, recalculateNormals, smooth, angleWeighted);
    return out;
}

IMeshBuffer* CMeshManipulator::createBufferWithStandardVertices(IMeshBuffer* buffer) const
{
    if (!buffer)
        return nullptr;
    auto* out = newBufferLike<S3DVertex>(buffer);
    copyPerIndex(out, buffer);
    return out;
}

SMesh* CMeshManipulator::createTwoCoordMesh(IMesh* mesh) const
{
    if (!mesh)
        return nullptr;
    auto* out = new SMesh();
    forEachBuffer(mesh, [&](IMeshBuffer* b) {
        auto* converted = newBufferLike<S3DVertex2TCoords>(b);
        copyPerIndex(converted, b);
        adopt(out, converted);
    });
    out->BoundingBox = mesh->boundingBox();
    return out;
}

SMesh* CMeshManipulator::createUnsharedMesh(IMesh* mesh) const
{
    if (!mesh)
        return nullptr;
    auto* out = new SMesh();
    forEachBuffer(mesh, [&](IMeshBuffer* b) {
        switch (b->vertexType()) {
        case video::EVT_STANDARD: {
            auto* u = newBufferLike<S3DVertex>(b);
            copyPerIndex(u, b);
            adopt(out, u);
            break;
        }
        case video::EVT_2TCOORDS: {
            auto* u = newBufferLike<S3DVertex2TCoords>(b);
            copyPerIndex(u, b);
            adopt(out, u);
            break;
        }
        case video::EVT_TANGENTS: {
            auto* u = newBufferLike<S3DVertexTangents>(b);
            copyPerIndex(u, b);
            adopt(out, u);
            break;
        }
        }
    });
    out->BoundingBox = mesh->boundingBox();
    return out;
}

SMesh* CMeshManipulator::createWeldedMesh(IMesh* mesh, f32 tolerance) const
{
    if (!mesh)
        return nullptr;
    auto* out = new SMesh();
    out->BoundingBox = mesh->boundingBox();
    forEachBuffer(mesh, [&](IMeshBuffer* b) {
        auto weld = [&](auto* typed) {
            using T = std::remove_pointer_t<decltype(typed)>;
            auto* welded = newBufferLike<T>(b);
            weldInto(welded, static_cast<const T*>(b->vertices()), b->vertexCount(), b->indices(), b->indexCount(),
                     tolerance);
            adopt(out, welded);
        };
        switch (b->vertexType()) {
        case video::EVT_STANDARD: weld(static_cast<S3DVertex*>(nullptr)); return;
        case video::EVT_2TCOORDS: weld(static_cast<S3DVertex2TCoords*>(nullptr)); return;
        case video::EVT_TANGENTS: weld(static_cast<S3DVertexTangents*>(nullptr)); return;
        }
        os::logMessage("Cannot create welded mesh, vertex type unsupported", ELL_ERROR);
    });
    return out;
}

s32 CMeshManipulator::animatedMeshTriangleCount(IAnimatedMesh* mesh) const
{
    if (!mesh || mesh->frameCount() == 0)
        return 0;
    return meshTriangleCount(mesh->meshForFrame(0, 255, -1, -1));
}

s32 CMeshManipulator::meshTriangleCount(IMesh* mesh) const
{
    s64 total = 0;
    forEachBuffer(mesh, [&](IMeshBuffer* b) { total += b->indexCount() / 3; });
    return total > INT32_MAX ? INT32_MAX : static_cast<s32>(total);
}

SAnimatedMesh* CMeshManipulator::wrapAsAnimatedMesh(IMesh* mesh, s32 meshType) const
{
    if (!mesh)
        return nullptr;
    return new SAnimatedMesh(mesh, meshType);
}

} // namespace ulx::scene
