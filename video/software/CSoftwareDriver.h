#pragma once
// The simple software driver (type 1): transforms and culls triangles
// itself, projects them to S2DVertex and scan-converts them with one of ten
// triangle renderers into a 16-bit A1R5G5B5 back buffer against a 16-bit
// z-buffer; the device's presenter shows the back buffer at the end of each
// frame. No lighting, fog, shaders or filtering. Main thread only.

#include "foundation/core/ulxArray.h"
#include "video/CNullDriver.h"
#include "video/SMaterial.h"
#include "video/software/S2DVertex.h"

#include <vector>

namespace ulx::video {

class IImagePresenter;
class ITriangleRenderer;
class IZBuffer;
class CSoftwareTexture;

class CSoftwareDriver : public CNullDriver
{
public:
    static constexpr u32 rendererCount = 10;

    CSoftwareDriver(const core::size2du& windowSize, io::IFileSystem* fileSystem, IImagePresenter* presenter);
    ~CSoftwareDriver() override;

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
    const core::size2du& renderTargetSize() const override { return renderTargetSizeValue; }
    const wchar* driverName() const override { return u"Ostrilux Software Device 1.0"; }
    u32 maxPrimitiveCount() const override { return 8388608; }
    void screenResized(const core::size2du& size) override;
    EDriverType driverType() const override { return EDT_SOFTWARE; }
    void clearZBuffer() override;
    IImage* captureScreen() override;

    // What the tests look at.
    IImage* backBuffer() const { return backBufferImage; }
    IImage* renderSurface() const { return surface; }
    const core::position2di& translation2D() const { return translation; }
    // The index of the current renderer in the table.
    u32 triangleRendererIndex() const { return currentRendererIndex; }
    const core::array<S2DVertex>& transformedPoints() const { return points; }

private:
    void setRenderSurface(IImage* image);
    void selectTriangleRenderer();
    void activateTriangleRenderer(u32 index);
    // The triangle pipeline for one vertex layout.
    template <class Vertex>
    void drawTriangleBatch(const Vertex* vertices, u32 vertexCount, const u16* indices, u32 triangleCount);
    // A texture of this driver's own kind, or null (with the message) for
    // a foreign one; null stays null without a message.
    static bool isOwnTexture(ITexture* texture, CSoftwareTexture** own);

    IImage* backBufferImage = nullptr;
    IImagePresenter* presenter;
    void* presentWindow = nullptr;
    // A copy: the caller's rectangle need not outlive the frame.
    core::recti presentSource;
    bool hasPresentSource = false;
    core::array<S2DVertex> points;
    ITexture* renderTarget = nullptr;
    IImage* surface = nullptr;
    core::position2di translation;
    core::size2du renderTargetSizeValue;
    core::size2di viewportSize;
    core::matrix4 matrices[7];
    ITriangleRenderer* currentRenderer = nullptr;
    u32 currentRendererIndex = 0;
    ITriangleRenderer* renderers[rendererCount] = {};
    IZBuffer* zbuffer = nullptr;
    ITexture* currentTexture = nullptr;
    SMaterial material;
    // Scratch lists of the pipeline, kept between calls.
    std::vector<u16> outputIndices;
    std::vector<u16> fanIndices;
};

// The driver with one reference; the fullscreen flag is not used.
IVideoDriver* makeSoftwareDriver(const core::size2du& windowSize, bool fullscreen, io::IFileSystem* fileSystem,
                                 IImagePresenter* presenter);

} // namespace ulx::video
