#pragma once
// The Direct3D 8 driver's material renderers: the fixed-function ones it
// shares with the Direct3D 9 driver, and shader renderers that never hold
// programs (this driver makes no shaders).

#include "platform/d3d8/ID3D8.h"
#include "foundation/core/CMatrix4.h"
#include "video/IMaterialRenderer.h"
#include "video/IShaderConstantSetCallBack.h"

namespace ulx::video {

class CD3D8Driver;

class CD3D8MaterialRenderer : public IMaterialRenderer
{
public:
    CD3D8MaterialRenderer(d3d8::IDirect3DDevice8* device, CD3D8Driver* driver) : device(device), driver(driver) {}

    // Stages (bit per stage) whose texture transform the renderer sets
    // itself while its type stays applied.
    virtual u32 generatedTextureStages() const { return 0; }
    static constexpr bool direct3D8 = true;

protected:
    void stage(u32 index, d3d9::ETextureStageState state, u32 value);
    void render(d3d9::ERenderState state, u32 value);
    // ALPHABLENDENABLE on with the two factors, or off (0, 0).
    void blend(u32 source, u32 destination);
    // The alpha test against the material's first parameter.
    void alphaTest(f32 param1);
    void textureTransform(u32 stage, const core::matrix4& m);

    // Neither holds a reference: the driver owns both and the renderers.
    d3d8::IDirect3DDevice8* device;
    CD3D8Driver* driver;
};

class CD3D8ShaderMaterialRenderer : public IMaterialRenderer
{
public:
    // Makes no program and does not register: `id` is always -1.
    CD3D8ShaderMaterialRenderer(d3d8::IDirect3DDevice8* device, CD3D8Driver* driver, s32& id,
                                IShaderConstantSetCallBack* callback, IMaterialRenderer* baseRenderer, s32 userData);
    ~CD3D8ShaderMaterialRenderer() override;

    void applyMaterialStates(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllStates,
                             IMaterialRendererServices* services) override;
    bool prepareDraw(IMaterialRendererServices* services, EVertexType vertexType) override;
    void revertMaterialStates() override;
    bool isTransparent() const override;
    s32 renderSupport() const override { return 0; }

    u32 vertexShaderHandle() const { return vertexShader; }
    u32 pixelShaderHandle() const { return pixelShader; }

protected:
    d3d8::IDirect3DDevice8* device;
    CD3D8Driver* driver;
    IShaderConstantSetCallBack* callback;
    IMaterialRenderer* baseRenderer;
    u32 vertexShader = 0;
    u32 pixelShader = 0;
    s32 userData;
};

// Types 17 to 22: registered over their base for the material ids, drawing
// with the base's fixed-function states. Handles copied from the first of a
// kind belong to that one, which alone deletes them.
class CD3D8MapRenderer : public CD3D8ShaderMaterialRenderer, public IShaderConstantSetCallBack
{
public:
    CD3D8MapRenderer(d3d8::IDirect3DDevice8* device, CD3D8Driver* driver, s32& id, IMaterialRenderer* baseRenderer,
                     bool parallax);
    ~CD3D8MapRenderer() override;
    bool prepareDraw(IMaterialRendererServices* services, EVertexType vertexType) override;
    s32 renderSupport() const override { return vertexShader ? 0 : 1; }
    void setConstants(IMaterialRendererServices* services, s32 userData) override;
    bool ownsShaders = true;

private:
    bool parallax;
};

class CD3D8NormalMapRenderer final : public CD3D8MapRenderer
{
public:
    CD3D8NormalMapRenderer(d3d8::IDirect3DDevice8* device, CD3D8Driver* driver, s32& id,
                           IMaterialRenderer* baseRenderer)
        : CD3D8MapRenderer(device, driver, id, baseRenderer, false)
    {
    }
};

class CD3D8ParallaxMapRenderer final : public CD3D8MapRenderer
{
public:
    CD3D8ParallaxMapRenderer(d3d8::IDirect3DDevice8* device, CD3D8Driver* driver, s32& id,
                             IMaterialRenderer* baseRenderer)
        : CD3D8MapRenderer(device, driver, id, baseRenderer, true)
    {
    }
    void applyMaterialStates(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllStates,
                             IMaterialRendererServices* services) override;

private:
    f32 currentScale = 0.0f;
};

} // namespace ulx::video
