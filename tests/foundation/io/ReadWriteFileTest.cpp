/*
 * Checks how the file layer reads, seeks, writes, loads text and converts names, through its
 * factory functions. The objects are reference counted: a test releases what it created, and a
 * window holds its own reference on the file below it. A window keeps no position of its own but
 * works from the underlying file's, so the order of seeks and reads across objects matters. Disk
 * tests build their inputs in a scratch folder and compare the resulting bytes. The text and name
 * tests fix what happens to malformed input.
 */
#include "foundation/io/CLimitReadFile.h"
#include "foundation/io/CMemoryReadFile.h"
#include "foundation/io/CReadFile.h"
#include "foundation/io/CWriteFile.h"
#include "foundation/io/CZipReader.h"
#include "foundation/io/IReadFile.h"
#include "foundation/io/IWriteFile.h"
#include "foundation/io/ulxFileText.h"

#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::io;
namespace fs = std::filesystem;

namespace {

// Since 7 is odd, the values repeat only after 256 bytes, so a read that starts at the wrong
// offset gives different data. Byte 100 with seed 0 is 700 mod 256 = 188.
std::vector<u8> pattern(size_t n, u8 seed = 0)
{
    std::vector<u8> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<u8>(i * 7 + seed);
    return v;
}

// Copies by length, not up to a terminator, so a zero unit inside the string would show up in a
// comparison.
std::u16string units(const core::stringw& s)
{
    return std::u16string(s.c_str(), s.length());
}

} // namespace

// ---- windows ---------------------------------------------------------------

TEST(LimitReadFile, WindowOfTenAtOneHundred)
{
    const std::vector<u8> bytes = pattern(200);
    IReadFile* base = makeMemoryReadFile(bytes.data(), 200, "base", false);
    // A window starts wherever the underlying file stands when it is created, so this seek must
    // come first. Here window offset 0 is file offset 100.
    ASSERT_TRUE(base->seek(100));
    IReadFile* w = createLimitReadFile("archive", base, 10);
    base->releaseReference(); // the window keeps the file alive
    EXPECT_STREQ(w->fileName(), "archive");
    EXPECT_EQ(w->size(), 10);
    EXPECT_EQ(w->position(), 0);

    u8 got[20] = {};
    // The request for 20 is cut to the 10 bytes of the window, file bytes 100 to 109, although the
    // file has more.
    EXPECT_EQ(w->read(got, 20), 10);
    EXPECT_EQ(0, std::memcmp(got, bytes.data() + 100, 10));
    EXPECT_EQ(w->read(got, 20), 0);

    // The end is a valid position. An absolute seek past it is refused and leaves the position
    // alone.
    EXPECT_TRUE(w->seek(10));
    EXPECT_EQ(w->position(), 10);
    EXPECT_FALSE(w->seek(11));
    EXPECT_EQ(w->position(), 10);
    EXPECT_TRUE(w->seek(4));
    // A relative seek past the end is clamped instead of refused: 4 + 50 = 54 becomes 10.
    EXPECT_TRUE(w->seek(50, true));
    EXPECT_EQ(w->position(), 10);
    w->releaseReference();
}

// Seeks are the underlying file's, so a window must not be led outside itself
// by a negative offset either.
TEST(LimitReadFile, NothingBeforeTheWindowStartIsExposed)
{
    const std::vector<u8> bytes = pattern(200);
    IReadFile* base = makeMemoryReadFile(bytes.data(), 200, "base", false);
    base->seek(100);
    IReadFile* w = createLimitReadFile("w", base, 10);

    EXPECT_FALSE(w->seek(-1));
    EXPECT_EQ(w->position(), 0);
    ASSERT_TRUE(w->seek(2));
    // Backwards there is no clamping: 2 - 5 = -3 lies before the window, so the seek fails and the
    // position stays 2. Going back by exactly 2 is allowed.
    EXPECT_FALSE(w->seek(-5, true));
    EXPECT_EQ(w->position(), 2);
    EXPECT_TRUE(w->seek(-2, true));
    EXPECT_EQ(w->position(), 0);

    // Another user leaves the shared file before the window.
    base->seek(95);
    u8 got[8];
    // A marker value, so that a read that returns 0 but still writes into the buffer is noticed.
    std::memset(got, 0xEE, sizeof(got));
    // The shared file stands 5 bytes before the window start. The read must give nothing and must
    // not move the file.
    EXPECT_EQ(w->read(got, 8), 0);
    EXPECT_EQ(got[0], 0xEE);
    EXPECT_EQ(base->position(), 95);
    w->releaseReference();
    base->releaseReference();
}

// The declared size is reported as given, 10, even though only bytes 100 to 104 exist. Callers
// must therefore go by the count that read returns, here 5, and not by size.
TEST(LimitReadFile, DeclaredSizePastTheUnderlyingEnd)
{
    const std::vector<u8> bytes = pattern(105);
    IReadFile* base = makeMemoryReadFile(bytes.data(), 105, "base", false);
    base->seek(100);
    IReadFile* w = createLimitReadFile("w", base, 10);
    EXPECT_EQ(w->size(), 10);
    u8 got[20];
    EXPECT_EQ(w->read(got, 20), 5);
    w->releaseReference();
    base->releaseReference();
}

TEST(LimitReadFile, WindowsShareTheUnderlyingPosition)
{
    const std::vector<u8> bytes = pattern(100);
    IReadFile* base = makeMemoryReadFile(bytes.data(), 100, "base", false);
    base->seek(10);
    IReadFile* a = createLimitReadFile("a", base, 10);
    base->seek(50);
    IReadFile* b = createLimitReadFile("b", base, 10);
    u8 got[4];
    // Puts the shared file at offset 10. Seen from b, which starts at 50, that is position -40,
    // and b reads nothing from there.
    ASSERT_TRUE(a->seek(0));
    EXPECT_EQ(b->position(), 10 - 50);
    EXPECT_EQ(b->read(got, 4), 0);
    // A window has to seek again after another one has moved the file; this puts it back at offset
    // 50.
    ASSERT_TRUE(b->seek(0));
    EXPECT_EQ(b->read(got, 4), 4);
    EXPECT_EQ(got[0], bytes[50]);
    a->releaseReference();
    b->releaseReference();
    base->releaseReference();
}

// The window starts at 32 and claims INT32_MAX bytes, so start plus size does not fit in 32 signed
// bits. The arithmetic behind reads and seeks has to allow for that.
TEST(LimitReadFile, HugeSizesDoNotOverflow)
{
    const std::vector<u8> bytes = pattern(64);
    IReadFile* base = makeMemoryReadFile(bytes.data(), 64, "base", false);
    base->seek(32);
    IReadFile* w = createLimitReadFile("w", base, INT32_MAX);
    u8 got[64];
    // The buffer holds only 64 bytes, so this call relies on the read stopping at the 32 bytes
    // that are left in the file.
    EXPECT_EQ(w->read(got, INT32_MAX), 32);
    EXPECT_TRUE(w->seek(0));
    // Clamped to the window end, past the end of the memory file, which refuses.
    EXPECT_FALSE(w->seek(INT32_MAX, true));
    EXPECT_EQ(w->position(), 0);
    EXPECT_FALSE(w->seek(INT32_MAX));
    // Without an underlying file there is no window, and the factory returns null.
    EXPECT_EQ(createLimitReadFile("none", nullptr, 10), nullptr);
    w->releaseReference();
    base->releaseReference();
}

// ---- memory files ----------------------------------------------------------

TEST(MemoryReadFile, ReadsAndSeeksWithinItsLength)
{
    const std::vector<u8> bytes = pattern(8);
    IReadFile* f = makeMemoryReadFile(bytes.data(), 8, "mem", false);
    u8 got[8];
    EXPECT_EQ(f->read(got, 5), 5);
    // Only 3 of the 8 bytes are left, so this read is short and got[2] holds the last byte of the
    // file.
    EXPECT_EQ(f->read(got, 5), 3);
    EXPECT_EQ(got[2], bytes[7]);
    EXPECT_EQ(f->read(got, 5), 0);
    EXPECT_TRUE(f->seek(8));
    EXPECT_FALSE(f->seek(9));
    EXPECT_EQ(f->position(), 8);
    EXPECT_FALSE(f->seek(-1));
    EXPECT_TRUE(f->seek(-3, true));
    EXPECT_EQ(f->position(), 5);
    // 5 + 4 = 9 is past the end. A memory file refuses this, where a window would clamp a relative
    // seek.
    EXPECT_FALSE(f->seek(4, true));
    EXPECT_EQ(f->position(), 5);
    // A negative count reads nothing, and an oversized one is cut to the 3 bytes left after
    // position 5.
    EXPECT_EQ(f->read(got, -1), 0);
    EXPECT_EQ(f->read(got, INT32_MAX), 3);
    EXPECT_EQ(f->size(), 8);
    EXPECT_STREQ(f->fileName(), "mem");
    f->releaseReference();
}

TEST(MemoryReadFile, OwnsTheBlockWhenAsked)
{
    // Passing true below hands this block to the file, so the test must not delete it. The other
    // tests pass false because a vector owns their bytes.
    u8* block = new u8[16];
    std::memset(block, 3, 16);
    IReadFile* f = makeMemoryReadFile(block, 16, "owned", true);
    u8 got[16];
    EXPECT_EQ(f->read(got, 16), 16);
    f->releaseReference(); // frees the block (the leak checker watches)
}

// ---- disk files ------------------------------------------------------------

TEST(ReadFile, OpensReadsSeeksAndNamesDiskFiles)
{
    const fs::path dir = test::scratchFolder();
    const std::vector<u8> bytes = pattern(300);
    // "café.bin" in UTF-8
    const std::string name = (dir / "caf\xC3\xA9.bin").string();
    test::writeBytes(name, bytes);

    IReadFile* f = openReadFile(name.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size(), 300);
    EXPECT_STREQ(f->fileName(), name.c_str());
    // Cuts off the folder by its length in wide units, not bytes, so the check also holds if the
    // folder name is not ASCII.
    EXPECT_EQ(units(static_cast<CReadFile*>(f)->wideFileName()).substr(units(core::utf8ToWide(core::stringc(dir.string().c_str()))).size()),
              u"/caf\u00E9.bin");
    u8 got[100];
    EXPECT_TRUE(f->seek(250));
    EXPECT_EQ(f->read(got, 100), 50);
    EXPECT_EQ(got[0], bytes[250]);
    // The short read ended at 300, so going back 100 gives 200.
    EXPECT_TRUE(f->seek(-100, true));
    EXPECT_EQ(f->position(), 200);
    f->releaseReference();

    // The wide open finds the same file; its narrow name keeps low bytes.
    const core::stringw wide = core::utf8ToWide(core::stringc(name.c_str()));
    f = openReadFile(wide.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size(), 300);
    // U+00E9 becomes the single byte E9 here, which makes the last part 8 bytes long. Such a name
    // is no longer UTF-8 and cannot be used to open the file again.
    const std::string narrow = f->fileName();
    EXPECT_EQ(narrow.substr(narrow.size() - 8), std::string("caf\xE9.bin"));
    f->releaseReference();
}

TEST(ReadFile, FailedOpensGiveNull)
{
    const fs::path dir = test::scratchFolder();
    EXPECT_EQ(openReadFile(""), nullptr);
    EXPECT_EQ(openReadFile(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(openReadFile(u""), nullptr);
    EXPECT_EQ(openReadFile((dir / "missing.bin").string().c_str()), nullptr);
    EXPECT_EQ(openReadFile(dir.string().c_str()), nullptr); // a folder is no file

    // The factories turn a failed open into null, but the class itself can be constructed in a
    // closed state. Its calls must then fail quietly.
    CReadFile closed("");
    u8 b[4];
    EXPECT_FALSE(closed.isOpen());
    EXPECT_EQ(closed.read(b, 4), 0);
    EXPECT_FALSE(closed.seek(0));
}

// A published player: the executable, the embedded document and a 307-byte
// settings trailer at the end. The document is read through a window named
// "archive", and here it is a zip archive itself.
TEST(ReadFile, ExecutableWithEmbeddedDocumentAndTrailer)
{
    const fs::path dir = test::scratchFolder();
    const fs::path player = dir / "player.exe";
    // The running test binary serves as the player, which gives a real executable of realistic
    // size. The path exists on Linux only.
    fs::copy_file("/proc/self/exe", player);
    // Taken before anything is appended, because this size is also the offset where the document
    // begins.
    const s32 exeSize = static_cast<s32>(fs::file_size(player));
    const std::vector<u8> payload = test::fileBytes(fs::path(ULX_FIXTURES_DIR) / "archives" / "descriptor.zip");
    const std::vector<u8> trailer = pattern(307, 99);
    {
        std::vector<u8> all = test::fileBytes(player);
        all.insert(all.end(), payload.begin(), payload.end());
        all.insert(all.end(), trailer.begin(), trailer.end());
        test::writeBytes(player, all);
    }

    IReadFile* exe = openReadFile(player.string().c_str());
    ASSERT_NE(exe, nullptr);
    const s32 total = exe->size();
    ASSERT_EQ(total, exeSize + static_cast<s32>(payload.size()) + 307);
    // The trailer is located from the end of the file, so neither of the other two sizes is needed
    // to find it.
    ASSERT_TRUE(exe->seek(total - 307));
    std::vector<u8> readTrailer(307);
    ASSERT_EQ(exe->read(readTrailer.data(), 307), 307);
    EXPECT_EQ(readTrailer, trailer);

    ASSERT_TRUE(exe->seek(exeSize));
    IReadFile* archive = createLimitReadFile("archive", exe, static_cast<s32>(payload.size()));
    EXPECT_STREQ(archive->fileName(), "archive");
    EXPECT_EQ(test::readRest(archive), payload);

    // Reading the whole payload left the window at its end, so it is rewound before the zip reader
    // gets it.
    ASSERT_TRUE(archive->seek(0));
    CZipReader* zip = new CZipReader(archive, true, false);
    // The fixture tree spells this path Models/Sub/Deep.TXT, so the lookup has to ignore case.
    IReadFile* entry = zip->openFile("models/sub/deep.txt");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(test::readRest(entry),
              test::fileBytes(fs::path(ULX_FIXTURES_DIR) / "archives" / "tree" / "Models" / "Sub" / "Deep.TXT"));
    entry->releaseReference();
    zip->releaseReference();
    archive->releaseReference();
    exe->releaseReference();
}

TEST(WriteFile, CreatesTruncatesAndUpdates)
{
    const fs::path dir = test::scratchFolder();
    const std::string name = (dir / "out.bin").string();

    EXPECT_EQ(openWriteFile(name.c_str(), true), nullptr); // update needs an existing file
    EXPECT_EQ(openWriteFile(static_cast<const char*>(nullptr), false), nullptr);
    EXPECT_EQ(openWriteFile("", false), nullptr);

    const std::vector<u8> hundred = pattern(100);
    IWriteFile* w = openWriteFile(name.c_str(), false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->write(hundred.data(), 100), 100);
    EXPECT_EQ(w->position(), 100);
    w->releaseReference();

    const std::vector<u8> ten(10, 0xAB);
    // Opening for update keeps the contents and starts at 0: the first 10 bytes are replaced and
    // the other 90 stay.
    w = openWriteFile(name.c_str(), true);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->position(), 0);
    EXPECT_EQ(w->write(ten.data(), 10), 10);
    w->releaseReference();
    std::vector<u8> expected = hundred;
    std::fill(expected.begin(), expected.begin() + 10, 0xAB);
    EXPECT_EQ(test::fileBytes(name), expected);

    // Opening without update empties the file at once, even if nothing is written afterwards.
    w = openWriteFile(name.c_str(), false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->write(ten.data(), 0), 0);
    w->releaseReference();
    EXPECT_EQ(fs::file_size(name), 0u);
}

TEST(WriteFile, WideNamesBecomeUtf8)
{
    const fs::path dir = test::scratchFolder();
    const core::stringw wide = core::utf8ToWide(core::stringc((dir / "\xC3\xA9t\xC3\xA9.txt").string().c_str()));
    IWriteFile* w = openWriteFile(wide.c_str(), false);
    ASSERT_NE(w, nullptr);
    // A writer opened by a wide name reports it as UTF-8, unlike a reader, which keeps only the
    // low byte of each unit.
    EXPECT_EQ(std::string(w->fileName()), (dir / "\xC3\xA9t\xC3\xA9.txt").string());
    EXPECT_EQ(units(static_cast<CWriteFile*>(w)->wideFileName()), units(wide));
    w->write("x", 1);
    w->releaseReference();
    EXPECT_TRUE(fs::exists(dir / "\xC3\xA9t\xC3\xA9.txt"));
}

// ---- whole text files ------------------------------------------------------

TEST(ReadTextFile, MarksDecideTheEncoding)
{
    struct Case
    {
        const char* what;
        std::vector<u8> bytes;
        std::string text;
    };
    // The UTF-32 LE mark begins with the UTF-16 LE one, so the longer mark has to win. Wider units
    // keep their low byte: 0x0142 gives "B", while U+0100 gives zero and ends the text. A lone
    // last byte counts as a unit padded with zero.
    const Case cases[] = {
        {"utf-16 le", {0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}, "AB"},
        {"utf-16 be", {0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42}, "AB"},
        {"utf-8 mark", {0xEF, 0xBB, 0xBF, 0x41}, "A"},
        {"U+0100 ends the text", {0xFF, 0xFE, 0x00, 0x01, 0x41, 0x00}, ""},
        {"utf-32 le", {0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x42, 0x01, 0x00, 0x00}, "AB"},
        {"utf-32 be", {0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0x41}, "A"},
        {"plain", {'h', 'i', 0xE9}, "hi\xE9"},
        {"plain up to a zero", {'a', 0, 'b'}, "a"},
        {"only a mark", {0xFE, 0xFF}, ""},
        {"odd byte after a utf-16 mark", {0xFF, 0xFE, 0x41, 0x00, 0x42}, "AB"},
    };
    const fs::path dir = test::scratchFolder();
    for (const Case& c : cases) {
        const fs::path p = dir / "t.txt";
        test::writeBytes(p, c.bytes);
        // Starts non-empty, so the cases that expect no text prove that the output is really
        // replaced.
        core::stringc out("untouched");
        const core::stringw wide(p.string().c_str());
        EXPECT_TRUE(readTextFile(wide.c_str(), out)) << c.what;
        EXPECT_EQ(std::string(out.c_str(), out.length()), c.text) << c.what;
    }
}

// A file of zero bytes counts as a failure, whereas one holding only a mark succeeds with empty
// text.
TEST(ReadTextFile, MissingOrEmptyFilesLeaveTheOutput)
{
    const fs::path dir = test::scratchFolder();
    test::writeBytes(dir / "empty.txt", {});
    core::stringc out("kept");
    EXPECT_FALSE(readTextFile(core::stringw((dir / "empty.txt").string().c_str()).c_str(), out));
    EXPECT_FALSE(readTextFile(core::stringw((dir / "missing.txt").string().c_str()).c_str(), out));
    EXPECT_FALSE(readTextFile(nullptr, out));
    EXPECT_STREQ(out.c_str(), "kept");
}

// ---- UTF-8 names -----------------------------------------------------------

TEST(Utf8Names, LenientConversionsKeepWhatConverted)
{
    struct Case
    {
        const char* utf8;
        std::u16string wide;
    };
    // Conversion stops at the first invalid or incomplete sequence and keeps what came before it,
    // without reporting an error.
    const Case cases[] = {
        {"caf\xE9.txt", u"caf"},                    // Latin-1, not UTF-8
        {"caf\xC3\xA9.txt", u"caf\u00E9.txt"},     // eight units, the fourth U+00E9
        {"", u""},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},        // a surrogate pair
        {"ab\xE2\x82", u"ab"},                      // incomplete at the end
    };
    for (const Case& c : cases) {
        const core::stringw w = core::utf8ToWide(core::stringc(c.utf8));
        EXPECT_EQ(units(w), c.wide) << c.utf8;
    }
    EXPECT_EQ(core::utf8ToWide(core::stringc("caf\xC3\xA9.txt")).length(), 8u);

    EXPECT_STREQ(core::wideToUtf8(core::stringw(u"caf\u00E9")).c_str(), "caf\xC3\xA9");
    // The surrogate pair must be joined into one four-byte sequence, not written as two of three
    // bytes.
    EXPECT_STREQ(core::wideToUtf8(core::stringw(u"\u20AC\U0001F600")).c_str(), "\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_TRUE(core::wideToUtf8(core::stringw()).empty());
}

// A Latin-1 name converts only up to its first byte above 0x7F: the shorter
// name is a different file, which must be neither read nor overwritten.
TEST(ReadFile, NamesThatAreNotUtf8OpenNothing)
{
    const fs::path dir = test::scratchFolder();
    // This is the name that a partly converted "caf\xE9.txt" would lead to, so a careless open
    // would find it.
    test::writeBytes(dir / "caf", {'s', 'h', 'o', 'r', 't'});
    const std::string latin1 = (dir / "caf\xE9.txt").string();
    EXPECT_EQ(openReadFile(latin1.c_str()), nullptr);
    EXPECT_EQ(openWriteFile(latin1.c_str(), false), nullptr);
    // Unchanged contents show that the failed write open did not truncate the shorter file.
    EXPECT_EQ(test::fileBytes(dir / "caf"), std::vector<u8>({'s', 'h', 'o', 'r', 't'}));
}
