#pragma once
// The demo scene document: what the player can show so far, a titled scene
// with its background colour, ambient light, fog and default camera, a
// camera node, a textured floor and two solids, a spinning block whose key
// trigger (Space) shows or hides the ball, a pool of water reflecting them,
// a particle plume, a light that shades the solids and the floor, a sky
// box, and the document's loading values. The scene is written by the
// player's own scene writer, the document level around it by the document
// kit.

#include "foundation/core/ulxTypes.h"
#include "video/SColor.h"

#include <vector>

namespace ulx::demo {

// What the demo shows; the published trailer takes the same loading values.
constexpr const char* title = "Quindlebox demo";
constexpr u32 backgroundColour = 0xff3a6ea5u;
constexpr u32 loadingColour = 0xff182430u;
constexpr const char* loadingText = "Loading the demo...";
// Node ids the key trigger's action names.
constexpr s32 ballId = 2;
constexpr s32 spinnerId = 3;

// The whole document; empty when no scene manager could be made.
std::vector<u8> writeDemoDocument();

} // namespace ulx::demo
