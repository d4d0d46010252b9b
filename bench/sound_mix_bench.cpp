// Software mixing: 32 sounds (16 mono at 22050 Hz, 16 stereo at 44100 Hz)
// mixed into 60 s of 44.1 kHz output through mixBlock, beside SDL_mixer
// mixing the same sounds through SDL's disk driver running free; and the
// resampling path alone (22050 -> 44100 Hz) beside libsamplerate and the
// speexdsp resampler. The worst mixBlock time is reported beside the total.
#include "sound/CSonavertBufferedSamples.h"
#include "sound/CSonavertSoftwareSoundEngine.h"
#include "sound/ISoundSource.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <speex/speex_resampler.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sonavert;

constexpr int OutputRate = 44100;
constexpr int Seconds = 60;
constexpr int SoundSeconds = 2;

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

// A software engine without a device: the benchmark calls mixBlock.
class CBenchEngine : public CSonavertSoftwareSoundEngine
{
public:
    CBenchEngine() : CSonavertSoftwareSoundEngine(nullptr, 0) {}
    ~CBenchEngine() override { stopUpdateThread(); }
    int outputRate() override { return OutputRate; }
};

void BM_Mix32_ulx(benchmark::State& state)
{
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
        std::vector<short> block(256 * 2);
        for (int done = 0; done < OutputRate * Seconds; done += 256) {
            const auto start = std::chrono::steady_clock::now();
            engine->mixBlock(block.data(), 256);
            const double took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            worst = std::max(worst, took);
            benchmark::DoNotOptimize(block.data());
        }
        engine->drop();
    }
    state.counters["worst_mixBlock_us"] = worst;
}
BENCHMARK(BM_Mix32_ulx)->Unit(benchmark::kMillisecond);

std::atomic<long long> mixerFrames{0};

void countFrames(void*, Uint8*, int length)
{
    mixerFrames += length / 4;
}

void BM_Mix32_sdlmixer(benchmark::State& state)
{
    const std::string file = std::string(ULX_BINARY_DIR) + "/sound_mix_bench.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(OutputRate, AUDIO_S16SYS, 2, 256) != 0) {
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
BENCHMARK(BM_Mix32_sdlmixer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resampler alone: 60 s of output from a looped 22050 Hz source.
void resampleUlx(benchmark::State& state, int channels)
{
    SStreamFormat f;
    f.channelCount = channels;
    f.frameCount = 22050 * SoundSeconds;
    f.sampleRate = 22050;
    f.sampleFormat = ESF_S16;
    const std::vector<short>& data = sounds().data[channels == 1 ? 0 : 16];
    std::vector<short> source = channels == 1 ? data : tone(2, 22050, 330.0);
    auto* samples = new CSonavertBufferedSamples(f, source.data());
    std::vector<short> out(2048 * 2);
    for (auto _ : state) {
        auto* stream = new CSonavertBufferedSamplesAudioStream(samples);
        CSonavertSoftwareResampler* resampler = createResampler(OutputRate, stream);
        for (int done = 0; done < OutputRate * Seconds;) {
            int got = resampler->readResampled(out.data(), 2048, 1.0f);
            if (got < 2048) {
                resampler->seekToFrame(0);
                got += resampler->readResampled(out.data() + got * 2, 2048 - got, 1.0f);
            }
            done += got > 0 ? got : 2048;
            benchmark::DoNotOptimize(out.data());
        }
        resampler->drop();
        stream->drop();
    }
    samples->drop();
}

void BM_ResampleMono_ulx(benchmark::State& state) { resampleUlx(state, 1); }
void BM_ResampleStereo_ulx(benchmark::State& state) { resampleUlx(state, 2); }
BENCHMARK(BM_ResampleMono_ulx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleStereo_ulx)->Unit(benchmark::kMillisecond);

void resampleSrc(benchmark::State& state, int channels, int converter)
{
    const std::vector<short> source = tone(channels, 22050, 330.0);
    std::vector<float> in(source.size());
    src_short_to_float_array(source.data(), in.data(), static_cast<int>(source.size()));
    std::vector<float> out(2048 * 2 * channels);
    for (auto _ : state) {
        int error = 0;
        SRC_STATE* src = src_new(converter, channels, &error);
        long done = 0;
        long at = 0;
        const long inFrames = static_cast<long>(in.size()) / channels;
        while (done < static_cast<long>(OutputRate) * Seconds) {
            SRC_DATA d{};
            d.data_in = in.data() + at * channels;
            d.input_frames = std::min<long>(1024, inFrames - at);
            d.data_out = out.data();
            d.output_frames = 2048;
            d.src_ratio = 2.0;
            src_process(src, &d);
            at += d.input_frames_used;
            if (at >= inFrames)
                at = 0;
            done += d.output_frames_gen;
            benchmark::DoNotOptimize(out.data());
        }
        src_delete(src);
    }
}

void BM_ResampleMono_srcLinear(benchmark::State& state) { resampleSrc(state, 1, SRC_LINEAR); }
void BM_ResampleStereo_srcLinear(benchmark::State& state) { resampleSrc(state, 2, SRC_LINEAR); }
void BM_ResampleMono_srcSincFastest(benchmark::State& state) { resampleSrc(state, 1, SRC_SINC_FASTEST); }
void BM_ResampleStereo_srcSincFastest(benchmark::State& state) { resampleSrc(state, 2, SRC_SINC_FASTEST); }
BENCHMARK(BM_ResampleMono_srcLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleStereo_srcLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleMono_srcSincFastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleStereo_srcSincFastest)->Unit(benchmark::kMillisecond);

void resampleSpeex(benchmark::State& state, int channels)
{
    const std::vector<short> source = tone(channels, 22050, 330.0);
    std::vector<short> out(2048 * 2 * channels);
    for (auto _ : state) {
        int error = 0;
        SpeexResamplerState* r = speex_resampler_init(static_cast<spx_uint32_t>(channels), 22050, 44100, 3, &error);
        long done = 0;
        long at = 0;
        const long inFrames = static_cast<long>(source.size()) / channels;
        while (done < static_cast<long>(OutputRate) * Seconds) {
            spx_uint32_t inLength = static_cast<spx_uint32_t>(std::min<long>(1024, inFrames - at));
            spx_uint32_t outLength = 2048;
            speex_resampler_process_interleaved_int(r, source.data() + at * channels, &inLength, out.data(),
                                                    &outLength);
            at += inLength;
            if (at >= inFrames)
                at = 0;
            done += outLength;
            benchmark::DoNotOptimize(out.data());
        }
        speex_resampler_destroy(r);
    }
}

void BM_ResampleMono_speex(benchmark::State& state) { resampleSpeex(state, 1); }
void BM_ResampleStereo_speex(benchmark::State& state) { resampleSpeex(state, 2); }
BENCHMARK(BM_ResampleMono_speex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleStereo_speex)->Unit(benchmark::kMillisecond);

} // namespace
