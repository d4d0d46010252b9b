#pragma once
// The Direct3D 8 face of the stand-in. Its object and device forward to a
// Direct3D 9 stand-in object and device on the same core, so state, draw
// records, resources, loss, live counts and strict checks are those of the
// Direct3D 9 face; the log shows the Direct3D 8 calls, once each. Sampler
// settings given as texture-stage states land in the inner device's sampler
// states, and a vertex format given to SetVertexShader in its FVF.

#include "platform/d3d8/ID3D8.h"
#include "platform/d3d9/standin/CStandinDevice.h"

namespace ulx {
namespace d3d8 {
namespace standin {

// A fresh core (d3d9::standin::core()) with "d3d8.dll" registered; with
// `alsoDirect3D9` "d3d9.dll" stays registered beside it.
void install(bool alsoDirect3D9 = false);
// Takes both modules out of the registry.
void remove();

// The Direct3D 9 device behind a Direct3D 8 device of the stand-in, or null.
d3d9::standin::CStandinDevice* innerDevice(IDirect3DDevice8* device);

} // namespace standin
} // namespace d3d8
} // namespace ulx
