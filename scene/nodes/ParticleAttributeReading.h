#pragma once
// Affectors read their attributes by position, one key after the other.

#include "foundation/io/IAttributes.h"

#include <cstring>

namespace ulx::scene::particle {

// True when the attribute at index exists and carries that name.
inline bool isNamedAt(const io::IAttributes* in, const s32 index, const char* name)
{
    const char* at = in->nameAt(index);
    return at && std::strcmp(at, name) == 0;
}

} // namespace ulx::scene::particle
