// The scene stream itself: header, chunk framing, primitives and strings,
// and what the reader does with cut or corrupted streams.

#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"

#include "foundation/io/IReadFile.h"
#include "tests/player/KestoTestSupport.h"
#include "tests/support/KestoDocumentBuilder.h"
#include "tests/support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace ulx;
using ulx::test::KestoDocumentBuilder;
using ulx::test::fileOver;
using ulx::test::InMemoryWriteFile;
using Reader = ulx::test::KestoReader;
using ulx::test::SeekRecordingReadFile;

namespace {

// Puts the lowest byte first by shifting, so the expected bytes are the same whatever the byte
// order of the host: 0x12345678 becomes 78 56 34 12.
std::vector<u8> le32(u32 v)
{
    return {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
}

// Takes the left operand by value and appends to that copy, so sums can be chained into one stream
// without changing the vectors they are built from.
std::vector<u8> operator+(std::vector<u8> a, const std::vector<u8>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds the six bytes that open a chunk: a two-byte tag, then a four-byte length, both lowest
// byte first. Tag 1004 is 0x03EC and gives EC 03. The length is signed so that tests can also
// store bad ones; the cast keeps the bit pattern, so -1 becomes four FF bytes.
std::vector<u8> chunkHeader(u16 tag, s32 length)
{
    return std::vector<u8>{static_cast<u8>(tag), static_cast<u8>(tag >> 8)} + le32(static_cast<u32>(length));
}

// Copies the bits out so that floats can be compared exactly. With == a negative zero would equal
// a positive one, and a NaN would not even equal itself.
u32 bitsOf(f32 v)
{
    u32 b;
    std::memcpy(&b, &v, 4);
    return b;
}

} // namespace

// ---- header -----------------------------------------------------------------

TEST(KestoStreamHeader, BothMagicsAreAcceptedAndTheVersionDigitsKeptInOrder)
{
    for (const char* magic : {"ksto", "kstO"}) {
        KestoDocumentBuilder doc;
        doc.header(magic, "0529");
        Reader r(doc.bytes());
        s32 version = 0;
        ASSERT_TRUE(r->readHeader(version)) << magic;
        // The version is an integer that holds the four digits in stream order, so it is compared
        // as memory and not as a number.
        char digits[4];
        std::memcpy(digits, &version, 4);
        EXPECT_EQ(0, std::memcmp(digits, "0529", 4));
        // Magic and version take eight bytes; the header has four more, and the reader must be
        // past them too, ready for the first chunk.
        EXPECT_EQ(12, r->position());
    }
}

TEST(KestoStreamHeader, AnotherMagicIsRejectedBeforeAnythingElseIsRead)
{
    for (const char* magic : {"KSTO", "kst0", "xsto", "ksta"}) {
        KestoDocumentBuilder doc;
        doc.header(magic, "0530");
        Reader r(doc.bytes());
        // A value the reader would not produce by itself, to show that a rejected header leaves
        // the caller's variable alone.
        s32 version = 77;
        EXPECT_FALSE(r->readHeader(version)) << magic;
        EXPECT_EQ(77, version);
        EXPECT_EQ(4, r->position());
    }
    // Two bytes cannot hold a magic, so a stream this short must fail as well.
    Reader empty(std::vector<u8>{'k', 's'});
    s32 version = 0;
    EXPECT_FALSE(empty->readHeader(version));
}

// ---- chunk framing ----------------------------------------------------------

TEST(KestoStreamChunks, NestedLengthsCountInnerHeadersAndAnEmptyChunkHasLengthZero)
{
    InMemoryWriteFile* file = new InMemoryWriteFile();
    {
        // The writer lives in an inner scope so that it is gone before the bytes are compared; the
        // test's own reference keeps the file alive until the end.
        CKestoSerializer w(file);
        w.beginChunk(2);
        w.writeInt(7);
        w.beginChunk(8);
        w.beginChunk(9);
        w.endChunk(9);
        // Chunk 9 is already closed here, so this byte belongs to chunk 8 and must count towards
        // the lengths of 8 and 2 but not of 9.
        w.writeByte(1);
        w.endChunk(8);
        w.endChunk(2);
        EXPECT_EQ(0u, w.openChunkCount());
        // Closing with nothing open changes nothing.
        w.endChunk(2);
        EXPECT_FALSE(w.writeFailed());
    }
    // Chunk 2 is 17 long: 4 for the int, 6 for the header of chunk 8, 6 for the header of chunk 9
    // and 1 for the byte. Chunk 8 is 7 long, and no length counts the chunk's own header.
    const std::vector<u8> expected = chunkHeader(2, 4 + 6 + 6 + 1) + le32(7) + chunkHeader(8, 6 + 1) +
                                     chunkHeader(9, 0) + std::vector<u8>{1};
    EXPECT_EQ(expected, file->bytes);
    file->releaseReference();
}

// The standard loop of a chunk reader: capture the end, then handle or skip
// each sub-chunk. Returns the ints of every chunk 1004 met; stops after a
// generous number of rounds so that a loop that would not end fails.
namespace {

struct LoopResult
{
    std::vector<s32> startScenes;
    int rounds = 0;
    // Set only when nextSubChunk itself ends the loop. It stays false if the first chunk is not
    // chunk 1 or the round limit is hit, so tests check it before they trust the list.
    bool ended = false;
};

LoopResult runRootLoop(CKestoDeserializer* r)
{
    LoopResult result;
    if (r->readChunkHeader() != 1)
        return result;
    // Taken before the loop because each sub-chunk header read moves currentChunkEnd to the end of
    // that sub-chunk; asking later would give the wrong bound.
    const s32 end = r->currentChunkEnd();
    u16 tag;
    while (r->nextSubChunk(end, tag)) {
        if (++result.rounds > 10000)
            return result;
        // Each round has to consume the payload one way or the other, as the next header is
        // expected right behind it. The int is the whole payload of a sound 1004.
        if (tag == 1004)
            result.startScenes.push_back(r->readInt());
        else
            r->skipChunk();
    }
    result.ended = true;
    return result;
}

} // namespace

TEST(KestoStreamChunks, UnlistedTagsAreSkippedAtEveryLevel)
{
    KestoDocumentBuilder doc;
    doc.begin(1);
    doc.chunk(7, [](CKestoSerializer& w) { w.writeInt(1); });
    doc.chunk(23, [](CKestoSerializer& w) { w.writeCString("not read"); });
    // Hides a 1004 inside a tag the loop does not know. Skipping must jump over the whole payload;
    // a reader that stepped into it would report 42 as well as 3.
    doc.chunk(999, [](CKestoSerializer& w) {
        w.beginChunk(1004);
        w.writeInt(42);
        w.endChunk(1004);
    });
    doc.startScene(3);
    doc.end();
    doc.begin(1).chunk(7, nullptr).chunk(65535, nullptr).end();

    // One reader serves both root chunks, so the second loop works only if the first one stopped
    // exactly at the end of its chunk.
    Reader r(doc.bytes());
    LoopResult first = runRootLoop(r.reader);
    EXPECT_TRUE(first.ended);
    EXPECT_EQ(std::vector<s32>{3}, first.startScenes);
    // A chunk of unlisted tags only reads as an empty one.
    LoopResult second = runRootLoop(r.reader);
    EXPECT_TRUE(second.ended);
    EXPECT_TRUE(second.startScenes.empty());
    EXPECT_TRUE(r->isEndOfFile());
}

TEST(KestoStreamChunks, MalformedLengthsNeitherGoBackNorLoopForever)
{
    // Each length breaks the step from payload start to chunk end in its own way. Adding -6 lands
    // on the same header again, which would repeat for ever; -100000 lands before the file; the
    // largest value overflows a signed 32-bit sum.
    struct Case
    {
        const char* what;
        s32 length;
    };
    const Case cases[] = {
        {"minus one", -1},
        {"minus its own header", -6},
        {"far back", -100000},
        {"smallest", std::numeric_limits<s32>::min()},
        {"past the file", 1000},
        {"largest", std::numeric_limits<s32>::max()},
    };
    for (const Case& c : cases) {
        // Chunk 1 with a sound 1004, then a chunk with the bad length, then
        // a second 1004.
        const std::vector<u8> inner = chunkHeader(1004, 4) + le32(5) + chunkHeader(50, c.length) + le32(0) +
                                      chunkHeader(1004, 4) + le32(6);
        // The outer length is the true one, 30 bytes, so the bad length of chunk 50 is the one
        // thing wrong in the stream.
        const std::vector<u8> bytes = chunkHeader(1, static_cast<s32>(inner.size())) + inner;
        io::IReadFile* memory = fileOver(bytes);
        auto* recording = new SeekRecordingReadFile(memory);
        // The recording file goes on reading from the memory file after this, so it has to hold a
        // reference of its own.
        memory->releaseReference();
        auto* r = new CKestoDeserializer(recording, nullptr, nullptr);

        const LoopResult result = runRootLoop(r);
        EXPECT_TRUE(result.ended) << c.what;
        // Has to stop the test here, since front() on an empty vector is undefined.
        ASSERT_FALSE(result.startScenes.empty()) << c.what;
        // The second 1004 is not expected. If chunk 50 is taken as empty, its four zero bytes are
        // read as the start of a header: tag 0 and a length whose upper half is the tag 1004, or
        // 0x03EC0000, which runs past the file and swallows the rest.
        EXPECT_EQ(5, result.startScenes.front()) << c.what;
        EXPECT_TRUE(recording->BackwardMoves.empty()) << c.what;
        EXPECT_LE(recording->position(), recording->size()) << c.what;
        // The end must stay between 0 and the file size for all the lengths, because callers use
        // it as the bound of their own loops.
        EXPECT_GE(r->currentChunkEnd(), 0) << c.what;
        EXPECT_LE(r->currentChunkEnd(), recording->size()) << c.what;

        r->releaseReference();
        recording->releaseReference();
    }
}

TEST(KestoStreamChunks, AWindowReachingPastItsFileEndsTheLoop)
{
    // A published document whose stored size runs past the executable: the
    // window claims bytes it cannot deliver, and the loops must still end.
    const std::vector<u8> inner = chunkHeader(1004, 4) + le32(5) + chunkHeader(50, 2);
    // The file is 22 bytes long while chunk 1 claims to end at 106. That still lies inside the
    // window of 200, so comparing with the window's size does not catch it; the loop has to notice
    // that bytes fail to arrive.
    const std::vector<u8> bytes = chunkHeader(1, 100) + inner;
    io::IReadFile* memory = fileOver(bytes);
    io::IReadFile* window = io::createLimitReadFile("archive", memory, 200);
    memory->releaseReference();
    auto* r = new CKestoDeserializer(window, nullptr, nullptr);
    window->releaseReference();

    const LoopResult result = runRootLoop(r);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(std::vector<s32>{5}, result.startScenes);
    EXPECT_TRUE(r->isEndOfFile());
    r->releaseReference();
}

TEST(KestoStreamChunks, OnlyUnreadAndRewindMoveBack)
{
    // The first chunk fills bytes 0 to 10 and the header of the second one bytes 10 to 16, which
    // gives the ends 10 and 16 checked below.
    const std::vector<u8> bytes = chunkHeader(26, 4) + le32(9) + chunkHeader(24, 0);
    io::IReadFile* memory = fileOver(bytes);
    auto* recording = new SeekRecordingReadFile(memory);
    memory->releaseReference();
    auto* r = new CKestoDeserializer(recording, nullptr, nullptr);

    EXPECT_EQ(26, r->readChunkHeader());
    EXPECT_EQ(4, r->lastChunkLength());
    EXPECT_EQ(10, r->currentChunkEnd());
    r->unreadChunkHeader();
    EXPECT_EQ(0, r->position());
    EXPECT_EQ(26, r->readChunkHeader());
    // Moves forward from 6 to 10, so it must not show up among the backward moves.
    r->skipChunk();
    EXPECT_EQ(24, r->readChunkHeader());
    EXPECT_EQ(16, r->currentChunkEnd());
    // Skipping an empty chunk, or one already read, stays put.
    r->skipChunk();
    r->skipChunk();
    EXPECT_TRUE(r->isEndOfFile());
    r->rewind();
    EXPECT_EQ(0, r->position());
    // The two moves are the unread, from 6 to 0, and the rewind from 16. Skipping must add none,
    // even when there is nothing left to skip.
    ASSERT_EQ(2u, recording->BackwardMoves.size());
    EXPECT_EQ(6, recording->BackwardMoves[0].from);
    EXPECT_EQ(0, recording->BackwardMoves[0].to);
    EXPECT_EQ(16, recording->BackwardMoves[1].from);

    r->releaseReference();
    recording->releaseReference();
}

TEST(KestoStreamChunks, UnreadingACutHeaderGoesBackNoFurtherThanItsStart)
{
    // The file ends three bytes into the second header: giving it back must
    // not move into the chunk before it.
    const std::vector<u8> bytes = chunkHeader(24, 0) + std::vector<u8>{26, 0, 4};
    Reader r(bytes);
    EXPECT_EQ(24, r->readChunkHeader());
    r->readChunkHeader();
    // Six bytes of the first header and the three that exist of the second.
    EXPECT_EQ(9, r->position());
    r->unreadChunkHeader();
    // Going back a fixed six bytes from 9 would land on 3, inside the first header. The reader has
    // to return to where the cut header began.
    EXPECT_EQ(6, r->position());
}

TEST(KestoStreamChunks, NestingIsCapped)
{
    // An empty stream will do, since the depth is counted by the calls and not by the bytes read.
    Reader r(std::vector<u8>{});
    for (s32 i = 0; i < CKestoDeserializer::maxNestingDepth; ++i)
        ASSERT_TRUE(r->enterNesting());
    // A refused call must not count as a level. If it did, the single leaveNesting below would
    // only undo the refusal, and the last enterNesting would fail.
    EXPECT_FALSE(r->enterNesting());
    r->leaveNesting();
    EXPECT_TRUE(r->enterNesting());
}

// ---- primitives -------------------------------------------------------------

TEST(KestoStreamPrimitives, EveryKindReadsBackWhatWasWritten)
{
    const s32 ints[] = {0, 1, -1, std::numeric_limits<s32>::min(), std::numeric_limits<s32>::max(), 0x12345678};
    // Patterns that a conversion or a plain comparison could lose: both zeros, both infinities, a
    // NaN with extra bits set and the smallest denormal, next to two ordinary values.
    const u32 floatBits[] = {0x00000000u, 0x80000000u, bitsOf(1.5f), 0x7f800000u, 0xff800000u,
                             0x7fc00001u, 0x00000001u, bitsOf(-123456.789f)};
    const core::stringc texts[] = {"", "a", "Scene 1", "\xc3\xa4 utf-8"};

    auto* file = new InMemoryWriteFile();
    {
        CKestoSerializer w(file);
        for (s32 v : ints)
            w.writeInt(v);
        // Written as integers so that the exact bits reach the stream and the check rests on
        // readFloat alone.
        for (u32 bits : floatBits)
            w.writeInt(static_cast<s32>(bits));
        // Only the low byte is stored: 0x1ff comes back as 0xff and -2 as 0xfe.
        w.writeByte(0x1ff);
        w.writeByte(-2);
        w.writeBool(true);
        w.writeBool(false);
        w.writeVector2({1.25f, -2.5f});
        w.writeVector3({3, -4, 5.5f});
        w.writeBox(core::aabbox3df(-1.5f, -2, -3, 4, 5, 6.25f));
        // Four integers holding float bits take the same sixteen bytes as a colour, and readColorf
        // below reads them back as r, g, b and a.
        w.writeInt4(bitsOf(0.1f), bitsOf(0.2f), bitsOf(0.3f), bitsOf(0.4f));
        for (const core::stringc& t : texts)
            w.writeString(t);
        w.writeCString("plain");
        // A null pointer is stored as an empty string, not left out; otherwise the float after it
        // would be read from the wrong place.
        w.writeCString(nullptr);
        w.writeFloat(-0.0f);
        EXPECT_FALSE(w.writeFailed());
    }

    Reader r(file->bytes);
    file->releaseReference();
    for (s32 v : ints)
        EXPECT_EQ(v, r->readInt());
    for (u32 bits : floatBits)
        EXPECT_EQ(bits, bitsOf(r->readFloat())) << std::hex << bits;
    EXPECT_EQ(0xff, r->readByte());
    EXPECT_EQ(0xfe, r->readByte());
    EXPECT_TRUE(r->readBool());
    EXPECT_FALSE(r->readBool());
    const core::vector2df v2 = r->readVector2();
    EXPECT_EQ(1.25f, v2.X);
    EXPECT_EQ(-2.5f, v2.Y);
    const core::vector3df v3 = r->readVector3();
    EXPECT_EQ(3.0f, v3.X);
    EXPECT_EQ(-4.0f, v3.Y);
    EXPECT_EQ(5.5f, v3.Z);
    const core::aabbox3df box = r->readBox();
    EXPECT_EQ(-1.5f, box.Minimum.X);
    EXPECT_EQ(-3.0f, box.Minimum.Z);
    EXPECT_EQ(4.0f, box.Maximum.X);
    EXPECT_EQ(6.25f, box.Maximum.Z);
    const video::SColorf c = r->readColorf();
    EXPECT_EQ(0.1f, c.r);
    EXPECT_EQ(0.2f, c.g);
    EXPECT_EQ(0.3f, c.b);
    EXPECT_EQ(0.4f, c.a);
    for (const core::stringc& t : texts) {
        // Filled beforehand so that reading an empty text has to clear the target, not just leave
        // it as it was.
        core::stringc read("previous");
        r->readString(read);
        EXPECT_STREQ(t.c_str(), read.c_str());
    }
    core::stringc plain, none("previous");
    r->readString(plain);
    r->readString(none);
    EXPECT_STREQ("plain", plain.c_str());
    EXPECT_STREQ("", none.c_str());
    // Compared by bits, because the sign of a negative zero is invisible to a float comparison.
    EXPECT_EQ(0x80000000u, bitsOf(r->readFloat()));
    EXPECT_TRUE(r->isEndOfFile());
}

TEST(KestoStreamPrimitives, AnyNonZeroByteIsTrue)
{
    Reader r(std::vector<u8>{0, 1, 2, 0x80, 0xff});
    EXPECT_FALSE(r->readBool());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(r->readBool());
}

TEST(KestoStreamPrimitives, MissingBytesGiveThePresets)
{
    // Three bytes are fewer than any multi-byte value needs; a value that is
    // cut short keeps its preset rather than a mix of old and new bytes.
    const std::vector<u8> cut{0x11, 0x22, 0x33};
    {
        Reader r(cut);
        EXPECT_EQ(0, r->readInt());
    }
    {
        Reader r(cut);
        EXPECT_EQ(0.0f, r->readFloat());
    }
    {
        Reader r(cut);
        const core::vector2df v = r->readVector2();
        EXPECT_EQ(0.0f, v.X);
        EXPECT_EQ(0.0f, v.Y);
    }
    {
        Reader r(cut);
        const core::vector3df v = r->readVector3();
        EXPECT_EQ(0.0f, v.X + v.Y + v.Z);
    }
    {
        Reader r(cut);
        const core::aabbox3df b = r->readBox();
        // The preset box runs from -1 to 1 on its axes and not from 0 to 0, so a missing box still
        // has a volume.
        EXPECT_EQ(-1.0f, b.Minimum.X);
        EXPECT_EQ(-1.0f, b.Minimum.Z);
        EXPECT_EQ(1.0f, b.Maximum.Y);
    }
    {
        Reader r(cut);
        const video::SColorf c = r->readColorf();
        EXPECT_EQ(0.0f, c.r + c.g + c.b);
        // The preset colour is black but opaque: alpha starts at 1 while the other channels start
        // at 0.
        EXPECT_EQ(1.0f, c.a);
    }
    {
        // Three bytes cannot hold even the count, so there is no text to take and the target keeps
        // its old one. This differs from a stored empty string, which clears it.
        Reader r(cut);
        core::stringc s("kept");
        r->readString(s);
        EXPECT_STREQ("kept", s.c_str());
    }
    // Single-byte values would succeed on the three bytes used above, so their presets need a
    // stream with nothing in it.
    Reader empty(std::vector<u8>{});
    EXPECT_EQ(0, empty->readByte());
    EXPECT_FALSE(empty->readBool());
    EXPECT_EQ(0, empty->readInt());
    EXPECT_TRUE(empty->isEndOfFile());
}

// ---- strings ----------------------------------------------------------------

TEST(KestoStreamStrings, TheLimitJudgesTheStoredCount)
{
    // One over the limit: the target is kept and only the count is consumed,
    // so the next value is read from the bytes that follow it.
    {
        // The limit is 100 * 1024 * 1024 = 104857600, and this count is one more.
        Reader r(le32(104857601u) + le32(77));
        core::stringc s("kept");
        r->readString(s);
        EXPECT_STREQ("kept", s.c_str());
        EXPECT_EQ(4, r->position());
        EXPECT_EQ(77, r->readInt());
    }
    {
        // The count must be judged as unsigned. Read as signed it would be -1 and pass under the
        // limit, and adding one for the terminator would wrap to 0.
        Reader r(le32(0xffffffffu));
        core::stringc s("kept");
        r->readString(s);
        EXPECT_STREQ("kept", s.c_str());
        EXPECT_EQ(4, r->position());
    }
    // At the limit the string is read: the file holds only three of its
    // bytes, which are what it gets.
    {
        Reader r(le32(104857600u) + std::vector<u8>{'a', 'b', 'c'});
        core::stringc s("kept");
        r->readString(s);
        EXPECT_STREQ("abc", s.c_str());
        EXPECT_TRUE(r->isEndOfFile());
    }
}

TEST(KestoStreamStrings, AZeroByteEndsTheTextButNotTheReading)
{
    Reader r(le32(5) + std::vector<u8>{'a', 'b', 0, 'c', 'd'} + le32(9));
    core::stringc s;
    r->readString(s);
    EXPECT_STREQ("ab", s.c_str());
    EXPECT_EQ(2u, s.length());
    // The text ends after two characters, yet all five stored bytes must be consumed for the 9 to
    // be found.
    EXPECT_EQ(9, r->readInt());
}

// Short texts are read on the stack, long ones on the heap: on both sides of
// the boundary a string reads its text up to the first zero, whole or cut,
// with a block of exactly that size, one warning when cut, and the reading
// moving on past all its bytes.
TEST(KestoStreamStrings, ShortAndLongTextsReadAlikeWholeAndCut)
{
    for (u32 length : {0u, 1u, 254u, 255u, 256u, 257u, 600u}) {
        for (bool withZero : {false, true}) {
            // An empty text has no byte that could be replaced by a zero, and writing one would go
            // outside the vector.
            if (withZero && length == 0)
                continue;
            std::vector<u8> text(length);
            for (u32 i = 0; i < length; ++i)
                text[i] = static_cast<u8>('a' + i % 26);
            if (withZero)
                text[length / 2] = 0;
            // The trailing 9 shows where reading stands after the string; cuts that fall inside it
            // leave the string itself whole.
            const std::vector<u8> whole = le32(length) + text + le32(9);
            // Starts at 4 so that the count is always complete and each cut falls in the text or
            // behind it.
            for (u32 cut = 4; cut <= whole.size(); ++cut) {
                SCOPED_TRACE(testing::Message() << length << " " << withZero << " cut " << cut);
                test::RecordingLogger logger;
                Reader r(std::vector<u8>(whole.begin(), whole.begin() + cut));
                core::stringc s("previous");
                r->readString(s);
                // The number of text bytes that survive the cut. With length 255 and cut 104 it is
                // 100; once the cut lies behind the text it is the full length.
                const u32 got = cut - 4 < length ? cut - 4 : length;
                // May contain the zero byte; the comparison below stops there, just as the string
                // that was read must.
                const std::string expected(reinterpret_cast<const char*>(text.data()), got);
                EXPECT_STREQ(expected.c_str(), s.c_str());
                // One place more than the length, for the terminator. With a zero in the text this
                // is counted from the shortened length, so no room for the dropped part may
                // remain.
                EXPECT_EQ(s.length() + 1, s.getCapacity());
                // Counts the bytes present, not the characters kept, so a zero inside the text
                // makes no difference here.
                EXPECT_EQ(static_cast<s32>(4 + got), r->position());
                EXPECT_EQ(got < length ? 1u : 0u, logger.lines.size());
                if (cut == whole.size()) {
                    EXPECT_EQ(9, r->readInt());
                }
            }
        }
    }
}

// ---- what is reported -------------------------------------------------------

TEST(KestoStreamReports, BadLengthsAndCutStreamsAreLoggedAsWarnings)
{
    struct Case
    {
        const char* what;
        std::vector<u8> bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"negative length", chunkHeader(5, -1),
         "Scene stream chunk with a negative length, taken as empty: folder/doc"},
        {"length past the file", chunkHeader(5, 10) + le32(1),
         "Scene stream chunk runs past the end of the file, cut there: folder/doc"},
        {"string over the limit", le32(104857601u), "Scene stream string longer than 100 MiB, left out: folder/doc"},
        {"cut inside a value", std::vector<u8>{1, 2}, "Scene stream ends inside a value, keeping what was read: folder/doc"},
    };
    for (const Case& c : cases) {
        test::RecordingLogger logger;
        Reader r(c.bytes, "folder/doc");
        // The size picks the call: the two chunk cases hold at least a six-byte header, while the
        // string cases have four and two bytes and go to readString.
        if (c.bytes.size() >= 6) {
            r->readChunkHeader();
        } else {
            core::stringc s;
            r->readString(s);
        }
        ASSERT_EQ(1u, logger.lines.size()) << c.what;
        EXPECT_EQ(c.expected, logger.lines[0]) << c.what;
        EXPECT_EQ(ELL_WARNING, logger.levels[0]) << c.what;
    }

    // A stream cut early reports once, not once per value after the cut.
    test::RecordingLogger logger;
    Reader r(std::vector<u8>{1, 2, 3});
    // The first call meets the cut and reports it; the other nine find nothing left and must stay
    // silent.
    for (int i = 0; i < 10; ++i)
        r->readInt();
    EXPECT_EQ(1u, logger.lines.size());
}

TEST(KestoStreamReports, AWriteTheFileRefusesIsReportedOnce)
{
    // Takes the first `room` bytes, then nothing.
    class FullFile : public InMemoryWriteFile
    {
    public:
        explicit FullFile(size_t room) : room(room) {}
        s32 write(const void* buffer, s32 size) override
        {
            // Refuses a write that does not fit as a whole, storing no part of it. A smaller one
            // may still fit later, so the writer has to remember the failure itself and not go by
            // its last write.
            if (bytes.size() + static_cast<size_t>(size) > room)
                return 0;
            return InMemoryWriteFile::write(buffer, size);
        }
        size_t room;
    };
    // Room for nothing, for exactly the header of chunk 2, and for the header plus half of the
    // int, so the refusal comes at different points of the stream.
    for (size_t room : {size_t(0), size_t(6), size_t(8)}) {
        test::RecordingLogger logger;
        auto* file = new FullFile(room);
        {
            CKestoSerializer w(file);
            w.beginChunk(2);
            w.writeInt(1);
            w.writeCString("text");
            w.endChunk(2);
            EXPECT_TRUE(w.writeFailed()) << room;
        }
        // Counted after the writer is gone, so a second report made while it is destroyed would be
        // noticed too.
        ASSERT_EQ(1u, logger.lines.size()) << room;
        EXPECT_EQ("Could not write the scene stream: memory.bin", logger.lines[0]);
        EXPECT_EQ(ELL_ERROR, logger.levels[0]);
        file->releaseReference();
    }
}
