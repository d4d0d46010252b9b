#include "foundation/io/CWriteFile.h"

#include "foundation/io/ulxFileText.h"
#include "platform/files/ulxWideFiles.h"

#include <climits>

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
    if (wideName.empty())
        return;
    file = os::openWideFile(wideName.c_str(), update ? "r+b" : "wb");
    if (!file)
        return;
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

s32 CWriteFile::write(const void* buffer, s32 sizeToWrite)
{
    if (!file || !buffer || sizeToWrite < 1)
        return 0;
    return static_cast<s32>(std::fwrite(buffer, 1, static_cast<size_t>(sizeToWrite), file));
}

bool CWriteFile::seek(s32 finalPos, bool relativeMovement)
{
    if (!file)
        return false;
    return std::fseek(file, finalPos, relativeMovement ? SEEK_CUR : SEEK_SET) == 0;
}

s32 CWriteFile::position() const
{
    if (!file)
        return 0;
    const long pos = std::ftell(file);
    return pos > INT32_MAX ? INT32_MAX : static_cast<s32>(pos);
}

const char* CWriteFile::fileName() const
{
    return narrowName.c_str();
}

IWriteFile* openWriteFile(const char* fileName, bool update)
{
    if (!fileName)
        return nullptr;
    CWriteFile* file = new CWriteFile(fileName, update);
    if (file->isOpen())
        return file;
    file->releaseReference();
    return nullptr;
}

IWriteFile* openWriteFile(const wchar* fileName, bool update)
{
    if (!fileName)
        return nullptr;
    CWriteFile* file = new CWriteFile(fileName, update);
    if (file->isOpen())
        return file;
    file->releaseReference();
    return nullptr;
}

} // namespace io
} // namespace ulx
