/*
 * Finds out what the current OpenGL context offers and keeps the answers for the driver and its
 * renderers. initExtensions runs the sequence: the version and the extension string come first,
 * because the flags, entry points and limits read after them are chosen by those two. An entry
 * point whose provider is not advertised is stored as null, and a limit that can't be read keeps
 * its default. The verdict on multitexturing falls last, once both its pointers and the unit count
 * are known. queryExtension and extensionFeatureSupported then answer from the stored state
 * without calling OpenGL again.
 */
#include "video/opengl/COpenGLExtensionHandler.h"

#include "foundation/core/parseFloat.h"
#include "foundation/os/ulxOs.h"
#include "platform/window/IGLContext.h"
#include "video/opengl/OpenGLContextHooks.h"

#include <cstring>

namespace ulx::video {

// Works on tenths, so only the first decimal digit counts: "1.2" becomes 12 tenths and then 1 *
// 100 + 2 = 102, and "4.60" becomes 46 tenths and then 406. Versions can therefore be compared as
// plain integers, as in Version >= 105 for 1.5.
u32 openGLVersionNumber(const char* text)
{
    if (!text)
        return 0;
    // Starting at 0 makes text from which no number is stored end in the rejection below.
    f32 value = 0.0f;
    core::parseFloat(text, value);
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // numbers. The upper bound keeps the cast below well inside u32.
    if (!(value > 0.0f) || value > 1000.0f)
        return 0;
    // Tenths, with a margin for the float's rounding (2.1 is 2.0999999).
    const u32 tenths = static_cast<u32>(value * 10.0f + 0.01f);
    return (tenths / 10) * 100 + tenths % 10;
}

COpenGLExtensionHandler::COpenGLExtensionHandler()
{
    // The array has no initialiser in the class, unlike the other members; without this loop
    // queryExtension would read indeterminate values before initExtensions has run.
    for (bool& available : FeatureAvailable)
        available = false;
}

// Splits the text at spaces and marks each table entry that equals a whole word. Names missing
// from the table are ignored, and so are words that isGLExtensionHidden reports as hidden, which
// then count as not advertised.
void COpenGLExtensionHandler::parseExtensionString(const char* text)
{
    // Cleared before the null test, so a second call keeps nothing from the first and null text
    // leaves every extension unavailable.
    for (bool& available : FeatureAvailable)
        available = false;
    if (!text)
        return;
    const char* p = text;
    while (*p) {
        while (*p == ' ')
            ++p;
        const char* word = p;
        while (*p && *p != ' ')
            ++p;
        const u32 length = static_cast<u32>(p - word);
        // The length is 0 when the text ends in spaces: the skip above then stops on the
        // terminator, and the outer loop ends on its next test.
        if (length == 0 || isGLExtensionHidden(word, length))
            continue;
        for (u32 i = 0; i < EOE_COUNT; ++i) {
            const char* name = openGLExtensionNames[i];
            // The word is not null-terminated, so lengths are compared first. This also keeps a
            // longer name that merely begins with a table entry from matching it.
            if (std::strlen(name) == length && std::memcmp(name, word, length) == 0) {
                FeatureAvailable[i] = true;
                break;
            }
        }
    }
}

void* COpenGLExtensionHandler::lookUp(const char* name, bool provided) const
{
    // The flag is tested before the context is asked, because a pointer returned for an
    // unadvertised name proves nothing. A missing Context gives null as well.
    if (!provided || !Context)
        return nullptr;
    return Context->procAddress(name);
}

namespace {

// Reads an integer limit; a missing or negative answer keeps the default.
void readLimit(const SOpenGLCalls& gl, GLenum name, u32& limit)
{
    if (!gl.GetIntegerv)
        return;
    // OpenGL leaves the variable untouched when it refuses a query, so -1 surviving the call means
    // there was no answer. Zero counts as a real answer, which is why initExtensions still has to
    // raise MaxTextureUnits to 1.
    GLint value = -1;
    gl.GetIntegerv(name, &value);
    if (value >= 0)
        limit = static_cast<u32>(value);
}

template <class F>
void take(F& slot, void* pointer)
{
    // The target type comes from the slot, so every entry point is cast to its own signature. Null
    // is stored too, which clears a pointer left by an earlier run.
    slot = reinterpret_cast<F>(pointer);
}

} // namespace

void COpenGLExtensionHandler::initExtensions(bool stencilBuffer)
{
    const char* versionText = GL.GetString ? reinterpret_cast<const char*>(GL.GetString(GL_VERSION)) : nullptr;
    Version = openGLVersionNumber(versionText);
    if (Version >= 102)
        os::logMessage("OpenGL driver version is 1.2 or better.", ELL_INFORMATION);
    else
        os::logMessage("OpenGL driver version is not 1.2 or better.", ELL_WARNING);

    // Must come before the first queryExtension below, since that only reads the flags set here.
    parseExtensionString(GL.GetString ? reinterpret_cast<const char*>(GL.GetString(GL_EXTENSIONS)) : nullptr);

    StencilBuffer = stencilBuffer;
    MultiTextureExtension = queryExtension(EOE_ARB_multitexture);
    MultiSamplingExtension = queryExtension(EOE_ARB_multisample);
    AnisotropyExtension = queryExtension(EOE_EXT_texture_filter_anisotropic);
    TextureCompressionExtension = queryExtension(EOE_ARB_texture_compression);

    const bool multitexture = MultiTextureExtension;
    // Either extension is enough, as vertex and fragment programs share the same entry points.
    const bool programs = queryExtension(EOE_ARB_vertex_program) || queryExtension(EOE_ARB_fragment_program);
    const bool shaderObjects = queryExtension(EOE_ARB_shader_objects);
    const bool fbo = queryExtension(EOE_EXT_framebuffer_object);
    const bool vboExtension = queryExtension(EOE_ARB_vertex_buffer_object);
    // The core route is considered only when the extension is absent, so at most one of the two
    // flags is true and all buffer calls come from the same family of names.
    const bool vboCore = !vboExtension && Version >= 105;
    const bool pointExtension = queryExtension(EOE_ARB_point_parameters);
    const bool pointCore = !pointExtension && Version >= 104;

    take(pGlActiveTextureARB, lookUp("glActiveTextureARB", multitexture));
    take(pGlClientActiveTextureARB, lookUp("glClientActiveTextureARB", multitexture));
    take(pGlGenProgramsARB, lookUp("glGenProgramsARB", programs));
    take(pGlBindProgramARB, lookUp("glBindProgramARB", programs));
    take(pGlProgramStringARB, lookUp("glProgramStringARB", programs));
    take(pGlDeleteProgramsARB, lookUp("glDeleteProgramsARB", programs));
    take(pGlProgramLocalParameter4fvARB, lookUp("glProgramLocalParameter4fvARB", programs));
    take(pGlCreateShaderObjectARB, lookUp("glCreateShaderObjectARB", shaderObjects));
    take(pGlShaderSourceARB, lookUp("glShaderSourceARB", shaderObjects));
    take(pGlCompileShaderARB, lookUp("glCompileShaderARB", shaderObjects));
    take(pGlCreateProgramObjectARB, lookUp("glCreateProgramObjectARB", shaderObjects));
    take(pGlAttachObjectARB, lookUp("glAttachObjectARB", shaderObjects));
    take(pGlLinkProgramARB, lookUp("glLinkProgramARB", shaderObjects));
    take(pGlUseProgramObjectARB, lookUp("glUseProgramObjectARB", shaderObjects));
    take(pGlDeleteObjectARB, lookUp("glDeleteObjectARB", shaderObjects));
    take(pGlGetInfoLogARB, lookUp("glGetInfoLogARB", shaderObjects));
    take(pGlGetObjectParameterivARB, lookUp("glGetObjectParameterivARB", shaderObjects));
    take(pGlGetUniformLocationARB, lookUp("glGetUniformLocationARB", shaderObjects));
    take(pGlUniform4fvARB, lookUp("glUniform4fvARB", shaderObjects));
    take(pGlUniform1ivARB, lookUp("glUniform1ivARB", shaderObjects));
    take(pGlUniform2ivARB, lookUp("glUniform2ivARB", shaderObjects));
    take(pGlUniform3ivARB, lookUp("glUniform3ivARB", shaderObjects));
    take(pGlUniform4ivARB, lookUp("glUniform4ivARB", shaderObjects));
    take(pGlUniform1fvARB, lookUp("glUniform1fvARB", shaderObjects));
    take(pGlUniform2fvARB, lookUp("glUniform2fvARB", shaderObjects));
    take(pGlUniform3fvARB, lookUp("glUniform3fvARB", shaderObjects));
    take(pGlUniformMatrix2fvARB, lookUp("glUniformMatrix2fvARB", shaderObjects));
    take(pGlUniformMatrix3fvARB, lookUp("glUniformMatrix3fvARB", shaderObjects));
    take(pGlUniformMatrix4fvARB, lookUp("glUniformMatrix4fvARB", shaderObjects));
    take(pGlGetActiveUniformARB, lookUp("glGetActiveUniformARB", shaderObjects));
    // Core 1.4 has the same calls without the suffix.
    take(pGlPointParameterfARB, pointExtension ? lookUp("glPointParameterfARB", true)
                                               : lookUp("glPointParameterf", pointCore));
    take(pGlPointParameterfvARB, pointExtension ? lookUp("glPointParameterfvARB", true)
                                                : lookUp("glPointParameterfv", pointCore));
    // The core and ATI forms have separate slots because their parameters differ: the core calls
    // take a face, the ATI function call takes a front and a back comparison. One can't be called
    // through the other's pointer.
    take(pGlStencilFuncSeparate, lookUp("glStencilFuncSeparate", Version >= 200));
    take(pGlStencilOpSeparate, lookUp("glStencilOpSeparate", Version >= 200));
    take(pGlStencilFuncSeparateATI, lookUp("glStencilFuncSeparateATI", queryExtension(EOE_ATI_separate_stencil)));
    take(pGlStencilOpSeparateATI, lookUp("glStencilOpSeparateATI", queryExtension(EOE_ATI_separate_stencil)));
    // Here the core name has precedence from 1.3 on; the suffixed name, which has the same
    // signature, serves older versions with the extension.
    take(pGlCompressedTexImage2D, Version >= 103 ? lookUp("glCompressedTexImage2D", true)
                                                 : lookUp("glCompressedTexImage2DARB", TextureCompressionExtension));
    take(pGlBindFramebufferEXT, lookUp("glBindFramebufferEXT", fbo));
    take(pGlDeleteFramebuffersEXT, lookUp("glDeleteFramebuffersEXT", fbo));
    take(pGlGenFramebuffersEXT, lookUp("glGenFramebuffersEXT", fbo));
    take(pGlCheckFramebufferStatusEXT, lookUp("glCheckFramebufferStatusEXT", fbo));
    take(pGlFramebufferTexture2DEXT, lookUp("glFramebufferTexture2DEXT", fbo));
    take(pGlBindRenderbufferEXT, lookUp("glBindRenderbufferEXT", fbo));
    take(pGlDeleteRenderbuffersEXT, lookUp("glDeleteRenderbuffersEXT", fbo));
    take(pGlGenRenderbuffersEXT, lookUp("glGenRenderbuffersEXT", fbo));
    take(pGlRenderbufferStorageEXT, lookUp("glRenderbufferStorageEXT", fbo));
    take(pGlFramebufferRenderbufferEXT, lookUp("glFramebufferRenderbufferEXT", fbo));
    // Core 1.5 has the same buffer calls without the suffix.
    const auto buffer = [&](const char* arbName, const char* coreName) {
        // With neither provider vboCore is false, so lookUp gives null for the core name.
        return vboExtension ? lookUp(arbName, true) : lookUp(coreName, vboCore);
    };
    take(pGlGenBuffersARB, buffer("glGenBuffersARB", "glGenBuffers"));
    take(pGlBindBufferARB, buffer("glBindBufferARB", "glBindBuffer"));
    take(pGlBufferDataARB, buffer("glBufferDataARB", "glBufferData"));
    take(pGlDeleteBuffersARB, buffer("glDeleteBuffersARB", "glDeleteBuffers"));
    take(pGlBufferSubDataARB, buffer("glBufferSubDataARB", "glBufferSubData"));
    take(pGlGetBufferSubDataARB, buffer("glGetBufferSubDataARB", "glGetBufferSubData"));
    take(pGlMapBufferARB, buffer("glMapBufferARB", "glMapBuffer"));
    take(pGlUnmapBufferARB, buffer("glUnmapBufferARB", "glUnmapBuffer"));
    take(pGlIsBufferARB, buffer("glIsBufferARB", "glIsBuffer"));
    take(pGlGetBufferParameterivARB, buffer("glGetBufferParameterivARB", "glGetBufferParameteriv"));
    take(pGlGetBufferPointervARB, buffer("glGetBufferPointervARB", "glGetBufferPointerv"));

    // The unit count can be queried from 1.3 on or with the extension. Otherwise the default of 1
    // stays and multitexturing is switched off further down.
    if (Version > 102 || MultiTextureExtension)
        readLimit(GL, GL_MAX_TEXTURE_UNITS_ARB, MaxTextureUnits);
    readLimit(GL, GL_MAX_LIGHTS, MaxLights);
    if (AnisotropyExtension && GL.GetFloatv) {
        GLfloat value = 1.0f;
        GL.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &value);
        // An answer below 1 is dropped, so MaxAnisotropy stays at least 1, which means no
        // anisotropic filtering.
        if (value >= 1.0f)
            MaxAnisotropy = value;
    }
    // This limit exists from OpenGL 1.2 on; older versions keep 65535.
    if (Version > 101)
        readLimit(GL, GL_MAX_ELEMENTS_INDICES, MaxIndices);
    readLimit(GL, GL_MAX_CLIP_PLANES, MaxUserClipPlanes);

    if (queryExtension(EOE_ARB_shading_language_100) || Version >= 200) {
        // Errors left by earlier calls are drained first, otherwise the check after GetString
        // could take an old GL_INVALID_ENUM for its own.
        if (GL.GetError)
            while (GL.GetError() != GL_NO_ERROR) {
            }
        const GLubyte* text = GL.GetString ? GL.GetString(GL_SHADING_LANGUAGE_VERSION_ARB) : nullptr;
        const bool refused = (GL.GetError && GL.GetError() == GL_INVALID_ENUM) || !text;
        // A refused query counts as language version 1.0, hence 100, while "1.20" gives 102.
        // Without shading language support this block is skipped and the version stays 0.
        ShaderLanguageVersion = refused ? 100 : openGLVersionNumber(reinterpret_cast<const char*>(text));
    }

    // Both pointers are needed, and both are null when the extension was not advertised. The unit
    // count is tested only once they exist.
    if (!pGlActiveTextureARB || !pGlClientActiveTextureARB) {
        MultiTextureExtension = false;
        os::logMessage("Failed to load OpenGL's multitexture extension, proceeding without.", ELL_WARNING);
    } else if (MaxTextureUnits < 2) {
        // The pointers stay set here, so the flag rather than a pointer tells whether
        // multitexturing is on.
        MultiTextureExtension = false;
        os::logMessage("Warning: OpenGL device only has one texture unit. Disabling multitexturing.", ELL_WARNING);
    }

    // A driver reporting 8 units is treated as having 4. This runs after the single-unit test
    // above, which sees the reported number.
    if (MaxTextureUnits > 4)
        MaxTextureUnits = 4;
    // The driver uses unit 0 in any case.
    if (MaxTextureUnits < 1)
        MaxTextureUnits = 1;
}

// Mixes fixed answers with what initExtensions stored, so it is meaningful only after that call.
bool COpenGLExtensionHandler::extensionFeatureSupported(s32 feature) const
{
    switch (feature) {
    case 0: return true;                              // render to texture
    case 1: return false;                             // hardware transform and lighting
    // The final verdict, which can be false although EOE_ARB_multitexture is advertised.
    case 2: return MultiTextureExtension;             // multitexture
    case 3: return true;                              // bilinear filtering
    case 4: return true;                              // mip maps
    case 5: return queryExtension(EOE_SGIS_generate_mipmap);
    case 6: return StencilBuffer;
    case 16: return queryExtension(EOE_ARB_vertex_program);
    case 17: return queryExtension(EOE_ARB_fragment_program);
    // The same condition under which initExtensions reads the shading language version.
    case 18: return queryExtension(EOE_ARB_shading_language_100) || Version >= 200;
    case 20: return true;                             // non-square textures
    case 21: return queryExtension(EOE_ARB_texture_non_power_of_two);
    case 22: return queryExtension(EOE_EXT_framebuffer_object);
    case 23: return queryExtension(EOE_ARB_vertex_buffer_object);
    default: return false;                            // 7 to 15, 19 and unknown ids
    }
}

} // namespace ulx::video
