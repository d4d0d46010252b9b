/*
 * Turns a format spec and a sample generator into WAV data, either in memory or straight to a
 * file. Both routes start with the same header and then ask the generator for one sample at a
 * time, channel by channel within each frame, so samples come out interleaved. They encode samples
 * alike, so one spec and generator give the same bytes either way. An empty generator gives
 * silence.
 */
#pragma once
// Writes PCM WAV files for the sound engine's tests: a 44-byte header and
// the frames a generator gives, streamed to disk so that large files do not
// need their size in memory.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace sonavert::test {

struct SWavSpec
{
    int channels = 2;
    int bits = 16; // 8 or 16
    int rate = 44100;
    long long frames = 0;
};

// Appends the low bytes of v, lowest first, whatever the host's byte order: 44100 (0xAC44) in 2
// bytes gives 44 AC.
inline void putLE(std::vector<unsigned char>& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

inline std::vector<unsigned char> wavHeader(const SWavSpec& s)
{
    const uint32_t frameBytes = static_cast<uint32_t>(s.channels * (s.bits / 8));
    // Stereo at 16 bits has 4 bytes a frame, so 1000 frames give 4000. The format's size fields
    // are 32 bits wide, hence the cast.
    const uint32_t data = static_cast<uint32_t>(s.frames * frameBytes);
    std::vector<unsigned char> h;
    for (char c : std::string("RIFF"))
        h.push_back(static_cast<unsigned char>(c));
    // Counts what follows this field: 8 + 4 + 16 + 4 + 4 = 36 bytes of header, then the samples.
    putLE(h, 36 + data, 4);
    for (char c : std::string("WAVEfmt "))
        h.push_back(static_cast<unsigned char>(c));
    putLE(h, 16, 4);
    putLE(h, 1, 2);
    putLE(h, static_cast<uint32_t>(s.channels), 2);
    putLE(h, static_cast<uint32_t>(s.rate), 4);
    putLE(h, static_cast<uint32_t>(s.rate) * frameBytes, 4);
    putLE(h, frameBytes, 2);
    putLE(h, static_cast<uint32_t>(s.bits), 2);
    for (char c : std::string("data"))
        h.push_back(static_cast<unsigned char>(c));
    putLE(h, data, 4);
    return h;
}

// Sample (frame, channel) as a 16-bit value; 8-bit files keep its top byte.
using SampleGenerator = std::function<int(long long frame, int channel)>;

inline std::vector<unsigned char> wavBytes(const SWavSpec& s, const SampleGenerator& sample)
{
    std::vector<unsigned char> b = wavHeader(s);
    for (long long f = 0; f < s.frames; ++f)
        for (int c = 0; c < s.channels; ++c) {
            const int v = sample ? sample(f, c) : 0;
            // 8-bit WAV samples are unsigned with silence at 128: -32768 gives 0, 0 gives 128 and
            // 32767 gives 255.
            if (s.bits == 8)
                b.push_back(static_cast<unsigned char>((v >> 8) + 128));
            else
                putLE(b, static_cast<uint32_t>(static_cast<uint16_t>(v)), 2);
        }
    return b;
}

// False when the file cannot be written.
inline bool writeWav(const std::string& path, const SWavSpec& s, const SampleGenerator& sample = {})
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    SWavSpec headerOnly = s;
    const std::vector<unsigned char> header = wavHeader(headerOnly);
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    std::vector<unsigned char> chunk;
    // Each pass holds at most 4096 frames, 16384 bytes for 16-bit stereo, and a failed write ends
    // the loop. Zero frames leave just the header.
    for (long long f0 = 0; ok && f0 < s.frames; f0 += 4096) {
        chunk.clear();
        for (long long fr = f0; fr < s.frames && fr < f0 + 4096; ++fr)
            for (int c = 0; c < s.channels; ++c) {
                const int v = sample ? sample(fr, c) : 0;
                if (s.bits == 8)
                    chunk.push_back(static_cast<unsigned char>((v >> 8) + 128));
                else
                    putLE(chunk, static_cast<uint32_t>(static_cast<uint16_t>(v)), 2);
            }
        ok = std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
    }
    // fclose stands first so that it runs even after a failed write; it also reports errors from
    // flushing buffered data.
    return std::fclose(f) == 0 && ok;
}

} // namespace sonavert::test
