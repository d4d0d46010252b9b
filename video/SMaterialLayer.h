#pragma once
// One texture layer of a material. The layer holds one reference to its
// texture and owns its texture-coordinate transform block, if any.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/ulxAllocator.h"
#include "video/ITexture.h"

#include <new>

namespace ulx::video {

// Addressing outside 0..1.
enum ETextureWrap : s32 {
    ETW_REPEAT = 0,
    ETW_CLAMP = 1,
    ETW_CLAMP_TO_EDGE = 2,
    ETW_CLAMP_TO_BORDER = 3,
    ETW_MIRROR = 4
};

// Null-terminated; the index is the id.
inline constexpr const char* const textureWrapNames[] = {
    "texture_clamp_repeat",
    "texture_clamp_clamp",
    "texture_clamp_clamp_to_edge",
    "texture_clamp_clamp_to_border",
    "texture_clamp_mirror",
    nullptr,
};

class SMaterialLayer
{
public:
    ITexture* Texture = nullptr;
    ETextureWrap TextureWrap = ETW_REPEAT;
    bool BilinearFilter = true;
    bool TrilinearFilter = false;
    // 0 off; anything else filters at the driver's maximum.
    u8 AnisotropicFilter = 0;

private:
    core::ulxAllocator<core::CMatrix4<f32>> matrixAllocator;

public:
    // Null stands for the identity.
    core::CMatrix4<f32>* UVTransform = nullptr;

    SMaterialLayer() = default;

    // A copy holds a reference of its own to the texture.
    SMaterialLayer(const SMaterialLayer& other) { *this = other; }

    ~SMaterialLayer()
    {
        freeTransform();
        if (Texture)
            Texture->releaseReference();
    }

    SMaterialLayer& operator=(const SMaterialLayer& other)
    {
        if (this == &other)
            return *this;
        if (Texture != other.Texture) {
            if (Texture)
                Texture->releaseReference();
            Texture = other.Texture;
            if (Texture)
                Texture->addReference();
        }
        if (!other.UVTransform) {
            freeTransform();
        } else if (UVTransform) {
            if (UVTransform != other.UVTransform)
                UVTransform->assign(*other.UVTransform);
        } else {
            UVTransform = newTransform();
            UVTransform->knownIdentity = false;
            UVTransform->assign(*other.UVTransform);
        }
        TextureWrap = other.TextureWrap;
        BilinearFilter = other.BilinearFilter;
        TrilinearFilter = other.TrilinearFilter;
        AnisotropicFilter = other.AnisotropicFilter;
        return *this;
    }

    // The transform, or the identity when the layer has none.
    const core::CMatrix4<f32>& textureMatrix() const
    {
        static const core::CMatrix4<f32> identity;
        return UVTransform ? *UVTransform : identity;
    }

    // Writable transform; a layer without one gets an identity block first.
    core::CMatrix4<f32>& textureMatrix()
    {
        if (!UVTransform)
            UVTransform = newTransform();
        return *UVTransform;
    }

    void setTextureMatrix(const core::CMatrix4<f32>& matrix)
    {
        if (!UVTransform)
            UVTransform = newTransform();
        UVTransform->assign(matrix);
    }

    // Layers differ in their texture, wrap or filters; transforms only when
    // both layers have one, different blocks that are not both flagged
    // identity and differ in some element. A layer with a transform and one
    // without count as equal: drivers compare to decide on state changes.
    bool operator!=(const SMaterialLayer& other) const
    {
        if (Texture != other.Texture || TextureWrap != other.TextureWrap || BilinearFilter != other.BilinearFilter ||
            TrilinearFilter != other.TrilinearFilter || AnisotropicFilter != other.AnisotropicFilter)
            return true;
        if (UVTransform && other.UVTransform && UVTransform != other.UVTransform) {
            if (UVTransform->knownIdentity && other.UVTransform->knownIdentity)
                return false;
            for (u32 i = 0; i < 16; ++i)
                if (UVTransform->M[i] != other.UVTransform->M[i])
                    return true;
        }
        return false;
    }
    bool operator==(const SMaterialLayer& other) const { return !(*this != other); }

private:
    core::CMatrix4<f32>* newTransform()
    {
        void* block = matrixAllocator.allocateBytes(sizeof(core::CMatrix4<f32>));
        return new (block) core::CMatrix4<f32>();
    }

    void freeTransform()
    {
        if (UVTransform) {
            UVTransform->~CMatrix4();
            matrixAllocator.freeBlock(UVTransform);
            UVTransform = nullptr;
        }
    }
};

} // namespace ulx::video
