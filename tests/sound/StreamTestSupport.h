#pragma once
// Helpers of the stream reader tests: what the library logs while a block
// runs, readers over byte vectors, a reader double that limits what its
// inner reader does, and reading a stream to its end.

#include "sound/CMemoryReadFile.h"
#include "sound/ESoundEngineOption.h"
#include "sound/IAudioStream.h"
#include "sound/ILogger.h"
#include "sound/svLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonavert::test {

using Bytes = std::vector<unsigned char>;

// Everything the library logs while the block runs, one line per message.
template <typename F>
std::string logOf(F&& block)
{
    ILogger* own = sv_internal::attachSharedLogger(SEO_CONSOLE_OUTPUT);
    ::testing::internal::CaptureStdout();
    block();
    std::string text = ::testing::internal::GetCapturedStdout();
    sv_internal::setConsoleOutput(false);
    sv_internal::detachSharedLogger(own);
    return text;
}

// A reader over the bytes, which must outlive it.
inline IFileReader* readerOver(const Bytes& bytes, const char* name = "test")
{
    return new sv_internal::io::CMemoryReadFile(bytes.data(), static_cast<int>(bytes.size()), name, false);
}

// Forwards to another reader, with limits: reads stop answering after a
// budget of calls (so an endless walk ends and shows), reads deliver at
// most maxRead bytes each, and seeks can be refused altogether.
class LimitedReader : public IFileReader
{
public:
    explicit LimitedReader(IFileReader* inner) : inner(inner) {}
    ~LimitedReader() override { inner->drop(); }

    int read(void* buffer, int byteCount) override
    {
        if (++reads > readBudget)
            return 0;
        return inner->read(buffer, byteCount < maxRead ? byteCount : maxRead);
    }
    bool seek(int position, bool relative) override
    {
        ++seeks;
        return !refuseSeeks && inner->seek(position, relative);
    }
    int getSize() override { return inner->getSize(); }
    int getPosition() override { return inner->getPosition(); }
    const char* getFileName() override { return inner->getFileName(); }

    IFileReader* inner;
    long long reads = 0;
    long long seeks = 0;
    long long readBudget = 1000000;
    int maxRead = 1 << 30;
    bool refuseSeeks = false;
};

// Every byte the stream delivers, read chunkFrames at a time until a read
// gives 0 (or, for a stream that never ends, 64 MB).
inline Bytes readToEnd(IAudioStream* stream, int chunkFrames)
{
    const int bytesPerFrame = stream->getFormat().bytesPerFrame();
    Bytes all;
    std::vector<unsigned char> chunk(static_cast<size_t>(chunkFrames) * bytesPerFrame);
    for (int got; all.size() < (64u << 20) && (got = stream->readFrames(chunk.data(), chunkFrames)) > 0;)
        all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<long>(got) * bytesPerFrame);
    return all;
}

} // namespace sonavert::test
