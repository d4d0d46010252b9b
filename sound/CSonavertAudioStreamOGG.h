#pragma once
// Ogg Vorbis files through vorbisfile, read over the library's file reader,
// delivered as 16-bit signed samples in any channel count the file has.

#include "sound/IAudioStream.h"

#include <vorbis/vorbisfile.h>

namespace sonavert {

class IFileReader;

class CSonavertAudioStreamOGG : public IAudioStream
{
public:
    // Opens the decoder; a file it refuses leaves no reader.
    explicit CSonavertAudioStreamOGG(IFileReader* reader);
    ~CSonavertAudioStreamOGG() override;

    bool isValid() const { return reader != nullptr; }

    SStreamFormat getFormat() override;
    // Refused while the decoder stands at its first frame.
    bool seekToFrame(int frame) override;
    bool isSeekable() override;
    // Stops where a chained file changes rate or channel count.
    int readFrames(void* buffer, int frameCount) override;

private:
    bool sameFormat(const vorbis_info* info) const;
    int countFrames();

    IFileReader* reader;
    OggVorbis_File decoder{};
    int channelCount = 0;
    int frameCount = -1;
    int sampleRate = 0;
    ESampleFormat sampleFormat = ESF_S16;
};

} // namespace sonavert
