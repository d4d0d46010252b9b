/*
 * Serves reads from a block of memory through the file reader interface, with position kept
 * between 0 and size.
 */
#include "sound/CMemoryReadFile.h"

#include <cstring>

namespace sv_internal::io {

// A null block gets size 0, so read returns before it touches the pointer.
CMemoryReadFile::CMemoryReadFile(const void* block, int size, const char* fileName, bool ownsBlock)
    : name(fileName), block(static_cast<const unsigned char*>(block)), size(block && size > 0 ? size : 0),
      ownsBlock(ownsBlock)
{
}

CMemoryReadFile::~CMemoryReadFile()
{
    if (ownsBlock)
        delete[] block;
}

int CMemoryReadFile::read(void* buffer, int byteCount)
{
    if (!buffer || byteCount <= 0)
        return 0;
    const long long left = static_cast<long long>(size) - position;
    // With size 10 and position 8, a request for 5 bytes copies 2.
    const long long count = byteCount < left ? byteCount : left;
    if (count <= 0)
        return 0;
    std::memcpy(buffer, block + position, static_cast<size_t>(count));
    position += static_cast<int>(count);
    return static_cast<int>(count);
}

bool CMemoryReadFile::seek(int offset, bool relative)
{
    // Summed in 64 bits, so a large offset cannot overflow before the range check.
    const long long target = relative ? static_cast<long long>(position) + offset : offset;
    if (target < 0 || target > size)
        return false;
    position = static_cast<int>(target);
    return true;
}

int CMemoryReadFile::getSize()
{
    return size;
}

int CMemoryReadFile::getPosition()
{
    return position;
}

const char* CMemoryReadFile::getFileName()
{
    return name.c_str();
}

} // namespace sv_internal::io
