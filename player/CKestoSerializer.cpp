/*
 * Turns values, materials and meshes into a little-endian stream of nested chunks. Larger records
 * are built from the primitive writers, which all end in writeData, the place where content
 * reaches the file. Open chunks form a stack: beginChunk leaves room for a length and endChunk
 * seeks back to fill it in, so the file must be seekable. A failure is remembered and does not
 * stop later calls, so the caller has to ask writeFailed() once the writing is done.
 */
#include "player/CKestoSerializer.h"

#include "foundation/io/IWriteFile.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoWarningAndErrorReceiver.h"
#include "player/KestoChunks.h"
#include "scene/IMesh.h"
#include "scene/IMeshBuffer.h"
#include "video/ITexture.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"

#include <cstdint>
#include <cstring>

using namespace ulx;

namespace {

// Stores the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void putU32(u8* b, u32 v)
{
    b[0] = static_cast<u8>(v);
    b[1] = static_cast<u8>(v >> 8);
    b[2] = static_cast<u8>(v >> 16);
    b[3] = static_cast<u8>(v >> 24);
}

// Copies the bytes instead of converting the number, so 1.0f gives 0x3F800000 and not 1.
u32 bitsOf(f32 value)
{
    u32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

CKestoSerializer::CKestoSerializer(io::IWriteFile* file) : File(file)
{
    if (File)
        File->addReference();
}

CKestoSerializer::~CKestoSerializer()
{
    setWarningReceiver(nullptr);
    if (File)
        File->releaseReference();
}

void CKestoSerializer::setWarningReceiver(CKestoWarningAndErrorReceiver* receiver)
{
    if (receiver)
        receiver->addReference();
    if (WarningReceiver)
        WarningReceiver->releaseReference();
    WarningReceiver = receiver;
}

// Logs the first failure and stays quiet afterwards; the flag is not cleared again here.
void CKestoSerializer::reportFailure()
{
    if (Failed)
        return;
    Failed = true;
    os::logMessageWithHint("Could not write the scene stream", File ? File->fileName() : "", ELL_ERROR);
}

// ---- framing ----------------------------------------------------------------

void CKestoSerializer::beginChunk(u16 tag)
{
    // Two bytes of tag, then four zero bytes that hold the place of the length until endChunk.
    u8 header[6] = {static_cast<u8>(tag), static_cast<u8>(tag >> 8), 0, 0, 0, 0};
    writeData(header, 6);
    // The position is taken after the header, so it marks where the content starts and the length
    // field lies 4 bytes before it.
    OpenChunks.pushBack(SOpenChunk{tag, File ? File->position() : 0});
}

void CKestoSerializer::endChunk(u16)
{
    if (OpenChunks.empty())
        return;
    // The chunk opened last is the one closed. It leaves the stack before the file is touched, so
    // the count of open chunks stays right even when patching fails.
    const SOpenChunk chunk = OpenChunks.getLast()->element;
    OpenChunks.eraseNode(OpenChunks.getLast());
    if (!File)
        return;
    const s32 end = File->position();
    u8 length[4];
    // Counts the content, nested chunks with their headers included, but not this chunk's own 6
    // bytes. A chunk begun at 100 has its content at 106; if that ends at 126, the value 20 is
    // written at 102.
    putU32(length, static_cast<u32>(end - chunk.contentStart));
    if (!File->seek(chunk.contentStart - 4)) {
        reportFailure();
        return;
    }
    if (File->write(length, 4) != 4)
        reportFailure();
    // Goes back to the end, since the next write would otherwise land on top of the content.
    if (!File->seek(end))
        reportFailure();
}

// ---- primitives -------------------------------------------------------------

void CKestoSerializer::writeData(const void* data, s32 count)
{
    // An empty write is no failure. Empty strings and empty record arrays rely on this, and a null
    // pointer with count 0 does not reach the file.
    if (count <= 0)
        return;
    // A missing file counts as a failure just like a short write.
    if (!File || File->write(data, count) != count)
        reportFailure();
}

void CKestoSerializer::writeInt(s32 value)
{
    u8 b[4];
    putU32(b, static_cast<u32>(value));
    writeData(b, 4);
}

void CKestoSerializer::writeInt4(u32 a, u32 b, u32 c, u32 d)
{
    u8 bytes[16];
    putU32(bytes, a);
    putU32(bytes + 4, b);
    putU32(bytes + 8, c);
    putU32(bytes + 12, d);
    writeData(bytes, 16);
}

void CKestoSerializer::writeByte(s32 value)
{
    const u8 b = static_cast<u8>(value);
    writeData(&b, 1);
}

void CKestoSerializer::writeBool(bool value)
{
    writeByte(value ? 1 : 0);
}

void CKestoSerializer::writeFloat(f32 value)
{
    writeInt(static_cast<s32>(bitsOf(value)));
}

void CKestoSerializer::writeVector2(const core::vector2df& value)
{
    writeFloat(value.X);
    writeFloat(value.Y);
}

void CKestoSerializer::writeVector3(const core::vector3df& value)
{
    writeFloat(value.X);
    writeFloat(value.Y);
    writeFloat(value.Z);
}

void CKestoSerializer::writeBox(const core::aabbox3df& box)
{
    writeVector3(box.Minimum);
    writeVector3(box.Maximum);
}

void CKestoSerializer::writeString(const core::stringc& text)
{
    // The byte count goes first and no terminator follows: "ab" becomes 02 00 00 00 61 62.
    writeInt(static_cast<s32>(text.length()));
    writeData(text.c_str(), static_cast<s32>(text.length()));
}

void CKestoSerializer::writeCString(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    writeInt(static_cast<s32>(length));
    writeData(text, static_cast<s32>(length));
}

// ---- shared records ---------------------------------------------------------

void CKestoSerializer::writeRecords(const void* data, u32 count, s32 recordSize)
{
    // A chunk's length is a signed 32-bit count.
    const u64 bytes = static_cast<u64>(count) * static_cast<u64>(recordSize);
    // The product is formed in 64 bits so that it cannot wrap: 60,000,000 records of 36 bytes are
    // 2,160,000,000 bytes, above the limit of 2,147,483,647. Nothing is written then, and the
    // failure is recorded.
    if (bytes > static_cast<u64>(INT32_MAX)) {
        reportFailure();
        return;
    }
    writeData(data, static_cast<s32>(bytes));
}

void CKestoSerializer::writeMaterial(const video::SMaterial& material)
{
    // The fields carry no tags, so their order and widths are the format; a reader must take them
    // in exactly this sequence.
    writeInt(material.Type);
    writeInt(static_cast<s32>(material.Ambient.color));
    writeInt(static_cast<s32>(material.Diffuse.color));
    writeInt(static_cast<s32>(material.Emissive.color));
    writeInt(static_cast<s32>(material.Specular.color));
    writeFloat(material.Shininess);
    writeFloat(material.Param1);
    writeFloat(material.Param2);
    writeBool(material.Wireframe);
    writeBool(material.GouraudShading);
    writeBool(material.Lighting);
    writeBool(material.ZWriteEnable);
    writeByte(material.ZBuffer);
    writeBool(material.BackfaceCulling);
    writeBool(material.FrontfaceCulling);
    writeBool(material.FogEnable);
    writeBool(material.NormalizeNormals);
    for (const video::SMaterialLayer& layer : material.Layers) {
        writeTexture(layer.Texture);
        writeBool(layer.BilinearFilter);
        writeBool(layer.TrilinearFilter);
        // The anisotropy level is reduced to on or off; a level of 8 is stored as 1.
        writeBool(layer.AnisotropicFilter != 0);
        const u16 wrap = static_cast<u16>(layer.TextureWrap);
        const u8 bytes[2] = {static_cast<u8>(wrap), static_cast<u8>(wrap >> 8)};
        writeData(bytes, 2);
    }
}

void CKestoSerializer::writeMeshBuffer(const scene::IMeshBuffer* buffer, bool withMaterial)
{
    if (!buffer)
        return;
    // The box stands unframed at the start, ahead of the chunks for material, indices and
    // vertices.
    writeBox(buffer->boundingBox());
    if (withMaterial) {
        beginChunk(CHUNK_MATERIAL);
        writeMaterial(buffer->material());
        endChunk(CHUNK_MATERIAL);
    }
    beginChunk(CHUNK_INDICES);
    // Indices go out as they lie in memory, 2 bytes apiece.
    writeRecords(buffer->indices(), buffer->indexCount(), 2);
    endChunk(CHUNK_INDICES);

    u16 tag = 0;
    s32 recordSize = 0;
    switch (buffer->vertexType()) {
    case video::EVT_STANDARD:
        tag = CHUNK_VERTICES_STANDARD;
        // The vertex structures are written raw, so their size and member layout are part of the
        // stream format.
        recordSize = static_cast<s32>(sizeof(video::S3DVertex));
        break;
    case video::EVT_2TCOORDS:
        tag = CHUNK_VERTICES_2TCOORDS;
        recordSize = static_cast<s32>(sizeof(video::S3DVertex2TCoords));
        break;
    case video::EVT_TANGENTS:
        tag = CHUNK_VERTICES_TANGENTS;
        recordSize = static_cast<s32>(sizeof(video::S3DVertexTangents));
        break;
    default:
        // Another vertex type gets no vertex chunk, though its box and indices are already
        // written.
        return;
    }
    beginChunk(tag);
    writeRecords(buffer->vertices(), buffer->vertexCount(), recordSize);
    endChunk(tag);
}

void CKestoSerializer::writeMesh(const scene::IMesh* mesh)
{
    if (!mesh)
        return;
    writeBox(mesh->boundingBox());
    for (u32 i = 0; i < mesh->meshBufferCount(); ++i) {
        beginChunk(CHUNK_MESH_BUFFER);
        // A null buffer writes nothing, which leaves an empty chunk in its place and keeps the
        // number of chunks equal to the buffer count.
        writeMeshBuffer(mesh->meshBuffer(i), true);
        endChunk(CHUNK_MESH_BUFFER);
    }
}
