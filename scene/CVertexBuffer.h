#pragma once
// The vertex buffer over one typed list of the three vertex kinds.

#include "scene/DynamicBufferStorage.h"
#include "scene/IVertexBuffer.h"

#include <type_traits>

namespace ulx::scene {

class CVertexBuffer : public IVertexBuffer
{
public:
    class IVertexList
    {
    public:
        virtual ~IVertexList() = default;
        virtual u32 stride() const = 0;
        virtual u32 size() const = 0;
        // vertex must be a whole record of the list's kind.
        virtual void append(const video::S3DVertex& vertex) = 0;
        // Only the front part of vertex is read; the other fields are zero.
        virtual void appendFrontPart(const video::S3DVertex& vertex) = 0;
        virtual video::S3DVertex& at(u32 i) = 0;
        virtual const video::S3DVertex& at(u32 i) const = 0;
        virtual video::S3DVertex& last() = 0;
        virtual void setCount(u32 n) = 0;
        virtual void reserve(u32 n) = 0;
        virtual u32 capacity() const = 0;
        virtual void* data() = 0;
        virtual const void* data() const = 0;
        virtual video::EVertexType vertexType() const = 0;
    };

    template <class T>
    class CSpecificVertexList final : public IVertexList
    {
        static_assert(std::is_base_of_v<video::S3DVertex, T>);

    public:
        u32 stride() const override { return sizeof(T); }
        u32 size() const override { return Vertices.size(); }
        void append(const video::S3DVertex& vertex) override { Vertices.append(static_cast<const T&>(vertex)); }
        void appendFrontPart(const video::S3DVertex& vertex) override { Vertices.append(T(vertex)); }
        video::S3DVertex& at(u32 i) override { return Vertices[i]; }
        const video::S3DVertex& at(u32 i) const override { return Vertices[i]; }
        video::S3DVertex& last() override { return Vertices[Vertices.size() - 1]; }
        void setCount(u32 n) override { Vertices.setCount(n); }
        void reserve(u32 n) override { Vertices.reserve(n); }
        u32 capacity() const override { return Vertices.capacity(); }
        void* data() override { return Vertices.data(); }
        const void* data() const override { return Vertices.data(); }
        video::EVertexType vertexType() const override
        {
            if constexpr (std::is_same_v<T, video::S3DVertex>)
                return video::EVT_STANDARD;
            else if constexpr (std::is_same_v<T, video::S3DVertex2TCoords>)
                return video::EVT_2TCOORDS;
            else
                return video::EVT_TANGENTS;
        }

        DynamicBufferStorage<T> Vertices;
    };

    // Starts with an empty list of standard vertices.
    CVertexBuffer();
    // An unknown kind leaves the standard list.
    explicit CVertexBuffer(video::EVertexType type);
    ~CVertexBuffer() override;
    CVertexBuffer(const CVertexBuffer&) = delete;
    CVertexBuffer& operator=(const CVertexBuffer&) = delete;

    void* data() override { return List->data(); }
    const void* data() const override { return List->data(); }
    video::EVertexType vertexType() const override { return List->vertexType(); }
    void setVertexType(video::EVertexType type) override;
    u32 stride() const override { return List->stride(); }
    u32 size() const override { return List->size(); }
    void append(const video::S3DVertex& vertex) override { List->append(vertex); }
    video::S3DVertex& at(u32 i) override { return List->at(i); }
    const video::S3DVertex& at(u32 i) const override { return List->at(i); }
    video::S3DVertex& last() override { return List->last(); }
    void setCount(u32 n) override { List->setCount(n); }
    void reserve(u32 n) override { List->reserve(n); }
    u32 capacity() const override { return List->capacity(); }
    void* pointer() override { return List->data(); }
    s32 mappingHint() const override { return MappingHint; }
    void setMappingHint(s32 hint) override { MappingHint = hint; }
    void markChanged() override { ++ChangeId; }
    u32 changeId() const override { return ChangeId; }

private:
    IVertexList* List = nullptr;
    s32 MappingHint = 0;
    u32 ChangeId = 1;
};

} // namespace ulx::scene
