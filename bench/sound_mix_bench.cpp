// Software mixing: 32 sounds (16 mono at 22050 Hz, 16 stereo at 44100 Hz)
// mixed into 60 s of 44.1 kHz output through mixBlock, beside SDL_mixer
// mixing the same sounds through SDL's disk driver running free; and the
// resampling path alone (22050 -> 44100 Hz) beside libsamplerate and the
// speexdsp resampler. The worst mixBlock time is reported beside the total.
#include "bench/MixBenchSounds.h"
#include "sound/CSonavertBufferedSamples.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <vector>

namespace {

using namespace sonavert;
using namespace ulx::bench;

void BM_Mix32_ulx(benchmark::State& state)
{
    // The helper runs the benchmark loop itself and returns the longest single mixBlock call. The
    // total can look good while one slow block would still cause a gap in live playback, hence the
    // separate counter.
    state.counters["worst_mixBlock_us"] = mixWithSoftwareEngine(state);
}
BENCHMARK(BM_Mix32_ulx)->Unit(benchmark::kMillisecond);

void BM_Mix32_sdlmixer(benchmark::State& state)
{
    mixWithSdlMixer(state, "sound_mix_bench.raw");
}
// SDL mixes on an audio thread of its own, which the CPU time of the benchmark's thread does not
// include, so wall-clock time is used for this peer.
BENCHMARK(BM_Mix32_sdlmixer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resampler alone: 60 s of output from a looped 22050 Hz source.
void resampleUlx(benchmark::State& state, int channels)
{
    SStreamFormat f;
    f.channelCount = channels;
    // The source must hold this many frames times the channel count, since the samples object is
    // told the length only through this format.
    f.frameCount = 22050 * SoundSeconds;
    f.sampleRate = 22050;
    f.sampleFormat = ESF_S16;
    const std::vector<short>& data = sounds().data[channels == 1 ? 0 : 16];
    // The shared stereo sounds are at 44100 Hz and would need no rate change, so the stereo case
    // makes its own tone at 22050 Hz.
    std::vector<short> source = channels == 1 ? data : tone(2, 22050, 330.0);
    auto* samples = new CSonavertBufferedSamples(f, source.data());
    std::vector<short> out(2048 * 2);
    for (auto _ : state) {
        auto* stream = new CSonavertBufferedSamplesAudioStream(samples);
        CSonavertSoftwareResampler* resampler = createResampler(OutputRate, stream);
        for (int done = 0; done < OutputRate * Seconds;) {
            int got = resampler->readResampled(out.data(), 2048, 1.0f);
            // A short read means the source has ended. Rewinding and filling the rest loops it
            // without a gap in the block: after 1500 frames the remaining 548 go in at index 3000,
            // as the output is stereo for mono sources too.
            if (got < 2048) {
                resampler->seekToFrame(0);
                got += resampler->readResampled(out.data() + got * 2, 2048 - got, 1.0f);
            }
            // A read that gives nothing still counts as a full block, so a failing source cannot
            // keep the loop running forever.
            done += got > 0 ? got : 2048;
            benchmark::DoNotOptimize(out.data());
        }
        // Released in the reverse order of creation; the samples outlast the loop because each
        // iteration opens a new stream on them.
        resampler->drop();
        stream->drop();
    }
    samples->drop();
}

void BM_ResampleMono_ulx(benchmark::State& state) { resampleUlx(state, 1); }
void BM_ResampleStereo_ulx(benchmark::State& state) { resampleUlx(state, 2); }
BENCHMARK(BM_ResampleMono_ulx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleStereo_ulx)->Unit(benchmark::kMillisecond);

// Feeds the looped source to libsamplerate in pieces and counts the frames that come out. The
// conversion to float is done once, ahead of the timed loop.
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
            // At a ratio of 2.0, 1024 input frames correspond to the 2048 output frames allowed
            // per call. Near the end of the source only the remainder is offered.
            d.input_frames = std::min<long>(1024, inFrames - at);
            d.data_out = out.data();
            d.output_frames = 2048;
            d.src_ratio = 2.0;
            src_process(src, &d);
            // The converter may use less than it was offered, so the position moves by what was
            // consumed. At the end it wraps to 0 with the converter's state kept, and end_of_input
            // stays 0, so the loop is one continuous signal to it.
            at += d.input_frames_used;
            if (at >= inFrames)
                at = 0;
            done += d.output_frames_gen;
            benchmark::DoNotOptimize(out.data());
        }
        src_delete(src);
    }
}

// Linear is the cheap end of libsamplerate's converters, while the sinc one filters properly at a
// higher cost, so the two give a lower and an upper mark to compare with.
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
        // The 3 is the quality on speexdsp's scale of 0 to 10; changing it changes the filter
        // length and with it the cost.
        SpeexResamplerState* r = speex_resampler_init(static_cast<spx_uint32_t>(channels), 22050, 44100, 3, &error);
        long done = 0;
        long at = 0;
        const long inFrames = static_cast<long>(source.size()) / channels;
        while (done < static_cast<long>(OutputRate) * Seconds) {
            // Both lengths are in and out values: they go in as what is offered and come back as
            // what was used and written, so they must be set again before each call. They count
            // frames per channel, hence the multiplication by channels for the pointer.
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
