/*
 * Checks how sound files are found and read: memory readers, disk readers, file factories, path
 * splitting, folder creation and folder listing. A request to CFileSystem::openFile goes to the
 * registered factories in order and then to the disk, and whatever reader comes back is emptied
 * through readAll. Disk tests build their input with writeText below a scratch folder. Library
 * objects are reference counted, so the tests hold them in Dropped, which gives back one reference
 * at the end of the scope. The working folder belongs to the whole process, so the test that
 * changes it puts it back through a guard.
 */
#include "sound/CFileSystem.h"
#include "sound/CMemoryReadFile.h"
#include "sound/CReadFile.h"
#include "sound/IFileFactory.h"
#include "sound/IFileList.h"

#include "SoundTestSupport.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sonavert::IFileReader;
using sonavert::test::Dropped;
using sonavert::test::WorkingFolderGuard;
using sv_internal::io::CFileSystem;
using sv_internal::io::CMemoryReadFile;

// Binary mode keeps the byte count equal to the text's length, which the size and position checks
// rely on. The stream closes on return, so the text is on disk before a reader opens the file.
void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Reads from the reader's current position until a read gives 0 or less, and leaves the position
// at the end. The reader must not be null, so callers assert that first.
std::string readAll(IFileReader* reader)
{
    std::string out;
    // Seven bytes is less than several of the texts, so the loop has to join short reads:
    // "second's own" has 12 bytes and arrives as 7, then 5, then 0.
    char chunk[7];
    for (int n; (n = reader->read(chunk, sizeof(chunk))) > 0;)
        out.append(chunk, static_cast<size_t>(n));
    return out;
}

TEST(SoundMemoryReader, SeeksAndReadsStayInsideTheBlock)
{
    const char data[] = "0123456789";
    // The size is given as 10, so the literal's closing zero byte is outside the block. The last
    // argument is false because the array belongs to the test.
    CMemoryReadFile* reader = new CMemoryReadFile(data, 10, "block", false);
    Dropped<CMemoryReadFile> hold(reader);
    EXPECT_STREQ("block", reader->getFileName());
    EXPECT_EQ(10, reader->getSize());

    // The end of the block is a valid position but one past it is not: with 10 bytes, 11 is
    // refused and 10 accepted. A refused seek leaves the position where it was.
    EXPECT_FALSE(reader->seek(11, false));
    EXPECT_EQ(0, reader->getPosition());
    EXPECT_TRUE(reader->seek(10, false));
    char buffer[16] = {};
    EXPECT_EQ(0, reader->read(buffer, 4));
    EXPECT_EQ(10, reader->getPosition());

    // From position 4, a step of -5 would land on -1, and a step of INT_MAX would overflow an int
    // sum. Both are refused and the position stays 4, while a step of -4 lands exactly on 0.
    EXPECT_TRUE(reader->seek(4, false));
    EXPECT_FALSE(reader->seek(-5, true));
    EXPECT_FALSE(reader->seek(-1, false));
    EXPECT_FALSE(reader->seek(INT_MAX, true));
    EXPECT_EQ(4, reader->getPosition());
    EXPECT_TRUE(reader->seek(-4, true));
    EXPECT_EQ(0, reader->getPosition());

    EXPECT_TRUE(reader->seek(7, false));
    // From position 7 three bytes are left, so a request for 16 is cut to 3.
    EXPECT_EQ(3, reader->read(buffer, 16));
    EXPECT_EQ(0, std::memcmp(buffer, "789", 3));
    EXPECT_EQ(0, reader->read(buffer, INT_MAX));
    EXPECT_TRUE(reader->seek(2, false));
    // A negative count or a null buffer reads nothing and does not move the position, which stays
    // at 2.
    EXPECT_EQ(0, reader->read(buffer, -3));
    EXPECT_EQ(0, reader->read(nullptr, 3));
    EXPECT_EQ(2, reader->getPosition());
}

TEST(SoundMemoryReader, AnOwnedBlockGoesWithTheReaderAndBadSizesCountAsEmpty)
{
    auto* owned = new unsigned char[4]{1, 2, 3, 4};
    // With true as the last argument the reader takes over the array, so the test must not delete
    // it. The array has to come from new[] here, unlike the borrowed blocks elsewhere.
    auto* reader = new CMemoryReadFile(owned, 4, "owned", true);
    unsigned char byte = 0;
    EXPECT_TRUE(reader->seek(3, false));
    EXPECT_EQ(1, reader->read(&byte, 1));
    EXPECT_EQ(4, byte);
    // The reference from construction is the only one, so this drop deletes the reader and answers
    // true.
    EXPECT_TRUE(reader->drop());

    // A negative size and a null block both give an empty reader of size 0, whatever size was
    // claimed. Position 1 is therefore already past the end of the null block, although 5 bytes
    // were announced.
    Dropped<CMemoryReadFile> negative(new CMemoryReadFile("abc", -2, "negative", false));
    EXPECT_EQ(0, negative->getSize());
    EXPECT_EQ(0, negative->read(&byte, 1));
    Dropped<CMemoryReadFile> none(new CMemoryReadFile(nullptr, 5, "none", false));
    EXPECT_EQ(0, none->getSize());
    EXPECT_FALSE(none->seek(1, false));
}

// Answers the names it was given with a memory reader of a fixed text.
class TextFactory : public sonavert::IFileFactory
{
public:
    // The list of asked names is kept by reference and must outlive the factory. Two factories can
    // share one list, which then shows the order in which they were asked.
    TextFactory(std::map<std::string, std::string> files, std::vector<std::string>& asked)
        : files(std::move(files)), asked(asked)
    {
    }

    // A null answer means the name is unknown here, which lets the file system go on to the next
    // factory or to the disk.
    IFileReader* createReader(const char* fileName) override
    {
        // The name is noted before the lookup, so requests that end in null are recorded as well.
        asked.push_back(fileName);
        const auto it = files.find(fileName);
        if (it == files.end())
            return nullptr;
        // The reader borrows the text stored in the map, so the factory has to live longer than
        // the readers it hands out.
        return new CMemoryReadFile(it->second.data(), static_cast<int>(it->second.size()), fileName, false);
    }

private:
    std::map<std::string, std::string> files;
    std::vector<std::string>& asked;
};

TEST(SoundFileSystem, FactoriesAnswerBeforeTheDiskInRegistrationOrder)
{
    const fs::path folder = ulx::test::scratchFolder();
    const std::string onDisk = (folder / "boom.wav").string();
    const std::string onlyDisk = (folder / "disk.wav").string();
    writeText(onDisk, "from the disk");
    writeText(onlyDisk, "disk only");

    std::vector<std::string> asked;
    // Both factories know onDisk, which also exists as a real file with a third text. The text
    // that comes back therefore tells which source answered.
    auto* first = new TextFactory({{onDisk, "first"}}, asked);
    auto* second = new TextFactory({{onDisk, "second"}, {"elsewhere", "second's own"}}, asked);
    {
        // The inner scope drops the readers and the file system while the test still holds its own
        // references to the factories. The readers point into the factories' texts, so that order
        // matters.
        Dropped<CFileSystem> files(new CFileSystem());
        // A null factory is ignored; the openFile calls below work as if it had not been added.
        files->addFileFactory(nullptr);
        files->addFileFactory(first);
        files->addFileFactory(second);
        // One reference is the test's own from new, the other was taken by the file system.
        EXPECT_EQ(2, first->getReferenceCount());

        Dropped<IFileReader> boom(files->openFile(onDisk.c_str()));
        ASSERT_NE(nullptr, boom.get());
        EXPECT_EQ("first", readAll(boom.get()));
        // The first factory answered, so the second was not asked and the list holds a single
        // entry.
        EXPECT_EQ(std::vector<std::string>{onDisk}, asked);

        asked.clear();
        Dropped<IFileReader> elsewhere(files->openFile("elsewhere"));
        ASSERT_NE(nullptr, elsewhere.get());
        EXPECT_EQ("second's own", readAll(elsewhere.get()));
        // The same name twice: the first factory answered null, then the second was asked and
        // supplied the text.
        EXPECT_EQ((std::vector<std::string>{"elsewhere", "elsewhere"}), asked);

        // Neither factory knows this name, so the file on disk is used.
        Dropped<IFileReader> disk(files->openFile(onlyDisk.c_str()));
        ASSERT_NE(nullptr, disk.get());
        EXPECT_EQ("disk only", readAll(disk.get()));
        EXPECT_EQ(nullptr, files->openFile((folder / "missing.wav").string().c_str()));
        EXPECT_EQ(nullptr, files->openFile(nullptr));
    }
    // The file system let go of both.
    EXPECT_EQ(1, first->getReferenceCount());
    EXPECT_TRUE(first->drop());
    EXPECT_TRUE(second->drop());
}

TEST(SoundFileSystem, FolderAndNamePartsSplitLikeSplitpath)
{
    // In each case folder and name joined give the path back, so the split loses no character.
    struct Case
    {
        const char* path;
        const char* folder;
        const char* name;
    };
    // The cut comes after the last slash or backslash, whichever is later: "a/b\c.ogg" gives
    // "a/b\" and "c.ogg". With no separator a drive colon ends the folder part, so "C:x.wav" gives
    // "C:" and "x.wav". A path ending in a separator has an empty name.
    const Case cases[] = {
        {"C:\\a\\b.wav", "C:\\a\\", "b.wav"},
        {"a/b\\c.ogg", "a/b\\", "c.ogg"},
        {"x.wav", "", "x.wav"},
        {"/", "/", ""},
        {"/ab/c", "/ab/", "c"},
        {"C:x.wav", "C:", "x.wav"},
        {"", "", ""},
        {"/usr/lib/", "/usr/lib/", ""},
    };
    Dropped<CFileSystem> files(new CFileSystem());
    for (const Case& c : cases) {
        EXPECT_STREQ(c.folder, files->getFolderPart(c.path).c_str()) << c.path;
        EXPECT_STREQ(c.name, files->getNamePart(c.path).c_str()) << c.path;
    }
    EXPECT_STREQ("", files->getFolderPart(nullptr).c_str());
    EXPECT_STREQ("", files->getNamePart(nullptr).c_str());
}

TEST(SoundFileSystem, CreateFolderIsTrueOnlyForAFolder)
{
    const fs::path folder = ulx::test::scratchFolder();
    Dropped<CFileSystem> files(new CFileSystem());
    const std::string made = (folder / "made").string();
    EXPECT_TRUE(files->createFolder(made.c_str()));
    // A folder that already exists counts as success, so callers can ask again without checking
    // first.
    EXPECT_TRUE(files->createFolder(made.c_str()));
    EXPECT_TRUE(fs::is_directory(made));

    const std::string file = (folder / "plain.txt").string();
    writeText(file, "x");
    // A plain file under that name is a failure, and so is a folder whose parent does not exist,
    // since one level is created per call.
    EXPECT_FALSE(files->createFolder(file.c_str()));
    EXPECT_FALSE(files->createFolder((folder / "no" / "parent").string().c_str()));
    EXPECT_FALSE(files->createFolder(nullptr));

    EXPECT_TRUE(files->fileExists(file.c_str()));
    // The lookup ignores case: PLAIN.TXT finds plain.txt. A folder does not count as a file, so
    // "made" gives false below.
    EXPECT_TRUE(files->fileExists((folder / "PLAIN.TXT").string().c_str()));
    EXPECT_FALSE(files->fileExists((folder / "other.txt").string().c_str()));
    EXPECT_FALSE(files->fileExists(made.c_str()));
    EXPECT_FALSE(files->fileExists(""));
    EXPECT_FALSE(files->fileExists(nullptr));
}

TEST(SoundFileSystem, WorkingFolderChangesAndFileLists)
{
    // Declared first, so it is destroyed last and restores the working folder even when an ASSERT
    // leaves the test early.
    WorkingFolderGuard guard;
    // The path is resolved first because getWorkingFolder is compared with it as text; a symbolic
    // link in the scratch path would make the two differ.
    const fs::path folder = fs::canonical(ulx::test::scratchFolder());
    writeText(folder / "a.txt", "12345");
    fs::create_directory(folder / "sub");

    Dropped<CFileSystem> files(new CFileSystem());
    ASSERT_TRUE(files->changeWorkingFolder(folder.string().c_str()));
    EXPECT_EQ(folder.string(), files->getWorkingFolder());
    // A failed change keeps the folder entered before.
    EXPECT_FALSE(files->changeWorkingFolder((folder / "missing").string().c_str()));
    EXPECT_FALSE(files->changeWorkingFolder(nullptr));
    EXPECT_EQ(folder.string(), files->getWorkingFolder());

    Dropped<sv_internal::io::IFileList> list(files->createFileList());
    // The listing order is not fixed, so entries are looked up by name through this map.
    std::map<std::string, int> index;
    for (int i = 0; i < list->getCount(); ++i)
        index[list->getName(i)] = i;
    ASSERT_EQ(4u, index.size());
    // The names are checked before index[...] is used, because that operator adds an absent name
    // with the value 0 and would silently test entry 0.
    ASSERT_TRUE(index.count(".") && index.count("..") && index.count("a.txt") && index.count("sub"));
    EXPECT_TRUE(list->isFolder(index["sub"]));
    EXPECT_TRUE(list->isFolder(index["."]));
    EXPECT_FALSE(list->isFolder(index["a.txt"]));
    EXPECT_EQ((folder / "a.txt").string(), list->getFullPath(index["a.txt"]));
    EXPECT_EQ((folder / "a.txt").string(), list->getFullPath(index["a.txt"]));
    // Valid positions run from 0 to 3 for the four entries. Outside them the pointers are null and
    // isFolder is false.
    EXPECT_EQ(nullptr, list->getName(-1));
    EXPECT_EQ(nullptr, list->getName(4));
    EXPECT_EQ(nullptr, list->getFullPath(4));
    EXPECT_FALSE(list->isFolder(4));

    // A folder ending in a separator gets no second one.
    ASSERT_TRUE(files->changeWorkingFolder("/"));
    Dropped<sv_internal::io::IFileList> root(files->createFileList());
    ASSERT_GT(root->getCount(), 2);
    for (int i = 0; i < root->getCount(); ++i)
        EXPECT_EQ(std::string("/") + root->getName(i), root->getFullPath(i));
}

TEST(SoundReadFile, DocumentNamesOpenAndBadUtf8OpensNothing)
{
    const fs::path folder = ulx::test::scratchFolder();
    fs::create_directory(folder / "Sounds");
    writeText(folder / "Sounds" / "Boom.WAV", "boom");
    // The literal is split because a hex escape takes every hex digit that follows: written
    // together, \x9F would swallow the "e" of "e.wav".
    writeText(folder / "Gr\xC3\xBC\xC3\x9F" "e.wav", "greetings");
    writeText(folder / "ab", "prefix");

    Dropped<CFileSystem> files(new CFileSystem());
    // Backslashes and another letter case still have to reach Sounds/Boom.WAV. The reader reports
    // the name as it was asked for, not the spelling on disk.
    const std::string windowsName = folder.string() + "\\SOUNDS\\boom.wav";
    Dropped<IFileReader> boom(sv_internal::io::openReadFile(windowsName.c_str()));
    ASSERT_NE(nullptr, boom.get());
    EXPECT_EQ(4, boom->getSize());
    EXPECT_EQ(windowsName, boom->getFileName());
    EXPECT_EQ("boom", readAll(boom.get()));
    EXPECT_EQ(4, boom->getPosition());
    // After four bytes were read the position is 4, so a step of -3 gives 1.
    EXPECT_TRUE(boom->seek(-3, true));
    EXPECT_EQ(1, boom->getPosition());
    EXPECT_TRUE(files->fileExists(windowsName.c_str()));

    const std::string unicode = (folder / "Gr\xC3\xBC\xC3\x9F" "e.wav").string();
    Dropped<IFileReader> greetings(files->openFile(unicode.c_str()));
    ASSERT_NE(nullptr, greetings.get());
    EXPECT_EQ("greetings", readAll(greetings.get()));

    // "ab" exists, but "ab\xFF" names another file.
    const std::string bad = (folder / "ab\xFF").string();
    EXPECT_EQ(nullptr, sv_internal::io::openReadFile(bad.c_str()));
    EXPECT_FALSE(files->fileExists(bad.c_str()));
    // 0xC3 starts a two-byte UTF-8 character whose second byte is absent here. If the stray byte
    // were just left out, the name would become "ab", which exists, and a reader would come back.
    const std::string cut = (folder / "ab\xC3").string();
    EXPECT_EQ(nullptr, sv_internal::io::openReadFile(cut.c_str()));

    EXPECT_EQ(nullptr, sv_internal::io::openReadFile(""));
    EXPECT_EQ(nullptr, sv_internal::io::openReadFile(nullptr));
    EXPECT_EQ(nullptr, sv_internal::io::openReadFile(folder.string().c_str()));

    // A reader that did not open answers nothing.
    Dropped<sv_internal::io::CReadFile> closed(new sv_internal::io::CReadFile(bad.c_str()));
    // Built directly, the object exists even though its name cannot be opened, whereas
    // openReadFile answers null. Even a seek to 0 fails on it.
    char byte = 0;
    EXPECT_EQ(0, closed->read(&byte, 1));
    EXPECT_FALSE(closed->seek(0, false));
    EXPECT_EQ(0, closed->getSize());
    EXPECT_EQ(0, closed->getPosition());
}

TEST(SoundReadFile, AFileOfTwoGigabytesIsNotOpened)
{
    const fs::path folder = ulx::test::scratchFolder();
    const fs::path huge = folder / "huge.wav";
    writeText(huge, "");
    // 1 << 31 is 2147483648, one more than an int can hold, and sizes are reported as int.
    // Resizing sets the length without writing the contents from here.
    fs::resize_file(huge, 1ull << 31);
    EXPECT_EQ(nullptr, sv_internal::io::openReadFile(huge.string().c_str()));
    // One byte less is 2147483647, which is INT_MAX and the largest size that opens.
    fs::resize_file(huge, (1ull << 31) - 1);
    {
        // The inner scope drops the reader before the file is removed.
        Dropped<IFileReader> largest(sv_internal::io::openReadFile(huge.string().c_str()));
        ASSERT_NE(nullptr, largest.get());
        EXPECT_EQ(INT_MAX, largest->getSize());
    }
    fs::remove(huge);
}

} // namespace
