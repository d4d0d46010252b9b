// Decoding a whole sound file from memory through the sound library's
// streams against peers in the same run:
// - WavDecode: 16-bit stereo WAV (0.5 s at 48 kHz) against libsndfile;
// - OggDecode: 30 s of stereo Ogg Vorbis against a raw ov_read loop (the
//   floor: the stream adds its callbacks and checks) and stb_vorbis;
// - ModuleRender: a generated XM of 7.68 s rendered to its loop point
//   against duh_render on a renderer of its own.
// Every side opens the file in each iteration except the module, whose
// reading (a full run through) is left out of both sides.

#include "tests/support/sound/SoundFixtures.h"
#include "tests/support/sound/TrackerModules.h"

#include "sound/CMemoryReadFile.h"
#include "sound/CSonavertAudioStreamMOD.h"
#include "sound/CSonavertAudioStreamOGG.h"
#include "sound/CSonavertAudioStreamWAV.h"

#include <benchmark/benchmark.h>
#include <dumb.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Files are looked up by name among those read earlier, so the disk is touched only on the first
// request for a name. An empty result, as when there is no fixture folder, is remembered too and
// not tried again. The reference points into a vector whose elements can move when a new name is
// added, so a caller must be done with one file before it asks for another.
const Bytes& fixture(const char* name)
{
    static std::vector<std::pair<std::string, Bytes>> loaded;
    for (const auto& [n, b] : loaded)
        if (n == name)
            return b;
    const std::string dir = sonavert::test::soundFixturesDir();
    loaded.push_back({name, dir.empty() ? Bytes() : sonavert::test::readFileBytes(dir + "/" + name)});
    return loaded.back().second;
}

// Frames asked for in one read. For 16-bit stereo that is 4096 * 4 = 16384 bytes, and the fixed
// buffers below are sized to match.
constexpr int ChunkFrames = 4096;

// Opens the file with the given stream type, reads it to the end in chunks and returns the number
// of frames. Opening is part of the work, as it is for the WAV and Ogg peers.
template <typename TStream>
long long readStream(const Bytes& file)
{
    sonavert::IFileReader* reader =
        new sv_internal::io::CMemoryReadFile(file.data(), static_cast<int>(file.size()), "bench", false);
    auto* stream = new TStream(reader);
    // The stream goes on reading after this, so it must hold a reference of its own to the reader;
    // dropping here leaves the stream as the one that keeps it alive.
    reader->drop();
    // Static, so each stream type allocates its buffer once and later iterations reuse it instead
    // of timing the allocator.
    static std::vector<unsigned char> buffer;
    const int bytesPerFrame = stream->getFormat().bytesPerFrame();
    // A stream that failed to open may report no frame size; counting that as 1 keeps the buffer
    // from being empty.
    buffer.resize(static_cast<size_t>(ChunkFrames) * (bytesPerFrame > 0 ? bytesPerFrame : 1));
    long long frames = 0;
    // Validity is tested before the first read, so a stream that did not open yields 0 frames
    // instead of being read.
    for (int got; stream->isValid() && (got = stream->readFrames(buffer.data(), ChunkFrames)) > 0;)
        frames += got;
    benchmark::DoNotOptimize(buffer.data());
    stream->drop();
    return frames;
}

// Takes the frame count of the last iteration and multiplies it by the number of iterations, which
// holds because each iteration decodes the same input from start to end.
void finish(benchmark::State& state, long long frames)
{
    state.counters["frames"] = static_cast<double>(frames);
    state.SetItemsProcessed(static_cast<long long>(state.iterations()) * frames);
}

// WAV

const char* const WavFile = "s16_s_48000.wav";

void BM_WavDecode_ulx(benchmark::State& state)
{
    const Bytes& file = fixture(WavFile);
    if (file.empty())
        return state.SkipWithError("no fixtures (ffmpeg missing?)");
    long long frames = 0;
    for (auto _ : state)
        frames = readStream<sonavert::CSonavertAudioStreamWAV>(file);
    finish(state, frames);
}
BENCHMARK(BM_WavDecode_ulx);

// The file and read position behind the callbacks of both libsndfile and vorbisfile. It only
// borrows the bytes, and a fresh one is made per iteration so that each decode starts at position
// 0.
struct SMemory
{
    const Bytes* bytes;
    sf_count_t position = 0;
};

sf_count_t memoryLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<SMemory*>(user)->bytes->size());
}

// Answers the new position, or -1 with the position unchanged when the target lies outside the
// file. The end itself is allowed: in a 100-byte file SEEK_END with offset 0 gives 100, while
// offset 1 is refused.
sf_count_t memorySeek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<SMemory*>(user);
    const sf_count_t size = static_cast<sf_count_t>(m->bytes->size());
    const sf_count_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->position + offset : size + offset;
    if (target < 0 || target > size)
        return -1;
    return m->position = target;
}

// Gives what is left when less remains than was asked for: at position 8 of a 10-byte file a
// request for 4 copies 2, and the next one returns 0, which the decoders take as the end. The
// subtraction relies on memorySeek never leaving the position past the end.
sf_count_t memoryRead(void* out, sf_count_t count, void* user)
{
    auto* m = static_cast<SMemory*>(user);
    const sf_count_t left = static_cast<sf_count_t>(m->bytes->size()) - m->position;
    const sf_count_t n = count < left ? count : left;
    std::memcpy(out, m->bytes->data() + m->position, static_cast<size_t>(n));
    m->position += n;
    return n;
}

sf_count_t memoryTell(void* user)
{
    return static_cast<SMemory*>(user)->position;
}

void BM_WavDecode_sndfile(benchmark::State& state)
{
    const Bytes& file = fixture(WavFile);
    if (file.empty())
        return state.SkipWithError("no fixtures (ffmpeg missing?)");
    // The order is fixed by libsndfile: length, seek, read, write, tell. The write slot can be
    // null because the file is opened with SFM_READ only.
    SF_VIRTUAL_IO io = {memoryLength, memorySeek, memoryRead, nullptr, memoryTell};
    std::vector<short> buffer(static_cast<size_t>(ChunkFrames) * 2);
    long long frames = 0;
    for (auto _ : state) {
        SMemory memory{&file};
        SF_INFO info = {};
        SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &memory);
        frames = 0;
        for (sf_count_t got; sound && (got = sf_readf_short(sound, buffer.data(), ChunkFrames)) > 0;)
            frames += got;
        benchmark::DoNotOptimize(buffer.data());
        if (sound)
            sf_close(sound);
    }
    finish(state, frames);
}
BENCHMARK(BM_WavDecode_sndfile);

// Ogg Vorbis

const char* const OggFile = "v_s_44100_30s.ogg";

void BM_OggDecode_ulx(benchmark::State& state)
{
    const Bytes& file = fixture(OggFile);
    if (file.empty())
        return state.SkipWithError("no fixtures (ffmpeg missing?)");
    long long frames = 0;
    for (auto _ : state)
        frames = readStream<sonavert::CSonavertAudioStreamOGG>(file);
    finish(state, frames);
}
BENCHMARK(BM_OggDecode_ulx)->Unit(benchmark::kMillisecond);

// Follows fread, which counts items rather than bytes, so the byte count from memoryRead is
// divided by the item size.
size_t oggRead(void* out, size_t size, size_t count, void* user)
{
    return static_cast<size_t>(memoryRead(out, static_cast<sf_count_t>(size * count), user)) / size;
}

// vorbisfile wants 0 for success as fseek gives, not the position that memorySeek answers: a seek
// to 4096 returns 4096 there and 0 here.
int oggSeek(void* user, ogg_int64_t offset, int whence)
{
    return memorySeek(offset, whence, user) < 0 ? -1 : 0;
}

long oggTell(void* user)
{
    return static_cast<long>(memoryTell(user));
}

void BM_OggDecode_vorbisfile(benchmark::State& state)
{
    const Bytes& file = fixture(OggFile);
    if (file.empty())
        return state.SkipWithError("no fixtures (ffmpeg missing?)");
    // With no close callback ov_clear leaves the source alone, which suits an SMemory that lives
    // on the stack.
    const ov_callbacks callbacks = {oggRead, oggSeek, nullptr, oggTell};
    std::vector<char> buffer(static_cast<size_t>(ChunkFrames) * 4);
    long long frames = 0;
    for (auto _ : state) {
        SMemory memory{&file};
        OggVorbis_File decoder;
        if (ov_open_callbacks(&memory, &decoder, nullptr, 0, callbacks) != 0)
            return state.SkipWithError("vorbisfile refused the file");
        long long bytes = 0;
        int link = 0;
        // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. Only 0 means the
        // end; negative results are codes such as OV_HOLE, so they are left out of the sum and
        // reading goes on.
        for (long got; (got = ov_read(&decoder, buffer.data(), static_cast<int>(buffer.size()), 0, 2, 1, &link)) != 0;)
            if (got > 0)
                bytes += got;
        // ov_read counts bytes, and a stereo frame of 16-bit samples takes 4 of them.
        frames = bytes / 4;
        benchmark::DoNotOptimize(buffer.data());
        ov_clear(&decoder);
    }
    finish(state, frames);
}
BENCHMARK(BM_OggDecode_vorbisfile)->Unit(benchmark::kMillisecond);

void BM_OggDecode_stb(benchmark::State& state)
{
    const Bytes& file = fixture(OggFile);
    if (file.empty())
        return state.SkipWithError("no fixtures (ffmpeg missing?)");
    std::vector<short> buffer(static_cast<size_t>(ChunkFrames) * 2);
    long long frames = 0;
    for (auto _ : state) {
        int error = 0;
        stb_vorbis* decoder = stb_vorbis_open_memory(file.data(), static_cast<int>(file.size()), &error, nullptr);
        if (!decoder)
            return state.SkipWithError("stb_vorbis refused the file");
        frames = 0;
        // The size passed is in shorts, 8192 for both channels together, while the result is in
        // frames per channel, so a full read returns at most 4096 and needs no division.
        for (int got; (got = stb_vorbis_get_samples_short_interleaved(decoder, 2, buffer.data(),
                                                                       static_cast<int>(buffer.size()))) > 0;)
            frames += got;
        benchmark::DoNotOptimize(buffer.data());
        stb_vorbis_close(decoder);
    }
    finish(state, frames);
}
BENCHMARK(BM_OggDecode_stb)->Unit(benchmark::kMillisecond);

// Tracker module

const Bytes& module()
{
    // Built on the first call and then kept, so both module benchmarks render the same bytes.
    static const Bytes bytes = sonavert::test::writeTrackerModule({sonavert::test::ETrackerFormat::XM, 6, 125, -1});
    return bytes;
}

void BM_ModuleRender_ulx(benchmark::State& state)
{
    sonavert::IFileReader* reader =
        new sv_internal::io::CMemoryReadFile(module().data(), static_cast<int>(module().size()), "bench.xm", false);
    auto* stream = new sonavert::CSonavertAudioStreamMOD(reader);
    reader->drop();
    if (!stream->isValid()) {
        stream->drop();
        return state.SkipWithError("the module did not load");
    }
    std::vector<short> buffer(static_cast<size_t>(ChunkFrames) * 2);
    long long frames = 0;
    for (auto _ : state) {
        // The stream is opened once, outside the timed loop, and the previous iteration left it at
        // its end; the rewind is what gives each iteration a whole render.
        stream->seekToFrame(0);
        frames = 0;
        for (int got; (got = stream->readFrames(buffer.data(), ChunkFrames)) > 0;)
            frames += got;
        benchmark::DoNotOptimize(buffer.data());
    }
    stream->drop();
    finish(state, frames);
}
BENCHMARK(BM_ModuleRender_ulx)->Unit(benchmark::kMillisecond);

// DUMB calls this when the module reaches its loop point, and a nonzero answer ends the render
// there. With 0 the module would loop on and the read loop would not finish.
int stopAtLoop(void*)
{
    return -1;
}

void BM_ModuleRender_dumb(benchmark::State& state)
{
    DUMBFILE* file = dumbfile_open_memory(reinterpret_cast<const char*>(module().data()),
                                          static_cast<long>(module().size()));
    DUH* duh = dumb_read_xm(file);
    dumbfile_close(file);
    if (!duh)
        return state.SkipWithError("the module did not load");
    std::vector<short> buffer(static_cast<size_t>(ChunkFrames) * 2);
    long long frames = 0;
    for (auto _ : state) {
        // A renderer only moves forward, so each iteration starts a new one at position 0 with two
        // channels; this matches the rewind on the stream's side.
        DUH_SIGRENDERER* renderer = duh_start_sigrenderer(duh, 0, 2, 0);
        dumb_it_set_loop_callback(duh_get_it_sigrenderer(renderer), stopAtLoop, nullptr);
        frames = 0;
        // The delta is 65536 divided by the output rate, about 1.486 for 44100 Hz. The size is in
        // frames, so 4096 fills the buffer of 8192 shorts.
        for (long got; (got = duh_render(renderer, 16, 0, 1.0f, 65536.0f / 44100, ChunkFrames, buffer.data())) > 0;)
            frames += got;
        benchmark::DoNotOptimize(buffer.data());
        duh_end_sigrenderer(renderer);
    }
    // The renderers read from the module's data, so it is unloaded only after the last of them has
    // ended.
    unload_duh(duh);
    finish(state, frames);
}
BENCHMARK(BM_ModuleRender_dumb)->Unit(benchmark::kMillisecond);

} // namespace
