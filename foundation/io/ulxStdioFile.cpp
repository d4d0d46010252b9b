/*
 * Opens C streams measured in advance and moves or reports their position in 32-bit offsets; a
 * null stream gives false or 0.
 */
#include "foundation/io/ulxStdioFile.h"

#include "platform/files/ulxWideFiles.h"

#include <climits>

namespace ulx {
namespace io {

std::FILE* openMeasuredFile(const wchar* wideName, const char* mode, s32& size)
{
    std::FILE* file = os::openWideFile(wideName, mode);
    if (!file)
        return nullptr;
    long end = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        end = std::ftell(file);
    // The end offset serves as the size, so the stream is rewound before it is handed out. `size`
    // stays unwritten on failure.
    if (end < 0 || end > INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }
    size = static_cast<s32>(end);
    return file;
}

bool seekStream(std::FILE* file, s32 finalPos, bool relativeMovement)
{
    if (!file)
        return false;
    return std::fseek(file, finalPos, relativeMovement ? SEEK_CUR : SEEK_SET) == 0;
}

s32 streamPosition(std::FILE* file)
{
    if (!file)
        return 0;
    const long pos = std::ftell(file);
    return pos > INT32_MAX ? INT32_MAX : static_cast<s32>(pos);
}

} // namespace io
} // namespace ulx
