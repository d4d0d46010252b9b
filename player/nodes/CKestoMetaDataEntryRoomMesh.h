#pragma once
// Metadata entry type 0: a grid of byte cells with twenty cell textures
// (slots 1 to 20; slot 0 stays empty), a mode of 0, 1 or 2, one more
// texture, a number and a vector. The entry holds a reference to every
// texture it keeps. Main thread only.

#include "foundation/core/vector3d.h"
#include "player/nodes/IKestoMetaDataEntry.h"

namespace ulx::video {
class ITexture;
}

class CKestoMetaDataEntryRoomMesh : public IKestoMetaDataEntry
{
public:
    static constexpr ulx::s32 entryType = 0;
    static constexpr ulx::u32 cellTextureSlots = 21;

    CKestoMetaDataEntryRoomMesh();
    ~CKestoMetaDataEntryRoomMesh() override;

    ulx::s32 typeId() const override { return entryType; }
    void writeBlock(CKestoSerializer* writer) override;
    // A negative grid, or one larger than its chunk holds, marks the block
    // damaged: logged, the grid kept, reading goes on at the chunk's end.
    void readBlock(CKestoDeserializer* reader) override;
    IKestoMetaDataEntry* clone() const override;

    // New cells of width x height bytes, all 0, in place of the old ones;
    // ignored for a size below 1 or the current one (and, logged, for one
    // that cannot be allocated).
    void setGridSize(ulx::s32 width, ulx::s32 height);
    ulx::s32 gridWidth() const { return GridWidth; }
    ulx::s32 gridHeight() const { return GridHeight; }
    // Cell (x, y) at y x width + x; null while there is no grid.
    ulx::u8* cells() { return Cells; }
    const ulx::u8* cells() const { return Cells; }

    // Slots 1 to 20; no reference for the caller, null outside them.
    ulx::video::ITexture* cellTexture(ulx::u32 slot) const;
    // Takes a reference to the texture (null allowed); slot 0 and slots
    // past 20 are ignored.
    void setCellTexture(ulx::u32 slot, ulx::video::ITexture* texture);
    ulx::s32 mode() const { return Mode; }
    // A mode outside 0 to 2 is ignored.
    void setMode(ulx::s32 mode);
    ulx::video::ITexture* extraTexture() const { return ExtraTexture; }
    void setExtraTexture(ulx::video::ITexture* texture);
    ulx::f32 number() const { return Number; }
    void setNumber(ulx::f32 value) { Number = value; }
    const ulx::core::vector3df& vector() const { return Vector; }
    void setVector(const ulx::core::vector3df& value) { Vector = value; }

private:
    static void keep(ulx::video::ITexture*& slot, ulx::video::ITexture* texture);

    ulx::s32 GridWidth = 0;
    ulx::s32 GridHeight = 0;
    ulx::u8* Cells = nullptr;
    ulx::video::ITexture* CellTextures[cellTextureSlots] = {};
    ulx::s32 Mode = 0;
    ulx::video::ITexture* ExtraTexture = nullptr;
    ulx::f32 Number = 1.5f;
    ulx::core::vector3df Vector{0, 0, 0};
};
