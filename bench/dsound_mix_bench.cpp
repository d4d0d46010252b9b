// Mixing 32 looping secondary buffers (16 mono at 22050 Hz, 16 stereo at
// 44100 Hz) into 60 s of 44.1 kHz output on the manually clocked sink,
// beside SDL_mixer mixing the same sounds through SDL's disk driver running
// free, and beside the software engine's mixBlock. The worst pull of one
// 256-frame block is reported beside the total.
#include "platform/audio/CManualPcmBackend.h"
#include "platform/dsound/ulxDirectSound.h"
#include "bench/MixBenchSounds.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

using namespace ulx::bench;

// Plays the shared benchmark sounds through the DirectSound interface: a manual PCM backend is
// installed, a device is created through COM, its buffers are filled and started, and the backend
// is then advanced block by block. Each iteration builds and releases its own device, so that
// setup counts in the total time but not in the worst pull, which is timed around the advance
// alone. The two peers leave the whole run to shared helpers.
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
        // Initialize is reached only if creation succeeded, so the device pointer is set by then.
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
            // A stereo sound at 44100 Hz gives 2 * 2 = 4 bytes per frame and 176400 bytes per
            // second.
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
            // With the entire-buffer flag the zero size is ignored, and n receives the byte count
            // that the copy below relies on.
            b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
            std::memcpy(p, sounds().data[i].data(), n);
            b->Unlock(p, n, nullptr, 0);
            b->Play(0, 0, DSBPLAY_LOOPING);
            buffers.push_back(b);
        }
        // 44100 * 60 = 2646000 frames take 10336 pulls of 256, the last running 16 frames past the
        // minute.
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
    // The backend is a local, so the previous one must be back before this function returns.
    setPcmBackend(previous);
}
BENCHMARK(BM_DSMix32_ulx)->Unit(benchmark::kMillisecond);

void BM_DSMix32_mixBlock(benchmark::State& state)
{
    state.counters["worst_pull_us"] = mixWithSoftwareEngine(state);
}
BENCHMARK(BM_DSMix32_mixBlock)->Unit(benchmark::kMillisecond);

void BM_DSMix32_sdlmixer(benchmark::State& state)
{
    mixWithSdlMixer(state, "dsound_mix_bench.raw");
}
// SDL mixes on its own audio thread, which the CPU time of this thread would miss, so wall time is
// used.
BENCHMARK(BM_DSMix32_sdlmixer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
