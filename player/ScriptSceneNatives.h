#pragma once
// The scene natives of the scripting API: nodes, their properties and
// materials, animation, sound, files, a command line, line and collision
// tests, and static-mesh editing. Every script engine with the API installed
// registers them; they act on the engine's scene manager.

#include "player/IScriptEngine.h"

namespace ulx::script {

// Registers the scene natives on the engine in the API's order; false when
// one of them could not be defined.
bool registerSceneNatives(IScriptEngine& engine);

// The number of scene natives.
inline constexpr u32 sceneNativeCount = 46;

} // namespace ulx::script
