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

protected:
    IReadFile* file;
    bool ignoreCase;
    bool ignorePaths;
    core::array<SZipFileEntry> fileList;

private:
    void scanLocalHeaders();
    IReadFile* openStored(const SZipFileEntry& e);
    IReadFile* openDeflated(const SZipFileEntry& e);
};

} // namespace io
} // namespace ulx
