/*
 * Hides the index width behind a small virtual interface, so callers pass and receive 32-bit
 * values whatever is stored. CIndexBuffer owns one such list and forwards to it; changing the type
 * replaces the list object and leaves the buffer object in place. The mapping hint and the change
 * counter live in the buffer itself and so survive that replacement.
 */
#pragma once
// The index buffer over one typed list of 16-bit or 32-bit values.

#include "scene/DynamicBufferStorage.h"
#include "scene/IIndexBuffer.h"

#include <type_traits>

namespace ulx::scene {

class CIndexBuffer : public IIndexBuffer
{
public:
    class IIndexList
    {
    public:
        // Virtual because CIndexBuffer deletes its list through this base type.
        virtual ~IIndexList() = default;
        virtual u32 stride() const = 0;
        virtual u32 size() const = 0;
        virtual void append(const u32& value) = 0;
        virtual u32 at(u32 i) const = 0;
        virtual u32 last() const = 0;
        virtual void setAt(u32 i, u32 value) = 0;
        virtual void setCount(u32 n) = 0;
        virtual void reserve(u32 n) = 0;
        virtual u32 capacity() const = 0;
        virtual void* data() = 0;
        virtual const void* data() const = 0;
        virtual video::EIndexType indexType() const = 0;
    };

    // A 16-bit list keeps the low 16 bits of every value it is given.
    template <class T>
    class CSpecificIndexList final : public IIndexList
    {
        // indexType() reports everything other than u16 as 32-bit, so a third element type would
        // be misreported to users of the raw data.
        static_assert(std::is_same_v<T, u16> || std::is_same_v<T, u32>);

    public:
        u32 stride() const override { return sizeof(T); }
        u32 size() const override { return Indices.size(); }
        // The narrowing is explicit: in a 16-bit list 65537 is stored as 1.
        void append(const u32& value) override { Indices.append(static_cast<T>(value)); }
        u32 at(u32 i) const override { return Indices[i]; }
        // The list must not be empty: with a size of 0 the unsigned subtraction wraps to
        // 4294967295.
        u32 last() const override { return Indices[Indices.size() - 1]; }
        void setAt(u32 i, u32 value) override { Indices[i] = static_cast<T>(value); }
        void setCount(u32 n) override { Indices.setCount(n); }
        void reserve(u32 n) override { Indices.reserve(n); }
        u32 capacity() const override { return Indices.capacity(); }
        void* data() override { return Indices.data(); }
        const void* data() const override { return Indices.data(); }
        video::EIndexType indexType() const override
        {
            return std::is_same_v<T, u16> ? video::EIT_16BIT : video::EIT_32BIT;
        }

        DynamicBufferStorage<T> Indices;
    };

    // Starts with an empty 16-bit list.
    CIndexBuffer();
    // An unknown type leaves the 16-bit list.
    explicit CIndexBuffer(video::EIndexType type);
    ~CIndexBuffer() override;
    // List is an owning raw pointer, and a copied buffer would delete the same list a second time.
    CIndexBuffer(const CIndexBuffer&) = delete;
    CIndexBuffer& operator=(const CIndexBuffer&) = delete;

    // Points into the current list, so its element width is that of indexType(). Fetch it again
    // after a call that may grow or replace the list, such as append, reserve or setIndexType.
    void* data() override { return List->data(); }
    const void* data() const override { return List->data(); }
    video::EIndexType indexType() const override { return List->indexType(); }
    void setIndexType(video::EIndexType type) override;
    u32 stride() const override { return List->stride(); }
    u32 size() const override { return List->size(); }
    void append(const u32& value) override { List->append(value); }
    u32 at(u32 i) const override { return List->at(i); }
    u32 last() const override { return List->last(); }
    void setAt(u32 i, u32 value) override { List->setAt(i, value); }
    void setCount(u32 n) override { List->setCount(n); }
    void reserve(u32 n) override { List->reserve(n); }
    u32 capacity() const override { return List->capacity(); }
    void* pointer() override { return List->data(); }
    s32 mappingHint() const override { return MappingHint; }
    void setMappingHint(s32 hint) override { MappingHint = hint; }
    // Called by whoever changes the indices. append, setAt, setCount and setIndexType leave the
    // counter alone, so a batch of edits can be announced with a single call.
    void markChanged() override { ++ChangeId; }
    u32 changeId() const override { return ChangeId; }

private:
    // Owned, and non-null once construction ends, so the forwarding methods use it unchecked.
    IIndexList* List = nullptr;
    s32 MappingHint = 0;
    u32 ChangeId = 1;
};

} // namespace ulx::scene
