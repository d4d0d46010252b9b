#include "foundation/io/CReadFile.h"

#include "foundation/io/ulxFileText.h"
#include "platform/files/ulxWideFiles.h"

#include <climits>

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
    file = os::openWideFile(wideName.c_str(), "rb");
    if (!file)
        return;
    // Sizes are 32-bit: a file that does not fit is not opened at all rather
    // than reported with a wrong size.
    long end = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        end = std::ftell(file);
    if (end < 0 || end > INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        file = nullptr;
        return;
    }
    fileSize = static_cast<s32>(end);
}

s32 CReadFile::read(void* buffer, s32 sizeToRead)
{
    if (!file || !buffer || sizeToRead < 1)
        return 0;
    return static_cast<s32>(std::fread(buffer, 1, static_cast<size_t>(sizeToRead), file));
}

bool CReadFile::seek(s32 finalPos, bool relativeMovement)
{
    if (!file)
        return false;
    return std::fseek(file, finalPos, relativeMovement ? SEEK_CUR : SEEK_SET) == 0;
}

s32 CReadFile::size() const
{
    return fileSize;
}

s32 CReadFile::position() const
{
    if (!file)
        return 0;
    const long pos = std::ftell(file);
    return pos > INT32_MAX ? INT32_MAX : static_cast<s32>(pos);
}

const char* CReadFile::fileName() const
{
    return narrowName.c_str();
}

IReadFile* openReadFile(const char* fileName)
{
    if (!fileName)
        return nullptr;
    CReadFile* file = new CReadFile(fileName);
    if (file->isOpen())
        return file;
    file->releaseReference();
    return nullptr;
}

IReadFile* openReadFile(const wchar* fileName)
{
    if (!fileName)
        return nullptr;
    CReadFile* file = new CReadFile(fileName);
    if (file->isOpen())
        return file;
    file->releaseReference();
    return nullptr;
}

} // namespace io
} // namespace ulx
