#pragma once
// One entry of a zip archive, as found in its local file header.

#include "foundation/core/ulxString.h"
#include "foundation/core/ulxTypes.h"

namespace ulx {
namespace io {

// The 30-byte local file header, little-endian in the file.
struct SZipFileHeader
{
    u32 signature = 0;
    u16 versionToExtract = 0;
    u16 generalBitFlag = 0;
    u16 compressionMethod = 0;
    u16 lastModFileTime = 0;
    u16 lastModFileDate = 0;
    u32 dataCrc32 = 0;
    s32 compressedSize = 0;
    s32 uncompressedSize = 0;
    u16 fileNameLength = 0;
    u16 extraFieldLength = 0;
};

struct SZipFileEntry
{
    core::stringc storedName;
    core::stringc lookupName;
    core::stringc folderPart;
    s32 dataPosition = 0;
    SZipFileHeader header;

    bool operator<(const SZipFileEntry& other) const { return lookupName.lessThan(other.lookupName); }
    bool operator==(const SZipFileEntry& other) const { return lookupName.equals(other.lookupName); }
};

// The sort of an archive's entries exchanges their names' blocks instead of
// copying three strings per move. Capacities travel with the blocks; the
// reader builds every name without spare room, so the list ends as copying
// exchanges would leave it.
inline void heapSwap(SZipFileEntry& a, SZipFileEntry& b)
{
    a.storedName.swap(b.storedName);
    a.lookupName.swap(b.lookupName);
    a.folderPart.swap(b.folderPart);
    const s32 position = a.dataPosition;
    a.dataPosition = b.dataPosition;
    b.dataPosition = position;
    const SZipFileHeader header = a.header;
    a.header = b.header;
    b.header = header;
}

} // namespace io
} // namespace ulx
