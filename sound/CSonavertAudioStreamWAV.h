#pragma once
// PCM WAV files: RIFF chunks walked in file order, 8-, 16- and 24-bit
// samples in one or two channels. 24-bit samples are delivered as their
// upper 16 bits.

#include "sound/IAudioStream.h"

namespace sonavert {

class IFileReader;

class CSonavertAudioStreamWAV : public IAudioStream
{
public:
    // Reads the header; a refused file logs why and leaves no reader.
    explicit CSonavertAudioStreamWAV(IFileReader* reader);
    ~CSonavertAudioStreamWAV() override;

    bool isValid() const { return reader != nullptr; }

    SStreamFormat getFormat() override;
    bool seekToFrame(int frame) override;
    bool isSeekable() override;
    int readFrames(void* buffer, int frameCount) override;

private:
    bool readHeader();
    bool readFormatChunk(unsigned chunkSize);
    bool findDataChunk();
    int fileBytesPerFrame() const;
    int readFrames24(unsigned char* target, int byteCount);

    IFileReader* reader;
    int channelCount = 0;
    int frameCount = 0;
    int sampleRate = 0;
    ESampleFormat sampleFormat = ESF_U8;
    int dataStart = 0;
    bool is24Bit = false;
};

// The name of a WAVE format tag, or null for a tag without one.
const char* waveFormatTagName(unsigned tag);

} // namespace sonavert
