#pragma once
// Builds a little-endian byte image field by field, for the generators of
// binary test fixtures. Offsets that are known only later are written as
// placeholders and patched.

#include "foundation/core/ulxTypes.h"

#include <cstring>
#include <string>
#include <vector>

namespace ulx::test {

class LittleEndianWriter
{
public:
    std::vector<u8> bytes;

    size_t position() const { return bytes.size(); }

    LittleEndianWriter& put8(u32 value)
    {
        bytes.push_back(static_cast<u8>(value));
        return *this;
    }
    LittleEndianWriter& put16(u32 value)
    {
        put8(value);
        return put8(value >> 8);
    }
    LittleEndianWriter& put32(u32 value)
    {
        put16(value);
        return put16(value >> 16);
    }
    LittleEndianWriter& putSigned16(s32 value) { return put16(static_cast<u32>(value)); }
    LittleEndianWriter& putSigned32(s32 value) { return put32(static_cast<u32>(value)); }
    LittleEndianWriter& putFloat(f32 value)
    {
        u32 bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return put32(bits);
    }
    // The text cut or zero-padded to exactly `length` bytes.
    LittleEndianWriter& putText(const std::string& text, size_t length)
    {
        for (size_t i = 0; i < length; ++i)
            put8(i < text.size() ? static_cast<u8>(text[i]) : 0);
        return *this;
    }
    LittleEndianWriter& putBytes(const void* data, size_t length)
    {
        const u8* p = static_cast<const u8*>(data);
        bytes.insert(bytes.end(), p, p + length);
        return *this;
    }
    LittleEndianWriter& putZeros(size_t length)
    {
        bytes.insert(bytes.end(), length, 0);
        return *this;
    }
    // Overwrites four bytes written before.
    void patch32(size_t at, u32 value)
    {
        for (size_t i = 0; i < 4; ++i)
            bytes.at(at + i) = static_cast<u8>(value >> (8 * i));
    }
};

} // namespace ulx::test
