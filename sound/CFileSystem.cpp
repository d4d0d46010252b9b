/*
 * Opens files for the sound engine, splits paths and manages the working folder. openFile offers a
 * name to the registered factories and turns to the disk when none of them gives a reader. The
 * factory list holds one reference per entry, taken in addFileFactory and returned in the
 * destructor. fileExists looks at the disk alone, so a file that a factory could serve may still
 * be reported as absent.
 */
#include "sound/CFileSystem.h"

#include "platform/files/PlatformDirectory.h"
#include "platform/files/ulxWideFiles.h"
#include "sound/CFileList.h"
#include "sound/CReadFile.h"
#include "sound/IFileFactory.h"
#include "sound/IFileReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace sv_internal::io {

namespace {

// Where the folder part of a path ends, as _splitpath splits it: a drive
// ("C:"), then everything up to and including the last '/' or '\'.
int folderPartLength(const char* path)
{
    const int length = static_cast<int>(std::strlen(path));
    // "C:\music\a.wav" gives 9, "C:a.wav" gives 2 and a bare "a.wav" gives 0.
    int end = length >= 2 && path[1] == ':' ? 2 : 0;
    for (int i = end; i < length; ++i)
        if (path[i] == '/' || path[i] == '\\')
            end = i + 1;
    return end;
}

} // namespace

CFileSystem::~CFileSystem()
{
    for (int i = 0; i < factories.size(); ++i)
        factories[i]->drop();
}

sonavert::IFileReader* CFileSystem::openFile(const char* fileName)
{
    if (!fileName)
        return nullptr;
    // Factories are asked in the order they were added, and the first reader returned wins.
    for (int i = 0; i < factories.size(); ++i)
        if (sonavert::IFileReader* reader = factories[i]->createReader(fileName))
            return reader;
    return openReadFile(fileName);
}

sonavert::stringc CFileSystem::getFolderPart(const char* path)
{
    if (!path)
        return sonavert::stringc();
    sonavert::stringc folder(path);
    folder.reallocate(folderPartLength(path) + 1);
    return folder;
}

sonavert::stringc CFileSystem::getNamePart(const char* path)
{
    if (!path)
        return sonavert::stringc();
    return sonavert::stringc(path + folderPartLength(path));
}

const char* CFileSystem::getWorkingFolder()
{
    // The text lives in this object: a later call overwrites what an earlier pointer shows.
    ulx::os::currentDirectory(workingFolder, sizeof(workingFolder));
    return workingFolder;
}

bool CFileSystem::changeWorkingFolder(const char* path)
{
    return ulx::os::changeCurrentDirectory(path);
}

bool CFileSystem::createFolder(const char* path)
{
    const int error = ulx::os::makeDirectory(path);
    if (error == 0)
        return true;
    // A file of that name exists too: only a folder counts.
    return error == EEXIST && ulx::os::isDirectory(path);
}

bool CFileSystem::fileExists(const char* fileName)
{
    std::vector<char16_t> wide;
    if (!utf8NameToUtf16(fileName, wide))
        return false;
    // Existence is tested by opening for reading, so a file that cannot be opened counts as
    // missing.
    std::FILE* file = ulx::os::openWideFile(wide.data(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

void CFileSystem::addFileFactory(sonavert::IFileFactory* factory)
{
    if (!factory)
        return;
    // Our own reference lets the caller drop the factory right after registering it.
    factory->grab();
    factories.pushBack(factory);
}

IFileList* CFileSystem::createFileList()
{
    return new CFileList();
}

} // namespace sv_internal::io
