#pragma once
// A pak archive: a 12-byte header and a directory of stored entries, each
// handed out as a window onto the archive file.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxArray.h"
#include "foundation/io/IReadFile.h"
#include "foundation/io/SPakFileEntry.h"

namespace ulx {
namespace io {

class CPakReader : public virtual IReferenceCounted
{
public:
    // Takes a reference to `file` and reads its directory. A file whose tag
    // does not begin "PA" gives an archive without entries.
    CPakReader(IReadFile* file, bool ignoreCase, bool ignorePaths);
    ~CPakReader() override;

    virtual IReadFile* openFile(const char* fileName);

    s32 findFile(const char* fileName);

    u32 entryCount() const { return fileList.size(); }
    const SPakFileEntry& entry(u32 index) const { return fileList[index]; }

private:
    void scanDirectory();

    IReadFile* file;
    SPakFileHeader header;
    core::array<SPakFileEntry> fileList;
    bool ignoreCase;
    bool ignorePaths;
};

} // namespace io
} // namespace ulx
