#pragma once
// Sets a shader material's constants before it draws.

#include "foundation/core/IReferenceCounted.h"

namespace ulx::video {

class SMaterial;
class IMaterialRendererServices;

class IShaderConstantSetCallBack : public virtual IReferenceCounted
{
public:
    // Told of the material being set up.
    virtual void materialChanged(const SMaterial& material) { (void)material; }
    virtual void setConstants(IMaterialRendererServices* services, s32 userData) = 0;
};

} // namespace ulx::video
