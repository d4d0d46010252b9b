/*
 * Holds one block of PCM samples: its size comes from the format, its contents from the caller's
 * data or zeros, and the destructor frees it.
 */
#include "sound/CSonavertBufferedSamples.h"

#include <climits>
#include <cstring>

namespace sonavert {

CSonavertBufferedSamples::CSonavertBufferedSamples(const SStreamFormat& format, const void* data)
    : channelCount(format.channelCount), frameCount(format.frameCount), sampleRate(format.sampleRate),
      sampleFormat(format.sampleFormat)
{
    const long long bytes = byteSizeOf(format);
    // Returning here leaves samples null with the format fields already filled in, so users have
    // to test the pointer.
    if (bytes <= 0 || bytes > INT_MAX)
        return;
    samples = new unsigned char[static_cast<size_t>(bytes)];
    if (data)
        std::memcpy(samples, data, static_cast<size_t>(bytes));
    else
        std::memset(samples, 0, static_cast<size_t>(bytes));
}

CSonavertBufferedSamples::~CSonavertBufferedSamples()
{
    delete[] samples;
}

long long CSonavertBufferedSamples::byteSizeOf(const SStreamFormat& format)
{
    if (format.frameCount <= 0 || format.channelCount <= 0)
        return 0;
    // The cast widens the whole product: 600,000,000 frames of 16-bit stereo give 2,400,000,000
    // bytes, which the constructor turns down.
    return static_cast<long long>(format.frameCount) * format.bytesPerSample() * format.channelCount;
}

SStreamFormat CSonavertBufferedSamples::getFormat() const
{
    SStreamFormat format;
    format.channelCount = channelCount;
    format.frameCount = frameCount;
    format.sampleRate = sampleRate;
    format.sampleFormat = sampleFormat;
    return format;
}

} // namespace sonavert
