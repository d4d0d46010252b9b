#pragma once
// The static-mesh editing natives of the scripting API: buffers, vertices and
// indices of the static mesh of a mesh node ("mesh", "kmsh", "kwtr").

#include "player/IScriptEngine.h"

namespace ulx::script {

inline constexpr u32 meshNativeCount = 18;

// Registers them in the API's order, after the other scene natives.
bool registerMeshNatives(IScriptEngine& engine);

} // namespace ulx::script
