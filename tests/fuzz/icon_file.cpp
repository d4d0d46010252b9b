// Icon files as the window's icon is read from them.

#include "platform/window/ulxIconFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ulx::os::SIconImage icon;
    if (ulx::os::readIconFile(data, size, icon)) {
        if (icon.width <= 0 || icon.height <= 0 || icon.width > 256 || icon.height > 256 ||
            icon.pixels.size() != static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height))
            std::abort();
    }
    return 0;
}
