#pragma once
// Folder listing of the current directory (see IFileList).

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "foundation/io/IFileList.h"

namespace ulx::io {

class CFileList : public IFileList
{
public:
    // Lists and sorts the current directory.
    CFileList();

    u32 fileCount() const override;
    const char* fileName(u32 index) const override;
    const char* fullFileName(u32 index) override;
    bool isDirectory(u32 index) const override;

    struct FileEntry
    {
        core::stringc Name;
        core::stringc FullName; // empty until first asked for
        s32 Size = 0;
        bool IsDirectory = false;

        // Folders first, then names compared with 'A'-'Z' folded.
        bool operator<(const FileEntry& other) const;
    };

private:
    core::stringc Path;
    core::array<FileEntry> Files;
};

} // namespace ulx::io
