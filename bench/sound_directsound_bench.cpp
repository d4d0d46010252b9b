// The DirectSound 8 driver on the manually clocked sink:
// - StreamRing: a 30 s stereo Ogg streamed through the one-second ring,
//   refilled for every 50 ms of cursor movement, beside a raw ov_read loop
//   over the same file;
// - Buffered32: 32 buffered 2D sounds (shared, duplicated buffers) played
//   for 10 s, beside the software engine's mixBlock over the same sounds.
#include "platform/audio/CManualPcmBackend.h"
#include "platform/dsound/ulxDirectSound.h"
#include "sound/CSonavertDirectSoundEngine.h"
#include "sound/CSonavertSoftwareSoundEngine.h"
#include "sound/ESoundDriver.h"
#include "sound/ISound.h"
#include "sound/ISoundSource.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace sonavert {
// Declared by hand here, so the parameter types have to stay in step with the definition or the
// link fails.
CSonavertSoundEngine* createEngineForDriver(int driver, unsigned options, const char* deviceId,
                                            sv_internal::io::IFileSystem* fileSystem);
}

namespace {

using namespace sonavert;
namespace os = ulx::os;

constexpr int Rate = 44100;
// 44100 / 20 = 2205 frames, so twenty steps move the cursor through one second.
constexpr int Step = Rate / 20; // 50 ms

// Makes the file with ffmpeg on first use and keeps it in the build folder, where later runs find
// it. A file that opens is taken as it is, so after changing the command the old one must be
// deleted. Failure gives an empty path, which the benchmarks test before they start.
const std::string& oggFile()
{
    static const std::string path = [] {
        const std::string p = std::string(ULX_BINARY_DIR) + "/ds_bench_30s.ogg";
        if (FILE* f = std::fopen(p.c_str(), "rb")) {
            std::fclose(f);
            return p;
        }
        const std::string command = "ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=30' "
                                    "-ac 2 -c:a libvorbis -q:a 5 '" + p + "'";
        return std::system(command.c_str()) == 0 ? p : std::string();
    }();
    return path;
}

void BM_StreamRing_ulx(benchmark::State& state)
{
    if (oggFile().empty())
        return state.SkipWithError("no Ogg (ffmpeg missing?)");
    os::CManualPcmBackend backend(false);
    // The manual backend is put in place before the module is registered and an engine is created,
    // so that the device runs on the clock this benchmark advances.
    os::IPcmBackend* previous = os::setPcmBackend(&backend);
    os::registerDirectSoundModule();
    long long frames = 0;
    for (auto _ : state) {
        CSonavertSoundEngine* engine = createEngineForDriver(ESD_DIRECTSOUND8, 0, nullptr, nullptr);
        if (!engine || !engine->isDriverReady()) {
            state.SkipWithError("no DirectSound device");
            break;
        }
        ISound* sound = engine->playFile2D(oggFile().c_str(), false, false, true, ESM_STREAM, false);
        frames = 0;
        // The sound should end after about 600 steps of 50 ms. The limit of 40 s, 800 steps, ends
        // the run even if the sound never reports that it is finished; without a sound the loop is
        // skipped and frames stays 0.
        while (sound && !sound->isFinished() && frames < Rate * 40) {
            // The clock moves first and update follows, so the engine sees the new cursor position
            // and can refill what was just played.
            backend.advance(Step);
            engine->update();
            // Counts output time and not decoded samples, so the result is a multiple of 2205,
            // unlike the exact count of the ov_read loop.
            frames += Step;
        }
        if (sound)
            sound->drop();
        engine->drop();
    }
    state.counters["frames"] = static_cast<double>(frames);
    os::unregisterDirectSoundModule();
    // The backend is a local object, so the previous one must be back before this function
    // returns. Errors inside the loop therefore break out of it instead of returning.
    os::setPcmBackend(previous);
}
BENCHMARK(BM_StreamRing_ulx)->Unit(benchmark::kMillisecond);

void BM_StreamRing_vorbisfile(benchmark::State& state)
{
    if (oggFile().empty())
        return state.SkipWithError("no Ogg (ffmpeg missing?)");
    // Room for one step of 16-bit stereo, 2205 * 4 = 8820 bytes, so the raw loop works in pieces
    // no larger than the ring's refill step.
    std::vector<char> buffer(Step * 4);
    long long frames = 0;
    for (auto _ : state) {
        OggVorbis_File decoder;
        if (ov_fopen(oggFile().c_str(), &decoder) != 0)
            return state.SkipWithError("vorbisfile refused the file");
        long long bytes = 0;
        int link = 0;
        for (long got; (got = ov_read(&decoder, buffer.data(), static_cast<int>(buffer.size()), 0, 2, 1, &link)) != 0;)
            if (got > 0)
                bytes += got;
        frames = bytes / 4;
        benchmark::DoNotOptimize(buffer.data());
        ov_clear(&decoder);
    }
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_StreamRing_vorbisfile)->Unit(benchmark::kMillisecond);

constexpr int Sounds = 32;
constexpr int PlaySeconds = 10;

// Mono sines of two seconds, 10 Hz apart from 220 Hz up to 530 Hz. Whole frequencies fit a whole
// number of periods into two seconds (440 for the first), so a tone's end meets its start without
// a jump.
const std::vector<std::vector<short>>& tones()
{
    static const std::vector<std::vector<short>> t = [] {
        std::vector<std::vector<short>> all;
        for (int i = 0; i < Sounds; ++i) {
            std::vector<short> s(static_cast<size_t>(Rate) * 2);
            for (size_t f = 0; f < s.size(); ++f)
                s[f] = static_cast<short>(4000.0 * std::sin(2 * M_PI * (220.0 + 10 * i) * static_cast<double>(f) / Rate));
            all.push_back(std::move(s));
        }
        return all;
    }();
    return t;
}

// Sets up the same sounds for both engines. Names repeat every four, so i = 5 finds the source
// made for i = 1, and only the first four tones are handed over.
void addSounds(CSonavertSoundEngine* engine)
{
    for (int i = 0; i < Sounds; ++i) {
        SStreamFormat f;
        f.channelCount = 1;
        f.frameCount = Rate * 2;
        f.sampleRate = Rate;
        f.sampleFormat = ESF_S16;
        // Four sources of eight sounds each: the rest are duplicates.
        const std::string name = "s" + std::to_string(i % 4);
        ISoundSource* source = engine->findSource(name.c_str(), false);
        // The size is in bytes, 88200 samples * 2 = 176400. The tones are static and outlive the
        // engines, so the pointer stays good even if a source keeps it.
        if (!source)
            source = engine->addPCMSource(tones()[i].data(), static_cast<int>(tones()[i].size() * 2), name.c_str(), f,
                                          false);
        engine->playSource2D(source, true, false, false, false);
    }
}

void BM_Buffered32_ulx(benchmark::State& state)
{
    os::CManualPcmBackend backend(false);
    os::IPcmBackend* previous = os::setPcmBackend(&backend);
    os::registerDirectSoundModule();
    for (auto _ : state) {
        CSonavertSoundEngine* engine = createEngineForDriver(ESD_DIRECTSOUND8, 0, nullptr, nullptr);
        if (!engine || !engine->isDriverReady()) {
            state.SkipWithError("no DirectSound device");
            break;
        }
        addSounds(engine);
        // 441000 / 2205 = 200 steps. Creating the engine and its buffers is timed along with them.
        for (int done = 0; done < Rate * PlaySeconds; done += Step) {
            backend.advance(Step);
            engine->update();
        }
        engine->drop();
    }
    os::unregisterDirectSoundModule();
    os::setPcmBackend(previous);
}
BENCHMARK(BM_Buffered32_ulx)->Unit(benchmark::kMillisecond);

// Lets the benchmark call mixBlock itself on the software engine, at a fixed output rate equal to
// that of the sounds.
class CBenchEngine : public CSonavertSoftwareSoundEngine
{
public:
    CBenchEngine() : CSonavertSoftwareSoundEngine(nullptr, 0) {}
    // Runs before the base class is destroyed, so the update thread is stopped while the overrides
    // of this class can still be called.
    ~CBenchEngine() override { stopUpdateThread(); }
    int outputRate() override { return Rate; }
};

void BM_Buffered32_software(benchmark::State& state)
{
    for (auto _ : state) {
        auto* engine = new CBenchEngine();
        addSounds(engine);
        std::vector<short> block(256 * 2);
        // Blocks of 256 stereo frames. 441000 is not a multiple of 256, so 1723 blocks are mixed,
        // 441088 frames or slightly more than 10 s.
        for (int done = 0; done < Rate * PlaySeconds; done += 256) {
            engine->mixBlock(block.data(), 256);
            benchmark::DoNotOptimize(block.data());
        }
        engine->drop();
    }
}
BENCHMARK(BM_Buffered32_software)->Unit(benchmark::kMillisecond);

} // namespace
