/*
 * Builds small pak archives in memory, some damaged on purpose, and checks which entries
 * CPakReader lists, finds and opens. makePak lays out the bytes from a list of PakEntry values,
 * and MemoryPak keeps those bytes alive together with the reader that works on them. Where
 * messages matter, a RecordingLogger is set up before the reader, so that lines logged during
 * construction are caught too. The last test turns to real files and uses CUnZipReader without an
 * archive file, in which case it serves names from a folder.
 */
#include "foundation/io/CPakReader.h"
#include "foundation/io/CReadFile.h"
#include "foundation/io/CUnZipReader.h"
#include "foundation/io/IReadFile.h"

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

struct PakEntry
{
    std::string name; // up to 56 bytes
    std::string data;
    s32 position = Default; // where the data was written
    s32 length = Default;   // the data's length
    // Marks a field as not set, so makePak fills in the true value. A plain -1 could not serve,
    // because the tests plant -1 as a damaged position or length.
    static constexpr s32 Default = INT32_MIN;
};

// Overwrites four bytes in place, low byte first, so the vector must already reach at + 4. The
// cast to unsigned comes before the shift to give negative values a fixed pattern: -64 becomes C0
// FF FF FF.
void put32(std::vector<u8>& v, size_t at, s32 value)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<u8>(static_cast<u32>(value) >> (8 * i));
}

// Header, the entries' data, then the directory; `directoryLength` -1 means
// 64 bytes per entry.
std::vector<u8> makePak(const std::vector<PakEntry>& entries, const char tag[4] = "PACK", s32 directoryLength = -1)
{
    // The header is only reserved here, as the directory's offset is not known until all data has
    // been added.
    std::vector<u8> pak(12, 0);
    std::memcpy(pak.data(), tag, 4);
    std::vector<s32> positions;
    for (const PakEntry& e : entries) {
        // Taken before the data is appended, so it is where the entry starts. For Sample the
        // positions are 12, 22 and 29, and the directory follows at 32.
        positions.push_back(static_cast<s32>(pak.size()));
        pak.insert(pak.end(), e.data.begin(), e.data.end());
    }
    const s32 directoryOffset = static_cast<s32>(pak.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        std::vector<u8> d(64, 0);
        // A name of 56 bytes fills its field completely and has no zero byte behind it.
        std::memcpy(d.data(), entries[i].name.data(), std::min<size_t>(56, entries[i].name.size()));
        put32(d, 56, entries[i].position != PakEntry::Default ? entries[i].position : positions[i]);
        put32(d, 60, entries[i].length != PakEntry::Default ? entries[i].length : static_cast<s32>(entries[i].data.size()));
        pak.insert(pak.end(), d.begin(), d.end());
    }
    put32(pak, 4, directoryOffset);
    // Any negative argument means the default, so a test that wants a negative length in the
    // header must patch the bytes afterwards.
    put32(pak, 8, directoryLength >= 0 ? directoryLength : static_cast<s32>(64 * entries.size()));
    return pak;
}

class MemoryPak
{
public:
    // The memory file is given the address of the member copy, not of the argument, which may be a
    // temporary. It is told not to own the bytes, so they must outlive the reader. The destructor
    // releases the reader before the members are destroyed.
    MemoryPak(const std::vector<u8>& data, bool ignoreCase, bool ignorePaths) : bytes(data)
    {
        IReadFile* file = makeMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), "test.pak", false);
        reader = new CPakReader(file, ignoreCase, ignorePaths);
        // Drops the test's own reference, leaving the reader to keep the file for as long as it
        // needs it.
        file->releaseReference();
    }
    ~MemoryPak() { reader->releaseReference(); }
    CPakReader* operator->() { return reader; }

    // Gives "<null>" for an entry that does not open, which keeps it apart from an entry that is
    // empty.
    std::string read(const char* name)
    {
        IReadFile* f = reader->openFile(name);
        if (!f)
            return "<null>";
        const std::vector<u8> got = test::readRest(f);
        f->releaseReference();
        return std::string(got.begin(), got.end());
    }

private:
    std::vector<u8> bytes;
    CPakReader* reader;
};

// Folders and mixed letter case are there so that the two ignore flags change what is found.
const std::vector<PakEntry> Sample = {
    {"Textures/Wall.PNG", "wall bytes"},
    {"readme.txt", "read me"},
    {"maps/e1m1.bsp", "map"},
};

} // namespace

TEST(PakReader, TagsThatAreAccepted)
{
    struct Case
    {
        const char* tag;
        u32 entries;
    };
    // The first two letters decide here: "PAxy" is read like "PACK", while a wrong letter in
    // either place gives an archive with no entries.
    for (const Case& c : {Case{"PACK", 3}, Case{"PAxy", 3}, Case{"PXCK", 0}, Case{"XACK", 0}}) {
        MemoryPak pak(makePak(Sample, c.tag), false, false);
        EXPECT_EQ(pak->entryCount(), c.entries) << c.tag;
    }
    const std::vector<u8> whole = makePak(Sample);
    // All three lengths are short of the 12-byte header. With 4 bytes the tag is complete, and
    // still nothing may be listed.
    for (size_t n : {0u, 4u, 11u}) {
        MemoryPak pak(std::vector<u8>(whole.begin(), whole.begin() + static_cast<long>(n)), false, false);
        EXPECT_EQ(pak->entryCount(), 0u) << n;
    }
}

TEST(PakReader, OpensEntriesAsNamedWindows)
{
    // With both flags set, the wrong folder and the other letter case still lead to
    // Textures/Wall.PNG. The opened file has the stored name in lower case, without its folder.
    MemoryPak pak(makePak(Sample), true, true);
    IReadFile* f = pak->openFile("OTHER\\WALL.png");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->fileName(), "wall.png");
    // The size is that of the entry, not of the whole pak, and reading must stop at its end, where
    // the data of readme.txt follows directly.
    EXPECT_EQ(f->size(), 10);
    EXPECT_EQ(test::readRest(f), std::vector<u8>({'w', 'a', 'l', 'l', ' ', 'b', 'y', 't', 'e', 's'}));
    f->releaseReference();
    EXPECT_EQ(pak.read("e1m1.bsp"), "map");
    EXPECT_EQ(pak.read("readme.txt"), "read me");
    EXPECT_EQ(pak->openFile("missing"), nullptr);

    MemoryPak exact(makePak(Sample), false, false);
    EXPECT_EQ(exact.read("Textures/Wall.PNG"), "wall bytes");
    EXPECT_EQ(exact->findFile("textures/wall.png"), -1);
    EXPECT_EQ(exact->findFile("Wall.PNG"), -1);
}

TEST(PakReader, DirectoryLengthAndNameEdges)
{
    const std::string longName(56, 'L');
    // The name of 56 letters has the position bytes right behind it, so the reader must stop at
    // the field's end. The third entry lies in the file but outside the 130 bytes given as the
    // directory's length.
    MemoryPak pak(makePak({{"a", "1"}, {longName, "2"}, {"c", "3"}}, "PACK", 130), false, false);
    EXPECT_EQ(pak->entryCount(), 2u); // 130 / 64, rounded down
    EXPECT_EQ(pak.read(longName.c_str()), "2");
    EXPECT_EQ(pak.read("c"), "<null>");
}

// The directory is checked against the file: only the entries that lie in
// the file are read, and entries pointing outside it are refused when opened.
TEST(PakReader, DamagedDirectoriesAndEntries)
{
    {
        test::RecordingLogger log;
        // The header claims 1000 entries, but from the directory's start at 32 only 192 bytes are
        // left, which is room for 3.
        MemoryPak pak(makePak(Sample, "PACK", 64 * 1000), false, false);
        EXPECT_EQ(pak->entryCount(), 3u);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0], "Pak directory runs past the end of the file: test.pak");
        EXPECT_EQ(pak.read("readme.txt"), "read me");
    }
    // One offset lies before the start of the file and the other far behind its end, so no entry
    // can be read from either.
    for (s32 offset : {-64, 1 << 30}) {
        std::vector<u8> bytes = makePak(Sample);
        put32(bytes, 4, offset);
        test::RecordingLogger log;
        MemoryPak pak(bytes, false, false);
        EXPECT_EQ(pak->entryCount(), 0u) << offset;
    }
    {
        std::vector<u8> bytes = makePak(Sample);
        put32(bytes, 8, -64);
        MemoryPak pak(bytes, false, false);
        EXPECT_EQ(pak->entryCount(), 0u);
    }
    struct Case
    {
        s32 position, length;
    };
    // The last pair is there for overflow: 0x7FFFFFF0 + 0x20 is 0x80000010, which turns negative
    // in 32 signed bits and would slip past a check that simply adds the two.
    for (const Case& c : {Case{-1, 4}, Case{12, -1}, Case{12, 1 << 30}, Case{0x7FFFFFF0, 0x20}}) {
        std::vector<PakEntry> entries = Sample;
        entries[1].position = c.position;
        entries[1].length = c.length;
        test::RecordingLogger log;
        MemoryPak pak(makePak(entries), false, false);
        EXPECT_EQ(pak.read("readme.txt"), "<null>") << c.position << " " << c.length;
        // One line for one failed opening means that the bad entry is reported when it is opened,
        // and not also when the directory is read.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0], "Pak entry runs past the end of the file: readme.txt");
        // A damaged entry must not affect its neighbours.
        EXPECT_EQ(pak.read("maps/e1m1.bsp"), "map");
    }
}

TEST(FolderArchive, OpensNamesBelowItsFolder)
{
    const fs::path dir = test::scratchFolder();
    fs::create_directories(dir / "media" / "Sub");
    test::writeBytes(dir / "media" / "x.txt", {'x'});
    test::writeBytes(dir / "media" / "Sub" / "Deep.txt", {'d'});
    const std::string folder = (dir / "media").string();

    test::RecordingLogger log;
    CUnZipReader* archive = new CUnZipReader(nullptr, folder.c_str(), true, true);
    EXPECT_STREQ(archive->baseFolder().c_str(), (folder + "/").c_str());

    IReadFile* f = archive->openFile("x.txt");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->fileName(), "x.txt");
    const core::stringw& wide = static_cast<CReadFile*>(f)->wideFileName();
    // The wide name holds the full path, while fileName gives just the name asked for. The 6 is
    // the slash and "x.txt", and the sum counts one UTF-16 unit for each byte of the folder's
    // path.
    EXPECT_EQ(std::u16string(wide.c_str(), wide.length()).size(), folder.size() + 6);
    EXPECT_EQ(test::readRest(f), std::vector<u8>{'x'});
    f->releaseReference();

    // Names are used as asked; the Windows-style lookup finds other cases.
    f = archive->openFile("sub\\DEEP.TXT");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->fileName(), "sub\\DEEP.TXT");
    f->releaseReference();

    // For a folder the result 1 only says that the file exists and is no index. Deep.txt lies in
    // Sub and is not found by its bare name, although the ignore-paths flag is set.
    EXPECT_EQ(archive->findFile("x.txt"), 1);
    EXPECT_EQ(archive->findFile("deep.txt"), -1); // no path rule applies
    EXPECT_EQ(archive->openFile("missing.txt"), nullptr);
    EXPECT_EQ(archive->openFile(nullptr), nullptr);
    // Missing and null names are ordinary answers here and leave no message.
    EXPECT_TRUE(log.lines.empty());
    archive->releaseReference();

    CUnZipReader* slashed = new CUnZipReader(nullptr, (folder + "/").c_str(), false, false);
    // A slash is added even when the folder already ends in one. The lookup below still works,
    // since the system treats repeated slashes as one.
    EXPECT_STREQ(slashed->baseFolder().c_str(), (folder + "//").c_str());
    EXPECT_EQ(slashed->findFile("x.txt"), 1);
    slashed->releaseReference();
}
