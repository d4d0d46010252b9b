#pragma once
// Stand-in for the C runtime's directory functions the file system uses
// (current directory, full path, make directory, directory search) and for
// the shell's relative-path function. Names are UTF-8 written for Windows:
// '\' separates like '/', and an existing entry is found ignoring case.
//
// Functions that fill a caller's buffer never leave a cut or stale text
// there: a result that does not fit gives the empty text and false.

#include "foundation/core/ulxTypes.h"

#include <string>
#include <vector>

namespace ulx {
namespace os {

// The process's current directory into buffer (size including the zero).
bool currentDirectory(char* buffer, u32 bufferSize);

bool changeCurrentDirectory(const char* path);

// The absolute form of path, made lexically: relative paths start from the
// current directory, "." and ".." are collapsed ('..' stops at the root),
// separators become '/', a trailing separator is kept. The path need not
// exist.
bool fullPath(const char* path, char* buffer, u32 bufferSize);

// 0 when the folder was made, otherwise the errno value (EEXIST when an
// entry of that name exists already).
int makeDirectory(const char* path);

// True when path names an existing folder.
bool isDirectory(const char* path);

// True when path names an existing regular file: not a folder, a device or
// a pipe, which could block or never end when read.
bool isRegularFile(const char* path);

struct SDirectoryEntry
{
    std::string name;
    s32 size = 0; // bytes, capped at the largest s32
    bool isDirectory = false;
};

// Every entry of the folder, "." and ".." included, in no set order.
bool listDirectory(const char* path, std::vector<SDirectoryEntry>& entries);

// The path that leads from `from` to `to`, as the shell's relative-path
// function makes it: a side whose folder flag is clear names a file, whose
// folder is used. Components compare ignoring ASCII case. The result starts
// with "." or ".." and uses '/'. False, with the empty text, when the two
// have no common root (other drives, or relative paths with nothing in
// common) or the result does not fit.
bool relativePathTo(char* buffer, u32 bufferSize, const char* from, bool fromIsFolder, const char* to,
                    bool toIsFolder);

} // namespace os
} // namespace ulx
