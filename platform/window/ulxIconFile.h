#pragma once
// Icon files (".ico"), as the window class's icon is loaded from them: the
// largest image held as a bitmap, turned into A8R8G8B8 pixels.

#include "foundation/core/ulxTypes.h"

#include <cstddef>
#include <vector>

namespace ulx::os {

struct SIconImage
{
    s32 width = 0;
    s32 height = 0;
    std::vector<u32> pixels; // A8R8G8B8, top row first
};

// The largest image of the file that is stored as an uncompressed bitmap of
// 1, 4, 8, 24 or 32 bits (PNG-compressed images are skipped). False for a
// file that is not an icon file or holds no readable image; nothing is read
// outside the data.
bool readIconFile(const u8* data, size_t size, SIconImage& icon);

} // namespace ulx::os
