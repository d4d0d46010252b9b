#pragma once
// A zip archive read through its local file headers.
//
// Stored entries are handed out as windows onto the archive file (sharing
// its position); deflated entries are inflated whole into memory files.
// Entries whose sizes live in a data descriptor take them from the central
// directory; sizes marked as Zip64 come from the entry's Zip64 extra field.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxArray.h"
#include "foundation/io/IReadFile.h"
#include "foundation/io/SZipFileEntry.h"

namespace ulx {
namespace io {

class CZipReader : public virtual IReferenceCounted
{
public:
    // Takes a reference to `file` and lists its entries from its current
    // position on. A null file gives an archive without entries.
    CZipReader(IReadFile* file, bool ignoreCase, bool ignorePaths);
    ~CZipReader() override;

    // A new read file for the entry, or null (logged when the entry exists
    // but cannot be opened).
    virtual IReadFile* openFile(const char* fileName);

    // Index of the entry whose lookup name equals the normalised name, or -1.
    s32 findFile(const char* fileName);

    u32 entryCount() const { return fileList.size(); }
    const SZipFileEntry& entry(u32 index) const { return fileList[index]; }

    // Uncompressed sizes above this are taken as damage, whatever the header says.
    static constexpr s32 MaxUncompressedSize = 1 << 30;
    // Deflate cannot shrink data by more than about 1032 to 1.
    static constexpr s32 MaxDeflateRatio = 1032;

    // Local headers are parsed from blocks of this many bytes read at once;
    // an entry the block cannot take whole is read header by header.
    static constexpr s32 DefaultHeaderBlock = 16384;
    // Test hook: the block size for readers made from now on in this
    // thread; 0 reads every archive header by header.
    static void setHeaderBlock(s32 bytes);

protected:
    IReadFile* file;
    bool ignoreCase;
    bool ignorePaths;
    core::array<SZipFileEntry> fileList;

private:
    struct ScanState;
    void scanLocalHeaders();
    bool scanOneHeader(ScanState& scan);
    s32 takeFromBlock(ScanState& scan, s32 at);
    const u8* blockBytes(ScanState& scan, s32 at, s32 length);
    void reserveFromEndRecord(s32 fileSize, s32 archiveStart);
    IReadFile* openStored(const SZipFileEntry& e);
    IReadFile* openDeflated(const SZipFileEntry& e);
};

} // namespace io
} // namespace ulx
