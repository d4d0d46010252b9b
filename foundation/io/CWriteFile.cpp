/*
 * Writes bytes to a disk file through a C stream that the constructors open and the destructor
 * closes. Both constructors fill the narrow and the wide name, and the stream is opened by the
 * wide one. The openWriteFile functions hand out an object only when its stream opened, and
 * otherwise release it and return null.
 */
#include "foundation/io/CWriteFile.h"

#include "foundation/io/ulxFileText.h"
#include "foundation/io/ulxStdioFile.h"

namespace ulx {
namespace io {

CWriteFile::CWriteFile(const char* fileName, bool update) : narrowName(fileName)
{
    wideName = core::utf8ToWide(narrowName);
    // Writing to the shorter name a non-UTF-8 name converts to would
    // overwrite another file.
    if (core::wideToUtf8(wideName) == narrowName)
        openFile(update);
}

CWriteFile::CWriteFile(const wchar* fileName, bool update) : wideName(fileName)
{
    narrowName = core::wideToUtf8(wideName);
    openFile(update);
}

CWriteFile::~CWriteFile()
{
    if (file)
        std::fclose(file);
}

void CWriteFile::openFile(bool update)
{
    // Without a name the stream stays null, so isOpen reports false.
    if (wideName.empty())
        return;
    file = openMeasuredFile(wideName.c_str(), update ? "r+b" : "wb", fileSize);
}

s32 CWriteFile::write(const void* buffer, s32 sizeToWrite)
{
    // The size must be tested before the cast below, since a negative one would turn into a huge
    // size_t.
    if (!file || !buffer || sizeToWrite < 1)
        return 0;
    // With an element size of 1 the result counts bytes, and it is less than asked when the stream
    // fails midway.
    return static_cast<s32>(std::fwrite(buffer, 1, static_cast<size_t>(sizeToWrite), file));
}

bool CWriteFile::seek(s32 finalPos, bool relativeMovement)
{
    return seekStream(file, finalPos, relativeMovement);
}

s32 CWriteFile::position() const
{
    return streamPosition(file);
}

const char* CWriteFile::fileName() const
{
    return narrowName.c_str();
}

namespace {

// Either name form; null unless the file opened.
template <class Char>
IWriteFile* openNamed(const Char* fileName, bool update)
{
    if (!fileName)
        return nullptr;
    CWriteFile* file = new CWriteFile(fileName, update);
    if (file->isOpen())
        return file;
    file->releaseReference();
    return nullptr;
}

} // namespace

IWriteFile* openWriteFile(const char* fileName, bool update)
{
    return openNamed(fileName, update);
}

IWriteFile* openWriteFile(const wchar* fileName, bool update)
{
    return openNamed(fileName, update);
}

} // namespace io
} // namespace ulx
