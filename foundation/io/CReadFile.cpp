#include "foundation/io/CReadFile.h"

#include "foundation/io/ulxFileText.h"
#include "foundation/io/ulxStdioFile.h"

namespace ulx {
namespace io {

CReadFile::CReadFile(const char* fileName) : narrowName(fileName)
{
    wideName = core::utf8ToWide(narrowName);
    // A name that is not UTF-8 converts only up to its first bad byte; that
    // shorter name is another file, so nothing is opened.
    if (core::wideToUtf8(wideName) == narrowName)
        openFile();
}

CReadFile::CReadFile(const wchar* fileName) : wideName(fileName)
{
    narrowName.assignWideText(fileName);
    openFile();
}

CReadFile::~CReadFile()
{
    if (file)
        std::fclose(file);
}

void CReadFile::openFile()
{
    if (narrowName.empty())
        return;
    file = openMeasuredFile(wideName.c_str(), "rb", fileSize);
}

s32 CReadFile::read(void* buffer, s32 sizeToRead)
{
    if (!file || !buffer || sizeToRead < 1)
        return 0;
    return static_cast<s32>(std::fread(buffer, 1, static_cast<size_t>(sizeToRead), file));
}

bool CReadFile::seek(s32 finalPos, bool relativeMovement)
{
    return seekStream(file, finalPos, relativeMovement);
}

s32 CReadFile::size() const
{
    return fileSize;
}

s32 CReadFile::position() const
{
    return streamPosition(file);
}

const char* CReadFile::fileName() const
{
    return narrowName.c_str();
}

namespace {

// Either name form; null unless the file opened.
template <class Char>
IReadFile* openNamed(const Char* fileName)
{
    if (!fileName)
        return nullptr;
    CReadFile* file = new CReadFile(fileName);
    if (file->isOpen())
        return file;
    file->releaseReference();
    return nullptr;
}

} // namespace

IReadFile* openReadFile(const char* fileName)
{
    return openNamed(fileName);
}

IReadFile* openReadFile(const wchar* fileName)
{
    return openNamed(fileName);
}

} // namespace io
} // namespace ulx
