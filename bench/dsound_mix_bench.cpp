// Mixing 32 looping secondary buffers (16 mono at 22050 Hz, 16 stereo at
// 44100 Hz) into 60 s of 44.1 kHz output on the manually clocked sink,
// beside SDL_mixer mixing the same sounds through SDL's disk driver running
// free, and beside the software engine's mixBlock. The worst pull of one
// 256-frame block is reported beside the total.
#include "platform/audio/CManualPcmBackend.h"
#include "platform/dsound/ulxDirectSound.h"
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

namespace {

constexpr int OutputRate = 44100;
constexpr int Seconds = 60;
constexpr int SoundSeconds = 2;
constexpr int Block = 256;

std::vector<short> tone(int channels, int rate, double frequency)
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

const SSounds& sounds()
{
    static const SSounds s;
    return s;
}

void BM_DSMix32_ulx(benchmark::State& state)
{
    using namespace ulx::os;
    CManualPcmBackend backend(false);
    IPcmBackend* previous = setPcmBackend(&backend);
    registerDirectSoundModule();
    CoInitialize(nullptr);
    double worst = 0;
    for (auto _ : state) {
        IDirectSound8* device = nullptr;
        if (FAILED(CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8,
                                    reinterpret_cast<void**>(&device))) ||
            FAILED(device->Initialize(nullptr))) {
            state.SkipWithError("no DirectSound device");
            break;
        }
        std::vector<IDirectSoundBuffer*> buffers;
        for (int i = 0; i < 32; ++i) {
            WAVEFORMATEX f;
            f.wFormatTag = WAVE_FORMAT_PCM;
            f.nChannels = static_cast<ulx::u16>(sounds().channels[i]);
            f.nSamplesPerSec = static_cast<ulx::u32>(sounds().rates[i]);
            f.wBitsPerSample = 16;
            f.nBlockAlign = static_cast<ulx::u16>(f.nChannels * 2);
            f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
            DSBUFFERDESC d;
            d.dwSize = DSBUFFERDESC_SIZE32;
            d.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_STATIC;
            d.dwBufferBytes = static_cast<ulx::u32>(sounds().data[i].size() * 2);
            d.lpwfxFormat = &f;
            IDirectSoundBuffer* b = nullptr;
            device->CreateSoundBuffer(&d, &b, nullptr);
            void* p = nullptr;
            ulx::u32 n = 0;
            b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
            std::memcpy(p, sounds().data[i].data(), n);
            b->Unlock(p, n, nullptr, 0);
            b->Play(0, 0, DSBPLAY_LOOPING);
            buffers.push_back(b);
        }
        for (int done = 0; done < OutputRate * Seconds; done += Block) {
            const auto start = std::chrono::steady_clock::now();
            backend.advance(Block);
            const double took =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            worst = std::max(worst, took);
        }
        for (IDirectSoundBuffer* b : buffers)
            b->Release();
        device->Release();
    }
    state.counters["worst_pull_us"] = worst;
    CoUninitialize();
    unregisterDirectSoundModule();
    setPcmBackend(previous);
}
BENCHMARK(BM_DSMix32_ulx)->Unit(benchmark::kMillisecond);

// A software engine without a device: the benchmark calls mixBlock.
class CBenchEngine : public sonavert::CSonavertSoftwareSoundEngine
{
public:
    CBenchEngine() : CSonavertSoftwareSoundEngine(nullptr, 0) {}
    ~CBenchEngine() override { stopUpdateThread(); }
    int outputRate() override { return OutputRate; }
};

void BM_DSMix32_mixBlock(benchmark::State& state)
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
            const std::string name = "s" + std::to_string(i);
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
    state.counters["worst_pull_us"] = worst;
}
BENCHMARK(BM_DSMix32_mixBlock)->Unit(benchmark::kMillisecond);

std::atomic<long long> mixerFrames{0};

void countFrames(void*, Uint8*, int length)
{
    mixerFrames += length / 4;
}

void BM_DSMix32_sdlmixer(benchmark::State& state)
{
    const std::string file = std::string(ULX_BINARY_DIR) + "/dsound_mix_bench.raw";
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
BENCHMARK(BM_DSMix32_sdlmixer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
