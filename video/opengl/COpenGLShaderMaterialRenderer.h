#pragma once
// A material drawn with ARB assembly vertex and fragment programs given as
// text. The base renderer keeps the blending and the other states of the
// material the programs stand on.

#include "foundation/core/ulxTypes.h"
#include "video/IMaterialRenderer.h"

namespace ulx::video {

class COpenGLDriver;
class IShaderConstantSetCallBack;

class COpenGLShaderMaterialRenderer : public IMaterialRenderer
{
public:
    // Writes the new material type id, or -1, into outMaterialType. It
    // registers only when every program given was created; with no program
    // text at all it registers too and draws as its base renderer.
    COpenGLShaderMaterialRenderer(COpenGLDriver* driver, s32& outMaterialType, const char* vertexProgram,
                                  const char* pixelProgram, IShaderConstantSetCallBack* callback,
                                  IMaterialRenderer* baseRenderer, s32 userData);
    ~COpenGLShaderMaterialRenderer() override;

    void applyMaterialStates(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllStates,
                             IMaterialRendererServices* services) override;
    bool prepareDraw(IMaterialRendererServices* services, EVertexType vertexType) override;
    void revertMaterialStates() override;
    bool isTransparent() const override;

    u32 vertexProgram() const { return VertexProgram; }
    u32 fragmentProgram() const { return PixelProgram; }

protected:
    // For the built-in renderers, which load or share their programs and
    // register themselves.
    COpenGLShaderMaterialRenderer(COpenGLDriver* driver, IShaderConstantSetCallBack* callback,
                                  IMaterialRenderer* baseRenderer, s32 userData);
    // Creates the programs of the texts given and registers; on any failure
    // no program stays and outMaterialType is -1.
    void init(s32& outMaterialType, const char* vertexProgram, const char* pixelProgram);
    // Frees the programs when this renderer created them; a renderer that
    // shares them only forgets them.
    void releasePrograms(bool owned);

    COpenGLDriver* Driver;
    IShaderConstantSetCallBack* CallBack;
    IMaterialRenderer* BaseMaterial;
    u32 VertexProgram = 0;
    u32 PixelProgram = 0;
    s32 UserData;

private:
    bool createProgram(u32& program, unsigned target, const char* text, const char* failure);
};

} // namespace ulx::video
