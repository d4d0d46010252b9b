/*
 * Resolves a name in a 4096-byte buffer and falls back to the unchanged text on failure; null
 * becomes the empty string.
 */
#include "player/KestoFileNames.h"

#include "platform/files/PlatformDirectory.h"

#include <vector>

ulx::core::stringc kestoAbsoluteFileName(const char* name)
{
    if (!name || !*name)
        return ulx::core::stringc(name ? name : "");
    std::vector<char> buffer(4096);
    if (!ulx::os::fullPath(name, buffer.data(), static_cast<ulx::u32>(buffer.size())))
        return ulx::core::stringc(name);
    return ulx::core::stringc(buffer.data());
}
