#pragma once
// One entry of a pak archive's directory.

#include "foundation/core/ulxString.h"
#include "foundation/core/ulxTypes.h"

namespace ulx {
namespace io {

// The 12-byte header at the start of a pak file, little-endian.
struct SPakFileHeader
{
    char tag[4] = {0, 0, 0, 0};
    s32 directoryOffset = 0;
    s32 directoryLength = 0;
};

struct SPakFileEntry
{
    core::stringc storedName;
    core::stringc lookupName;
    core::stringc folderPart;
    s32 position = 0;
    s32 length = 0;

    bool operator<(const SPakFileEntry& other) const { return lookupName.lessThan(other.lookupName); }
    bool operator==(const SPakFileEntry& other) const { return lookupName.equals(other.lookupName); }
};

} // namespace io
} // namespace ulx
