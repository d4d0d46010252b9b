/*
 * Holds depth as f32 values in one block; lock() hands out that block's own address, not a copy,
 * and unlock() does nothing, so a lock keeps no count and excludes nobody.
 */
#pragma once
#include "video/software/IDepthBuffer.h"

namespace ulx::video {

class CDepthBuffer : public IDepthBuffer
{
public:
    explicit CDepthBuffer(const core::size2du& size);
    ~CDepthBuffer() override;

    void clear() override;
    void setSize(const core::size2du& size) override;
    const core::size2du& size() const override { return bufferSize; }
    void* lock() override { return buffer; }
    void unlock() override {}
    u32 pitch() const override { return pitchBytes; }

    // False when a block was needed and could not be had.
    bool valid() const { return !failed; }

private:
    f32* buffer = nullptr;
    core::size2du bufferSize;
    u32 totalBytes = 0;
    u32 pitchBytes = 0;
    bool failed = false;
};

} // namespace ulx::video
