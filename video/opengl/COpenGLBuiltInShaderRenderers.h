#pragma once
// The program renderers of the built-in material types: normal maps (17 to
// 19), parallax maps (20 to 22) and the vertex-alpha blend of two textures
// (25). Each is its own constant callback. The second and third renderer of
// a kind share the programs of the first. Without ARB vertex and fragment
// programs they keep no programs and draw as their base renderers.

#include "video/IShaderConstantSetCallBack.h"
#include "video/opengl/COpenGLShaderMaterialRenderer.h"

namespace ulx::video {

struct SLight;

// Vertex registers the normal-map and parallax programs read.
enum EBuiltInProgramRegister : s32 {
    EBPR_WORLD = 0,          // 0 to 3: the transposed world matrix
    EBPR_WORLD_VIEW_PROJ = 8, // 8 to 11: the transposed projection × view × world
    EBPR_LIGHTS = 12,        // 12 + 2k position, 13 + 2k colour with 1 / radius² as alpha
    EBPR_EYE = 16            // parallax: the eye position
};

class COpenGLBuiltInShaderRenderer : public COpenGLShaderMaterialRenderer, public IShaderConstantSetCallBack
{
public:
    ~COpenGLBuiltInShaderRenderer() override;
    // 0 with ARB vertex and fragment programs, else 1.
    s32 renderSupport() const override;
    // True when this renderer created its programs, false when it shares
    // those of the first renderer of its kind.
    bool compiledPrograms() const { return CompiledShaders; }

protected:
    COpenGLBuiltInShaderRenderer(COpenGLDriver* driver, IMaterialRenderer* baseRenderer);
    // Takes the programs of the renderer registered under firstType when it
    // is of the same kind, else creates them from the texts; registers in any
    // case so the type keeps its id.
    template <class Kind>
    void load(s32& outMaterialType, s32 firstType, const char* vertexProgram, const char* pixelProgram);
    bool programsSupported() const;
    // Registers 0 to 3, 8 to 11 and the light slots.
    void setSharedConstants(IMaterialRendererServices* services, const SLight* const* lights, u32 slots);

    bool CompiledShaders = true;
};

class COpenGLNormalMapRenderer : public COpenGLBuiltInShaderRenderer
{
public:
    COpenGLNormalMapRenderer(COpenGLDriver* driver, s32& outMaterialType, IMaterialRenderer* baseRenderer);
    // Four light slots with the driver's point lights in order; the ambient
    // colour in fragment register 4.
    void setConstants(IMaterialRendererServices* services, s32 userData) override;

private:
    bool FourLights = true;
};

class COpenGLParallaxMapRenderer : public COpenGLBuiltInShaderRenderer
{
public:
    COpenGLParallaxMapRenderer(COpenGLDriver* driver, s32& outMaterialType, IMaterialRenderer* baseRenderer);
    void applyMaterialStates(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllStates,
                             IMaterialRendererServices* services) override;
    // Lights 0 and 1 of any type, the eye in vertex register 16, the height
    // scale in fragment register 0.
    void setConstants(IMaterialRendererServices* services, s32 userData) override;

    // What Param1 0 stands for.
    static constexpr f32 defaultHeightScale = 0.02f;

private:
    f32 CurrentScale = 0.0f;
};

class COpenGL_VERTEX_ALPHA_TWO_TEXTURE_BLEND_MaterialRenderer : public COpenGLBuiltInShaderRenderer
{
public:
    COpenGL_VERTEX_ALPHA_TWO_TEXTURE_BLEND_MaterialRenderer(COpenGLDriver* driver, s32& outMaterialType,
                                                             IMaterialRenderer* baseRenderer);
    // The fragment program needs no constants.
    void setConstants(IMaterialRendererServices*, s32) override {}
};

} // namespace ulx::video
