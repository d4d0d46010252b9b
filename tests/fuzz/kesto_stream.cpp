// The scene stream reader over any bytes: the header, nested chunks and the
// shared records (materials, buffers, meshes, skinned meshes, references).
// Besides not crashing, reading must never move the position backwards
// except through the reader's own unread and rewind, and no buffer handed
// out may hold an index past its vertices (the driver draws them unchecked).

#include "foundation/io/IReadFile.h"
#include "player/CKestoDeserializer.h"
#include "scene/CSkinnedMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/SMesh.h"
#include "tests/support/KestoDocumentBuilder.h"
#include "video/SMaterial.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace ulx;

namespace {

void checkIndices(const scene::IMeshBuffer* buffer)
{
    if (!buffer)
        return;
    for (u32 i = 0; i < buffer->indexCount(); ++i)
        if (buffer->indices()[i] >= buffer->vertexCount())
            std::abort();
}

void checkMesh(const scene::IMesh* mesh)
{
    for (u32 i = 0; i < mesh->meshBufferCount(); ++i)
        checkIndices(mesh->meshBuffer(i));
}

// Reads the sub-chunks up to `end` the way the document and scene readers
// do, with the records at the tags that hold them.
void readLevel(CKestoDeserializer& r, s32 end)
{
    if (!r.enterNesting())
        return;
    u16 tag;
    while (r.nextSubChunk(end, tag)) {
        const s32 chunkEnd = r.currentChunkEnd();
        switch (tag) {
        case 1:
        case 2:
        case 8:
        case 9:
        case 12:
            readLevel(r, chunkEnd);
            break;
        case 11: {
            video::SMaterial material;
            r.readMaterial(material);
            break;
        }
        case 13: {
            r.readInt();
            core::stringc name;
            r.readString(name);
            const s32 length = r.readInt();
            scene::CSkinnedMesh* mesh = r.readSkinnedMesh(length);
            checkMesh(mesh);
            mesh->releaseReference();
            break;
        }
        case 14: {
            scene::SMesh* mesh = r.readMesh();
            checkMesh(mesh);
            mesh->releaseReference();
            break;
        }
        case 15:
            if (scene::IMeshBuffer* buffer = r.readMeshBuffer()) {
                checkIndices(buffer);
                buffer->releaseReference();
            }
            break;
        case 26: {
            // The scene header: a name, a colour, and references.
            core::stringc name;
            r.readString(name);
            r.readInt();
            r.readFilePath();
            r.readTexture();
            r.readMeshReference();
            break;
        }
        case 1009:
            r.readBool();
            r.readFloat();
            r.readColorf();
            r.readBox();
            r.readVector2();
            r.readVector3();
            r.readByte();
            break;
        default:
            r.skipChunk();
            break;
        }
    }
    r.leaveNesting();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    u8* copy = new u8[size + 1];
    if (size)
        std::memcpy(copy, data, size);
    io::IReadFile* memory = io::makeMemoryReadFile(copy, static_cast<s32>(size), "folder/archive", true);
    auto* recording = new test::SeekRecordingReadFile(memory);
    memory->releaseReference();

    auto* reader = new CKestoDeserializer(recording, nullptr, nullptr);
    s32 version = 0;
    // A stream without the header is read as bare chunks all the same.
    if (!reader->readHeader(version))
        reader->rewind();
    recording->BackwardMoves.clear();
    readLevel(*reader, recording->size());

    if (!recording->BackwardMoves.empty() || recording->position() > recording->size())
        std::abort();

    reader->releaseReference();
    recording->releaseReference();
    return 0;
}
