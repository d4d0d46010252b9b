// The float parser over arbitrary text, read the way mesh and XML readers
// tokenise numbers: parse, step past what was taken, repeat.
#include "foundation/core/parseFloat.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* const begin = text.c_str();
    const char* const last = begin + text.size(); // the terminator
    const char* p = begin;
    while (p < last) {
        ulx::f32 value = 0.0f;
        const char* end = ulx::core::parseFloat(p, value);
        if (end < p || end > last)
            std::abort();
        ulx::s32 exponent = 0;
        const char* intEnd = ulx::core::parseInt(p, exponent);
        if (intEnd < p || intEnd > last)
            std::abort();
        p = end > p ? end : p + 1;
    }
    return 0;
}
