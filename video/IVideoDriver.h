#pragma once
// The video driver: textures and images, frames, 2D and 3D drawing, lights,
// fog, material renderers and hardware buffers. The null driver implements
// all of it and every real driver extends the null driver. The operations
// are declared in the driver's slot order.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/aabbox3d.h"
#include "foundation/core/plane3d.h"
#include "foundation/core/position2d.h"
#include "foundation/core/rect.h"
#include "foundation/core/size2d.h"
#include "foundation/core/triangle3d.h"
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "foundation/core/vector3d.h"
#include "scene/device/SDeviceCreationRecord.h"
#include "video/EColorFormat.h"
#include "video/S3DVertex.h"
#include "video/SColor.h"

namespace ulx::io {
class IReadFile;
class IWriteFile;
class IAttributes;
} // namespace ulx::io

namespace ulx::scene {
class IMeshBuffer;
class IMeshManipulator;
} // namespace ulx::scene

namespace ulx::video {

class ITexture;
class IImage;
class IImageLoader;
class IImageWriter;
class IMaterialRenderer;
class IGPUProgrammingServices;
class IVideoStreamControl;
class SMaterial;
struct SLight;
// The three platform handles a driver exposes.
struct SExposedVideoData;
// Ties a mesh buffer to a driver's own buffers; the null driver defines it
// and drivers derive their links from it.
struct SHWBufferLink;

// Which matrix setMatrix and matrix address.
enum ETransformationState : s32 {
    ETS_VIEW = 0,
    ETS_WORLD = 1,
    ETS_PROJECTION = 2,
    ETS_TEXTURE_0 = 3,
    ETS_TEXTURE_1 = 4,
    ETS_TEXTURE_2 = 5,
    ETS_TEXTURE_3 = 6
};

// Primitive kinds of drawPrimitives; the index count used for n primitives
// is given with each.
enum EPrimitiveType : s32 {
    EPT_POINTS = 0,          // n
    EPT_LINE_STRIP = 1,      // n + 1
    EPT_LINE_LOOP = 2,       // n
    EPT_LINES = 3,           // 2n
    EPT_TRIANGLE_STRIP = 4,  // n + 2
    EPT_TRIANGLE_FAN = 5,    // n + 2
    EPT_TRIANGLES = 6,       // 3n
    EPT_QUAD_STRIP = 7,      // 2n + 2
    EPT_QUADS = 8,           // 4n
    EPT_POLYGON = 9,         // n
    EPT_POINT_SPRITES = 10   // n
};

enum EIndexType : s32 { EIT_16BIT = 0, EIT_32BIT = 1 };

class IVideoDriver : public virtual IReferenceCounted
{
public:
    // ---- frames ----------------------------------------------------------
    // windowId: where to present, or null for the driver's own window.
    virtual bool beginFrame(bool clearBackBuffer, bool clearZBuffer, SColor color, void* windowId,
                            const core::recti* sourceRect) = 0;
    virtual bool endFrame() = 0;
    // Feature ids 0 to 23.
    virtual bool supportsFeature(s32 feature) const = 0;
    virtual void setFeatureDisabled(s32 feature, bool disabled) = 0;
    virtual bool wasReset() const = 0;
    virtual void setMatrix(ETransformationState state, const core::matrix4& matrix) = 0;
    virtual const core::matrix4& matrix(ETransformationState state) const = 0;
    virtual void setCurrentMaterial(const SMaterial& material) = 0;

    // ---- textures --------------------------------------------------------
    // The found or loaded texture belongs to the driver's list: the caller
    // gets no reference of its own.
    virtual ITexture* findOrLoadTexture(io::IReadFile* file) = 0;
    virtual ITexture* findOrLoadTexture(const core::stringc& path) = 0;
    virtual ITexture* findOrLoadTexture(const char* fileName) = 0;
    virtual ITexture* textureAt(u32 index) = 0;
    virtual u32 textureCount() const = 0;
    virtual void setTextureName(ITexture* texture, const char* name) = 0;
    virtual ITexture* addTextureFromImage(const char* name, IImage* image) = 0;
    virtual ITexture* addBlankTexture(const core::size2du& size, const char* name, EColorFormat format) = 0;
    virtual ITexture* addRenderTargetTexture(const core::size2du& size, const char* name) = 0;
    // Deprecated form: the texture comes with one reference for the caller.
    virtual ITexture* createRenderTargetTexture(const core::size2du& size, const char* name) = 0;
    virtual void releaseTexture(ITexture* texture) = 0;
    virtual void clearTextures() = 0;
    virtual void dropHardwareBuffer(const scene::IMeshBuffer* meshBuffer) = 0;
    virtual void dropAllHardwareBuffers() = 0;
    virtual void applyColorKey(ITexture* texture, core::position2di pixel) = 0;
    virtual void applyColorKey(ITexture* texture, SColor color) = 0;
    virtual void convertToNormalMap(ITexture* texture, f32 amplitude) = 0;
    virtual bool setRenderTargetTexture(ITexture* texture, bool clearBackBuffer, bool clearZBuffer,
                                        SColor color) = 0;
    virtual ITexture* currentRenderTarget() = 0;
    virtual void setViewport(const core::recti& area) = 0;
    virtual const core::recti& viewport() const = 0;

    // ---- drawing ---------------------------------------------------------
    virtual void drawPrimitives(const void* vertices, u32 vertexCount, const void* indices, u32 primitiveCount,
                                EVertexType vertexType, EPrimitiveType primitiveType, EIndexType indexType) = 0;
    virtual void drawTriangles(const S3DVertexTangents* vertices, u32 vertexCount, const u16* indices,
                               u32 triangleCount) = 0;
    virtual void drawTriangles(const S3DVertex2TCoords* vertices, u32 vertexCount, const u16* indices,
                               u32 triangleCount) = 0;
    virtual void drawTriangles(const S3DVertex* vertices, u32 vertexCount, const u16* indices,
                               u32 triangleCount) = 0;
    virtual void drawTriangleFan(const S3DVertex2TCoords* vertices, u32 vertexCount, const u16* indices,
                                 u32 triangleCount) = 0;
    virtual void drawTriangleFan(const S3DVertex* vertices, u32 vertexCount, const u16* indices,
                                 u32 triangleCount) = 0;
    virtual void drawLine3D(const core::vector3df& start, const core::vector3df& end, SColor color) = 0;
    virtual void drawTriangle3D(const core::triangle3df& triangle, SColor color) = 0;
    virtual void drawBox3D(const core::aabbox3df& box, SColor color) = 0;
    // colors: four corner colours or null.
    virtual void drawImageScaled(ITexture* texture, const core::recti& destination, const core::recti& source,
                                 const core::recti* clip, const SColor* colors, bool useAlphaChannel,
                                 bool linearFilter) = 0;
    virtual void drawImageRun(ITexture* texture, const core::position2di& position,
                              const core::array<core::recti>& sourceRects, const core::array<s32>& indices,
                              s32 spacing, const core::recti* clip, SColor color, bool useAlphaChannel,
                              bool linearFilter) = 0;
    virtual void drawImage(ITexture* texture, const core::position2di& position, const core::recti& source,
                           const core::recti* clip, SColor color, bool useAlphaChannel, bool linearFilter) = 0;
    virtual void drawWholeImage(ITexture* texture, const core::position2di& position, bool linearFilter) = 0;
    virtual void drawRect(const core::recti& area, SColor upperLeft, SColor upperRight, SColor lowerLeft,
                          SColor lowerRight, const core::recti* clip) = 0;
    virtual void drawRect(SColor color, const core::recti& area, const core::recti* clip) = 0;
    virtual void drawLine2D(const core::position2di& start, const core::position2di& end, SColor color) = 0;
    // points holds pairCount start and end pairs.
    virtual void drawLines2D(const core::position2di* points, u32 pairCount, SColor color) = 0;
    virtual void set2DProjection(bool use, const core::matrix4* projection) = 0;
    virtual void plotPixel(const core::position2di& position, SColor color) = 0;
    virtual void drawRegularPolygon(const core::position2di& centre, f32 radius, SColor color,
                                    s32 vertexCount) = 0;
    virtual void drawShadowVolume(const core::vector3df* triangles, s32 count, bool zFail) = 0;
    virtual void fillStencilShadow(bool clearStencil, SColor upperLeft, SColor upperRight, SColor lowerLeft,
                                   SColor lowerRight) = 0;
    virtual void renderMeshBuffer(const scene::IMeshBuffer* meshBuffer) = 0;

    // ---- fog, sizes, statistics, lights -----------------------------------
    virtual void setFogParameters(SColor color, bool linear, f32 start, f32 end, f32 density, bool pixelFog,
                                  bool rangeFog) = 0;
    virtual void setFogOverride(bool overrideOn, bool fog) = 0;
    virtual void fogOverride(bool& overrideOn, bool& fog) const = 0;
    virtual EColorFormat backBufferFormat() const = 0;
    virtual const core::size2du& screenSize() const = 0;
    virtual const core::size2du& renderTargetSize() const = 0;
    virtual s32 framesPerSecond() const = 0;
    // mode 0: last frame, 1: per second, other: total.
    virtual u32 primitivesDrawn(u32 mode) const = 0;
    virtual void clearLights() = 0;
    virtual void addLight(const SLight& light) = 0;
    virtual u32 maxLights() const = 0;
    virtual u32 lightCount() const = 0;
    virtual const SLight* lightAt(u32 index) const = 0;
    virtual const wchar* driverName() const = 0;

    // ---- images ----------------------------------------------------------
    virtual void addImageLoader(IImageLoader* loader) = 0;
    virtual u32 imageLoaderCount() const = 0;
    virtual IImageLoader* imageLoaderAt(u32 index) const = 0;
    virtual void addImageWriter(IImageWriter* writer) = 0;
    virtual u32 maxPrimitiveCount() const = 0;
    virtual void setTextureFlag(u32 flag, bool enabled) = 0;
    virtual bool textureFlag(u32 flag) const = 0;
    // New images come with one reference for the caller.
    virtual IImage* loadImage(io::IReadFile* file) = 0;
    virtual IImage* loadImage(const char* fileName) = 0;
    virtual bool saveImage(IImage* image, io::IWriteFile* file, u32 parameter) = 0;
    virtual bool saveImage(IImage* image, const char* fileName, u32 parameter) = 0;
    virtual IImage* imageFromData(EColorFormat format, const core::size2du& size, void* data,
                                  bool ownForeignMemory, bool deleteMemory) = 0;
    virtual IImage* imageFromRegion(IImage* source, const core::position2di& position,
                                    const core::size2du& size) = 0;
    virtual IImage* convertImage(EColorFormat format, IImage* source) = 0;
    virtual IImage* newImage(EColorFormat format, const core::size2du& size) = 0;
    virtual void screenResized(const core::size2du& size) = 0;

    // ---- material renderers ------------------------------------------------
    // The new material type id, or -1.
    virtual s32 registerMaterialRenderer(IMaterialRenderer* renderer, const char* name) = 0;
    virtual IMaterialRenderer* materialRendererAt(u32 id) = 0;
    virtual u32 materialRendererCount() const = 0;
    virtual const char* materialRendererName(u32 id) const = 0;
    virtual void setMaterialRendererName(s32 id, const char* name) = 0;
    // A new bag with one reference for the caller.
    virtual io::IAttributes* materialToAttributes(const SMaterial& material) = 0;
    virtual void materialFromAttributes(SMaterial& out, io::IAttributes* attributes) = 0;

    // ---- services and state ------------------------------------------------
    virtual const SExposedVideoData& platformHandles() const = 0;
    virtual EDriverType driverType() const = 0;
    virtual IGPUProgrammingServices* gpuProgramming() = 0;
    virtual scene::IMeshManipulator* meshManipulator() = 0;
    virtual void clearZBuffer() = 0;
    // A new image with one reference for the caller, or null.
    virtual IImage* captureScreen() = 0;
    virtual ITexture* findTextureByName(const char* name) = 0;
    virtual bool setUserClipPlane(u32 index, const core::plane3df& plane, bool enable) = 0;
    virtual void enableUserClipPlane(u32 index, bool enable) = 0;
    virtual core::stringc vendorText() const = 0;
    virtual void setAmbient(const SColorf& color) = 0;
    virtual const SColorf& ambient() const = 0;
    virtual void setAllowZWriteOnTransparent(bool allow) = 0;
    virtual void setScale2DToViewport(bool scale) = 0;
    // Texture attributes write file names relative to this path.
    virtual void setTextureBasePath(const char* path) = 0;
    virtual const core::stringc& textureBasePath() const = 0;
    virtual void setWireframeOverride(bool on) = 0;
    virtual bool wireframeOverride() const = 0;
    // A new stream with one reference for the caller.
    virtual IVideoStreamControl* createVideoStream(const char* fileName) = 0;
    virtual void setInvertCulling(bool invert) = 0;
    virtual void setInvertDepth(bool invert) = 0;

    // ---- hardware buffers --------------------------------------------------
    virtual SHWBufferLink* hardwareBufferFor(const scene::IMeshBuffer* meshBuffer) = 0;
    virtual bool refreshHardwareBuffer(SHWBufferLink* link) = 0;
    virtual SHWBufferLink* makeHardwareBuffer(const scene::IMeshBuffer* meshBuffer) = 0;
    virtual void drawHardwareBuffer(SHWBufferLink* link) = 0;
    virtual void ageHardwareBuffers() = 0;
    virtual void deleteHardwareBuffer(SHWBufferLink* link) = 0;
    virtual bool wantsHardwareBuffer(const scene::IMeshBuffer* meshBuffer) const = 0;
    // The driver's own texture from an image, one reference for the caller.
    virtual ITexture* createDriverTexture(IImage* image, const char* name) = 0;
};

} // namespace ulx::video
