// Arbitrary bytes under a chosen name through the null driver's texture
// loading (both loader passes), then the colour key and the normal map on
// whatever texture results.

#include "foundation/io/IReadFile.h"
#include "video/CNullDriver.h"
#include "video/ITexture.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ulx;
    if (size < 4 || size > (1u << 22))
        return 0;
    static const char* const names[] = {"t.bmp", "t.jpg", "t.tga", "t.psd", "t.pcx",
                                        "t.png", "t.wal", "t.ppm", "t.xyz"};
    const char* name = names[data[0] % 9];
    const s32 keyX = static_cast<s8>(data[1]);
    const s32 keyY = static_cast<s8>(data[2]);
    const f32 amplitude = static_cast<f32>(data[3]) - 64.0f;

    video::CNullDriver driver(nullptr, core::size2du(64, 64));
    io::IReadFile* file = io::makeMemoryReadFile(data + 4, static_cast<s32>(size - 4), name, false);
    video::ITexture* texture = driver.findOrLoadTexture(file);
    file->releaseReference();
    if (!texture)
        return 0;
    // Keep the per-input work bounded for huge (but valid) images.
    if (static_cast<u64>(texture->size().Width) * texture->size().Height <= (1u << 20)) {
        driver.applyColorKey(texture, core::position2di(keyX, keyY));
        driver.applyColorKey(texture, video::SColor(0x00ff00ffu));
        driver.convertToNormalMap(texture, amplitude);
    }
    driver.releaseTexture(texture);
    return 0;
}
