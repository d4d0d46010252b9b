/*
 * Compiles and links a GLSL program through the ARB shader object calls, registers it as a
 * material type and feeds its uniforms by name. The constructor runs createShader for each text
 * given, then linkProgram, which fills UniformInfo; registration comes last. Later
 * applyMaterialStates puts the program in use and prepareDraw hands this object to the callback,
 * whose constants end in setPixelShaderConstant and its search of UniformInfo. GL sets uniforms on
 * the program in use, so they must be set between applyMaterialStates and revertMaterialStates.
 */
#include "video/opengl/COpenGLSLMaterialRenderer.h"

#include "foundation/os/ulxOs.h"
#include "video/IShaderConstantSetCallBack.h"
#include "video/SMaterial.h"
#include "video/opengl/COpenGLDriver.h"

#include <cstring>
#include <new>

namespace ulx::video {

// Stops at the first step that fails and leaves outMaterialType at -1. A Program created by then
// stays with the object until the destructor deletes it. A null text skips its stage, which the
// fixed-function pipeline then handles.
COpenGLSLMaterialRenderer::COpenGLSLMaterialRenderer(COpenGLDriver* driver, s32& outMaterialType,
                                                     const char* vertexProgram, const char*, EVertexShaderType,
                                                     const char* pixelProgram, const char*, EPixelShaderType,
                                                     IShaderConstantSetCallBack* callback,
                                                     IMaterialRenderer* baseRenderer, s32 userData)
    : Driver(driver), CallBack(callback), BaseMaterial(baseRenderer), UserData(userData)
{
    // Set before the first return, so each early exit below reports failure.
    outMaterialType = -1;
    // Both references are taken before anything can fail; the destructor gives them back even for
    // a renderer that was never registered.
    if (BaseMaterial)
        BaseMaterial->addReference();
    if (CallBack)
        CallBack->addReference();

    if (!Driver->supportsFeature(18) || !Driver->pGlCreateProgramObjectARB)
        return;
    Program = Driver->pGlCreateProgramObjectARB();
    if (!Program)
        return;
    if (vertexProgram && !createShader(GL_VERTEX_SHADER_ARB, vertexProgram))
        return;
    if (pixelProgram && !createShader(GL_FRAGMENT_SHADER_ARB, pixelProgram))
        return;
    if (!linkProgram())
        return;
    // Registered only once the program is linked and its uniforms are known, so the driver never
    // gets a type id for a half-built material.
    outMaterialType = Driver->registerMaterialRenderer(this, nullptr);
}

COpenGLSLMaterialRenderer::~COpenGLSLMaterialRenderer()
{
    if (CallBack)
        CallBack->releaseReference();
    // The shaders were marked for deletion when attached: they go with it.
    if (Program && Driver->pGlDeleteObjectARB)
        Driver->pGlDeleteObjectARB(Program);
    Program = 0;
    UniformInfo.clearAll();
    if (BaseMaterial)
        BaseMaterial->releaseReference();
}

// Works for shaders and programs alike, as both are ARB objects. It must run before the object is
// deleted, since the log goes with it.
void COpenGLSLMaterialRenderer::logInfoLog(u32 object)
{
    if (!Driver->pGlGetObjectParameterivARB || !Driver->pGlGetInfoLogARB)
        return;
    GLint length = 0;
    // The length GL gives already counts the terminator: a log of 57 characters reports 58, and
    // the buffer below gets 59.
    Driver->pGlGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length < 0)
        length = 0;
    // Room for the terminator even when GL reports no text at all.
    const size_t size = static_cast<size_t>(length) + 1;
    // The zeroed buffer reads as an empty string if GL writes nothing. When memory runs out, only
    // the report is lost.
    char* text = new (std::nothrow) char[size]();
    if (!text)
        return;
    GLsizei written = 0;
    Driver->pGlGetInfoLogARB(object, static_cast<GLsizei>(size), &written, text);
    text[size - 1] = 0;
    os::logMessage(text, ELL_INFORMATION);
    delete[] text;
}

// Compiles one stage and attaches it to Program, which must exist already. On failure nothing
// stays attached and the shader object is deleted here.
bool COpenGLSLMaterialRenderer::createShader(unsigned kind, const char* text)
{
    if (!Driver->pGlCreateShaderObjectARB || !Driver->pGlShaderSourceARB || !Driver->pGlCompileShaderARB)
        return false;
    const GLhandleARB shader = Driver->pGlCreateShaderObjectARB(kind);
    if (!shader)
        return false;
    // A null length array tells GL that the text ends at its terminator.
    Driver->pGlShaderSourceARB(shader, 1, &text, nullptr);
    Driver->pGlCompileShaderARB(shader);

    // Stays 0 when the status cannot be asked, so a shader whose result is unknown counts as
    // failed.
    GLint status = 0;
    if (Driver->pGlGetObjectParameterivARB)
        Driver->pGlGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    if (!status) {
        os::logMessage("GLSL shader failed to compile", ELL_INFORMATION);
        logInfoLog(shader);
        if (Driver->pGlDeleteObjectARB)
            Driver->pGlDeleteObjectARB(shader);
        return false;
    }
    // Attaching comes before the delete below: GL only flags an attached shader for deletion,
    // while an unattached one would be gone at once.
    if (Driver->pGlAttachObjectARB)
        Driver->pGlAttachObjectARB(Program, shader);
    // Goes with its program.
    if (Driver->pGlDeleteObjectARB)
        Driver->pGlDeleteObjectARB(shader);
    return true;
}

// Links Program and lists its active uniforms. A program without uniforms succeeds with an empty
// list; one whose uniforms cannot be described fails, as no constant could reach it by name.
bool COpenGLSLMaterialRenderer::linkProgram()
{
    if (!Driver->pGlLinkProgramARB)
        return false;
    Driver->pGlLinkProgramARB(Program);

    GLint status = 0;
    if (Driver->pGlGetObjectParameterivARB)
        Driver->pGlGetObjectParameterivARB(Program, GL_OBJECT_LINK_STATUS_ARB, &status);
    if (!status) {
        os::logMessage("GLSL shader program failed to link", ELL_INFORMATION);
        logInfoLog(Program);
        return false;
    }

    GLint count = 0;
    // This pointer needs no test here: without it, status would have stayed 0 and the function
    // would have returned above.
    Driver->pGlGetObjectParameterivARB(Program, GL_OBJECT_ACTIVE_UNIFORMS_ARB, &count);
    if (count <= 0)
        return true;
    GLint longest = 0;
    Driver->pGlGetObjectParameterivARB(Program, GL_OBJECT_ACTIVE_UNIFORM_MAX_LENGTH_ARB, &longest);
    if (longest <= 0 || !Driver->pGlGetActiveUniformARB) {
        os::logMessage("GLSL: failed to retrieve uniform information", ELL_INFORMATION);
        return false;
    }

    UniformInfo.clearAll();
    UniformInfo.resizeBuffer(static_cast<u32>(count));
    // The longest length counts the terminator; one more keeps a name that
    // fills it terminated all the same.
    const size_t size = static_cast<size_t>(longest) + 1;
    char* name = new (std::nothrow) char[size];
    if (!name)
        return false;
    for (GLint i = 0; i < count; ++i) {
        // Cleared on each round, so a short name keeps no tail of a longer one before it.
        std::memset(name, 0, size);
        GLsizei length = 0;
        GLint elements = 0;
        GLenum type = 0;
        Driver->pGlGetActiveUniformARB(Program, static_cast<GLuint>(i), static_cast<GLsizei>(size), &length,
                                       &elements, &type, name);
        name[size - 1] = 0;
        SUniformInfo info;
        // Kept just as GL reports it. If a driver lists an array as lights[0], callers must ask
        // for that spelling. A uniform the linker dropped as unused is not listed at all.
        info.name = name;
        info.type = type;
        // Built-in uniforms with a gl_ prefix get location -1, which the GL uniform calls ignore
        // without an error.
        if (Driver->pGlGetUniformLocationARB)
            info.location = Driver->pGlGetUniformLocationARB(Program, name);
        UniformInfo.append(info);
    }
    delete[] name;
    return true;
}

// ---- IMaterialRenderer -------------------------------------------------------------

void COpenGLSLMaterialRenderer::applyMaterialStates(const SMaterial& material, const SMaterial& lastMaterial,
                                                    bool resetAllStates, IMaterialRendererServices* services)
{
    // With an unchanged type and no reset, the program is taken to be still in use and the base
    // states still set.
    if (resetAllStates || material.Type != lastMaterial.Type) {
        if (Program && Driver->pGlUseProgramObjectARB)
            Driver->pGlUseProgramObjectARB(Program);
        // The material is passed as its own predecessor together with a reset, so the base sends
        // its states in full. It gets this object as services, whose applyCommonStates goes
        // straight on to the driver.
        if (BaseMaterial)
            BaseMaterial->applyMaterialStates(material, material, true, this);
    }
    if (CallBack)
        CallBack->materialChanged(material);
    // Runs after the base, so the material's textures win over what the base bound. All layers are
    // set, because the shaders may sample layers the base does not use; an empty layer passes its
    // null texture on.
    for (u32 i = 0; i < materialLayerCount; ++i)
        Driver->setActiveTexture(i, material.Layers[i].Texture);
    if (services)
        services->applyCommonStates(material, lastMaterial, resetAllStates);
}

bool COpenGLSLMaterialRenderer::prepareDraw(IMaterialRendererServices*, EVertexType)
{
    // The callback gets this object and not the services passed in, because only this object can
    // find uniforms by name.
    if (CallBack && Program)
        CallBack->setConstants(this, UserData);
    return true;
}

void COpenGLSLMaterialRenderer::revertMaterialStates()
{
    // Program 0 gives both stages back to the fixed-function pipeline before the next material
    // sets its states.
    if (Driver->pGlUseProgramObjectARB)
        Driver->pGlUseProgramObjectARB(0);
    if (BaseMaterial)
        BaseMaterial->revertMaterialStates();
}

bool COpenGLSLMaterialRenderer::isTransparent() const
{
    // Without a base the material counts as solid.
    return BaseMaterial && BaseMaterial->isTransparent();
}

// ---- IMaterialRendererServices ---------------------------------------------------------

void COpenGLSLMaterialRenderer::applyCommonStates(const SMaterial& material, const SMaterial& lastMaterial,
                                                  bool resetAllStates)
{
    Driver->applyCommonStates(material, lastMaterial, resetAllStates);
}

void COpenGLSLMaterialRenderer::setVertexShaderConstant(const f32*, s32, s32)
{
    // A linked GLSL program has no numbered registers to write, so the call sets nothing and only
    // logs.
    os::logMessage("Cannot set constant, please use high level shader call instead.", ELL_INFORMATION);
}

bool COpenGLSLMaterialRenderer::setVertexShaderConstant(const char* name, const f32* data, s32 floatCount)
{
    // Both stages share the uniforms of one linked program, so one search serves both.
    return setPixelShaderConstant(name, data, floatCount);
}

void COpenGLSLMaterialRenderer::setPixelShaderConstant(const f32*, s32, s32)
{
    os::logMessage("Cannot set constant, use high level shader call.", ELL_INFORMATION);
}

// Returns whether the name was found, not whether GL took the values: a known uniform with too few
// floats or a missing entry point still gives true.
bool COpenGLSLMaterialRenderer::setPixelShaderConstant(const char* name, const f32* data, s32 floatCount)
{
    if (!name || !data)
        return false;
    const SUniformInfo* info = nullptr;
    for (u32 i = 0; i < UniformInfo.size(); ++i)
        if (UniformInfo[i].name == name) {
            info = &UniformInfo[i];
            break;
        }
    if (!info)
        return false;
    const GLint location = info->location;
    // A negative count becomes 0, so no call is made for it.
    const s32 count = floatCount > 0 ? floatCount : 0;
    COpenGLDriver& d = *Driver;

    // Calls with no whole element to set are left out.
    const auto floats = [count](auto call, s32 per, GLint at, const f32* values) {
        if (call && count / per > 0)
            call(at, count / per, values);
    };
    // GL_FALSE means no transposing: the floats are taken column by column.
    const auto matrices = [count](auto call, s32 per, GLint at, const f32* values) {
        if (call && count / per > 0)
            call(at, count / per, GL_FALSE, values);
    };
    // Samplers, integers and booleans read the memory as integers: callers
    // hand bit patterns of ints.
    const GLint* ints = reinterpret_cast<const GLint*>(data);
    // A caller must store a real integer in the memory: the float 1.0f would be read as
    // 1065353216, not as 1.
    const auto integers = [count](auto call, s32 per, GLint at, const GLint* values) {
        if (call && count / per > 0)
            call(at, count / per, values);
    };

    // The second argument is the number of values in one element. Seven floats for a vec3 array
    // give 7 / 3 = 2 elements and the last float is ignored; 16 floats for a mat4 give one matrix.
    switch (info->type) {
    case GL_FLOAT: floats(d.pGlUniform1fvARB, 1, location, data); break;
    case GL_FLOAT_VEC2_ARB: floats(d.pGlUniform2fvARB, 2, location, data); break;
    case GL_FLOAT_VEC3_ARB: floats(d.pGlUniform3fvARB, 3, location, data); break;
    case GL_FLOAT_VEC4_ARB: floats(d.pGlUniform4fvARB, 4, location, data); break;
    case GL_FLOAT_MAT2_ARB: matrices(d.pGlUniformMatrix2fvARB, 4, location, data); break;
    case GL_FLOAT_MAT3_ARB: matrices(d.pGlUniformMatrix3fvARB, 9, location, data); break;
    case GL_FLOAT_MAT4_ARB: matrices(d.pGlUniformMatrix4fvARB, 16, location, data); break;
    case GL_INT_VEC2_ARB:
    case GL_BOOL_VEC2_ARB: integers(d.pGlUniform2ivARB, 2, location, ints); break;
    case GL_INT_VEC3_ARB:
    case GL_BOOL_VEC3_ARB: integers(d.pGlUniform3ivARB, 3, location, ints); break;
    case GL_INT_VEC4_ARB:
    case GL_BOOL_VEC4_ARB: integers(d.pGlUniform4ivARB, 4, location, ints); break;
    // Single integers, single booleans and samplers land here; for a sampler the value is the
    // texture unit.
    default: integers(d.pGlUniform1ivARB, 1, location, ints); break;
    }
    return true;
}

IVideoDriver* COpenGLSLMaterialRenderer::videoDriver()
{
    return Driver;
}

} // namespace ulx::video
