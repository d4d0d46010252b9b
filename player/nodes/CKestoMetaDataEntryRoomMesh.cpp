/*
 * Holds a byte grid, its textures and a few plain values, and stores them in a chunk whose tail
 * may be missing. Every texture slot changes through keep, which balances the references, and the
 * grid is replaced through setGridSize, which keeps Cells and the two dimensions consistent.
 * writeBlock and readBlock must keep the same order, including the unused leading number and the
 * empty slot 0.
 */
#include "player/nodes/CKestoMetaDataEntryRoomMesh.h"

#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/nodes/KestoNodeConventions.h"
#include "video/ITexture.h"

#include <cstring>
#include <new>

using namespace ulx;

namespace {

// The fields after the texture references: mode, then (after the extra
// texture) number and vector.
constexpr s32 modeBytes = 4;
constexpr s32 tailBytes = 4 + 12;

} // namespace

CKestoMetaDataEntryRoomMesh::CKestoMetaDataEntryRoomMesh()
{
    setDebugName("CKestoMetaDataEntryRoomMesh");
}

CKestoMetaDataEntryRoomMesh::~CKestoMetaDataEntryRoomMesh()
{
    // Storing null releases what a slot holds; slot 0 is null already and passes through unharmed.
    for (video::ITexture*& texture : CellTextures)
        keep(texture, nullptr);
    keep(ExtraTexture, nullptr);
    delete[] Cells;
}

void CKestoMetaDataEntryRoomMesh::keep(video::ITexture*& slot, video::ITexture* texture)
{
    // The new texture is referenced before the old one is released, so putting the same texture
    // into its slot again cannot destroy it.
    if (texture)
        texture->addReference();
    if (slot)
        slot->releaseReference();
    slot = texture;
}

void CKestoMetaDataEntryRoomMesh::setGridSize(const s32 width, const s32 height)
{
    // Asking for the current size returns early and therefore leaves the cell contents alone
    // instead of zeroing them.
    if (width < 1 || height < 1 || (width == GridWidth && height == GridHeight))
        return;
    // Multiplied in 64 bits: 65,536 x 65,536 is 4,294,967,296, which a 32-bit product could not
    // hold. The limit also lets writeBlock multiply the dimensions as 32-bit values.
    const s64 size = static_cast<s64>(width) * height;
    u8* cells = size <= INT32_MAX ? new (std::nothrow) u8[static_cast<size_t>(size)]() : nullptr;
    if (!cells) {
        os::logMessage("Room mesh grid too large, kept as it was", ELL_ERROR);
        return;
    }
    // The old grid goes after the new one exists, so a failed allocation leaves cells and
    // dimensions as they were.
    delete[] Cells;
    Cells = cells;
    GridWidth = width;
    GridHeight = height;
}

video::ITexture* CKestoMetaDataEntryRoomMesh::cellTexture(const u32 slot) const
{
    return slot >= 1 && slot < cellTextureSlots ? CellTextures[slot] : nullptr;
}

void CKestoMetaDataEntryRoomMesh::setCellTexture(const u32 slot, video::ITexture* texture)
{
    if (slot >= 1 && slot < cellTextureSlots)
        keep(CellTextures[slot], texture);
}

void CKestoMetaDataEntryRoomMesh::setMode(const s32 mode)
{
    if (mode >= 0 && mode <= 2)
        Mode = mode;
}

void CKestoMetaDataEntryRoomMesh::setExtraTexture(video::ITexture* texture)
{
    keep(ExtraTexture, texture);
}

void CKestoMetaDataEntryRoomMesh::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(0);
    writer->writeInt(Cells ? GridWidth : 0);
    writer->writeInt(Cells ? GridHeight : 0);
    if (Cells)
        writer->writeData(Cells, GridWidth * GridHeight);
    // Stands for slot 0, so that 21 texture references are stored, as many as readBlock takes.
    writer->writeTexture(nullptr);
    for (u32 slot = 1; slot < cellTextureSlots; ++slot)
        writer->writeTexture(CellTextures[slot]);
    writer->writeInt(Mode);
    writer->writeTexture(ExtraTexture);
    writer->writeFloat(Number);
    writer->writeVector3(Vector);
}

void CKestoMetaDataEntryRoomMesh::readBlock(CKestoDeserializer* reader)
{
    const s32 end = reader->currentChunkEnd();
    if (!kestoBlockHolds(reader, end, 12, "room mesh"))
        return;
    // The leading number is read to move past it; its value is not used.
    reader->readInt();
    const s32 width = reader->readInt();
    const s32 height = reader->readInt();
    // Checked before anything is allocated: the writer never stores a
    // negative size, and the cells must lie inside the entry's chunk.
    const s64 cellBytes = static_cast<s64>(width) * height;
    // A 10 x 10 grid with 60 bytes left is refused, since it needs 100. A size of 0 passes and
    // leaves the present grid in place.
    if (width < 0 || height < 0 || (width >= 1 && height >= 1 && cellBytes > end - reader->position())) {
        os::logMessage("Room mesh entry with a damaged grid size, skipped", ELL_ERROR);
        reader->skipTo(end);
        return;
    }
    if (width >= 1 && height >= 1) {
        setGridSize(width, height);
        const s32 start = reader->position();
        // If the grid could not be allocated, the old dimensions remain and this fails. The cell
        // bytes are then skipped so that the texture references are still read from the right
        // place.
        if (Cells && GridWidth == width && GridHeight == height)
            reader->readData(Cells, static_cast<s32>(cellBytes));
        else
            reader->skipTo(start + static_cast<s32>(cellBytes));
    }

    for (u32 slot = 0; slot < cellTextureSlots; ++slot) {
        video::ITexture* texture = reader->readTexture();
        if (slot > 0)
            keep(CellTextures[slot], texture);
    }
    // A block may end after the textures, or after the extra texture below; the fields not reached
    // keep their values.
    if (!kestoBlockHolds(reader, end, modeBytes, "room mesh"))
        return;
    setMode(reader->readInt());
    keep(ExtraTexture, reader->readTexture());
    if (!kestoBlockHolds(reader, end, tailBytes, "room mesh"))
        return;
    Number = reader->readFloat();
    Vector = reader->readVector3();
}

IKestoMetaDataEntry* CKestoMetaDataEntryRoomMesh::clone() const
{
    auto* copy = new CKestoMetaDataEntryRoomMesh();
    if (Cells) {
        copy->setGridSize(GridWidth, GridHeight);
        // The copy has no cells if its allocation failed, and then stays without a grid.
        if (copy->Cells)
            std::memcpy(copy->Cells, Cells, static_cast<size_t>(GridWidth) * static_cast<size_t>(GridHeight));
    }
    // Textures are shared with the copy, each gaining a reference.
    for (u32 slot = 1; slot < cellTextureSlots; ++slot)
        keep(copy->CellTextures[slot], CellTextures[slot]);
    copy->Mode = Mode;
    keep(copy->ExtraTexture, ExtraTexture);
    copy->Number = Number;
    copy->Vector = Vector;
    return copy;
}
