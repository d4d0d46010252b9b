// The metadata container and its room-mesh entry: the list operations,
// chunks 31 and 32 with unknown types skipped, the entry's block with its
// grid and textures, damaged grids, clone and shared copies.

#include "player/nodes/CKestoMetaDataContainer.h"
#include "player/nodes/CKestoMetaDataEntryRoomMesh.h"

#include "player/nodes/CKestoMeshSceneNode.h"
#include "scene/ISceneManager.h"
#include "tests/player/nodes/KestoNodeTestSupport.h"
#include "tests/support/RecordingLogger.h"
#include "video/ITexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;

namespace {

// A container whose list a test can fill with anything, null included.
class OpenContainer : public CKestoMetaDataContainer
{
public:
    using CKestoMetaDataContainer::Entries;
};

// An entry of a type the container does not make.
class OtherEntry : public IKestoMetaDataEntry
{
public:
    // createEntry makes an entry for type 0 and returns null for the others tried here, so 5
    // stands for a type that can be written but not read back.
    s32 typeId() const override { return 5; }
    // A single known number as the block, so the expected bytes can be written down by hand.
    void writeBlock(CKestoSerializer* writer) override { writer->writeInt(55); }
    void readBlock(CKestoDeserializer*) override {}
    IKestoMetaDataEntry* clone() const override { return new OtherEntry(); }
};

// Reads `content` as the content of a chunk 31 into the container.
BlockRead readMetaData(IKestoMetaDataContainer* container, const KestoBytes& content, OstriluxDevice* device = nullptr)
{
    KestoBytes file;
    // Chunk 25 follows as a neighbour. If the container reads beyond its own chunk, it runs into
    // these bytes and the returned position gives it away.
    file.chunk(31, content).chunk(25, KestoBytes().i32(100));
    // The memory file takes over the buffer, which is why the bytes are copied to the heap and not
    // deleted here.
    u8* copy = new u8[file.b.size()];
    std::memcpy(copy, file.b.data(), file.b.size());
    io::IReadFile* memory = io::makeMemoryReadFile(copy, file.size(), "folder/scene.ksto", true);
    auto* reader = new CKestoDeserializer(memory, device, nullptr);
    memory->releaseReference();
    // The header comes first: currentChunkEnd refers to the chunk just entered. The limit then
    // keeps reads inside it, and the earlier limit is put back afterwards.
    reader->readChunkHeader();
    const s32 end = reader->currentChunkEnd();
    const s32 outer = reader->limitReads(end);
    container->readBlock(reader);
    reader->restoreReadLimit(outer);
    // Position and end are stored before the reader is released; equal values mean the content was
    // consumed to its last byte.
    const BlockRead result{reader->position(), end};
    reader->releaseReference();
    return result;
}

// The bytes a container writes, alone.
std::vector<u8> containerBytes(IKestoMetaDataContainer* container, video::IVideoDriver* driver = nullptr)
{
    auto* file = new InMemoryWriteFile("block.ksto");
    {
        // The inner scope ends the writer before the bytes are collected. A chunk still open at
        // that point would have no final length, hence the count of 0.
        CKestoSerializer writer(file);
        writer.setVideoDriver(driver);
        container->writeBlock(&writer);
        EXPECT_EQ(writer.openChunkCount(), 0u);
    }
    // Copied out while the file still exists, since the release below destroys it.
    std::vector<u8> bytes = file->bytes;
    file->releaseReference();
    return bytes;
}

// A room-mesh entry block: reserved word, grid, cells, 21 texture names,
// mode, extra texture, number and vector.
KestoBytes roomMeshBytes(s32 width, s32 height, const std::vector<u8>& cells, const std::vector<std::string>& textures,
                         s32 mode, const char* extra, f32 number, const core::vector3df& vector)
{
    KestoBytes b;
    // The reserved word, then width and height. The cells have no length of their own; a reader
    // has to work it out as width times height.
    b.i32(0).i32(width).i32(height);
    if (!cells.empty())
        b.raw(cells.data(), cells.size());
    // The block has 21 names whatever the caller passes; slots beyond the list are written as
    // empty strings.
    for (u32 slot = 0; slot < 21; ++slot)
        b.str(slot < textures.size() ? textures[slot].c_str() : "");
    b.i32(mode).str(extra).f32v(number).floats({vector.X, vector.Y, vector.Z});
    return b;
}

// Wraps an entry block as it stands in chunk 31: the type comes first inside chunk 32, so a reader
// can decide whether it knows the entry before touching the block.
KestoBytes entryChunk(s32 type, const KestoBytes& block)
{
    return KestoBytes().chunk(32, KestoBytes().i32(type).append(block));
}

TEST(KestoMetaData, TheListKeepsEntriesInOrderAndRemovesTheFirstMatch)
{
    CKestoMetaDataContainer container;
    auto* a = new CKestoMetaDataEntryRoomMesh();
    auto* b = new CKestoMetaDataEntryRoomMesh();
    // Null is dropped without taking a slot, so the three calls that follow give a count of 3.
    container.add(nullptr);
    container.add(a);
    container.add(b);
    container.add(a);
    EXPECT_EQ(container.count(), 3);
    // The creator's reference and one for each of the two slots: an entry added twice is held
    // twice.
    EXPECT_EQ(a->getReferenceCount(), 3);
    EXPECT_EQ(container.get(0), a);
    EXPECT_EQ(container.get(2), a);
    EXPECT_EQ(container.get(-1), nullptr);
    EXPECT_EQ(container.get(3), nullptr);

    auto* stranger = new CKestoMetaDataEntryRoomMesh();
    container.remove(stranger);
    container.remove(nullptr);
    EXPECT_EQ(container.count(), 3);
    // The list a, b, a becomes b, a. One slot goes and with it one reference, from 3 to 2.
    container.remove(a);
    ASSERT_EQ(container.count(), 2);
    EXPECT_EQ(container.get(0), b);
    EXPECT_EQ(container.get(1), a);
    EXPECT_EQ(a->getReferenceCount(), 2);

    IKestoMetaDataEntry* made = container.createEntry(0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->typeId(), 0);
    // The new entry is not in the container yet. Its one reference belongs to the caller, who has
    // to release it even after adding it.
    EXPECT_EQ(made->getReferenceCount(), 1);
    EXPECT_EQ(container.createEntry(1), nullptr);
    EXPECT_EQ(container.createEntry(-1), nullptr);
    made->releaseReference();
    stranger->releaseReference();
    b->releaseReference();
    a->releaseReference();
}

TEST(KestoMetaData, ACopySharesTheEntriesAndReplacesWhatWasThere)
{
    CKestoMetaDataContainer source;
    auto* a = new CKestoMetaDataEntryRoomMesh();
    auto* b = new CKestoMetaDataEntryRoomMesh();
    source.add(a);
    source.add(b);
    CKestoMetaDataContainer copy;
    auto* old = new CKestoMetaDataEntryRoomMesh();
    // An entry already in the target shows that copyFrom replaces the list and does not append to
    // it; afterwards just the test's reference to it is left.
    copy.add(old);
    copy.copyFrom(&source);
    ASSERT_EQ(copy.count(), 2);
    EXPECT_EQ(copy.get(0), a);
    EXPECT_EQ(copy.get(1), b);
    // The test, the source and the copy hold one each. The entries are shared, not cloned.
    EXPECT_EQ(a->getReferenceCount(), 3);
    EXPECT_EQ(old->getReferenceCount(), 1);

    copy.copyFrom(nullptr);
    // Clearing the target first and copying then would empty the list when both are the same
    // object. The count of entries and that of references have to stay as they were.
    copy.copyFrom(&copy);
    EXPECT_EQ(copy.count(), 2) << "a copy from itself changes nothing";
    EXPECT_EQ(a->getReferenceCount(), 3);
    old->releaseReference();
    b->releaseReference();
    a->releaseReference();
}

TEST(KestoMetaData, ChunkThirtyOneHoldsOneChunkThirtyTwoPerEntryAndNoneForNull)
{
    OpenContainer container;
    // add() refuses null, so the list is filled directly to get null entries into the writer.
    container.Entries.append(nullptr);
    container.Entries.append(nullptr);
    // Chunk 31 itself is written even when no entry yields a chunk. Leaving out an empty container
    // is up to the code that writes the node, as the next test shows.
    EXPECT_TRUE(sameBytes(containerBytes(&container), KestoBytes().chunk(31, KestoBytes()).b));

    auto* other = new OtherEntry();
    container.add(other);
    other->releaseReference();
    // The two nulls before the entry leave no trace. The type 5 comes from the container, the 55
    // from the entry's own block.
    EXPECT_TRUE(sameBytes(containerBytes(&container), KestoBytes().chunk(31, entryChunk(5, KestoBytes().i32(55))).b));
}

TEST(KestoMetaData, AnEmptyContainerIsNotWrittenWithItsNode)
{
    KestoNodeWorld world;
    auto* node = new CKestoMeshSceneNode(nullptr, nullptr, world.manager->rootNode(), world.manager, 1);
    node->releaseReference();
    // Metadata is switched on for this record, and still chunk 31 is absent, because the container
    // has no entries.
    EXPECT_EQ(tagsOf(recordChunks(world.writeRecord(node, true))), (std::vector<u16>{10}));

    auto* entry = new CKestoMetaDataEntryRoomMesh();
    node->metaDataContainer()->add(entry);
    entry->releaseReference();
    EXPECT_EQ(tagsOf(recordChunks(world.writeRecord(node, true))), (std::vector<u16>{10, 31}));
    EXPECT_EQ(tagsOf(recordChunks(world.writeRecord(node, false))), (std::vector<u16>{10}))
        << "the writer's switch is off";
}

TEST(KestoMetaData, UnknownTypesAndOtherChunksAreSkippedAndTheRestRead)
{
    CKestoMetaDataContainer container;
    const KestoBytes first = roomMeshBytes(1, 1, {9}, {}, 1, "", 1.5f, {});
    const KestoBytes second = roomMeshBytes(0, 0, {}, {}, 2, "", 4.0f, {});
    KestoBytes content;
    // A known entry stands on either side of an unknown type and a foreign chunk. The second one
    // is read correctly only if both are skipped by their exact length.
    content.append(entryChunk(0, first))
        .append(entryChunk(5, KestoBytes().i32(1).i32(2)))
        .chunk(77, KestoBytes().i32(3))
        .append(entryChunk(0, second));
    const BlockRead read = readMetaData(&container, content);
    EXPECT_EQ(read.position, read.chunkEnd);
    ASSERT_EQ(container.count(), 2);
    auto* a = dynamic_cast<CKestoMetaDataEntryRoomMesh*>(container.get(0));
    auto* b = dynamic_cast<CKestoMetaDataEntryRoomMesh*>(container.get(1));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->gridWidth(), 1);
    EXPECT_EQ(a->cells()[0], 9);
    EXPECT_EQ(a->mode(), 1);
    EXPECT_EQ(b->mode(), 2);
    EXPECT_EQ(b->number(), 4.0f);
    // The reference from createEntry has to be dropped after adding; a count of 2 would be a leak.
    EXPECT_EQ(a->getReferenceCount(), 1) << "the container's reference only";
}

class KestoRoomMesh : public ::testing::Test
{
protected:
    video::ITexture* texture(const char* name)
    {
        // Registered in the driver under this name, which is how an entry that reads the name back
        // gets the same texture.
        return world.driver->addBlankTexture(core::size2du(2, 2), name, video::ECF_A8R8G8B8);
    }
    KestoNodeWorld world;
};

TEST_F(KestoRoomMesh, TheBlockStoresTheGridTexturesModeNumberAndVector)
{
    CKestoMetaDataEntryRoomMesh entry;
    entry.setGridSize(3, 2);
    for (u8 i = 0; i < 6; ++i)
        entry.cells()[i] = static_cast<u8>(i + 1);
    // Slot 0 takes no texture and 21 lies past the last slot. Both calls must have no effect,
    // which the golden bytes confirm with an empty first name and 21 names in all.
    entry.setCellTexture(0, texture("ignored.png"));
    entry.setCellTexture(1, texture("#wall.png"));
    entry.setCellTexture(20, texture("#floor.png"));
    entry.setCellTexture(21, texture("past.png"));
    entry.setMode(2);
    // A mode beyond 2 is refused and the earlier one stays, so the block below is expected to hold
    // 2.
    entry.setMode(3);
    entry.setExtraTexture(texture("#sky.png"));
    entry.setNumber(2.5f);
    entry.setVector(core::vector3df(1, 2, 3));

    std::vector<std::string> names(21);
    names[1] = "#wall.png";
    names[20] = "#floor.png";
    const KestoBytes golden = roomMeshBytes(3, 2, {1, 2, 3, 4, 5, 6}, names, 2, "#sky.png", 2.5f, {1, 2, 3});
    EXPECT_TRUE(sameBytes(blockBytes(&entry, world.driver), golden.b));

    // Read back through the device's driver: the same textures (internal
    // names, which are not resolved against the document's folder).
    CKestoMetaDataContainer container;
    // Needs the device, as the textures are looked up through its driver; other tests pass none
    // because their names are empty.
    readMetaData(&container, entryChunk(0, golden), world.device);
    ASSERT_EQ(container.count(), 1);
    auto* back = dynamic_cast<CKestoMetaDataEntryRoomMesh*>(container.get(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->gridWidth(), 3);
    EXPECT_EQ(back->gridHeight(), 2);
    EXPECT_EQ(std::vector<u8>(back->cells(), back->cells() + 6), (std::vector<u8>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(back->cellTexture(1), entry.cellTexture(1));
    EXPECT_EQ(back->cellTexture(20), entry.cellTexture(20));
    EXPECT_EQ(back->cellTexture(2), nullptr);
    EXPECT_EQ(back->extraTexture(), entry.extraTexture());
    EXPECT_EQ(back->mode(), 2);
    EXPECT_EQ(back->number(), 2.5f);
    EXPECT_EQ(back->vector(), core::vector3df(1, 2, 3));
    // A second write from the entry just read must give the same bytes, so nothing was lost or
    // reordered.
    EXPECT_TRUE(sameBytes(blockBytes(back, world.driver), golden.b));
}

TEST_F(KestoRoomMesh, AnEntryWithoutCellsStoresAnEmptyGridAndReadsBackWithout)
{
    CKestoMetaDataEntryRoomMesh entry;
    // Sizes that are zero or negative are refused, and no cell array is allocated.
    entry.setGridSize(0, 4);
    entry.setGridSize(-1, 4);
    EXPECT_EQ(entry.cells(), nullptr);
    // The values of an untouched entry: grid 0 by 0, mode 0, number 1.5 and a zero vector.
    const KestoBytes golden = roomMeshBytes(0, 0, {}, {}, 0, "", 1.5f, {});
    EXPECT_TRUE(sameBytes(blockBytes(&entry), golden.b));

    CKestoMetaDataEntryRoomMesh back;
    readBlockInto(&back, golden);
    EXPECT_EQ(back.cells(), nullptr);
    EXPECT_EQ(back.gridWidth(), 0);
}

TEST_F(KestoRoomMesh, AGridOfZeroRowsKeepsTheGridAndReadsNoCellBytes)
{
    CKestoMetaDataContainer container;
    IKestoMetaDataEntry* made = container.createEntry(0);
    auto* entry = static_cast<CKestoMetaDataEntryRoomMesh*>(made);
    // A grid is set beforehand to see what reading does to it; cell 3 with the value 8 is the
    // mark.
    entry->setGridSize(2, 2);
    entry->cells()[3] = 8;
    // Width 3, height 0: then straight on with the texture names.
    std::vector<std::string> names(21);
    names[4] = "wall.png";
    // A plain name is resolved against the folder of the document, so "wall.png" in the block must
    // find the texture registered as "folder/wall.png".
    texture("folder/wall.png");
    // Three times zero gives no cell bytes, and the names follow at once. Reading three cells
    // anyway would shift the fields after them.
    readBlockInto(entry, roomMeshBytes(3, 0, {}, names, 1, "", 6.0f, {}), world.device);
    EXPECT_EQ(entry->gridWidth(), 2);
    EXPECT_EQ(entry->cells()[3], 8);
    EXPECT_NE(entry->cellTexture(4), nullptr);
    EXPECT_EQ(entry->mode(), 1);
    EXPECT_EQ(entry->number(), 6.0f);
    made->releaseReference();
}

TEST_F(KestoRoomMesh, AModeOutsideZeroToTwoKeepsThePreviousMode)
{
    // 3 is the first value past the allowed range, -1 the first below it and 7 lies well outside.
    for (const s32 stored : {7, -1, 3}) {
        SCOPED_TRACE(stored);
        CKestoMetaDataEntryRoomMesh fresh;
        readBlockInto(&fresh, roomMeshBytes(0, 0, {}, {}, stored, "", 3.0f, {}));
        EXPECT_EQ(fresh.mode(), 0);
        EXPECT_EQ(fresh.number(), 3.0f) << "the fields after it are read";
        CKestoMetaDataEntryRoomMesh set;
        // With 1 set before, the test can tell "keeps the old mode" from "falls back to 0", which
        // look alike on a fresh entry.
        set.setMode(1);
        readBlockInto(&set, roomMeshBytes(0, 0, {}, {}, stored, "", 3.0f, {}));
        EXPECT_EQ(set.mode(), 1);
    }
}

TEST_F(KestoRoomMesh, ADamagedGridIsLoggedKeptAndSkippedToTheEndOfItsChunk)
{
    // Sizes whose product cannot be trusted in 32 bits are among them: 65536 times 65536 is 2^32,
    // whose low 32 bits are 0 and would pass for an empty grid. 0x7fffffff squared has low bits of
    // 1 and would pass for a single cell.
    const struct
    {
        const char* what;
        s32 width, height;
        size_t cellBytes;
    } cases[] = {
        {"negative width", -3, 2, 6},
        {"negative height", 3, -2, 6},
        {"more cells than the chunk holds", 40, 40, 6},
        {"a product past 32 bits", 65536, 65536, 6},
        {"the largest int squared", 0x7fffffff, 0x7fffffff, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingLogger log;
        CKestoMetaDataContainer container;
        const std::vector<u8> cells(c.cellBytes, 1);
        KestoBytes damaged;
        damaged.i32(0).i32(c.width).i32(c.height);
        damaged.raw(cells.data(), cells.size());
        // Well-formed fields follow the bad grid. If the reader carried on, mode 2 or number 9
        // could turn up in the entry; instead it keeps 0 and 1.5.
        damaged.append(roomMeshBytes(0, 0, {}, {}, 2, "", 9.0f, {}));
        KestoBytes content;
        content.append(entryChunk(0, damaged)).append(entryChunk(0, roomMeshBytes(1, 1, {5}, {}, 1, "", 2.0f, {})));
        const BlockRead read = readMetaData(&container, content);
        EXPECT_EQ(read.position, read.chunkEnd);
        // The entry with the bad grid stays in the list with its initial values, so the one after
        // it keeps index 1 and is read in full.
        ASSERT_EQ(container.count(), 2);
        auto* first = static_cast<CKestoMetaDataEntryRoomMesh*>(container.get(0));
        EXPECT_EQ(first->cells(), nullptr);
        EXPECT_EQ(first->mode(), 0) << "nothing after the grid is taken";
        EXPECT_EQ(first->number(), 1.5f);
        auto* second = static_cast<CKestoMetaDataEntryRoomMesh*>(container.get(1));
        ASSERT_NE(second->cells(), nullptr);
        EXPECT_EQ(second->cells()[0], 5);
        EXPECT_TRUE(log.has("Room mesh entry with a damaged grid size, skipped", ELL_ERROR));
    }
}

TEST_F(KestoRoomMesh, ACutEntryKeepsWhatItReadAndLogsAnError)
{
    const KestoBytes whole = roomMeshBytes(2, 1, {3, 4}, {}, 2, "", 7.0f, {1, 1, 1});
    // Cuts at telling places: nothing at all, before the height, right after the two cells (12 + 2
    // = 14), among the texture names, and near the end.
    for (const size_t length : {size_t(0), size_t(8), size_t(14), size_t(60), whole.b.size() - 20, whole.b.size() - 1}) {
        SCOPED_TRACE(length);
        RecordingLogger log;
        KestoBytes cut;
        cut.raw(whole.b.data(), length);
        CKestoMetaDataEntryRoomMesh entry;
        const BlockRead read = readBlockInto(&entry, cut, nullptr, KestoBytes().chunk(32, KestoBytes().i32(0)));
        EXPECT_LE(read.position, read.chunkEnd);
        // Number and vector are the last 16 bytes. With one byte gone the 7.0 is still complete in
        // the data, and yet the entry keeps 1.5: the number is not taken when the vector after it
        // is cut.
        EXPECT_EQ(entry.number(), 1.5f);
        bool error = false;
        for (ELogLevel level : log.levels)
            error = error || level == ELL_ERROR;
        EXPECT_TRUE(error);
    }
}

TEST_F(KestoRoomMesh, AResizedGridStartsEmptyAndTheSameSizeKeepsTheCells)
{
    CKestoMetaDataEntryRoomMesh entry;
    entry.setGridSize(2, 3);
    entry.cells()[5] = 4;
    // Asking for the current size again must not clear the cells, so callers may set it without
    // checking first.
    entry.setGridSize(2, 3);
    EXPECT_EQ(entry.cells()[5], 4);
    // 3 by 2 has six cells just like 2 by 3, but it is a different grid. Width and height are
    // compared, not their product, and the new cells start at 0.
    entry.setGridSize(3, 2);
    EXPECT_EQ(entry.cells()[5], 0);
    EXPECT_EQ(entry.gridWidth(), 3);
    // A refused size leaves the old grid in place and does not free it.
    entry.setGridSize(0, 0);
    EXPECT_EQ(entry.gridWidth(), 3);
}

TEST_F(KestoRoomMesh, AClonedEntryHasItsOwnCellsAndSharesTheTextures)
{
    CKestoMetaDataEntryRoomMesh entry;
    entry.setGridSize(2, 2);
    entry.cells()[1] = 7;
    video::ITexture* wall = texture("wall.png");
    entry.setCellTexture(3, wall);
    entry.setExtraTexture(wall);
    entry.setMode(1);
    entry.setNumber(8);
    entry.setVector(core::vector3df(0, 1, 0));
    // Taken after the entry has stored the texture twice, so the difference below comes from the
    // clone alone.
    const s32 references = wall->getReferenceCount();

    IKestoMetaDataEntry* made = entry.clone();
    auto* copy = dynamic_cast<CKestoMetaDataEntryRoomMesh*>(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getReferenceCount(), 1);
    ASSERT_NE(copy->cells(), nullptr);
    // Different arrays with equal content: a shared one would be freed twice and would let a
    // change in one entry show in the other.
    EXPECT_NE(copy->cells(), entry.cells());
    EXPECT_EQ(copy->cells()[1], 7);
    EXPECT_EQ(copy->cellTexture(3), wall);
    EXPECT_EQ(copy->extraTexture(), wall);
    // Two more, one for cell slot 3 and one for the extra texture. Releasing the clone has to give
    // both back.
    EXPECT_EQ(wall->getReferenceCount(), references + 2);
    EXPECT_EQ(copy->mode(), 1);
    EXPECT_EQ(copy->number(), 8);
    EXPECT_EQ(copy->vector(), core::vector3df(0, 1, 0));
    made->releaseReference();
    EXPECT_EQ(wall->getReferenceCount(), references);
}

} // namespace
