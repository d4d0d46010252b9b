/*
 * Stores the vertices and 16-bit indices of one piece of geometry in two growable arrays and
 * serves them through the untyped IMeshBuffer interface. Code that holds only the interface asks
 * vertexType which record the void pointers lead to, then casts. Geometry comes in through append
 * and appendBuffer, which shift the incoming indices past the vertices already held and enlarge
 * the box. Change tracking is separate from that: callers report their edits with setDirty.
 */
#pragma once
// The mesh buffer over one vertex record type. Material, arrays, box, hints
// and change ids are public: loaders and generators fill them directly.

#include "foundation/core/ulxArray.h"
#include "scene/IMeshBuffer.h"

#include <cstdint>
#include <type_traits>

namespace ulx::scene {

template <class T>
class CMeshBuffer : public IMeshBuffer
{
    // Limits T to the three records that kind can name, so the last branch of kind can mean
    // nothing but S3DVertexTangents.
    static_assert(std::is_same_v<T, video::S3DVertex> || std::is_same_v<T, video::S3DVertex2TCoords> ||
                  std::is_same_v<T, video::S3DVertexTangents>);

public:
    static constexpr video::EVertexType kind = std::is_same_v<T, video::S3DVertex> ? video::EVT_STANDARD
                                               : std::is_same_v<T, video::S3DVertex2TCoords>
                                                   ? video::EVT_2TCOORDS
                                                   : video::EVT_TANGENTS;

    // Among the methods here only setDirty raises these ids, so a write through the arrays or
    // pointers goes uncounted until the caller calls it.
    u32 VertexChangeId = 1;
    u32 IndexChangeId = 1;
    s32 VertexMappingHint = EHM_NEVER;
    s32 IndexMappingHint = EHM_NEVER;
    video::SMaterial Material;
    core::array<T> Vertices;
    core::array<u16> Indices;
    // Starts as a box of side 2 about the origin, not an empty one. The append methods only
    // enlarge it, so recalculateBoundingBox is what gives a tight box.
    core::aabbox3df BoundingBox{-1, -1, -1, 1, 1, 1};

    CMeshBuffer() { setDebugName("CMeshBuffer"); }

    const video::SMaterial& material() const override { return Material; }
    video::SMaterial& material() override { return Material; }

    video::EVertexType vertexType() const override { return kind; }

    // Growing the array may move its block, so fetch these pointers again after an append.
    const void* vertices() const override { return Vertices.constPointer(); }
    void* vertices() override { return Vertices.pointer(); }
    u32 vertexCount() const override { return Vertices.size(); }

    video::EIndexType indexType() const override { return video::EIT_16BIT; }
    const u16* indices() const override { return Indices.constPointer(); }
    u16* indices() override { return Indices.pointer(); }
    u32 indexCount() const override { return Indices.size(); }

    const core::aabbox3df& boundingBox() const override { return BoundingBox; }
    void setBoundingBox(const core::aabbox3df& box) override { BoundingBox = box; }

    void recalculateBoundingBox() override
    {
        if (Vertices.empty()) {
            BoundingBox.reset(0, 0, 0);
            return;
        }
        // Seeding with the first vertex drops the old box; includePoint alone could never shrink
        // it.
        BoundingBox.reset(Vertices[0].position);
        for (u32 i = 1; i < Vertices.size(); ++i)
            BoundingBox.includePoint(Vertices[i].position);
    }

    // These accessors pass i straight to the array, so the caller must keep it below vertexCount.
    const core::vector3df& position(u32 i) const override { return Vertices[i].position; }
    core::vector3df& position(u32 i) override { return Vertices[i].position; }
    const core::vector3df& normal(u32 i) const override { return Vertices[i].normal; }
    core::vector3df& normal(u32 i) override { return Vertices[i].normal; }
    const core::vector2df& texCoords(u32 i) const override { return Vertices[i].texCoords; }
    core::vector2df& texCoords(u32 i) override { return Vertices[i].texCoords; }

    // Takes over a whole buffer of the same record type. A null pointer, this buffer itself or
    // another record type is ignored without notice.
    void appendBuffer(const IMeshBuffer* other) override
    {
        if (!other || other == this || other->vertexType() != kind)
            return;
        const u32 base = Vertices.size();
        const u32 addVertices = other->vertexCount();
        const u32 addIndices = other->indexCount();
        // Subtracting keeps the test itself from wrapping, as base + addVertices could. Both
        // counts are tested before either array changes, so a refusal leaves the buffer as it was.
        if (addVertices > UINT32_MAX - base || addIndices > UINT32_MAX - Indices.size())
            return;
        const T* source = static_cast<const T*>(other->vertices());
        Vertices.resizeBuffer(base + addVertices);
        for (u32 i = 0; i < addVertices; ++i)
            Vertices.append(source[i]);
        const u16* sourceIndices = other->indices();
        Indices.resizeBuffer(Indices.size() + addIndices);
        // Incoming indices count from the other buffer's first vertex, which now sits at base:
        // with 4 vertices held before, 0, 1, 2 become 4, 5, 6.
        for (u32 i = 0; i < addIndices; ++i)
            Indices.append(static_cast<u16>(sourceIndices[i] + base));
        // This reads the other buffer's stored box, not its vertices, so that box must be up to
        // date.
        BoundingBox.includeBox(other->boundingBox());
    }

    // The records must be of type T, since a void pointer leaves nothing to check. Either half is
    // skipped when its pointer is null or its count is zero; indices given alone are still shifted
    // by the current vertex count.
    void append(const void* vertices, u32 vertexCount, const u16* indices, u32 indexCount) override
    {
        // Two null pointers also compare equal, so the second test lets an index-only call through
        // while this buffer has no vertex block.
        if (vertices == Vertices.constPointer() && vertices)
            return;
        const T* source = static_cast<const T*>(vertices);
        const u32 base = Vertices.size();
        // A range inside our own arrays would be freed by the reallocation
        // below; take a copy of it first.
        core::array<T> vertexCopy;
        core::array<u16> indexCopy;
        if (vertexCount != 0 && source) {
            if (vertexCount > UINT32_MAX - base)
                return;
            // Capacity rather than size is passed because a reallocation gives up the whole block,
            // unused tail included.
            if (overlaps(source, vertexCount, Vertices.constPointer(), Vertices.getCapacity())) {
                vertexCopy.resizeBuffer(vertexCount);
                for (u32 i = 0; i < vertexCount; ++i)
                    vertexCopy.append(source[i]);
                source = vertexCopy.constPointer();
            }
        }
        if (indexCount != 0 && indices) {
            // Still ahead of any change to the arrays, so too many indices cannot leave the vertex
            // half of the call behind.
            if (indexCount > UINT32_MAX - Indices.size())
                return;
            if (overlaps(indices, indexCount, Indices.constPointer(), Indices.getCapacity())) {
                indexCopy.resizeBuffer(indexCount);
                for (u32 i = 0; i < indexCount; ++i)
                    indexCopy.append(indices[i]);
                indices = indexCopy.constPointer();
            }
        }
        if (vertexCount != 0 && source) {
            Vertices.resizeBuffer(base + vertexCount);
            for (u32 i = 0; i < vertexCount; ++i) {
                Vertices.append(source[i]);
                BoundingBox.includePoint(source[i].position);
            }
        }
        if (indexCount != 0 && indices) {
            Indices.resizeBuffer(Indices.size() + indexCount);
            for (u32 i = 0; i < indexCount; ++i)
                Indices.append(static_cast<u16>(indices[i] + base));
        }
    }

    void removeVertices(u32 firstVertex, u32 vertexCount, u32 firstIndex, u32 indexCount) override
    {
        // A range that does not fit is ignored whole, not clamped: with 10 vertices, first 8 and
        // count 3 fail because 3 > 2. The first comparison must precede the subtraction, which
        // would wrap otherwise.
        if (vertexCount != 0 && firstVertex <= Vertices.size() && vertexCount <= Vertices.size() - firstVertex) {
            Vertices.erase(firstVertex, vertexCount);
            for (u16& index : Indices)
                if (index >= firstVertex)
                    index = static_cast<u16>(index - vertexCount);
        }
        // Tested on its own, so a rejected vertex range does not stop the index removal.
        if (indexCount != 0 && firstIndex <= Indices.size() && indexCount <= Indices.size() - firstIndex)
            Indices.erase(firstIndex, indexCount);
    }

    s32 vertexMappingHint() const override { return VertexMappingHint; }
    s32 indexMappingHint() const override { return IndexMappingHint; }

    // A value of which other than the three tested leaves both hints unchanged.
    void setHardwareMappingHint(s32 hint, s32 which) override
    {
        if (which == EBT_VERTEX || which == EBT_VERTEX_AND_INDEX)
            VertexMappingHint = hint;
        if (which == EBT_INDEX || which == EBT_VERTEX_AND_INDEX)
            IndexMappingHint = hint;
    }

    // The ids are unsigned and wrap to 0 after the largest value, so compare them for being
    // different, not for being greater.
    void setDirty(s32 which) override
    {
        if (which == EBT_VERTEX || which == EBT_VERTEX_AND_INDEX)
            ++VertexChangeId;
        if (which == EBT_INDEX || which == EBT_VERTEX_AND_INDEX)
            ++IndexChangeId;
    }

    u32 vertexChangeId() const override { return VertexChangeId; }
    u32 indexChangeId() const override { return IndexChangeId; }

private:
    // Tests two half-open byte ranges, as integers because ordering pointers into unrelated arrays
    // is not defined by the language. For 2-byte elements, a block at 1000 with capacity 8 ends at
    // 1016: a range starting at 1010 overlaps it, one starting at 1016 does not.
    template <class E>
    static bool overlaps(const E* range, u32 count, const E* block, u32 capacity)
    {
        if (!block)
            return false;
        const auto first = reinterpret_cast<std::uintptr_t>(range);
        const auto last = first + static_cast<std::uintptr_t>(count) * sizeof(E);
        const auto blockFirst = reinterpret_cast<std::uintptr_t>(block);
        const auto blockLast = blockFirst + static_cast<std::uintptr_t>(capacity) * sizeof(E);
        return first < blockLast && blockFirst < last;
    }
};

using SMeshBuffer = CMeshBuffer<video::S3DVertex>;
using SMeshBufferLightMap = CMeshBuffer<video::S3DVertex2TCoords>;
using SMeshBufferTangents = CMeshBuffer<video::S3DVertexTangents>;

} // namespace ulx::scene
