/*
 * Chooses the typed list behind an index buffer and converts its contents when the index type
 * changes.
 */
#include "scene/CIndexBuffer.h"

namespace ulx::scene {

namespace {

CIndexBuffer::IIndexList* newIndexList(const video::EIndexType type)
{
    switch (type) {
    case video::EIT_16BIT:
        return new CIndexBuffer::CSpecificIndexList<u16>();
    case video::EIT_32BIT:
        return new CIndexBuffer::CSpecificIndexList<u32>();
    }
    return nullptr;
}

} // namespace

CIndexBuffer::CIndexBuffer() : List(newIndexList(video::EIT_16BIT))
{
    setDebugName("CIndexBuffer");
}

// Delegates first, because setIndexType reads List and needs a valid one.
CIndexBuffer::CIndexBuffer(const video::EIndexType type) : CIndexBuffer()
{
    setIndexType(type);
}

CIndexBuffer::~CIndexBuffer()
{
    delete List;
}

void CIndexBuffer::setIndexType(const video::EIndexType type)
{
    if (type == List->indexType())
        return;
    IIndexList* converted = newIndexList(type);
    if (!converted)
        return;
    // Values are copied before the old list goes. Narrowing drops high bits: 70000 becomes 4464.
    // Pointers from data() end here.
    const u32 count = List->size();
    converted->reserve(count);
    for (u32 i = 0; i < count; ++i)
        converted->append(List->at(i));
    delete List;
    List = converted;
}

} // namespace ulx::scene
