#include "foundation/io/CMemoryReadFile.h"
#include "foundation/io/CZipReader.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"

#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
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
