#pragma once
// What a driver that renders offers its material renderers. Not counted.

#include "foundation/core/ulxTypes.h"

namespace ulx::video {

class SMaterial;
class IVideoDriver;

class IMaterialRendererServices
{
public:
    virtual ~IMaterialRendererServices() = default;

    // The states common to every material; only those that differ from the
    // last material unless resetAllStates.
    virtual void applyCommonStates(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllStates) = 0;
    virtual void setVertexShaderConstant(const f32* data, s32 firstRegister, s32 registerCount) = 0;
    virtual bool setVertexShaderConstant(const char* name, const f32* data, s32 floatCount) = 0;
    virtual void setPixelShaderConstant(const f32* data, s32 firstRegister, s32 registerCount) = 0;
    virtual bool setPixelShaderConstant(const char* name, const f32* data, s32 floatCount) = 0;
    virtual IVideoDriver* videoDriver() = 0;
};

} // namespace ulx::video
