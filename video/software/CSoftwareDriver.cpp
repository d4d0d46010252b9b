/*
 * Draws in software: indexed primitives become triangles, which are culled whole against five
 * frustum planes, projected to screen vertices with 16-bit colours and passed to the current
 * triangle renderer. Material, texture, surface and viewport are shared state;
 * setCurrentMaterial() and setViewport() pass changes on to that renderer, so drawing calls only
 * read them. The z-buffer is one object given to every renderer and is resized along with the
 * surface. The 2D calls bypass the pipeline and write straight to an image. beginFrame() stores
 * the window and source rectangle that endFrame() later presents with.
 */
#include "video/software/CSoftwareDriver.h"

#include "foundation/os/ulxOs.h"
#include "scene/SCameraFrustum.h"
#include "video/CImage.h"
#include "video/IImagePresenter.h"
#include "video/software/CSoftwareTexture.h"
#include "video/software/ITriangleRenderer.h"
#include "video/software/IZBuffer.h"
#include "video/software/TesselNumbers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <new>

namespace ulx::video {

namespace {

// Sizes are unsigned but rectangles are signed: a plain cast would turn 0x80000000 negative, so
// anything above INT_MAX becomes INT_MAX.
s32 clampToInt(u32 value)
{
    return static_cast<s32>(std::min<u32>(value, INT_MAX));
}

core::size2di signedSize(const core::size2du& size)
{
    return core::size2di(clampToInt(size.Width), clampToInt(size.Height));
}

// A new A1R5G5B5 image of the size with its pixels 0, or null (logged) when
// it cannot be held.
CImage* makeBackBuffer(const core::size2du& size)
{
    auto* image = new CImage(ECF_A1R5G5B5, size);
    if (!image->lock()) {
        image->releaseReference();
        os::logMessage("Could not create the software driver's back buffer", ELL_ERROR);
        return nullptr;
    }
    image->fill(SColor(0));
    return image;
}

// dynamic_cast gives null for a null pointer as well as for another class, so no texture and a
// texture of another kind both yield null.
IImage* powerOfTwoOf(ITexture* texture)
{
    auto* own = dynamic_cast<CSoftwareTexture*>(texture);
    return own ? own->powerOfTwoImage() : nullptr;
}

// The constructor walks the maker table and the renderers array with one index, so a difference in
// length has to stop the build.
static_assert(std::size(triangleRendererMakers) == CSoftwareDriver::rendererCount);

} // namespace

// The order matters: each renderer maker takes the z-buffer pointer, and selectTriangleRenderer()
// takes its renderer from the filled table. While setRenderSurface() runs, currentRenderer is
// still null and setViewport() skips it; the selection that follows hands over surface and
// viewport. Without a back buffer there is no z-buffer either, and drawTriangleBatch() returns
// early.
CSoftwareDriver::CSoftwareDriver(const core::size2du& windowSize, io::IFileSystem* fileSystem,
                                 IImagePresenter* presenter)
    : CNullDriver(fileSystem, windowSize), presenter(presenter)
{
    setDebugName("CSoftwareDriver");
    backBufferImage = makeBackBuffer(windowSize);
    if (backBufferImage)
        zbuffer = makeZBuffer(signedSize(backBufferImage->size()));
    for (u32 i = 0; i < rendererCount; ++i)
        renderers[i] = triangleRendererMakers[i](zbuffer);
    setRenderSurface(backBufferImage);
    selectTriangleRenderer();
}

// Gives up each reference once. The back buffer is often held twice, as backBufferImage and as
// surface, and setRenderSurface() took the second reference. currentRenderer only points into
// renderers and holds none of its own.
CSoftwareDriver::~CSoftwareDriver()
{
    if (backBufferImage)
        backBufferImage->releaseReference();
    for (ITriangleRenderer* renderer : renderers)
        if (renderer)
            renderer->releaseReference();
    if (zbuffer)
        zbuffer->releaseReference();
    if (currentTexture)
        currentTexture->releaseReference();
    if (renderTarget)
        renderTarget->releaseReference();
    if (surface)
        surface->releaseReference();
}

// The return value, not *own, tells whether the texture is accepted: null is accepted with *own
// null, which setRenderTargetTexture() takes as a return to the back buffer, while a foreign
// texture gives false and also leaves *own null.
bool CSoftwareDriver::isOwnTexture(ITexture* texture, CSoftwareTexture** own)
{
    *own = nullptr;
    if (!texture)
        return true;
    if (texture->driverType() != EDT_SOFTWARE)
        return false;
    *own = dynamic_cast<CSoftwareTexture*>(texture);
    return *own != nullptr;
}

// ---- frames ------------------------------------------------------------------

bool CSoftwareDriver::beginFrame(bool clearBackBuffer, bool clearZBuffer, SColor color, void* windowId,
                                 const core::recti* sourceRect)
{
    CNullDriver::beginFrame(clearBackBuffer, clearZBuffer, color, windowId, sourceRect);
    presentWindow = windowId;
    // presentSource keeps its old contents when no rectangle is given, so endFrame() goes by this
    // flag and then passes null.
    hasPresentSource = sourceRect != nullptr;
    if (sourceRect)
        presentSource = *sourceRect;
    // This clears the back buffer even while a texture is the surface; setRenderTargetTexture()
    // does the clearing for the surface.
    if (clearBackBuffer && backBufferImage)
        backBufferImage->fill(color);
    if (clearZBuffer && zbuffer)
        zbuffer->clearDepth();
    return true;
}

bool CSoftwareDriver::endFrame()
{
    CNullDriver::endFrame();
    // The base class has ended the frame by now; false tells the caller that nothing was
    // presented.
    if (!presenter || !backBufferImage)
        return false;
    return presenter->present(backBufferImage, static_cast<WindowHandle>(presentWindow),
                              hasPresentSource ? &presentSource : nullptr);
}

bool CSoftwareDriver::supportsFeature(s32 feature) const
{
    // The number is tested first, so FeatureEnabled is read at entries 0 and 20 only and a
    // negative number never becomes an index.
    return (feature == 0 || feature == 20) && FeatureEnabled[feature];
}

void CSoftwareDriver::setMatrix(ETransformationState state, const core::matrix4& value)
{
    // The range check guards the array index. Other states are dropped here, and matrix() answers
    // them with TransformationMatrix.
    if (state >= ETS_VIEW && state <= ETS_TEXTURE_3)
        matrices[state] = value;
}

const core::matrix4& CSoftwareDriver::matrix(ETransformationState state) const
{
    return (state >= ETS_VIEW && state <= ETS_TEXTURE_3) ? matrices[state] : TransformationMatrix;
}

// ---- material and renderer choice -----------------------------------------------

void CSoftwareDriver::setCurrentMaterial(const SMaterial& value)
{
    material = value;
    ITexture* texture = material.Layers[0].Texture;
    CSoftwareTexture* own = nullptr;
    // For a foreign texture currentTexture and the chosen renderer stay as they were, although the
    // material itself is already stored.
    if (!isOwnTexture(texture, &own)) {
        os::logMessage("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
    } else {
        // Referenced before the old texture is released, so setting the same texture again cannot
        // destroy it in between.
        if (texture)
            texture->addReference();
        if (currentTexture)
            currentTexture->releaseReference();
        currentTexture = texture;
        // The choice reads both the material and currentTexture, so it has to follow both updates.
        selectTriangleRenderer();
    }
    const core::matrix4* uv = material.Layers[0].UVTransform;
    // Overwritten on every call, so that the matrix of an earlier material does not carry over.
    matrices[ETS_TEXTURE_0] = uv ? *uv : core::matrix4();
}

// The order of the tests is their priority. With a texture and Gouraud shading, wireframe wins
// over transparency and transparency over the depth settings: a wireframe EMT_TRANS_ADD material
// gets 7, not 9. Index 8 needs both the depth test and depth writing off; with either one on it is
// 6. Without Gouraud shading, neither transparency nor depth settings play a part.
void CSoftwareDriver::selectTriangleRenderer()
{
    const SMaterial& m = material;
    u32 index;
    // Without a texture, wireframe adds 1 and Gouraud shading adds 2, so both together give 3.
    if (!currentTexture)
        index = m.GouraudShading ? (m.Wireframe ? 3 : 2) : (m.Wireframe ? 1 : 0);
    else if (!m.GouraudShading)
        index = m.Wireframe ? 5 : 4;
    else if (m.Wireframe)
        index = 7;
    else if (m.Type == EMT_TRANS_ADD || m.Type == EMT_TRANS_ALPHACH || m.Type == EMT_TRANS_VERTEX_ALPHA)
        index = 9;
    else if (m.ZBuffer != EZB_NO_DEPTH_TEST || m.ZWriteEnable)
        index = 6;
    else
        index = 8;
    activateTriangleRenderer(index);
}

// The chosen renderer may last have been used with other settings, so culling, texture and surface
// are handed over again even when the index is unchanged.
void CSoftwareDriver::activateTriangleRenderer(u32 index)
{
    if (index >= rendererCount)
        return;
    currentRendererIndex = index;
    currentRenderer = renderers[index];
    currentRenderer->enableCulling(material.BackfaceCulling);
    currentRenderer->useTexture(powerOfTwoOf(currentTexture));
    currentRenderer->useSurface(surface, ViewPort);
}

// ---- render targets and viewport ------------------------------------------------

void CSoftwareDriver::setRenderSurface(IImage* image)
{
    // Referenced first: the new surface may be the old one.
    if (image)
        image->addReference();
    if (surface)
        surface->releaseReference();
    surface = image;
    translation = core::position2di(0, 0);
    // Must be set before setViewport(), which limits the area to this size and derives the
    // translation from the result.
    renderTargetSizeValue = image ? image->size() : core::size2du();
    const core::size2di size = signedSize(renderTargetSizeValue);
    setViewport(core::recti(0, 0, size.Width, size.Height));
    // Depth has to cover the same area as colour, so the z-buffer takes the size of the new
    // surface.
    if (zbuffer)
        zbuffer->resize(size);
}

ITexture* CSoftwareDriver::addRenderTargetTexture(const core::size2du& size, const char* name)
{
    auto* image = new CImage(ECF_A1R5G5B5, size);
    auto* texture = new CSoftwareTexture(image, name ? name : "rt", true);
    // The texture has made its own copies of the pixels, so this image is no longer needed.
    image->releaseReference();
    addTextureToList(texture);
    // Gives up the creation reference: the returned pointer carries none for the caller, who must
    // add one to keep the texture.
    texture->releaseReference();
    return texture;
}

bool CSoftwareDriver::setRenderTargetTexture(ITexture* texture, bool clearBackBuffer, bool clearZBuffer, SColor color)
{
    CSoftwareTexture* own = nullptr;
    if (!isOwnTexture(texture, &own)) {
        os::logMessage("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
        return false;
    }
    if (texture)
        texture->addReference();
    if (renderTarget)
        renderTarget->releaseReference();
    renderTarget = texture;
    // Drawing goes into the power-of-two image, so a target texture requested at 100 by 60 is
    // rendered at 128 by 64, and the viewport is reset to that size.
    setRenderSurface(own ? own->powerOfTwoImage() : backBufferImage);
    // Clearing comes after the switch, when surface is the new image and the z-buffer already has
    // its size.
    if (surface) {
        if (clearZBuffer && zbuffer)
            zbuffer->clearDepth();
        if (clearBackBuffer)
            surface->fill(color);
    }
    CNullDriver::setRenderTargetTexture(texture, clearBackBuffer, clearZBuffer, color);
    return true;
}

void CSoftwareDriver::setViewport(const core::recti& area)
{
    const core::size2di limit = signedSize(renderTargetSizeValue);
    core::recti v = area;
    // The lower right corner is limited first because the upper left one is then held at or below
    // it. The area can become empty but never inverted: X from -20 to -5 ends as -5 to -5.
    v.LowerRightCorner.X = std::min(v.LowerRightCorner.X, limit.Width);
    v.LowerRightCorner.Y = std::min(v.LowerRightCorner.Y, limit.Height);
    v.UpperLeftCorner.X = std::min(std::max(v.UpperLeftCorner.X, 0), v.LowerRightCorner.X);
    v.UpperLeftCorner.Y = std::min(std::max(v.UpperLeftCorner.Y, 0), v.LowerRightCorner.Y);
    ViewPort = v;
    // Both corners lie in 0 .. INT_MAX or the size is 0: no overflow.
    viewportSize = core::size2di(v.LowerRightCorner.X - v.UpperLeftCorner.X,
                                 v.LowerRightCorner.Y - v.UpperLeftCorner.Y);
    // The viewport's centre, where a projected point at 0, 0 lands. On a 640 by 480 surface the
    // area (-10, 20, 700, 500) becomes (0, 20, 640, 480), which gives 320 and 480 - 230 = 250. Odd
    // sizes round apart: 5 pixels starting at 0 give X 2 but Y 3.
    translation.X = v.UpperLeftCorner.X + viewportSize.Width / 2;
    translation.Y = v.LowerRightCorner.Y - viewportSize.Height / 2;
    if (currentRenderer)
        currentRenderer->useSurface(surface, ViewPort);
}

void CSoftwareDriver::screenResized(const core::size2du& requested)
{
    core::size2du size = requested;
    // Sizes are raised to even numbers, so 641 by 479 becomes 642 by 480. UINT_MAX is odd but
    // stays, since adding 1 would wrap to 0.
    if ((size.Width & 1) && size.Width < UINT_MAX)
        ++size.Width;
    if ((size.Height & 1) && size.Height < UINT_MAX)
        ++size.Height;
    if (size == ScreenSize)
        return;
    if (static_cast<u32>(ViewPort.width()) == ScreenSize.Width &&
        static_cast<u32>(ViewPort.height()) == ScreenSize.Height)
        ViewPort = core::recti(0, 0, clampToInt(size.Width), clampToInt(size.Height));
    ScreenSize = size;
    IImage* old = backBufferImage;
    // Compared while backBufferImage still is the old image. The surface has a reference of its
    // own, so the release below does not free an image that is still being drawn to.
    const bool wasSurface = surface == old;
    backBufferImage = makeBackBuffer(size);
    if (old)
        old->releaseReference();
    if (wasSurface)
        setRenderSurface(backBufferImage);
}

// ---- 3D drawing ------------------------------------------------------------------

void CSoftwareDriver::drawPrimitives(const void* vertices, u32 vertexCount, const void* indexList,
                                     u32 primitiveCount, EVertexType vertexType, EPrimitiveType primitiveType,
                                     EIndexType indexType)
{
    if (indexType == EIT_32BIT) {
        os::logMessage("Software driver can not render 32bit buffers", ELL_ERROR);
        return;
    }
    if (indexType != EIT_16BIT || !vertices || !indexList)
        return;
    u32 stride;
    switch (vertexType) {
    case EVT_STANDARD:
        stride = sizeof(S3DVertex);
        break;
    case EVT_2TCOORDS:
        stride = sizeof(S3DVertex2TCoords);
        break;
    case EVT_TANGENTS:
        stride = sizeof(S3DVertexTangents);
        break;
    default:
        return;
    }
    const u16* indices = static_cast<const u16*>(indexList);
    const auto* bytes = static_cast<const u8*>(vertices);
    // Reading each layout through S3DVertex relies on the larger vertex types beginning with the
    // same members; the stride steps over whatever follows.
    const auto vertexAt = [&](u16 i) -> const S3DVertex& {
        return *reinterpret_cast<const S3DVertex*>(bytes + static_cast<size_t>(i) * stride);
    };
    // A line with an index past the vertices is dropped alone.
    const auto line = [&](u32 from, u32 to) {
        const u16 a = indices[from];
        const u16 b = indices[to];
        if (a >= vertexCount || b >= vertexCount)
            return;
        drawLine3D(vertexAt(a).position, vertexAt(b).position, vertexAt(a).color);
    };
    // Gives the untyped pointer its vertex type back, so that the template steps by the true
    // vertex size. Unknown types have already returned above, so the default here is EVT_TANGENTS.
    const auto triangles = [&](const u16* list, u32 count) {
        switch (vertexType) {
        case EVT_STANDARD:
            drawTriangleBatch(static_cast<const S3DVertex*>(vertices), vertexCount, list, count);
            break;
        case EVT_2TCOORDS:
            drawTriangleBatch(static_cast<const S3DVertex2TCoords*>(vertices), vertexCount, list, count);
            break;
        default:
            drawTriangleBatch(static_cast<const S3DVertexTangents*>(vertices), vertexCount, list, count);
            break;
        }
    };

    // The length of the index list is not passed in, so the caller must supply enough for a count
    // of n: n + 1 for a line strip, n for a loop, 2n for lines, n + 2 for a fan and 3n for
    // triangles.
    switch (primitiveType) {
    case EPT_LINE_STRIP:
        for (u32 i = 0; i < primitiveCount; ++i)
            line(i, i + 1);
        break;
    case EPT_LINE_LOOP:
        if (primitiveCount == 0)
            break;
        for (u32 i = 0; i + 1 < primitiveCount; ++i)
            line(i, i + 1);
        // Closes the loop: a count of 3 draws 0-1, 1-2 and then 2-0. A count of 0 has to leave
        // earlier because the subtraction would wrap.
        line(primitiveCount - 1, 0);
        break;
    case EPT_LINES:
        for (u32 i = 0; i < primitiveCount; ++i)
            line(2 * i, 2 * i + 1);
        break;
    case EPT_TRIANGLE_FAN: {
        // Checked before the list is built, so no huge count allocates.
        if (primitiveCount == 0 || !surface || !zbuffer || !primitiveCountAllowed(primitiveCount))
            break;
        // This needs a list apart from outputIndices, which drawTriangleBatch() clears and refills
        // while it reads this one.
        fanIndices.resize(3 * static_cast<size_t>(primitiveCount));
        for (u32 i = 0; i < primitiveCount; ++i) {
            // Every triangle starts at the first index: 7, 8, 9, 10 with a count of 2 becomes 7,
            // 8, 9 and 7, 9, 10.
            fanIndices[3 * static_cast<size_t>(i)] = indices[0];
            fanIndices[3 * static_cast<size_t>(i) + 1] = indices[i + 1];
            fanIndices[3 * static_cast<size_t>(i) + 2] = indices[i + 2];
        }
        triangles(fanIndices.data(), primitiveCount);
        break;
    }
    case EPT_TRIANGLES:
        triangles(indices, primitiveCount);
        break;
    default:
        // Points, strips, quads and polygons are not drawn; their index
        // lists are not read.
        break;
    }
}

// Works through the list in one pass, keeping or dropping each triangle as a whole; none is cut at
// a plane here. Each kept triangle writes three points of its own, so a vertex shared by several
// triangles is transformed once for each of them.
template <class Vertex>
void CSoftwareDriver::drawTriangleBatch(const Vertex* vertices, u32 vertexCount, const u16* indices,
                                        u32 triangleCount)
{
    if (!surface || !zbuffer || triangleCount == 0)
        return;
    if (!primitiveCountAllowed(triangleCount))
        return;

    // The five side planes (the far plane is not culled against), in object
    // space. A world matrix without an inverse (a flattening scale) leaves
    // them in world space, and the vertices go there instead.
    core::matrix4 inverseWorld = matrices[ETS_WORLD];
    const bool objectSpace = inverseWorld.invertInPlace();
    // The world matrix is left out here, because the planes are first taken in world space and
    // then moved into object space by its inverse. The full transform for the vertices is built
    // further down.
    core::matrix4 viewProjection;
    matrices[ETS_PROJECTION].product(viewProjection, matrices[ETS_VIEW]);
    scene::SCameraFrustum frustum;
    frustum.setPlanesFromMatrix(viewProjection);
    core::plane3df planes[5];
    for (u32 k = 0; k < 5; ++k) {
        // Relies on the five planes standing in a row from EFP_NEAR on.
        planes[k] = frustum.planes[scene::SCameraFrustum::EFP_NEAR + k];
        if (objectSpace)
            inverseWorld.transformPlane(planes[k]);
    }

    core::matrix4 transform;
    viewProjection.product(transform, matrices[ETS_WORLD]);
    // Texture coordinates are scaled by the size of the power-of-two image, the one
    // activateTriangleRenderer() gives the renderer, not by the size of the source image.
    IImage* textureImage = powerOfTwoOf(currentTexture);
    const core::size2du textureSize = textureImage ? textureImage->size() : core::size2du();
    const f32 textureWidth = static_cast<f32>(textureSize.Width);
    const f32 textureHeight = static_cast<f32>(textureSize.Height);
    const f32 halfWidth = static_cast<f32>(viewportSize.Width >> 1);
    const f32 halfHeight = static_cast<f32>(viewportSize.Height >> 1);
    const f32 translationX = static_cast<f32>(translation.X);

    outputIndices.clear();
    u32 outputCount = 0;
    for (u32 i = 0; i < triangleCount; ++i) {
        const u16* entry = indices + 3 * static_cast<size_t>(i);
        if (entry[0] >= vertexCount || entry[1] >= vertexCount || entry[2] >= vertexCount)
            continue;
        const Vertex* corner[3] = {&vertices[entry[0]], &vertices[entry[1]], &vertices[entry[2]]};

        bool outside = false;
        // One corner beyond one plane is enough, so a triangle that crosses a plane goes too. A
        // positive distance counts as outside, and the 1e-6 tolerance keeps corners that lie on a
        // plane despite rounding.
        for (u32 j = 0; j < 3 && !outside; ++j) {
            core::vector3df p = corner[j]->position;
            if (!objectSpace)
                matrices[ETS_WORLD].transformPointInPlace(p);
            for (const core::plane3df& plane : planes) {
                if (plane.Normal.dot(p) + plane.D > 1e-6f) {
                    outside = true;
                    break;
                }
            }
        }
        if (outside)
            continue;

        // Projected here, so that a vertex that is not finite after the
        // transform drops its triangle like a culled one.
        S2DVertex projected[3];
        bool finite = true;
        for (u32 j = 0; j < 3 && finite; ++j) {
            const Vertex& v = *corner[j];
            f32 h[4] = {v.position.X, v.position.Y, v.position.Z, 1.0f};
            transform.transform4(h);
            finite = std::isfinite(h[0]) && std::isfinite(h[1]) && std::isfinite(h[2]) && std::isfinite(h[3]);
            // A w of 0 has no reciprocal, so 1 stands in and the division by zero is avoided.
            const f32 inv = h[3] == 0.0f ? 1.0f : 1.0f / h[3];
            S2DVertex& out = projected[j];
            // With a 640 by 480 viewport at the origin, 0.5 after the division by w gives X = 0.5
            // * 320 + 320 = 480. Y is subtracted because rows count downwards: 240 - 120 = 120.
            out.X = tessel::toInt(inv * h[0] * halfWidth + translationX);
            out.Y = tessel::wrapSub(translation.Y, tessel::toInt(inv * h[1] * halfHeight));
            // Depth is the reciprocal of w, so nearer points get larger values: w 1 gives 32767
            // and w 4 about 8191. The casts keep the low 16 bits.
            out.Z = static_cast<s16>(static_cast<u16>(static_cast<u32>(tessel::toInt(inv * 32767.0f))));
            // Whole texels with 8 fraction bits below them: 0.5 on a 256 wide image is texel 128,
            // stored as 32768. The shift is done unsigned so that negative coordinates do not
            // shift a negative int.
            out.U = static_cast<s32>(static_cast<u32>(tessel::toInt(v.texCoords.X * textureWidth)) << 8);
            out.V = static_cast<s32>(static_cast<u32>(tessel::toInt(v.texCoords.Y * textureHeight)) << 8);
            const u32 c = v.color.color;
            // Keeps the top five bits of red, green and blue and the top bit of alpha: 0xFFFF8000
            // becomes 0x8000 | 0x7C00 | 0x200 = 0xFE00.
            out.Color = static_cast<u16>(((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c >> 3) & 0x1F) |
                                         ((c >> 16) & 0x8000));
        }
        if (!finite)
            continue;

        // Output indices are u16, so the batch ends before they could wrap. The list grows by 3
        // and stops at 65532 entries, which is 21844 triangles; later ones in the batch are not
        // drawn.
        if (outputIndices.size() + 3 >= 65535)
            break;
        // The array grows here and is not shrunk between calls, so entries from outputCount on may
        // be left over from an earlier batch.
        while (points.size() < outputCount + 3)
            points.append(S2DVertex());
        for (u32 j = 0; j < 3; ++j) {
            points[outputCount] = projected[j];
            outputIndices.push_back(static_cast<u16>(outputCount));
            ++outputCount;
        }
    }

    const u32 drawn = static_cast<u32>(outputIndices.size() / 3);
    // The base class is given the triangles that survived culling, not the number asked for, and
    // is called even when none did.
    CNullDriver::drawPrimitives(points.pointer(), outputCount, outputIndices.data(), drawn, EVT_STANDARD,
                                EPT_TRIANGLES, EIT_16BIT);
    if (outputCount == 0 || !currentRenderer)
        return;
    currentRenderer->rasterizeTriangles(points.pointer(), outputCount, outputIndices.data(), drawn);
}

// Widens the line into triangles. The cross product of the two positions is at right angles to
// both, and after normalizing it is scaled to 0.3 times StrokeWidth, so a width of 2 offsets the
// second edge by 0.6 units. The positions are passed on untransformed, as for other vertices.
void CSoftwareDriver::drawLine3D(const core::vector3df& start, const core::vector3df& end, SColor color)
{
    core::vector3df d = start.cross(end);
    d.normalize();
    d *= material.StrokeWidth * 0.3f;
    const core::vector3df zero;
    const core::vector2df noCoords;
    const S3DVertex corners[4] = {
        S3DVertex(start, zero, color, noCoords),
        S3DVertex(end, zero, color, noCoords),
        S3DVertex(start + d, zero, color, noCoords),
        S3DVertex(end + d, zero, color, noCoords),
    };
    // Each triangle in both windings, so culling never removes the line.
    static constexpr u16 lineIndices[12] = {0, 1, 2, 0, 2, 1, 0, 1, 3, 0, 3, 1};
    drawTriangles(corners, 4, lineIndices, 4);
}

// ---- 2D drawing ------------------------------------------------------------------

void CSoftwareDriver::drawImage(ITexture* texture, const core::position2di& position, const core::recti& source,
                                const core::recti* clip, SColor color, bool useAlphaChannel, bool)
{
    if (!texture)
        return;
    CSoftwareTexture* own = nullptr;
    if (!isOwnTexture(texture, &own)) {
        os::logMessage("Fatal Error: Tried to copy from a surface not owned by this driver.", ELL_ERROR);
        return;
    }
    // The image at the source size is used, not the power-of-two one, so the source rectangle
    // counts original pixels. The null test above ensures that own is set here.
    IImage* image = own->image();
    if (!image || !surface)
        return;
    // The colour takes part in the blended copy only.
    if (useAlphaChannel)
        image->copyBlended(surface, position, source, color, clip);
    else
        image->copyTo(surface, position, source, clip);
}

void CSoftwareDriver::drawRect(const core::recti& area, SColor upperLeft, SColor, SColor, SColor,
                               const core::recti* clip)
{
    // The whole area gets the upper left colour; the other three corners are ignored.
    drawRect(upperLeft, area, clip);
}

void CSoftwareDriver::drawRect(SColor color, const core::recti& area, const core::recti* clip)
{
    if (!surface)
        return;
    core::recti r = area;
    if (clip)
        r.clipTo(*clip);
    else if (r.LowerRightCorner.X < r.UpperLeftCorner.X || r.LowerRightCorner.Y < r.UpperLeftCorner.Y)
        return;
    // The cast holds because surfaces come from makeBackBuffer() or from a texture's
    // powerOfTwoImage(), and both create CImage objects.
    static_cast<CImage*>(surface)->fillRect(r, color);
}

void CSoftwareDriver::drawLine2D(const core::position2di& start, const core::position2di& end, SColor color)
{
    if (surface)
        static_cast<CImage*>(surface)->plotLine(start, end, color);
}

void CSoftwareDriver::plotPixel(const core::position2di& position, SColor color)
{
    // Goes to the back buffer even while a texture is the surface. Negative coordinates are
    // refused before the casts, which would turn them into huge unsigned values.
    if (backBufferImage && position.X >= 0 && position.Y >= 0)
        backBufferImage->putPixel(static_cast<u32>(position.X), static_cast<u32>(position.Y), color);
}

// ---- sizes and services --------------------------------------------------------------

EColorFormat CSoftwareDriver::backBufferFormat() const
{
    return backBufferImage ? backBufferImage->colorFormat() : ECF_R5G6B5;
}

void CSoftwareDriver::clearZBuffer()
{
    if (zbuffer)
        zbuffer->clearDepth();
}

IImage* CSoftwareDriver::captureScreen()
{
    // The caller gets the creation reference of the new image and has to release it.
    return backBufferImage ? new CImage(backBufferImage->colorFormat(), backBufferImage) : nullptr;
}

IVideoDriver* makeSoftwareDriver(const core::size2du& windowSize, bool, io::IFileSystem* fileSystem,
                                 IImagePresenter* presenter)
{
    // std::nothrow covers the memory of the driver object alone: null is returned when that cannot
    // be had, while an exception from the constructor still passes through.
    return new (std::nothrow) CSoftwareDriver(windowSize, fileSystem, presenter);
}

} // namespace ulx::video
