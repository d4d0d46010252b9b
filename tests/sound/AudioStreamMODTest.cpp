// The module stream over modules the test support writes (MOD, XM, S3M, IT,
// each with and without a jump back to the first order).
#include "sound/CSonavertAudioStreamMOD.h"

#include "StreamTestSupport.h"
#include "support/sound/TrackerModules.h"

#include <gtest/gtest.h>

#include <dumb.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace sonavert;
using namespace sonavert::test;

// Plays generated and damaged modules through the module stream and checks length, sound, restart,
// refusal and release of the reader, with DUMB called directly as the reference. Songs come from
// songs() as descriptions, writeTrackerModule turns them into bytes, and openStream wraps those in
// a reader and a stream. These names are indexed by the numeric value of ETrackerFormat, so their
// order has to follow that enumeration.
const char* const FormatNames[] = {"MOD", "XM", "S3M", "IT"};

// Gives eight songs, each of four formats without a jump (row -1) and with one at row 31. Speed
// and tempo change along with the jump, so the length checks do not rest on a single timing.
std::vector<STrackerSong> songs()
{
    std::vector<STrackerSong> all;
    for (ETrackerFormat format : {ETrackerFormat::MOD, ETrackerFormat::XM, ETrackerFormat::S3M, ETrackerFormat::IT})
        for (int jumpRow : {-1, 31}) {
            STrackerSong song;
            song.format = format;
            song.jumpRow = jumpRow;
            song.speed = jumpRow < 0 ? 3 : 4;
            song.tempo = jumpRow < 0 ? 150 : 125;
            all.push_back(song);
        }
    return all;
}

std::string describe(const STrackerSong& song)
{
    return std::string(FormatNames[static_cast<int>(song.format)]) + (song.jumpRow >= 0 ? " with a jump" : "");
}

// The DUMB file only reads from the caller's bytes, so they must live until the close. The module
// outlives the file; it is null when the reader refuses the data, and otherwise the caller must
// unload it.
DUH* readWith(DUH* (*reader)(DUMBFILE*), const Bytes& bytes)
{
    DUMBFILE* file = dumbfile_open_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    DUH* module = reader(file);
    dumbfile_close(file);
    return module;
}

// Dropping the local reference leaves the stream as the reader's only holder, so the caller has
// just the stream to drop.
CSonavertAudioStreamMOD* openStream(const Bytes& bytes)
{
    IFileReader* reader = readerOver(bytes, "song");
    auto* stream = new CSonavertAudioStreamMOD(reader);
    reader->drop();
    return stream;
}

// DUMB's MOD reader also takes 15-sample files without a signature: the
// other formats must not look like one, or the stream would read them so.
TEST(SoundModuleStream, GeneratedModulesAreTakenOnlyByTheirOwnReader)
{
    // Same order as ETrackerFormat, so index r equals the format's value for the one reader that
    // should succeed.
    DUH* (*const readers[])(DUMBFILE*) = {dumb_read_mod, dumb_read_xm, dumb_read_s3m, dumb_read_it};
    for (const STrackerSong& song : songs()) {
        SCOPED_TRACE(describe(song));
        const Bytes bytes = writeTrackerModule(song);
        for (int r = 0; r < 4; ++r) {
            DUH* module = readWith(readers[r], bytes);
            EXPECT_EQ(r == static_cast<int>(song.format), module != nullptr) << FormatNames[r] << " reader";
            if (module)
                unload_duh(module);
        }
    }
}

TEST(SoundModuleStream, ModulesPlayToTheirLoopPointAndThenStop)
{
    for (const STrackerSong& song : songs()) {
        SCOPED_TRACE(describe(song));
        const Bytes bytes = writeTrackerModule(song);
        DUH* direct = readWith(dumb_read_mod, bytes);
        if (!direct)
            direct = readWith(song.format == ETrackerFormat::XM    ? dumb_read_xm
                              : song.format == ETrackerFormat::S3M ? dumb_read_s3m
                                                                   : dumb_read_it,
                              bytes);
        ASSERT_NE(nullptr, direct);
        // The runthrough works out how long the song lasts, so it has to precede duh_get_length.
        dumb_it_do_initial_runthrough(direct);
        const long long length = duh_get_length(direct);
        unload_duh(direct);

        CSonavertAudioStreamMOD* stream = openStream(bytes);
        ASSERT_TRUE(stream->isValid());
        EXPECT_FALSE(stream->isSeekable());
        const SStreamFormat format = stream->getFormat();
        EXPECT_EQ(2, format.channelCount);
        EXPECT_EQ(44100, format.sampleRate);
        EXPECT_EQ(ESF_S16, format.sampleFormat);
        // DUMB counts time in 65536ths of a second. A length of 98304 is 1.5 s and gives 66150
        // frames; multiplying first keeps the fraction, and the product, above 4 billion here,
        // needs the long long.
        EXPECT_EQ(length * 44100 / 65536, format.frameCount);
        // A second check that does not rely on DUMB: the length computed from the song's
        // description may differ by up to one tick.
        EXPECT_NEAR(trackerSongSeconds(song) * 44100, format.frameCount, trackerTickSeconds(song) * 44100);

        const Bytes pcm = readToEnd(stream, 4000);
        // A frame is two channels of two bytes.
        const long long frames = static_cast<long long>(pcm.size()) / 4;
        EXPECT_NEAR(static_cast<double>(format.frameCount), static_cast<double>(frames),
                    trackerTickSeconds(song) * 44100);
        // The note sounds all through.
        size_t loud = 0;
        // Joins two little-endian bytes to a sample; the cast to short restores the sign, so 0x00
        // 0xFF becomes -256 and counts as loud.
        for (size_t i = 0; i + 1 < pcm.size(); i += 2)
            loud += std::abs(static_cast<short>(pcm[i] | (pcm[i + 1] << 8))) > 100;
        // There are size / 2 samples, so exceeding size / 4 means that more than half are loud.
        EXPECT_GT(loud, pcm.size() / 4);
        unsigned char more[400];
        EXPECT_EQ(0, stream->readFrames(more, 100));
        stream->drop();
    }
}

TEST(SoundModuleStream, OnlyARestartIsASeek)
{
    const Bytes bytes = writeTrackerModule({ETrackerFormat::IT, 3, 150, 7});
    CSonavertAudioStreamMOD* stream = openStream(bytes);
    ASSERT_TRUE(stream->isValid());
    std::vector<unsigned char> first(4 * 3000), again(4 * 3000);
    ASSERT_EQ(3000, stream->readFrames(first.data(), 3000));
    // Refused although frame 10 lies behind the current position: seeking back is possible only to
    // the start.
    EXPECT_FALSE(stream->seekToFrame(10));
    EXPECT_TRUE(stream->seekToFrame(0));
    ASSERT_EQ(3000, stream->readFrames(again.data(), 3000));
    EXPECT_EQ(first, again);

    // Played out, a restart plays the song again.
    const size_t played = readToEnd(stream, 5000).size() / 4 + 3000;
    // A negative frame restarts too. The expected count adds the 3000 frames read before the first
    // readToEnd to what that call returned.
    EXPECT_TRUE(stream->seekToFrame(-1));
    EXPECT_EQ(played, readToEnd(stream, 5000).size() / 4);
    stream->drop();
}

TEST(SoundModuleStream, TheStreamHoldsTheOnlyReferenceToItsReader)
{
    const Bytes bytes = writeTrackerModule({ETrackerFormat::S3M, 3, 150, -1});
    IFileReader* reader = readerOver(bytes);
    auto* stream = new CSonavertAudioStreamMOD(reader);
    ASSERT_TRUE(stream->isValid());
    EXPECT_EQ(2, reader->getReferenceCount());
    stream->drop();
    EXPECT_EQ(1, reader->getReferenceCount());
    reader->drop();
}

// A file none of the readers takes, or a module cut short, is refused or
// plays what it holds; either way nothing crashes and the reader is let go.
TEST(SoundModuleStream, OtherFilesAndCutModulesAreRefusedCleanly)
{
    std::vector<std::pair<std::string, Bytes>> files = {
        {"empty", {}}, {"text", Bytes(3000, 'x')}, {"zeros", Bytes(2000, 0)}};
    for (const STrackerSong& song : songs()) {
        const Bytes whole = writeTrackerModule(song);
        // The step is always more than a 23rd of the size, giving at most 23 cuts a song, and the
        // added 1 keeps it from being zero. For 2300 bytes it is 101, with cuts at 0, 101 and so
        // on to 2222.
        for (size_t length = 0; length < whole.size(); length += whole.size() / 23 + 1)
            files.push_back({describe(song) + " cut to " + std::to_string(length),
                             Bytes(whole.begin(), whole.begin() + static_cast<long>(length))});
    }
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        IFileReader* reader = readerOver(bytes);
        auto* stream = new CSonavertAudioStreamMOD(reader);
        if (stream->isValid()) {
            // A cut module that still opens must come to an end: the limit is ten seconds of
            // 4-byte frames, 1764000 bytes.
            EXPECT_LE(readToEnd(stream, 4000).size(), 4u * 44100 * 10);
        } else {
            unsigned char out[16];
            EXPECT_EQ(0, stream->readFrames(out, 4));
            EXPECT_FALSE(stream->seekToFrame(0));
        }
        stream->drop();
        // Checked after the drop, so it covers both a refused module and one that was played.
        EXPECT_EQ(1, reader->getReferenceCount());
        reader->drop();
    }
}

// Modules on which DUMB itself divides by zero or runs through a song that
// never ends, while it reads them: each is refused, and the program lives.
TEST(SoundModuleStream, ModulesThatBreakTheLibraryAreRefused)
{
    for (const char* name : {"dumb-s3m-fpe-in-resampler", "dumb-it-endless-runthrough"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(ULX_SOURCE_DIR) + "/tests/fuzz/crashes/sound_module/" + name, std::ios::binary);
        // Without this a missing file would read as empty bytes, which are refused as well, and
        // the test would pass for the wrong reason.
        ASSERT_TRUE(in.good());
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CSonavertAudioStreamMOD* stream = openStream(bytes);
        EXPECT_FALSE(stream->isValid());
        unsigned char out[16];
        EXPECT_EQ(0, stream->readFrames(out, 4));
        stream->drop();
    }
}

} // namespace
