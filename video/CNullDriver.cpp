/*
 * Implements the video driver that draws nothing and serves as the base for drivers that do.
 * Drawing calls funnel into a few primitives, drawPrimitives, drawImage, drawLine2D, drawLine3D
 * and the four-colour drawRect, whose bodies here are empty or only count, so a derived driver
 * replaces those and gets the composed shapes with them. beginFrame clears the primitive count,
 * drawing adds to it, and endFrame hands it to the frame counter and ages the hardware buffers.
 * Mesh buffers go from renderMeshBuffer either to a cached hardware link or straight from memory.
 * The link map, the renderer list and the kept render target own what they hold until the
 * destructor lets go of it.
 */
#include "video/CNullDriver.h"

#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "platform/runcontrol/ulxRunControl.h"
#include "scene/IMeshBuffer.h"
#include "scene/IMeshManipulator.h"
#include "video/EMaterialTypes.h"
#include "video/ETextureCreationFlag.h"
#include "video/IImage.h"
#include "video/IImageLoader.h"
#include "video/IImageWriter.h"
#include "video/IMaterialRenderer.h"
#include "video/VideoCreatorHooks.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace ulx::video {

// The material renderer list stays empty here, so whoever builds a driver registers its renderers
// afterwards, from id 0 up. A null file system is accepted, and opening shader files by name then
// fails with a warning.
CNullDriver::CNullDriver(io::IFileSystem* fileSystem, const core::size2du& screenSize)
    : FileSystem(fileSystem), ViewPort(0, 0, 0, 0), ScreenSize(screenSize)
{
    setDebugName("CNullDriver");

    setTextureFlag(ETCF_ALWAYS_16_BIT, false);
    setTextureFlag(ETCF_ALWAYS_32_BIT, false);
    setTextureFlag(ETCF_OPTIMIZED_FOR_QUALITY, false);
    setTextureFlag(ETCF_OPTIMIZED_FOR_SPEED, false);
    // Comes after the four calls above, which switch the size and quality flags off, so that a new
    // driver starts with 32-bit textures and mip maps.
    TextureCreationFlags |= ETCF_ALWAYS_32_BIT | ETCF_CREATE_MIP_MAPS;

    ViewPort = core::recti(0, 0, static_cast<s32>(screenSize.Width), static_cast<s32>(screenSize.Height));

    // The manipulator comes from an installed hook. Without one the member keeps its initial
    // value, and the destructor and meshManipulator() allow for null.
    if (MeshManipulatorCreator create = meshManipulatorCreator())
        MeshManipulator = create();

    if (FileSystem)
        FileSystem->addReference();

    addBuiltInImageCodecs();

    ExposedData = SExposedVideoData();
    for (bool& enabled : FeatureEnabled)
        enabled = true;
}

CNullDriver::~CNullDriver()
{
    if (FileSystem)
        FileSystem->releaseReference();
    if (MeshManipulator)
        MeshManipulator->releaseReference();

    // The kept render target holds a reference of its own.
    if (RenderTargetTexture) {
        // This is the reference taken in setRenderTargetTexture. It is separate from the one the
        // texture list holds, so both have to be given up before the texture can go.
        RenderTargetTexture->releaseReference();
        RenderTargetTexture = nullptr;
    }
    clearTextures();

    for (u32 i = 0; i < ImageLoaders.size(); ++i)
        ImageLoaders[i]->releaseReference();
    for (u32 i = 0; i < ImageWriters.size(); ++i)
        ImageWriters[i]->releaseReference();

    releaseMaterialRenderers();
    // Derived drivers have freed their own buffers in their destructors; the
    // links left are plain base links.
    dropAllHardwareBuffers();
}

// ---- frames ----------------------------------------------------------------

bool CNullDriver::beginFrame(bool, bool, SColor color, void*, const core::recti*)
{
    // The count covers one frame: it restarts here, grows in drawPrimitives and is read once in
    // endFrame.
    PrimitivesDrawn = 0;
    os::runControlFrameBegun(color.color);
    return true;
}

// The picture is taken before the frame is reported as ended, so it shows the frame just drawn and
// not the effect of any input injected for the next one. A null screenshot, which is what
// captureScreen gives in this class, is reported as not saved.
bool CNullDriver::endFrame()
{
    // Every driver ends its frame here before presenting it: a scripted run
    // saves the back buffer and injects the frame's input now.
    if (const char* path = os::runControlPicturePath()) {
        IImage* shot = captureScreen();
        const bool saved = shot && saveImage(shot, path, 0);
        if (shot)
            shot->releaseReference();
        os::runControlPictureSaved(saved);
    }
    os::runControlFrameEnded(static_cast<WindowHandle>(ExposedData.Window));
    FPSCounter.update(os::realTimeMs(), PrimitivesDrawn);
    // Runs once per ended frame, which makes the frame the unit in which unused hardware links
    // age.
    ageHardwareBuffers();
    return true;
}

bool CNullDriver::supportsFeature(s32) const
{
    return false;
}

void CNullDriver::setFeatureDisabled(s32 feature, bool disabled)
{
    // The sign is tested before the cast, because a negative feature would turn into a huge
    // unsigned number. Features out of range are ignored.
    if (feature >= 0 && static_cast<u32>(feature) < featureCount)
        FeatureEnabled[feature] = !disabled;
}

bool CNullDriver::wasReset() const
{
    return false;
}

void CNullDriver::setMatrix(ETransformationState, const core::matrix4&) {}

const core::matrix4& CNullDriver::matrix(ETransformationState) const
{
    return TransformationMatrix;
}

void CNullDriver::setCurrentMaterial(const SMaterial&) {}

// Keeps one reference to the current target; null clears it. The new texture is referenced before
// the old one is released: when both are the same texture and this driver holds the last
// reference, the other order would destroy it while it is being set.
bool CNullDriver::setRenderTargetTexture(ITexture* texture, bool, bool, SColor)
{
    if (texture)
        texture->addReference();
    if (RenderTargetTexture)
        RenderTargetTexture->releaseReference();
    RenderTargetTexture = texture;
    return true;
}

ITexture* CNullDriver::currentRenderTarget()
{
    return RenderTargetTexture;
}

void CNullDriver::setViewport(const core::recti&) {}

const core::recti& CNullDriver::viewport() const
{
    return ViewPort;
}

// ---- drawing ---------------------------------------------------------------

void CNullDriver::drawPrimitives(const void*, u32, const void*, u32 primitiveCount, EVertexType, EPrimitiveType,
                                 EIndexType)
{
    // Counting is all that happens here, so the statistics work without a device. The count is in
    // primitives and not in indices: a call with 12 triangles adds 12.
    PrimitivesDrawn += primitiveCount;
}

// This and the following overloads differ only in the vertex type and in list or fan. Each passes
// 16-bit indices; 32-bit ones have to go to drawPrimitives directly.
void CNullDriver::drawTriangles(const S3DVertexTangents* vertices, u32 vertexCount, const u16* indices,
                                u32 triangleCount)
{
    drawPrimitives(vertices, vertexCount, indices, triangleCount, EVT_TANGENTS, EPT_TRIANGLES, EIT_16BIT);
}

void CNullDriver::drawTriangles(const S3DVertex2TCoords* vertices, u32 vertexCount, const u16* indices,
                                u32 triangleCount)
{
    drawPrimitives(vertices, vertexCount, indices, triangleCount, EVT_2TCOORDS, EPT_TRIANGLES, EIT_16BIT);
}

void CNullDriver::drawTriangles(const S3DVertex* vertices, u32 vertexCount, const u16* indices, u32 triangleCount)
{
    drawPrimitives(vertices, vertexCount, indices, triangleCount, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
}

void CNullDriver::drawTriangleFan(const S3DVertex2TCoords* vertices, u32 vertexCount, const u16* indices,
                                  u32 triangleCount)
{
    drawPrimitives(vertices, vertexCount, indices, triangleCount, EVT_2TCOORDS, EPT_TRIANGLE_FAN, EIT_16BIT);
}

void CNullDriver::drawTriangleFan(const S3DVertex* vertices, u32 vertexCount, const u16* indices, u32 triangleCount)
{
    drawPrimitives(vertices, vertexCount, indices, triangleCount, EVT_STANDARD, EPT_TRIANGLE_FAN, EIT_16BIT);
}

void CNullDriver::drawLine3D(const core::vector3df&, const core::vector3df&, SColor) {}

// The outline is built from three drawLine3D calls, so it shows as soon as a derived driver
// implements that one method.
void CNullDriver::drawTriangle3D(const core::triangle3df& triangle, SColor color)
{
    drawLine3D(triangle.A, triangle.B, color);
    drawLine3D(triangle.B, triangle.C, color);
    drawLine3D(triangle.C, triangle.A, color);
}

void CNullDriver::drawBox3D(const core::aabbox3df& box, SColor color)
{
    const core::vector3df middle = box.center();
    const core::vector3df half = box.Maximum - middle;
    core::vector3df corner[8];
    // The three bits of a corner's number choose its side on each axis: 4 for X, 2 for Z, 1 for Y.
    // Corner 5 (4 + 1) therefore has the largest X and Y and the smallest Z.
    for (u32 i = 0; i < 8; ++i) {
        corner[i].X = (i & 4) ? middle.X + half.X : middle.X - half.X;
        corner[i].Z = (i & 2) ? middle.Z + half.Z : middle.Z - half.Z;
        corner[i].Y = (i & 1) ? middle.Y + half.Y : middle.Y - half.Y;
    }
    // The two ends of an edge differ in exactly one bit, that is, along one axis. The first four
    // edges join the odd corners, the face with the largest Y; the next four join the even
    // corners; the last four connect the two faces. Renumbering the corners above means rewriting
    // this table.
    static constexpr u8 edges[12][2] = {{5, 1}, {1, 3}, {3, 7}, {7, 5}, {0, 2}, {2, 6},
                                        {6, 4}, {4, 0}, {1, 0}, {3, 2}, {7, 6}, {5, 4}};
    for (const auto& e : edges)
        drawLine3D(corner[e[0]], corner[e[1]], color);
}

void CNullDriver::drawImageScaled(ITexture*, const core::recti&, const core::recti&, const core::recti*,
                                  const SColor*, bool, bool)
{
}

// Draws pieces of one texture side by side, as for a line of glyphs. The target moves right by the
// width of each drawn piece plus the spacing; Y stays. With widths 10 and 6, spacing 2 and a start
// at X = 100, the pieces land at 100 and 112. A skipped index leaves no gap, since it does not
// move the target.
void CNullDriver::drawImageRun(ITexture* texture, const core::position2di& position,
                               const core::array<core::recti>& sourceRects, const core::array<s32>& indices,
                               s32 spacing, const core::recti* clip, SColor color, bool useAlphaChannel,
                               bool linearFilter)
{
    core::position2di target = position;
    for (u32 i = 0; i < indices.size(); ++i) {
        const s32 index = indices[i];
        // An index beyond the rectangles names nothing to draw.
        if (index < 0 || static_cast<u32>(index) >= sourceRects.size())
            continue;
        const core::recti& source = sourceRects[static_cast<u32>(index)];
        drawImage(texture, target, source, clip, color, useAlphaChannel, linearFilter);
        target.X += source.width() + spacing;
    }
}

void CNullDriver::drawImage(ITexture*, const core::position2di&, const core::recti&, const core::recti*, SColor,
                            bool, bool)
{
}

void CNullDriver::drawWholeImage(ITexture* texture, const core::position2di& position, bool linearFilter)
{
    if (!texture)
        return;
    // Uses the size that was asked for, which can differ from the size the texture really has. The
    // source rectangle is thus in requested pixels, and drawImage has to take it that way.
    const core::size2du& size = texture->requestedSize();
    const core::recti source(0, 0, static_cast<s32>(size.Width), static_cast<s32>(size.Height));
    drawImage(texture, position, source, nullptr, SColor(0xffffffff), false, linearFilter);
}

void CNullDriver::drawRect(const core::recti&, SColor, SColor, SColor, SColor, const core::recti*) {}

// One colour is passed for all four corners, so the gradient version does the drawing and the
// clipping.
void CNullDriver::drawRect(SColor color, const core::recti& area, const core::recti* clip)
{
    drawRect(area, color, color, color, color, clip);
}

void CNullDriver::drawLine2D(const core::position2di&, const core::position2di&, SColor) {}

// The points are taken in separate pairs, not as a connected strip: pair 0 joins points 0 and 1,
// pair 1 joins points 2 and 3. The array must hold 2 × pairCount points, which cannot be checked
// here.
void CNullDriver::drawLines2D(const core::position2di* points, u32 pairCount, SColor color)
{
    if (!points)
        return;
    for (u32 i = 0; i < pairCount; ++i)
        drawLine2D(points[2 * i], points[2 * i + 1], color);
}

// A null projection keeps the matrix stored earlier, so the mode can be switched off and on
// without passing it again. The comparison with the member's own address skips a pointless copy
// onto itself.
void CNullDriver::set2DProjection(bool use, const core::matrix4* projection)
{
    if (projection && projection != &Projection2D)
        Projection2D = *projection;
    Use2DProjection = use;
}

void CNullDriver::plotPixel(const core::position2di&, SColor) {}

// Puts the corners on a circle and joins each to the one before; the last line closes the shape.
// The first corner lies at Y + radius. With centre (50, 50), radius 10 and 4 corners they are (50,
// 60), (60, 50), (50, 40) and (40, 50). Offsets are cut towards zero, so small polygons look
// slightly uneven. Two corners give one line drawn there and back; fewer draw nothing.
void CNullDriver::drawRegularPolygon(const core::position2di& centre, f32 radius, SColor color, s32 vertexCount)
{
    if (vertexCount < 2)
        return;
    core::position2di first;
    core::position2di previous;
    for (s32 i = 0; i < vertexCount; ++i) {
        const f32 angle = static_cast<f32>(i) / static_cast<f32>(vertexCount) * 6.2831855f;
        const core::position2di point(centre.X + static_cast<s32>(std::sin(angle) * radius),
                                      centre.Y + static_cast<s32>(std::cos(angle) * radius));
        if (i == 0)
            first = point;
        else
            drawLine2D(point, previous, color);
        previous = point;
    }
    drawLine2D(previous, first, color);
}

void CNullDriver::drawShadowVolume(const core::vector3df*, s32, bool) {}

void CNullDriver::fillStencilShadow(bool, SColor, SColor, SColor, SColor) {}

// Checks the indices first, then prefers a hardware link and falls back to the arrays in memory.
// The fallback is the normal path for buffers that wantsHardwareBuffer turns down and for those
// whose hardware copy could not be made.
void CNullDriver::renderMeshBuffer(const scene::IMeshBuffer* meshBuffer)
{
    if (!meshBuffer)
        return;
    // Scripts may leave an index past the vertices; drawing it would read
    // past the vertex array.
    bool foundNow = false;
    if (!meshBuffer->indicesFitVertices(foundNow)) {
        // The check itself says whether this call found the problem. Without that test, a bad
        // buffer drawn in every frame could fill the log.
        if (foundNow)
            os::logMessage("Mesh buffer not drawn: an index lies past its vertices", ELL_WARNING);
        return;
    }
    if (SHWBufferLink* link = hardwareBufferFor(meshBuffer)) {
        drawHardwareBuffer(link);
        return;
    }
    // The index count is divided by 3 because the buffer is drawn as a triangle list. A remainder
    // is dropped: 10 indices give 3 triangles.
    drawPrimitives(meshBuffer->vertices(), meshBuffer->vertexCount(), meshBuffer->indices(),
                   meshBuffer->indexCount() / 3, meshBuffer->vertexType(), EPT_TRIANGLES, meshBuffer->indexType());
}

// ---- fog, sizes, statistics, lights ----------------------------------------

void CNullDriver::setFogParameters(SColor color, bool linear, f32 start, f32 end, f32 density, bool pixelFog,
                                   bool rangeFog)
{
    FogColor = color;
    LinearFog = linear;
    FogStart = start;
    FogEnd = end;
    FogDensity = density;
    PixelFog = pixelFog;
    RangeFog = rangeFog;
}

void CNullDriver::setFogOverride(bool overrideOn, bool fog)
{
    FogOverrideOn = overrideOn;
    FogOverrideValue = fog;
}

void CNullDriver::fogOverride(bool& overrideOn, bool& fog) const
{
    overrideOn = FogOverrideOn;
    fog = FogOverrideValue;
}

EColorFormat CNullDriver::backBufferFormat() const
{
    return ECF_R5G6B5;
}

const core::size2du& CNullDriver::screenSize() const
{
    return ScreenSize;
}

const core::size2du& CNullDriver::renderTargetSize() const
{
    return ScreenSize;
}

s32 CNullDriver::framesPerSecond() const
{
    return FPSCounter.FramesPerSecond;
}

// Mode 0 is the last frame and mode 1 the rate per second; any other value gives the running
// total.
u32 CNullDriver::primitivesDrawn(u32 mode) const
{
    if (mode == 0)
        return FPSCounter.PrimitivesLastFrame;
    if (mode == 1)
        return FPSCounter.PrimitivesPerSecond;
    return FPSCounter.PrimitivesTotal;
}

void CNullDriver::clearLights()
{
    Lights.erase(0, Lights.size());
}

void CNullDriver::addLight(const SLight& light)
{
    Lights.append(light);
}

u32 CNullDriver::maxLights() const
{
    return 0;
}

u32 CNullDriver::lightCount() const
{
    return Lights.size();
}

// Points at the entry inside the light list, so the pointer is good only until lights are added or
// cleared. An index past the end gives null.
const SLight* CNullDriver::lightAt(u32 index) const
{
    return index < Lights.size() ? &Lights[index] : nullptr;
}

const wchar* CNullDriver::driverName() const
{
    return u"Ostrilux NullDevice";
}

u32 CNullDriver::maxPrimitiveCount() const
{
    return 0xffffffffu;
}

// Drivers with a real limit return it from maxPrimitiveCount. With the value given here every
// count passes, as it is the largest a u32 can hold.
bool CNullDriver::primitiveCountAllowed(u32 count) const
{
    const u32 maximum = maxPrimitiveCount();
    if (count <= maximum)
        return true;
    char text[128];
    std::snprintf(text, sizeof(text), "Could not draw triangles, too many primitives(%u), maxium is %u.", count,
                  maximum);
    os::logMessage(text, ELL_ERROR);
    return false;
}

// The viewport follows the new size only if it had the full old size; one set smaller on purpose
// is left alone. Going from 800 × 600 to 1024 × 768, a viewport of 800 × 600 grows along and one
// of 400 × 300 stays. The comparison needs the old ScreenSize, so that is overwritten last.
void CNullDriver::screenResized(const core::size2du& size)
{
    if (static_cast<u32>(ViewPort.width()) == ScreenSize.Width &&
        static_cast<u32>(ViewPort.height()) == ScreenSize.Height)
        ViewPort = core::recti(0, 0, static_cast<s32>(size.Width), static_cast<s32>(size.Height));
    ScreenSize = size;
}

// ---- material renderers ------------------------------------------------------

s32 CNullDriver::registerMaterialRenderer(IMaterialRenderer* renderer, const char* name)
{
    if (!renderer)
        return -1;
    SMaterialRenderer entry;
    const u32 id = MaterialRenderers.size();
    if (name)
        entry.Name = name;
    else if (id < static_cast<u32>(builtInMaterialTypeCount))
        entry.Name = materialTypeNames[id];
    entry.Renderer = renderer;
    renderer->addReference();
    MaterialRenderers.append(entry);
    return static_cast<s32>(MaterialRenderers.size() - 1);
}

// For a renderer made just for this call: the creator's reference is dropped once the list has its
// own, which leaves the list as the owner. Null is passed through and gives -1.
s32 CNullDriver::registerAndReleaseMaterialRenderer(IMaterialRenderer* renderer)
{
    const s32 id = registerMaterialRenderer(renderer, nullptr);
    if (renderer)
        renderer->releaseReference();
    return id;
}

// Other holders of a renderer keep it alive through their own references. Ids start from 0 again
// afterwards.
void CNullDriver::releaseMaterialRenderers()
{
    for (u32 i = 0; i < MaterialRenderers.size(); ++i)
        if (MaterialRenderers[i].Renderer)
            MaterialRenderers[i].Renderer->releaseReference();
    MaterialRenderers.clearAll();
}

IMaterialRenderer* CNullDriver::materialRendererAt(u32 id)
{
    return id < MaterialRenderers.size() ? MaterialRenderers[id].Renderer : nullptr;
}

u32 CNullDriver::materialRendererCount() const
{
    return MaterialRenderers.size();
}

const char* CNullDriver::materialRendererName(u32 id) const
{
    return id < MaterialRenderers.size() ? MaterialRenderers[id].Name.c_str() : nullptr;
}

void CNullDriver::setMaterialRendererName(s32 id, const char* name)
{
    // The built-in names are fixed.
    if (id >= builtInMaterialTypeCount && static_cast<u32>(id) < MaterialRenderers.size())
        MaterialRenderers[static_cast<u32>(id)].Name = name;
}

void CNullDriver::logRendererName() const
{
    core::stringw text(u"Using renderer: ");
    text += driverName();
    os::logWideMessage(text.c_str(), ELL_INFORMATION);
}

// ---- services and state ------------------------------------------------------

const SExposedVideoData& CNullDriver::platformHandles() const
{
    return ExposedData;
}

EDriverType CNullDriver::driverType() const
{
    return EDT_NULL;
}

IGPUProgrammingServices* CNullDriver::gpuProgramming()
{
    return nullptr;
}

scene::IMeshManipulator* CNullDriver::meshManipulator()
{
    return MeshManipulator;
}

void CNullDriver::clearZBuffer() {}

IImage* CNullDriver::captureScreen()
{
    return nullptr;
}

bool CNullDriver::setUserClipPlane(u32, const core::plane3df&, bool)
{
    return false;
}

void CNullDriver::enableUserClipPlane(u32, bool) {}

core::stringc CNullDriver::vendorText() const
{
    return core::stringc("Not available on this driver.");
}

void CNullDriver::setAmbient(const SColorf& color)
{
    AmbientLight = color;
}

const SColorf& CNullDriver::ambient() const
{
    return AmbientLight;
}

void CNullDriver::setAllowZWriteOnTransparent(bool allow)
{
    AllowZWriteOnTransparent = allow;
}

void CNullDriver::setScale2DToViewport(bool scale)
{
    Scale2DToViewport = scale;
}

void CNullDriver::setWireframeOverride(bool on)
{
    WireframeOverride = on;
}

bool CNullDriver::wireframeOverride() const
{
    return WireframeOverride;
}

// The stream comes from an installed hook, which gets this driver and the name. Without a hook the
// result is null, so callers have to test it.
IVideoStreamControl* CNullDriver::createVideoStream(const char* fileName)
{
    VideoStreamCreator create = videoStreamCreator();
    return create ? create(this, fileName) : nullptr;
}

void CNullDriver::setInvertCulling(bool invert)
{
    InvertCulling = invert;
}

void CNullDriver::setInvertDepth(bool invert)
{
    InvertDepth = invert;
}

// ---- hardware buffers ----------------------------------------------------------

CNullDriver::SHWBufferLink* CNullDriver::linkOf(const scene::IMeshBuffer* meshBuffer) const
{
    auto* node = HWBufferLinks.find(meshBuffer);
    return node ? node->value : nullptr;
}

void CNullDriver::addLink(SHWBufferLink* link)
{
    if (!link)
        return;
    if (auto* node = HWBufferLinks.find(link->MeshBuffer)) {
        // A removed entry of the same mesh buffer is taken over.
        if (!node->value && RemovedLinkEntries > 0)
            --RemovedLinkEntries;
        node->value = link;
        return;
    }
    HWBufferLinks.insert(link->MeshBuffer, link);
}

// Enters a newly made link and fills it for the first time. The link must not be null. It goes
// into the map before the refresh, so that on failure deleteHardwareBuffer can undo both the entry
// and the link. After a null result the link is gone and must not be touched. In this class the
// refresh reports failure, so no link survives here.
CNullDriver::SHWBufferLink* CNullDriver::enterNewLink(SHWBufferLink* link)
{
    addLink(link);
    // The change ids are noted before the refresh, so a later difference from the mesh buffer's
    // ids means that its data changed after this point.
    link->VertexChangeId = link->MeshBuffer->vertexChangeId();
    link->IndexChangeId = link->MeshBuffer->indexChangeId();
    link->FramesSinceUse = 0;
    if (!refreshHardwareBuffer(link)) {
        deleteHardwareBuffer(link);
        return nullptr;
    }
    return link;
}

u32 CNullDriver::hardwareLinkCount() const
{
    // Emptied entries are still in the map and have to be taken off: 10 entries of which 3 are
    // emptied make 7 links.
    return HWBufferLinks.getSize() - RemovedLinkEntries;
}

// Null tells the caller to draw from memory. The wish is tested before the lookup, so a buffer
// that no longer qualifies is drawn from memory even while its old link exists; that link then
// ages out.
CNullDriver::SHWBufferLink* CNullDriver::hardwareBufferFor(const scene::IMeshBuffer* meshBuffer)
{
    if (!meshBuffer || !wantsHardwareBuffer(meshBuffer))
        return nullptr;
    if (SHWBufferLink* link = linkOf(meshBuffer))
        return link;
    return makeHardwareBuffer(meshBuffer);
}

bool CNullDriver::refreshHardwareBuffer(SHWBufferLink*)
{
    return false;
}

CNullDriver::SHWBufferLink* CNullDriver::makeHardwareBuffer(const scene::IMeshBuffer*)
{
    return nullptr;
}

// An override that draws has to set FramesSinceUse back to 0 itself. On the way here neither
// renderMeshBuffer nor hardwareBufferFor does so, and ageHardwareBuffers would in time delete a
// link that is still in use.
void CNullDriver::drawHardwareBuffer(SHWBufferLink*) {}

namespace {

// Visits a node before its children, using a stack in place of recursion, so a deep tree cannot
// exhaust the call stack. The right child is pushed first and so comes out last: a root 5 with
// children 3 and 8 is visited as 5, 3, 8. The visitor must not add or remove nodes, because the
// stack holds pointers to them.
template <typename Node, typename Visit>
void walkPreOrder(Node* root, core::array<Node*>& stack, Visit visit)
{
    stack.erase(0, stack.size());
    if (root)
        stack.append(root);
    while (!stack.empty()) {
        Node* node = stack.getLast();
        stack.erase(stack.size() - 1, 1);
        visit(node);
        if (node->right)
            stack.append(node->right);
        if (node->left)
            stack.append(node->left);
    }
}

} // namespace

void CNullDriver::ageHardwareBuffers()
{
    if (hardwareLinkCount() == 0)
        return;
    using Node = core::map<const scene::IMeshBuffer*, SHWBufferLink*>::Node;
    core::array<Node*> stack;
    // Deleting during the walk could make unmapLink rebuild the map, which would free nodes that
    // the stack still points to.
    core::array<SHWBufferLink*> expired;
    // Every link ages once per frame; the expired ones are deleted after the walk.
    walkPreOrder(HWBufferLinks.getRoot(), stack, [&](Node* node) {
        // The counter is raised before the comparison: a link whose counter is never reset lasts
        // through maxUnusedFrames frames and goes in the next one. Emptied entries are skipped.
        if (node->value && ++node->value->FramesSinceUse > maxUnusedFrames)
            expired.append(node->value);
    });
    for (u32 i = 0; i < expired.size(); ++i)
        deleteHardwareBuffer(expired[i]);
}

void CNullDriver::deleteHardwareBuffer(SHWBufferLink* link)
{
    if (!link)
        return;
    // The mesh buffer pointer serves only as a key here and is not followed. The entry is emptied
    // before the link is freed, so the map never leads to a dead link.
    unmapLink(link->MeshBuffer);
    delete link;
}

void CNullDriver::dropHardwareBuffer(const scene::IMeshBuffer* meshBuffer)
{
    if (SHWBufferLink* link = linkOf(meshBuffer))
        deleteHardwareBuffer(link);
}

void CNullDriver::dropAllHardwareBuffers()
{
    using Node = core::map<const scene::IMeshBuffer*, SHWBufferLink*>::Node;
    core::array<Node*> stack;
    core::array<SHWBufferLink*> links;
    // The links are gathered first for the same reason as in ageHardwareBuffers: deleting them may
    // rebuild the map. What is left after the deletions are emptied entries, which clearAll
    // removes together with their count.
    walkPreOrder(HWBufferLinks.getRoot(), stack, [&](Node* node) {
        if (node->value)
            links.append(node->value);
    });
    for (u32 i = 0; i < links.size(); ++i)
        deleteHardwareBuffer(links[i]);
    HWBufferLinks.clearAll();
    RemovedLinkEntries = 0;
}

void CNullDriver::unmapLink(const scene::IMeshBuffer* meshBuffer)
{
    auto* node = HWBufferLinks.find(meshBuffer);
    // An entry already emptied is not counted a second time.
    if (!node || !node->value)
        return;
    // The map has no single-node removal: the entry is emptied, and the map
    // is rebuilt without the empty entries once they outnumber the live ones.
    node->value = nullptr;
    ++RemovedLinkEntries;
    // The new removal is already counted here. With 100 entries the rebuild comes at the 64th
    // removal, when 36 are live; with 200 entries it waits for the 101st, when 99 are live. The
    // floor of 64 keeps small maps from being rebuilt over and over.
    if (RemovedLinkEntries < 64 || RemovedLinkEntries <= hardwareLinkCount())
        return;

    using Node = core::map<const scene::IMeshBuffer*, SHWBufferLink*>::Node;
    core::array<Node*> stack;
    core::array<const scene::IMeshBuffer*> keys;
    core::array<SHWBufferLink*> values;
    // Keys and values are copied out in step, so equal positions belong together, and clearAll can
    // then free the nodes before the live ones are inserted again.
    walkPreOrder(HWBufferLinks.getRoot(), stack, [&](Node* n) {
        if (n->value) {
            keys.append(n->key);
            values.append(n->value);
        }
    });
    HWBufferLinks.clearAll();
    RemovedLinkEntries = 0;
    for (u32 i = 0; i < keys.size(); ++i)
        HWBufferLinks.insert(keys[i], values[i]);
}

// One mapping hint other than 0 is enough, for vertices or for indices. Buffers start to qualify
// at 500 vertices; smaller ones are drawn from memory.
bool CNullDriver::wantsHardwareBuffer(const scene::IMeshBuffer* meshBuffer) const
{
    if (!meshBuffer)
        return false;
    if (meshBuffer->vertexMappingHint() == 0 && meshBuffer->indexMappingHint() == 0)
        return false;
    return meshBuffer->vertexCount() > 499;
}

// ---- GPU programs ----------------------------------------------------------------

s32 CNullDriver::registerHighLevelShader(const char*, const char*, EVertexShaderType, const char*, const char*,
                                         EPixelShaderType, IShaderConstantSetCallBack*, EMaterialType, s32)
{
    os::logMessage("High level shader materials not available in this driver, sorry", ELL_INFORMATION);
    return -1;
}

s32 CNullDriver::registerAsmShader(const char*, const char*, IShaderConstantSetCallBack*, EMaterialType, s32)
{
    os::logMessage("Shader materials not implemented yet in this driver, sorry.", ELL_INFORMATION);
    return -1;
}

namespace {

// The whole file as a new zero-terminated text, or null for no file or an
// empty one. Read from the start, so one file may serve two programs.
char* readProgramText(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    const s32 size = file->size();
    if (size <= 0)
        return nullptr;
    // One byte more than the file, for the closing zero. The caller frees the text with delete[].
    char* text = new (std::nothrow) char[static_cast<u32>(size) + 1];
    if (!text)
        return nullptr;
    file->seek(0);
    s32 got = file->read(text, size);
    // A failed read gives an empty text, not null. After a short read the zero goes behind the
    // last byte received, so the uninitialised rest is not taken for text.
    if (got < 0)
        got = 0;
    text[got] = 0;
    return text;
}

// Opens the two program files by name; false (with the warning logged and
// nothing left open) when a named file cannot be opened.
bool openProgramFiles(io::IFileSystem* fileSystem, const char* vertexFileName, const char* pixelFileName,
                      io::IReadFile*& vertexFile, io::IReadFile*& pixelFile)
{
    // Both results are set before anything can fail, so the caller never sees a stale pointer. A
    // null name is no error: its file stays null and the program counts as absent.
    vertexFile = nullptr;
    pixelFile = nullptr;
    if (vertexFileName) {
        vertexFile = fileSystem ? fileSystem->createReadFile(vertexFileName) : nullptr;
        if (!vertexFile) {
            os::logMessageWithHint("Could not open vertex shader program file", vertexFileName, ELL_WARNING);
            return false;
        }
    }
    if (pixelFileName) {
        pixelFile = fileSystem ? fileSystem->createReadFile(pixelFileName) : nullptr;
        if (!pixelFile) {
            os::logMessageWithHint("Could not open pixel shader program file", pixelFileName, ELL_WARNING);
            // The vertex file is already open at this point, and the caller does not release
            // anything after a false result.
            if (vertexFile)
                vertexFile->releaseReference();
            vertexFile = nullptr;
            return false;
        }
    }
    return true;
}

void releaseFiles(io::IReadFile* a, io::IReadFile* b)
{
    if (a)
        a->releaseReference();
    if (b)
        b->releaseReference();
}

} // namespace

s32 CNullDriver::registerHighLevelShader(io::IReadFile* vertexProgram, const char* vertexEntryName,
                                         EVertexShaderType vertexTarget, io::IReadFile* pixelProgram,
                                         const char* pixelEntryName, EPixelShaderType pixelTarget,
                                         IShaderConstantSetCallBack* callback, EMaterialType baseMaterial,
                                         s32 userData)
{
    // Both texts live only for the length of the call below, so a text version that needs the
    // source later has to copy it. A program that is absent, empty or could not be allocated
    // arrives there as null.
    char* vertexText = readProgramText(vertexProgram);
    char* pixelText = readProgramText(pixelProgram);
    // Passing texts picks the overload that takes strings. A derived driver that replaces only
    // that one therefore also serves the versions taking files and file names.
    const s32 id = registerHighLevelShader(vertexText, vertexEntryName, vertexTarget, pixelText, pixelEntryName,
                                           pixelTarget, callback, baseMaterial, userData);
    delete[] vertexText;
    delete[] pixelText;
    return id;
}

// Three steps build on each other: names are opened as files, files are read as texts, and texts
// are registered. The files are released whether or not the registration worked, and -1 means
// failure at any step.
s32 CNullDriver::registerHighLevelShaderFromFiles(const char* vertexFileName, const char* vertexEntryName,
                                                  EVertexShaderType vertexTarget, const char* pixelFileName,
                                                  const char* pixelEntryName, EPixelShaderType pixelTarget,
                                                  IShaderConstantSetCallBack* callback, EMaterialType baseMaterial,
                                                  s32 userData)
{
    io::IReadFile* vertexFile = nullptr;
    io::IReadFile* pixelFile = nullptr;
    if (!openProgramFiles(FileSystem, vertexFileName, pixelFileName, vertexFile, pixelFile))
        return -1;
    const s32 id = registerHighLevelShader(vertexFile, vertexEntryName, vertexTarget, pixelFile, pixelEntryName,
                                           pixelTarget, callback, baseMaterial, userData);
    releaseFiles(vertexFile, pixelFile);
    return id;
}

// Works like the high-level version but passes no entry names or shader targets.
s32 CNullDriver::registerAsmShaderFromFiles(const char* vertexFileName, const char* pixelFileName,
                                            IShaderConstantSetCallBack* callback, EMaterialType baseMaterial,
                                            s32 userData)
{
    io::IReadFile* vertexFile = nullptr;
    io::IReadFile* pixelFile = nullptr;
    if (!openProgramFiles(FileSystem, vertexFileName, pixelFileName, vertexFile, pixelFile))
        return -1;
    const s32 id = registerAsmShader(vertexFile, pixelFile, callback, baseMaterial, userData);
    releaseFiles(vertexFile, pixelFile);
    return id;
}

s32 CNullDriver::registerAsmShader(io::IReadFile* vertexProgram, io::IReadFile* pixelProgram,
                                   IShaderConstantSetCallBack* callback, EMaterialType baseMaterial, s32 userData)
{
    char* vertexText = readProgramText(vertexProgram);
    char* pixelText = readProgramText(pixelProgram);
    const s32 id = registerAsmShader(vertexText, pixelText, callback, baseMaterial, userData);
    delete[] vertexText;
    delete[] pixelText;
    return id;
}

// ---- factory ---------------------------------------------------------------------

IVideoDriver* makeNullDriver(io::IFileSystem* fileSystem, const core::size2du& screenSize)
{
    CNullDriver* driver = new CNullDriver(fileSystem, screenSize);
    for (s32 i = 0; i < builtInMaterialTypeCount; ++i)
        driver->registerAndReleaseMaterialRenderer(new IMaterialRenderer());
    return driver;
}

} // namespace ulx::video
