// Small images as image fonts: byte 0 picks the pixel format, bytes 1 and 2
// the width and height (up to 63), and the rest are the pixels, zero-padded.
// The font is then measured and drawn.

#include "tests/fuzz/gui_font_fuzz.h"
#include "video/CImage.h"
#include "video/CNullDriver.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ulx;
    if (size < 3 || size > (1u << 16))
        return 0;
    fuzz::silenceLogging();

    const auto format = static_cast<video::EColorFormat>(data[0] % 4);
    const core::size2du imageSize(data[1] % 64, data[2] % 64);
    auto* image = new video::CImage(format, imageSize);
    if (void* pixels = image->lock()) {
        const size_t bytes = image->dataSizeInBytes();
        const size_t given = size - 3 < bytes ? size - 3 : bytes;
        std::memset(pixels, 0, bytes);
        std::memcpy(pixels, data + 3, given);
    }

    auto* driver = new video::CNullDriver(nullptr, core::size2du(64, 64));
    {
        fuzz::FontEnvironment environment(driver);
        auto* font = new gui::CGUIFont(&environment, "fuzz.bmp");
        font->loadFromImage(image, "fuzz.bmp");
        fuzz::exerciseFont(*font);
        font->releaseReference();
    }
    driver->releaseReference();
    return 0;
}
