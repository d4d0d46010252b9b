/*
 * Opens files by name from a chain of sources and creates the readers, writers, lists and
 * attribute sets of the engine. A read tries the mounted zip archives, then the paks, then the
 * mounted folders, and last the disk; within a kind the one added first wins. Zip and pak files
 * are themselves opened through this lookup, so the order of adding matters. The name-taking XML
 * factories open a file, hand it to the new object and drop their own reference.
 */
#include "foundation/io/CFileSystem.h"

#include "foundation/io/CAttributes.h"
#include "foundation/io/CFileList.h"
#include "foundation/io/CPakReader.h"
#include "foundation/io/CUnZipReader.h"
#include "foundation/io/CXMLWriter.h"
#include "foundation/io/CZipReader.h"
#include "foundation/io/IReadFile.h"
#include "foundation/io/IWriteFile.h"
#include "foundation/io/ulxFileText.h"
#include "platform/files/PlatformDirectory.h"

#include <cerrno>

namespace ulx::io {

namespace {

// Accepts both separators, so mixed paths work: "a\b/c" gives 3. Returns -1 when there is none.
s32 lastSeparator(const core::stringc& path)
{
    const char* s = path.c_str();
    for (s32 i = static_cast<s32>(path.length()) - 1; i >= 0; --i)
        if (s[i] == '/' || s[i] == '\\')
            return i;
    return -1;
}

} // namespace

CFileSystem::CFileSystem() { WorkingDirectory[0] = 0; }

CFileSystem::~CFileSystem()
{
    // Drops the reference that came with `new` in the add methods.
    for (u32 i = 0; i < ZipFileSystems.size(); ++i)
        ZipFileSystems[i]->releaseReference();
    for (u32 i = 0; i < PakFileSystems.size(); ++i)
        PakFileSystems[i]->releaseReference();
    for (u32 i = 0; i < UnZipFileSystems.size(); ++i)
        UnZipFileSystems[i]->releaseReference();
}

IReadFile* CFileSystem::createReadFile(const char* fileName)
{
    if (!fileName)
        return nullptr;
    for (u32 i = 0; i < ZipFileSystems.size(); ++i)
        if (IReadFile* file = ZipFileSystems[i]->openFile(fileName))
            return file;
    for (u32 i = 0; i < PakFileSystems.size(); ++i)
        if (IReadFile* file = PakFileSystems[i]->openFile(fileName))
            return file;
    for (u32 i = 0; i < UnZipFileSystems.size(); ++i)
        if (IReadFile* file = UnZipFileSystems[i]->openFile(fileName))
            return file;
    // The absolute path is a temporary that lives until openReadFile returns. A path that cannot
    // be resolved arrives there as an empty name.
    return openReadFile(absolutePath(fileName).c_str());
}

IReadFile* CFileSystem::createMemoryReadFile(void* memory, s32 length, const char* fileName,
                                             bool deleteMemoryWhenDropped)
{
    if (!memory)
        return nullptr;
    return makeMemoryReadFile(memory, length, fileName, deleteMemoryWhenDropped);
}

IWriteFile* CFileSystem::createWriteFile(const char* fileName, bool update)
{
    return openWriteFile(fileName, update);
}

bool CFileSystem::addZipArchive(const char* fileName, bool ignoreCase, bool ignorePaths)
{
    // May find the archive inside one mounted earlier, so archives can nest.
    IReadFile* file = createReadFile(fileName);
    if (!file)
        return false;
    ZipFileSystems.append(new CZipReader(file, ignoreCase, ignorePaths));
    file->releaseReference(); // the reader keeps its own
    return true;
}

bool CFileSystem::addFolderArchive(const char* folderName, bool ignoreCase, bool ignorePaths)
{
    if (!folderName)
        return false;
    // The reader gets this file system along with the folder name. The result is true for any
    // non-null name.
    UnZipFileSystems.append(new CUnZipReader(this, folderName, ignoreCase, ignorePaths));
    return true;
}

bool CFileSystem::addPakArchive(const char* fileName, bool ignoreCase, bool ignorePaths)
{
    IReadFile* file = createReadFile(fileName);
    if (!file)
        return false;
    PakFileSystems.append(new CPakReader(file, ignoreCase, ignorePaths));
    file->releaseReference();
    return true;
}

// The text lives in a member buffer: the pointer is good as long as this object, but the next call
// overwrites what it points to.
const char* CFileSystem::workingDirectory()
{
    os::currentDirectory(WorkingDirectory, sizeof(WorkingDirectory)); // empty when too long
    return WorkingDirectory;
}

bool CFileSystem::changeWorkingDirectory(const char* folderName)
{
    return folderName && os::changeCurrentDirectory(folderName);
}

core::stringc CFileSystem::absolutePath(const core::stringc& fileName) const
{
    char path[260];
    // On failure the result is an empty string, which callers must test for.
    if (!os::fullPath(fileName.c_str(), path, sizeof(path)))
        return core::stringc();
    return core::stringc(path);
}

// Works on the text alone: "a/b.txt" gives "a", and a bare "b.txt" gives "." for the current
// folder.
core::stringc CFileSystem::fileDirectory(const core::stringc& fileName) const
{
    const s32 last = lastSeparator(fileName);
    if (last == -1)
        return core::stringc(".");
    return fileName.substring(0, last);
}

// The folder part goes first, so that a dot in a folder name is not taken for an extension. Then
// the last dot cuts: "d.x/a.tar.gz" gives "a.tar", "d.x/readme" stays "readme", and ".cfg" becomes
// empty.
core::stringc CFileSystem::fileBaseName(const core::stringc& path, bool keepExtension) const
{
    const s32 last = lastSeparator(path);
    core::stringc name = last == -1 ? path : path.substring(static_cast<u32>(last + 1), static_cast<s32>(path.length()));
    if (!keepExtension) {
        const char* s = name.c_str();
        for (s32 i = static_cast<s32>(name.length()) - 1; i >= 0; --i) {
            if (s[i] == '.') {
                name = name.substring(0, i);
                break;
            }
        }
    }
    return name;
}

IFileList* CFileSystem::createFileList() { return new CFileList(); }

bool CFileSystem::exists(const core::stringc& fileName) { return exists(fileName.c_str()); }

// Asks the sources in the same order as createReadFile, but looks archive entries up without
// opening them. On disk the test is an actual open, so a file that cannot be opened for reading
// counts as absent.
bool CFileSystem::exists(const char* fileName)
{
    if (!fileName)
        return false;
    for (u32 i = 0; i < ZipFileSystems.size(); ++i)
        if (ZipFileSystems[i]->findFile(fileName) != -1)
            return true;
    for (u32 i = 0; i < PakFileSystems.size(); ++i)
        if (PakFileSystems[i]->findFile(fileName) != -1)
            return true;
    for (u32 i = 0; i < UnZipFileSystems.size(); ++i)
        if (UnZipFileSystems[i]->findFile(fileName) != -1)
            return true;
    // The name as given, relative to the current directory. There are no
    // critical-error dialogs to switch off here.
    const core::stringw wide = core::utf8ToWide(core::stringc(fileName));
    IReadFile* file = openReadFile(wide.c_str());
    if (!file)
        return false;
    file->releaseReference();
    return true;
}

IXMLReader* CFileSystem::createXMLReader(IReadFile* file) { return makeXMLReader(file); }

IXMLReader* CFileSystem::createXMLReader(const char* fileName)
{
    IReadFile* file = createReadFile(fileName);
    if (!file)
        return nullptr;
    IXMLReader* reader = makeXMLReader(file);
    // Gives up the reference from createReadFile; the reader has to hold its own to go on reading.
    file->releaseReference();
    return reader;
}

IXMLCharReader* CFileSystem::createCharXMLReader(IReadFile* file) { return makeCharXMLReader(file); }

IXMLCharReader* CFileSystem::createCharXMLReader(const char* fileName)
{
    IReadFile* file = createReadFile(fileName);
    if (!file)
        return nullptr;
    IXMLCharReader* reader = makeCharXMLReader(file);
    file->releaseReference();
    return reader;
}

IXMLWriter* CFileSystem::createXMLWriter(IWriteFile* file) { return new CXMLWriter(file); }

IXMLWriter* CFileSystem::createXMLWriter(const char* fileName)
{
    IWriteFile* file = createWriteFile(fileName, false);
    if (!file)
        return nullptr;
    IXMLWriter* writer = new CXMLWriter(file);
    file->releaseReference();
    return writer;
}

IAttributes* CFileSystem::createEmptyAttributes(video::IVideoDriver* driver) { return new CAttributes(driver); }

bool CFileSystem::createDirectory(const char* folderName)
{
    if (!folderName)
        return false;
    // Yields 0 or an errno value. A second call for the same folder gets EEXIST and still ends in
    // true.
    const int error = os::makeDirectory(folderName);
    if (error == 0)
        return true;
    // An existing entry counts only when it is a folder: a file of that name
    // is not a directory made.
    return error == EEXIST && os::isDirectory(folderName);
}

IFileSystem* createFileSystem() { return new CFileSystem(); }

core::stringc relativePath(const core::stringc& target, const core::stringc& base, bool targetIsFolder,
                           bool baseIsFolder)
{
    char path[260];
    // With no relative path to be had, the target comes back unchanged, backslashes included.
    if (!os::relativePathTo(path, sizeof(path), base.c_str(), baseIsFolder, target.c_str(), targetIsFolder))
        return target;
    const char* start = path;
    // A leading dot and separator are dropped: ".\media\a.png" becomes "media/a.png". "..\a.png"
    // keeps its dots, since its second character is no separator.
    if (start[0] == '.' && (start[1] == '/' || start[1] == '\\'))
        start += 2;
    core::stringc result(start);
    core::stringc backslash("\\"), slash("/");
    result.replaceAll(backslash, slash);
    return result;
}

} // namespace ulx::io
