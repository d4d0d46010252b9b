/*
 * Owns a row of zeroed s16 depths for each image row. The constructor and resize both go through
 * allocate, which sets pointers, size and total only once the memory exists, so a failed request
 * leaves null pointers and a 0 x 0 size.
 */
#include "video/software/CZBuffer.h"

#include "foundation/os/ulxOs.h"

#include <algorithm>
#include <new>

namespace ulx::video {

CZBuffer::CZBuffer(const core::size2di& size)
{
    setDebugName("CZBuffer");
    if (size.Width != 0 || size.Height != 0)
        allocate(size);
}

CZBuffer::~CZBuffer()
{
    delete[] buffer;
}

void CZBuffer::clearDepth()
{
    std::fill(buffer, bufferEnd, s16(0));
}

void CZBuffer::resize(const core::size2di& size)
{
    if (size == bufferSize)
        return;
    delete[] buffer;
    // Cleared before allocate, because its early returns would otherwise leave a freed pointer for
    // the destructor to delete again.
    buffer = bufferEnd = nullptr;
    bufferSize = core::size2di();
    total = 0;
    allocate(size);
}

void CZBuffer::allocate(const core::size2di& size)
{
    if (size.Width <= 0 || size.Height <= 0) {
        if (size.Width < 0 || size.Height < 0)
            os::logMessage("Could not make a depth buffer of a negative size", ELL_ERROR);
        else
            bufferSize = size;
        return;
    }
    // Widened before multiplying: 65536 x 65536 does not fit 32 bits.
    const s64 count = static_cast<s64>(size.Width) * size.Height;
    if (count > INT32_MAX) {
        os::logMessage("Could not make a depth buffer that large", ELL_ERROR);
        return;
    }
    buffer = new (std::nothrow) s16[static_cast<size_t>(count)]();
    if (!buffer) {
        os::logMessage("Could not allocate the depth buffer", ELL_ERROR);
        return;
    }
    bufferEnd = buffer + count;
    bufferSize = size;
    total = static_cast<s32>(count);
}

IZBuffer* makeZBuffer(const core::size2di& size)
{
    return new CZBuffer(size);
}

} // namespace ulx::video
