/*
 * Loads ARB assembly programs for the vertex and fragment stages, registers them as a material
 * type and switches them on and off around the draws. The public constructor goes through init to
 * createProgram for each text, and registers when none failed. A non-zero VertexProgram or
 * PixelProgram then decides in each later call whether that stage is bound, enabled and disabled;
 * with both at 0 the base material draws alone. Constants go through the services given to
 * prepareDraw.
 */
#include "video/opengl/COpenGLShaderMaterialRenderer.h"

#include "foundation/os/ulxOs.h"
#include "video/IMaterialRendererServices.h"
#include "video/IShaderConstantSetCallBack.h"
#include "video/SMaterial.h"
#include "video/opengl/COpenGLDriver.h"

#include <cstdio>
#include <cstring>

namespace ulx::video {

namespace {

// Drains the error flags; bounded, as a lost context may keep answering.
void clearErrors(const SOpenGLCalls& gl)
{
    // Without the error query there is nothing to drain.
    if (!gl.GetError)
        return;
    // One call reports and clears one flag, so several may be needed until GL_NO_ERROR comes back.
    for (int i = 0; i < 64 && gl.GetError() != GL_NO_ERROR; ++i) {
    }
}

} // namespace

// The delegated constructor takes the references and sets the members first, as init needs the
// driver.
COpenGLShaderMaterialRenderer::COpenGLShaderMaterialRenderer(COpenGLDriver* driver, s32& outMaterialType,
                                                             const char* vertexProgram, const char* pixelProgram,
                                                             IShaderConstantSetCallBack* callback,
                                                             IMaterialRenderer* baseRenderer, s32 userData)
    : COpenGLShaderMaterialRenderer(driver, callback, baseRenderer, userData)
{
    init(outMaterialType, vertexProgram, pixelProgram);
}

// Loads no program and registers nothing: a derived class calls init or fills the program names
// itself.
COpenGLShaderMaterialRenderer::COpenGLShaderMaterialRenderer(COpenGLDriver* driver,
                                                             IShaderConstantSetCallBack* callback,
                                                             IMaterialRenderer* baseRenderer, s32 userData)
    : Driver(driver), CallBack(callback), BaseMaterial(baseRenderer), UserData(userData)
{
    if (BaseMaterial)
        BaseMaterial->addReference();
    if (CallBack)
        CallBack->addReference();
}

COpenGLShaderMaterialRenderer::~COpenGLShaderMaterialRenderer()
{
    if (CallBack)
        CallBack->releaseReference();
    // Deletes whatever names are still stored. A derived class that shares its programs must call
    // releasePrograms(false) in its own destructor, which runs before this one.
    releasePrograms(true);
    if (BaseMaterial)
        BaseMaterial->releaseReference();
}

void COpenGLShaderMaterialRenderer::releasePrograms(bool owned)
{
    if (owned && Driver->pGlDeleteProgramsARB) {
        if (VertexProgram)
            Driver->pGlDeleteProgramsARB(1, &VertexProgram);
        if (PixelProgram)
            Driver->pGlDeleteProgramsARB(1, &PixelProgram);
    }
    // Cleared in both cases, so a second call, such as the destructor's after a failed init,
    // deletes nothing twice.
    VertexProgram = 0;
    PixelProgram = 0;
}

void COpenGLShaderMaterialRenderer::init(s32& outMaterialType, const char* vertexProgram, const char* pixelProgram)
{
    outMaterialType = -1;
    // Starts true, so with no text at all the renderer still registers.
    bool created = true;
    if (vertexProgram)
        created = createProgram(VertexProgram, GL_VERTEX_PROGRAM_ARB, vertexProgram,
                                "Vertex shader compilation failed at position %d:\n%s");
    // Tried even when the vertex program failed, so both reports are seen.
    if (pixelProgram)
        created = createProgram(PixelProgram, GL_FRAGMENT_PROGRAM_ARB, pixelProgram,
                                "Pixel shader compilation failed at position %d:\n%s") &&
                  created;
    // With a good vertex program and a bad pixel program, created ends false, the vertex program
    // is deleted as well and outMaterialType stays -1.
    if (!created) {
        // Half a pair would draw something nobody wrote.
        releasePrograms(true);
        return;
    }
    outMaterialType = Driver->registerMaterialRenderer(this, nullptr);
}

// Loads one text into a new program object. On failure program is 0 again; failure must be a
// format taking an integer and then a string.
bool COpenGLShaderMaterialRenderer::createProgram(u32& program, unsigned target, const char* text,
                                                  const char* failure)
{
    program = 0;
    // Without the entry points nothing is loaded and no error is seen: the
    // renderer draws as its base.
    if (!Driver->pGlGenProgramsARB || !Driver->pGlBindProgramARB || !Driver->pGlProgramStringARB)
        return true;
    const SOpenGLCalls& gl = Driver->GL;
    Driver->pGlGenProgramsARB(1, &program);
    // The text is loaded into whatever program is bound to the target, so the bind has to come
    // first.
    Driver->pGlBindProgramARB(target, program);
    // Errors left by earlier calls would otherwise be taken for a fault in this text.
    clearErrors(gl);
    Driver->pGlProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(text)), text);
    // Without an error query the text is taken as accepted.
    if (!gl.GetError || gl.GetError() == GL_NO_ERROR)
        return true;

    // The position is the byte offset in the text where loading stopped; -1 is logged when it
    // cannot be read.
    GLint position = -1;
    if (gl.GetIntegerv)
        gl.GetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
    const GLubyte* reason = gl.GetString ? gl.GetString(GL_PROGRAM_ERROR_STRING_ARB) : nullptr;
    // A long driver text is cut to the buffer, never written past it.
    char message[2048];
    std::snprintf(message, sizeof(message), failure, static_cast<int>(position),
                  reason ? reinterpret_cast<const char*>(reason) : "");
    os::logMessage(message, ELL_INFORMATION);
    if (Driver->pGlDeleteProgramsARB)
        Driver->pGlDeleteProgramsARB(1, &program);
    // The deleted name must not stay, since a non-zero value means a usable program everywhere
    // else in the class.
    program = 0;
    return false;
}

void COpenGLShaderMaterialRenderer::applyMaterialStates(const SMaterial& material, const SMaterial& lastMaterial,
                                                        bool resetAllStates, IMaterialRendererServices* services)
{
    if (!VertexProgram && !PixelProgram) {
        // Without programs this is its base material, layers included: a
        // layer the base does not use would change the fixed-function result.
        if (CallBack)
            CallBack->materialChanged(material);
        if (BaseMaterial)
            BaseMaterial->applyMaterialStates(material, lastMaterial, resetAllStates, services);
        else if (services)
            services->applyCommonStates(material, lastMaterial, resetAllStates);
        return;
    }
    // Programs stay bound and enabled while the type is unchanged, so they are sent again only on
    // a change or a reset.
    if (resetAllStates || material.Type != lastMaterial.Type) {
        if (Driver->pGlBindProgramARB) {
            // A stage without a program is not enabled and stays fixed-function, so a vertex
            // program can feed the base material's texture stages.
            if (VertexProgram) {
                Driver->pGlBindProgramARB(GL_VERTEX_PROGRAM_ARB, VertexProgram);
                glEnable(GL_VERTEX_PROGRAM_ARB);
            }
            if (PixelProgram) {
                Driver->pGlBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, PixelProgram);
                glEnable(GL_FRAGMENT_PROGRAM_ARB);
            }
        }
        // Passing the material as its own predecessor with a reset makes the base send its states
        // in full, blending included.
        if (BaseMaterial)
            BaseMaterial->applyMaterialStates(material, material, true, services);
    }
    if (CallBack)
        CallBack->materialChanged(material);
    // Set after the base, as the programs may read layers the base leaves out.
    for (u32 i = 0; i < materialLayerCount; ++i)
        Driver->setActiveTexture(i, material.Layers[i].Texture);
    if (services)
        services->applyCommonStates(material, lastMaterial, resetAllStates);
}

bool COpenGLShaderMaterialRenderer::prepareDraw(IMaterialRendererServices* services, EVertexType)
{
    // Without a program there are no registers to fill, so the callback is skipped.
    if (CallBack && (VertexProgram || PixelProgram))
        CallBack->setConstants(services, UserData);
    return true;
}

void COpenGLShaderMaterialRenderer::revertMaterialStates()
{
    // Only the stages this renderer enabled are disabled. Left on, a program would keep replacing
    // the fixed-function stage for the next material.
    if (VertexProgram)
        glDisable(GL_VERTEX_PROGRAM_ARB);
    if (PixelProgram)
        glDisable(GL_FRAGMENT_PROGRAM_ARB);
    if (BaseMaterial)
        BaseMaterial->revertMaterialStates();
}

bool COpenGLShaderMaterialRenderer::isTransparent() const
{
    return BaseMaterial && BaseMaterial->isTransparent();
}

} // namespace ulx::video
