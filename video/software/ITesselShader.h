#pragma once
// The Tessel driver's triangle shaders: each rasterises screen-space
// triangles into the driver's render target, testing and writing its depth
// buffer. The driver sets the target and, per triangle, the stage textures.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/rect.h"
#include "video/SMaterial.h"

namespace ulx::video {

class IImage;
class IDepthBuffer;
class CSoftwareTexture2;

// Sixteen words: a clip record or a screen record of the vertex pipeline.
// The screen record holds x, y in pixels, w = 1/w of clip space (larger is
// nearer), the colour and the texel coordinates each times that 1/w.
struct STesselVertex
{
    f32 x, y, z, w;
    f32 a, r, g, b;
    f32 u0, v0;
    f32 u1, v1;
    u32 flags;
    u32 unused[3];
};
static_assert(sizeof(STesselVertex) == 64);

// One texture stage as the pixel steps address it: masks in 9-bit fixed
// point (512 = one texel), rows by a shift.
struct STesselTextureStage
{
    u32 widthMask = 0;
    u32 heightMask = 0;
    s32 pitchLog2 = 0;
    const u8* data = nullptr;
    CSoftwareTexture2* texture = nullptr;
    s32 lodLevel = 0;
};

// The values walked along edges and spans.
enum ETesselValue : u32
{
    ETV_X,
    ETV_W,
    ETV_A,
    ETV_R,
    ETV_G,
    ETV_B,
    ETV_U0,
    ETV_V0,
    ETV_U1,
    ETV_V1,
    ETV_COUNT
};

// Edge walker: edge 0 is the long edge a-c, edge 1 the current short edge;
// left and right tell which span end each feeds.
struct STesselEdgeScan
{
    f32 invHeight[3];
    u8 left;
    u8 right;
    f32 value[2][ETV_COUNT];
    f32 slope[2][ETV_COUNT];
};

// One row: index 0 its start, index 1 its end.
struct STesselSpan
{
    s32 row;
    f32 value[2][ETV_COUNT];
};

class ITesselShader : public virtual IReferenceCounted
{
public:
    explicit ITesselShader(IDepthBuffer* depthBuffer);
    ~ITesselShader() override;

    ITesselShader(const ITesselShader&) = delete;
    ITesselShader& operator=(const ITesselShader&) = delete;

    // Keeps a reference to the image (A8R8G8B8); the viewport is not used.
    virtual void setRenderTarget(IImage* image, const core::recti& viewport);
    // Stage 0 or 1: the texture and the mip level clamp(lod - 1, 0, 7).
    virtual void setTextureParam(u32 stage, CSoftwareTexture2* texture, s32 lod);
    virtual void drawTriangle(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c) = 0;
    virtual void drawLine(const STesselVertex* a, const STesselVertex* b);
    virtual void setParam(u32 index, f32 value);
    virtual void setZCompare(u8 mode);
    virtual void setMaterial(const SMaterial& material);

    const STesselTextureStage& textureStage(u32 s) const { return stage[s]; }

protected:
    IImage* renderTarget = nullptr;
    IDepthBuffer* depthBuffer = nullptr;
    f32* depthData = nullptr;
    u32* targetData = nullptr;
    STesselTextureStage stage[2];
};

// The members; each takes the driver's depth buffer (referenced, may be
// null) and returns a shader with one reference, or null without memory.
ITesselShader* createTriangleRendererTextureGouraud2(IDepthBuffer* depthBuffer);
ITesselShader* createTriangleRendererGouraud2(IDepthBuffer* depthBuffer);
ITesselShader* createTriangleRendererGouraudAlpha2(IDepthBuffer* depthBuffer);
ITesselShader* createTriangleRendererGouraudAlphaNoZ2(IDepthBuffer* depthBuffer);
ITesselShader* createTriangleRendererTextureWire2(IDepthBuffer* depthBuffer);
// Without a depth buffer: it neither reads nor writes depth.
ITesselShader* createTriangleRendererTextureGouraudNoZ2();
ITesselShader* createTriangleRendererTextureGouraudAdd2(IDepthBuffer* depthBuffer);
ITesselShader* createTriangleRendererTextureGouraudAddNoZ2(IDepthBuffer* depthBuffer);
ITesselShader* createTriangleRendererTextureVertexAlpha2(IDepthBuffer* depthBuffer);
ITesselShader* createTriangleRendererTextureGouraudAlpha2(IDepthBuffer* depthBuffer);
ITesselShader* createTriangleRendererTextureGouraudAlphaNoZ(IDepthBuffer* depthBuffer);
ITesselShader* createTriangleRendererTextureBlend(IDepthBuffer* depthBuffer);
ITesselShader* createTriangleRendererTextureDetailMap2(IDepthBuffer* depthBuffer);
ITesselShader* createTriangleRendererTextureLightMap2_Add(IDepthBuffer* depthBuffer);
ITesselShader* createTriangleRendererTextureLightMap2_M1(IDepthBuffer* depthBuffer);
ITesselShader* createTriangleRendererTextureLightMap2_M2(IDepthBuffer* depthBuffer);
ITesselShader* createTriangleRendererTextureLightMap2_M4(IDepthBuffer* depthBuffer);
ITesselShader* createTriangleRendererGTextureLightMap2_M4(IDepthBuffer* depthBuffer);

} // namespace ulx::video
