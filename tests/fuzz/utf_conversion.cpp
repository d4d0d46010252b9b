// Fuzz target: UTF-8 to UTF-16 and back over arbitrary bytes, with a target
// of any size and either mode. The converters must stay inside both ranges,
// stop at a character boundary, and strict output must convert back exactly.
#include "foundation/os/ulxOs.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace ulx;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void utf8Direction(const char* bytes, size_t size, size_t room, os::EConversionFlags flags)
{
    std::vector<char16_t> target(room + 1, 0x7E7E);
    const char* source = bytes;
    char16_t* out = target.data();
    const os::EConversionResult result =
        os::utf8ToUtf16(&source, bytes + size, &out, target.data() + room, flags);
    check(source >= bytes && source <= bytes + size);
    check(out >= target.data() && out <= target.data() + room);
    check(target[room] == 0x7E7E);
    check(result != os::ECR_CONVERSION_OK || source == bytes + size);

    // What was converted goes back to the very same bytes.
    std::vector<char> back(static_cast<size_t>(source - bytes) + 1);
    const char16_t* units = target.data();
    char* backOut = back.data();
    check(os::utf16ToUtf8(&units, out, &backOut, back.data() + back.size(), os::ECF_STRICT) ==
          os::ECR_CONVERSION_OK);
    check(units == out);
    check(static_cast<size_t>(backOut - back.data()) == static_cast<size_t>(source - bytes));
    check(std::memcmp(back.data(), bytes, static_cast<size_t>(source - bytes)) == 0);
}

void utf16Direction(const char16_t* units, size_t count, size_t room, os::EConversionFlags flags)
{
    std::vector<char> target(room + 1, 0x7E);
    const char16_t* source = units;
    char* out = target.data();
    const os::EConversionResult result =
        os::utf16ToUtf8(&source, units + count, &out, target.data() + room, flags);
    check(source >= units && source <= units + count);
    check(out >= target.data() && out <= target.data() + room);
    check(target[room] == 0x7E);
    check(result != os::ECR_CONVERSION_OK || source == units + count);
    if (flags != os::ECF_STRICT)
        return;

    // Strict output is well-formed UTF-8 and converts back to the source.
    std::vector<char16_t> back(static_cast<size_t>(source - units) + 1);
    const char* bytes = target.data();
    char16_t* backOut = back.data();
    check(os::utf8ToUtf16(&bytes, out, &backOut, back.data() + back.size(), os::ECF_STRICT) ==
          os::ECR_CONVERSION_OK);
    check(static_cast<size_t>(backOut - back.data()) == static_cast<size_t>(source - units));
    check(std::memcmp(back.data(), units, sizeof(char16_t) * static_cast<size_t>(source - units)) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // First byte: mode and target room; the rest is the text.
    const os::EConversionFlags flags = (data[0] & 1) ? os::ECF_LENIENT : os::ECF_STRICT;
    const size_t roomSelector = data[0] >> 1;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;

    const size_t utf16Room = roomSelector == 127 ? length : roomSelector % (length + 1);
    utf8Direction(text, length, utf16Room, flags);

    std::vector<char16_t> units(length / 2 + 1);
    std::memcpy(units.data(), text, (units.size() - 1) * sizeof(char16_t));
    units.pop_back();
    const size_t utf8Room = roomSelector == 127 ? units.size() * 3 : roomSelector % (units.size() * 3 + 1);
    utf16Direction(units.data(), units.size(), utf8Room, flags);
    return 0;
}
