// The shared records of the scene stream: file, texture and mesh
// references, materials, mesh buffers, static and skinned meshes.

#include "player/CKestoDeserializer.h"

#include "foundation/device/OstriluxDevice.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "player/KestoChunks.h"
#include "scene/CMeshBuffer.h"
#include "scene/CSkinnedMesh.h"
#include "scene/IMeshCache.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"
#include "scene/SSkinMeshBuffer.h"
#include "video/IVideoDriver.h"
#include "video/SMaterial.h"

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

using namespace ulx;

namespace {

// Whole records of `recordSize` bytes the current chunk can deliver.
s32 wholeRecords(s32 bytes, s32 recordSize)
{
    return bytes > 0 ? bytes / recordSize : 0;
}

// Reads `count` raw records at the position into the array, which it
// replaces; false when the file delivers fewer. `inPlace` reads them straight
// into the array's block; otherwise they pass through a block of their own.
// Both leave the array alike (its block holds exactly the whole records
// read), and the file and log too.
template <class T>
bool readRecords(CKestoDeserializer& reader, core::array<T>& target, s32 count, bool inPlace)
{
    static_assert(std::is_trivially_copyable_v<T>, "records are raw memory images");
    const s32 bytes = count > 0 ? count * static_cast<s32>(sizeof(T)) : 0;
    if (inPlace) {
        target.clearAll();
        if (bytes == 0)
            return count == 0;
        target.resizeBuffer(static_cast<u32>(count));
        T* room = target.appendUninitialised(static_cast<u32>(count));
        const s32 got = reader.readData(room, bytes);
        const s32 whole = got / static_cast<s32>(sizeof(T));
        if (whole == count)
            return true;
        // A short read keeps the whole records in a block of their size.
        if (whole == 0)
            target.clearAll();
        else
            target.resizeBuffer(static_cast<u32>(whole));
        return false;
    }
    // Raw bytes, left uninitialised: the read fills what is kept.
    std::unique_ptr<u8[]> block(new u8[static_cast<size_t>(bytes)]);
    const s32 got = reader.readData(block.get(), bytes);
    const s32 whole = got / static_cast<s32>(sizeof(T));
    target.clearAll();
    target.resizeBuffer(static_cast<u32>(whole));
    target.appendRange(reinterpret_cast<const T*>(block.get()), static_cast<u32>(whole));
    return whole == count;
}

// Every list of a record is cut to the entries that fit before its end.
s32 fittingCount(s32 count, s32 bytesLeft, s32 entrySize)
{
    if (count <= 0)
        return 0;
    const s32 fit = bytesLeft / entrySize;
    return count < fit ? count : fit;
}

// The bytes of one record, read from the file in one go, standing in for
// the file while the record is read: a value then costs a copy from memory
// rather than a call into the file. Whatever lies outside the block (where
// the file gave fewer bytes than asked) is passed through to the file,
// which stays where the block's reads left it, so the reader sees what it
// would see reading value by value.
class CRecordBlockFile final : public io::IReadFile
{
public:
    CRecordBlockFile(io::IReadFile* file, s32 start, u8* bytes, s32 length)
        : File(file), Bytes(bytes), Start(start), Position(start), Size(file->size())
    {
        File->addReference();
        const s32 got = File->read(Bytes, length);
        Length = got > 0 ? got : 0;
        FilePosition = File->position();
    }
    ~CRecordBlockFile() override
    {
        delete[] Bytes;
        File->releaseReference();
    }

    s32 read(void* buffer, s32 sizeToRead) override
    {
        if (!buffer || sizeToRead < 1)
            return 0;
        s32 served = 0;
        const s32 blockEnd = Start + Length;
        if (Position >= Start && Position < blockEnd) {
            served = sizeToRead < blockEnd - Position ? sizeToRead : blockEnd - Position;
            std::memcpy(buffer, Bytes + (Position - Start), static_cast<size_t>(served));
            Position += served;
            if (served == sizeToRead)
                return served;
        }
        if (!placeFile())
            return served;
        const s32 got = File->read(static_cast<u8*>(buffer) + served, sizeToRead - served);
        FilePosition = File->position();
        Position = FilePosition;
        return served + (got > 0 ? got : 0);
    }

    bool seek(s32 finalPos, bool relativeMovement) override
    {
        const s64 target = relativeMovement ? static_cast<s64>(Position) + finalPos : finalPos;
        if (target >= Start && target <= Start + Length) {
            Position = static_cast<s32>(target);
            return true;
        }
        const bool moved = relativeMovement ? placeFile() && File->seek(finalPos, true) : File->seek(finalPos);
        FilePosition = File->position();
        // A seek that fails leaves a file where it stood.
        if (moved)
            Position = FilePosition;
        return moved;
    }

    // A file's size does not change while it is read.
    s32 size() const override { return Size; }
    s32 position() const override { return Position; }
    const char* fileName() const override { return File->fileName(); }

    // The next `n` bytes straight from the block, moving past them, or null
    // (moving nowhere) when they are not all in it.
    const u8* take(s32 n)
    {
        if (n < 0 || Position < Start || n > Start + Length - Position)
            return nullptr;
        const u8* bytes = Bytes + (Position - Start);
        Position += n;
        return bytes;
    }

    // Leaves the file where the record's reading has come to. Only a file
    // that gave less than the block asked for can stand beyond it.
    void finish()
    {
        if (Position != FilePosition && File->seek(Position))
            FilePosition = Position;
    }

private:
    // Brings the file to the position before passing an access through.
    bool placeFile()
    {
        if (Position == FilePosition)
            return true;
        if (!File->seek(Position))
            return false;
        FilePosition = Position;
        return true;
    }

    io::IReadFile* File;
    u8* Bytes;
    s32 Start;
    s32 Length = 0;
    s32 Position;
    s32 Size;
    s32 FilePosition = 0;
};

} // namespace

// ---- references -------------------------------------------------------------

core::stringc CKestoDeserializer::readFilePath()
{
    core::stringc reference;
    readString(reference);
    const u32 length = reference.length();
    if (length >= 2 && reference[0] == '#')
        return reference;
    if (length == 0 || (length >= 3 && reference[1] == ':'))
        return reference;

    core::stringc documentName(File ? File->fileName() : "");
    s32 lastSlash = -1;
    for (u32 i = 0; i < documentName.length(); ++i) {
        if (documentName[i] == '\\')
            documentName[i] = '/';
        if (documentName[i] == '/')
            lastSlash = static_cast<s32>(i);
    }
    if (lastSlash < 0)
        return reference;
    core::stringc resolved = documentName.substring(0, lastSlash + 1);
    resolved.appendString(reference);
    return resolved;
}

video::ITexture* CKestoDeserializer::readTexture()
{
    const core::stringc path = readFilePath();
    if (path.empty() || !Device)
        return nullptr;
    video::IVideoDriver* driver = Device->videoDriver();
    if (!driver)
        return nullptr;
    if (video::ITexture* known = driver->findTextureByName(path.c_str()))
        return known;
    video::ITexture* texture = driver->findOrLoadTexture(path);
    if (!texture) {
        // Paths joined as "folder/" + "/name" load by their second half.
        const s32 doubleSlash = path.findText("//");
        if (doubleSlash >= 0)
            texture = driver->findOrLoadTexture(
                path.substring(static_cast<u32>(doubleSlash) + 1, static_cast<s32>(path.length())));
    }
    return texture;
}

scene::IAnimatedMesh* CKestoDeserializer::readMeshReference()
{
    const core::stringc path = readFilePath();
    if (path.empty() || !Device)
        return nullptr;
    scene::ISceneManager* sceneManager = Device->sceneManager();
    scene::IMeshCache* cache = sceneManager ? sceneManager->meshCache() : nullptr;
    return cache ? cache->meshByName(path.c_str()) : nullptr;
}

// ---- materials --------------------------------------------------------------

void CKestoDeserializer::readMaterial(video::SMaterial& material)
{
    material = video::SMaterial();
    material.Type = static_cast<video::EMaterialType>(readInt());
    material.Ambient = video::SColor(static_cast<u32>(readInt()));
    material.Diffuse = video::SColor(static_cast<u32>(readInt()));
    material.Emissive = video::SColor(static_cast<u32>(readInt()));
    material.Specular = video::SColor(static_cast<u32>(readInt()));
    material.Shininess = readFloat();
    material.Param1 = readFloat();
    material.Param2 = readFloat();
    material.Wireframe = readBool();
    material.GouraudShading = readBool();
    material.Lighting = readBool();
    material.ZWriteEnable = readBool();
    material.ZBuffer = readByte();
    material.BackfaceCulling = readBool();
    material.FrontfaceCulling = readBool();
    material.FogEnable = readBool();
    material.NormalizeNormals = readBool();
    for (u32 i = 0; i < video::materialLayerCount; ++i) {
        material.setLayerTexture(i, readTexture());
        video::SMaterialLayer& layer = material.Layers[i];
        layer.BilinearFilter = readBool();
        layer.TrilinearFilter = readBool();
        layer.AnisotropicFilter = readBool() ? 1 : 0;
        u8 wrap[2] = {};
        readData(wrap, 2);
        layer.TextureWrap = static_cast<video::ETextureWrap>(static_cast<s16>(wrap[0] | (wrap[1] << 8)));
    }
}

// ---- mesh buffers -----------------------------------------------------------

namespace {

// What one mesh buffer record holds while it is read.
struct SBufferParts
{
    core::aabbox3df box;
    video::SMaterial material;
    core::array<u16> indices;
    bool hasIndices = false;
};

// The driver draws indices without looking at them, so a triangle naming a
// vertex the buffer lacks would make it read past the vertex array. Such
// triangles go (the rest keep their order), and so do the indices after the
// last whole triangle when one of them is out of range. True when any went.
bool dropTrianglesPastVertices(core::array<u16>& indices, u32 vertexCount)
{
    const u32 count = indices.size();
    // Nearly always every index is in range: one look at the largest. The
    // search runs on the indices moved into the signed range (a signed
    // 16-bit maximum is one vector instruction, an unsigned one is not).
    const u16* all = indices.constPointer();
    s16 shifted = INT16_MIN;
    for (u32 i = 0; i < count; ++i) {
        const s16 value = static_cast<s16>(all[i] ^ 0x8000u);
        shifted = value > shifted ? value : shifted;
    }
    const u16 largest = static_cast<u16>(static_cast<u16>(shifted) ^ 0x8000u);
    if (count == 0 || largest < vertexCount)
        return false;
    u32 kept = 0;
    u32 i = 0;
    for (; i + 3 <= count; i += 3) {
        if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount)
            continue;
        indices[kept++] = indices[i];
        indices[kept++] = indices[i + 1];
        indices[kept++] = indices[i + 2];
    }
    bool tailInRange = true;
    for (u32 j = i; j < count; ++j)
        tailInRange = tailInRange && indices[j] < vertexCount;
    if (tailInRange)
        for (; i < count; ++i)
            indices[kept++] = indices[i];
    if (kept == count)
        return false;
    indices.erase(kept, count - kept);
    return true;
}

// One warning per buffer, however many triangles went.
void checkIndices(core::array<u16>& indices, u32 vertexCount, const io::IReadFile* file)
{
    if (dropTrianglesPastVertices(indices, vertexCount))
        os::logMessageWithHint("Scene stream mesh buffer has indices past its vertices, dropping those triangles",
                               file ? file->fileName() : "", ELL_WARNING);
}

} // namespace

scene::IMeshBuffer* CKestoDeserializer::readMeshBuffer()
{
    const s32 end = CurrentChunkEnd;
    SBufferParts parts;
    parts.box = readBox();

    scene::CMeshBuffer<video::S3DVertex>* standard = nullptr;
    scene::CMeshBuffer<video::S3DVertex2TCoords>* twoCoords = nullptr;
    scene::CMeshBuffer<video::S3DVertexTangents>* tangents = nullptr;

    u16 tag;
    while (nextSubChunk(end, tag)) {
        const s32 bytes = bytesBefore(CurrentChunkEnd);
        switch (tag) {
        case CHUNK_MATERIAL:
            readMaterial(parts.material);
            break;
        case CHUNK_INDICES:
            if (!parts.hasIndices) {
                readRecords(*this, parts.indices, wholeRecords(bytes, 2), RecordsReadInPlace);
                parts.hasIndices = true;
            }
            break;
        case CHUNK_VERTICES_STANDARD:
            // A second vertex chunk of one kind would make a buffer no one
            // keeps; the first one counts.
            if (!standard) {
                standard = new scene::CMeshBuffer<video::S3DVertex>();
                readRecords(*this, standard->Vertices, wholeRecords(bytes, 36), RecordsReadInPlace);
            }
            break;
        case CHUNK_VERTICES_2TCOORDS:
            if (!twoCoords) {
                twoCoords = new scene::CMeshBuffer<video::S3DVertex2TCoords>();
                readRecords(*this, twoCoords->Vertices, wholeRecords(bytes, 44), RecordsReadInPlace);
            }
            break;
        case CHUNK_VERTICES_TANGENTS:
            if (!tangents) {
                tangents = new scene::CMeshBuffer<video::S3DVertexTangents>();
                readRecords(*this, tangents->Vertices, wholeRecords(bytes, 60), RecordsReadInPlace);
            }
            break;
        default:
            break;
        }
        // The bytes of a chunk beyond its whole records (and skipped chunks).
        skipChunk();
    }

    scene::IMeshBuffer* result = nullptr;
    auto finish = [&](auto* buffer) {
        if (!buffer)
            return;
        if (!result) {
            buffer->Indices = parts.indices;
            checkIndices(buffer->Indices, buffer->vertexCount(), File);
            buffer->Material = parts.material;
            buffer->BoundingBox = parts.box;
            result = buffer;
        } else {
            // Only one buffer leaves the record; the others are dropped.
            buffer->releaseReference();
        }
    };
    finish(standard);
    finish(twoCoords);
    finish(tangents);
    return result;
}

scene::SSkinMeshBuffer* CKestoDeserializer::readMeshBufferInto(scene::ISkinnedMesh* mesh)
{
    const s32 end = CurrentChunkEnd;
    SBufferParts parts;
    parts.box = readBox();
    scene::SSkinMeshBuffer* buffer = nullptr;
    bool hasVertices = false;

    u16 tag;
    while (nextSubChunk(end, tag)) {
        const s32 bytes = bytesBefore(CurrentChunkEnd);
        if (tag == CHUNK_MATERIAL) {
            readMaterial(parts.material);
        } else if (tag >= CHUNK_INDICES && tag <= CHUNK_VERTICES_TANGENTS && mesh) {
            if (!buffer)
                buffer = mesh->addMeshBuffer();
            switch (tag) {
            case CHUNK_INDICES:
                if (buffer->Indices.empty())
                    readRecords(*this, buffer->Indices, wholeRecords(bytes, 2), RecordsReadInPlace);
                break;
            // One vertex array per buffer: the first vertex chunk sets the
            // kind, later ones are skipped.
            case CHUNK_VERTICES_STANDARD:
                if (!hasVertices) {
                    buffer->VertexType = video::EVT_STANDARD;
                    readRecords(*this, buffer->Vertices_Standard, wholeRecords(bytes, 36), RecordsReadInPlace);
                    hasVertices = true;
                }
                break;
            case CHUNK_VERTICES_2TCOORDS:
                if (!hasVertices) {
                    buffer->VertexType = video::EVT_2TCOORDS;
                    readRecords(*this, buffer->Vertices_2TCoords, wholeRecords(bytes, 44), RecordsReadInPlace);
                    hasVertices = true;
                }
                break;
            case CHUNK_VERTICES_TANGENTS:
                if (!hasVertices) {
                    buffer->VertexType = video::EVT_TANGENTS;
                    readRecords(*this, buffer->Vertices_Tangents, wholeRecords(bytes, 60), RecordsReadInPlace);
                    hasVertices = true;
                }
                break;
            default:
                break;
            }
        }
        skipChunk();
    }

    if (buffer) {
        checkIndices(buffer->Indices, buffer->vertexCount(), File);
        buffer->Material = parts.material;
        buffer->BoundingBox = parts.box;
    }
    return buffer;
}

// ---- meshes -----------------------------------------------------------------

scene::SMesh* CKestoDeserializer::readMesh()
{
    const s32 end = CurrentChunkEnd;
    auto* mesh = new scene::SMesh();
    mesh->BoundingBox = readBox();
    u16 tag;
    while (nextSubChunk(end, tag)) {
        if (tag == CHUNK_MESH_BUFFER) {
            // The buffer's own loop leaves the current chunk end at its last
            // sub-chunk; the buffer chunk's end is where the next one starts.
            const s32 bufferEnd = CurrentChunkEnd;
            if (scene::IMeshBuffer* buffer = readMeshBuffer()) {
                mesh->addMeshBuffer(buffer);
                buffer->releaseReference();
            }
            CurrentChunkEnd = bufferEnd;
        }
        skipChunk();
    }
    return mesh;
}

namespace {

struct SJointsRead
{
    core::array<scene::ISkinnedMesh::SJoint*> joints;
    // The record's bytes when it was read into memory, else null.
    CRecordBlockFile* block = nullptr;
};

// A list's `count` entries of `entrySize` bytes, when all of them lie in the
// record's block and within the `readable` bytes the reader allows: they are
// then built from memory, as the checked reads of one entry at a time would
// build them (every such read would succeed).
template <class Entry, class Fill>
bool takeEntries(CRecordBlockFile* block, s32 readable, core::array<Entry>& list, s32 count, s32 entrySize,
                 Fill fill)
{
    if (!block || count <= 0 || static_cast<s64>(count) * entrySize > readable)
        return false;
    const u8* bytes = block->take(count * entrySize);
    if (!bytes)
        return false;
    // The count is known: one block instead of growing through appends.
    const u32 n = static_cast<u32>(count);
    if (list.getCapacity() - list.size() < n)
        list.resizeBuffer(list.size() + n);
    // Each is built on the stack, apart from the bytes, and stored once.
    static_assert(std::is_trivially_copyable_v<Entry> && std::is_trivially_destructible_v<Entry>);
    Entry* const room = list.appendUninitialised(n);
    for (u32 i = 0; i < n; ++i, bytes += entrySize) {
        Entry entry;
        fill(entry, bytes);
        new (room + i) Entry(entry);
    }
    return true;
}

} // namespace

void CKestoDeserializer::readJoint(scene::ISkinnedMesh* mesh, s32 end, void* jointsRead)
{
    core::array<scene::ISkinnedMesh::SJoint*>& joints = static_cast<SJointsRead*>(jointsRead)->joints;
    // Nothing of the joint is read beyond its chunk.
    const s32 outerLimit = ReadLimit;
    if (end < ReadLimit)
        ReadLimit = end;

    core::stringc name;
    readString(name);
    core::matrix4 local, inverse;
    u8 matrices[128];
    if (readData(matrices, sizeof matrices) == static_cast<s32>(sizeof matrices)) {
        for (u32 i = 0; i < 16; ++i) {
            local.M[i] = f32At(matrices + 4 * i);
            inverse.M[i] = f32At(matrices + 64 + 4 * i);
        }
        local.knownIdentity = false;
        inverse.knownIdentity = false;
    }
    const s32 parentIndex = readInt();
    // Only a joint read earlier can be a parent, so the joints form a tree.
    scene::ISkinnedMesh::SJoint* parent =
        parentIndex >= 0 && parentIndex < static_cast<s32>(joints.size()) ? joints[static_cast<u32>(parentIndex)]
                                                                          : nullptr;
    scene::ISkinnedMesh::SJoint* joint = mesh->addJoint(parent);
    joints.append(joint);
    // The copy an assignment would make has the same block size.
    joint->Name.swap(name);
    joint->LocalMatrix = local;
    joint->GlobalInversedMatrix = inverse;

    // Each list is cut to the entries that fit before the joint's end.
    // The room is what lies after the count, so each count is read first.
    s32 count = readInt();
    count = fittingCount(count, bytesBefore(end), 4);
    for (s32 i = 0; i < count; ++i) {
        const s32 attached = readInt();
        if (attached >= 0)
            joint->AttachedMeshes.append(static_cast<u32>(attached));
    }
    // Keys and weights are read an entry at a time, each as one block, or
    // all at once from the record's block.
    const auto position = [](scene::ISkinnedMesh::SPositionKey& key, const u8* entry) {
        key.frame = f32At(entry);
        key.position.set(f32At(entry + 4), f32At(entry + 8), f32At(entry + 12));
    };
    const auto scale = [](scene::ISkinnedMesh::SScaleKey& key, const u8* entry) {
        key.frame = f32At(entry);
        key.scale.set(f32At(entry + 4), f32At(entry + 8), f32At(entry + 12));
    };
    const auto rotation = [](scene::ISkinnedMesh::SRotationKey& key, const u8* entry) {
        key.frame = f32At(entry);
        key.rotation.W = f32At(entry + 4);
        key.rotation.X = f32At(entry + 8);
        key.rotation.Y = f32At(entry + 12);
        key.rotation.Z = f32At(entry + 16);
    };
    const auto weight = [](scene::ISkinnedMesh::SWeight& w, const u8* entry) {
        w.buffer_id = static_cast<u16>(entry[0] | (entry[1] << 8));
        w.vertex_id = u32At(entry + 2);
        w.strength = f32At(entry + 6);
    };
    CRecordBlockFile* const block = static_cast<SJointsRead*>(jointsRead)->block;
    u8 entry[20];
    count = readInt();
    count = fittingCount(count, bytesBefore(end), 16);
    if (!takeEntries(block, bytesBefore(ReadLimit), joint->PositionKeys, count, 16, position))
        for (s32 i = 0; i < count && readData(entry, 16) == 16; ++i)
            position(*mesh->addPositionKey(joint), entry);
    count = readInt();
    count = fittingCount(count, bytesBefore(end), 16);
    if (!takeEntries(block, bytesBefore(ReadLimit), joint->ScaleKeys, count, 16, scale))
        for (s32 i = 0; i < count && readData(entry, 16) == 16; ++i)
            scale(*mesh->addScaleKey(joint), entry);
    count = readInt();
    count = fittingCount(count, bytesBefore(end), 20);
    if (!takeEntries(block, bytesBefore(ReadLimit), joint->RotationKeys, count, 20, rotation))
        for (s32 i = 0; i < count && readData(entry, 20) == 20; ++i)
            rotation(*mesh->addRotationKey(joint), entry);
    count = readInt();
    count = fittingCount(count, bytesBefore(end), 10);
    if (!takeEntries(block, bytesBefore(ReadLimit), joint->Weights, count, 10, weight))
        for (s32 i = 0; i < count && readData(entry, 10) == 10; ++i)
            weight(*mesh->addWeight(joint), entry);
    ReadLimit = outerLimit;
}

scene::CSkinnedMesh* CKestoDeserializer::readSkinnedMesh(s32 dataLength)
{
    auto* mesh = new scene::CSkinnedMesh();
    // The record cannot reach past the file.
    const s32 start = position();
    const s32 available = bytesBefore(INT32_MAX);
    const s32 wanted = dataLength > 0 ? dataLength : 0;
    if (wanted > available)
        reportTruncated();
    const s32 end = start + (wanted < available ? wanted : available);
    // Nothing is read beyond the record, whatever its chunks claim.
    const s32 outerLimit = ReadLimit;
    ReadLimit = end;

    // A record is many small values: they are taken from one block read.
    io::IReadFile* const direct = File;
    CRecordBlockFile* block = nullptr;
    if (File && end > start && end - start <= RecordBufferLimit)
        if (u8* bytes = new (std::nothrow) u8[static_cast<size_t>(end - start)]) {
            block = new CRecordBlockFile(File, start, bytes, end - start);
            File = block;
        }

    const s32 flags = readInt();
    mesh->setAnimationSpeed(readFloat());
    if (flags & 1)
        mesh->setAuxiliaryBoundingBox(readBox());

    SJointsRead jointsRead;
    jointsRead.block = block;
    u16 tag;
    while (nextSubChunk(end, tag)) {
        // A sub-chunk is read no further than the record's end.
        const s32 chunkEnd = CurrentChunkEnd < end ? CurrentChunkEnd : end;
        switch (tag) {
        case CHUNK_MESH_BUFFER:
            CurrentChunkEnd = chunkEnd;
            readMeshBufferInto(mesh);
            CurrentChunkEnd = chunkEnd;
            break;
        case CHUNK_JOINT:
            CurrentChunkEnd = chunkEnd;
            readJoint(mesh, chunkEnd, &jointsRead);
            CurrentChunkEnd = chunkEnd;
            break;
        case CHUNK_ANIMATION_RANGE: {
            core::stringc name;
            readString(name);
            scene::ISkinnedMesh::SNamedAnimationRange* range = mesh->addAnimationRange(name.c_str(), 0, 0);
            range->StartFrame = readFloat();
            range->EndFrame = readFloat();
            range->Speed = readFloat();
            break;
        }
        default:
            break;
        }
        skipChunk();
    }
    if (block) {
        block->finish();
        File = direct;
        block->releaseReference();
    }
    ReadLimit = outerLimit;
    mesh->finalize();
    return mesh;
}
