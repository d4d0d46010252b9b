#include "foundation/io/ulxFileText.h"

#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"

#include <climits>
#include <new>

namespace ulx {
namespace io {

namespace {

// Low bytes of the `unitSize`-byte units at `data`, up to the first zero.
// `lowByte` is the offset of the low-order byte inside a unit.
core::stringc lowBytesOfUnits(const u8* data, s32 unitCount, s32 unitSize, s32 lowByte)
{
    core::stringc text;
    s32 n = 0;
    while (n < unitCount && data[n * unitSize + lowByte] != 0)
        ++n;
    char* bytes = new char[static_cast<size_t>(n) + 1];
    for (s32 i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(data[i * unitSize + lowByte]);
    bytes[n] = 0;
    text = bytes;
    delete[] bytes;
    return text;
}

} // namespace

bool readTextFile(const wchar* fileName, core::stringc& out)
{
    IReadFile* file = openReadFile(fileName);
    if (!file)
        return false;
    const s32 size = file->size();
    // Room for the four zero bytes that end any unit width.
    if (size < 0 || size > INT32_MAX - 4) {
        file->releaseReference();
        return false;
    }
    u8* buffer = new (std::nothrow) u8[static_cast<size_t>(size) + 4];
    if (!buffer) {
        file->releaseReference();
        return false;
    }
    s32 got = file->read(buffer, size);
    if (got < 0)
        got = 0;
    if (got == 0) {
        delete[] buffer;
        file->releaseReference();
        return false;
    }
    for (int i = 0; i < 4; ++i)
        buffer[got + i] = 0;

    const u8* b = buffer;
    // A unit cut short by the end of the file reads the zero padding.
    auto units = [got](s32 mark, s32 unitSize) { return (got - mark + unitSize - 1) / unitSize; };
    if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0)
        out = lowBytesOfUnits(b + 4, units(4, 4), 4, 0);
    else if (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF)
        out = lowBytesOfUnits(b + 4, units(4, 4), 4, 3);
    else if (b[0] == 0xFF && b[1] == 0xFE)
        out = lowBytesOfUnits(b + 2, units(2, 2), 2, 0);
    else if (b[0] == 0xFE && b[1] == 0xFF)
        out = lowBytesOfUnits(b + 2, units(2, 2), 2, 1);
    else if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        out = reinterpret_cast<const char*>(b + 3);
    else
        out = reinterpret_cast<const char*>(b);

    delete[] buffer;
    file->releaseReference();
    return true;
}

} // namespace io

namespace core {

namespace {

// Converts leniently into a buffer with room for `unitsPerUnit` target units
// for each source unit.
template <class To, class From, class Convert>
string<To> convertLenient(const string<From>& text, u64 unitsPerUnit, Convert convert)
{
    const u32 units = text.length();
    const u64 room = static_cast<u64>(units) * unitsPerUnit + 1;
    To* buffer = new To[room];
    const From* source = text.c_str();
    To* target = buffer;
    convert(&source, text.c_str() + units, &target, buffer + room, os::ECF_LENIENT);
    const u32 n = static_cast<u32>(target - buffer);
    string<To> result = n ? string<To>::fromTextAndLength(buffer, n) : string<To>();
    delete[] buffer;
    return result;
}

} // namespace

stringc wideToUtf8(const stringw& text)
{
    return convertLenient<char>(text, 3, os::utf16ToUtf8);
}

stringw utf8ToWide(const stringc& text)
{
    return convertLenient<char16_t>(text, 2, os::utf8ToUtf16);
}

} // namespace core
} // namespace ulx
