#pragma once
// The depth buffer of the simple software driver.

#include "video/software/IZBuffer.h"

namespace ulx::video {

class CZBuffer : public IZBuffer
{
public:
    explicit CZBuffer(const core::size2di& size);
    ~CZBuffer() override;

    CZBuffer(const CZBuffer&) = delete;
    CZBuffer& operator=(const CZBuffer&) = delete;

    void clearDepth() override;
    void resize(const core::size2di& size) override;
    const core::size2di& size() const override { return bufferSize; }
    s16* lock() override { return buffer; }
    void unlock() override {}

private:
    // Values are zero-filled, so a buffer never holds undefined depths. A
    // size that cannot be held leaves an empty 0 x 0 buffer.
    void allocate(const core::size2di& size);

    s16* buffer = nullptr;
    s16* bufferEnd = nullptr;
    core::size2di bufferSize;
    s32 total = 0;
};

} // namespace ulx::video
