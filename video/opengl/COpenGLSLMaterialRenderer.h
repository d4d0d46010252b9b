#pragma once
// A material drawn with a linked GLSL program. It is also the services its
// callback gets: constants are set by uniform name, not by register.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "video/IGPUProgrammingServices.h"
#include "video/IMaterialRenderer.h"
#include "video/IMaterialRendererServices.h"

namespace ulx::video {

class COpenGLDriver;
class IShaderConstantSetCallBack;

class COpenGLSLMaterialRenderer : public IMaterialRenderer, public IMaterialRendererServices
{
public:
    // One active uniform of the linked program.
    struct SUniformInfo
    {
        core::stringc name;
        u32 type = 0;
        // Where the program keeps it; fixed once the program is linked.
        s32 location = -1;
    };

    // Writes the new material type id, or -1, into outMaterialType. Entry
    // names and targets are accepted and not used.
    COpenGLSLMaterialRenderer(COpenGLDriver* driver, s32& outMaterialType, const char* vertexProgram,
                              const char* vertexEntryName, EVertexShaderType vertexTarget, const char* pixelProgram,
                              const char* pixelEntryName, EPixelShaderType pixelTarget,
                              IShaderConstantSetCallBack* callback, IMaterialRenderer* baseRenderer, s32 userData);
    ~COpenGLSLMaterialRenderer() override;

    // ---- IMaterialRenderer ----------------------------------------------------
    void applyMaterialStates(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllStates,
                             IMaterialRendererServices* services) override;
    bool prepareDraw(IMaterialRendererServices* services, EVertexType vertexType) override;
    void revertMaterialStates() override;
    bool isTransparent() const override;

    // ---- IMaterialRendererServices ------------------------------------------------
    void applyCommonStates(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllStates) override;
    void setVertexShaderConstant(const f32* data, s32 firstRegister, s32 registerCount) override;
    bool setVertexShaderConstant(const char* name, const f32* data, s32 floatCount) override;
    void setPixelShaderConstant(const f32* data, s32 firstRegister, s32 registerCount) override;
    // Sets the uniform of that exact name; false when the program has none.
    bool setPixelShaderConstant(const char* name, const f32* data, s32 floatCount) override;
    IVideoDriver* videoDriver() override;

    // The GLSL program object, 0 when there is none.
    u32 program() const { return Program; }
    const core::array<SUniformInfo>& uniforms() const { return UniformInfo; }

private:
    bool createShader(unsigned kind, const char* text);
    bool linkProgram();
    // Logs the object's info log, read into a buffer of the length GL gives.
    void logInfoLog(u32 object);

    COpenGLDriver* Driver;
    IShaderConstantSetCallBack* CallBack;
    IMaterialRenderer* BaseMaterial;
    u32 Program = 0;
    core::array<SUniformInfo> UniformInfo;
    s32 UserData;
};

} // namespace ulx::video
