/*
 * Shows an animated mesh inside a one-pixel bevelled frame. A draw paints the frame through the
 * skin, then hands over to the mesh pass, which narrows the driver's viewport to the frame's
 * inside and picks the mesh frame from the virtual clock, and the child elements come last. The
 * viewer holds one counted reference to its mesh, swapped by the setter and given up by the
 * destructor.
 */
#include "gui/CGUIMeshViewer.h"

#include "foundation/os/ulxOs.h"
#include "gui/GUIClampedMath.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUISkin.h"
#include "scene/IAnimatedMesh.h"
#include "scene/IMeshBuffer.h"
#include "video/IVideoDriver.h"

namespace ulx::gui {

namespace {

using clamped::saturated;

// Frames advance every 20 ms.
constexpr u32 frameTimeMs = 20;

} // namespace

CGUIMeshViewer::CGUIMeshViewer(IGUIEnvironment* environment, IGUIElement* parent, const s32 id,
                               const core::recti& rectangle)
    : IGUIMeshViewer(environment, parent, id, rectangle)
{
}

CGUIMeshViewer::~CGUIMeshViewer()
{
    if (Mesh)
        Mesh->releaseReference();
}

void CGUIMeshViewer::setMesh(scene::IAnimatedMesh* mesh)
{
    // The new mesh is referenced before the old one is released: setting the mesh already held
    // could otherwise destroy it in between. Null is allowed and leaves the viewer empty.
    if (mesh)
        mesh->addReference();
    if (Mesh)
        Mesh->releaseReference();
    Mesh = mesh;
}

void CGUIMeshViewer::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    if (skin) {
        const core::recti& r = AbsoluteRect;
        const s32 x1 = r.UpperLeftCorner.X, y1 = r.UpperLeftCorner.Y;
        const s32 x2 = r.LowerRightCorner.X, y2 = r.LowerRightCorner.Y;
        const video::SColor shadow = skin->color(EGSC_3D_SHADOW);
        const video::SColor highlight = skin->color(EGSC_3D_HIGHLIGHT);
        // Shadow on the top and left, highlight on the right and bottom, make the area look
        // sunken. The edges are computed in 64 bits and saturated, so extreme coordinates cannot
        // overflow.
        skin->drawRectangle(this, shadow, core::recti(x1, y1, x2, saturated(static_cast<s64>(y1) + 1)),
                            &AbsoluteClipRect);
        skin->drawRectangle(this, shadow, core::recti(x1, y1, saturated(static_cast<s64>(x1) + 1), y2),
                            &AbsoluteClipRect);
        skin->drawRectangle(this, highlight, core::recti(saturated(static_cast<s64>(x2) - 1), y1, x2, y2),
                            &AbsoluteClipRect);
        skin->drawRectangle(this, highlight, core::recti(x1, saturated(static_cast<s64>(y2) - 1), x2, y2),
                            &AbsoluteClipRect);
    }
    if (video::IVideoDriver* driver = Environment ? Environment->videoDriver() : nullptr; driver && Mesh)
        drawMesh(driver);
    IGUIElement::draw();
}

void CGUIMeshViewer::drawMesh(video::IVideoDriver* driver)
{
    const core::recti& r = AbsoluteRect;
    core::recti inside(saturated(static_cast<s64>(r.UpperLeftCorner.X) + 1),
                       saturated(static_cast<s64>(r.UpperLeftCorner.Y) + 1),
                       saturated(static_cast<s64>(r.LowerRightCorner.X) - 1),
                       saturated(static_cast<s64>(r.LowerRightCorner.Y) - 1));
    // Keeps the mesh off the frame and within what the ancestors leave visible.
    inside.clipTo(AbsoluteClipRect);
    // A copy: the driver's own field changes below.
    const core::recti saved = driver->viewport();
    driver->setViewport(inside);
    driver->setMatrix(video::ETS_WORLD, core::matrix4());
    driver->setCurrentMaterial(Material);

    const u32 frames = Mesh->frameCount();
    // At 1000 ms a mesh of 30 frames shows frame 50 % 30 = 20. The test for zero frames prevents a
    // division by zero.
    const u32 frame = frames == 0 ? 0 : (os::virtualTimeMs() / frameTimeMs) % frames;
    // A mesh without frames, or with holes in its frame list, may answer
    // null, and a mesh may hold null buffers.
    if (scene::IMesh* shown = Mesh->meshForFrame(saturated(frame), 255, -1, -1)) {
        for (u32 i = 0, n = shown->meshBufferCount(); i < n; ++i) {
            const scene::IMeshBuffer* buffer = shown->meshBuffer(i);
            if (!buffer)
                continue;
            // The driver takes a count of triangles, not of indices: 36 indices make 12.
            driver->drawPrimitives(buffer->vertices(), buffer->vertexCount(), buffer->indices(),
                                   buffer->indexCount() / 3, buffer->vertexType(), video::EPT_TRIANGLES,
                                   buffer->indexType());
        }
    }
    driver->setViewport(saved);
}

} // namespace ulx::gui
