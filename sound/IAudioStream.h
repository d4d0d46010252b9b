#pragma once
// Decoded PCM frames of one sound file, delivered on request.

#include "sound/IRefCounted.h"
#include "sound/SStreamFormat.h"

namespace sonavert {

class IAudioStream : public virtual IRefCounted
{
public:
    virtual SStreamFormat getFormat() = 0;

    virtual bool seekToFrame(int frame) = 0;

    virtual bool isSeekable() = 0;

    // Up to frameCount frames into buffer, interleaved, in the stream's
    // sample format; answers the frames delivered.
    virtual int readFrames(void* buffer, int frameCount) = 0;
};

} // namespace sonavert
