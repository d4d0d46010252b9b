#pragma once
// Tracker modules (MOD, XM, S3M, IT) rendered by DUMB as 16-bit signed
// stereo at 44100 Hz, up to the module's first loop point.

#include "sound/IAudioStream.h"

struct DUH;
struct DUH_SIGRENDERER;

namespace sonavert {

class IFileReader;

class CSonavertAudioStreamMOD : public IAudioStream
{
public:
    // Reads the module with DUMB's readers in turn; without a module the
    // stream is not valid.
    explicit CSonavertAudioStreamMOD(IFileReader* reader);
    ~CSonavertAudioStreamMOD() override;

    bool isValid() const { return module != nullptr && renderer != nullptr; }

    SStreamFormat getFormat() override;
    // Only a restart from the beginning (frames <= 0).
    bool seekToFrame(int frame) override;
    bool isSeekable() override;
    int readFrames(void* buffer, int frameCount) override;

private:
    bool startRenderer();

    IFileReader* reader;
    int frameCount = -1;
    DUH* module = nullptr;
    DUH_SIGRENDERER* renderer = nullptr;
};

} // namespace sonavert
