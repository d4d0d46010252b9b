/*
 * Gives code that needs a video driver something to hold, with texture lookup by name as the part
 * that really works. A test adds its textures first; lookups then search that list, and a counter
 * shows how often the code under test asked for a load. The driver owns the added textures and
 * gives up its references when destroyed, so a pointer taken without a reference must not be used
 * after that. Drawing, material and hardware buffer calls drop their arguments.
 */
#pragma once
// A video driver for tests: it keeps named textures the test adds, finds
// them by name as the real driver does (names lower-cased) and stores its
// texture base path. Every other operation does nothing.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

#include <cstdlib>

namespace ulx::video {

// A texture with a name but no pixels. Locking it yields null and the pitch is 0, so code that
// writes texels must cope with a failed lock to run against it.
class FakeTexture : public ITexture
{
public:
    explicit FakeTexture(const char* name) : ITexture(name) {}

    void* lock(bool) override { return nullptr; }
    void unlock() override {}
    // Both size queries read the same member, so the requested size and the actual size cannot
    // differ.
    const core::size2du& requestedSize() const override { return Size; }
    const core::size2du& size() const override { return Size; }
    EDriverType driverType() const override { return static_cast<EDriverType>(0); }
    EColorFormat format() const override { return ECF_A8R8G8B8; }
    u32 pitch() const override { return 0; }

private:
    core::size2du Size;
};

class FakeVideoDriver : public IVideoDriver
{
public:
    ~FakeVideoDriver() override
    {
        // Drops the one reference per entry that addFakeTexture left with the driver. A texture
        // that someone else also references survives this loop.
        for (u32 i = 0; i < Textures.size(); ++i)
            Textures[i]->releaseReference();
    }

    // A texture the driver lists under the name (lower-cased); the driver
    // keeps the only reference.
    ITexture* addFakeTexture(const char* name)
    {
        ITexture* texture = new FakeTexture(name);
        // The creation reference passes to the list, so the pointer returned below is borrowed: a
        // caller that wants to release it must take a reference first. Names are not checked for
        // duplicates; a repeated name simply adds a second entry.
        Textures.append(texture);
        return texture;
    }

    // Counts lookups made through findOrLoadTexture with a character name, hits and misses alike:
    // two hits and one miss give 3. findTextureByName leaves it unchanged, so a test can tell a
    // load request from a plain search.
    u32 loadRequests = 0;

    ITexture* findOrLoadTexture(const char* fileName) override
    {
        ++loadRequests;
        // Nothing is read from disk. A name that was not added beforehand comes back as null,
        // which lets a test play a missing file.
        return findTextureByNameText(fileName);
    }
    // Kept only to be read back. Lookups do not put it in front of the name, so a texture must be
    // added under the very name the code will ask for.
    void setTextureBasePath(const char* path) override { BasePath = path; }
    const core::stringc& textureBasePath() const override { return BasePath; }

    // False here and in endFrame, so code that checks whether a frame started takes its failure
    // path.
    bool beginFrame(bool, bool, SColor, void*, const core::recti*) override { return false; }
    bool endFrame() override { return false; }
    bool supportsFeature(s32) const override { return false; }
    void setFeatureDisabled(s32, bool) override {}
    bool wasReset() const override { return false; }
    void setMatrix(ETransformationState, const core::matrix4&) override {}
    // The return type is a reference, so the object must outlive the call. The static is built
    // once, on first use, and shared by all instances; setMatrix does not affect it.
    const core::matrix4& matrix(ETransformationState) const override { static const core::matrix4 value{}; return value; }
    void setCurrentMaterial(const SMaterial&) override {}
    // This overload and the one taking a stringc answer null without searching or counting. Only
    // the character pointer form reaches the added textures.
    ITexture* findOrLoadTexture(io::IReadFile*) override { return nullptr; }
    ITexture* findOrLoadTexture(const core::stringc&) override { return nullptr; }
    ITexture* textureAt(u32) override { return nullptr; }
    // Stays 0 even after addFakeTexture, in step with textureAt, which gives null for every index.
    // Code that walks the driver's textures by index therefore finds none.
    u32 textureCount() const override { return 0; }
    void setTextureName(ITexture*, const char*) override {}
    ITexture* addTextureFromImage(const char*, IImage*) override { return nullptr; }
    ITexture* addBlankTexture(const core::size2du&, const char*, EColorFormat) override { return nullptr; }
    ITexture* addRenderTargetTexture(const core::size2du&, const char*) override { return nullptr; }
    ITexture* createRenderTargetTexture(const core::size2du&, const char*) override { return nullptr; }
    // Leaves the list alone, as clearTextures does. An added texture can still be found by name
    // afterwards, and the driver's reference lasts until its destructor.
    void releaseTexture(ITexture*) override {}
    void clearTextures() override {}
    void dropHardwareBuffer(const scene::IMeshBuffer*) override {}
    void dropAllHardwareBuffers() override {}
    void applyColorKey(ITexture*, core::position2di) override {}
    void applyColorKey(ITexture*, SColor) override {}
    void convertToNormalMap(ITexture*, f32) override {}
    // Refuses every target, which agrees with currentRenderTarget answering null at all times.
    bool setRenderTargetTexture(ITexture*, bool, bool, SColor) override { return false; }
    ITexture* currentRenderTarget() override { return nullptr; }
    void setViewport(const core::recti&) override {}
    const core::recti& viewport() const override { static const core::recti value{}; return value; }
    void drawPrimitives(const void*, u32, const void*, u32, EVertexType, EPrimitiveType, EIndexType) override {}
    void drawTriangles(const S3DVertexTangents*, u32, const u16*, u32) override {}
    void drawTriangles(const S3DVertex2TCoords*, u32, const u16*, u32) override {}
    void drawTriangles(const S3DVertex*, u32, const u16*, u32) override {}
    void drawTriangleFan(const S3DVertex2TCoords*, u32, const u16*, u32) override {}
    void drawTriangleFan(const S3DVertex*, u32, const u16*, u32) override {}
    void drawLine3D(const core::vector3df&, const core::vector3df&, SColor) override {}
    void drawTriangle3D(const core::triangle3df&, SColor) override {}
    void drawBox3D(const core::aabbox3df&, SColor) override {}
    void drawImageScaled(ITexture*, const core::recti&, const core::recti&, const core::recti*, const SColor*, bool, bool) override {}
    void drawImageRun(ITexture*, const core::position2di&, const core::array<core::recti>&, const core::array<s32>&, s32, const core::recti*, SColor, bool, bool) override {}
    void drawImage(ITexture*, const core::position2di&, const core::recti&, const core::recti*, SColor, bool, bool) override {}
    void drawWholeImage(ITexture*, const core::position2di&, bool) override {}
    void drawRect(const core::recti&, SColor, SColor, SColor, SColor, const core::recti*) override {}
    void drawRect(SColor, const core::recti&, const core::recti*) override {}
    void drawLine2D(const core::position2di&, const core::position2di&, SColor) override {}
    void drawLines2D(const core::position2di*, u32, SColor) override {}
    void set2DProjection(bool, const core::matrix4*) override {}
    void plotPixel(const core::position2di&, SColor) override {}
    void drawRegularPolygon(const core::position2di&, f32, SColor, s32) override {}
    void drawShadowVolume(const core::vector3df*, s32, bool) override {}
    void fillStencilShadow(bool, SColor, SColor, SColor, SColor) override {}
    void renderMeshBuffer(const scene::IMeshBuffer*) override {}
    void setFogParameters(SColor, bool, f32, f32, f32, bool, bool) override {}
    void setFogOverride(bool, bool) override {}
    // Writes to neither output, so both flags keep what the caller put in them; a caller must
    // initialise them before the call.
    void fogOverride(bool&, bool&) const override {}
    EColorFormat backBufferFormat() const override { return ECF_A8R8G8B8; }
    // A default-constructed size that ignores screenResized, so a test cannot change it through
    // the driver.
    const core::size2du& screenSize() const override { static const core::size2du value{}; return value; }
    const core::size2du& renderTargetSize() const override { static const core::size2du value{}; return value; }
    s32 framesPerSecond() const override { return 0; }
    u32 primitivesDrawn(u32) const override { return 0; }
    void clearLights() override {}
    void addLight(const SLight&) override {}
    u32 maxLights() const override { return 0; }
    u32 lightCount() const override { return 0; }
    const SLight* lightAt(u32) const override { return nullptr; }
    const wchar* driverName() const override { return nullptr; }
    void addImageLoader(IImageLoader*) override {}
    u32 imageLoaderCount() const override { return 0; }
    IImageLoader* imageLoaderAt(u32) const override { return nullptr; }
    void addImageWriter(IImageWriter*) override {}
    u32 maxPrimitiveCount() const override { return 0; }
    void setTextureFlag(u32, bool) override {}
    bool textureFlag(u32) const override { return false; }
    IImage* loadImage(io::IReadFile*) override { return nullptr; }
    IImage* loadImage(const char*) override { return nullptr; }
    bool saveImage(IImage*, io::IWriteFile*, u32) override { return false; }
    bool saveImage(IImage*, const char*, u32) override { return false; }
    IImage* imageFromData(EColorFormat, const core::size2du&, void*, bool, bool) override { return nullptr; }
    IImage* imageFromRegion(IImage*, const core::position2di&, const core::size2du&) override { return nullptr; }
    IImage* convertImage(EColorFormat, IImage*) override { return nullptr; }
    IImage* newImage(EColorFormat, const core::size2du&) override { return nullptr; }
    void screenResized(const core::size2du&) override {}
    // Every registration gets index 0, and materialRendererAt still answers null for it. Code that
    // stores the index works, but two renderers cannot be told apart by it.
    s32 registerMaterialRenderer(IMaterialRenderer*, const char*) override { return 0; }
    IMaterialRenderer* materialRendererAt(u32) override { return nullptr; }
    u32 materialRendererCount() const override { return 0; }
    const char* materialRendererName(u32) const override { return nullptr; }
    void setMaterialRendererName(s32, const char*) override {}
    io::IAttributes* materialToAttributes(const SMaterial&) override { return nullptr; }
    void materialFromAttributes(SMaterial&, io::IAttributes*) override {}
    // A reference cannot be null and there are no handles to offer, so reaching this ends the
    // whole test process, not just the running test.
    const SExposedVideoData& platformHandles() const override { std::abort(); }
    // The same value FakeTexture reports, so a check that a texture belongs to this kind of driver
    // succeeds.
    EDriverType driverType() const override { return static_cast<EDriverType>(0); }
    IGPUProgrammingServices* gpuProgramming() override { return nullptr; }
    scene::IMeshManipulator* meshManipulator() override { return nullptr; }
    void clearZBuffer() override {}
    IImage* captureScreen() override { return nullptr; }
    // Shares its search with findOrLoadTexture but does not raise loadRequests.
    ITexture* findTextureByName(const char* name) override { return findTextureByNameText(name); }
    bool setUserClipPlane(u32, const core::plane3df&, bool) override { return false; }
    void enableUserClipPlane(u32, bool) override {}
    core::stringc vendorText() const override { return core::stringc(); }
    void setAmbient(const SColorf&) override {}
    const SColorf& ambient() const override { static const SColorf value{}; return value; }
    void setAllowZWriteOnTransparent(bool) override {}
    void setScale2DToViewport(bool) override {}
    void setWireframeOverride(bool) override {}
    bool wireframeOverride() const override { return false; }
    IVideoStreamControl* createVideoStream(const char*) override { return nullptr; }
    void setInvertCulling(bool) override {}
    void setInvertDepth(bool) override {}
    SHWBufferLink* hardwareBufferFor(const scene::IMeshBuffer*) override { return nullptr; }
    bool refreshHardwareBuffer(SHWBufferLink*) override { return false; }
    SHWBufferLink* makeHardwareBuffer(const scene::IMeshBuffer*) override { return nullptr; }
    void drawHardwareBuffer(SHWBufferLink*) override {}
    void ageHardwareBuffers() override {}
    void deleteHardwareBuffer(SHWBufferLink*) override {}
    // Declines for every mesh buffer, consistent with hardwareBufferFor and makeHardwareBuffer,
    // which have no link to give.
    bool wantsHardwareBuffer(const scene::IMeshBuffer*) const override { return false; }
    ITexture* createDriverTexture(IImage*, const char*) override { return nullptr; }

private:
    ITexture* findTextureByNameText(const char* name) const
    {
        // Lowers a copy, so the caller's text is untouched. Only the search key is changed here
        // and the comparison below is exact: a request for "Wall.PNG" looks for a texture whose
        // name() is "wall.png".
        core::stringc key(name);
        key.toLowerAscii();
        // Searches in the order of adding, so when two entries have the same name the earlier one
        // is returned.
        for (u32 i = 0; i < Textures.size(); ++i)
            if (Textures[i]->name() == key)
                return Textures[i];
        return nullptr;
    }

    // Holds one counted reference per entry. Entries are only ever appended, and the references
    // are given back in the destructor.
    core::array<ITexture*> Textures;
    core::stringc BasePath;
};

} // namespace ulx::video
