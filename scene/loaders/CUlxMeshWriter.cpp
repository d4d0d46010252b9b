/*
 * Turns a mesh into XML text through a writer that exists for one call. writeMesh opens the root
 * element, writes the mesh's box, hands each buffer that is present to writeBuffer and closes the
 * root. The private write methods send their output to the shared Writer member, so they may run
 * only while writeMesh has it set. Failed writes are not noticed line by line; the wrapped file is
 * asked once, at the end.
 */
#include "scene/loaders/CUlxMeshWriter.h"

#include "foundation/io/IAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IXMLWriter.h"
#include "foundation/os/ulxOs.h"
#include "scene/IMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/loaders/MeshWriterOutput.h"
#include "video/IVideoDriver.h"

namespace ulx::scene {

namespace {

// The path is the format's; the host is this engine's own.
constexpr const wchar* meshNamespace = u"http://quindlebox.org/ULXMESH_09_2007";

const wchar* vertexTypeName(video::EVertexType type)
{
    switch (type) {
    case video::EVT_STANDARD:
        return u"standard";
    case video::EVT_2TCOORDS:
        return u"2tcoords";
    case video::EVT_TANGENTS:
        return u"tangents";
    }
    return nullptr;
}

core::stringw vectorText(const core::vector3df& v)
{
    meshfile::TextLine line;
    line.add(v);
    return core::stringw(line.text());
}

} // namespace

// Either pointer may be null: without a driver no material element is written, and without a file
// system writeMesh returns false.
CUlxMeshWriter::CUlxMeshWriter(video::IVideoDriver* driver, io::IFileSystem* fileSystem)
    : Driver(driver), FileSystem(fileSystem)
{
    setDebugName("CUlxMeshWriter");
    if (Driver)
        Driver->addReference();
    if (FileSystem)
        FileSystem->addReference();
}

CUlxMeshWriter::~CUlxMeshWriter()
{
    if (Driver)
        Driver->releaseReference();
    if (FileSystem)
        FileSystem->releaseReference();
}

s32 CUlxMeshWriter::type() const
{
    return EMWT_ULX_MESH;
}

bool CUlxMeshWriter::writeMesh(io::IWriteFile* file, IMesh* mesh, s32 flags)
{
    (void)flags;
    if (!file || !mesh)
        return false;
    // The wrapper remembers whether a write fell short. This function keeps its own reference,
    // because it asks for that answer after the XML writer is released.
    auto* checked = new meshfile::CCheckedWriteFile(file);
    Writer = FileSystem ? FileSystem->createXMLWriter(checked) : nullptr;
    if (!Writer) {
        os::logMessageWithHint("Could not write file", file->fileName(), ELL_INFORMATION);
        checked->releaseReference();
        return false;
    }
    os::logMessageWithHint("Writing mesh", file->fileName(), ELL_INFORMATION);

    Writer->writeXMLHeader();
    Writer->writeElement(u"mesh", false, u"xmlns", meshNamespace, u"version", u"1.0");
    Writer->writeLineBreak();
    core::stringw comment(u" This file contains a static mesh in the Ostrilux Engine format with ");
    comment.appendString(meshfile::countText(mesh->meshBufferCount()));
    comment.appendText(u" materials.");
    Writer->writeComment(comment.c_str());
    Writer->writeLineBreak();
    writeBox(mesh->boundingBox());
    Writer->writeLineBreak();

    // A missing buffer is passed over; the comment still counts it.
    for (u32 i = 0; i < mesh->meshBufferCount(); ++i) {
        if (const IMeshBuffer* buffer = mesh->meshBuffer(i)) {
            writeBuffer(buffer);
            Writer->writeLineBreak();
        }
    }
    Writer->writeClosingTag(u"mesh");

    // The writer goes first and the wrapper is asked afterwards, so that everything written up to
    // this release counts in the result.
    Writer->releaseReference();
    Writer = nullptr;
    const bool complete = !checked->failed();
    checked->releaseReference();
    if (!complete)
        os::logMessageWithHint("Could not write all of the mesh file", file->fileName(), ELL_ERROR);
    return complete;
}

void CUlxMeshWriter::writeBox(const core::aabbox3df& box)
{
    const core::stringw minimum = vectorText(box.Minimum);
    const core::stringw maximum = vectorText(box.Maximum);
    Writer->writeElement(u"boundingBox", true, u"minEdge", minimum.c_str(), u"maxEdge", maximum.c_str());
}

void CUlxMeshWriter::writeBuffer(const IMeshBuffer* buffer)
{
    Writer->writeElement(u"buffer", false);
    Writer->writeLineBreak();
    writeBox(buffer->boundingBox());
    Writer->writeLineBreak();

    if (Driver) {
        // The attribute list comes with a reference that this function must give back. A null list
        // leaves the material element out.
        if (io::IAttributes* bag = Driver->materialToAttributes(buffer->material())) {
            bag->writeXml(Writer, false, u"material");
            bag->releaseReference();
        }
    }

    writeVertices(buffer);
    writeIndices(buffer);
    Writer->writeClosingTag(u"buffer");
}

void CUlxMeshWriter::writeVertices(const IMeshBuffer* buffer)
{
    const video::EVertexType type = buffer->vertexType();
    const u32 stride = video::vertexPitchOf(type);
    // With a stride of 0 the loop below writes no vertex, so the count is given as 0 to agree with
    // it.
    const core::stringw count = meshfile::countText(stride ? buffer->vertexCount() : 0);
    Writer->writeElement(u"vertices", false, u"type", vertexTypeName(type), u"vertexCount", count.c_str());
    Writer->writeLineBreak();

    const u8* block = static_cast<const u8*>(buffer->vertices());
    meshfile::TextLine line;
    for (u32 i = 0; stride && block && i < buffer->vertexCount(); ++i) {
        // The fields shared by the vertex types are read through S3DVertex, while the stride steps
        // over the extra ones. The index is widened before multiplying, so a large offset does not
        // wrap at 32 bits where size_t is wider.
        const auto& v = *reinterpret_cast<const video::S3DVertex*>(block + std::size_t(i) * stride);
        char colour[16];
        // Zero-padded to eight hex digits, so 0xFF becomes 000000ff. The blanks on both sides part
        // it from its neighbours.
        std::snprintf(colour, sizeof(colour), " %08x ", v.color.color);
        line.clear();
        line.add(v.position).add(' ').add(v.normal).add(static_cast<const char*>(colour)).add(v.texCoords);
        if (type == video::EVT_2TCOORDS) {
            const auto& t = static_cast<const video::S3DVertex2TCoords&>(v);
            line.add(' ').add(t.texCoords2);
        } else if (type == video::EVT_TANGENTS) {
            const auto& t = static_cast<const video::S3DVertexTangents&>(v);
            line.add(' ').add(t.tangent).add(' ').add(t.binormal);
        }
        line.writeTo(Writer);
        Writer->writeLineBreak();
    }
    Writer->writeClosingTag(u"vertices");
    Writer->writeLineBreak();
}

void CUlxMeshWriter::writeIndices(const IMeshBuffer* buffer)
{
    const u32 count = buffer->indexCount();
    const core::stringw countValue = meshfile::countText(count);
    Writer->writeElement(u"indices", false, u"indexCount", countValue.c_str());
    Writer->writeLineBreak();

    // Full lines of 25; the last line keeps its blank before the break.
    meshfile::TextLine line;
    for (u32 i = 0; i < count; ++i) {
        line.add(meshfile::indexAt(buffer, i));
        if (i % 25 == 24) {
            line.writeTo(Writer);
            line.clear();
            Writer->writeLineBreak();
        } else {
            line.add(' ');
        }
    }
    // Writes what the loop left over. With 30 indices, 29 % 25 is 4 and the last 5 go out here;
    // with 25, 24 % 25 is 24 and the line has already ended. With none, only a line break is
    // written.
    if (count == 0 || (count - 1) % 25 != 24) {
        if (line.length() > 0)
            line.writeTo(Writer);
        Writer->writeLineBreak();
    }
    Writer->writeClosingTag(u"indices");
    Writer->writeLineBreak();
}

} // namespace ulx::scene
