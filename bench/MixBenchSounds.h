#pragma once
// What the mixing benches share: the 32 looping sounds (16 mono at 22050 Hz,
// 16 stereo at 44100 Hz), the software engine mixing them block by block into
// 60 s of 44.1 kHz output, and SDL_mixer mixing them through SDL's disk
// driver running free. The file including it defines ULX_BINARY_DIR.

#include "sound/CSonavertSoftwareSoundEngine.h"
#include "sound/ISoundSource.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace ulx::bench {

inline constexpr int OutputRate = 44100;
inline constexpr int Seconds = 60;
inline constexpr int SoundSeconds = 2;
inline constexpr int Block = 256;

inline std::vector<short> tone(int channels, int rate, double frequency)
{
    std::vector<short> s(static_cast<size_t>(rate) * SoundSeconds * channels);
    for (size_t f = 0; f < s.size() / channels; ++f)
        for (int c = 0; c < channels; ++c)
            s[f * channels + c] = static_cast<short>(8000.0 * std::sin(2 * M_PI * frequency * (c + 1) * f / rate));
    return s;
}

struct SSounds
{
    std::vector<std::vector<short>> data;
    std::vector<int> channels, rates;
    SSounds()
    {
        for (int i = 0; i < 32; ++i) {
            const bool mono = i < 16;
            channels.push_back(mono ? 1 : 2);
            rates.push_back(mono ? 22050 : 44100);
            data.push_back(tone(channels.back(), rates.back(), 220.0 + 10 * i));
        }
    }
};

inline const SSounds& sounds()
{
    static const SSounds s;
    return s;
}

// A software engine without a device: the benchmark calls mixBlock.
class CBenchEngine : public sonavert::CSonavertSoftwareSoundEngine
{
public:
    CBenchEngine() : CSonavertSoftwareSoundEngine(nullptr, 0) {}
    ~CBenchEngine() override { stopUpdateThread(); }
    int outputRate() override { return OutputRate; }
};

// Runs the state's iterations of the software engine playing all 32 sounds;
// the slowest mixBlock call in microseconds.
inline double mixWithSoftwareEngine(benchmark::State& state)
{
    using namespace sonavert;
    double worst = 0;
    for (auto _ : state) {
        auto* engine = new CBenchEngine();
        for (int i = 0; i < 32; ++i) {
            SStreamFormat f;
            f.channelCount = sounds().channels[i];
            f.frameCount = sounds().rates[i] * SoundSeconds;
            f.sampleRate = sounds().rates[i];
            f.sampleFormat = ESF_S16;
            // Appended rather than "s" + ..., which g++ 12 warns about wrongly.
            std::string name = "s";
            name += std::to_string(i);
            ISoundSource* source = engine->addPCMSource(sounds().data[i].data(),
                                                        static_cast<int>(sounds().data[i].size() * 2),
                                                        name.c_str(), f, false);
            engine->playSource2D(source, true, false, false, false);
        }
        std::vector<short> block(Block * 2);
        for (int done = 0; done < OutputRate * Seconds; done += Block) {
            const auto start = std::chrono::steady_clock::now();
            engine->mixBlock(block.data(), Block);
            const double took =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            worst = std::max(worst, took);
            benchmark::DoNotOptimize(block.data());
        }
        engine->drop();
    }
    return worst;
}

inline std::atomic<long long> mixerFrames{0};

inline void countFrames(void*, Uint8*, int length)
{
    mixerFrames += length / 4;
}

// The same 32 sounds through SDL_mixer, its disk driver writing to
// `rawName` in the bench's binary folder (removed afterwards).
inline void mixWithSdlMixer(benchmark::State& state, const char* rawName)
{
    const std::string file = std::string(ULX_BINARY_DIR) + "/" + rawName;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(OutputRate, AUDIO_S16SYS, 2, Block) != 0) {
        state.SkipWithError("SDL_mixer could not open the disk driver");
        return;
    }
    Mix_AllocateChannels(32);
    // Chunks in the device format, converted once beforehand as an
    // application would.
    std::vector<Mix_Chunk*> chunks;
    for (int i = 0; i < 32; ++i) {
        SDL_AudioCVT cvt;
        SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, static_cast<Uint8>(sounds().channels[i]), sounds().rates[i],
                          AUDIO_S16SYS, 2, OutputRate);
        const int bytes = static_cast<int>(sounds().data[i].size() * 2);
        cvt.len = bytes;
        cvt.buf = static_cast<Uint8*>(SDL_malloc(static_cast<size_t>(bytes) * cvt.len_mult));
        std::memcpy(cvt.buf, sounds().data[i].data(), static_cast<size_t>(bytes));
        if (cvt.needed)
            SDL_ConvertAudio(&cvt);
        chunks.push_back(Mix_QuickLoad_RAW(cvt.buf, static_cast<Uint32>(cvt.len_cvt)));
    }
    Mix_SetPostMix(countFrames, nullptr);
    for (auto _ : state) {
        Mix_Pause(-1);
        mixerFrames = 0;
        for (int i = 0; i < 32; ++i)
            Mix_PlayChannel(i, chunks[i], -1);
        Mix_Resume(-1);
        while (mixerFrames.load() < static_cast<long long>(OutputRate) * Seconds)
            std::this_thread::yield();
        Mix_HaltChannel(-1);
    }
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    for (Mix_Chunk* c : chunks) {
        SDL_free(c->abuf);
        Mix_FreeChunk(c);
    }
    SDL_Quit();
    std::remove(file.c_str());
}

} // namespace ulx::bench
