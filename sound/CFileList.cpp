/*
 * Takes a snapshot of the working directory when constructed and answers by index from it, so
 * files added or removed later are not noticed. Full paths are put together on first request and
 * kept in the entry.
 */
#include "sound/CFileList.h"

#include "platform/files/PlatformDirectory.h"

#include <vector>

namespace sv_internal::io {

namespace {

// Room for any Linux path.
constexpr unsigned pathBufferSize = 4096;

} // namespace

CFileList::CFileList()
{
    std::vector<char> folder(pathBufferSize);
    if (ulx::os::currentDirectory(folder.data(), pathBufferSize))
        folderPath.assignText(folder.data());

    std::vector<ulx::os::SDirectoryEntry> found;
    // Lists the same directory whose path was just stored, so names and folderPath belong together
    // even if the process changes directory later.
    ulx::os::listDirectory(".", found);
    for (const ulx::os::SDirectoryEntry& e : found) {
        FileEntry entry;
        entry.name.assignText(e.name.c_str());
        entry.size = e.size;
        entry.isFolder = e.isDirectory;
        entries.pushBack(entry);
    }
}

int CFileList::getCount()
{
    return entries.size();
}

const char* CFileList::getName(int index)
{
    return valid(index) ? entries[index].name.c_str() : nullptr;
}

const char* CFileList::getFullPath(int index)
{
    if (!valid(index))
        return nullptr;
    FileEntry& entry = entries[index];
    if (!entry.hasFullPath) {
        // One separator between folder and name, also after a folder that
        // ends in one ("/" itself).
        entry.fullPath = folderPath;
        // "/home/a" and "x.wav" give "/home/a/x.wav". With an empty folder path no separator is
        // added, and the result is the bare name.
        const int length = folderPath.length();
        if (length > 0 && folderPath[length - 1] != '/')
            entry.fullPath.appendText("/");
        entry.fullPath.appendString(entry.name);
        entry.hasFullPath = true;
    }
    return entry.fullPath.c_str();
}

bool CFileList::isFolder(int index)
{
    return valid(index) && entries[index].isFolder;
}

} // namespace sv_internal::io
