#pragma once
// Sets up the render states of one material type. The base does nothing; it
// is what the null driver registers for every built-in material.

#include "foundation/core/IReferenceCounted.h"
#include "video/S3DVertex.h"

namespace ulx::video {

class SMaterial;
class IMaterialRendererServices;

class IMaterialRenderer : public virtual IReferenceCounted
{
public:
    virtual void applyMaterialStates(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllStates,
                                     IMaterialRendererServices* services)
    {
        (void)material;
        (void)lastMaterial;
        (void)resetAllStates;
        (void)services;
    }

    // Called before every draw; false skips the draw.
    virtual bool prepareDraw(IMaterialRendererServices* services, EVertexType vertexType)
    {
        (void)services;
        (void)vertexType;
        return true;
    }

    virtual void revertMaterialStates() {}
    virtual bool isTransparent() const { return false; }
    // 0 when the renderer works on this driver.
    virtual s32 renderSupport() const { return 0; }
};

} // namespace ulx::video
