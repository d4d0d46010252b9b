/*
 * Maps reads and seeks inside a window onto offsets of a shared file. The bounds are fixed at
 * construction, while the position is taken from the file at each call. Without a file, reads give
 * 0 bytes and seeks fail.
 */
#include "foundation/io/CLimitReadFile.h"

#include <climits>

namespace ulx {
namespace io {

CLimitReadFile::CLimitReadFile(IReadFile* underlying, s32 size, const char* fileName)
    : name(fileName), windowSize(size < 0 ? 0 : size), windowStart(0), windowEnd(0), file(underlying)
{
    if (file) {
        file->addReference();
        windowStart = file->position();
    }
    // Summed in 64 bits so that a start near the top of the range cannot wrap.
    const s64 end = static_cast<s64>(windowStart) + windowSize;
    windowEnd = end > INT32_MAX ? INT32_MAX : static_cast<s32>(end);
}

CLimitReadFile::~CLimitReadFile()
{
    if (file)
        file->releaseReference();
}

s32 CLimitReadFile::read(void* buffer, s32 sizeToRead)
{
    if (!file || sizeToRead < 1)
        return 0;
    const s32 p = file->position();
    // Another window may have left the shared file before this one.
    if (p < windowStart || p >= windowEnd)
        return 0;
    // Window 100 to 150, file at 140, 20 asked: 10 are read.
    if (static_cast<s64>(p) + sizeToRead >= windowEnd)
        sizeToRead = windowEnd - p;
    return file->read(buffer, sizeToRead);
}

bool CLimitReadFile::seek(s32 finalPos, bool relativeMovement)
{
    if (!file)
        return false;
    // A relative move stops at the window end but fails before its start: from 140 in window 100
    // to 150, +20 moves 10. An absolute 60 fails instead of stopping.
    if (relativeMovement) {
        const s32 p = file->position();
        s64 target = static_cast<s64>(p) + finalPos;
        if (target > windowEnd)
            target = windowEnd;
        if (target < windowStart)
            return false;
        return file->seek(static_cast<s32>(target - p), true);
    }
    if (finalPos < 0)
        return false;
    const s64 target = static_cast<s64>(windowStart) + finalPos;
    if (target > windowEnd)
        return false;
    return file->seek(static_cast<s32>(target), false);
}

s32 CLimitReadFile::size() const
{
    return windowSize;
}

s32 CLimitReadFile::position() const
{
    // Can be negative or beyond size() after another window moved the file.
    return file ? file->position() - windowStart : 0;
}

const char* CLimitReadFile::fileName() const
{
    return name.c_str();
}

IReadFile* createLimitReadFile(const char* fileName, IReadFile* underlying, s32 windowSize)
{
    if (!underlying)
        return nullptr;
    return new CLimitReadFile(underlying, windowSize, fileName);
}

} // namespace io
} // namespace ulx
