// The Ogg Vorbis stream over files ffmpeg writes (tests/fixtures/sound/
// make.sh), compared with vorbisfile decoding the same file directly.
#include "sound/CSonavertAudioStreamOGG.h"

#include "StreamTestSupport.h"
#include "support/sound/SoundFixtures.h"

#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace sonavert;
using namespace sonavert::test;

// Compares the Ogg stream with vorbisfile used directly on the same fixture: decodeDirectly fills
// this record from the file's path, while openStream feeds the same bytes to the stream through a
// reader. Matching PCM then shows that reads, seeks and chained links lose or add nothing. Further
// tests alter or cut the bytes, or use a reader without seeking, to see when the frame count
// becomes unknown (-1) and when a file is refused. The fields start at values that mean nothing
// was decoded, so a failed open is seen in opened.
struct SDirect
{
    bool opened = false;
    int channels = 0;
    long rate = 0;
    long long total = -1; // ov_pcm_total (-1)
    long long firstLink = -1; // ov_pcm_total (0)
    Bytes pcm;            // of the first link only
    int links = 0;        // links the data came from
};

// vorbisfile on its own: an ov_read loop over the whole file, keeping the
// data of the first link.
SDirect decodeDirectly(const std::string& path)
{
    SDirect d;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return d;
    d.opened = true;
    // Nothing has been read yet, so link -1, the current one, is the first link, whose format the
    // stream should report.
    const vorbis_info* info = ov_info(&file, -1);
    d.channels = info->channels;
    d.rate = info->rate;
    d.total = ov_pcm_total(&file, -1);
    d.firstLink = ov_pcm_total(&file, 0);
    char chunk[4096];
    int last = -1;
    for (;;) {
        int link = -1;
        // The arguments after the size ask for little-endian, 16-bit, signed samples, the layout
        // the stream is expected to deliver.
        const long got = ov_read(&file, chunk, sizeof chunk, 0, 2, 1, &link);
        if (got == 0)
            break;
        // A negative result reports a gap or damaged data, not the end; only 0 ends the loop.
        if (got < 0)
            continue;
        // Starting last at -1 makes the first block count as a link. A one-link file gives 1, a
        // mono link followed by a stereo one gives 2.
        if (link != last) {
            ++d.links;
            last = link;
        }
        if (link == 0)
            d.pcm.insert(d.pcm.end(), chunk, chunk + got);
    }
    ov_clear(&file);
    return d;
}

// The stream ends up as the reader's only holder, so dropping the stream is all the cleanup a test
// needs.
CSonavertAudioStreamOGG* openStream(const Bytes& bytes)
{
    IFileReader* reader = readerOver(bytes);
    auto* stream = new CSonavertAudioStreamOGG(reader);
    reader->drop();
    return stream;
}

TEST(SoundOggStream, FilesDecodeAsVorbisfileDecodesThem)
{
    ASSERT_FALSE(soundFixturesDir().empty());
    const char* const names[] = {"v_m_22050.ogg",       "v_m_44100.ogg",    "v_s_22050.ogg",
                                 "v_s_44100.ogg",       "v_6ch_44100.ogg",  "v_s_44100_30s.ogg",
                                 "short_v_m_11025.ogg", "short_v_s_8000.ogg"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const SDirect direct = decodeDirectly(soundFixture(name));
        ASSERT_TRUE(direct.opened);
        // With a single link, the PCM kept from the first link is the whole file, so it can be
        // compared in full.
        ASSERT_EQ(1, direct.links);
        const Bytes file = readFileBytes(soundFixture(name));
        CSonavertAudioStreamOGG* stream = openStream(file);
        ASSERT_TRUE(stream->isValid());
        const SStreamFormat format = stream->getFormat();
        EXPECT_EQ(direct.channels, format.channelCount);
        EXPECT_EQ(direct.rate, format.sampleRate);
        EXPECT_EQ(ESF_S16, format.sampleFormat);
        EXPECT_EQ(direct.total, format.frameCount);
        EXPECT_EQ(static_cast<size_t>(direct.total) * format.bytesPerFrame(), direct.pcm.size());
        EXPECT_TRUE(stream->isSeekable());
        // Vorbis block sizes are powers of two, so requests of 777 frames keep stopping inside a
        // decoded block and the rest has to come with the next read.
        const Bytes pcm = readToEnd(stream, 777);
        // Compared as a bool so that a failure prints the two sizes and not every byte.
        EXPECT_TRUE(pcm == direct.pcm) << pcm.size() << " bytes against " << direct.pcm.size();
        stream->drop();
    }
}

// A request larger than one decoded block takes several reads; each may
// fill only what is left of the caller's buffer.
TEST(SoundOggStream, ReadsStayInsideTheCallersBuffer)
{
    ASSERT_FALSE(soundFixturesDir().empty());
    const Bytes file = readFileBytes(soundFixture("v_6ch_44100.ogg"));
    constexpr unsigned char Guard = 0xA5;
    // Room behind the requested bytes where an overlong write lands and is counted, instead of
    // damaging other memory. Six channels of 2 bytes make 12 bytes a frame, so 3333 frames need
    // 39996 bytes before the guard.
    constexpr size_t GuardBytes = 64 * 1024;
    for (int frames : {1, 3, 500, 1001, 2047, 3333}) {
        SCOPED_TRACE(frames);
        CSonavertAudioStreamOGG* stream = openStream(file);
        ASSERT_TRUE(stream->isValid());
        const size_t bytes = static_cast<size_t>(frames) * stream->getFormat().bytesPerFrame();
        std::vector<unsigned char> buffer(bytes + GuardBytes, Guard);
        // Later rounds start wherever the one before stopped, often within a block.
        for (int round = 0; round < 4; ++round) {
            const int got = stream->readFrames(buffer.data(), frames);
            // A short count is not accepted here: the stream has to go on decoding until the
            // request is filled.
            EXPECT_EQ(frames, got);
            size_t touched = 0;
            for (size_t i = bytes; i < buffer.size(); ++i)
                touched += buffer[i] != Guard;
            ASSERT_EQ(0u, touched) << "round " << round;
        }
        stream->drop();
    }
}

// A mono link followed by a stereo one: the stream delivers the mono link
// and ends; no stereo data comes out as mono frames.
TEST(SoundOggStream, AChainedFileEndsWhereItsFormatChanges)
{
    ASSERT_FALSE(soundFixturesDir().empty());
    const SDirect direct = decodeDirectly(soundFixture("chained.ogg"));
    ASSERT_TRUE(direct.opened);
    ASSERT_EQ(2, direct.links);
    ASSERT_EQ(1, direct.channels);
    ASSERT_EQ(66150, direct.firstLink); // 3 s at 22050 Hz
    // Mono 16-bit frames take 2 bytes, so 66150 frames are 132300 bytes.
    ASSERT_EQ(static_cast<size_t>(direct.firstLink) * 2, direct.pcm.size());

    const Bytes file = readFileBytes(soundFixture("chained.ogg"));
    // The last size is larger than the 66150 mono frames, so that one request reaches across the
    // link boundary and must return only the part before it.
    for (int chunk : {1024, 4096, 100000}) {
        SCOPED_TRACE(chunk);
        CSonavertAudioStreamOGG* stream = openStream(file);
        ASSERT_TRUE(stream->isValid());
        EXPECT_EQ(1, stream->getFormat().channelCount);
        EXPECT_EQ(22050, stream->getFormat().sampleRate);
        EXPECT_EQ(direct.firstLink, stream->getFormat().frameCount);
        const Bytes pcm = readToEnd(stream, chunk);
        EXPECT_EQ(direct.pcm.size(), pcm.size());
        EXPECT_TRUE(pcm == direct.pcm);
        unsigned char more[64];
        // The end is lasting: another read must not move on into the stereo link.
        EXPECT_EQ(0, stream->readFrames(more, 16));
        stream->drop();
    }
}

TEST(SoundOggStream, SeeksAreRefusedAtTheFirstFrameAndExactElsewhere)
{
    ASSERT_FALSE(soundFixturesDir().empty());
    const SDirect direct = decodeDirectly(soundFixture("v_s_44100.ogg"));
    const Bytes file = readFileBytes(soundFixture("v_s_44100.ogg"));
    CSonavertAudioStreamOGG* stream = openStream(file);
    ASSERT_TRUE(stream->isValid());
    unsigned char out[4 * 100];
    // No frame has been read yet, so the seek is refused, and the read below must still begin at
    // frame 0.
    EXPECT_FALSE(stream->seekToFrame(5000));
    ASSERT_EQ(100, stream->readFrames(out, 100));
    EXPECT_EQ(Bytes(direct.pcm.begin(), direct.pcm.begin() + 400), Bytes(out, out + 400));

    // The same target works once the stream has moved on. Frames are 4 bytes, so frame 5000 starts
    // at byte 20000 of the direct PCM.
    EXPECT_TRUE(stream->seekToFrame(5000));
    ASSERT_EQ(100, stream->readFrames(out, 100));
    EXPECT_EQ(Bytes(direct.pcm.begin() + 5000 * 4, direct.pcm.begin() + 5100 * 4), Bytes(out, out + 400));

    EXPECT_TRUE(stream->seekToFrame(0));
    ASSERT_EQ(100, stream->readFrames(out, 100));
    EXPECT_EQ(Bytes(direct.pcm.begin(), direct.pcm.begin() + 400), Bytes(out, out + 400));

    EXPECT_FALSE(stream->seekToFrame(-3));
    // A target past the end is refused, not clamped to the last frame.
    EXPECT_FALSE(stream->seekToFrame(stream->getFormat().frameCount + 10));
    stream->drop();
}

// A reader that cannot seek (as a file factory may supply): vorbisfile
// reads it straight through, with the length unknown.
TEST(SoundOggStream, AReaderThatRefusesSeeksIsReadStraightThrough)
{
    ASSERT_FALSE(soundFixturesDir().empty());
    // Larger than the block vorbisfile reads at a time.
    const SDirect direct = decodeDirectly(soundFixture("v_s_44100_30s.ogg"));
    const Bytes file = readFileBytes(soundFixture("v_s_44100_30s.ogg"));
    auto* reader = new LimitedReader(readerOver(file));
    // Must be set before the stream is built, because the constructor already opens the file and
    // vorbisfile tests for seeking then.
    reader->refuseSeeks = true;
    auto* stream = new CSonavertAudioStreamOGG(reader);
    reader->drop();
    ASSERT_TRUE(stream->isValid());
    EXPECT_EQ(2, stream->getFormat().channelCount);
    // Vorbisfile learns the total by looking at the end of the file, which needs seeking, so the
    // count stays unknown while the data is still complete.
    EXPECT_EQ(-1, stream->getFormat().frameCount);
    EXPECT_TRUE(readToEnd(stream, 1000) == direct.pcm);
    stream->drop();
}

// The checksum of an Ogg page: CRC-32 taken from the high bit down, starting at 0 and without a
// final inversion. For the single byte 0x01 the first seven steps shift it to 0x80000000, and the
// eighth shifts that out and leaves 0x04C11DB7.
std::uint32_t oggCrc(const unsigned char* data, size_t size)
{
    std::uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Every audio page after the first with its granule position (its frame
// count so far) raised by the amount and its checksum redone: vorbisfile
// then counts the file's frames from the first page's position to that of
// the last.
Bytes withGranulesRaised(Bytes file, std::uint64_t amount)
{
    std::vector<size_t> pages;
    // A page header has at least 27 bytes, so the bound keeps the granule position at offset 6 and
    // the checksum at offset 22 inside the file.
    for (size_t i = 0; i + 27 <= file.size(); ++i)
        if (std::memcmp(&file[i], "OggS", 4) == 0)
            pages.push_back(i);
    int audioPages = 0;
    for (size_t k = 0; k < pages.size(); ++k) {
        const size_t page = pages[k];
        // The checksum covers the page up to the start of the next one, or to the end of the file
        // for the last page.
        const size_t end = k + 1 < pages.size() ? pages[k + 1] : file.size();
        std::int64_t granule;
        std::memcpy(&granule, &file[page + 6], 8);
        // Header pages have granule 0, and -1 marks a page on which no packet ends; neither is
        // counted, since the test stops before the increment. The first audio page is counted but
        // left alone, as the base the raised ones are measured from.
        if (granule <= 0 || audioPages++ == 0)
            continue;
        granule += static_cast<std::int64_t>(amount);
        std::memcpy(&file[page + 6], &granule, 8);
        // The checksum is defined with its own field taken as zero, so the old value must go
        // before the sum is made.
        std::memset(&file[page + 22], 0, 4);
        const std::uint32_t crc = oggCrc(&file[page], end - page);
        // Stored low byte first: 0x11223344 becomes 44 33 22 11.
        for (int b = 0; b < 4; ++b)
            file[page + 22 + b] = static_cast<unsigned char>(crc >> (8 * b));
    }
    return file;
}

TEST(SoundOggStream, ATotalBeyondIntIsUnknown)
{
    ASSERT_FALSE(soundFixturesDir().empty());
    const Bytes file = readFileBytes(soundFixture("short_v_m_11025.ogg"));
    const SDirect direct = decodeDirectly(soundFixture("short_v_m_11025.ogg"));
    const std::uint64_t total = static_cast<std::uint64_t>(direct.total);
    // Zero shows that rewriting the pages alone changes nothing. The second amount brings the
    // total to exactly 2147483647, the largest int, which must still be reported.
    for (const std::uint64_t amount : {std::uint64_t{0}, std::uint64_t{0x7FFFFFFF} - total}) {
        SCOPED_TRACE(amount);
        CSonavertAudioStreamOGG* stream = openStream(withGranulesRaised(file, amount));
        ASSERT_TRUE(stream->isValid());
        EXPECT_EQ(direct.total + static_cast<long long>(amount), stream->getFormat().frameCount);
        stream->drop();
    }
    // Cut to int, 2^32 + n frames would be a short sound of n frames.
    for (const std::uint64_t amount : {std::uint64_t{0x80000000u} - total, std::uint64_t{1} << 32}) {
        // The first amount makes the total 2147483648, one more than an int holds.
        SCOPED_TRACE(amount);
        CSonavertAudioStreamOGG* stream = openStream(withGranulesRaised(file, amount));
        ASSERT_TRUE(stream->isValid());
        EXPECT_EQ(-1, stream->getFormat().frameCount);
        // Only the count is unknown; the sound is still delivered in full.
        EXPECT_TRUE(readToEnd(stream, 500) == direct.pcm);
        stream->drop();
    }
}

TEST(SoundOggStream, OtherFilesAreRefusedAndTheReaderLetGo)
{
    ASSERT_FALSE(soundFixturesDir().empty());
    const Bytes ogg = readFileBytes(soundFixture("short_v_s_8000.ogg"));
    // The 58 bytes are a page header of 27, one segment length and the 30-byte identification
    // header, so the comment and setup headers that decoding needs are absent.
    const std::vector<std::pair<const char*, Bytes>> files = {
        {"empty", {}},
        {"a WAV file", readFileBytes(soundFixture("short_u8_m_4143.wav"))},
        {"the first page only", Bytes(ogg.begin(), ogg.begin() + 58)},
        {"text", Bytes(100, 'x')},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        IFileReader* reader = readerOver(bytes);
        auto* stream = new CSonavertAudioStreamOGG(reader);
        EXPECT_FALSE(stream->isValid());
        // Checked while the stream still exists: a refused file's reader is released at once, not
        // when the stream is dropped.
        EXPECT_EQ(1, reader->getReferenceCount());
        unsigned char out[16];
        EXPECT_EQ(0, stream->readFrames(out, 4));
        EXPECT_FALSE(stream->seekToFrame(0));
        stream->drop();
        reader->drop();
    }
}

// Cut anywhere, a file is refused or delivers what it holds; nothing more.
TEST(SoundOggStream, AFileCutShortNeverDeliversMoreThanTheWhole)
{
    ASSERT_FALSE(soundFixturesDir().empty());
    const Bytes file = readFileBytes(soundFixture("short_v_s_8000.ogg"));
    const SDirect direct = decodeDirectly(soundFixture("short_v_s_8000.ogg"));
    // Small steps from 0 place cuts in the headers as well as in the audio pages, so both refused
    // and playable files occur.
    for (size_t length = 0; length < file.size(); length += 37) {
        SCOPED_TRACE(length);
        CSonavertAudioStreamOGG* stream = openStream(Bytes(file.begin(), file.begin() + static_cast<long>(length)));
        if (stream->isValid()) {
            const Bytes pcm = readToEnd(stream, 300);
            EXPECT_LE(pcm.size(), direct.pcm.size());
            // An unknown count of -1 passes as well; only a count above that of the whole file
            // fails.
            EXPECT_LE(stream->getFormat().frameCount, direct.total);
        }
        stream->drop();
    }
}

} // namespace
