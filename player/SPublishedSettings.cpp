/*
 * Translates the settings record to and from its trailer bytes. decode and encode mirror each
 * other offset by offset, so a decoded record encodes to the same bytes, and a change to one needs
 * the same change in the other. Numbers are assembled byte by byte, which makes the result
 * independent of the host's byte order. decode accepts whatever it is given, so isValid has to be
 * asked afterwards.
 */
#include "player/SPublishedSettings.h"

#include <cstring>

using namespace ulx;

namespace {

u32 readU32(const u8* bytes)
{
    // The lowest byte comes first: 76 98 34 12 gives 0x12349876. Widening before the shift keeps a
    // high top byte out of the sign bit of an int.
    return static_cast<u32>(bytes[0]) | (static_cast<u32>(bytes[1]) << 8) | (static_cast<u32>(bytes[2]) << 16) |
           (static_cast<u32>(bytes[3]) << 24);
}

void writeU32(u8* bytes, u32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<u8>(value >> (8 * i));
}

} // namespace

void SPublishedSettings::setDefaults()
{
    documentOffset = 0;
    documentSize = 0;
    windowWidth = 640;
    windowHeight = 480;
    fullscreen = 0;
    driverType = 4;
    stencilBuffer = 0;
    verticalSync = 0;
    depthBits = 16;
    colorBits = 16;
    antialiasing = 0;
    unused31 = 0xFF;
    loadingColor = 0;
    // One zero byte is enough to make loadingScreenText empty, but encode still writes the bytes
    // after it.
    loadingText[0] = 0;
    flags = 0;
    std::memset(reserved, 0, sizeof(reserved));
}

// The caller must supply the full trailer: the last copy ends at 292 + 15 = 307.
void SPublishedSettings::decode(const u8* bytes)
{
    magic = readU32(bytes + 0);
    documentOffset = readU32(bytes + 4);
    documentSize = readU32(bytes + 8);
    windowWidth = static_cast<s32>(readU32(bytes + 12));
    windowHeight = static_cast<s32>(readU32(bytes + 16));
    unused20 = readU32(bytes + 20);
    fullscreen = bytes[24];
    // Byte 0xFF becomes -1 here, and encode turns it back into 0xFF.
    driverType = static_cast<s8>(bytes[25]);
    stencilBuffer = bytes[26];
    verticalSync = bytes[27];
    depthBits = bytes[28];
    colorBits = bytes[29];
    antialiasing = bytes[30];
    unused31 = bytes[31];
    loadingColor = readU32(bytes + 32);
    std::memcpy(loadingText, bytes + 36, sizeof(loadingText));
    flags = bytes[291];
    std::memcpy(reserved, bytes + 292, sizeof(reserved));
}

void SPublishedSettings::encode(u8* bytes) const
{
    writeU32(bytes + 0, magic);
    writeU32(bytes + 4, documentOffset);
    writeU32(bytes + 8, documentSize);
    writeU32(bytes + 12, static_cast<u32>(windowWidth));
    writeU32(bytes + 16, static_cast<u32>(windowHeight));
    writeU32(bytes + 20, unused20);
    bytes[24] = fullscreen;
    bytes[25] = static_cast<u8>(driverType);
    bytes[26] = stencilBuffer;
    bytes[27] = verticalSync;
    bytes[28] = depthBits;
    bytes[29] = colorBits;
    bytes[30] = antialiasing;
    bytes[31] = unused31;
    writeU32(bytes + 32, loadingColor);
    std::memcpy(bytes + 36, loadingText, sizeof(loadingText));
    bytes[291] = flags;
    std::memcpy(bytes + 292, reserved, sizeof(reserved));
}

core::stringc SPublishedSettings::loadingScreenText() const
{
    // The search is bounded because a text that fills all 255 bytes has no terminator, and strlen
    // would run on into flags.
    const void* end = std::memchr(loadingText, 0, sizeof(loadingText));
    const u32 length = end ? static_cast<u32>(static_cast<const char*>(end) - loadingText)
                           : static_cast<u32>(sizeof(loadingText));
    return core::stringc::fromTextAndLength(loadingText, length);
}
