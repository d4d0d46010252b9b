#pragma once
// The published settings trailer: the last 307 bytes of a published player
// executable, written by the authoring tool, read by the player at start-up.
// The record is laid out exactly as the trailer, little-endian.

#include "foundation/core/ulxString.h"
#include "foundation/core/ulxTypes.h"

#include <cstddef>

#pragma pack(push, 1)
struct SPublishedSettings
{
    static constexpr ulx::u32 VALID_MAGIC = 0x12349876;
    static constexpr ulx::s32 TRAILER_SIZE = 307;
    static constexpr ulx::s32 LOADING_TEXT_SIZE = 255;

    // Bits of `flags`.
    static constexpr ulx::u8 FLAG_DESKTOP_RESOLUTION = 0x01;
    static constexpr ulx::u8 FLAG_VR = 0x02;

    ulx::u32 magic;           // VALID_MAGIC when the trailer is valid
    ulx::u32 documentOffset;  // from the start of the executable
    ulx::u32 documentSize;
    ulx::s32 windowWidth;
    ulx::s32 windowHeight;
    ulx::u32 unused20;
    ulx::u8 fullscreen;
    ulx::s8 driverType;       // 0 null .. 5 OpenGL, sign-extended when used
    ulx::u8 stencilBuffer;
    ulx::u8 verticalSync;
    ulx::u8 depthBits;
    ulx::u8 colorBits;
    ulx::u8 antialiasing;
    ulx::u8 unused31;
    ulx::u32 loadingColor;    // A8R8G8B8
    char loadingText[LOADING_TEXT_SIZE];  // UTF-8; "$PROGRESS$" is a placeholder
    ulx::u8 flags;
    ulx::u8 reserved[15];

    bool isValid() const { return magic == VALID_MAGIC; }

    // Writes the cells that have a default; the magic, the word at offset 20
    // and the text after its first byte stay as they are.
    void setDefaults();

    // Fills every field from the TRAILER_SIZE bytes of a trailer.
    void decode(const ulx::u8* bytes);
    // Writes every field as the TRAILER_SIZE bytes of a trailer.
    void encode(ulx::u8* bytes) const;

    // The loading text up to its first zero byte, or the whole field when it
    // holds none.
    ulx::core::stringc loadingScreenText() const;
};
#pragma pack(pop)

static_assert(sizeof(SPublishedSettings) == SPublishedSettings::TRAILER_SIZE, "the trailer is 307 bytes");
static_assert(offsetof(SPublishedSettings, documentOffset) == 4);
static_assert(offsetof(SPublishedSettings, documentSize) == 8);
static_assert(offsetof(SPublishedSettings, windowWidth) == 12);
static_assert(offsetof(SPublishedSettings, windowHeight) == 16);
static_assert(offsetof(SPublishedSettings, unused20) == 20);
static_assert(offsetof(SPublishedSettings, fullscreen) == 24);
static_assert(offsetof(SPublishedSettings, driverType) == 25);
static_assert(offsetof(SPublishedSettings, stencilBuffer) == 26);
static_assert(offsetof(SPublishedSettings, verticalSync) == 27);
static_assert(offsetof(SPublishedSettings, depthBits) == 28);
static_assert(offsetof(SPublishedSettings, colorBits) == 29);
static_assert(offsetof(SPublishedSettings, antialiasing) == 30);
static_assert(offsetof(SPublishedSettings, unused31) == 31);
static_assert(offsetof(SPublishedSettings, loadingColor) == 32);
static_assert(offsetof(SPublishedSettings, loadingText) == 36);
static_assert(offsetof(SPublishedSettings, flags) == 291);
static_assert(offsetof(SPublishedSettings, reserved) == 292);
