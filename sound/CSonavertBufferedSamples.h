#pragma once
// Decoded frames of a source, shared by every sound made from it.

#include "sound/IRefCounted.h"
#include "sound/SStreamFormat.h"

namespace sonavert {

class CSonavertBufferedSamples : public virtual IRefCounted
{
public:
    // A zero-filled block of frames x bytes per frame, or a copy of data
    // (which then holds at least that many bytes). No block when the size is
    // 0 or less, or beyond what an int can count.
    CSonavertBufferedSamples(const SStreamFormat& format, const void* data);
    ~CSonavertBufferedSamples() override;

    // The block's size in bytes, 64-bit so that hostile frame counts cannot
    // wrap; what fits into a block is at most INT_MAX.
    static long long byteSizeOf(const SStreamFormat& format);

    SStreamFormat getFormat() const;

    int channelCount = 0;
    int frameCount = 0;
    int sampleRate = 0;
    ESampleFormat sampleFormat = ESF_U8;
    // Owned unless the owner clears the pointer before the last drop.
    unsigned char* samples = nullptr;
};

} // namespace sonavert
