#pragma once
// The document settings of chunk 20, kept whole: every value read stays
// available, though the player itself uses only the title, the frame-rate
// caption bit, the physics bit and the world scale.

#include "foundation/core/ulxString.h"
#include "video/SColor.h"

// Chunk 22.
struct SKestoSettingsGroup22
{
    // The fifth value is a flag word; any of bits 0 to 2 stores a texture.
    ulx::s32 values[5] = {640, 480, 40, 2, 128};
    ulx::core::stringc textureName;
};

// Chunk 21.
struct SKestoSettingsGroup21
{
    enum : ulx::s32 {
        OPTION_PHYSICS = 1 << 2,
        OPTION_TEXT_FOLLOWS = 1 << 3
    };

    // The seventh value holds the document options.
    ulx::s32 values[7] = {640, 480, 4, 32, 0, 16, 0};
    ulx::core::stringc text;
    bool flags[4] = {false, false, false, false};
};

// Chunk 35.
struct SKestoSettingsGroup35
{
    ulx::s32 values[5] = {640, 480, 40, 2, 4};
    ulx::s32 sixth = 0;
    ulx::core::stringc text;
};

// Chunk 38.
struct SKestoSettingsGroup38
{
    // The fixed part of the default application identifier; a number
    // follows it directly.
    static constexpr const char* applicationIdPrefix = "com.tamvero.app000";

    // A new identifier: the prefix and rand() % 90000.
    SKestoSettingsGroup38();

    ulx::s32 values[5] = {0, 1, 0, 1, 0};
    ulx::core::stringc applicationId;
    ulx::core::stringc text;
    ulx::core::stringc versionText = "1.0";
};

struct SKestoDocumentSettings
{
    enum : ulx::s32 {
        CAPTION_SHOWS_FRAME_RATE = 1 << 0,
        CAPTION_LOADING_VALUES_FOLLOW = 1 << 1
    };

    bool showsFrameRate() const { return (captionFlags & CAPTION_SHOWS_FRAME_RATE) != 0; }
    bool physicsEnabled() const { return (group21.values[6] & SKestoSettingsGroup21::OPTION_PHYSICS) != 0; }

    ulx::s32 firstValue = 1;
    // The player's window caption.
    ulx::core::stringc title;
    ulx::s32 captionFlags = 2;
    ulx::core::stringc loadingText = "Loading $PROGRESS$...";
    ulx::video::SColor loadingColour{0xff000000u};
    SKestoSettingsGroup22 group22;
    SKestoSettingsGroup21 group21;
    SKestoSettingsGroup35 group35;
    ulx::s32 group36Values[7] = {640, 480, 5, 32, 0, 16, 4};
    bool group36Flags[4] = {false, false, false, false};
    SKestoSettingsGroup38 group38;
    ulx::s32 group39First = 0;
    // The scale of the head-set rendering.
    ulx::f32 worldScale = 1.0f;
    ulx::s32 group39Values[4] = {0, 0, 0, 0};
};
