#pragma once
// Small builders shared by the mesh tests.

#include "foundation/os/ILogger.h"
#include "foundation/os/ulxOs.h"
#include "scene/CMeshBuffer.h"
#include "scene/SMesh.h"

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

// Installed as the process logger for its lifetime; keeps "text" or
// "text: hint" with the level of every message.
class RecordingLogger : public ILogger
{
public:
    struct SEntry
    {
        std::string text;
        ELogLevel level;
    };
    std::vector<SEntry> entries;

    RecordingLogger() { os::setProcessLogger(this); }
    ~RecordingLogger() override { os::setProcessLogger(nullptr); }

    ELogLevel logLevel() const override { return ELL_INFORMATION; }
    void setLogLevel(ELogLevel) override {}
    void log(const wchar*, ELogLevel) override {}
    void log(const wchar*, const wchar*, ELogLevel) override {}
    void log(const char* text, const char* hint, ELogLevel level) override
    {
        entries.push_back({std::string(text) + ": " + hint, level});
    }
    void log(const char* text, ELogLevel level) override { entries.push_back({text, level}); }
};

} // namespace ulx::scene::test
