#pragma once
// Shared body of the sound stream fuzz targets: the bytes as a stream over a
// memory reader, then reads into blocks of exactly the asked frames (so the
// sanitizer sees a write past one), seeks and more reads. Reads stop after
// a budget of frames: a hostile header may claim hours.

#include "sound/CMemoryReadFile.h"
#include "sound/IAudioStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename TStream>
int fuzzSoundStream(const uint8_t* data, size_t size, int frameBudget)
{
    if (size > (1u << 20))
        return 0;
    sonavert::IFileReader* reader =
        new sv_internal::io::CMemoryReadFile(data, static_cast<int>(size), "fuzz", false);
    auto* stream = new TStream(reader);
    reader->drop();
    if (stream->isValid()) {
        const sonavert::SStreamFormat format = stream->getFormat();
        const int bytesPerFrame = format.bytesPerFrame();
        if (bytesPerFrame <= 0 || format.sampleRate <= 0)
            __builtin_trap();
        const int chunks[] = {1, 7, 4096, 333};
        int read = 0;
        for (int pass = 0; pass < 2 && read < frameBudget; ++pass) {
            for (int k = 0; read < frameBudget; ++k) {
                const int frames = chunks[k % 4];
                std::vector<unsigned char> block(static_cast<size_t>(frames) * bytesPerFrame);
                const int got = stream->readFrames(block.data(), frames);
                if (got < 0 || got > frames)
                    __builtin_trap();
                if (got == 0)
                    break;
                read += got;
            }
            stream->seekToFrame(pass == 0 ? 0 : format.frameCount / 2);
        }
        stream->seekToFrame(format.frameCount + 1);
        unsigned char one[2 * 255];
        stream->readFrames(one, 1);
    }
    stream->drop();
    return 0;
}
