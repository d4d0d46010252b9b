#pragma once
// A texture made by a video driver. Textures live in the driver's texture
// list and in the material layers that hold them; each holder keeps one
// reference. All operations run on the thread that owns the driver.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/size2d.h"
#include "foundation/core/ulxString.h"
#include "scene/device/SDeviceCreationRecord.h"
#include "video/EColorFormat.h"

namespace ulx::video {

class ITexture : public virtual IReferenceCounted
{
public:
    // The name is the cache key; it is lower-cased ('A' to 'Z' only).
    explicit ITexture(const char* name) : textureName(name) { textureName.toLowerAscii(); }

    // Pixels of the top level, or null. Unlock when done.
    virtual void* lock(bool readOnly = false) = 0;
    virtual void unlock() = 0;

    // Size of the image the texture was made from.
    virtual const core::size2du& requestedSize() const = 0;
    // Size as created; may be larger (for example a power of two).
    virtual const core::size2du& size() const = 0;

    // The driver that made the texture.
    virtual EDriverType driverType() const = 0;

    // Format and row length of the locked pixels.
    virtual EColorFormat format() const = 0;
    virtual u32 pitch() const = 0;

    virtual bool hasMipLevels() const { return false; }
    // Rebuilds the mip levels from the top level.
    virtual void rebuildMipLevels() {}
    virtual bool isRenderTarget() const { return false; }

    const core::stringc& name() const { return textureName; }
    // Stored as given, not lower-cased: the driver renames through this and
    // re-sorts its list.
    void setName(const char* name) { textureName = name; }

private:
    core::stringc textureName;
};

} // namespace ulx::video
