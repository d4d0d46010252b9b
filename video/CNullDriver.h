/*
 * Declares one class that implements both the driver interface and the GPU programming interface,
 * so a derived driver inherits a default for every operation it does not override. Its state sits
 * in protected members which derived drivers read and change directly. Images come in through the
 * loader list and go out through the writer list, both tried in list order. Materials refer to
 * renderers by their index in the registry, and that index is also what the attribute form of a
 * material resolves to. Geometry kept in hardware is tracked by a map from mesh buffer to link,
 * where a link can disappear while its map entry stays behind as null.
 */
#pragma once
// The driver of type 0 and the base of every real driver: it draws nothing
// but keeps the textures, images, lights, statistics, material renderers and
// hardware-buffer links for all of them. Real drivers override the drawing
// operations and call the base's frame, drawing and light operations first.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxMap.h"
#include "foundation/core/ulxString.h"
#include "video/CFrameRateCounter.h"
#include "video/IGPUProgrammingServices.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"
#include "video/SColor.h"
#include "video/SExposedVideoData.h"
#include "video/SHWBufferLink.h"
#include "video/SLight.h"

namespace ulx::io {
class IFileSystem;
}

namespace ulx::video {

// The lists below hold raw pointers, and the reference counts are kept by hand. Code that appends
// to a list, here or in a derived driver, must make sure the list has a reference of its own,
// either by taking one or by passing on the one it got from a creator.
class CNullDriver : public IVideoDriver, public IGPUProgrammingServices
{
public:
    using SHWBufferLink = video::SHWBufferLink;

    // The search key of a name lookup: a texture of size (0, 0) without pixels.
    class SDummyTexture final : public ITexture
    {
    public:
        // A null name becomes the empty string, so the base constructor and the later name
        // comparison work on a real string.
        explicit SDummyTexture(const char* name) : ITexture(name ? name : "") {}
        // There are no pixels to hand out. Code that gets a texture through the ITexture interface
        // has to test the result of lock before it writes.
        void* lock(bool) override { return nullptr; }
        void unlock() override {}
        const core::size2du& requestedSize() const override { return emptySize; }
        const core::size2du& size() const override { return emptySize; }
        EDriverType driverType() const override { return EDT_NULL; }
        // The interface demands a format, but there are no pixels it could describe, so the value
        // must not be used to compute sizes or to pick a conversion.
        EColorFormat format() const override { return static_cast<EColorFormat>(0); }
        u32 pitch() const override { return 0; }

    private:
        // Both size functions return a reference to this member. It has to live as long as the
        // object, as a local value would be gone when the function returns.
        core::size2du emptySize;
    };

    // One entry of the texture list, ordered by texture name.
    struct SSurface
    {
        // Must be set before the entry is compared, because the ordering below dereferences it
        // without a test. Searching by name therefore needs a real texture object in the key,
        // which is what SDummyTexture provides.
        ITexture* Texture = nullptr;
        // The name alone decides the order, so two textures with the same name count as equal in a
        // search. Changing the name of a listed texture can put it out of order, and a binary
        // search would then miss it until the list is sorted again.
        bool operator<(const SSurface& other) const { return Texture->name() < other.Texture->name(); }
    };

    // One entry of the material renderer registry; its index is the type id.
    struct SMaterialRenderer
    {
        // Compared with the "Type" text when a material is read from attributes; with duplicate
        // names the lowest index wins.
        core::stringc Name;
        IMaterialRenderer* Renderer = nullptr;
    };

    // Links not drawn for more frames than this are deleted.
    static constexpr u32 maxUnusedFrames = 20000;
    // The length of FeatureEnabled, so feature numbers 0 to 23 are valid indexes. The feature
    // arguments are signed: a range check has to refuse negative numbers as well as 24 and above.
    static constexpr u32 featureCount = 24;

    // The file system may be null: loading an image by name then logs a warning and returns null,
    // and saving by name returns false. The overloads that take an open file do not use it.
    CNullDriver(io::IFileSystem* fileSystem, const core::size2du& screenSize);
    ~CNullDriver() override;

    // A copy would hold the same raw pointers as the original without having taken references for
    // them, so the counts would no longer match the number of holders.
    CNullDriver(const CNullDriver&) = delete;
    CNullDriver& operator=(const CNullDriver&) = delete;

    // ---- frames ----------------------------------------------------------
    bool beginFrame(bool clearBackBuffer, bool clearZBuffer, SColor color, void* windowId,
                    const core::recti* sourceRect) override;
    bool endFrame() override;
    bool supportsFeature(s32 feature) const override;
    void setFeatureDisabled(s32 feature, bool disabled) override;
    bool wasReset() const override;
    void setMatrix(ETransformationState state, const core::matrix4& matrix) override;
    const core::matrix4& matrix(ETransformationState state) const override;
    void setCurrentMaterial(const SMaterial& material) override;

    // ---- textures --------------------------------------------------------
    ITexture* findOrLoadTexture(io::IReadFile* file) override;
    ITexture* findOrLoadTexture(const core::stringc& path) override;
    // A string literal picks this overload directly, without building a stringc first. A bare
    // nullptr does not compile, because it fits this overload and the IReadFile one equally well;
    // the caller has to give the null pointer a type.
    ITexture* findOrLoadTexture(const char* fileName) override;
    ITexture* textureAt(u32 index) override;
    u32 textureCount() const override;
    void setTextureName(ITexture* texture, const char* name) override;
    ITexture* addTextureFromImage(const char* name, IImage* image) override;
    ITexture* addBlankTexture(const core::size2du& size, const char* name, EColorFormat format) override;
    ITexture* addRenderTargetTexture(const core::size2du& size, const char* name) override;
    ITexture* createRenderTargetTexture(const core::size2du& size, const char* name) override;
    void releaseTexture(ITexture* texture) override;
    void clearTextures() override;
    void dropHardwareBuffer(const scene::IMeshBuffer* meshBuffer) override;
    void dropAllHardwareBuffers() override;
    void applyColorKey(ITexture* texture, core::position2di pixel) override;
    void applyColorKey(ITexture* texture, SColor color) override;
    void convertToNormalMap(ITexture* texture, f32 amplitude) override;
    bool setRenderTargetTexture(ITexture* texture, bool clearBackBuffer, bool clearZBuffer, SColor color) override;
    ITexture* currentRenderTarget() override;
    void setViewport(const core::recti& area) override;
    const core::recti& viewport() const override;

    // ---- drawing ---------------------------------------------------------
    void drawPrimitives(const void* vertices, u32 vertexCount, const void* indices, u32 primitiveCount,
                        EVertexType vertexType, EPrimitiveType primitiveType, EIndexType indexType) override;
    // The pointer type of the vertices selects the overload, which is why no vertex type is passed
    // here, while drawPrimitives takes untyped vertices and needs one. The indices are 16 bits
    // wide, so one call can reach vertices 0 to 65535.
    void drawTriangles(const S3DVertexTangents* vertices, u32 vertexCount, const u16* indices,
                       u32 triangleCount) override;
    void drawTriangles(const S3DVertex2TCoords* vertices, u32 vertexCount, const u16* indices,
                       u32 triangleCount) override;
    void drawTriangles(const S3DVertex* vertices, u32 vertexCount, const u16* indices, u32 triangleCount) override;
    // In a fan each triangle after the first adds one index, against three in a list: 4 triangles
    // take 6 indices as a fan and 12 as a list. A buffer check must use the count that fits the
    // primitive type.
    void drawTriangleFan(const S3DVertex2TCoords* vertices, u32 vertexCount, const u16* indices,
                         u32 triangleCount) override;
    void drawTriangleFan(const S3DVertex* vertices, u32 vertexCount, const u16* indices, u32 triangleCount) override;
    void drawLine3D(const core::vector3df& start, const core::vector3df& end, SColor color) override;
    void drawTriangle3D(const core::triangle3df& triangle, SColor color) override;
    void drawBox3D(const core::aabbox3df& box, SColor color) override;
    void drawImageScaled(ITexture* texture, const core::recti& destination, const core::recti& source,
                         const core::recti* clip, const SColor* colors, bool useAlphaChannel,
                         bool linearFilter) override;
    void drawImageRun(ITexture* texture, const core::position2di& position,
                      const core::array<core::recti>& sourceRects, const core::array<s32>& indices, s32 spacing,
                      const core::recti* clip, SColor color, bool useAlphaChannel, bool linearFilter) override;
    void drawImage(ITexture* texture, const core::position2di& position, const core::recti& source,
                   const core::recti* clip, SColor color, bool useAlphaChannel, bool linearFilter) override;
    void drawWholeImage(ITexture* texture, const core::position2di& position, bool linearFilter) override;
    void drawRect(const core::recti& area, SColor upperLeft, SColor upperRight, SColor lowerLeft, SColor lowerRight,
                  const core::recti* clip) override;
    void drawRect(SColor color, const core::recti& area, const core::recti* clip) override;
    void drawLine2D(const core::position2di& start, const core::position2di& end, SColor color) override;
    void drawLines2D(const core::position2di* points, u32 pairCount, SColor color) override;
    void set2DProjection(bool use, const core::matrix4* projection) override;
    void plotPixel(const core::position2di& position, SColor color) override;
    void drawRegularPolygon(const core::position2di& centre, f32 radius, SColor color, s32 vertexCount) override;
    void drawShadowVolume(const core::vector3df* triangles, s32 count, bool zFail) override;
    void fillStencilShadow(bool clearStencil, SColor upperLeft, SColor upperRight, SColor lowerLeft,
                           SColor lowerRight) override;
    void renderMeshBuffer(const scene::IMeshBuffer* meshBuffer) override;

    // ---- fog, sizes, statistics, lights -----------------------------------
    void setFogParameters(SColor color, bool linear, f32 start, f32 end, f32 density, bool pixelFog,
                          bool rangeFog) override;
    void setFogOverride(bool overrideOn, bool fog) override;
    // Both values are returned through the references, so the caller supplies two variables and
    // gets a consistent pair from one call.
    void fogOverride(bool& overrideOn, bool& fog) const override;
    EColorFormat backBufferFormat() const override;
    const core::size2du& screenSize() const override;
    const core::size2du& renderTargetSize() const override;
    s32 framesPerSecond() const override;
    u32 primitivesDrawn(u32 mode) const override;
    void clearLights() override;
    void addLight(const SLight& light) override;
    u32 maxLights() const override;
    u32 lightCount() const override;
    const SLight* lightAt(u32 index) const override;
    const wchar* driverName() const override;

    // ---- images ----------------------------------------------------------
    void addImageLoader(IImageLoader* loader) override;
    u32 imageLoaderCount() const override;
    IImageLoader* imageLoaderAt(u32 index) const override;
    void addImageWriter(IImageWriter* writer) override;
    u32 maxPrimitiveCount() const override;
    void setTextureFlag(u32 flag, bool enabled) override;
    bool textureFlag(u32 flag) const override;
    IImage* loadImage(io::IReadFile* file) override;
    // Opens the file, passes it to the overload above and releases it again whether or not an
    // image came out of it.
    IImage* loadImage(const char* fileName) override;
    bool saveImage(IImage* image, io::IWriteFile* file, u32 parameter) override;
    // Opens the file itself, and does so only when a writer accepts the extension, so an unknown
    // extension does not create an empty file.
    bool saveImage(IImage* image, const char* fileName, u32 parameter) override;
    IImage* imageFromData(EColorFormat format, const core::size2du& size, void* data, bool ownForeignMemory,
                          bool deleteMemory) override;
    IImage* imageFromRegion(IImage* source, const core::position2di& position, const core::size2du& size) override;
    IImage* convertImage(EColorFormat format, IImage* source) override;
    IImage* newImage(EColorFormat format, const core::size2du& size) override;
    void screenResized(const core::size2du& size) override;

    // ---- material renderers ------------------------------------------------
    s32 registerMaterialRenderer(IMaterialRenderer* renderer, const char* name) override;
    IMaterialRenderer* materialRendererAt(u32 id) override;
    u32 materialRendererCount() const override;
    const char* materialRendererName(u32 id) const override;
    // The id is signed here and in registerMaterialRenderer, but unsigned in the lookups. A failed
    // id of -1 passed to a lookup turns into 4294967295, which a plain test against the count
    // refuses. A new name also changes which "Type" text materialFromAttributes resolves to this
    // renderer.
    void setMaterialRendererName(s32 id, const char* name) override;
    // The result is a new object, and its first reference belongs to the caller, who has to
    // release it.
    io::IAttributes* materialToAttributes(const SMaterial& material) override;
    // Overwrites the whole material rather than merging into it, except that null attributes leave
    // it as it was.
    void materialFromAttributes(SMaterial& out, io::IAttributes* attributes) override;

    // ---- services and state ------------------------------------------------
    const SExposedVideoData& platformHandles() const override;
    EDriverType driverType() const override;
    // The driver itself implements the GPU programming interface, so a derived driver that
    // supports shaders can override the register functions without a separate services object.
    IGPUProgrammingServices* gpuProgramming() override;
    scene::IMeshManipulator* meshManipulator() override;
    void clearZBuffer() override;
    IImage* captureScreen() override;
    ITexture* findTextureByName(const char* name) override;
    bool setUserClipPlane(u32 index, const core::plane3df& plane, bool enable) override;
    void enableUserClipPlane(u32 index, bool enable) override;
    core::stringc vendorText() const override;
    void setAmbient(const SColorf& color) override;
    const SColorf& ambient() const override;
    void setAllowZWriteOnTransparent(bool allow) override;
    void setScale2DToViewport(bool scale) override;
    void setTextureBasePath(const char* path) override;
    const core::stringc& textureBasePath() const override;
    void setWireframeOverride(bool on) override;
    bool wireframeOverride() const override;
    IVideoStreamControl* createVideoStream(const char* fileName) override;
    void setInvertCulling(bool invert) override;
    void setInvertDepth(bool invert) override;

    // ---- hardware buffers --------------------------------------------------
    SHWBufferLink* hardwareBufferFor(const scene::IMeshBuffer* meshBuffer) override;
    bool refreshHardwareBuffer(SHWBufferLink* link) override;
    SHWBufferLink* makeHardwareBuffer(const scene::IMeshBuffer* meshBuffer) override;
    void drawHardwareBuffer(SHWBufferLink* link) override;
    // The limit maxUnusedFrames counts frames and not time: 20000 frames last about 333 seconds at
    // 60 frames per second and half as long at 120. A link that went undrawn for so long can be
    // gone, so look it up again instead of keeping the pointer.
    void ageHardwareBuffers() override;
    void deleteHardwareBuffer(SHWBufferLink* link) override;
    bool wantsHardwareBuffer(const scene::IMeshBuffer* meshBuffer) const override;
    ITexture* createDriverTexture(IImage* image, const char* name) override;

    // ---- GPU programs: the null driver has none ----------------------------
    s32 registerHighLevelShader(const char* vertexProgram, const char* vertexEntryName,
                                EVertexShaderType vertexTarget, const char* pixelProgram, const char* pixelEntryName,
                                EPixelShaderType pixelTarget, IShaderConstantSetCallBack* callback,
                                EMaterialType baseMaterial, s32 userData) override;
    s32 registerHighLevelShader(io::IReadFile* vertexProgram, const char* vertexEntryName,
                                EVertexShaderType vertexTarget, io::IReadFile* pixelProgram,
                                const char* pixelEntryName, EPixelShaderType pixelTarget,
                                IShaderConstantSetCallBack* callback, EMaterialType baseMaterial,
                                s32 userData) override;
    // Needs a name of its own because program text and file names are both const char*, and an
    // overload could not tell them apart. A file name passed to registerHighLevelShader would be
    // taken as program text.
    s32 registerHighLevelShaderFromFiles(const char* vertexFileName, const char* vertexEntryName,
                                         EVertexShaderType vertexTarget, const char* pixelFileName,
                                         const char* pixelEntryName, EPixelShaderType pixelTarget,
                                         IShaderConstantSetCallBack* callback, EMaterialType baseMaterial,
                                         s32 userData) override;
    s32 registerAsmShader(const char* vertexProgram, const char* pixelProgram, IShaderConstantSetCallBack* callback,
                          EMaterialType baseMaterial, s32 userData) override;
    s32 registerAsmShaderFromFiles(const char* vertexFileName, const char* pixelFileName,
                                   IShaderConstantSetCallBack* callback, EMaterialType baseMaterial,
                                   s32 userData) override;
    // Chosen by the argument type alone. Passing a bare nullptr for both programs is ambiguous
    // with the text overload, so at least one argument has to be a typed pointer.
    s32 registerAsmShader(io::IReadFile* vertexProgram, io::IReadFile* pixelProgram,
                          IShaderConstantSetCallBack* callback, EMaterialType baseMaterial, s32 userData) override;

    // ---- for the derived drivers -------------------------------------------
    // Every driver asks before it draws; false (with the error logged) when
    // the count is above maxPrimitiveCount.
    bool primitiveCountAllowed(u32 count) const;
    // Registers with a null name and releases the caller's reference.
    s32 registerAndReleaseMaterialRenderer(IMaterialRenderer* renderer);
    void releaseMaterialRenderers();
    void logRendererName() const;
    // Adds a texture made elsewhere; the list takes a reference of its own.
    void addTextureToList(ITexture* texture);

protected:
    // The link stored under the mesh buffer, or null.
    SHWBufferLink* linkOf(const scene::IMeshBuffer* meshBuffer) const;
    // Enters a link made by a driver under its mesh buffer.
    void addLink(SHWBufferLink* link);
    // Enters a new link with its mesh buffer's change ids and fills it
    // through refreshHardwareBuffer; one that cannot be filled is deleted
    // (null).
    SHWBufferLink* enterNewLink(SHWBufferLink* link);
    u32 hardwareLinkCount() const;

    // Sorted searches rely on SSurface's comparison, so an entry with a null texture must not get
    // in.
    core::array<SSurface> Textures;
    // The order is the order in which loadImage tries the loaders. The list owns one reference per
    // entry, and the entries are used without a null test, so both functions that fill it skip
    // null.
    core::array<IImageLoader*> ImageLoaders;
    // Same rules as for the loaders: one reference per entry, no null, and the first writer that
    // accepts the extension and succeeds ends the search.
    core::array<IImageWriter*> ImageWriters;
    // Held by value, so a pointer to an entry is good only until the list grows or is cleared.
    core::array<SLight> Lights;
    // Materials store the index of an entry as their type. Removing or moving an entry would make
    // existing materials name a different renderer, so new ones belong at the end.
    core::array<SMaterialRenderer> MaterialRenderers;
    // Entries of deleted links hold null until the map is rebuilt.
    core::map<const scene::IMeshBuffer*, SHWBufferLink*> HWBufferLinks;
    // Since null entries stay in the map, its size does not tell how many links exist: with 10
    // entries of which 3 are null, 7 links are alive. Code that walks the map has to skip the null
    // ones.
    u32 RemovedLinkEntries = 0;

    // Has no default value, so the constructor must set it; the image functions test it for null
    // before use.
    io::IFileSystem* FileSystem;
    scene::IMeshManipulator* MeshManipulator = nullptr;

    core::recti ViewPort;
    core::size2du ScreenSize;
    // The base holds a single matrix and not one per transformation state. A driver that has to
    // remember the states separately needs its own storage.
    core::matrix4 TransformationMatrix;
    ITexture* RenderTargetTexture = nullptr;

    CFrameRateCounter FPSCounter;
    u32 PrimitivesDrawn = 0;
    u32 TextureCreationFlags = 0;

    // Start and end belong to linear fog, the kind switched on by default, and density to the
    // exponential kinds. By the usual linear formula, (end - distance) / (end - start), a distance
    // of 75 with these defaults gives 0.5, which is half fog. Equal start and end would make the
    // divisor zero.
    f32 FogStart = 50.0f;
    f32 FogEnd = 100.0f;
    f32 FogDensity = 0.01f;
    SColor FogColor = 0x00ffffff;
    bool LinearFog = true;
    bool PixelFog = false;
    bool RangeFog = false;
    bool AllowZWriteOnTransparent = false;

    SExposedVideoData ExposedData;
    // Unlike its neighbours this array has no initializer, so the constructor has to fill all 24
    // entries before one is read.
    bool FeatureEnabled[featureCount];
    bool Scale2DToViewport = false;
    core::stringc TextureBasePath;
    bool WireframeOverride = false;
    bool InvertCulling = false;
    bool InvertDepth = false;
    SColorf AmbientLight;
    bool Use2DProjection = false;
    // Held by value, whereas set2DProjection receives a pointer that may be null; Use2DProjection
    // tells whether a projection is in use.
    core::matrix4 Projection2D;
    // The initial pair is override on with the value false, so a driver that honours it starts
    // from a fixed answer and not from the material's own fog setting.
    bool FogOverrideOn = true;
    bool FogOverrideValue = false;

private:
    // The loaders and writers every driver starts with.
    void addBuiltInImageCodecs();
    // Takes the mesh buffer's entry out of the link map (the link itself is
    // left alone).
    void unmapLink(const scene::IMeshBuffer* meshBuffer);
};

// The driver of type 0, with one reference for the caller; the 26 built-in
// materials are registered with base renderers.
IVideoDriver* makeNullDriver(io::IFileSystem* fileSystem, const core::size2du& screenSize);

} // namespace ulx::video
