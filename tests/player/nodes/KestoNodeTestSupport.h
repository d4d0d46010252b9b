#pragma once
// Helpers of the program node tests: a block read on its own inside a chunk
// 10, the camera, path and dummy transformation blocks' bytes, the
// sub-chunks of a written node record and the records of a document.

#include "foundation/io/IReadFile.h"
#include "player/CKestoDeserializer.h"
#include "player/IKestoSerializationSupport.h"
#include "tests/player/KestoRecordBytes.h"
#include "tests/support/KestoNodeTestKit.h"

#include <cstring>
#include <optional>
#include <vector>

namespace ulx::test {

// Where a block read stopped, and where its chunk 10 ends.
struct BlockRead
{
    s32 position;
    s32 chunkEnd;
};

// Reads `content` as the block of a chunk 10 as the scene reader does (its
// header just read, nothing read beyond it), followed by `after`; the block
// is anything with readBlock (a node's block part, a metadata entry).
template <class Block>
BlockRead readBlockInto(Block* block, const KestoBytes& content, OstriluxDevice* device = nullptr,
                        const KestoBytes& after = KestoBytes())
{
    KestoBytes file;
    file.chunk(10, content).append(after);
    u8* copy = new u8[file.b.size() + 1];
    std::memcpy(copy, file.b.data(), file.b.size());
    io::IReadFile* memory = io::makeMemoryReadFile(copy, file.size(), "folder/scene.ksto", true);
    auto* reader = new CKestoDeserializer(memory, device, nullptr);
    memory->releaseReference();
    reader->readChunkHeader();
    const s32 end = reader->currentChunkEnd();
    const s32 outer = reader->limitReads(end);
    block->readBlock(reader);
    reader->restoreReadLimit(outer);
    const BlockRead result{reader->position(), end};
    reader->releaseReference();
    return result;
}

// The camera block's fields in stream order.
struct CameraBlock
{
    core::aabbox3df box{-1, -2, -3, 1, 2, 3};
    core::vector3df target{4, 5, 6};
    core::vector3df up{0, 1, 0};
    f32 fieldOfView = 1.0f;
    f32 aspect = 0.0f;
    f32 nearValue = 2.0f;
    f32 farValue = 500.0f;
    u8 active = 1;

    KestoBytes bytes() const
    {
        KestoBytes b;
        b.floats({box.Minimum.X, box.Minimum.Y, box.Minimum.Z, box.Maximum.X, box.Maximum.Y, box.Maximum.Z});
        b.floats({target.X, target.Y, target.Z, up.X, up.Y, up.Z});
        b.floats({fieldOfView, aspect, nearValue, farValue}).u8s({active});
        return b;
    }
};

// The path block's fields in stream order; the count is the number of
// points unless one is given.
struct PathBlock
{
    core::aabbox3df box{-1, -2, -3, 4, 5, 6};
    f32 tightness = 0.5f;
    u8 closed = 0;
    s32 reserved = 0;
    std::vector<core::vector3df> points{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
    std::optional<s32> count;

    KestoBytes bytes() const
    {
        KestoBytes b;
        b.floats({box.Minimum.X, box.Minimum.Y, box.Minimum.Z, box.Maximum.X, box.Maximum.Y, box.Maximum.Z});
        b.f32v(tightness).u8s({closed}).i32(reserved);
        b.i32(count.value_or(static_cast<s32>(points.size())));
        for (const core::vector3df& p : points)
            b.floats({p.X, p.Y, p.Z});
        return b;
    }
};

// The dummy transformation block: the box, then the matrix's 16 values in
// element order.
struct DummyTransformationBlock
{
    core::aabbox3df box{-2, -2, -2, 2, 2, 2};
    core::matrix4 matrix;

    KestoBytes bytes() const
    {
        KestoBytes b;
        b.floats({box.Minimum.X, box.Minimum.Y, box.Minimum.Z, box.Maximum.X, box.Maximum.Y, box.Maximum.Z});
        for (const f32 value : matrix.M)
            b.f32v(value);
        return b;
    }
};

// One chunk found in a byte range: its tag and where its content lies.
struct FoundChunk
{
    u16 tag;
    size_t content;
    size_t length;
};

// The chunks one after another in [from, to).
inline std::vector<FoundChunk> chunksIn(const std::vector<u8>& b, size_t from, size_t to)
{
    std::vector<FoundChunk> out;
    while (from + 6 <= to) {
        const u16 tag = static_cast<u16>(b[from] | (b[from + 1] << 8));
        u32 length;
        std::memcpy(&length, &b[from + 2], 4);
        out.push_back({tag, from + 6, length});
        from += 6 + length;
    }
    return out;
}

// The sub-chunks of a node record (chunk 9 at offset 0), after its fields.
inline std::vector<FoundChunk> recordChunks(const std::vector<u8>& record)
{
    if (record.size() < 6 + 12)
        return {};
    u32 nameLength;
    std::memcpy(&nameLength, &record[6 + 8], 4);
    const size_t fields = 6 + 8 + 4 + nameLength + 36 + 1 + 4;
    return chunksIn(record, fields, record.size());
}

inline std::vector<u16> tagsOf(const std::vector<FoundChunk>& chunks)
{
    std::vector<u16> tags;
    for (const FoundChunk& c : chunks)
        tags.push_back(c.tag);
    return tags;
}

// The node records of the document's first scene, depth first, each with
// its type id and the tags of its own sub-chunks.
struct StoredNode
{
    u32 typeId;
    std::vector<u16> tags;
};

inline void collectRecords(const std::vector<u8>& b, const FoundChunk& record, std::vector<StoredNode>& out)
{
    u32 typeId, nameLength;
    std::memcpy(&typeId, &b[record.content], 4);
    std::memcpy(&nameLength, &b[record.content + 8], 4);
    const size_t fields = 8 + 4 + nameLength + 36 + 1 + 4;
    const std::vector<FoundChunk> chunks = chunksIn(b, record.content + fields, record.content + record.length);
    out.push_back({typeId, tagsOf(chunks)});
    for (const FoundChunk& c : chunks)
        if (c.tag == 9)
            collectRecords(b, c, out);
}

inline std::vector<StoredNode> storedNodes(const std::vector<u8>& b)
{
    std::vector<StoredNode> out;
    for (const FoundChunk& root : chunksIn(b, 12, b.size()))
        if (root.tag == 1)
            for (const FoundChunk& scene : chunksIn(b, root.content, root.content + root.length))
                if (scene.tag == 2)
                    for (const FoundChunk& c : chunksIn(b, scene.content + 4, scene.content + scene.length))
                        if (c.tag == 8)
                            for (const FoundChunk& record : chunksIn(b, c.content, c.content + c.length))
                                collectRecords(b, record, out);
    return out;
}

} // namespace ulx::test
