#pragma once
// The video clips of tests/fixtures/video/make_clips.sh, made with the ffmpeg
// tool on first use into the test program's build folder, and the pixels
// their frames hold. Test programs define ULX_SOURCE_DIR and ULX_BINARY_DIR.

#include "foundation/core/ulxTypes.h"

#include <cstdlib>
#include <string>

namespace ulx::test {

// The folder of the clips, or "" when they could not be made. Test
// processes running at once take turns through a lock file.
inline const std::string& videoClipsDir()
{
    static const std::string dir = [] {
        const std::string d = std::string(ULX_BINARY_DIR) + "/video_clips";
        const std::string command = "flock '" + d + ".lock' bash '" + std::string(ULX_SOURCE_DIR) +
                                    "/tests/fixtures/video/make_clips.sh' '" + d + "'";
        return std::system(command.c_str()) == 0 ? d : std::string();
    }();
    return dir;
}

inline std::string videoClip(const char* name)
{
    return videoClipsDir() + "/" + name;
}

// Frame k's background colour (A8R8G8B8) of the generated clips.
constexpr u32 clipBackground(u32 k)
{
    const u32 f = k % 10;
    return 0xff000000u | ((20 + 23 * f) << 16) | ((230 - 21 * f) << 8) | ((60 + 97 * f) % 256);
}

// The pixel at (x, y) of frame k of a generated clip of that width: a white
// 4 x 4 block at (2k, 2), a black last column, the background elsewhere.
constexpr u32 clipPixel(u32 k, u32 x, u32 y, u32 width)
{
    const u32 f = k % 10;
    if (x == width - 1)
        return 0xff000000u;
    if (x >= 2 * f && x < 2 * f + 4 && y >= 2 && y < 6)
        return 0xffffffffu;
    return clipBackground(k);
}

} // namespace ulx::test
