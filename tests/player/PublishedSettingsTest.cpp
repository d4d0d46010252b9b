/*
 * Checks how a player finds and reads the 307-byte settings trailer at the end of its own
 * executable, and how it opens the document that the trailer points to. ExecutableAt stands in for
 * the process services, so the player takes a fixture or a file built by the test for its
 * executable; it has to be in place before readPublishedSettings runs. That call fills the
 * settings and keeps the executable open, and openEmbeddedDocument then hands out windows onto
 * that open file. Each window is a reference that the caller gives back. Other tests use encode
 * and decode directly to pin down the byte offsets of the record.
 */
#include "player/CPlayer.h"

#include "foundation/io/FileTestSupport.h"
#include "platform/process/IProcessServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ulx;

namespace {

const std::string trailerFixtures = std::string(ULX_FIXTURES_DIR) + "/trailer/";

// The executable path the player sees, for the lifetime of the object.
class ExecutableAt : public os::IProcessServices
{
public:
    // Installs itself as the process services and remembers the ones it replaced. Declared before
    // the player in each test, it is destroyed after the player, so the path holds for the
    // player's whole life.
    explicit ExecutableAt(std::string path) : path(std::move(path)) { previous = os::setProcessServices(this); }
    // Puts back what was installed before; with several of these alive, they must go in the
    // reverse order of their making.
    ~ExecutableAt() override { os::setProcessServices(previous); }
    std::string executablePath() override { return path; }
    std::string temporaryFolder() override { return std::string(); }
    int runCommand(const char*) override { return -1; }

private:
    std::string path;
    os::IProcessServices* previous;
};

// The record as it would stand in a file, TRAILER_SIZE bytes long.
std::vector<u8> encoded(const SPublishedSettings& s)
{
    std::vector<u8> bytes(SPublishedSettings::TRAILER_SIZE);
    s.encode(bytes.data());
    return bytes;
}

// Reads four bytes with the lowest first, so 76 98 34 12 in hex gives 0x12349876. The top byte is
// widened to u32 before the shift, since a value of 0x80 or more shifted by 24 would not fit a
// signed int. The caller must leave four bytes from the offset on.
u32 wordAt(const std::vector<u8>& b, size_t offset)
{
    return b[offset] | (b[offset + 1] << 8) | (b[offset + 2] << 16) | (static_cast<u32>(b[offset + 3]) << 24);
}

// What each trailer fixture must read as. Fixtures: tests/fixtures/trailer.
struct TrailerCase
{
    const char* file;
    u32 magic;
    u32 documentOffset, documentSize;
    s32 width, height;
    u8 fullscreen;
    s8 driver;
    u8 stencil, vsync, depth, colour, antialias;
    u32 loadingColour;
    u8 flags;
    std::string text;
};

// The longest text that still has its closing zero inside the field. The changing letters make a
// cut or shifted text differ from the expected one; the last letter, at index 253, is t since 253
// % 26 is 19.
const std::string alphabet254 = [] {
    std::string s;
    for (int i = 0; i < 254; ++i)
        s += static_cast<char>('a' + i % 26);
    return s;
}();
// Fills the text field to its last byte and leaves no room for a zero. Capitals keep it distinct
// from the shorter text.
const std::string alphabet255 = [] {
    std::string s;
    for (int i = 0; i < 255; ++i)
        s += static_cast<char>('A' + i % 26);
    return s;
}();

class TrailerFixture : public ::testing::TestWithParam<TrailerCase>
{
};

TEST_P(TrailerFixture, ReadsAsExpected)
{
    const TrailerCase& c = GetParam();
    ExecutableAt executable(trailerFixtures + c.file);
    CPlayer player;
    player.readPublishedSettings();
    const SPublishedSettings& s = player.settings;
    ASSERT_NE(player.executableFile, nullptr) << "the executable stays open even without a trailer";
    EXPECT_EQ(s.magic, c.magic);
    EXPECT_EQ(s.isValid(), c.magic == SPublishedSettings::VALID_MAGIC);
    EXPECT_EQ(s.documentOffset, c.documentOffset);
    EXPECT_EQ(s.documentSize, c.documentSize);
    EXPECT_EQ(s.windowWidth, c.width);
    EXPECT_EQ(s.windowHeight, c.height);
    EXPECT_EQ(s.fullscreen, c.fullscreen);
    EXPECT_EQ(s.driverType, c.driver);
    EXPECT_EQ(s.stencilBuffer, c.stencil);
    EXPECT_EQ(s.verticalSync, c.vsync);
    EXPECT_EQ(s.depthBits, c.depth);
    EXPECT_EQ(s.colorBits, c.colour);
    EXPECT_EQ(s.antialiasing, c.antialias);
    EXPECT_EQ(s.loadingColor, c.loadingColour);
    EXPECT_EQ(s.flags, c.flags);
    EXPECT_EQ(std::string(s.loadingScreenText().c_str()), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TrailerFixture,
    ::testing::Values(
        TrailerCase{"valid.bin", 0x12349876, 64, 32, 800, 600, 1, 5, 1, 1, 24, 32, 1, 0xFF102030, 0, "Loading $PROGRESS$"},
        // Any other magic: the defaults, the magic as read.
        TrailerCase{"wrong_magic.bin", 0x76983412, 0, 0, 640, 480, 0, 4, 0, 0, 16, 16, 0, 0, 0, ""},
        // No trailer at all: nothing read, so the magic is still 0.
        TrailerCase{"short.bin", 0, 0, 0, 640, 480, 0, 4, 0, 0, 16, 16, 0, 0, 0, ""},
        TrailerCase{"flags.bin", 0x12349876, 64, 32, 800, 600, 1, 5, 1, 1, 24, 32, 1, 0xFF102030, 3, "Loading $PROGRESS$"},
        TrailerCase{"text254.bin", 0x12349876, 64, 32, 800, 600, 1, 5, 1, 1, 24, 32, 1, 0xFF102030, 0, alphabet254},
        // A text field without a zero ends at the field's end, not in the flags.
        TrailerCase{"text255.bin", 0x12349876, 64, 32, 800, 600, 1, 5, 1, 1, 24, 32, 1, 0xFF102030, 0, alphabet255},
        TrailerCase{"signed.bin", 0x12349876, 64, 32, -5, 600, 1, -1, 1, 1, 24, 32, 1, 0xFF102030, 0, "Loading $PROGRESS$"}),
    [](const ::testing::TestParamInfo<TrailerCase>& info) {
        // The name up to the dot, so wrong_magic.bin gives wrong_magic: GoogleTest takes only
        // letters, digits and underscores in these names.
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

TEST(PublishedSettings, DefaultsWriteOnlyTheirCells)
{
    SPublishedSettings s;
    // Fills the record with a pattern first, so that each byte setDefaults leaves alone still
    // reads 0xCD after encoding.
    std::memset(static_cast<void*>(&s), 0xCD, sizeof(s));
    s.setDefaults();
    const std::vector<u8> b = encoded(s);
    EXPECT_EQ(wordAt(b, 0), 0xCDCDCDCDu) << "magic untouched";
    EXPECT_EQ(wordAt(b, 4), 0u);
    EXPECT_EQ(wordAt(b, 8), 0u);
    EXPECT_EQ(wordAt(b, 12), 640u);
    EXPECT_EQ(wordAt(b, 16), 480u);
    EXPECT_EQ(wordAt(b, 20), 0xCDCDCDCDu) << "word at 20 untouched";
    // Lowest byte first this is 00 04 00 00: the 4 in byte 25 is the default driver type.
    EXPECT_EQ(wordAt(b, 24), 0x00000400u);
    // Bytes 28 and 29 hold 16 and 16, the default depth and color bits, byte 30 is 0 and byte 31
    // is 0xFF. The pattern would show as 0xCD, so all four are written.
    EXPECT_EQ(wordAt(b, 28), 0xFF001010u);
    EXPECT_EQ(wordAt(b, 32), 0u);
    // A zero in the first byte is enough to make the text empty, so the other 254 bytes of the
    // field keep what they had.
    EXPECT_EQ(b[36], 0);
    for (size_t i = 37; i < 291; ++i)
        ASSERT_EQ(b[i], 0xCD) << "text byte " << i << " untouched";
    for (size_t i = 291; i < 307; ++i)
        ASSERT_EQ(b[i], 0) << "byte " << i;
}

TEST(PublishedSettings, WrongMagicKeepsWhatTheDefaultsDoNotCover)
{
    ExecutableAt executable(trailerFixtures + "wrong_magic.bin");
    CPlayer player;
    player.readPublishedSettings();
    // Comes from the file: the defaults do not write the word at 20, so the value that was read
    // stays.
    EXPECT_EQ(player.settings.unused20, 0xDEADBEEFu);
    // The defaults end the text at its first byte only; what the file had after it is still there.
    EXPECT_EQ(std::string(player.settings.loadingText + 1), "tail kept");
    EXPECT_EQ(player.openEmbeddedDocument(), nullptr);
}

TEST(PublishedSettings, EncodeIsTheFileLayout)
{
    const std::vector<u8> file = test::fileBytes(trailerFixtures + "valid.bin");
    // 64 bytes of program, 32 of document and 307 of trailer, which puts the trailer at offset 96.
    ASSERT_EQ(file.size(), 403u);
    SPublishedSettings s;
    s.decode(file.data() + 96);
    EXPECT_EQ(encoded(s), std::vector<u8>(file.begin() + 96, file.end()));
    // The record is the trailer byte for byte in memory too.
    EXPECT_EQ(std::memcmp(&s, file.data() + 96, sizeof(s)), 0);
}

TEST(PublishedSettings, NoExecutableGivesDefaultsAndNoFile)
{
    // An empty path and a path to a file that does not exist must end the same way.
    for (const char* path : {"", "/nonexistent/quindlebox/player"}) {
        test::RecordingLogger logger;
        ExecutableAt executable(path);
        CPlayer player;
        player.readPublishedSettings();
        EXPECT_EQ(player.executableFile, nullptr) << path;
        EXPECT_EQ(player.settings.magic, 0u) << path;
        EXPECT_EQ(player.settings.driverType, 4) << path;
        EXPECT_EQ(player.openEmbeddedDocument(), nullptr) << path;
    }
}

TEST(EmbeddedDocument, EveryWindowStartsAtTheDocument)
{
    ExecutableAt executable(trailerFixtures + "valid.bin");
    const std::vector<u8> file = test::fileBytes(trailerFixtures + "valid.bin");
    // The fixture's trailer gives offset 64 and size 32, so the document ends at 96, right where
    // the trailer begins.
    const std::vector<u8> document(file.begin() + 64, file.begin() + 96);
    CPlayer player;
    player.readPublishedSettings();

    io::IReadFile* first = player.openEmbeddedDocument();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->fileName(), "archive");
    EXPECT_EQ(first->size(), 32);
    u8 head[10];
    // Moves the first window on by ten bytes, so a position shared between windows would show in
    // the second one.
    ASSERT_EQ(first->read(head, 10), 10);
    EXPECT_EQ(std::vector<u8>(head, head + 10), std::vector<u8>(document.begin(), document.begin() + 10));

    // A second window while the first is still open and part read.
    io::IReadFile* second = player.openEmbeddedDocument();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_STREQ(second->fileName(), "archive");
    EXPECT_EQ(second->position(), 0);
    EXPECT_EQ(test::readRest(second), document) << "exactly the document, not the trailer after it";
    first->releaseReference();
    second->releaseReference();

    // Both earlier windows are released by now; the player's own hold on the executable is what
    // lets a third one open.
    io::IReadFile* third = player.openEmbeddedDocument();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(test::readRest(third), document);
    third->releaseReference();
}

// Trailers made at test time for the document's position and size.
class DocumentPlacement : public ::testing::Test
{
protected:
    // Writes a program of 100 bytes, each equal to its own offset, followed by a valid trailer,
    // 407 bytes in all. No document is added: offset and size go into the trailer as given, even
    // where they point outside the file.
    std::string publish(u32 offset, u32 size)
    {
        SPublishedSettings s;
        // setDefaults leaves some bytes alone, the magic among them, so the record is cleared
        // first and the magic is set by hand afterwards.
        std::memset(static_cast<void*>(&s), 0, sizeof(s));
        s.setDefaults();
        s.magic = SPublishedSettings::VALID_MAGIC;
        s.documentOffset = offset;
        s.documentSize = size;
        std::vector<u8> bytes(100);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<u8>(i);
        const std::vector<u8> trailer = encoded(s);
        bytes.insert(bytes.end(), trailer.begin(), trailer.end());
        const auto path = test::scratchFolder() / "published";
        test::writeBytes(path, bytes);
        return path.string();
    }
};

TEST_F(DocumentPlacement, WindowPastTheEndReadsShort)
{
    ExecutableAt executable(publish(90, 1000));
    CPlayer player;
    player.readPublishedSettings();
    io::IReadFile* document = player.openEmbeddedDocument();
    ASSERT_NE(document, nullptr);
    // The window reports the size from the trailer, not the 317 bytes that can really be read from
    // offset 90 on.
    EXPECT_EQ(document->size(), 1000);
    const std::vector<u8> bytes = test::readRest(document);
    // Ten bytes of the program, then the trailer, then the file's end.
    ASSERT_EQ(bytes.size(), 10u + SPublishedSettings::TRAILER_SIZE);
    // Program bytes equal their offsets, so a 90 shows that the window starts at offset 90.
    EXPECT_EQ(bytes[0], 90);
    document->releaseReference();
}

TEST_F(DocumentPlacement, OutOfRangeOffsetOrSizeOpensNothing)
{
    // The limit is the largest s32, 0x7FFFFFFF. The first two cases break it with the offset or
    // the size alone. In the third each value fits, but their sum is 0x80000010. In the last the
    // sum wraps around in 32 bits to 0xFFFFFFFE.
    const struct {
        u32 offset, size;
    } cases[] = {{0x80000000u, 10}, {10, 0x80000000u}, {0x7FFFFFF0u, 0x20}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        // A new logger for each case, so the count below is for this one refusal and must be
        // exactly one line.
        test::RecordingLogger logger;
        ExecutableAt executable(publish(c.offset, c.size));
        CPlayer player;
        player.readPublishedSettings();
        // The magic has to be good here, or the null below would say nothing about offset and
        // size.
        ASSERT_TRUE(player.settings.isValid());
        EXPECT_EQ(player.openEmbeddedDocument(), nullptr) << c.offset << " " << c.size;
        EXPECT_EQ(logger.lines.size(), 1u) << c.offset << " " << c.size;
    }
}

TEST_F(DocumentPlacement, ReadingTwiceReopensAndKeepsOneFile)
{
    ExecutableAt executable(publish(0, 100));
    CPlayer player;
    player.readPublishedSettings();
    player.readPublishedSettings();
    ASSERT_NE(player.executableFile, nullptr);
    // A count of 1 means the player alone holds the file, with no reference left over from reading
    // twice.
    EXPECT_EQ(player.executableFile->getReferenceCount(), 1);
    io::IReadFile* document = player.openEmbeddedDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(player.executableFile->getReferenceCount(), 2) << "the window holds the executable";
    document->releaseReference();
}

} // namespace
