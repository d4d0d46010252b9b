/*
 * Keeps the vertices in the array that VertexType selects and sends every vertex access through
 * that choice, so callers need not know the kind. The conversions copy the vertices into another
 * array, empty the old one and switch the type last. Editing positions involves two separate steps
 * for the caller: setDirty raises the change ids, while BoundingBoxNeedsRecalculated must be set
 * before recalculateBoundingBox does any work.
 */
#pragma once
// The mesh buffer of skinned meshes: one of three vertex arrays in use (by
// the vertex type), a transformation for buffers that move rigidly with a
// joint, and a box recalculated only when marked dirty.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/ulxArray.h"
#include "scene/IMeshBuffer.h"

namespace ulx::scene {

class SSkinMeshBuffer : public IMeshBuffer
{
public:
    explicit SSkinMeshBuffer(video::EVertexType type = video::EVT_STANDARD) : VertexType(type)
    {
        setDebugName("SSkinMeshBuffer");
    }

    u32 VertexChangeId = 1;
    u32 IndexChangeId = 1;
    s32 VertexMappingHint = EHM_NEVER;
    s32 IndexMappingHint = EHM_NEVER;
    // Not applied by the accessors or the box here: both work on the vertices as stored.
    core::matrix4 Transformation;
    video::SMaterial Material;
    // Assigning this directly only redirects the accessors to another array; no vertices move. The
    // conversion methods keep the two in step.
    video::EVertexType VertexType;
    core::array<video::S3DVertexTangents> Vertices_Tangents;
    core::array<video::S3DVertex2TCoords> Vertices_2TCoords;
    core::array<video::S3DVertex> Vertices_Standard;
    core::array<u16> Indices;
    core::aabbox3df BoundingBox{-1, -1, -1, 1, 1, 1};
    // Starts true so that the first recalculation replaces the placeholder box. Code that moves
    // vertices sets it again, as setDirty does not.
    bool BoundingBoxNeedsRecalculated = true;

    const video::SMaterial& material() const override { return Material; }
    video::SMaterial& material() override { return Material; }
    video::EVertexType vertexType() const override { return VertexType; }

    // The pointer is untyped, so the caller must step through it by the record size of
    // vertexType().
    const void* vertices() const override
    {
        switch (VertexType) {
        case video::EVT_2TCOORDS:
            return Vertices_2TCoords.constPointer();
        case video::EVT_TANGENTS:
            return Vertices_Tangents.constPointer();
        default:
            return Vertices_Standard.constPointer();
        }
    }
    void* vertices() override { return const_cast<void*>(static_cast<const SSkinMeshBuffer*>(this)->vertices()); }

    u32 vertexCount() const override
    {
        switch (VertexType) {
        case video::EVT_2TCOORDS:
            return Vertices_2TCoords.size();
        case video::EVT_TANGENTS:
            return Vertices_Tangents.size();
        default:
            return Vertices_Standard.size();
        }
    }

    // With 16-bit indices a triangle can reach vertices 0 to 65535 only.
    video::EIndexType indexType() const override { return video::EIT_16BIT; }
    const u16* indices() const override { return Indices.constPointer(); }
    u16* indices() override { return Indices.pointer(); }
    u32 indexCount() const override { return Indices.size(); }

    const core::aabbox3df& boundingBox() const override { return BoundingBox; }
    // Leaves the dirty mark alone, so a box set while the mark is up is overwritten by the next
    // recalculation.
    void setBoundingBox(const core::aabbox3df& box) override { BoundingBox = box; }

    // Only when marked dirty; the mark is cleared.
    void recalculateBoundingBox() override
    {
        if (!BoundingBoxNeedsRecalculated)
            return;
        BoundingBoxNeedsRecalculated = false;
        const u32 count = vertexCount();
        // Without vertices the box collapses to the origin, and vertex(0) is never read.
        if (count == 0) {
            BoundingBox.reset(0, 0, 0);
            return;
        }
        // Starting from a real vertex keeps the old box and the origin from widening the result.
        BoundingBox.reset(vertex(0)->position);
        for (u32 i = 1; i < count; ++i)
            BoundingBox.includePoint(vertex(i)->position);
    }

    // Vertex i of the array in use; every kind starts with the standard
    // members.
    const video::S3DVertex* vertex(u32 i) const
    {
        // i must be below vertexCount(). Pointers and references obtained through here point into
        // the current array, so they must not be kept across a conversion.
        switch (VertexType) {
        case video::EVT_2TCOORDS:
            return &Vertices_2TCoords[i];
        case video::EVT_TANGENTS:
            return &Vertices_Tangents[i];
        default:
            return &Vertices_Standard[i];
        }
    }
    video::S3DVertex* vertex(u32 i) { return const_cast<video::S3DVertex*>(static_cast<const SSkinMeshBuffer*>(this)->vertex(i)); }

    const core::vector3df& position(u32 i) const override { return vertex(i)->position; }
    core::vector3df& position(u32 i) override { return vertex(i)->position; }
    const core::vector3df& normal(u32 i) const override { return vertex(i)->normal; }
    core::vector3df& normal(u32 i) override { return vertex(i)->normal; }
    const core::vector2df& texCoords(u32 i) const override { return vertex(i)->texCoords; }
    core::vector2df& texCoords(u32 i) override { return vertex(i)->texCoords; }

    // Skinned buffers keep their layout: the weights index their vertices.
    void appendBuffer(const IMeshBuffer* other) override { (void)other; }
    // Ignores its input just as appendBuffer does, so the counts stay unchanged.
    void append(const void* vertices, u32 vertexCount, const u16* indices, u32 indexCount) override
    {
        (void)vertices;
        (void)vertexCount;
        (void)indices;
        (void)indexCount;
    }

    s32 vertexMappingHint() const override { return VertexMappingHint; }
    s32 indexMappingHint() const override { return IndexMappingHint; }
    void setHardwareMappingHint(s32 hint, s32 which) override
    {
        // The two hints are independent; a value of which that matches none of the three cases
        // changes neither.
        if (which == EBT_VERTEX || which == EBT_VERTEX_AND_INDEX)
            VertexMappingHint = hint;
        if (which == EBT_INDEX || which == EBT_VERTEX_AND_INDEX)
            IndexMappingHint = hint;
    }
    // Raises the id of each part named: on a new buffer, EBT_VERTEX_AND_INDEX takes both from 1 to
    // 2, while EBT_VERTEX leaves the index id at 1.
    void setDirty(s32 which) override
    {
        if (which == EBT_VERTEX || which == EBT_VERTEX_AND_INDEX)
            ++VertexChangeId;
        if (which == EBT_INDEX || which == EBT_VERTEX_AND_INDEX)
            ++IndexChangeId;
    }
    u32 vertexChangeId() const override { return VertexChangeId; }
    u32 indexChangeId() const override { return IndexChangeId; }

    // Standard vertices only; second coordinates (0, 0).
    void convertToTwoTCoords()
    {
        if (VertexType != video::EVT_STANDARD)
            return;
        Vertices_2TCoords.clearAll();
        for (const video::S3DVertex& v : Vertices_Standard) {
            video::S3DVertex2TCoords n;
            // Assigning through the base reference copies just the shared front part and leaves
            // the second coordinates at their initial value.
            static_cast<video::S3DVertex&>(n) = v;
            Vertices_2TCoords.append(n);
        }
        Vertices_Standard.clearAll();
        VertexType = video::EVT_2TCOORDS;
    }

    // From standard or two-coordinate vertices; tangent and binormal zero,
    // second coordinates dropped.
    void convertToTangents()
    {
        if (VertexType == video::EVT_TANGENTS)
            return;
        Vertices_Tangents.clearAll();
        // vertexCount() and vertex(i) follow VertexType, so the type must stay the old one until
        // the loop ends. Switched earlier, a buffer of 3 standard vertices would report 0 from the
        // freshly cleared tangent array and lose them all.
        const u32 count = vertexCount();
        for (u32 i = 0; i < count; ++i) {
            video::S3DVertexTangents n;
            static_cast<video::S3DVertex&>(n) = *vertex(i);
            Vertices_Tangents.append(n);
        }
        // Either array may have been the source, so both are emptied.
        Vertices_Standard.clearAll();
        Vertices_2TCoords.clearAll();
        VertexType = video::EVT_TANGENTS;
    }

    // Copies every member of another buffer.
    void assignFrom(const SSkinMeshBuffer& other)
    {
        // The ids are taken over, not raised: a buffer at 5 assigned from one at 2 ends at 2. A
        // member added to the class must be added to this list too.
        VertexChangeId = other.VertexChangeId;
        IndexChangeId = other.IndexChangeId;
        VertexMappingHint = other.VertexMappingHint;
        IndexMappingHint = other.IndexMappingHint;
        Transformation = other.Transformation;
        Material = other.Material;
        VertexType = other.VertexType;
        // All three arrays are copied, not just the one in use, so nothing of this buffer's former
        // vertices remains.
        Vertices_Tangents = other.Vertices_Tangents;
        Vertices_2TCoords = other.Vertices_2TCoords;
        Vertices_Standard = other.Vertices_Standard;
        Indices = other.Indices;
        BoundingBox = other.BoundingBox;
        BoundingBoxNeedsRecalculated = other.BoundingBoxNeedsRecalculated;
    }
};

} // namespace ulx::scene
