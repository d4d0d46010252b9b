#pragma once
// Writes a static mesh as a COLLADA 1.4.1 document (writer id "coll"): a
// material and an effect per buffer, and one geometry "mesh" whose vertex
// data of all buffers is pooled into shared sources, with one triangle list
// per buffer. The document instantiates nothing: it is a geometry library.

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

class CColladaMeshWriter : public IMeshWriter
{
public:
    // Holds a reference to each.
    CColladaMeshWriter(video::IVideoDriver* driver, io::IFileSystem* fileSystem);
    ~CColladaMeshWriter() override;

    s32 type() const override;
    // Flags are ignored. False for a null file or mesh, when no XML writer
    // can be made, or when a write to the file fell short. Buffer indices
    // that yield no buffer are left out of every part of the document.
    bool writeMesh(io::IWriteFile* file, IMesh* mesh, s32 flags) override;

private:
    struct SRanges;

    void open(const wchar* name, const wchar* n1 = nullptr, const wchar* v1 = nullptr, const wchar* n2 = nullptr,
              const wchar* v2 = nullptr, const wchar* n3 = nullptr, const wchar* v3 = nullptr);
    void empty(const wchar* name, const wchar* n1, const wchar* v1, const wchar* n2 = nullptr,
               const wchar* v2 = nullptr, const wchar* n3 = nullptr, const wchar* v3 = nullptr);
    void close(const wchar* name);
    void textElement(const wchar* name, const wchar* text);
    void writeAsset();
    void writeMaterials(IMesh* mesh);
    void writeEffects(IMesh* mesh);
    void writeGeometry(IMesh* mesh);

    video::IVideoDriver* Driver;
    io::IFileSystem* FileSystem;
    // Only during one writeMesh.
    io::IXMLWriter* Writer = nullptr;
};

} // namespace ulx::scene
