#include "scene/CVertexBuffer.h"

namespace ulx::scene {

namespace {

CVertexBuffer::IVertexList* newVertexList(const video::EVertexType type)
{
    switch (type) {
    case video::EVT_STANDARD:
        return new CVertexBuffer::CSpecificVertexList<video::S3DVertex>();
    case video::EVT_2TCOORDS:
        return new CVertexBuffer::CSpecificVertexList<video::S3DVertex2TCoords>();
    case video::EVT_TANGENTS:
        return new CVertexBuffer::CSpecificVertexList<video::S3DVertexTangents>();
    }
    return nullptr;
}

} // namespace

CVertexBuffer::CVertexBuffer() : List(newVertexList(video::EVT_STANDARD))
{
    setDebugName("CVertexBuffer");
}

CVertexBuffer::CVertexBuffer(const video::EVertexType type) : CVertexBuffer()
{
    setVertexType(type);
}

CVertexBuffer::~CVertexBuffer()
{
    delete List;
}

void CVertexBuffer::setVertexType(const video::EVertexType type)
{
    if (type == List->vertexType())
        return;
    IVertexList* converted = newVertexList(type);
    if (!converted)
        return;
    const u32 count = List->size();
    converted->reserve(count);
    // The old records may be smaller than the new ones: only their shared
    // front part is read.
    for (u32 i = 0; i < count; ++i)
        converted->appendFrontPart(List->at(i));
    delete List;
    List = converted;
}

} // namespace ulx::scene
