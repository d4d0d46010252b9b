#pragma once
// One material and a triangle list of 16-bit indices over vertices of one
// of the three kinds, with a box, hardware-mapping hints and change ids that
// tell the driver when its hardware copy is stale. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/aabbox3d.h"
#include "foundation/core/vector2d.h"
#include "foundation/core/vector3d.h"
#include "video/IVideoDriver.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"

namespace ulx::scene {

// Hardware-mapping hints: 0 asks for no hardware buffer, 1 a static one,
// other values a dynamic one.
enum EHardwareMapping : s32 {
    EHM_NEVER = 0,
    EHM_STATIC = 1,
    EHM_DYNAMIC = 2
};

// Which arrays setHardwareMappingHint and setDirty act on.
enum EBufferType : s32 {
    EBT_NONE = 0,
    EBT_VERTEX = 1,
    EBT_INDEX = 2,
    EBT_VERTEX_AND_INDEX = 3
};

class IMeshBuffer : public virtual IReferenceCounted
{
public:
    virtual const video::SMaterial& material() const = 0;
    virtual video::SMaterial& material() = 0;

    virtual video::EVertexType vertexType() const = 0;

    // The start of the vertex block (records of vertexType's kind).
    virtual const void* vertices() const = 0;
    virtual void* vertices() = 0;
    virtual u32 vertexCount() const = 0;

    virtual video::EIndexType indexType() const = 0;
    virtual const u16* indices() const = 0;
    virtual u16* indices() = 0;
    virtual u32 indexCount() const = 0;

    virtual const core::aabbox3df& boundingBox() const = 0;
    virtual void setBoundingBox(const core::aabbox3df& box) = 0;
    // The box of the vertex positions; (0, 0, 0)-(0, 0, 0) without vertices.
    virtual void recalculateBoundingBox() = 0;

    // Members of vertex i; i must be below vertexCount.
    virtual const core::vector3df& position(u32 i) const = 0;
    virtual core::vector3df& position(u32 i) = 0;
    virtual const core::vector3df& normal(u32 i) const = 0;
    virtual core::vector3df& normal(u32 i) = 0;
    virtual const core::vector2df& texCoords(u32 i) const = 0;
    virtual core::vector2df& texCoords(u32 i) = 0;

    // Appends the other buffer's vertices and indices (rebased) and grows the
    // box by its box; nothing for null, this buffer or another vertex kind.
    virtual void appendBuffer(const IMeshBuffer* other) = 0;
    // Vertices of this buffer's kind; indices are rebased on the vertex
    // count before the call. Change ids are not touched.
    virtual void append(const void* vertices, u32 vertexCount, const u16* indices, u32 indexCount) = 0;
    // Removes a vertex range (lowering the indices above it) and an index
    // range. Ranges outside the arrays change nothing.
    virtual void removeVertices(u32 firstVertex, u32 vertexCount, u32 firstIndex, u32 indexCount)
    {
        (void)firstVertex;
        (void)vertexCount;
        (void)firstIndex;
        (void)indexCount;
    }

    virtual s32 vertexMappingHint() const = 0;
    virtual s32 indexMappingHint() const = 0;
    // which: EBT_VERTEX, EBT_INDEX or EBT_VERTEX_AND_INDEX; others set nothing.
    virtual void setHardwareMappingHint(s32 hint, s32 which) = 0;
    // Raises the change id of the arrays named by which.
    virtual void setDirty(s32 which) = 0;
    virtual u32 vertexChangeId() const = 0;
    virtual u32 indexChangeId() const = 0;

    // Code that writes indices or vertices without checking them (the
    // script natives) asks for one check of the indices before the next
    // draw. A buffer nobody asked about is trusted, as its loader checked it.
    void requestIndexCheck() { IndexCheck = EIC_PENDING; }
    // False while a requested check found an index at or past the vertex
    // count. foundNow tells that this call ran that check, so the drawer
    // reports it once per change rather than once per draw.
    bool indicesFitVertices(bool& foundNow) const
    {
        foundNow = false;
        if (IndexCheck == EIC_PENDING) {
            IndexCheck = EIC_FIT;
            const u16* index = indices();
            const u32 vertices = vertexCount();
            for (u32 i = 0, n = index ? indexCount() : 0; i < n; ++i) {
                if (index[i] >= vertices) {
                    IndexCheck = EIC_PAST_VERTICES;
                    foundNow = true;
                    break;
                }
            }
        }
        return IndexCheck != EIC_PAST_VERTICES;
    }

    // Checked access through the kind's stride: (0, 0, 0) or null for an
    // index outside the vertices or an unknown vertex kind.
    core::vector3df positionValue(s32 i) const
    {
        const core::vector3df* p = positionPointer(i);
        return p ? *p : core::vector3df();
    }
    const core::vector3df* positionPointer(s32 i) const
    {
        return static_cast<const core::vector3df*>(memberAt(i, positionOffset));
    }
    core::vector3df* positionPointer(s32 i)
    {
        return const_cast<core::vector3df*>(static_cast<const IMeshBuffer*>(this)->positionPointer(i));
    }
    const core::vector3df* normalPointer(s32 i) const
    {
        return static_cast<const core::vector3df*>(memberAt(i, normalOffset));
    }
    core::vector3df* normalPointer(s32 i)
    {
        return const_cast<core::vector3df*>(static_cast<const IMeshBuffer*>(this)->normalPointer(i));
    }
    const core::vector2df* texCoordsPointer(s32 i) const
    {
        return static_cast<const core::vector2df*>(memberAt(i, texCoordsOffset));
    }
    core::vector2df* texCoordsPointer(s32 i)
    {
        return const_cast<core::vector2df*>(static_cast<const IMeshBuffer*>(this)->texCoordsPointer(i));
    }

private:
    enum EIndexCheck : u8 { EIC_FIT = 0, EIC_PENDING = 1, EIC_PAST_VERTICES = 2 };
    mutable u8 IndexCheck = EIC_FIT;

    // Same place in all three kinds.
    static constexpr u32 positionOffset = 0;
    static constexpr u32 normalOffset = 12;
    static constexpr u32 texCoordsOffset = 28;

    const void* memberAt(s32 i, u32 offset) const
    {
        const u32 stride = video::vertexPitchOf(vertexType());
        if (i < 0 || stride == 0 || static_cast<u32>(i) >= vertexCount())
            return nullptr;
        const void* block = vertices();
        if (!block)
            return nullptr;
        return static_cast<const u8*>(block) + static_cast<std::size_t>(i) * stride + offset;
    }
};

} // namespace ulx::scene
