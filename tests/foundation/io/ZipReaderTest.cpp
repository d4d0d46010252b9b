#include "foundation/core/heapsort.h"
#include "foundation/io/CMemoryReadFile.h"
#include "foundation/io/CZipReader.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/io/ulxArchiveNames.h"

#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace ulx;
using namespace ulx::io;
namespace fs = std::filesystem;

namespace {

const fs::path Archives = fs::path(ULX_FIXTURES_DIR) / "archives";
const char* const TreeNames[] = {"Textures/Wall.PNG", "readme.txt", "Models/Sub/Deep.TXT", "mixed/CaSe.Txt",
                                 "empty.txt"};

std::vector<u8> treeBytes(const std::string& name)
{
    return test::fileBytes(Archives / "tree" / name);
}

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string baseName(const std::string& s)
{
    const size_t slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

// A zip reader over bytes held in memory.
class MemoryZip
{
public:
    MemoryZip(const std::vector<u8>& data, bool ignoreCase, bool ignorePaths) : bytes(data)
    {
        IReadFile* file = makeMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), "test.zip", false);
        reader = new CZipReader(file, ignoreCase, ignorePaths);
        file->releaseReference();
    }
    ~MemoryZip() { reader->releaseReference(); }
    CZipReader* operator->() { return reader; }

    // The whole entry, or nothing when it does not open.
    bool read(const char* name, std::vector<u8>& out)
    {
        IReadFile* f = reader->openFile(name);
        if (!f)
            return false;
        out = test::readRest(f);
        f->releaseReference();
        return true;
    }

private:
    std::vector<u8> bytes;
    CZipReader* reader;
};

// Offset of the local header of the entry with this name.
size_t localHeader(const std::vector<u8>& zip, const std::string& name)
{
    for (size_t p = 0; p + 30 <= zip.size();) {
        if (!(zip[p] == 'P' && zip[p + 1] == 'K' && zip[p + 2] == 3 && zip[p + 3] == 4))
            break;
        const size_t nlen = zip[p + 26] | (zip[p + 27] << 8);
        const size_t xlen = zip[p + 28] | (zip[p + 29] << 8);
        const size_t csize = zip[p + 18] | (zip[p + 19] << 8) | (zip[p + 20] << 16) | (size_t(zip[p + 21]) << 24);
        if (std::string(zip.begin() + p + 30, zip.begin() + p + 30 + nlen) == name)
            return p;
        p += 30 + nlen + xlen + csize;
    }
    ADD_FAILURE() << "no local header for " << name;
    return 0;
}

void put32(std::vector<u8>& v, size_t at, u32 value)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<u8>(value >> (8 * i));
}

void append16(std::vector<u8>& v, u32 x)
{
    v.push_back(static_cast<u8>(x));
    v.push_back(static_cast<u8>(x >> 8));
}

void append32(std::vector<u8>& v, u32 x)
{
    append16(v, x & 0xFFFF);
    append16(v, x >> 16);
}

// A stored entry with only a local header.
void appendStored(std::vector<u8>& zip, const std::string& name, const std::string& data)
{
    append32(zip, 0x04034B50);
    append16(zip, 10);
    append16(zip, 0);
    append16(zip, 0);
    append32(zip, 0);
    append32(zip, 0);
    append32(zip, static_cast<u32>(data.size()));
    append32(zip, static_cast<u32>(data.size()));
    append16(zip, static_cast<u32>(name.size()));
    append16(zip, 0);
    zip.insert(zip.end(), name.begin(), name.end());
    zip.insert(zip.end(), data.begin(), data.end());
}

} // namespace

// Every archive zip made (stored, deflated, with extra fields, with data
// descriptors written by -fd and into a pipe) gives back the tree byte for
// byte, under every combination of the two flags.
TEST(ZipReader, EveryEntryOfEveryArchiveEqualsTheTree)
{
    for (const char* archive : {"stored.zip", "plain.zip", "descriptor.zip", "descriptor_stored.zip", "pipe.zip"}) {
        for (int flags = 0; flags < 4; ++flags) {
            const bool ignoreCase = flags & 1, ignorePaths = flags & 2;
            MemoryZip zip(test::fileBytes(Archives / archive), ignoreCase, ignorePaths);
            EXPECT_EQ(zip->entryCount(), 5u) << archive;
            for (const std::string name : TreeNames) {
                std::string asked = ignorePaths ? "elsewhere/" + baseName(name) : name;
                if (ignoreCase)
                    asked = lower(asked);
                std::vector<u8> got;
                ASSERT_TRUE(zip.read(asked.c_str(), got)) << archive << " " << asked << " flags " << flags;
                EXPECT_EQ(got, treeBytes(name)) << archive << " " << asked;
            }
        }
    }
}

// Stored entries are windows named by the lookup name; deflated entries are
// memory files named by the stored (case-folded) name.
TEST(ZipReader, NamesAndSizesOfOpenedEntries)
{
    MemoryZip zip(test::fileBytes(Archives / "plain.zip"), true, true);
    IReadFile* stored = zip->openFile("readme.txt");
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored->fileName(), "readme.txt");
    EXPECT_EQ(stored->size(), 16);
    EXPECT_EQ(dynamic_cast<CMemoryReadFile*>(stored), nullptr);
    stored->releaseReference();

    IReadFile* deflated = zip->openFile("DEEP.txt");
    ASSERT_NE(deflated, nullptr);
    EXPECT_STREQ(deflated->fileName(), "models/sub/deep.txt");
    EXPECT_EQ(deflated->size(), static_cast<s32>(treeBytes("Models/Sub/Deep.TXT").size()));
    EXPECT_NE(dynamic_cast<CMemoryReadFile*>(deflated), nullptr);
    deflated->releaseReference();

    const SZipFileEntry& e = zip->entry(static_cast<u32>(zip->findFile("deep.txt")));
    EXPECT_STREQ(e.storedName.c_str(), "models/sub/deep.txt");
    EXPECT_STREQ(e.folderPart.c_str(), "models/sub/");
    EXPECT_STREQ(e.lookupName.c_str(), "deep.txt");
}

TEST(ZipReader, CaseAndPathRulesOfLookup)
{
    struct Case
    {
        bool ignoreCase, ignorePaths;
        const char* asked;
        const char* found; // stored name of the entry found, or null
    };
    const Case cases[] = {
        {true, true, "wall.png", "textures/wall.png"},
        {true, true, "WALL.PNG", "textures/wall.png"},
        {true, true, "other/Wall.png", "textures/wall.png"},
        {true, true, "readme.txt", "readme.txt"},
        {false, false, "Textures/Wall.PNG", "Textures/Wall.PNG"},
        {false, false, "textures/wall.png", nullptr},
        {false, false, "Wall.PNG", nullptr},
        {false, true, "Models\\Sub\\Deep.TXT", "Models/Sub/Deep.TXT"},
        {false, false, "Models\\Sub\\Deep.TXT", nullptr},
        {false, true, "deep.txt", nullptr},
        {true, false, "MODELS/SUB/DEEP.TXT", "models/sub/deep.txt"},
        {true, true, "", nullptr},
    };
    for (const Case& c : cases) {
        MemoryZip zip(test::fileBytes(Archives / "plain.zip"), c.ignoreCase, c.ignorePaths);
        const s32 index = zip->findFile(c.asked);
        if (!c.found) {
            EXPECT_EQ(index, -1) << c.asked;
            EXPECT_EQ(zip->openFile(c.asked), nullptr) << c.asked;
        } else {
            ASSERT_NE(index, -1) << c.asked;
            EXPECT_STREQ(zip->entry(static_cast<u32>(index)).storedName.c_str(), c.found) << c.asked;
        }
    }
}

TEST(ZipReader, WhatIsNoZipHasNoEntries)
{
    for (const std::vector<u8>& bytes : std::vector<std::vector<u8>>{
             {}, {'P', 'K'}, {'P', 'K', 3, 5, 0, 0, 0, 0}, {'P', 'K', 3, 4, 1, 2, 3}, std::vector<u8>(100, 0)}) {
        MemoryZip zip(bytes, false, false);
        EXPECT_EQ(zip->entryCount(), 0u);
    }
    CZipReader* none = new CZipReader(nullptr, false, false);
    EXPECT_EQ(none->openFile("x"), nullptr);
    none->releaseReference();
}

TEST(ZipReader, UnsupportedMethodIsRefusedAndTheRestOpens)
{
    test::RecordingLogger log;
    MemoryZip zip(test::fileBytes(Archives / "method12.zip"), false, false);
    EXPECT_EQ(zip->openFile("readme.txt"), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "file has unsupported compression method.: readme.txt");
    EXPECT_EQ(log.levels[0], ELL_ERROR);
    for (const char* other : {"Textures/Wall.PNG", "Models/Sub/Deep.TXT", "mixed/CaSe.Txt"}) {
        std::vector<u8> got;
        ASSERT_TRUE(zip.read(other, got)) << other;
        EXPECT_EQ(got, treeBytes(other));
    }
}

// A cut archive keeps the entries before the cut; the one running past the
// end is refused when opened, never handed out short.
TEST(ZipReader, TruncatedArchive)
{
    test::RecordingLogger log;
    MemoryZip zip(test::fileBytes(Archives / "truncated.zip"), false, false);
    EXPECT_EQ(zip->entryCount(), 3u);
    EXPECT_EQ(zip->openFile("Models/Sub/Deep.TXT"), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Error decompressing: Models/Sub/Deep.TXT");
    std::vector<u8> got;
    ASSERT_TRUE(zip.read("readme.txt", got));
    EXPECT_EQ(got, treeBytes("readme.txt"));
    ASSERT_TRUE(zip.read("Textures/Wall.PNG", got));
    EXPECT_EQ(got, treeBytes("Textures/Wall.PNG"));
}

// Lying headers: each damaged entry logs "Error decompressing" and gives null,
// while every other entry still opens.
TEST(ZipReader, DamagedHeadersAreRefusedWhenOpened)
{
    const std::vector<u8> plain = test::fileBytes(Archives / "plain.zip");
    const std::vector<u8> stored = test::fileBytes(Archives / "stored.zip");
    const u32 deepSize = static_cast<u32>(treeBytes("Models/Sub/Deep.TXT").size());
    struct Case
    {
        const char* what;
        const std::vector<u8>* archive;
        const char* entry;
        size_t field; // offset in the local header
        u32 value;
        bool laterEntriesSurvive;
    };
    const Case cases[] = {
        {"zip bomb: absurd uncompressed size", &plain, "Models/Sub/Deep.TXT", 22, 0x7FFFFFF0u, true},
        {"uncompressed size beyond the deflate ratio", &plain, "Models/Sub/Deep.TXT", 22, 8000000u, true},
        {"negative uncompressed size", &plain, "Models/Sub/Deep.TXT", 22, 0xFFFFFFFEu, true},
        {"inflate yields fewer bytes than declared", &plain, "Models/Sub/Deep.TXT", 22, deepSize + 1, true},
        {"inflate does not reach the stream end", &plain, "Models/Sub/Deep.TXT", 22, deepSize - 1, true},
        {"negative compressed size", &plain, "Models/Sub/Deep.TXT", 18, 0xFFFFFF00u, false},
        {"compressed size past the end", &plain, "Models/Sub/Deep.TXT", 18, 0x00100000u, false},
        {"stored window larger than its data", &stored, "readme.txt", 22, 1000u, true},
        {"stored window past the end", &stored, "empty.txt", 22, 5000u, true},
    };
    for (const Case& c : cases) {
        std::vector<u8> bytes = *c.archive;
        put32(bytes, localHeader(bytes, c.entry) + c.field, c.value);
        test::RecordingLogger log;
        MemoryZip zip(bytes, false, false);
        EXPECT_EQ(zip->openFile(c.entry), nullptr) << c.what;
        ASSERT_EQ(log.lines.size(), 1u) << c.what;
        EXPECT_EQ(log.lines[0], std::string("Error decompressing: ") + c.entry) << c.what;
        bool reachedDamaged = false;
        for (const std::string name : TreeNames) {
            if (name == c.entry) {
                reachedDamaged = true;
                continue;
            }
            std::vector<u8> got;
            const bool opened = zip.read(name.c_str(), got);
            if (!reachedDamaged || c.laterEntriesSurvive) {
                ASSERT_TRUE(opened) << c.what << ": " << name;
                EXPECT_EQ(got, treeBytes(name)) << c.what << ": " << name;
            }
        }
    }
}

TEST(ZipReader, CorruptDeflateDataIsRefused)
{
    std::vector<u8> bytes = test::fileBytes(Archives / "plain.zip");
    const size_t h = localHeader(bytes, "Models/Sub/Deep.TXT");
    const size_t data = h + 30 + 19 + (bytes[h + 28] | (bytes[h + 29] << 8));
    for (size_t i = 0; i < 40; ++i)
        bytes[data + 100 + i] ^= 0x5A;
    test::RecordingLogger log;
    MemoryZip zip(bytes, false, false);
    EXPECT_EQ(zip->openFile("Models/Sub/Deep.TXT"), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Error decompressing: Models/Sub/Deep.TXT");
}

// A data-descriptor entry whose sizes cannot be found (no central directory)
// is refused rather than read with the zero sizes of its local header.
TEST(ZipReader, DescriptorEntryWithoutCentralDirectory)
{
    std::vector<u8> bytes = test::fileBytes(Archives / "descriptor.zip");
    bytes.resize(200); // inside the first entry's data
    test::RecordingLogger log;
    MemoryZip zip(bytes, false, false);
    EXPECT_EQ(zip->openFile("Textures/Wall.PNG"), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Error decompressing: Textures/Wall.PNG");
}

TEST(ZipReader, NamesOverTheLimitAreRefusedAndTheScanGoesOn)
{
    std::vector<u8> bytes;
    const std::string longName = std::string(1100, 'n');
    appendStored(bytes, "before.txt", "one");
    appendStored(bytes, longName, "two");
    appendStored(bytes, "after.txt", "three");
    test::RecordingLogger log;
    MemoryZip zip(bytes, false, false);
    EXPECT_EQ(zip->entryCount(), 3u);
    EXPECT_EQ(zip->openFile(longName.substr(0, 1023).c_str()), nullptr);
    EXPECT_EQ(zip->openFile(longName.c_str()), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].substr(0, 21), "Error decompressing: ");
    std::vector<u8> got;
    ASSERT_TRUE(zip.read("after.txt", got));
    EXPECT_EQ(std::string(got.begin(), got.end()), "three");
    ASSERT_TRUE(zip.read("before.txt", got));
    EXPECT_EQ(std::string(got.begin(), got.end()), "one");
}

// Windows share the archive's position: each open seeks, so a caller that
// seeks before reading gets the right bytes, and a window outlives the archive.
TEST(ZipReader, StoredWindowsShareTheArchiveFile)
{
    std::vector<u8> bytes = test::fileBytes(Archives / "stored.zip");
    IReadFile* file = makeMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), "stored.zip", false);
    CZipReader* zip = new CZipReader(file, false, false);
    file->releaseReference();

    IReadFile* a = zip->openFile("readme.txt");
    IReadFile* b = zip->openFile("mixed/CaSe.Txt");
    ASSERT_TRUE(a && b);
    zip->releaseReference();

    u8 buf[64];
    EXPECT_EQ(a->read(buf, 64), 0); // the archive stands in b now, outside a
    ASSERT_TRUE(a->seek(0));
    EXPECT_EQ(test::readRest(a), treeBytes("readme.txt"));
    ASSERT_TRUE(b->seek(0));
    EXPECT_EQ(test::readRest(b), treeBytes("mixed/CaSe.Txt"));
    a->releaseReference();
    b->releaseReference();
}

// A zip scanned from the middle of a larger file, its offsets counted from its
// own start: each data-descriptor entry takes the sizes of its own central
// record, also when its offset inside the zip equals another entry's place in
// the file.
TEST(ZipReader, DescriptorArchiveBehindOtherBytes)
{
    for (const char* archive : {"descriptor.zip", "descriptor_stored.zip"}) {
        const std::vector<u8> zipBytes = test::fileBytes(Archives / archive);
        // The second local header; its sizes are in the descriptor, so it is
        // found by its name.
        const std::string second = std::string("PK\x03\x04");
        const std::string text(zipBytes.begin(), zipBytes.end());
        const size_t lead = text.find(second, 4);
        ASSERT_NE(lead, std::string::npos);
        ASSERT_EQ(text.compare(lead + 30, std::strlen(TreeNames[1]), TreeNames[1]), 0);
        std::vector<u8> bytes(lead, 'x');
        bytes.insert(bytes.end(), zipBytes.begin(), zipBytes.end());
        IReadFile* file = makeMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), "lead.bin", false);
        ASSERT_TRUE(file->seek(static_cast<s32>(lead)));
        CZipReader* zip = new CZipReader(file, false, false);
        file->releaseReference();
        EXPECT_EQ(zip->entryCount(), 5u) << archive;
        for (const char* name : TreeNames) {
            IReadFile* entry = zip->openFile(name);
            ASSERT_NE(entry, nullptr) << archive << " " << name;
            EXPECT_EQ(test::readRest(entry), treeBytes(name)) << archive << " " << name;
            entry->releaseReference();
        }
        zip->releaseReference();
    }
}

namespace {

// Archives the zip command writes with Zip64 local headers: whenever it
// cannot know a size in advance (input from a pipe) and when forced by -fz.
// The entry read from the pipe is named "-".
const char* const Zip64Script = R"(set -e
printf 'Read me first.\r\n' > readme.txt
seq 1 3000 > deep.txt
printf 'hello\n' > hello.txt
: > empty.txt
printf 'hello\n' | zip -q -0 piped_stored.zip -
seq 1 3000 | zip -q piped_deflated.zip -
for n in readme.txt deep.txt empty.txt hello.txt; do
  zip -q -fz piped_forced.zip - < $n
  printf '@ -\n@=%s\n' $n | zipnote -w piped_forced.zip
done
zip -q -fz forced_files.zip readme.txt deep.txt empty.txt hello.txt
seq 1 700 | zip -q mixed.zip readme.txt - deep.txt hello.txt
seq 1 50 | zip -q - readme.txt - deep.txt | cat > streamed.zip
)";

struct Zip64Archive
{
    const char* name;
    u32 entries;
};

const Zip64Archive Zip64Archives[] = {
    {"piped_stored.zip", 1},  {"piped_deflated.zip", 1}, {"piped_forced.zip", 4},
    {"forced_files.zip", 4},  {"mixed.zip", 4},          {"streamed.zip", 3},
};

bool haveZipTools()
{
    return std::system("zip -v > /dev/null 2>&1") == 0 && std::system("unzip -v > /dev/null 2>&1") == 0 &&
           std::system("command -v zipnote > /dev/null 2>&1") == 0;
}

// Makes the archives above in `dir`.
bool makeZip64Archives(const fs::path& dir)
{
    const fs::path script = dir / "make.sh";
    test::writeBytes(script, std::vector<u8>(Zip64Script, Zip64Script + std::strlen(Zip64Script)));
    return std::system(("cd '" + dir.string() + "' && sh make.sh > /dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> unzipNames(const fs::path& archive)
{
    const fs::path list = archive.string() + ".names";
    if (std::system(("unzip -Z1 '" + archive.string() + "' > '" + list.string() + "'").c_str()) != 0)
        return {};
    const std::vector<u8> bytes = test::fileBytes(list);
    std::vector<std::string> names;
    std::string line;
    for (const u8 c : bytes) {
        if (c == '\n') {
            names.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    return names;
}

std::vector<u8> unzipBytes(const fs::path& archive, const std::string& name)
{
    const fs::path out = archive.string() + ".entry";
    EXPECT_EQ(std::system(("unzip -p '" + archive.string() + "' '" + name + "' > '" + out.string() + "'").c_str()), 0)
        << archive << " " << name;
    return test::fileBytes(out);
}

u64 leAt(const std::vector<u8>& v, size_t at, int bytes)
{
    u64 x = 0;
    for (int i = bytes - 1; i >= 0; --i)
        x = (x << 8) | v[at + i];
    return x;
}

// Offsets of the Zip64 fields in the local headers of an archive without
// data descriptors, found by walking the headers with their real sizes.
std::vector<size_t> localZip64Fields(const std::vector<u8>& zip)
{
    std::vector<size_t> fields;
    for (size_t p = 0; p + 30 <= zip.size() && zip[p] == 'P' && zip[p + 1] == 'K' && zip[p + 2] == 3 &&
                       zip[p + 3] == 4;) {
        const size_t nlen = zip[p + 26] | (zip[p + 27] << 8);
        const size_t xlen = zip[p + 28] | (zip[p + 29] << 8);
        const bool usizeMarked = leAt(zip, p + 22, 4) == 0xFFFFFFFFu;
        u64 csize = leAt(zip, p + 18, 4);
        for (size_t x = p + 30 + nlen; x + 4 <= p + 30 + nlen + xlen;) {
            const size_t id = zip[x] | (zip[x + 1] << 8), len = zip[x + 2] | (zip[x + 3] << 8);
            if (id == 1) {
                fields.push_back(x);
                if (csize == 0xFFFFFFFFu)
                    csize = leAt(zip, x + 4 + (usizeMarked ? 8 : 0), 8);
            }
            x += 4 + len;
        }
        p += 30 + nlen + xlen + csize;
    }
    return fields;
}

void appendLocal(std::vector<u8>& zip, const std::string& name, u32 compressedSize, u32 uncompressedSize,
                 const std::vector<u8>& extra, const std::string& data, u16 declaredExtraLength)
{
    append32(zip, 0x04034B50);
    append16(zip, 45);
    append16(zip, 0);
    append16(zip, 0);
    append32(zip, 0);
    append32(zip, 0);
    append32(zip, compressedSize);
    append32(zip, uncompressedSize);
    append16(zip, static_cast<u32>(name.size()));
    append16(zip, declaredExtraLength);
    zip.insert(zip.end(), name.begin(), name.end());
    zip.insert(zip.end(), extra.begin(), extra.end());
    zip.insert(zip.end(), data.begin(), data.end());
}

// A Zip64 extra field declaring `length` bytes and holding these values.
std::vector<u8> zip64Field(u32 length, std::initializer_list<u64> values)
{
    std::vector<u8> v;
    append16(v, 1);
    append16(v, length);
    for (const u64 x : values) {
        append32(v, static_cast<u32>(x));
        append32(v, static_cast<u32>(x >> 32));
    }
    return v;
}

} // namespace

// Every entry of every archive zip writes with Zip64 local headers opens with
// unzip's bytes, and the entries after a Zip64 one are listed.
TEST(ZipReader, Zip64LocalHeadersWrittenByZipOpen)
{
    if (!haveZipTools())
        GTEST_SKIP() << "zip, unzip and zipnote are needed";
    const fs::path dir = test::scratchFolder();
    ASSERT_TRUE(makeZip64Archives(dir));
    for (const Zip64Archive& a : Zip64Archives) {
        const std::vector<std::string> names = unzipNames(dir / a.name);
        ASSERT_EQ(names.size(), a.entries) << a.name;
        test::RecordingLogger log;
        MemoryZip zip(test::fileBytes(dir / a.name), false, false);
        EXPECT_EQ(zip->entryCount(), a.entries) << a.name;
        for (const std::string& name : names) {
            std::vector<u8> got;
            ASSERT_TRUE(zip.read(name.c_str(), got)) << a.name << " " << name;
            EXPECT_EQ(got, unzipBytes(dir / a.name, name)) << a.name << " " << name;
        }
        EXPECT_EQ(log.lines, std::vector<std::string>{}) << a.name;
    }
}

// With the local Zip64 field hidden (its id changed), the sizes are taken
// from the entry's central record.
TEST(ZipReader, Zip64SizesMissingLocallyComeFromTheCentralDirectory)
{
    if (!haveZipTools())
        GTEST_SKIP() << "zip, unzip and zipnote are needed";
    const fs::path dir = test::scratchFolder();
    ASSERT_TRUE(makeZip64Archives(dir));
    for (const char* archive : {"piped_stored.zip", "piped_deflated.zip", "mixed.zip"}) {
        std::vector<u8> bytes = test::fileBytes(dir / archive);
        const std::vector<size_t> fields = localZip64Fields(bytes);
        ASSERT_FALSE(fields.empty()) << archive;
        for (const size_t f : fields)
            bytes[f] = 0x66;
        MemoryZip zip(bytes, false, false);
        const std::vector<std::string> names = unzipNames(dir / archive);
        EXPECT_EQ(zip->entryCount(), names.size()) << archive;
        for (const std::string& name : names) {
            std::vector<u8> got;
            ASSERT_TRUE(zip.read(name.c_str(), got)) << archive << " " << name;
            EXPECT_EQ(got, unzipBytes(dir / archive, name)) << archive << " " << name;
        }
    }
}

// The file system's archive mount finds, by name, the entries after a Zip64
// one.
TEST(ZipReader, Zip64ArchivesThroughTheFileSystemMount)
{
    if (!haveZipTools())
        GTEST_SKIP() << "zip, unzip and zipnote are needed";
    const fs::path dir = test::scratchFolder();
    ASSERT_TRUE(makeZip64Archives(dir));
    IFileSystem* fileSystem = createFileSystem();
    ASSERT_TRUE(fileSystem->addZipArchive((dir / "mixed.zip").string().c_str()));
    ASSERT_TRUE(fileSystem->addZipArchive((dir / "piped_forced.zip").string().c_str()));
    const struct
    {
        const char* asked;
        const char* archive;
        const char* entry;
    } cases[] = {
        {"DEEP.TXT", "mixed.zip", "deep.txt"},        // after the piped entry
        {"hello.txt", "mixed.zip", "hello.txt"},      // the last one
        {"-", "mixed.zip", "-"},                      // the piped entry itself
        {"some/where/EMPTY.TXT", "piped_forced.zip", "empty.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(fileSystem->exists(c.asked)) << c.asked;
        IReadFile* file = fileSystem->createReadFile(c.asked);
        if (!file) {
            ADD_FAILURE() << "no " << c.asked;
            continue;
        }
        EXPECT_EQ(test::readRest(file), unzipBytes(dir / c.archive, c.entry)) << c.asked;
        file->releaseReference();
    }
    fileSystem->releaseReference();
}

// Hand-built Zip64 headers that lie: the entry between two ordinary ones is
// refused when opened; the one before always opens, the one after whenever
// the liar's compressed size is known and inside the file.
TEST(ZipReader, DamagedZip64FieldsAreRefused)
{
    constexpr u32 Marked = 0xFFFFFFFFu;
    const std::string data = "12345";
    struct Case
    {
        const char* what;
        u32 compressedSize, uncompressedSize; // the 32-bit fields
        std::vector<u8> extra;
        s32 declaredExtraLength; // -1: the extra's own length
        bool cutInsideExtra;     // the file ends 6 bytes into the extra field
        bool afterSurvives;
    };
    const Case cases[] = {
        {"field holds only the uncompressed size", Marked, Marked, zip64Field(8, {5}), -1, false, false},
        {"empty field", Marked, Marked, zip64Field(0, {}), -1, false, false},
        {"field holds half the uncompressed size", 5, Marked, {1, 0, 4, 0, 5, 0, 0, 0}, -1, false, true},
        {"field declares more than the extra field holds", Marked, Marked, zip64Field(16, {5}), -1, false,
         false},
        {"compressed size larger than the file", Marked, Marked, zip64Field(16, {5, 100000}), -1, false, false},
        {"compressed size wraps the next position", Marked, Marked, zip64Field(16, {5, 0xFFFFFFFFFFFFFFF0u}),
         -1, false, false},
        {"compressed size of 4 GiB and 5 bytes", Marked, Marked, zip64Field(16, {5, 0x100000005u}), -1, false,
         false},
        {"compressed size above 2 GiB", Marked, 5, zip64Field(8, {0x80000005u}), -1, false, false},
        {"uncompressed size of 4 GiB and 5 bytes", Marked, Marked, zip64Field(16, {0x100000005u, 5}), -1, false,
         true},
        {"uncompressed size above 2 GiB", Marked, 5, zip64Field(8, {0x80000005u}), -1, false, false},
        {"uncompressed size above 2 GiB, compressed size ordinary", 5, Marked, zip64Field(8, {0x80000005u}), -1,
         false, true},
        {"no Zip64 field and no central directory", Marked, Marked, {}, -1, false, false},
        {"extra field length past the end of the file", Marked, Marked, zip64Field(16, {5, 5}), -1, true, false},
        {"extra field length past the end, ordinary sizes", 5, 5, {}, 300, true, false},
    };
    for (const Case& c : cases) {
        std::vector<u8> bytes;
        appendStored(bytes, "before.txt", "one");
        const u16 xlen = static_cast<u16>(c.declaredExtraLength < 0 ? c.extra.size() : c.declaredExtraLength);
        const size_t liar = bytes.size();
        appendLocal(bytes, "liar.txt", c.compressedSize, c.uncompressedSize, c.extra, data, xlen);
        appendStored(bytes, "after.txt", "three");
        if (c.cutInsideExtra)
            bytes.resize(liar + 30 + 8 + 6);
        test::RecordingLogger log;
        MemoryZip zip(bytes, false, false);
        EXPECT_EQ(zip->openFile("liar.txt"), nullptr) << c.what;
        ASSERT_EQ(log.lines.size(), 1u) << c.what;
        EXPECT_EQ(log.lines[0], "Error decompressing: liar.txt") << c.what;
        std::vector<u8> got;
        ASSERT_TRUE(zip.read("before.txt", got)) << c.what;
        EXPECT_EQ(std::string(got.begin(), got.end()), "one") << c.what;
        EXPECT_EQ(zip.read("after.txt", got), c.afterSurvives) << c.what;
        if (c.afterSurvives) {
            EXPECT_EQ(std::string(got.begin(), got.end()), "three") << c.what;
        }
    }
}

namespace {

// Sets the reader's header block for the test's readers, and back.
class HeaderBlock
{
public:
    explicit HeaderBlock(s32 bytes) { CZipReader::setHeaderBlock(bytes); }
    ~HeaderBlock() { CZipReader::setHeaderBlock(CZipReader::DefaultHeaderBlock); }
};

// Bytes held in memory behind a size that may claim more, as a file cut
// while it is read shows itself.
class ClaimingFile : public IReadFile
{
public:
    ClaimingFile(const std::vector<u8>& held, s32 claimedSize) : bytes(held), claimed(claimedSize) {}
    s32 read(void* buffer, s32 n) override
    {
        const s32 held = static_cast<s32>(bytes.size());
        if (n < 1 || pos >= held)
            return 0;
        const s32 k = std::min(n, held - pos);
        std::memcpy(buffer, bytes.data() + pos, static_cast<size_t>(k));
        pos += k;
        return k;
    }
    bool seek(s32 to, bool relative) override
    {
        const s64 target = relative ? static_cast<s64>(pos) + to : to;
        if (target < 0 || target > claimed)
            return false;
        pos = static_cast<s32>(target);
        return true;
    }
    s32 size() const override { return claimed; }
    s32 position() const override { return pos; }
    const char* fileName() const override { return "claiming.zip"; }

private:
    std::vector<u8> bytes;
    s32 claimed;
    s32 pos = 0;
};

std::string nameState(const core::stringc& s)
{
    return std::string(s.c_str(), s.length()) + " (" + std::to_string(s.getCount()) + "/" +
           std::to_string(s.getCapacity()) + ")";
}

// Everything the reader shows of an archive: its entries in order (every
// field, the names' counts and capacities), where it left the file, what
// opening each entry by its lookup name gives, and what it logged.
std::vector<std::string> observe(IReadFile* file, bool ignoreCase, bool ignorePaths)
{
    test::RecordingLogger log;
    std::vector<std::string> seen;
    CZipReader* zip = new CZipReader(file, ignoreCase, ignorePaths);
    seen.push_back("position " + std::to_string(file->position()));
    for (u32 i = 0; i < zip->entryCount(); ++i) {
        const SZipFileEntry& e = zip->entry(i);
        const SZipFileHeader& h = e.header;
        std::string line = nameState(e.storedName) + " " + nameState(e.lookupName) + " " + nameState(e.folderPart);
        for (const s64 v : {s64(e.dataPosition), s64(h.signature), s64(h.versionToExtract), s64(h.generalBitFlag),
                            s64(h.compressionMethod), s64(h.lastModFileTime), s64(h.lastModFileDate),
                            s64(h.dataCrc32), s64(h.compressedSize), s64(h.uncompressedSize),
                            s64(h.fileNameLength), s64(h.extraFieldLength)})
            line += " " + std::to_string(v);
        seen.push_back(line);
    }
    for (u32 i = 0; i < zip->entryCount(); ++i) {
        const core::stringc name = zip->entry(i).lookupName;
        IReadFile* entry = zip->openFile(name.c_str());
        if (!entry) {
            seen.push_back("refused");
            continue;
        }
        const std::vector<u8> bytes = test::readRest(entry);
        seen.push_back(std::string(entry->fileName()) + ": " + std::string(bytes.begin(), bytes.end()));
        entry->releaseReference();
    }
    zip->releaseReference();
    for (const std::string& line : log.lines)
        seen.push_back("log " + line);
    return seen;
}

// What the reader shows of `bytes` (held behind a size of `claimed`, read
// from `start` on) with the given header block.
std::vector<std::string> observeWith(s32 block, const std::vector<u8>& bytes, s32 claimed, s32 start, int flags)
{
    const HeaderBlock scope(block);
    IReadFile* file = new ClaimingFile(bytes, claimed);
    file->seek(start);
    std::vector<std::string> seen = observe(file, flags & 1, flags & 2);
    file->releaseReference();
    return seen;
}

// Header by header, and from blocks of several sizes (down to one that holds
// less than a header, and the default).
const s32 Blocks[] = {1, 37, 256, CZipReader::DefaultHeaderBlock};

// Counts the inputs where a block reading differs from header by header;
// reports the first few.
struct Differences
{
    int count = 0;
    void compare(const std::string& what, const std::vector<u8>& bytes, s32 claimed, s32 start, int flags)
    {
        const std::vector<std::string> byHeader = observeWith(0, bytes, claimed, start, flags);
        for (const s32 block : Blocks) {
            if (observeWith(block, bytes, claimed, start, flags) != byHeader && ++count <= 5)
                ADD_FAILURE() << what << ", block " << block << ", flags " << flags;
        }
    }
};

// Small trees in archives written by zip, every way the block path handles
// or hands over: extra fields, stored and deflated data, folder entries,
// data descriptors, Zip64 headers, an archive comment, a pipe.
const char* const SmallArchivesScript = R"(set -e
mkdir -p t/Dir/Sub t/dup t/Empty
printf 'hello\n' > t/a.txt
printf 'Hello again\n' > t/Dir/B.TXT
seq 1 40 > t/Dir/Sub/c.txt
printf 'a' > t/dup/a.txt
printf 'z' > 't/Dir/@AZ[z.Txt'
: > t/e.txt
cd t
zip -q -r ../plain.zip a.txt Dir dup Empty e.txt
zip -q -r -X -0 ../stored.zip a.txt Dir dup e.txt
zip -q -r -X -fd ../descriptor.zip a.txt Dir e.txt
zip -q -X -fz ../forced.zip a.txt Dir/Sub/c.txt e.txt
echo 'a comment' | zip -q -X -z ../commented.zip a.txt dup/a.txt
zip -q -X - a.txt Dir/B.TXT | cat > ../piped.zip
)";

const char* const SmallArchives[] = {"plain.zip", "stored.zip", "descriptor.zip", "forced.zip", "commented.zip",
                                     "piped.zip"};

// `variant` of `bytes` damaged once: a byte, or a header field set to a
// value readers trip on.
std::vector<u8> damaged(std::vector<u8> bytes, u32 variant)
{
    std::mt19937 random(variant);
    const size_t at = random() % bytes.size();
    static const u32 values[] = {0, 1, 0x7F, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0x04034B50};
    const u32 value = values[random() % std::size(values)];
    const u32 width = 1u << (random() % 3);
    for (u32 i = 0; i < width && at + i < bytes.size(); ++i)
        bytes[at + i] = static_cast<u8>(value >> (8 * i));
    return bytes;
}

} // namespace

// The entry list, names as stored, the file's position, later reads and log
// lines are the same whether local headers are parsed from blocks or read
// header by header: for archives zip writes, whole, cut at every byte,
// behind other bytes, behind a size larger than the bytes, and damaged.
TEST(ZipReader, HeadersReadFromBlocksGiveWhatHeaderByHeaderGives)
{
    Differences differences;
    std::vector<std::pair<std::string, std::vector<u8>>> archives;
    for (const char* name : {"stored.zip", "plain.zip", "descriptor.zip", "descriptor_stored.zip", "pipe.zip",
                             "method12.zip", "truncated.zip"})
        archives.emplace_back(name, test::fileBytes(Archives / name));
    const bool made = haveZipTools();
    if (made) {
        const fs::path dir = test::scratchFolder();
        test::writeBytes(dir / "make.sh", std::vector<u8>(SmallArchivesScript,
                                                          SmallArchivesScript + std::strlen(SmallArchivesScript)));
        ASSERT_EQ(std::system(("cd '" + dir.string() + "' && sh make.sh > /dev/null 2>&1").c_str()), 0);
        for (const char* name : SmallArchives) {
            archives.emplace_back(name, test::fileBytes(dir / name));
            ASSERT_GT(archives.back().second.size(), 100u) << name;
            const std::vector<u8>& bytes = archives.back().second;
            const s32 size = static_cast<s32>(bytes.size());
            for (s32 cut = 0; cut < size; ++cut) {
                const std::vector<u8> head(bytes.begin(), bytes.begin() + cut);
                differences.compare(std::string(name) + " cut at " + std::to_string(cut), head, cut, 0, cut % 4);
                // The same bytes behind a size that promises the whole archive.
                differences.compare(std::string(name) + " short at " + std::to_string(cut), head, size, 0,
                                    cut % 4);
            }
        }
    }
    for (const auto& [name, bytes] : archives) {
        const s32 size = static_cast<s32>(bytes.size());
        for (int flags = 0; flags < 4; ++flags)
            differences.compare(name + " whole", bytes, size, 0, flags);
        std::vector<u8> behind(77, 'x');
        behind.insert(behind.end(), bytes.begin(), bytes.end());
        differences.compare(name + " behind 77 bytes", behind, size + 77, 77, 1);
        for (u32 variant = 0; variant < 300; ++variant)
            differences.compare(name + " damaged, variant " + std::to_string(variant), damaged(bytes, variant),
                                size, 0, static_cast<int>(variant % 4));
    }
    EXPECT_EQ(differences.count, 0);
    if (!made)
        GTEST_SKIP() << "zip, unzip and zipnote are needed for the archives made here; the fixtures were compared";
}

// An archive of many entries read from disk, where the block path runs
// through the whole list: the same as header by header, entry for entry.
TEST(ZipReader, ManyEntriesFromDiskReadTheSameFromBlocks)
{
    const fs::path dir = test::scratchFolder();
    std::vector<u8> zip;
    for (int i = 0; i < 600; ++i)
        appendStored(zip, "Folder" + std::to_string(i % 7) + "/Entry" + std::to_string(i % 250) + ".txt",
                     std::string(static_cast<size_t>(i % 50), static_cast<char>('a' + i % 26)));
    test::writeBytes(dir / "many.zip", zip);
    std::vector<std::string> byHeader[4];
    for (const s32 block : {0, 37, CZipReader::DefaultHeaderBlock}) {
        const HeaderBlock scope(block);
        for (int flags = 0; flags < 4; ++flags) {
            IReadFile* file = openReadFile((dir / "many.zip").string().c_str());
            ASSERT_NE(file, nullptr);
            const std::vector<std::string> seen = observe(file, flags & 1, flags & 2);
            file->releaseReference();
            ASSERT_EQ(seen.size(), 1u + 600 + 600) << block;
            if (block == 0)
                byHeader[flags] = seen;
            EXPECT_EQ(seen, byHeader[flags]) << block << " " << flags;
        }
    }
}

namespace {

// An entry exchanged in the sort by copies, as any element without a
// heapSwap of its own.
struct CopiedEntry
{
    SZipFileEntry entry;
    bool operator<(const CopiedEntry& other) const { return entry < other.entry; }
};

} // namespace

// Sorting entries exchanges their names' blocks, which leaves the list as
// exchanging copies does: the same order among equal lookup names, the same
// names, counts and capacities, the same headers.
TEST(ZipReader, EntriesSortAsIfExchangedByCopies)
{
    std::mt19937 random(5);
    for (int list = 0; list < 200; ++list) {
        core::array<SZipFileEntry> entries;
        std::vector<CopiedEntry> copies;
        const int n = static_cast<int>(random() % 40);
        for (int i = 0; i < n; ++i) {
            SZipFileEntry e;
            const std::string name = "d" + std::to_string(random() % 5) + "/n" + std::to_string(random() % 6);
            deriveEntryNames(core::stringc(name.c_str()), false, list % 2 == 0, e.storedName, e.lookupName,
                             e.folderPart);
            e.dataPosition = i;
            e.header.dataCrc32 = static_cast<u32>(random());
            e.header.compressedSize = i * 3;
            entries.append(e);
            copies.push_back(CopiedEntry{e});
        }
        entries.sort();
        core::heapsort(copies.data(), n);
        ASSERT_EQ(entries.size(), static_cast<u32>(n));
        for (int i = 0; i < n; ++i) {
            const SZipFileEntry& a = entries[static_cast<u32>(i)];
            const SZipFileEntry& b = copies[static_cast<size_t>(i)].entry;
            ASSERT_EQ(nameState(a.storedName), nameState(b.storedName)) << list << " " << i;
            ASSERT_EQ(nameState(a.lookupName), nameState(b.lookupName)) << list << " " << i;
            ASSERT_EQ(nameState(a.folderPart), nameState(b.folderPart)) << list << " " << i;
            ASSERT_EQ(a.dataPosition, b.dataPosition) << list << " " << i;
            ASSERT_EQ(a.header.dataCrc32, b.header.dataCrc32) << list << " " << i;
            ASSERT_EQ(a.header.compressedSize, b.header.compressedSize) << list << " " << i;
        }
    }
}
