#pragma once
// Helpers of the engine tests: what the library logs while a block runs
// (through engines made with console output), a stream of a chosen format
// and a loader double that records what it is asked.

#include "sound/ESoundEngineOption.h"
#include "sound/IAudioStream.h"
#include "sound/IAudioStreamLoader.h"
#include "sound/IFileReader.h"
#include "sound/ILogger.h"
#include "sound/svLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace sonavert::test {

// Everything written to standard output while the block runs. Engines made
// with SEO_CONSOLE_OUTPUT log there.
template <typename F>
std::string stdoutOf(F&& block)
{
    ::testing::internal::CaptureStdout();
    block();
    return ::testing::internal::GetCapturedStdout();
}

// Options of an engine whose messages a test reads.
constexpr unsigned Logged = SEO_CONSOLE_OUTPUT;

// A stream of a given format delivering up to `delivered` frames of a
// ramp (frame index in every sample), or fewer.
class FakeStream : public IAudioStream
{
public:
    explicit FakeStream(SStreamFormat format, long long delivered = -1)
        : format(format), delivered(delivered < 0 ? format.frameCount : delivered)
    {
    }
    SStreamFormat getFormat() override { return format; }
    bool seekToFrame(int frame) override
    {
        if (frame < 0)
            return false;
        position = frame;
        return true;
    }
    bool isSeekable() override { return true; }
    int readFrames(void* buffer, int frameCount) override
    {
        ++reads;
        long long n = delivered - position;
        if (frameCount < n)
            n = frameCount;
        if (n <= 0)
            return 0;
        const int bpf = format.bytesPerFrame();
        auto* out = static_cast<unsigned char*>(buffer);
        for (long long f = 0; f < n; ++f)
            std::memset(out + f * bpf, static_cast<int>((position + f) & 0x7F), static_cast<size_t>(bpf));
        position += n;
        return static_cast<int>(n);
    }

    SStreamFormat format;
    long long delivered;
    long long position = 0;
    int reads = 0;
};

// Takes names containing its extension (or every name with an empty one
// when acceptAll is set). It reads `readBytes` bytes of every reader it is
// offered, then answers a FakeStream of `format`, or refuses when
// `refuse` is set.
class FakeLoader : public IAudioStreamLoader
{
public:
    FakeLoader(std::string extension, SStreamFormat format) : extension(std::move(extension)), format(format) {}

    bool canLoad(const char* fileName) override
    {
        asked.push_back(fileName ? fileName : "(null)");
        return fileName && !extension.empty() && std::strstr(fileName, extension.c_str());
    }
    IAudioStream* createStream(IFileReader* reader) override
    {
        offered.push_back(reader ? reader->getFileName() : "(null)");
        positions.push_back(reader ? reader->getPosition() : -1);
        if (reader && readBytes > 0) {
            std::vector<char> bytes(static_cast<size_t>(readBytes));
            reader->read(bytes.data(), readBytes);
        }
        if (refuse)
            return nullptr;
        return new FakeStream(format, delivered);
    }

    std::string extension;
    SStreamFormat format;
    long long delivered = -1;
    int readBytes = 0;
    bool refuse = false;
    std::vector<std::string> asked;
    std::vector<std::string> offered;
    std::vector<int> positions; // the reader's position when offered
};

inline SStreamFormat formatOf(int channels, int frames, int rate, ESampleFormat sampleFormat = ESF_S16)
{
    SStreamFormat f;
    f.channelCount = channels;
    f.frameCount = frames;
    f.sampleRate = rate;
    f.sampleFormat = sampleFormat;
    return f;
}

} // namespace sonavert::test
