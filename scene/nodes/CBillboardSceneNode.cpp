/*
 * Draws a quad that turns with the active camera. Each draw rebuilds the four corners in world
 * space from the node's world position, Size and the camera's view and up vectors, so what
 * Vertices keeps between draws is the colours and texture coordinates. Vertices 1 and 2 form the
 * top edge and 0 and 3 the bottom one, an order that the texture coordinates, the colours and draw
 * must share. Without an active camera nothing is drawn.
 */
#include "scene/nodes/CBillboardSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "video/IVideoDriver.h"

namespace ulx::scene {

CBillboardSceneNode::CBillboardSceneNode(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                         const core::vector3df& position, const core::size2df& size,
                                         const video::SColor top, const video::SColor bottom)
    : IBillboardSceneNode(parent, sceneManager, id, position)
{
    setDebugName("CBillboardSceneNode");
    for (video::S3DVertex& v : Vertices)
        v = video::S3DVertex(0, 0, 0, 0, 0, 0, video::SColor(0), 0, 0);
    setSize(size);
    Vertices[0].texCoords.set(1, 1);
    Vertices[1].texCoords.set(1, 0);
    Vertices[2].texCoords.set(0, 0);
    Vertices[3].texCoords.set(0, 1);
    setColors(top, bottom);
}

// A width or height of 0 becomes 1 in Size alone. The box is a cube around the node whatever the
// quad's shape: 4 by 2 gives e = 1, so it runs from -1 to 1 on each axis.
void CBillboardSceneNode::setSize(const core::size2df& size, ISceneNodeChangeNotifier*)
{
    Size = size;
    if (Size.Width == 0.0f)
        Size.Width = 1.0f;
    if (Size.Height == 0.0f)
        Size.Height = 1.0f;
    // From the size given, before the zero correction.
    const f32 e = (size.Width + size.Height) / 6.0f;
    Box = core::aabbox3df(-e, -e, -e, e, e, e);
}

void CBillboardSceneNode::setColors(const video::SColor top, const video::SColor bottom)
{
    Vertices[1].color = top;
    Vertices[2].color = top;
    Vertices[0].color = bottom;
    Vertices[3].color = bottom;
}

void CBillboardSceneNode::setColor(const video::SColor colour)
{
    for (video::S3DVertex& v : Vertices)
        v.color = colour;
}

// One vertex stands for each edge, the same two that the attributes are written from and read
// into.
void CBillboardSceneNode::getColors(video::SColor& top, video::SColor& bottom) const
{
    top = Vertices[1].color;
    bottom = Vertices[0].color;
}

void CBillboardSceneNode::registerForDrawing()
{
    if (!Visible)
        return;
    SceneManager->registerNodeForPass(this, ESNRP_AUTOMATIC);
    ISceneNode::registerForDrawing();
}

void CBillboardSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    ICameraSceneNode* camera = SceneManager ? SceneManager->activeCamera() : nullptr;
    if (!driver || !camera)
        return;

    const core::vector3df centre = worldPosition();
    // The camera's viewing direction, not the line to this node, so billboards at different places
    // lie parallel.
    core::vector3df view = camera->target() - camera->worldPosition();
    view.normalize();
    const core::vector3df& up = camera->upVector();
    core::vector3df horizontal = up.cross(view);
    // An up vector along the view: turn it a quarter so it crosses the view.
    if (horizontal.length() == 0.0f)
        horizontal.set(up.Y, up.X, up.Z);
    // Normalised before scaling, because the cross product gets shorter as up leans towards the
    // view.
    horizontal.normalize();
    horizontal *= 0.5f * Size.Width;
    // Points down on the screen: up (0,1,0) and view (0,0,1) give horizontal along (1,0,0) and
    // vertical along (0,-1,0). With a size of 4 by 2, vertex 0 lands at centre + (2,-1,0), on the
    // bottom edge.
    core::vector3df vertical = horizontal.cross(view);
    vertical.normalize();
    vertical *= 0.5f * Size.Height;

    const core::vector3df normal = -view;
    for (video::S3DVertex& v : Vertices)
        v.normal = normal;
    Vertices[0].position = centre + horizontal + vertical;
    Vertices[1].position = centre + horizontal - vertical;
    Vertices[2].position = centre - horizontal - vertical;
    Vertices[3].position = centre - horizontal + vertical;

    if (DebugDataVisible & 1) {
        // The box is in the node's space and needs its matrix, so it is drawn before the identity
        // is set for the quad.
        driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
        video::SMaterial debug;
        debug.Lighting = false;
        driver->setCurrentMaterial(debug);
        driver->drawBox3D(Box, video::SColor(0x00d0c398));
    }
    // The vertices are in world space already.
    driver->setMatrix(video::ETS_WORLD, core::matrix4());
    driver->setCurrentMaterial(Material);
    driver->drawTriangles(Vertices, 4, Indices, 2);
}

ISceneNode* CBillboardSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void*)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    // Vertex colours are not copied: a clone starts white.
    auto* node = new CBillboardSceneNode(newParent, newSceneManager, Id, RelativeTranslation, Size);
    node->cloneMembers(this, newSceneManager);
    node->Material = Material;
    // A parent holds the clone from here on; without one the caller keeps the creation reference.
    if (newParent)
        node->releaseReference();
    return node;
}

void CBillboardSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    ISceneNode::writeAttributes(out, options);
    out->appendFloat("Width", Size.Width);
    out->appendFloat("Height", Size.Height);
    out->appendColor("Shade_Top", Vertices[1].color);
    out->appendColor("Shade_Down", Vertices[0].color);
}

void CBillboardSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    ISceneNode::readAttributes(in, options);
    core::size2df size(in->fetchFloat("Width"), in->fetchFloat("Height"));
    // Only the first vertex of each edge: the others keep their colours.
    Vertices[1].color = in->fetchColor("Shade_Top");
    Vertices[0].color = in->fetchColor("Shade_Down");
    // Through setSize, so Box follows and a 0 read for either side becomes 1.
    setSize(size);
}

} // namespace ulx::scene
