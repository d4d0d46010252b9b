/*
 * Serves reads from a memory block by copying from the current position and advancing it. The
 * position stays between 0 and the length, which read and seek both rely on.
 */
#include "foundation/io/CMemoryReadFile.h"

#include <cstring>

namespace ulx {
namespace io {

// A null block or negative length counts as empty, so read never touches the memory.
CMemoryReadFile::CMemoryReadFile(const void* memory, s32 len, const char* fileName, bool deleteWhenDropped)
    : buffer(memory), length(memory && len > 0 ? len : 0), name(fileName), deleteMemoryWhenDropped(deleteWhenDropped)
{
}

CMemoryReadFile::~CMemoryReadFile()
{
    if (deleteMemoryWhenDropped)
        delete[] static_cast<const u8*>(buffer);
}

s32 CMemoryReadFile::read(void* target, s32 sizeToRead)
{
    // With length 10 and position 8, a request for 5 copies 2. A negative request passes here and
    // is stopped by the next test.
    if (static_cast<s64>(pos) + sizeToRead > length)
        sizeToRead = length - pos;
    if (sizeToRead < 1 || !target)
        return 0;
    std::memcpy(target, static_cast<const u8*>(buffer) + pos, static_cast<size_t>(sizeToRead));
    pos += sizeToRead;
    return sizeToRead;
}

bool CMemoryReadFile::seek(s32 finalPos, bool relativeMovement)
{
    const s64 target = relativeMovement ? static_cast<s64>(pos) + finalPos : finalPos;
    // The end itself is a valid target; reads there return 0.
    if (target > length || target < 0)
        return false;
    pos = static_cast<s32>(target);
    return true;
}

s32 CMemoryReadFile::size() const
{
    return length;
}

s32 CMemoryReadFile::position() const
{
    return pos;
}

const char* CMemoryReadFile::fileName() const
{
    return name.c_str();
}

IReadFile* makeMemoryReadFile(const void* memory, s32 length, const char* fileName, bool deleteWhenDropped)
{
    return new CMemoryReadFile(memory, length, fileName, deleteWhenDropped);
}

} // namespace io
} // namespace ulx
