#pragma once
// The PCM format of streams, sources and buffered samples.

#include "sound/ESampleFormat.h"

namespace sonavert {

struct SStreamFormat
{
    int channelCount = 0;
    int frameCount = 0; // negative when unknown
    int sampleRate = 0; // frames per second
    ESampleFormat sampleFormat = ESF_U8;

    int bytesPerSample() const { return sampleFormat != ESF_U8 ? 2 : 1; }
    int bytesPerFrame() const { return bytesPerSample() * channelCount; }
};

} // namespace sonavert
