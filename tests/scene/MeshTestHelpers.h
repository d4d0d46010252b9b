#pragma once
// Small builders shared by the mesh tests.

#include "scene/CMeshBuffer.h"
#include "scene/SMesh.h"
#include "support/RecordingLogger.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace ulx::scene::test {

// A vertex of any of the three kinds at a position, with a normal and
// texture coordinates.
template <class T>
T vertexAt(f32 x, f32 y, f32 z, f32 u = 0, f32 v = 0, core::vector3df n = core::vector3df(0, 0, 1))
{
    T out;
    out.position.set(x, y, z);
    out.normal = n;
    out.color = video::SColor(0xFFFFFFFF);
    out.texCoords.set(u, v);
    return out;
}

template <class T>
CMeshBuffer<T>* bufferOf(std::initializer_list<T> vertices, std::initializer_list<u16> indices)
{
    auto* b = new CMeshBuffer<T>();
    for (const T& v : vertices)
        b->Vertices.append(v);
    for (u16 i : indices)
        b->Indices.append(i);
    b->recalculateBoundingBox();
    return b;
}

// The mesh takes its own reference; the creation reference is dropped.
inline SMesh* meshOf(std::initializer_list<IMeshBuffer*> buffers)
{
    auto* mesh = new SMesh();
    for (IMeshBuffer* b : buffers) {
        mesh->addMeshBuffer(b);
        b->releaseReference();
    }
    mesh->recalculateBoundingBox();
    return mesh;
}

inline std::vector<u16> indicesOf(const IMeshBuffer* b)
{
    return std::vector<u16>(b->indices(), b->indices() + b->indexCount());
}

// The mesh tests check log lines with the shared recording logger.
using ulx::test::RecordingLogger;

} // namespace ulx::scene::test
