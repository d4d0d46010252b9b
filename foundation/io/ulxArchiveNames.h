#pragma once
// Name rules and entry lookup shared by the zip and pak archives.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"

namespace ulx {
namespace io {

// The three names an archive keeps for an entry: the stored name (lower-cased
// with `ignoreCase`), the folder part (up to and including the last '/') and
// the lookup name (the part after that '/' with `ignorePaths`, else the whole
// stored name). Only '/' separates folders in stored names; a name whose only
// '/' is its first character has no folder part.
inline void deriveEntryNames(const core::stringc& name, bool ignoreCase, bool ignorePaths,
                             core::stringc& storedName, core::stringc& lookupName, core::stringc& folderPart)
{
    storedName = name;
    if (ignoreCase)
        storedName.toLowerAscii();
    s32 lastSlash = -1;
    for (u32 i = 0; i < storedName.length(); ++i)
        if (storedName[i] == '/')
            lastSlash = static_cast<s32>(i);
    if (lastSlash > 0) {
        folderPart = storedName.substring(0, lastSlash + 1);
        lookupName = storedName.substring(static_cast<u32>(lastSlash) + 1, static_cast<s32>(storedName.length()));
    } else {
        folderPart = core::stringc();
        lookupName = storedName;
    }
    if (!ignorePaths)
        lookupName = storedName;
}

// A name asked for, brought to the form lookup names have: lower-cased with
// `ignoreCase`, and with `ignorePaths` cut after its last '/' or '\' (a
// separator in first place is kept).
inline core::stringc normaliseLookupName(const char* name, bool ignoreCase, bool ignorePaths)
{
    core::stringc result(name);
    if (ignoreCase)
        result.toLowerAscii();
    if (ignorePaths) {
        s32 last = -1;
        for (u32 i = 0; i < result.length(); ++i)
            if (result[i] == '/' || result[i] == '\\')
                last = static_cast<s32>(i);
        if (last > 0)
            result = result.substring(static_cast<u32>(last) + 1, static_cast<s32>(result.length()));
    }
    return result;
}

// The index of the entry a name asked for looks up, or -1. The list is
// sorted by lookup name first.
template <class Entry>
s32 findArchiveEntry(core::array<Entry>& entries, const char* name, bool ignoreCase, bool ignorePaths)
{
    if (!name)
        return -1;
    Entry key;
    key.lookupName = normaliseLookupName(name, ignoreCase, ignorePaths);
    entries.sort();
    return entries.searchSorted(key);
}

} // namespace io
} // namespace ulx
