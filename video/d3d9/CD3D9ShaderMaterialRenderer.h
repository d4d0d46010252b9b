#pragma once
// The Direct3D 9 driver's programmable materials: assembly and high-level
// shaders registered by the program, and the built-in normal-map and
// parallax-map materials (types 17 to 22). The compilers come from D3DX 9,
// loaded on first use; without it shaders stay off for the run.

#include "platform/d3dx9/ID3DX9.h"
#include "video/IShaderConstantSetCallBack.h"
#include "video/d3d9/CD3D9MaterialRenderer.h"

namespace ulx::video {

// D3DX through its process-wide slots. Once a function is found missing the
// call does nothing and reports success with no code; the message is logged
// at that first time only.
d3d9::Result assembleShader(const char* source, u32 length, d3dx9::ID3DXBuffer** code,
                            d3dx9::ID3DXBuffer** errors);
d3d9::Result compileShader(const char* source, u32 length, const char* entry, const char* profile,
                           d3dx9::ID3DXBuffer** code, d3dx9::ID3DXBuffer** errors,
                           d3dx9::ID3DXConstantTable** constants);
// Empties both slots and their "disabled" flags, so the next use looks for
// the module again (a test's fresh start).
void forgetShaderCompilers();

class CD3D9ShaderMaterialRenderer : public CD3D9MaterialRenderer
{
public:
    // Registers itself (id set) when both programs were made; id -1 otherwise.
    CD3D9ShaderMaterialRenderer(d3d9::IDirect3DDevice9* device, CD3D9Driver* driver, s32& id,
                                const char* vertexProgram, const char* pixelProgram,
                                IShaderConstantSetCallBack* callback, IMaterialRenderer* baseRenderer, s32 userData);
    ~CD3D9ShaderMaterialRenderer() override;

    void applyMaterialStates(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllStates,
                             IMaterialRendererServices* services) override;
    bool prepareDraw(IMaterialRendererServices* services, EVertexType vertexType) override;
    void revertMaterialStates() override;
    bool isTransparent() const override;
    s32 renderSupport() const override { return 0; }

    d3d9::IDirect3DVertexShader9* vertexShaderObject() const { return vertexShader; }
    d3d9::IDirect3DPixelShader9* pixelShaderObject() const { return pixelShader; }

protected:
    // For the derived kinds: references taken, nothing made or registered.
    CD3D9ShaderMaterialRenderer(d3d9::IDirect3DDevice9* device, CD3D9Driver* driver,
                                IShaderConstantSetCallBack* callback, IMaterialRenderer* baseRenderer, s32 userData);

    bool createVertexShader(const char* program);
    bool createPixelShader(const char* program);
    void releaseShaders();

    IShaderConstantSetCallBack* callback;
    IMaterialRenderer* baseRenderer;
    d3d9::IDirect3DVertexShader9* vertexShader = nullptr;
    d3d9::IDirect3DVertexShader9* savedVertexShader = nullptr;
    d3d9::IDirect3DPixelShader9* pixelShader = nullptr;
    s32 userData;
};

class CD3D9HLSLMaterialRenderer final : public CD3D9ShaderMaterialRenderer
{
public:
    // Targets are the plain numbers of EVertexShaderType (4 none) and
    // EPixelShaderType (8 none).
    CD3D9HLSLMaterialRenderer(d3d9::IDirect3DDevice9* device, CD3D9Driver* driver, s32& id,
                              const char* vertexProgram, const char* vertexEntry, s32 vertexTarget,
                              const char* pixelProgram, const char* pixelEntry, s32 pixelTarget,
                              IShaderConstantSetCallBack* callback, IMaterialRenderer* baseRenderer, s32 userData);
    ~CD3D9HLSLMaterialRenderer() override;

    bool prepareDraw(IMaterialRendererServices* services, EVertexType vertexType) override;
    bool setNamedValue(bool vertexShader, const char* name, const f32* floats, s32 count,
                       bool reportMissing) override;

private:
    bool createHLSLVertexShader(const char* program, const char* entry, const char* target);
    bool createHLSLPixelShader(const char* program, const char* entry, const char* target);

    d3dx9::ID3DXConstantTable* vertexConstantTable = nullptr;
    d3dx9::ID3DXConstantTable* pixelConstantTable = nullptr;
};

// Per-pixel lighting by a normal map in the second layer: two point lights,
// four on a device with pixel shader 2.0.
class CD3D9NormalMapRenderer final : public CD3D9ShaderMaterialRenderer, public IShaderConstantSetCallBack
{
public:
    CD3D9NormalMapRenderer(d3d9::IDirect3DDevice9* device, CD3D9Driver* driver, s32& id,
                           IMaterialRenderer* baseRenderer);
    ~CD3D9NormalMapRenderer() override;

    bool prepareDraw(IMaterialRendererServices* services, EVertexType vertexType) override;
    s32 renderSupport() const override { return vertexShader ? 0 : 1; }
    void setConstants(IMaterialRendererServices* services, s32 userData) override;
    bool usesFourLights() const { return fourLights; }

private:
    bool fourLights = false;
};

// The normal map's height in its alpha shifts the texture coordinates along
// the eye vector by the material's first parameter.
class CD3D9ParallaxMapRenderer final : public CD3D9ShaderMaterialRenderer, public IShaderConstantSetCallBack
{
public:
    CD3D9ParallaxMapRenderer(d3d9::IDirect3DDevice9* device, CD3D9Driver* driver, s32& id,
                             IMaterialRenderer* baseRenderer);
    ~CD3D9ParallaxMapRenderer() override;

    void applyMaterialStates(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllStates,
                             IMaterialRendererServices* services) override;
    bool prepareDraw(IMaterialRendererServices* services, EVertexType vertexType) override;
    s32 renderSupport() const override { return vertexShader ? 0 : 1; }
    void setConstants(IMaterialRendererServices* services, s32 userData) override;

private:
    f32 currentScale = 0.0f;
};

// The built-in program texts.
namespace d3d9programs {
extern const char* const NORMAL_MAP_VS_2_LIGHTS;
extern const char* const NORMAL_MAP_VS_4_LIGHTS;
extern const char* const NORMAL_MAP_PS_1_1;
extern const char* const NORMAL_MAP_PS_2_0;
extern const char* const PARALLAX_MAP_VS;
extern const char* const PARALLAX_MAP_PS_1_4;
} // namespace d3d9programs

} // namespace ulx::video
