#pragma once
// What the 3D sound node and the sound actions share in their attribute
// bags: the sound name, an enum over the engine's loaded sources, and the
// volume as a whole percentage.

#include "foundation/core/ulxTypes.h"

namespace ulx::io {
class IAttributes;
}
namespace sonavert {
class ISoundEngine;
}

// With an engine, an enum whose value is the file name and whose literals
// are the names of the engine's sources in its order, then "", then the file
// name when it is not empty and names no source, then "<select>". Without
// one, a plain string.
void appendSoundNameAttribute(ulx::io::IAttributes* out, const char* attributeName, const char* fileName,
                              sonavert::ISoundEngine* soundEngine);

// trunc(volume x 100), held to the int range (NaN gives 0): the volume comes
// from a block float.
ulx::s32 volumeAsPercent(ulx::f32 volume);
// The "Volume" int / 100, clamped to 0 to 1.
ulx::f32 volumeFromPercent(ulx::s32 percent);
