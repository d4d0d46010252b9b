#pragma once
// Writes a static mesh as the engine's mesh XML (writer id "ulxm"): the
// mesh's box, then per buffer its box, its material as an attribute list,
// its vertices and its indices.

#include "foundation/core/aabbox3d.h"
#include "scene/IMeshWriter.h"

namespace ulx::io {
class IFileSystem;
class IXMLWriter;
}
namespace ulx::video {
class IVideoDriver;
}

namespace ulx::scene {

class IMeshBuffer;

class CUlxMeshWriter : public IMeshWriter
{
public:
    // Holds a reference to each.
    CUlxMeshWriter(video::IVideoDriver* driver, io::IFileSystem* fileSystem);
    ~CUlxMeshWriter() override;

    s32 type() const override;
    // Flags are ignored. False for a null file or mesh, when no XML writer
    // can be made, or when a write to the file fell short.
    bool writeMesh(io::IWriteFile* file, IMesh* mesh, s32 flags) override;

private:
    void writeBox(const core::aabbox3df& box);
    void writeBuffer(const IMeshBuffer* buffer);
    void writeVertices(const IMeshBuffer* buffer);
    void writeIndices(const IMeshBuffer* buffer);

    video::IVideoDriver* Driver;
    io::IFileSystem* FileSystem;
    // Only during one writeMesh.
    io::IXMLWriter* Writer = nullptr;
};

} // namespace ulx::scene
