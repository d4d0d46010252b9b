/*
 * Presents a plain disk folder through the zip reader's interface: the base class gets no archive,
 * and each name is appended to the folder path, so "data" and "a.txt" open "data/a.txt".
 */
#include "foundation/io/CUnZipReader.h"

#include "foundation/io/CUnzipReadFile.h"

namespace ulx {
namespace io {

CUnZipReader::CUnZipReader(IFileSystem*, const char* folderName, bool ignoreCaseFlag, bool ignorePathsFlag)
    : CZipReader(nullptr, ignoreCaseFlag, ignorePathsFlag), basePath(folderName)
{
    basePath.appendChar('/');
}

IReadFile* CUnZipReader::openFile(const char* fileName)
{
    if (!fileName)
        return nullptr;
    core::stringc fullName(basePath);
    fullName.appendText(fileName);
    CUnzipReadFile* file = new CUnzipReadFile(fullName.c_str(), fileName);
    if (file->isOpen())
        return file;
    file->releaseReference();
    return nullptr;
}

s32 CUnZipReader::findFile(const char* fileName)
{
    // Existence is tested by opening the file and releasing it again; the 1 returned means found
    // and is not a list index.
    IReadFile* file = openFile(fileName);
    if (!file)
        return -1;
    file->releaseReference();
    return 1;
}

} // namespace io
} // namespace ulx
