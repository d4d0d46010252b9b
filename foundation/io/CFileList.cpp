/*
 * Takes one snapshot of the current directory: the constructor stores the folder path, copies what
 * the platform layer lists and sorts it, and later index lookups read that fixed array. Files
 * created afterwards do not appear. Indices past the end give null or false.
 */
#include "foundation/io/CFileList.h"

#include "platform/files/PlatformDirectory.h"

#include <vector>

namespace ulx::io {

namespace {

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

} // namespace

bool CFileList::FileEntry::operator<(const FileEntry& other) const
{
    if (IsDirectory != other.IsDirectory)
        return IsDirectory;
    const char* a = Name.c_str();
    const char* b = other.Name.c_str();
    for (; *a && *b; ++a, ++b) {
        const char x = foldAscii(*a), y = foldAscii(*b);
        // Bytes compare as signed values, so the bytes of non-ASCII characters (0x80 and up,
        // negative here) sort before ASCII: 0xC3 is -61 and comes before 'a', which is 97.
        if (x != y)
            return static_cast<signed char>(x) < static_cast<signed char>(y);
    }
    return !*a && *b; // a proper prefix comes first
}

CFileList::CFileList()
{
    char path[260];
    os::currentDirectory(path, sizeof(path)); // empty when it does not fit
    Path = path;

    std::vector<os::SDirectoryEntry> listed;
    os::listDirectory(".", listed);
    for (const os::SDirectoryEntry& e : listed) {
        FileEntry entry;
        entry.Name = e.name.c_str();
        entry.Size = e.size;
        entry.IsDirectory = e.isDirectory;
        Files.append(entry);
    }
    Files.sort();
}

u32 CFileList::fileCount() const { return Files.size(); }

const char* CFileList::fileName(u32 index) const
{
    return index < Files.size() ? Files[index].Name.c_str() : nullptr;
}

const char* CFileList::fullFileName(u32 index)
{
    if (index >= Files.size())
        return nullptr;
    FileEntry& entry = Files[index];
    // Built on first request and kept in the entry, so the returned pointer stays valid as long as
    // the list.
    if (entry.FullName.length() == 0) {
        entry.FullName = Path;
        if (Path.length() > 3) // a drive root such as C:\ has its separator
            entry.FullName.appendChar('/');
        entry.FullName.appendString(entry.Name);
    }
    return entry.FullName.c_str();
}

bool CFileList::isDirectory(u32 index) const
{
    return index < Files.size() && Files[index].IsDirectory;
}

} // namespace ulx::io
