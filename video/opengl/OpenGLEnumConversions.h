#pragma once
// Engine values to OpenGL enumerants, in one place.

#include "foundation/core/ulxTypes.h"
#include "video/SMaterialLayer.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace ulx::video::gl {

// What the system offers for the wrap modes beyond repeat and clamp.
struct SWrapSupport
{
    bool edgeClamp = false;
    bool borderClamp = false;
    bool mirroredRepeat = false;
};

constexpr SWrapSupport wrapSupport(u32 version, bool sgisEdgeClamp, bool arbBorderClamp, bool sgisBorderClamp,
                                   bool arbMirroredRepeat)
{
    return {version >= 102 || sgisEdgeClamp, version > 102 || arbBorderClamp || sgisBorderClamp,
            version > 103 || arbMirroredRepeat};
}

// The wrap of s and t for a layer's wrap id; unknown ids repeat.
constexpr GLint textureWrapMode(s32 wrap, const SWrapSupport& support)
{
    switch (wrap) {
    case ETW_REPEAT: return GL_REPEAT;
    case ETW_CLAMP: return GL_CLAMP;
    case ETW_CLAMP_TO_EDGE: return support.edgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    case ETW_CLAMP_TO_BORDER: return support.borderClamp ? GL_CLAMP_TO_BORDER : GL_CLAMP;
    case ETW_MIRROR: return support.mirroredRepeat ? GL_MIRRORED_REPEAT : GL_REPEAT;
    default: return GL_REPEAT;
    }
}

constexpr GLenum polygonMode(bool wireframe, bool points)
{
    return wireframe ? GL_LINE : points ? GL_POINT : GL_FILL;
}

// The depth function of a material's depth mode; 0 for modes that keep the
// current state (the depth test itself is switched by the caller).
constexpr GLenum depthFunction(u8 depthMode, bool invertDepth)
{
    switch (depthMode) {
    case 1: return invertDepth ? GL_GREATER : GL_LEQUAL;
    case 2: return GL_EQUAL;
    default: return 0;
    }
}

// The faces to cull, 0 for no culling.
constexpr GLenum cullFaces(bool backface, bool frontface, bool inverted)
{
    if (backface)
        return frontface ? GL_FRONT_AND_BACK : (inverted ? GL_FRONT : GL_BACK);
    if (frontface)
        return inverted ? GL_BACK : GL_FRONT;
    return 0;
}

constexpr GLenum magnificationFilter(bool filtered)
{
    return filtered ? GL_LINEAR : GL_NEAREST;
}

constexpr GLenum minificationFilter(bool mipLevels, bool bilinear, bool trilinear)
{
    if (!mipLevels)
        return (bilinear || trilinear) ? GL_LINEAR : GL_NEAREST;
    return trilinear ? GL_LINEAR_MIPMAP_LINEAR : bilinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
}

constexpr GLenum lightNumber(u32 index)
{
    return static_cast<GLenum>(GL_LIGHT0 + index);
}

constexpr GLenum clipPlaneNumber(u32 index)
{
    return static_cast<GLenum>(GL_CLIP_PLANE0 + index);
}

constexpr GLenum textureUnit(u32 stage)
{
    return static_cast<GLenum>(GL_TEXTURE0_ARB + stage);
}

} // namespace ulx::video::gl
