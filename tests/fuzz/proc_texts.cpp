// The /proc text parsers behind the OS operator: any text gives an answer,
// and a number they accept is one the text spells.
#include "platform/os/ulxSystemInfo.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    ulx::u32 mhz = 0;
    if (ulx::os::parseProcessorSpeedMHz(text, mhz) && text.find("cpu MHz") == std::string_view::npos)
        std::abort();
    if (ulx::os::parseProcessorCount(text) > size)
        std::abort();

    ulx::u64 total = 0, available = 0;
    if (ulx::os::parseMemoryKB(text, total, available) && text.find("MemTotal") == std::string_view::npos)
        std::abort();
    return 0;
}
