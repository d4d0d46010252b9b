#pragma once
// The Tessel driver (type 2): a null driver that draws into an A8R8G8B8
// back buffer in memory through its own vertex pipeline and triangle
// shaders, and hands each finished frame to the device's image presenter.
// 2D drawing always goes to the back buffer; 3D drawing goes to the current
// render target (the back buffer or a render-target texture). Main thread
// only.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/ulxArray.h"
#include "video/CNullDriver.h"
#include "video/IImagePresenter.h"
#include "video/IMaterialRenderer.h"
#include "video/SMaterial.h"
#include "video/software/ITesselShader.h"

namespace ulx::video {

class CImage;
class IDepthBuffer;
class CTesselVideoDriver;

// The driver's material renderers: no state changes, they differ only in
// being transparent and in their render support.
class CSoftware2MaterialRenderer : public IMaterialRenderer
{
public:
    explicit CSoftware2MaterialRenderer(CTesselVideoDriver* driver) : driver(driver) {}

protected:
    CTesselVideoDriver* driver;
};

class CSoftware2MaterialRenderer_SOLID : public CSoftware2MaterialRenderer
{
public:
    using CSoftware2MaterialRenderer::CSoftware2MaterialRenderer;
};

class CSoftware2MaterialRenderer_TRANSPARENT_ADD_COLOR : public CSoftware2MaterialRenderer
{
public:
    using CSoftware2MaterialRenderer::CSoftware2MaterialRenderer;
    bool isTransparent() const override { return true; }
};

class CSoftware2MaterialRenderer_UNSUPPORTED : public CSoftware2MaterialRenderer
{
public:
    using CSoftware2MaterialRenderer::CSoftware2MaterialRenderer;
    s32 renderSupport() const override { return 1; }
};

// A block of vertex records with room for two more than its count.
struct SAlignedVertex
{
    explicit SAlignedVertex(u32 recordCount);
    ~SAlignedVertex();
    SAlignedVertex(const SAlignedVertex&) = delete;
    SAlignedVertex& operator=(const SAlignedVertex&) = delete;

    STesselVertex* data = nullptr;
    u32 count = 0;
};

// A light as the pipeline uses it: the record plus its eye-space position
// (kept from the view of the moment it was added) and colours as (a, r, g, b).
struct STesselShaderLight
{
    SLight light;
    f32 position[4];
    f32 attenuation[3];
    f32 ambient[4];
    f32 diffuse[4];
    f32 specular[4];
};

class CTesselVideoDriver : public CNullDriver
{
public:
    static constexpr u32 ShaderCount = 25;
    static constexpr u32 CacheEntries = 16;
    static constexpr u32 ClipPairs = 12;
    static constexpr u32 MaxLights = 8;

    // Pipeline transformation states beyond the base's seven.
    enum EPipelineState : u32 {
        ETS_PROJ_VIEW = 7,
        ETS_VIEW_WORLD = 8,
        ETS_NORMAL = 9,
        ETS_CURRENT = 10,
        ETS_VIEWPORT = 11,
        ETS_COUNT = 12
    };

    CTesselVideoDriver(const core::size2du& windowSize, io::IFileSystem* fileSystem, IImagePresenter* presenter);
    ~CTesselVideoDriver() override;

    // ---- IVideoDriver ------------------------------------------------------
    bool beginFrame(bool clearBackBuffer, bool clearZBuffer, SColor color, void* windowId,
                    const core::recti* sourceRect) override;
    bool endFrame() override;
    bool supportsFeature(s32 feature) const override;
    void setMatrix(ETransformationState state, const core::matrix4& matrix) override;
    const core::matrix4& matrix(ETransformationState state) const override;
    void setCurrentMaterial(const SMaterial& material) override;
    ITexture* addRenderTargetTexture(const core::size2du& size, const char* name) override;
    bool setRenderTargetTexture(ITexture* texture, bool clearBackBuffer, bool clearZBuffer, SColor color) override;
    void setViewport(const core::recti& area) override;
    void drawPrimitives(const void* vertices, u32 vertexCount, const void* indices, u32 primitiveCount,
                        EVertexType vertexType, EPrimitiveType primitiveType, EIndexType indexType) override;
    void drawLine3D(const core::vector3df& start, const core::vector3df& end, SColor color) override;
    void drawImage(ITexture* texture, const core::position2di& position, const core::recti& source,
                   const core::recti* clip, SColor color, bool useAlphaChannel, bool linearFilter) override;
    void drawRect(const core::recti& area, SColor upperLeft, SColor upperRight, SColor lowerLeft, SColor lowerRight,
                  const core::recti* clip) override;
    void drawRect(SColor color, const core::recti& area, const core::recti* clip) override;
    void drawLine2D(const core::position2di& start, const core::position2di& end, SColor color) override;
    void plotPixel(const core::position2di& position, SColor color) override;
    EColorFormat backBufferFormat() const override;
    const core::size2du& renderTargetSize() const override;
    void clearLights() override;
    void addLight(const SLight& light) override;
    u32 maxLights() const override;
    const wchar* driverName() const override;
    u32 maxPrimitiveCount() const override;
    void screenResized(const core::size2du& size) override;
    EDriverType driverType() const override;
    void clearZBuffer() override;
    IImage* captureScreen() override;
    void setAmbient(const SColorf& color) override;
    ITexture* createDriverTexture(IImage* image, const char* name) override;

    // ---- inspection ----------------------------------------------------------
    // The table index of the current shader (-1 when none is chosen).
    s32 currentShaderIndex() const { return currentIndex; }
    ITesselShader* shaderAt(u32 index) const { return index < ShaderCount ? shaders[index] : nullptr; }
    // Puts another shader (referenced; may be null) into a table entry, as
    // tests and tools do to watch what the pipeline submits. The current
    // shader follows at the next material.
    void replaceShader(u32 index, ITesselShader* shader);
    // Null when the back buffer could not be made.
    CImage* backBufferImage() const { return backBuffer; }
    CImage* renderTargetImageNow() const { return renderTargetImage; }
    IDepthBuffer* depthBufferNow() const { return depthBuffer; }
    const core::matrix4& pipelineMatrix(u32 state) const { return transforms[state < ETS_COUNT ? state : 0]; }
    const STesselShaderLight* pipelineLight(u32 index) const
    {
        return index < shaderLights.size() ? &shaderLights[index] : nullptr;
    }
    // Vertices transformed (and lit) since construction: shared vertices of a
    // cache window count once.
    u64 verticesTransformed() const { return transformCount; }
    // The lit colour of one source vertex (a, r, g, b), as the pipeline
    // computes it for the current material, matrices and lights.
    void lightSourceVertex(const S3DVertex& vertex, f32 out[4]) const;

private:
    // One entry of the vertex cache: the pair at 2 × entry.
    struct SCacheInfo
    {
        s32 tag;
        s32 inUse;
    };

    // The draw state of one drawPrimitives call.
    struct SDrawState
    {
        const u8* vertices = nullptr;
        u32 vertexCount = 0;
        const u16* indices = nullptr;
        u32 indexCount = 0;
        u32 fetched = 0;
        u32 used = 0;
        u32 step = 0;
        EVertexType vertexType = EVT_STANDARD;
        EPrimitiveType primitiveType = EPT_TRIANGLES;
    };

    void setRenderTargetImage(CImage* image);
    void selectShader();
    void rebuildViewportMapping();

    // ---- pipeline --------------------------------------------------------------
    void resetVertexCache(u32 primitiveCount, EPrimitiveType primitiveType);
    void refillVertexCache();
    void transformVertex(u32 entry, u32 index);
    void lightVertex(f32 out[4], const S3DVertex& source) const;
    s32 findCacheEntry(u32 index) const;
    void project(STesselVertex* pair) const;
    void drawTriangleOf(ITesselShader* shader, STesselVertex* a, STesselVertex* b, STesselVertex* c);
    // Clips the three pairs into clip buffer 0; the result's vertex count
    // (below 3: nothing to draw).
    u32 clipPolygon(const STesselVertex* a, const STesselVertex* b, const STesselVertex* c, u32 formatFlags);
    // Against all six planes, alternating the buffers; the result in buffer 0.
    u32 clipAllPlanes(u32 count, u32 minimum);
    u32 clipToPlane(STesselVertex* out, const STesselVertex* in, u32 count, const f32* plane) const;
    // Per stage: the mip level from the first three pairs, then the screen
    // records' texel coordinates of every pair.
    void setTextureStages(ITesselShader* shader, STesselVertex* const* pairs, u32 count, f32 area);

    CImage* backBuffer = nullptr;
    IImagePresenter* presenter;
    WindowHandle windowId = nullptr;
    const core::recti* sceneSourceRect = nullptr;
    CImage* renderTargetImage = nullptr;
    core::size2du renderTargetDimension;
    ITesselShader* currentShader = nullptr;
    s32 currentIndex = -1;
    ITesselShader* shaders[ShaderCount] = {};
    IDepthBuffer* depthBuffer = nullptr;

    core::matrix4 transforms[ETS_COUNT];
    u32 identityWord[ETS_COUNT];
    SAlignedVertex vertexCache;
    SAlignedVertex clipBuffer[2];
    SCacheInfo cacheInfo[CacheEntries];
    // Set for an entry whose clip or screen position is not finite.
    bool cacheBroken[CacheEntries];
    SDrawState draw;
    core::array<STesselShaderLight> shaderLights;

    f32 globalAmbient[4] = {0, 0, 0, 0};
    SMaterial material;
    f32 materialColours[4][4] = {};
    u32 specularOn = 0;
    u64 transformCount = 0;
};

// A new Tessel driver with one reference; null only when memory runs out.
// The fullscreen flag is not used.
IVideoDriver* makeTesselVideoDriver(const core::size2du& windowSize, bool fullscreen, io::IFileSystem* fileSystem,
                                    IImagePresenter* presenter);

} // namespace ulx::video
