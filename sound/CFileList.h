#pragma once
// The working folder's entries ("." and ".." included), read when the list
// is made.

#include "sound/IFileList.h"
#include "sound/svArray.h"
#include "sound/svString.h"

namespace sv_internal::io {

class CFileList : public IFileList
{
public:
    CFileList();

    int getCount() override;
    const char* getName(int index) override;
    const char* getFullPath(int index) override;
    bool isFolder(int index) override;

    struct FileEntry
    {
        sonavert::stringc name;
        sonavert::stringc fullPath; // made on first request
        int size = 0;
        bool isFolder = false;
        bool hasFullPath = false;
    };

private:
    bool valid(int index) const { return index >= 0 && index < entries.size(); }

    sonavert::stringc folderPath;
    sonavert::array<FileEntry> entries;
};

} // namespace sv_internal::io
