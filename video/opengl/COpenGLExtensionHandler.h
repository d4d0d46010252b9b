#pragma once
// What the OpenGL driver learns about the system's OpenGL: version numbers,
// the extensions named in the extension string, limits and the extension
// entry points, and the answers to the driver's feature queries. A base of
// the driver; filled once by initExtensions with a current context.

#include "foundation/core/ulxTypes.h"
#include "video/opengl/SOpenGLCalls.h"

#include <GL/glext.h>

namespace ulx::os {
class IGLContext;
}

namespace ulx::video {

// The extensions the driver and its renderers consult.
enum EOpenGLExtension : u32 {
    EOE_ARB_multitexture,
    EOE_ARB_multisample,
    EOE_EXT_texture_filter_anisotropic,
    EOE_ARB_texture_compression,
    EOE_EXT_separate_specular_color,
    EOE_EXT_fog_coord,
    EOE_SGIS_texture_edge_clamp,
    EOE_ARB_texture_border_clamp,
    EOE_SGIS_texture_border_clamp,
    EOE_ARB_texture_mirrored_repeat,
    EOE_MESA_pack_invert,
    EOE_ARB_point_sprite,
    EOE_ARB_vertex_program,
    EOE_ARB_fragment_program,
    EOE_ARB_shading_language_100,
    EOE_ARB_texture_non_power_of_two,
    EOE_EXT_framebuffer_object,
    EOE_EXT_packed_depth_stencil,
    EOE_ARB_vertex_buffer_object,
    EOE_SGIS_generate_mipmap,
    // Providers of entry points only.
    EOE_ARB_shader_objects,
    EOE_ARB_point_parameters,
    EOE_ATI_separate_stencil,
    EOE_COUNT
};

// Indexed by EOpenGLExtension.
inline constexpr const char* openGLExtensionNames[EOE_COUNT] = {
    "GL_ARB_multitexture",
    "GL_ARB_multisample",
    "GL_EXT_texture_filter_anisotropic",
    "GL_ARB_texture_compression",
    "GL_EXT_separate_specular_color",
    "GL_EXT_fog_coord",
    "GL_SGIS_texture_edge_clamp",
    "GL_ARB_texture_border_clamp",
    "GL_SGIS_texture_border_clamp",
    "GL_ARB_texture_mirrored_repeat",
    "GL_MESA_pack_invert",
    "GL_ARB_point_sprite",
    "GL_ARB_vertex_program",
    "GL_ARB_fragment_program",
    "GL_ARB_shading_language_100",
    "GL_ARB_texture_non_power_of_two",
    "GL_EXT_framebuffer_object",
    "GL_EXT_packed_depth_stencil",
    "GL_ARB_vertex_buffer_object",
    "GL_SGIS_generate_mipmap",
    "GL_ARB_shader_objects",
    "GL_ARB_point_parameters",
    "GL_ATI_separate_stencil",
};

// 100 × the integer part plus the first decimal digit of the number at the
// start of the text ("1.2" gives 102, "2.1.2 Vendor" 201); 0 for null.
u32 openGLVersionNumber(const char* text);

class COpenGLExtensionHandler
{
public:
    COpenGLExtensionHandler();
    virtual ~COpenGLExtensionHandler() = default;

    // Reads the strings and limits through GL and looks the entry points up
    // in Context; both must be set. An entry point is taken only when the
    // extension or core version that provides it is advertised: some systems
    // answer any name with a pointer.
    void initExtensions(bool stencilBuffer);

    bool queryExtension(EOpenGLExtension extension) const
    {
        return extension < EOE_COUNT && FeatureAvailable[extension];
    }

    // The feature table (ids 0 to 23); other ids answer false.
    bool extensionFeatureSupported(s32 feature) const;

    u32 openGLVersion() const { return Version; }
    u32 shadingLanguageVersion() const { return ShaderLanguageVersion; }
    u32 maxTextureUnits() const { return MaxTextureUnits; }
    u32 maxUserClipPlanes() const { return MaxUserClipPlanes; }
    u32 maxIndices() const { return MaxIndices; }
    f32 maxAnisotropy() const { return MaxAnisotropy; }
    bool hasStencilBuffer() const { return StencilBuffer; }
    bool hasMultitexture() const { return MultiTextureExtension; }

    // ---- flags and limits ----------------------------------------------------
    bool StencilBuffer = false;
    bool MultiTextureExtension = false;
    bool MultiSamplingExtension = false;
    bool AnisotropyExtension = false;
    bool TextureCompressionExtension = false;

    u32 MaxTextureUnits = 1;
    u32 MaxLights = 1;
    u32 MaxIndices = 65535;
    f32 MaxAnisotropy = 1.0f;
    u32 MaxUserClipPlanes = 0;
    u32 Version = 0;
    u32 ShaderLanguageVersion = 0;

    bool FeatureAvailable[EOE_COUNT];

    // ---- entry points (null when not provided) ---------------------------------
    PFNGLACTIVETEXTUREARBPROC pGlActiveTextureARB = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC pGlClientActiveTextureARB = nullptr;
    PFNGLGENPROGRAMSARBPROC pGlGenProgramsARB = nullptr;
    PFNGLBINDPROGRAMARBPROC pGlBindProgramARB = nullptr;
    PFNGLPROGRAMSTRINGARBPROC pGlProgramStringARB = nullptr;
    PFNGLDELETEPROGRAMSARBPROC pGlDeleteProgramsARB = nullptr;
    PFNGLPROGRAMLOCALPARAMETER4FVARBPROC pGlProgramLocalParameter4fvARB = nullptr;
    PFNGLCREATESHADEROBJECTARBPROC pGlCreateShaderObjectARB = nullptr;
    PFNGLSHADERSOURCEARBPROC pGlShaderSourceARB = nullptr;
    PFNGLCOMPILESHADERARBPROC pGlCompileShaderARB = nullptr;
    PFNGLCREATEPROGRAMOBJECTARBPROC pGlCreateProgramObjectARB = nullptr;
    PFNGLATTACHOBJECTARBPROC pGlAttachObjectARB = nullptr;
    PFNGLLINKPROGRAMARBPROC pGlLinkProgramARB = nullptr;
    PFNGLUSEPROGRAMOBJECTARBPROC pGlUseProgramObjectARB = nullptr;
    PFNGLDELETEOBJECTARBPROC pGlDeleteObjectARB = nullptr;
    PFNGLGETINFOLOGARBPROC pGlGetInfoLogARB = nullptr;
    PFNGLGETOBJECTPARAMETERIVARBPROC pGlGetObjectParameterivARB = nullptr;
    PFNGLGETUNIFORMLOCATIONARBPROC pGlGetUniformLocationARB = nullptr;
    PFNGLUNIFORM4FVARBPROC pGlUniform4fvARB = nullptr;
    PFNGLUNIFORM1IVARBPROC pGlUniform1ivARB = nullptr;
    PFNGLUNIFORM2IVARBPROC pGlUniform2ivARB = nullptr;
    PFNGLUNIFORM3IVARBPROC pGlUniform3ivARB = nullptr;
    PFNGLUNIFORM4IVARBPROC pGlUniform4ivARB = nullptr;
    PFNGLUNIFORM1FVARBPROC pGlUniform1fvARB = nullptr;
    PFNGLUNIFORM2FVARBPROC pGlUniform2fvARB = nullptr;
    PFNGLUNIFORM3FVARBPROC pGlUniform3fvARB = nullptr;
    PFNGLUNIFORMMATRIX2FVARBPROC pGlUniformMatrix2fvARB = nullptr;
    PFNGLUNIFORMMATRIX3FVARBPROC pGlUniformMatrix3fvARB = nullptr;
    PFNGLUNIFORMMATRIX4FVARBPROC pGlUniformMatrix4fvARB = nullptr;
    PFNGLGETACTIVEUNIFORMARBPROC pGlGetActiveUniformARB = nullptr;
    PFNGLPOINTPARAMETERFARBPROC pGlPointParameterfARB = nullptr;
    PFNGLPOINTPARAMETERFVARBPROC pGlPointParameterfvARB = nullptr;
    PFNGLSTENCILFUNCSEPARATEPROC pGlStencilFuncSeparate = nullptr;
    PFNGLSTENCILOPSEPARATEPROC pGlStencilOpSeparate = nullptr;
    PFNGLSTENCILFUNCSEPARATEATIPROC pGlStencilFuncSeparateATI = nullptr;
    PFNGLSTENCILOPSEPARATEATIPROC pGlStencilOpSeparateATI = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC pGlCompressedTexImage2D = nullptr;
    PFNGLBINDFRAMEBUFFEREXTPROC pGlBindFramebufferEXT = nullptr;
    PFNGLDELETEFRAMEBUFFERSEXTPROC pGlDeleteFramebuffersEXT = nullptr;
    PFNGLGENFRAMEBUFFERSEXTPROC pGlGenFramebuffersEXT = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC pGlCheckFramebufferStatusEXT = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC pGlFramebufferTexture2DEXT = nullptr;
    PFNGLBINDRENDERBUFFEREXTPROC pGlBindRenderbufferEXT = nullptr;
    PFNGLDELETERENDERBUFFERSEXTPROC pGlDeleteRenderbuffersEXT = nullptr;
    PFNGLGENRENDERBUFFERSEXTPROC pGlGenRenderbuffersEXT = nullptr;
    PFNGLRENDERBUFFERSTORAGEEXTPROC pGlRenderbufferStorageEXT = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC pGlFramebufferRenderbufferEXT = nullptr;
    PFNGLGENBUFFERSARBPROC pGlGenBuffersARB = nullptr;
    PFNGLBINDBUFFERARBPROC pGlBindBufferARB = nullptr;
    PFNGLBUFFERDATAARBPROC pGlBufferDataARB = nullptr;
    PFNGLDELETEBUFFERSARBPROC pGlDeleteBuffersARB = nullptr;
    PFNGLBUFFERSUBDATAARBPROC pGlBufferSubDataARB = nullptr;
    PFNGLGETBUFFERSUBDATAARBPROC pGlGetBufferSubDataARB = nullptr;
    PFNGLMAPBUFFERARBPROC pGlMapBufferARB = nullptr;
    PFNGLUNMAPBUFFERARBPROC pGlUnmapBufferARB = nullptr;
    PFNGLISBUFFERARBPROC pGlIsBufferARB = nullptr;
    PFNGLGETBUFFERPARAMETERIVARBPROC pGlGetBufferParameterivARB = nullptr;
    PFNGLGETBUFFERPOINTERVARBPROC pGlGetBufferPointervARB = nullptr;

    // The calls made for every OpenGL operation; the driver fills it with the
    // library's functions before the context is used.
    SOpenGLCalls GL{};
    // Where entry points are looked up; not owned.
    os::IGLContext* Context = nullptr;

private:
    // The entry point of that name when provided, else null.
    void* lookUp(const char* name, bool provided) const;
    void parseExtensionString(const char* text);
};

} // namespace ulx::video
