/*
 * Drives frames, material choice, render targets and 2D drawing for a renderer that works on
 * images in memory. A frame runs from beginFrame, which clears, to endFrame, which hands the back
 * buffer to the presenter. Setting a material stores a copy and picks one entry of the shader
 * table, which then receives the current target, viewport and material. Changing the target resets
 * the viewport and the depth buffer size, and a viewport change is passed on to the current
 * shader. The back buffer, depth buffer and current shader can each be null, so the methods test
 * them before use.
 */
#include "video/software/CTesselVideoDriver.h"

#include "foundation/os/ulxOs.h"
#include "video/CImage.h"
#include "video/ETextureCreationFlag.h"
#include "video/software/CSoftwareTexture2.h"
#include "video/software/CTesselShader_Raster_Reference.h"
#include "video/software/IDepthBuffer.h"

#include <algorithm>
#include <new>

namespace ulx::video {

namespace {

// The texture as this driver's own, or null (with the message logged) for a
// texture of another driver.
CSoftwareTexture2* ownTexture(ITexture* texture, const char* message)
{
    // Comparing the driver type first is what makes the static_cast below valid. The texture
    // itself must not be null, so callers test that beforehand.
    if (texture->driverType() != EDT_TESSEL) {
        os::logMessage(message, ELL_ERROR);
        return nullptr;
    }
    return static_cast<CSoftwareTexture2*>(texture);
}

// The one-colour rectangle's clip rule: with a clip rectangle the
// intersection is always drawn (possibly empty); without one an inverted
// rectangle draws nothing.
bool clippedArea(core::recti& area, const core::recti* clip)
{
    // The area is clipped in place, so callers pass a copy of their rectangle.
    if (clip) {
        area.clipTo(*clip);
        return true;
    }
    // Equal edges pass: (5,5)-(5,9) is accepted, while (10,10)-(4,20) is rejected because 4 is
    // less than 10.
    return area.LowerRightCorner.X >= area.UpperLeftCorner.X && area.LowerRightCorner.Y >= area.UpperLeftCorner.Y;
}

} // namespace

SAlignedVertex::SAlignedVertex(u32 recordCount)
{
    // The trailing parentheses zero the records. The two spare records are left out of count, so a
    // request for 32 allocates 34 and reports 32.
    data = new (std::nothrow) STesselVertex[recordCount + 2]();
    // A failed allocation leaves data null and count 0, so the pair stays consistent and the
    // destructor's delete[] of null does nothing.
    count = data ? recordCount : 0;
}

SAlignedVertex::~SAlignedVertex()
{
    delete[] data;
}

// Vertices are held as pairs of records, hence the factor 2: the cache gets 2 × 16 = 32 records
// and each clip buffer 2 × 12 = 24. The body builds the back buffer first, because the depth
// buffer takes its size and the shaders take the depth buffer. The target is set before the first
// shader choice, which passes that target on.
CTesselVideoDriver::CTesselVideoDriver(const core::size2du& windowSize, io::IFileSystem* fileSystem,
                                       IImagePresenter* imagePresenter)
    : CNullDriver(fileSystem, windowSize), presenter(imagePresenter), vertexCache(2 * CacheEntries),
      clipBuffer{SAlignedVertex(2 * ClipPairs), SAlignedVertex(2 * ClipPairs)}
{
    setDebugName("CTesselVideoDriver");

    // Matrix and identityWord are set together, so both arrays describe the same starting state.
    for (u32 i = 0; i < ETS_COUNT; ++i) {
        transforms[i].makeIdentity();
        identityWord[i] = 1;
    }
    for (SCacheInfo& info : cacheInfo)
        info = {-1, -1};
    std::fill(std::begin(cacheBroken), std::end(cacheBroken), false);

    // An impossible size gives an image without pixels: no back buffer.
    backBuffer = new (std::nothrow) CImage(ECF_A8R8G8B8, windowSize);
    // A null lock result is the test for missing pixels. The image is then dropped and the pointer
    // nulled, so later code needs only one null test.
    if (backBuffer && !backBuffer->lock()) {
        backBuffer->releaseReference();
        backBuffer = nullptr;
    }
    if (backBuffer) {
        backBuffer->fill(SColor(0));
        depthBuffer = createDepthBuffer(backBuffer->size());
    }

    // The table positions are the numbers selectShader chooses from, so an entry cannot move
    // without changing that method too. Entries 0, 1, 3, 4, 5 and 24 get no shader here and stay
    // null. The depth buffer passed in is null when there is no back buffer.
    shaders[2] = createTriangleRendererGouraud2(depthBuffer);
    shaders[18] = createTriangleRendererGouraudAlpha2(depthBuffer);
    shaders[19] = createTriangleRendererGouraudAlphaNoZ2(depthBuffer);
    shaders[6] = createTriangleRendererTextureGouraud2(depthBuffer);
    shaders[12] = createTriangleRendererTextureLightMap2_M1(depthBuffer);
    shaders[13] = createTriangleRendererTextureLightMap2_M2(depthBuffer);
    shaders[15] = createTriangleRendererGTextureLightMap2_M4(depthBuffer);
    shaders[14] = createTriangleRendererTextureLightMap2_M4(depthBuffer);
    shaders[16] = createTriangleRendererTextureLightMap2_Add(depthBuffer);
    shaders[17] = createTriangleRendererTextureDetailMap2(depthBuffer);
    shaders[7] = createTriangleRendererTextureWire2(depthBuffer);
    shaders[8] = createTriangleRendererTextureGouraudNoZ2();
    shaders[9] = createTriangleRendererTextureGouraudAdd2(depthBuffer);
    shaders[10] = createTriangleRendererTextureGouraudAddNoZ2(depthBuffer);
    shaders[11] = createTriangleRendererTextureVertexAlpha2(depthBuffer);
    shaders[20] = createTriangleRendererTextureGouraudAlpha2(depthBuffer);
    shaders[21] = createTriangleRendererTextureGouraudAlphaNoZ(depthBuffer);
    shaders[22] = createTriangleRendererTextureBlend(depthBuffer);
    shaders[23] = createTesselShaderRasterReference(depthBuffer);

    // Ids 0-23 in order; each kind is one object for all its ids.
    IMaterialRenderer* solid = new (std::nothrow) CSoftware2MaterialRenderer_SOLID(this);
    IMaterialRenderer* add = new (std::nothrow) CSoftware2MaterialRenderer_TRANSPARENT_ADD_COLOR(this);
    IMaterialRenderer* unsupported = new (std::nothrow) CSoftware2MaterialRenderer_UNSUPPORTED(this);
    // The position in this list is the material id, so the order matters. Ids 3, 12 to 15 and 23
    // share the transparent object, and ids 10 and 17 to 22 the unsupported one.
    IMaterialRenderer* const order[24] = {solid, solid,       solid,       add,         solid,       solid,
                                          solid, solid,       solid,       solid,       unsupported, solid,
                                          add,   add,         add,         add,         solid,       unsupported,
                                          unsupported, unsupported, unsupported, unsupported, unsupported, add};
    for (IMaterialRenderer* r : order)
        registerMaterialRenderer(r, nullptr);
    // Creation gave each object one reference, so it is released once per object and not once per
    // id. A failed allocation leaves a null here, which is skipped.
    for (IMaterialRenderer* r : {solid, add, unsupported})
        if (r)
            r->releaseReference();

    setRenderTargetImage(backBuffer);
    selectShader();
}

// The back buffer and the render target hold separate references even when they are the same
// image, so both are released. The shaders go before the depth buffer whose pointer they were
// given.
CTesselVideoDriver::~CTesselVideoDriver()
{
    if (backBuffer)
        backBuffer->releaseReference();
    for (ITesselShader*& s : shaders) {
        if (s)
            s->releaseReference();
        s = nullptr;
    }
    if (depthBuffer)
        depthBuffer->releaseReference();
    // The render-target texture is the base's and goes with it.
    if (renderTargetImage)
        renderTargetImage->releaseReference();
}

// ---- frames ------------------------------------------------------------------

bool CTesselVideoDriver::beginFrame(bool clearBackBuffer, bool clearZBuffer, SColor color, void* window,
                                    const core::recti* sourceRect)
{
    CNullDriver::beginFrame(clearBackBuffer, clearZBuffer, color, window, sourceRect);
    windowId = static_cast<WindowHandle>(window);
    // Only the pointer is kept, and endFrame passes it to the presenter, so the caller's rectangle
    // has to live until then.
    sceneSourceRect = sourceRect;
    // The clear goes to the back buffer even while a texture is the render target;
    // setRenderTargetTexture clears the target itself.
    if (clearBackBuffer && backBuffer)
        backBuffer->fill(color);
    if (clearZBuffer && depthBuffer)
        depthBuffer->clear();
    return true;
}

bool CTesselVideoDriver::endFrame()
{
    // The base class ends its frame first, so its part is done even when nothing can be presented
    // and the result is false.
    CNullDriver::endFrame();
    // Without a back buffer there is no frame to show.
    if (!backBuffer || !presenter)
        return false;
    return presenter->present(backBuffer, windowId, sceneSourceRect);
}

bool CTesselVideoDriver::supportsFeature(s32 feature) const
{
    // A feature must be switched on in the base's table and also be in the list below. The range
    // test comes first because the number is used as an index.
    if (feature < 0 || feature >= static_cast<s32>(featureCount) || !FeatureEnabled[feature])
        return false;
    switch (feature) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 20:
        return true;
    default:
        return false;
    }
}

// ---- material and shader choice ------------------------------------------------

void CTesselVideoDriver::setCurrentMaterial(const SMaterial& m)
{
    material = m;
    // The order of this list fixes the rows of materialColours: ambient, diffuse, specular,
    // emissive. Each row holds a, r, g, b scaled to 0..1, so a byte of 51 becomes 0.2.
    const SColor colours[4] = {material.Ambient, material.Diffuse, material.Specular, material.Emissive};
    for (u32 i = 0; i < 4; ++i) {
        materialColours[i][0] = static_cast<f32>(colours[i].alpha()) / 255.0f;
        materialColours[i][1] = static_cast<f32>(colours[i].red()) / 255.0f;
        materialColours[i][2] = static_cast<f32>(colours[i].green()) / 255.0f;
        materialColours[i][3] = static_cast<f32>(colours[i].blue()) / 255.0f;
    }
    // Any nonzero shininess turns specular on and forces normalized normals. This changes the
    // driver's own copy, not the caller's material.
    specularOn = material.Shininess != 0.0f ? 1 : 0;
    if (specularOn)
        material.NormalizeNormals = true;
    for (u32 layer = 0; layer < 2; ++layer)
        setMatrix(static_cast<ETransformationState>(ETS_TEXTURE_0 + layer), material.Layers[layer].textureMatrix());
    selectShader();
}

// Picks the shader in rising priority: material type, then the depth rule, then a missing first
// texture, then wireframe. For example, type 13 with a texture and ZBuffer 0 gives 21; without the
// texture it gives 2, and with wireframe 7 in either case. Types that need a second texture fall
// back to 6 when layer 1 has none.
void CTesselVideoDriver::selectShader()
{
    const bool second = material.Layers[1].Texture != nullptr;
    const u8 zTest = material.ZBuffer;
    const bool zWrite = material.ZWriteEnable;
    s32 index = 6;
    bool depthRule = true;
    switch (static_cast<s32>(material.Type)) {
    case 2:
    case 6: index = second ? 12 : 6; break;
    case 3: index = second ? 16 : 6; break;
    case 4:
    case 7: index = second ? 13 : 6; break;
    case 5: index = second ? 14 : 6; break;
    case 8: index = second ? 15 : 6; break;
    case 9: index = second ? 17 : 6; break;
    case 15: index = 11; break;
    // This type and the next two groups clear depthRule, so entry 8 cannot replace their choice.
    // Type 12 and types 13, 14 and 24 choose between two entries by the depth test themselves.
    case 12:
        index = zTest != 0 ? 9 : 10;
        depthRule = false;
        break;
    case 13:
    case 14:
    case 24:
        index = zTest != 0 ? 20 : 21;
        depthRule = false;
        break;
    case 23:
        index = 22;
        depthRule = false;
        break;
    default: index = 6; break;
    }
    // Entry 8 is used only when the depth test and depth writes are both off; a type 2 material
    // with two textures then changes from 12 to 8.
    if (depthRule && zTest == 0 && !zWrite)
        index = 8;
    if (!material.Layers[0].Texture)
        index = 2;
    if (material.Wireframe)
        index = 7;

    // The index is stored even when the table entry is null, so replaceShader can still tell which
    // entry the material chose.
    currentIndex = index;
    currentShader = shaders[index];
    if (!currentShader)
        return;
    currentShader->setZCompare(zTest);
    // Only entries 20 and 21 are given the material's Param1, as parameter 0.
    if (index == 20 || index == 21)
        currentShader->setParam(0, material.Param1);
    currentShader->setRenderTarget(renderTargetImage, ViewPort);
    currentShader->setMaterial(material);
}

void CTesselVideoDriver::replaceShader(u32 index, ITesselShader* shader)
{
    if (index >= ShaderCount)
        return;
    // The new shader is referenced before the old one is released, so putting the same shader back
    // into its entry cannot destroy it.
    if (shader)
        shader->addReference();
    if (shaders[index])
        shaders[index]->releaseReference();
    shaders[index] = shader;
    // The current pointer holds no reference of its own and could dangle after the release above.
    // It stays null until selectShader runs again.
    if (static_cast<s32>(index) == currentIndex)
        currentShader = nullptr;
}

// ---- render targets ------------------------------------------------------------

ITexture* CTesselVideoDriver::addRenderTargetTexture(const core::size2du& size, const char* name)
{
    CImage* image = new (std::nothrow) CImage(ECF_A8R8G8B8, size);
    if (!image)
        return nullptr;
    if (!image->lock()) {
        image->releaseReference();
        os::logMessage("Could not create render target texture of that size", ELL_ERROR);
        return nullptr;
    }
    CSoftwareTexture2* texture = new (std::nothrow) CSoftwareTexture2(image, name ? name : "rt", false, true);
    // The local reference goes before the null test, so the image is freed on failure and
    // otherwise lives on through the texture.
    image->releaseReference();
    if (!texture)
        return nullptr;
    addTextureToList(texture);
    // The texture list keeps the texture alive from here on. The caller gets a pointer without a
    // reference of its own.
    texture->releaseReference();
    return texture;
}

bool CTesselVideoDriver::setRenderTargetTexture(ITexture* texture, bool clearBackBuffer, bool clearZBuffer,
                                                SColor color)
{
    CSoftwareTexture2* own = nullptr;
    // A texture of another driver is refused before anything changes, so the old target stays. A
    // null texture selects the back buffer.
    if (texture) {
        own = ownTexture(texture, "Fatal Error: Tried to set a texture not owned by this driver.");
        if (!own)
            return false;
    }
    setRenderTargetImage(own ? own->currentLevelImage() : backBuffer);
    if (renderTargetImage) {
        if (clearZBuffer && depthBuffer)
            depthBuffer->clear();
        if (clearBackBuffer)
            renderTargetImage->fill(color);
    }
    return CNullDriver::setRenderTargetTexture(texture, clearBackBuffer, clearZBuffer, color);
}

void CTesselVideoDriver::setRenderTargetImage(CImage* image)
{
    // Referencing first keeps the image alive when it is already the current target.
    if (image)
        image->addReference();
    if (renderTargetImage)
        renderTargetImage->releaseReference();
    renderTargetImage = image;
    // The size has to be set before setViewport, which clamps against it. A null image gives 0 × 0
    // and so an empty viewport.
    renderTargetDimension = image ? image->size() : core::size2du(0, 0);
    setViewport(core::recti(0, 0, static_cast<s32>(renderTargetDimension.Width),
                            static_cast<s32>(renderTargetDimension.Height)));
    if (depthBuffer)
        depthBuffer->setSize(renderTargetDimension);
}

void CTesselVideoDriver::setViewport(const core::recti& area)
{
    // Clamps the area to the target, then pulls the upper left corner back so that width and
    // height cannot be negative. On a 640 × 480 target, (-10,20)-(700,500) becomes
    // (0,20)-(640,480), and (700,0)-(800,100) shrinks to zero width at X = 640.
    core::recti v = area;
    v.LowerRightCorner.X = std::min(v.LowerRightCorner.X, static_cast<s32>(renderTargetDimension.Width));
    v.LowerRightCorner.Y = std::min(v.LowerRightCorner.Y, static_cast<s32>(renderTargetDimension.Height));
    v.UpperLeftCorner.X = std::max(v.UpperLeftCorner.X, 0);
    v.UpperLeftCorner.Y = std::max(v.UpperLeftCorner.Y, 0);
    v.UpperLeftCorner.Y = std::min(v.UpperLeftCorner.Y, v.LowerRightCorner.Y);
    v.UpperLeftCorner.X = std::min(v.UpperLeftCorner.X, v.LowerRightCorner.X);
    ViewPort = v;
    rebuildViewportMapping();
    // The shader was given the old viewport when it was selected, so it has to be told again.
    if (currentShader)
        currentShader->setRenderTarget(renderTargetImage, ViewPort);
}

void CTesselVideoDriver::screenResized(const core::size2du& requested)
{
    core::size2du size = requested;
    // Odd sizes are rounded up to even ones before the comparison: 641 × 479 becomes 642 × 480,
    // and a repeat of the same request returns early.
    size.Width += size.Width & 1;
    size.Height += size.Height & 1;
    if (size == ScreenSize)
        return;
    // Must be read before ScreenSize is overwritten, since it asks whether the viewport had the
    // old screen's size.
    const bool viewportCovered = static_cast<u32>(ViewPort.width()) == ScreenSize.Width &&
                                 static_cast<u32>(ViewPort.height()) == ScreenSize.Height;
    ScreenSize = size;
    // Through setViewport, so the viewport stays inside the current target
    // and the mapping follows it.
    if (viewportCovered)
        setViewport(core::recti(0, 0, static_cast<s32>(size.Width), static_cast<s32>(size.Height)));

    // Decided before backBuffer is replaced. If the old image is the target, the target's own
    // reference keeps it alive until setRenderTargetImage swaps it out.
    const bool targetWasBackBuffer = renderTargetImage && renderTargetImage == backBuffer;
    if (backBuffer)
        backBuffer->releaseReference();
    backBuffer = new (std::nothrow) CImage(ECF_A8R8G8B8, size);
    if (backBuffer && !backBuffer->lock()) {
        backBuffer->releaseReference();
        backBuffer = nullptr;
    }
    // A texture target is left in place. A missing target is also filled here, so a usable size
    // can follow one that gave no image.
    if (targetWasBackBuffer || !renderTargetImage)
        setRenderTargetImage(backBuffer);
}

// ---- 2D drawing: always into the back buffer -----------------------------------

void CTesselVideoDriver::drawImage(ITexture* texture, const core::position2di& position, const core::recti& source,
                                   const core::recti* clip, SColor color, bool useAlphaChannel, bool)
{
    if (!texture)
        return;
    CSoftwareTexture2* own = ownTexture(texture, "Fatal Error: Tried to copy from a surface not owned by this driver.");
    if (!own || !backBuffer)
        return;
    CImage* image = own->levelZeroImage();
    if (!image)
        return;
    // The colour takes part only in the blended copy; the plain copy ignores it.
    if (useAlphaChannel)
        image->copyBlended(backBuffer, position, source, color, clip);
    else
        image->copyTo(backBuffer, position, source, clip);
}

void CTesselVideoDriver::drawRect(SColor color, const core::recti& rectangle, const core::recti* clip)
{
    core::recti area = rectangle;
    if (!backBuffer || !clippedArea(area, clip))
        return;
    backBuffer->fillRect(area, color);
}

void CTesselVideoDriver::drawLine2D(const core::position2di& start, const core::position2di& end, SColor color)
{
    if (backBuffer)
        backBuffer->plotLine(start, end, color);
}

void CTesselVideoDriver::plotPixel(const core::position2di& position, SColor color)
{
    // A negative coordinate turns into a very large unsigned one in these casts.
    if (backBuffer)
        backBuffer->putPixel(static_cast<u32>(position.X), static_cast<u32>(position.Y), color);
}

// ---- small answers --------------------------------------------------------------

EColorFormat CTesselVideoDriver::backBufferFormat() const
{
    return ECF_A8R8G8B8;
}

const core::size2du& CTesselVideoDriver::renderTargetSize() const
{
    return renderTargetDimension;
}

u32 CTesselVideoDriver::maxLights() const
{
    return MaxLights;
}

const wchar* CTesselVideoDriver::driverName() const
{
    return u"tessels video 0.39b";
}

u32 CTesselVideoDriver::maxPrimitiveCount() const
{
    return 0x800000;
}

EDriverType CTesselVideoDriver::driverType() const
{
    return EDT_TESSEL;
}

void CTesselVideoDriver::clearZBuffer()
{
    if (depthBuffer)
        depthBuffer->clear();
}

IImage* CTesselVideoDriver::captureScreen()
{
    if (!backBuffer)
        return nullptr;
    // The source is the back buffer even while a texture is the target. The caller owns the
    // returned image's reference.
    return new (std::nothrow) CImage(backBuffer->colorFormat(), backBuffer);
}

void CTesselVideoDriver::setAmbient(const SColorf& color)
{
    CNullDriver::setAmbient(color);
    // Stored as a, r, g, b, the same order as the material colours.
    globalAmbient[0] = color.a;
    globalAmbient[1] = color.r;
    globalAmbient[2] = color.g;
    globalAmbient[3] = color.b;
}

ITexture* CTesselVideoDriver::createDriverTexture(IImage* image, const char* name)
{
    if (!image)
        return nullptr;
    // The mip map flag is read at creation, so changing it later affects only textures made
    // afterwards.
    return new (std::nothrow) CSoftwareTexture2(image, name, textureFlag(ETCF_CREATE_MIP_MAPS), false);
}

IVideoDriver* makeTesselVideoDriver(const core::size2du& windowSize, bool, io::IFileSystem* fileSystem,
                                    IImagePresenter* presenter)
{
    return new (std::nothrow) CTesselVideoDriver(windowSize, fileSystem, presenter);
}

} // namespace ulx::video
