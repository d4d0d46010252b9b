#pragma once
// The fixed-function material renderers of the OpenGL driver: texture
// stages, combiners, blending, alpha test and texture coordinate generation
// for the built-in material types. They hold no state besides the driver.

#include "video/IMaterialRenderer.h"

namespace ulx::video {

class COpenGLDriver;

class COpenGLMaterialRenderer : public IMaterialRenderer
{
public:
    explicit COpenGLMaterialRenderer(COpenGLDriver* driver) : Driver(driver) {}

protected:
    // Binds the first layerCount layers' textures and sends the common
    // states; true when the type-specific states are due.
    bool setUp(const SMaterial& material, const SMaterial& last, bool resetAll, IMaterialRendererServices* services,
               u32 layerCount, bool param1Too = false);
    // Texture unit 1 with multitexture; false without.
    bool selectUnit1() const;
    void selectUnit0() const;
    bool multitexture() const;

    COpenGLDriver* Driver;
};

#define ULX_GL_RENDERER(NAME, TRANSPARENT)                                                                          \
    class NAME : public COpenGLMaterialRenderer                                                                   \
    {                                                                                                               \
    public:                                                                                                         \
        explicit NAME(COpenGLDriver* driver) : COpenGLMaterialRenderer(driver) {}                                 \
        void applyMaterialStates(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllStates,   \
                                 IMaterialRendererServices* services) override;                                   \
        void revertMaterialStates() override;                                                                       \
        bool isTransparent() const override { return TRANSPARENT; }                                                \
    };

ULX_GL_RENDERER(COpenGLMaterialRenderer_SOLID, false)
ULX_GL_RENDERER(COpenGLMaterialRenderer_SOLID_2_LAYER, false)
ULX_GL_RENDERER(COpenGLMaterialRenderer_LIGHTMAP, false)
ULX_GL_RENDERER(COpenGLMaterialRenderer_DETAIL_MAP, false)
ULX_GL_RENDERER(COpenGLMaterialRenderer_SPHERE_MAP, false)
ULX_GL_RENDERER(COpenGLMaterialRenderer_REFLECTION_2_LAYER, false)
ULX_GL_RENDERER(COpenGLMaterialRenderer_TRANSPARENT_ADD_COLOR, true)
ULX_GL_RENDERER(COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL, true)
ULX_GL_RENDERER(COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_REF, false)
ULX_GL_RENDERER(COpenGLMaterialRenderer_TRANSPARENT_VERTEX_ALPHA, true)
ULX_GL_RENDERER(COpenGLMaterialRenderer_TRANSPARENT_REFLECTION_2_LAYER, true)
ULX_GL_RENDERER(COpenGLMaterialRenderer_ONETEXTURE_BLEND, false)
ULX_GL_RENDERER(COpenGLMaterialRenderer_TRANSPARENT_VERTEX_COLORS_AND_ALPHA_CHANNEL, true)

#undef ULX_GL_RENDERER

// The blend factor of one byte of a one-texture blend's Param1.
unsigned oneTextureBlendFactor(u32 code);

} // namespace ulx::video
