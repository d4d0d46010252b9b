// The file system: archive order, path helpers, folder listing, directories
// and the XML factories, in a temporary working folder.

#include "foundation/io/CFileSystem.h"

#include "foundation/io/IAttributes.h"
#include "foundation/io/IFileList.h"
#include "foundation/io/IReadFile.h"
#include "foundation/io/IWriteFile.h"
#include "foundation/io/IXMLWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "XMLTestSupport.h"

using namespace ulx;
using namespace ulx::io;
namespace fs = std::filesystem;

namespace {

// Creates the missing parent folders first, because an ofstream never makes folders and would fail
// without a word. The temporary stream closes at the end of its statement, so the bytes are in the
// file before the caller opens it.
void writeBytes(const fs::path& path, const std::string& bytes)
{
    // A bare name such as "a.txt" has an empty parent path, which names no folder to create.
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Appends the value low byte first, whatever the byte order of the machine: 12 becomes 0C 00 00
// 00.
void put32(std::string& out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A pak archive: 12-byte header, the data, then 64-byte directory entries.
std::string makePak(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::string data, directory;
    // Counts from the start of the file, so the first data lies right behind the 12-byte header.
    u32 offset = 12;
    for (const auto& [name, content] : files) {
        std::string entry = name;
        // Pads the name with zero bytes to 56, which with the two 4-byte numbers makes the 64
        // bytes of an entry. A longer name would be cut here.
        entry.resize(56, '\0');
        put32(entry, offset);
        put32(entry, static_cast<u32>(content.size()));
        directory += entry;
        data += content;
        offset += static_cast<u32>(content.size());
    }
    std::string pak = "PACK";
    // After the loop the offset has passed all the data and is where the directory begins. For
    // pak1.pak, with three contents of 4 bytes, it is 12 + 12 = 24, and the directory size is 3 *
    // 64 = 192.
    put32(pak, offset);
    put32(pak, static_cast<u32>(directory.size()));
    return pak + data + directory;
}

// Reads the whole file as text and gives up the caller's reference, so the result of
// createReadFile can be passed straight in. A null file becomes "(null)", which lets a table of
// expected texts cover missing files too.
std::string contentOf(IReadFile* file)
{
    if (!file)
        return "(null)";
    std::string bytes(static_cast<size_t>(file->size()), '\0');
    const s32 got = file->read(bytes.data(), file->size());
    // Keeps just the bytes that were read. Without this a short or failed read would leave zero
    // bytes at the end and hide how much arrived.
    bytes.resize(static_cast<size_t>(got > 0 ? got : 0));
    file->releaseReference();
    return bytes;
}

// Each test runs in a fresh folder of its own as the current directory.
class FileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and process id keep tests apart when several processes run at once. What a
        // former process with the same id left behind is removed before the folder is made.
        folder = fs::path(ULX_BINARY_DIR) / ("fs_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Must be stored before the change of directory, since TearDown returns to it.
        previous = fs::current_path();
        fs::current_path(folder);
        fileSystem = createFileSystem();
    }

    void TearDown() override
    {
        fileSystem->releaseReference();
        // Leaves the folder before deleting it, so that the process is not left with a current
        // directory that no longer exists.
        fs::current_path(previous);
        fs::remove_all(folder);
    }

    static std::string fixture(const char* name)
    {
        return std::string(ULX_FIXTURES_DIR) + "/filesystem/" + name;
    }

    fs::path folder;
    fs::path previous;
    // Holds the one reference from createFileSystem, which TearDown releases.
    IFileSystem* fileSystem = nullptr;
};

// The same names are put into several sources, and each content tells its source, so the text that
// comes back shows which one answered.
TEST_F(FileSystemTest, SearchesZipThenPakThenFolderArchivesThenTheDisk)
{
    writeBytes("pak1.pak", makePak({{"same.txt", "pak1"}, {"zp.txt", "pak1"}, {"pp.txt", "pak1"}}));
    writeBytes("pak2.pak", makePak({{"same.txt", "pak2"}, {"pp.txt", "pak2"}, {"pf.txt", "pak2"}}));
    for (const char* name : {"same.txt", "pf.txt", "ff.txt", "folderonly.txt"})
        writeBytes(fs::path("folder1") / name, "folder1");
    for (const char* name : {"same.txt", "ff.txt", "fd.txt"})
        writeBytes(fs::path("folder2") / name, "folder2");
    for (const char* name : {"same.txt", "pf.txt", "ff.txt", "fd.txt", "disk.txt"})
        writeBytes(name, "disk");

    // Added against the order of kinds, so that kind beats order of adding.
    ASSERT_TRUE(fileSystem->addPakArchive("pak1.pak"));
    ASSERT_TRUE(fileSystem->addFolderArchive("folder1"));
    ASSERT_TRUE(fileSystem->addZipArchive(fixture("first.zip").c_str()));
    ASSERT_TRUE(fileSystem->addPakArchive("pak2.pak"));
    ASSERT_TRUE(fileSystem->addFolderArchive("folder2"));
    ASSERT_TRUE(fileSystem->addZipArchive(fixture("second.zip").c_str()));

    struct Case
    {
        const char* name;
        const char* from; // content, which names the source
    };
    // As an example, pf.txt lies in pak2, in folder1 and on the disk. The answer must be pak2
    // although folder1 was added earlier, because paks are searched before folders.
    const Case cases[] = {
        {"same.txt", "zip1"},          // everywhere: the first zip
        {"zp.txt", "zip2"},            // a later zip before an earlier pak
        {"pp.txt", "pak1"},            // first pak added
        {"pf.txt", "pak2"},            // a pak before an earlier folder
        {"ff.txt", "folder1"},         // first folder added
        {"fd.txt", "folder2"},         // a folder before the disk
        {"folderonly.txt", "folder1"}, // only a folder archive holds it
        {"disk.txt", "disk"},
        {"a.png", "zip1 png"},         // tex/a.png with the ignore-paths flag
        {"none.txt", "(null)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contentOf(fileSystem->createReadFile(c.name)), c.from) << c.name;
        // Both overloads of exists must agree with createReadFile for every name, including the
        // one that is nowhere.
        EXPECT_EQ(fileSystem->exists(c.name), std::strcmp(c.from, "(null)") != 0) << c.name;
        EXPECT_EQ(fileSystem->exists(core::stringc(c.name)), std::strcmp(c.from, "(null)") != 0) << c.name;
    }
}

TEST_F(FileSystemTest, AddingArchivesThatDoNotOpen)
{
    writeBytes("notapak.pak", "XAxx and more bytes");
    writeBytes("a.png", "disk png");
    // Read once before any archive is added. The same check after the failed and empty archives
    // shows that they do not hide the disk file.
    EXPECT_EQ(contentOf(fileSystem->createReadFile("a.png")), "disk png");

    EXPECT_FALSE(fileSystem->addZipArchive("missing.zip"));
    EXPECT_FALSE(fileSystem->addPakArchive("missing.pak"));
    EXPECT_FALSE(fileSystem->addZipArchive(nullptr));
    EXPECT_FALSE(fileSystem->addFolderArchive(nullptr));
    EXPECT_TRUE(fileSystem->addPakArchive("notapak.pak"));      // an empty archive
    EXPECT_TRUE(fileSystem->addFolderArchive("no such folder")); // not examined
    EXPECT_EQ(contentOf(fileSystem->createReadFile("a.png")), "disk png");

    // An archive that comes out of an archive added before.
    writeBytes("outer/first.zip", contentOf(openReadFile(fixture("first.zip").c_str())));
    // In the working folder first.zip exists only below outer, so the zip can be found only
    // through this folder archive. It has to be added first.
    ASSERT_TRUE(fileSystem->addFolderArchive("outer"));
    ASSERT_TRUE(fileSystem->addZipArchive("first.zip"));
    // The name that gave the disk file above now comes from the zip, which shows that the nested
    // archive is really searched.
    EXPECT_EQ(contentOf(fileSystem->createReadFile("a.png")), "zip1 png");

    EXPECT_EQ(fileSystem->createReadFile(nullptr), nullptr);
    // The cast picks the C string overload, as exists also takes a stringc.
    EXPECT_FALSE(fileSystem->exists(static_cast<const char*>(nullptr)));
}

TEST_F(FileSystemTest, XMLReadersByNameFromInsideAZip)
{
    ASSERT_TRUE(fileSystem->addZipArchive(fixture("second.zip").c_str()));
    IXMLReader* wide = fileSystem->createXMLReader("level.xml");
    ASSERT_NE(wide, nullptr);
    const std::vector<std::string> nodes = ulx::test::dumpNodes(*wide);
    wide->releaseReference();
    // The sum is 1 + 1 + 80 + 1 = 83. It is asserted because the lines below index into the list,
    // where node 0 is the declaration, 1 the level element, 2 a text and 3 the first node element.
    ASSERT_EQ(nodes.size(), 1u + 1u + 2u * 40u + 1u); // declaration, level, nodes and text, end
    EXPECT_EQ(nodes[1], "E level name=one");
    EXPECT_EQ(nodes[3], "E node id=0 pos=0.5, 0, -0 (empty)");
    EXPECT_EQ(nodes.back(), "/ level");

    // Another letter case and a folder in front must still lead to a document with the same 40
    // nodes.
    IXMLCharReader* narrow = fileSystem->createCharXMLReader("scene/LEVEL.XML");
    ASSERT_NE(narrow, nullptr);
    int elements = 0;
    f32 lastX = 0;
    while (narrow->read()) {
        if (narrow->nodeType() == EXNK_ELEMENT && std::strcmp(narrow->nodeName(), "node") == 0) {
            ++elements;
            // The attribute holds three numbers, as in "0.5, 0, -0", and the float is taken from
            // the first. Each element overwrites the last value, so the loop ends with 39.5 from
            // the fortieth node.
            lastX = narrow->attributeValueAsFloat("pos");
        }
    }
    narrow->releaseReference();
    EXPECT_EQ(elements, 40);
    EXPECT_FLOAT_EQ(lastX, 39.5f);

    EXPECT_EQ(fileSystem->createXMLReader("missing.xml"), nullptr);
    EXPECT_EQ(fileSystem->createCharXMLReader("missing.xml"), nullptr);
    // The factories are overloaded for names and files, so the cast is needed to test a null file
    // rather than a null name.
    EXPECT_EQ(fileSystem->createXMLReader(static_cast<IReadFile*>(nullptr)), nullptr);
    EXPECT_EQ(fileSystem->createCharXMLReader(static_cast<IReadFile*>(nullptr)), nullptr);
}

TEST_F(FileSystemTest, XMLWriterByNameAndOverAFile)
{
    IXMLWriter* writer = fileSystem->createXMLWriter("out.xml");
    ASSERT_NE(writer, nullptr);
    writer->writeXMLHeader();
    writer->writeElement(u"a", true, u"v", u"1");
    // The writer is let go before the same file is opened for reading, so that the reader sees
    // finished output.
    writer->releaseReference();
    IXMLReader* reader = fileSystem->createXMLReader("out.xml");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ulx::test::dumpNodes(*reader), (std::vector<std::string>{"O", "E a v=1 (empty)"}));
    reader->releaseReference();

    // The writer does not create missing folders, so a path below one gives null.
    EXPECT_EQ(fileSystem->createXMLWriter("no/such/folder/out.xml"), nullptr);
    // Unlike the XML readers, which are null for a null file, a writer is still handed out and its
    // calls have no effect.
    IXMLWriter* none = fileSystem->createXMLWriter(static_cast<IWriteFile*>(nullptr));
    ASSERT_NE(none, nullptr);
    none->writeXMLHeader(); // writes nothing
    none->releaseReference();
}

TEST_F(FileSystemTest, MemoryAndWriteFilesAndAttributes)
{
    IAttributes* attributes = fileSystem->createEmptyAttributes();
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->count(), 0u);
    attributes->releaseReference();

    u8* block = new u8[3]{'x', 'y', 'z'};
    // The last argument hands the array over to the file, which is why the test never deletes it.
    // The call below passes false, and its null block with a length of 3 is refused.
    EXPECT_EQ(contentOf(fileSystem->createMemoryReadFile(block, 3, "mem", true)), "xyz");
    EXPECT_EQ(fileSystem->createMemoryReadFile(nullptr, 3, "mem", false), nullptr);

    IWriteFile* out = fileSystem->createWriteFile("w.bin");
    ASSERT_NE(out, nullptr);
    out->write("abcd", 4);
    out->releaseReference();
    // With true the existing content stays and writing starts at the front, so "abcd" becomes
    // "Xbcd". Appending would give "abcdX", and starting anew would give "X".
    IWriteFile* update = fileSystem->createWriteFile("w.bin", true);
    ASSERT_NE(update, nullptr);
    update->write("X", 1);
    update->releaseReference();
    EXPECT_EQ(contentOf(fileSystem->createReadFile("w.bin")), "Xbcd");
}

TEST_F(FileSystemTest, FileDirectoryAndBaseName)
{
    struct DirectoryCase
    {
        const char* path;
        const char* directory;
    };
    // The text is cut at the last separator of either kind, and the separators before it stay as
    // they were. No separator gives ".", while a separator only at the front leaves an empty text.
    const DirectoryCase directories[] = {
        {"a/b\\c.txt", "a/b"}, {"a\\b/c.txt", "a\\b"}, {"c.txt", "."}, {"/c.txt", ""},
        {"\\c.txt", ""},       {"a/b/", "a/b"},        {"", "."},
    };
    for (const DirectoryCase& c : directories)
        EXPECT_STREQ(fileSystem->fileDirectory(c.path).c_str(), c.directory) << c.path;

    struct BaseNameCase
    {
        const char* path;
        bool keepExtension;
        const char* name;
    };
    // The extension starts at the last dot behind the last separator. So "b.tar.gz" loses only
    // ".gz", and ".hidden" is all extension and leaves nothing.
    const BaseNameCase names[] = {
        {"./models/ship.x", false, "ship"},
        {"ship.x", false, "ship"},
        {"ship.x", true, "ship.x"},
        {".hidden", false, ""},
        {"models/", false, ""},
        {"a.b/c", false, "c"},       // a dot in the folder part is no extension
        {"a\\b.tar.gz", false, "b.tar"},
        {"a/b\\c.d", true, "c.d"},
        {"noext", false, "noext"},
    };
    for (const BaseNameCase& c : names)
        EXPECT_STREQ(fileSystem->fileBaseName(c.path, c.keepExtension).c_str(), c.name) << c.path;
}

TEST(RelativePathTest, ExpressesTheTargetFromTheBase)
{
    struct Case
    {
        const char* target;
        const char* base;
        bool targetIsFolder;
        bool baseIsFolder;
        const char* result;
    };
    // Common leading parts are dropped, each folder left in the base becomes "..", and the rest of
    // the target follows. From C:\a\c to C:\a\b\t.png one base folder is left, which gives
    // "../b/t.png". When the base is a file, its last part does not count as a folder.
    const Case cases[] = {
        {"C:\\a\\b\\t.png", "C:\\a", false, true, "b/t.png"},
        {"C:\\a\\b\\t.png", "c:\\A\\scene.qbx", false, false, "b/t.png"}, // file base, case ignored
        {"C:\\a\\b\\t.png", "C:\\a\\c", false, true, "../b/t.png"},
        {"C:\\t.png", "C:\\a\\b", false, true, "../../t.png"},
        {"C:\\a\\b", "C:\\a", true, true, "b"},
        {"C:\\a", "C:\\a", true, true, "."},
        {"D:\\a\\t.png", "C:\\a", false, true, "D:\\a\\t.png"}, // other drive: unchanged
        {"/home/u/media/t.png", "/home/u/scenes", false, true, "../media/t.png"},
        {"/home/u/t.png", "/home/u/s.qbx", false, false, "t.png"},
        {"media/t.png", "media", false, true, "t.png"},
        {"media/t.png", "other", false, true, "media/t.png"}, // nothing in common
        {"/a/t.png", "b", false, true, "/a/t.png"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(relativePath(c.target, c.base, c.targetIsFolder, c.baseIsFolder).c_str(), c.result)
            << c.target << " from " << c.base;
}

TEST_F(FileSystemTest, FileListOrdersFoldersFirstThenNamesIgnoringCase)
{
    // In plain byte order "B.txt" would come before "a.txt", and "Y" before "a", so these names
    // tell an order that ignores case from one that does not.
    writeBytes("B.txt", "12345");
    writeBytes("a.txt", "1");
    writeBytes("a", "1");
    fs::create_directory("z");
    fs::create_directory("Y");

    IFileList* list = fileSystem->createFileList();
    ASSERT_NE(list, nullptr);
    fs::current_path(previous); // a snapshot: later changes do not matter
    std::vector<std::string> names;
    for (u32 i = 0; i < list->fileCount(); ++i)
        names.push_back(std::string(list->isDirectory(i) ? "dir " : "") + list->fileName(i));
    EXPECT_EQ(names, (std::vector<std::string>{"dir .", "dir ..", "dir Y", "dir z", "a", "a.txt", "B.txt"}));
    // The system reports the current directory with symbolic links resolved, so the expected path
    // has to be resolved as well.
    const std::string base = fs::canonical(folder).string();
    EXPECT_EQ(std::string(list->fullFileName(6)), base + "/B.txt");
    // This compares pointers, not texts: the second call must return the same address.
    EXPECT_EQ(list->fullFileName(6), list->fullFileName(6)); // kept once made
    // The seven entries have the indices 0 to 6, so 7 is the first one out of range.
    EXPECT_EQ(list->fileName(7), nullptr);
    EXPECT_EQ(list->fullFileName(7), nullptr);
    EXPECT_FALSE(list->isDirectory(7));
    list->releaseReference();
    fs::current_path(folder);
}

TEST_F(FileSystemTest, CreatesDirectories)
{
    EXPECT_TRUE(fileSystem->createDirectory("made"));
    EXPECT_TRUE(fs::is_directory("made"));
    EXPECT_TRUE(fileSystem->createDirectory("made")); // exists already
    EXPECT_TRUE(fileSystem->createDirectory("MADE")); // found ignoring case
    writeBytes("plain", "x");
    EXPECT_FALSE(fileSystem->createDirectory("plain")); // a file is no folder
    // Only the last part of a path is created, and its parent must exist already.
    EXPECT_FALSE(fileSystem->createDirectory("missing/parent"));
    EXPECT_FALSE(fileSystem->createDirectory(nullptr));
}

TEST_F(FileSystemTest, WorkingDirectoryAndAbsolutePaths)
{
    const std::string here = fs::current_path().string();
    EXPECT_EQ(std::string(fileSystem->workingDirectory()), here);

    fs::create_directory("sub");
    EXPECT_TRUE(fileSystem->changeWorkingDirectory("SUB"));
    // The reported path has the folder's real spelling, "sub", and not the "SUB" that was asked
    // for.
    EXPECT_EQ(std::string(fileSystem->workingDirectory()), here + "/sub");
    EXPECT_TRUE(fileSystem->changeWorkingDirectory(".."));
    EXPECT_FALSE(fileSystem->changeWorkingDirectory("does-not-exist"));
    EXPECT_FALSE(fileSystem->changeWorkingDirectory(nullptr));
    // The two failed changes must leave the current directory as it was.
    EXPECT_EQ(std::string(fileSystem->workingDirectory()), here);

    struct Case
    {
        std::string path;
        std::string absolute;
    };
    // In "a/./b/../c.txt" the "." is dropped and ".." takes away "b", which leaves "a/c.txt" below
    // the current folder. In "/x/../../y" the second ".." has nothing left to remove at the root.
    // Doubled slashes shrink to one, but a slash at the end is kept.
    const Case cases[] = {
        {"a/./b/../c.txt", here + "/a/c.txt"},
        {"a\\b.txt", here + "/a/b.txt"},
        {"/x/../../y", "/y"},
        {"/x//y/", "/x/y/"},
        {"/", "/"},
        {"", ""},
        {"/" + std::string(300, 'n'), ""}, // does not fit: empty, never cut
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(fileSystem->absolutePath(c.path.c_str()).c_str()), c.absolute) << c.path;
}

// A current directory longer than the buffers gives empty texts, never a cut
// or stale path.
TEST_F(FileSystemTest, PathsTooLongForTheBuffersAreEmpty)
{
    // Six levels of 200 letters with their separators add 6 * 201 = 1206 characters, which passes
    // 1100 wherever the test folder lies.
    const std::string part(200, 'd');
    for (int i = 0; i < 6; ++i) {
        fs::create_directory(part);
        fs::current_path(part);
    }
    ASSERT_GT(fs::current_path().string().size(), 1100u);
    EXPECT_STREQ(fileSystem->workingDirectory(), "");
    EXPECT_STREQ(fileSystem->absolutePath("x").c_str(), "");

    writeBytes("f.txt", "deep");
    EXPECT_TRUE(fileSystem->exists("f.txt")); // relative to the current directory
    IFileList* list = fileSystem->createFileList();
    // The entries are ".", ".." and the file, which sorts behind the folders and so has index 2.
    ASSERT_EQ(list->fileCount(), 3u);
    EXPECT_STREQ(list->fullFileName(2), "f.txt"); // no path to put in front
    list->releaseReference();
}

} // namespace
