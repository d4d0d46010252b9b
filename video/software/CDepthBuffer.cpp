/*
 * Owns a zero-filled array of 32-bit float depths, replaced whenever the size changes. Sizing that
 * fails leaves an empty buffer and a failure flag, which createDepthBuffer turns into a null
 * result.
 */
#include "video/software/CDepthBuffer.h"

#include "foundation/os/ulxOs.h"

#include <new>

namespace ulx::video {

CDepthBuffer::CDepthBuffer(const core::size2du& size)
{
    setDebugName("CDepthBuffer");
    setSize(size);
}

CDepthBuffer::~CDepthBuffer()
{
    delete[] buffer;
}

void CDepthBuffer::clear()
{
    const u32 count = totalBytes / 4;
    f32* p = buffer;
    // Ten values make one block of eight and a rest of two; an empty buffer writes nothing, so its
    // null pointer is never used.
    u32 blocks = count / 8;
    while (blocks--) {
        p[0] = p[1] = p[2] = p[3] = p[4] = p[5] = p[6] = p[7] = 0.0f;
        p += 8;
    }
    for (u32 rest = count % 8; rest; --rest)
        *p++ = 0.0f;
}

void CDepthBuffer::setSize(const core::size2du& size)
{
    // After a failure the stored size is 0 by 0, so the flag lets a request for that size through
    // to reset the state.
    if (size == bufferSize && !failed)
        return;
    failed = false;
    delete[] buffer;
    buffer = nullptr;
    bufferSize = size;
    // Computed in 64 bits: 32768 by 32768 needs 4294967296 bytes, which would wrap to 0 in 32 bits
    // and pass the check.
    const u64 bytes = static_cast<u64>(size.Width) * size.Height * 4;
    if (bytes > 0xffffffffu) {
        os::logMessage("Depth buffer too large.", ELL_ERROR);
        bufferSize = core::size2du(0, 0);
        totalBytes = pitchBytes = 0;
        failed = true;
        return;
    }
    totalBytes = static_cast<u32>(bytes);
    pitchBytes = size.Width * 4;
    if (totalBytes == 0)
        return;
    // Zeros rather than leftovers: runs stay deterministic until the next clear.
    buffer = new (std::nothrow) f32[totalBytes / 4]();
    if (!buffer) {
        os::logMessage("Could not allocate the depth buffer.", ELL_ERROR);
        bufferSize = core::size2du(0, 0);
        totalBytes = pitchBytes = 0;
        failed = true;
    }
}

IDepthBuffer* createDepthBuffer(const core::size2du& size)
{
    auto* depth = new (std::nothrow) CDepthBuffer(size);
    if (depth && !depth->valid()) {
        depth->releaseReference();
        return nullptr;
    }
    return depth;
}

} // namespace ulx::video
