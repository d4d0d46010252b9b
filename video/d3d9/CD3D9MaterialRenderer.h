#pragma once
// The Direct3D 9 driver's fixed-function material renderers: each programs
// the texture stages, blending and alpha test of its material types, then
// hands the material to the driver's common states.

#include "platform/d3d9/ID3D9.h"
#include "video/IMaterialRenderer.h"
#include "video/d3d9/D3DFixedFunctionRenderers.h"

namespace ulx::video {

class CD3D9Driver;

class CD3D9MaterialRenderer : public IMaterialRenderer
{
public:
    CD3D9MaterialRenderer(d3d9::IDirect3DDevice9* device, CD3D9Driver* driver) : device(device), driver(driver) {}

    // Named shader values; only shader renderers have them.
    virtual bool setNamedValue(bool vertexShader, const char* name, const f32* floats, s32 count,
                               bool reportMissing);
    // Stages (bit per stage) whose texture transform the renderer sets
    // itself while its type stays applied.
    virtual u32 generatedTextureStages() const { return 0; }

protected:
    void stage(u32 index, d3d9::ETextureStageState state, u32 value);
    void render(d3d9::ERenderState state, u32 value);
    // ALPHABLENDENABLE on with the two factors, or off (0, 0).
    void blend(u32 source, u32 destination);
    // The alpha test against the material's first parameter.
    void alphaTest(f32 param1);

    // Neither holds a reference: the driver owns both and the renderers.
    d3d9::IDirect3DDevice9* device;
    CD3D9Driver* driver;
};

} // namespace ulx::video
