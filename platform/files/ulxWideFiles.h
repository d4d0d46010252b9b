#pragma once
// Stand-in for the C runtime's wide-character file functions.
//
// Names arrive as UTF-16 (or UTF-8) text written for Windows: '\' separates
// folders like '/', and a name that does not exist exactly as given is looked
// up case-insensitively one path component at a time, the way Windows finds
// it. Streams are the standard C streams.

#include "foundation/core/ulxTypes.h"

#include <cstdio>
#include <string>

namespace ulx {
namespace os {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string wideNameToUtf8(const wchar* name);

// The path the host file system knows for a Windows-style UTF-8 name: '\'
// taken as '/', and every component that does not exist as written replaced
// by an existing entry of the same folder that differs only in case. A
// component with no match is kept as written, and so is everything after it.
std::string resolveHostPath(const char* utf8Name);

// Like _wfopen: modes "rb", "wb", "r+b", "ab" and the rest of fopen's. A
// folder never opens as a file. Null when the name is null or empty.
std::FILE* openWideFile(const wchar* name, const char* mode);
std::FILE* openUtf8File(const char* name, const char* mode);

// True when the name denotes an existing file or folder.
bool wideFileExists(const wchar* name);

} // namespace os
} // namespace ulx
