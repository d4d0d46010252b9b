// The WAV stream over byte files built here and over files ffmpeg and sox
// write (tests/fixtures/sound/make.sh).
#include "sound/CReadFile.h"
#include "sound/CSonavertAudioStreamWAV.h"

#include "StreamTestSupport.h"
#include "support/sound/SoundFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace sonavert;
using namespace sonavert::test;

// Closes the log of a file in which no usable "fmt " chunk was accepted. When the cause is a
// format tag, channel count or sample size, the test cases expect a line naming it in front of
// this text.
const std::string General = "Wave file has unknown or not supported format.\n";
// Expected once a "fmt " chunk was accepted but the walk over the chunks ended without finding
// "data".
const std::string NoData = "Wave file has no data chunk.\n";
const std::string BadHeader = "Unknown wave header in file\n";

// Appends the low byte first, the byte order of RIFF files: 0x11223344 becomes 44 33 22 11.
void put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

// One chunk as riffFile writes it. Because the size field can differ from the body, a test can
// build headers that point past the end of the file or, read as signed numbers, backwards.
struct SChunk
{
    std::string id;
    Bytes body;
    long long declared = -1; // the size field; -1 for the body's size
};

// RIFF header and the chunks as given: no padding after odd sizes.
Bytes riffFile(const std::vector<SChunk>& chunks, const char* form = "WAVE", long long riffSize = -1)
{
    Bytes b;
    // The zeros hold the place of the size field, which is known only after the chunks are
    // appended. Copying exactly four characters by index keeps the zero bytes, and it means form
    // needs at least four characters, hence "AVI " with its space.
    for (const char* tag : {"RIFF", "\0\0\0\0", form})
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(tag[i]));
    for (const SChunk& c : chunks) {
        for (char ch : c.id)
            b.push_back(static_cast<unsigned char>(ch));
        // Zero counts as an explicit size, so only negative values select the body's size. The
        // field is a long long so that 0xFFFFFFFF can be told apart from -1 before the cast to 32
        // bits.
        put32(b, static_cast<std::uint32_t>(c.declared >= 0 ? c.declared : static_cast<long long>(c.body.size())));
        b.insert(b.end(), c.body.begin(), c.body.end());
    }
    // The size field leaves out the tag and itself, hence the 8: a file of 97 bytes states 89.
    const std::uint32_t size = static_cast<std::uint32_t>(riffSize >= 0 ? riffSize : static_cast<long long>(b.size()) - 8);
    for (int i = 0; i < 4; ++i)
        b[4 + i] = static_cast<unsigned char>(size >> (8 * i));
    return b;
}

// A "fmt " chunk of the given size (16 and more: the fields, then zeros).
SChunk fmt(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits, size_t size = 16)
{
    Bytes body;
    put16(body, tag);
    put16(body, channels);
    put32(body, rate);
    // Bits are rounded up to whole bytes per sample: 12 bits in mono give an align of 2, 24 bits
    // in stereo give 6, and 0 bits give 0.
    const unsigned align = channels * ((bits + 7) / 8);
    // Unsigned arithmetic wraps for the extreme rates: 0x80000000 with an align of 4 stores 0.
    // That is harmless to the cases, which expect the refusal because of the rate itself.
    put32(body, rate * align);
    put16(body, align);
    put16(body, bits);
    // Also shortens: a size of 15 cuts off the high byte of the bits field, while 17 adds one zero
    // byte and makes the chunk odd.
    body.resize(size, 0);
    return {"fmt ", body};
}

SChunk data(Bytes pcm, long long declared = -1)
{
    return {"data", std::move(pcm), declared};
}

// Gives 1, 8, 15, 22 and so on, modulo 256. As 7 is odd, no value repeats within 256 bytes, so
// samples read from a shifted position show up as a mismatch.
Bytes counting(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(i * 7 + 1);
    return b;
}

// n must not be larger than b.size(), because the subtraction is unsigned.
Bytes withoutLast(const Bytes& b, size_t n)
{
    return Bytes(b.begin(), b.begin() + static_cast<long>(b.size() - n));
}

// What is left of a stream after it was dropped: everything a test compares is copied out here.
// pcm stays empty when the stream is not valid.
struct SOpened
{
    bool valid = false;
    SStreamFormat format;
    Bytes pcm;
    std::string log;
    long long reads = 0;
};

// Far more reads than these small files need, so reaching it means that the walk over the chunks
// goes in circles.
constexpr long long ReadBudget = 10000;

// Opens the bytes as a WAV stream and reads it out; a walk that does not end
// runs out of its read budget.
SOpened openWave(const Bytes& file, int chunkFrames = 5)
{
    SOpened result;
    auto* reader = new LimitedReader(readerOver(file));
    reader->readBudget = ReadBudget;
    // The stream is created inside the captured call because the messages about a bad file may
    // come while it is being constructed.
    result.log = logOf([&] {
        auto* stream = new CSonavertAudioStreamWAV(reader);
        result.valid = stream->isValid();
        result.format = stream->getFormat();
        if (result.valid)
            result.pcm = readToEnd(stream, chunkFrames);
        // Dropped before the reference count is checked below, so that the stream's own reference
        // to the reader is gone by then.
        stream->drop();
    });
    // Has to be copied before the drop below, which gives up the last reference to the reader.
    result.reads = reader->reads;
    // One reference is left, the one from creating the reader. A higher count would mean that the
    // stream kept a reference, also for files it refused.
    EXPECT_EQ(1, reader->getReferenceCount());
    reader->drop();
    return result;
}

// format and pcm are compared only for a file that opens; refused cases leave them empty.
struct SWaveCase
{
    const char* name;
    Bytes file;
    std::string log; // empty for a file that opens
    SStreamFormat format;
    Bytes pcm;
};

SStreamFormat format(int channels, int frames, int rate, ESampleFormat sampleFormat)
{
    SStreamFormat f;
    f.channelCount = channels;
    f.frameCount = frames;
    f.sampleRate = rate;
    f.sampleFormat = sampleFormat;
    return f;
}

// Runs a table of files through openWave and compares log, format and samples. In the refused
// cases the message depends on how far the walk came: if it ends before a usable "fmt " chunk the
// general message is expected, and if it ends after one but before "data" the missing data chunk
// is reported.
TEST(SoundWaveStream, ByteFilesOpenOrAreRefusedWithTheirMessages)
{
    const Bytes pcm8 = counting(12);
    // With 6 bytes to a frame, 16 bytes hold two frames. From each three-byte sample the lowest
    // byte, which comes first, is dropped: 11 22 33 becomes 22 33.
    const Bytes samples24 = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                             0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01}; // 2 frames and 4 bytes
    // Frame counts round down to what is really there: 7 bytes of 16-bit mono are 3 frames and 6
    // bytes of sound, and 10 bytes of 16-bit stereo with a stated size of 4000 are 2 frames and 8
    // bytes.
    const std::vector<SWaveCase> cases = {
        {"24-bit stereo gives the upper 16 bits; the partial last frame is left",
         riffFile({fmt(1, 2, 8000, 24), data(samples24)}), "", format(2, 2, 8000, ESF_S16),
         {0x22, 0x33, 0x55, 0x66, 0x88, 0x99, 0xBB, 0xCC}},
        {"data before fmt", riffFile({data(pcm8), fmt(1, 1, 11025, 8)}), "", format(1, 12, 11025, ESF_U8), pcm8},
        {"odd chunk sizes are used as read",
         riffFile({{"junk", {1, 2, 3}}, fmt(1, 1, 22050, 16, 17), data(counting(7)), {"LIST", {9}}}), "",
         format(1, 3, 22050, ESF_S16), Bytes(counting(6))},
        {"16-bit stereo", riffFile({fmt(1, 2, 44100, 16), data(counting(16))}), "", format(2, 4, 44100, ESF_S16),
         counting(16)},
        {"a rate of 2^31 - 1 is still a rate", riffFile({fmt(1, 1, 0x7FFFFFFF, 8), data(pcm8)}), "",
         format(1, 12, 0x7FFFFFFF, ESF_U8), pcm8},
        {"a data size beyond the file counts the bytes there",
         riffFile({fmt(1, 2, 8000, 16), data(counting(10), 4000)}), "", format(2, 2, 8000, ESF_S16), counting(8)},
        {"a data size of 0xFFFFFFFF counts the bytes there",
         riffFile({fmt(1, 1, 8000, 8), data(pcm8, 0xFFFFFFFF)}, "WAVE", 0xFFFFFFFF), "", format(1, 12, 8000, ESF_U8),
         pcm8},

        {"tag 2", riffFile({fmt(2, 1, 8000, 4), data(pcm8)}),
         "Wave file has an unsupported format: MS ADPCM (only PCM supported currently)\n" + General, {}, {}},
        {"tag 85", riffFile({fmt(85, 2, 44100, 0), data(pcm8)}),
         "Wave file has an unsupported format: MPEGLAYER3 (only PCM supported currently)\n" + General, {}, {}},
        {"tag 3 has no name", riffFile({fmt(3, 1, 8000, 32), data(pcm8)}),
         "Wave file has an unsupported format: 3 (only PCM supported currently)\n" + General, {}, {}},
        {"3 channels", riffFile({fmt(1, 3, 8000, 16), data(pcm8)}),
         "Wave file has an unsupported amount of channels 2 channels: 3\n" + General, {}, {}},
        {"12 bits", riffFile({fmt(1, 1, 8000, 12), data(pcm8)}),
         "Wave file has an unsupported bits per sample size: 12\n" + General, {}, {}},
        {"0 channels", riffFile({fmt(1, 0, 8000, 16), data(pcm8)}), General, {}, {}},
        {"rate 0", riffFile({fmt(1, 1, 0, 16), data(pcm8)}), General, {}, {}},
        {"rate 2^31", riffFile({fmt(1, 2, 0x80000000u, 16), data(pcm8)}), General, {}, {}},
        {"rate 0xFFFFFFFF", riffFile({fmt(1, 1, 0xFFFFFFFFu, 8), data(pcm8)}), General, {}, {}},
        {"fmt of size 15 is skipped", riffFile({fmt(1, 1, 8000, 8, 15), data(pcm8)}), General, {}, {}},
        {"a fmt chunk cut short", withoutLast(riffFile({fmt(1, 1, 8000, 8)}), 3), General, {}, {}},
        {"RIFF size 0", riffFile({fmt(1, 1, 8000, 8), data(pcm8)}, "WAVE", 0), BadHeader, {}, {}},
        {"not WAVE", riffFile({fmt(1, 1, 8000, 8), data(pcm8)}, "AVI "), BadHeader, {}, {}},
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, BadHeader, {}, {}},
        {"empty", Bytes{}, BadHeader, {}, {}},
        {"no data chunk", riffFile({fmt(1, 1, 8000, 8), {"LIST", {1, 2}}}), NoData, {}, {}},
        {"no fmt chunk", riffFile({data(pcm8)}), General, {}, {}},
        {"a chunk beyond the file before fmt", riffFile({{"junk", {1, 2}, 1000}, fmt(1, 1, 8000, 8), data(pcm8)}),
         General, {}, {}},
        {"a chunk beyond the file before data", riffFile({fmt(1, 1, 8000, 8), {"junk", {1, 2}, 1000}, data(pcm8)}),
         NoData, {}, {}},
        // As a signed relative seek these sizes move backwards: -8 lands on
        // the same header again, -16 on the one before.
        {"size 0xFFFFFFF8 before fmt", riffFile({{"junk", {}, 0xFFFFFFF8}, fmt(1, 1, 8000, 8), data(pcm8)}), General,
         {}, {}},
        {"size 0xFFFFFFF8 before data", riffFile({fmt(1, 1, 8000, 8), {"junk", {}, 0xFFFFFFF8}, data(pcm8)}), NoData,
         {}, {}},
        {"size 0xFFFFFFF0 before data", riffFile({fmt(1, 1, 8000, 8), {"junk", {}, 0xFFFFFFF0}, data(pcm8)}), NoData,
         {}, {}},
        {"size 2^31 before fmt", riffFile({{"junk", {}, 0x80000000u}, fmt(1, 1, 8000, 8), data(pcm8)}), General, {},
         {}},
        {"fmt of size 0xFFFFFFF8", riffFile({{"fmt ", fmt(1, 1, 8000, 8).body, 0xFFFFFFF8}, data(pcm8)}), General, {},
         {}},
    };
    for (const SWaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SOpened opened = openWave(c.file);
        // Staying below the budget shows that the walk ended by itself, which matters most for the
        // sizes that would move a signed seek backwards.
        EXPECT_LT(opened.reads, ReadBudget);
        EXPECT_EQ(c.log, opened.log);
        // Stops the whole test on a mismatch, since the comparisons below only make sense when
        // both sides agree that the file opened.
        ASSERT_EQ(c.log.empty(), opened.valid);
        if (!opened.valid) {
            // A refused stream must not leave a half-filled format behind; the channel count
            // stands for that here.
            EXPECT_EQ(0, opened.format.channelCount);
            continue;
        }
        EXPECT_EQ(c.format.channelCount, opened.format.channelCount);
        EXPECT_EQ(c.format.frameCount, opened.format.frameCount);
        EXPECT_EQ(c.format.sampleRate, opened.format.sampleRate);
        EXPECT_EQ(c.format.sampleFormat, opened.format.sampleFormat);
        EXPECT_EQ(c.pcm, opened.pcm);
    }
}

TEST(SoundWaveStream, FormatTagsHaveTheirNames)
{
    // Counts the names over all 16-bit tags, so an entry added or lost anywhere in the table
    // changes the sum. Tags sharing a name, such as 52 and 53, count separately.
    int named = 0;
    for (unsigned tag = 0; tag <= 0xFFFF; ++tag)
        named += waveFormatTagName(tag) != nullptr;
    EXPECT_EQ(47, named);
    const std::pair<unsigned, const char*> some[] = {
        {1, "PCM"},           {17, "DVI/IMA ADPCM"},        {52, "CONTROL RES VQLPC"}, {53, "CONTROL RES VQLPC"},
        {257, "IBM mu-law"},  {515, "CREATIVE FASTSPEECH10"}, {4100, "OLIOPR"},         {65534, "EXTENSIBLE"}};
    for (const auto& [tag, name] : some)
        EXPECT_STREQ(name, waveFormatTagName(tag)) << tag;
    EXPECT_EQ(nullptr, waveFormatTagName(3));
    // 0xFFFF, the tag right after EXTENSIBLE and the last one that fits the 16-bit field.
    EXPECT_EQ(nullptr, waveFormatTagName(0xFFFE + 1));
}

TEST(SoundWaveStream, AFileCutAtAnyByteOpensWithWhatIsThereOrIsRefused)
{
    // The odd LIST chunk sits between format and data, so cuts also fall inside a skipped chunk.
    // The data begins at byte 57: 12 for the RIFF header, 24 for "fmt ", 13 for LIST and 8 for the
    // data header.
    const Bytes whole = riffFile({fmt(1, 2, 22050, 16), {"LIST", {'I', 'N', 'F', 'O', 1}}, data(counting(40))});
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(length));
        // Reading 3 frames at a time makes the last read a partial one for many of the lengths.
        const SOpened opened = openWave(cut, 3);
        EXPECT_LT(opened.reads, ReadBudget);
        if (!opened.valid) {
            // A refusal has to say something in the log, whichever byte the cut falls on.
            EXPECT_FALSE(opened.log.empty());
            continue;
        }
        const size_t dataStart = whole.size() - 40;
        // Relies on a stream opening only once the data header is complete. With length below
        // dataStart this unsigned subtraction would wrap.
        const size_t present = length - dataStart;
        // Cut at 64 bytes, 7 bytes of sound are present, which is one frame of 4 bytes; the other
        // 3 are left out of both the count and the samples.
        EXPECT_EQ(static_cast<int>(present / 4), opened.format.frameCount);
        EXPECT_EQ(Bytes(whole.begin() + static_cast<long>(dataStart),
                        whole.begin() + static_cast<long>(dataStart + present / 4 * 4)),
                  opened.pcm);
    }
}

// Reads answering a few bytes at a time still give every frame; a 24-bit
// frame cut by a read is not counted.
TEST(SoundWaveStream, ShortReadsDeliverOnlyWholeFrames)
{
    const Bytes file = riffFile({fmt(1, 2, 8000, 24), data(counting(60))});
    auto* reader = new LimitedReader(readerOver(file));
    auto* stream = new CSonavertAudioStreamWAV(reader);
    // The stream holds its own reference, so the reader stays alive and can still be adjusted
    // through this pointer until the stream is dropped.
    reader->drop();
    ASSERT_TRUE(stream->isValid());
    // Set only after opening, so that the headers are read without the limit.
    reader->maxRead = 8;
    unsigned char out[40] = {};
    EXPECT_EQ(1, stream->readFrames(out, 10)); // 8 bytes: one frame and two bytes
    // The file's first sample is 1, 8, 15; the lowest byte, 1, is dropped in the conversion to 16
    // bits.
    EXPECT_EQ(8, out[0]); // the upper bytes of the first sample
    EXPECT_EQ(15, out[1]);
    stream->drop();
}

// A start of 0 means that no data chunk was found; a real one starts at byte 20 or later, behind
// the RIFF header and its own chunk header.
struct SDataChunk
{
    size_t start = 0;
    std::uint32_t declared = 0;
};

// Where the data chunk of a file the tools wrote starts.
SDataChunk findData(const Bytes& file)
{
    size_t at = 12;
    while (at + 8 <= file.size()) {
        // The top byte is widened to unsigned first, because shifting a byte of 0x80 or more by 24
        // would reach the sign bit of an int.
        const std::uint32_t size = file[at + 4] | (file[at + 5] << 8) | (file[at + 6] << 16) |
                                   (static_cast<std::uint32_t>(file[at + 7]) << 24);
        if (std::memcmp(&file[at], "data", 4) == 0)
            return {at + 8, size};
        at += 8 + size;
    }
    return {};
}

// The properties the stream must report for a file; pipe marks files whose data size field is
// 0xFFFFFFFF.
struct SFixture
{
    const char* name;
    int channels;
    int rate;
    int bits;
    bool pipe = false;
};

TEST(SoundWaveStream, FilesOfTheToolsDecodeToTheirDataBytes)
{
    // Without the fixture folder the test fails instead of passing without having checked
    // anything.
    ASSERT_FALSE(soundFixturesDir().empty());
    const SFixture fixtures[] = {
        {"u8_m_8287.wav", 1, 8287, 8},
        {"u8_m_4143.wav", 1, 4143, 8},
        {"s16_m_11025.wav", 1, 11025, 16},
        {"s16_s_11025.wav", 2, 11025, 16},
        {"s16_m_22050.wav", 1, 22050, 16},
        {"s16_s_22050.wav", 2, 22050, 16},
        {"s16_m_44100.wav", 1, 44100, 16},
        {"s16_s_44100.wav", 2, 44100, 16},
        {"s16_m_48000.wav", 1, 48000, 16},
        {"s16_s_48000.wav", 2, 48000, 16},
        {"s24pcm_s_44100.wav", 2, 44100, 24},
        // Written to a pipe: RIFF and data size 0xFFFFFFFF.
        {"pipe_s16_s_44100.wav", 2, 44100, 16, true},
        {"pipe_u8_m_8287.wav", 1, 8287, 8, true},
    };
    for (const SFixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        const Bytes file = readFileBytes(soundFixture(f.name));
        const SDataChunk chunk = findData(file);
        ASSERT_GT(chunk.start, 0u);
        EXPECT_EQ(f.pipe, chunk.declared == 0xFFFFFFFFu);
        const size_t bytesPerFrame = static_cast<size_t>(f.channels * f.bits / 8);
        // Counted up to the end of the file and not from the size field, which says nothing useful
        // for the pipe files. This needs the data to be the last chunk.
        const size_t frames = (file.size() - chunk.start) / bytesPerFrame;
        // Half a second of sound, within a frame.
        EXPECT_NEAR(f.rate / 2.0, static_cast<double>(frames), 1.0);

        IFileReader* reader = sv_internal::io::openReadFile(soundFixture(f.name).c_str());
        ASSERT_NE(nullptr, reader);
        auto* stream = new CSonavertAudioStreamWAV(reader);
        reader->drop();
        ASSERT_TRUE(stream->isValid());
        const SStreamFormat format = stream->getFormat();
        EXPECT_EQ(f.channels, format.channelCount);
        EXPECT_EQ(f.rate, format.sampleRate);
        // 24-bit files report 16-bit samples too, since the stream converts them while reading.
        EXPECT_EQ(f.bits == 8 ? ESF_U8 : ESF_S16, format.sampleFormat);
        EXPECT_EQ(static_cast<int>(frames), format.frameCount);

        Bytes expected;
        // Builds the expected samples from whole frames only. 8-bit and 16-bit data is copied as
        // it is; from 24-bit data the upper two bytes of each sample are taken.
        for (size_t i = chunk.start; i + bytesPerFrame <= file.size(); i += bytesPerFrame) {
            if (f.bits == 24) {
                for (size_t s = i; s < i + bytesPerFrame; s += 3)
                    expected.insert(expected.end(), {file[s + 1], file[s + 2]});
            } else {
                expected.insert(expected.end(), file.begin() + static_cast<long>(i),
                                file.begin() + static_cast<long>(i + bytesPerFrame));
            }
        }
        // 1000 frames don't divide half a second at these rates evenly, so the last read is a
        // short one.
        EXPECT_EQ(expected, readToEnd(stream, 1000));
        stream->drop();
    }
}

// The refusal comes from the format tag and not from the sample size: s24pcm_s_44100.wav also has
// 24-bit stereo and opens.
TEST(SoundWaveStream, TwentyFourBitsFromFfmpegAreExtensibleAndRefused)
{
    ASSERT_FALSE(soundFixturesDir().empty());
    const Bytes file = readFileBytes(soundFixture("s24_s_44100.wav"));
    const SOpened opened = openWave(file);
    EXPECT_FALSE(opened.valid);
    EXPECT_EQ("Wave file has an unsupported format: EXTENSIBLE (only PCM supported currently)\n" + General,
              opened.log);
}

TEST(SoundWaveStream, SeeksGoToWholeFramesOfTheData)
{
    // 10 frames of 4 bytes, starting at byte 44 of the file.
    const Bytes pcm = counting(40);
    // A chunk after the data, so that a seek can land beyond it.
    const Bytes file = riffFile({fmt(1, 2, 8000, 16), data(pcm), {"LIST", counting(30)}});
    IFileReader* reader = readerOver(file);
    auto* stream = new CSonavertAudioStreamWAV(reader);
    reader->drop();
    ASSERT_TRUE(stream->isValid());
    EXPECT_TRUE(stream->isSeekable());
    unsigned char out[40] = {};

    // Frame 7 is byte 28 of the data, so 3 frames are left and a request for 10 answers 3.
    EXPECT_TRUE(stream->seekToFrame(7));
    ASSERT_EQ(3, stream->readFrames(out, 10));
    EXPECT_EQ(Bytes(pcm.begin() + 28, pcm.end()), Bytes(out, out + 12));

    // A negative frame goes to the start of the data, just like frame 0.
    for (int start : {0, -5}) {
        EXPECT_TRUE(stream->seekToFrame(start));
        ASSERT_EQ(2, stream->readFrames(out, 2));
        EXPECT_EQ(Bytes(pcm.begin(), pcm.begin() + 8), Bytes(out, out + 8));
    }

    // Beyond the data but inside the file: nothing to read, never a
    // negative amount.
    EXPECT_TRUE(stream->seekToFrame(12));
    EXPECT_EQ(0, stream->readFrames(out, 10));
    // Beyond the memory block: the reader refuses.
    EXPECT_FALSE(stream->seekToFrame(1000));
    // The byte offset doesn't fit 32 bits. Wrapped to -4 it would point to byte 40, inside the
    // file, and the seek would wrongly succeed.
    EXPECT_FALSE(stream->seekToFrame(0x7FFFFFFF));
    stream->drop();
}

TEST(SoundWaveStream, ASeekBeyondTheEndOfADiskFileReadsNothing)
{
    ASSERT_FALSE(soundFixturesDir().empty());
    IFileReader* reader = sv_internal::io::openReadFile(soundFixture("u8_m_4143.wav").c_str());
    ASSERT_NE(nullptr, reader);
    auto* stream = new CSonavertAudioStreamWAV(reader);
    reader->drop();
    ASSERT_TRUE(stream->isValid());
    // fseek goes beyond the end of a file without complaint.
    EXPECT_TRUE(stream->seekToFrame(stream->getFormat().frameCount + 5000));
    unsigned char out[100];
    EXPECT_EQ(0, stream->readFrames(out, 100));
    // A count of zero and a null buffer are answered with 0 as well.
    EXPECT_EQ(0, stream->readFrames(out, 0));
    EXPECT_EQ(0, stream->readFrames(nullptr, 10));
    stream->drop();
}

// Constructing with a null reader gives an object that is not valid but can still be called, and
// that must be dropped like any other.
TEST(SoundWaveStream, AStreamWithoutReaderDeliversNothing)
{
    auto* stream = new CSonavertAudioStreamWAV(nullptr);
    EXPECT_FALSE(stream->isValid());
    unsigned char out[8];
    EXPECT_EQ(0, stream->readFrames(out, 2));
    EXPECT_FALSE(stream->seekToFrame(0));
    stream->drop();
}

} // namespace
