/*
 * Draws a coloured, textured quad that turns with the active camera, and carries its state through
 * cloning, a binary block and named attributes. The corner positions and normals are made anew in
 * draw() from the camera of that moment, so between draws they describe the last one. setSize()
 * derives the box from the size and the upright flag as they stand at the call; a later change of
 * the flag alone leaves the box as it was. The block stores the box itself, while the attributes
 * make it again through setSize().
 */
#include "player/nodes/CKestoBillboardSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/nodes/KestoNodeConventions.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "video/IVideoDriver.h"

using namespace ulx;
using scene::ISceneManager;
using scene::ISceneNode;
using scene::ISceneNodeChangeNotifier;

namespace {

// Box, width, height, flags.
constexpr s32 blockBytes = 24 + 4 + 4 + 1;
// Bits of the block's flags byte; a billboard with both set writes 3. They are part of the stored
// format, so a changed value would misread existing data.
constexpr u8 flagOccludesLight = 1;
constexpr u8 flagVertical = 2;

// Packs a size into a vector, since the notifier takes changes through vectorChanged(); Z carries
// nothing.
core::vector3df sizeVector(const core::size2df& size)
{
    return core::vector3df(size.Width, size.Height, 0);
}

} // namespace

CKestoBillboardSceneNode::CKestoBillboardSceneNode(ISceneNodeChangeNotifier* notifier, ISceneNode* parent,
                                                   ISceneManager* sceneManager, const s32 id,
                                                   const core::vector3df& position, const core::size2df& size,
                                                   const video::SColor topColour, const video::SColor bottomColour)
    : IBillboardSceneNode(parent, sceneManager, id, position, notifier)
{
    setDebugName("CKestoBillboardSceneNode");
    // Runs while Vertical still has its default of false, so the box starts as a cube. With the
    // null notifier the first size is not reported as a change.
    setSize(size, nullptr);
    // In corner order: right bottom, right top, left top, left bottom. V grows downwards, so the
    // top corners get 0. draw() rewrites positions and normals only, so these stay.
    const core::vector2df uv[4] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    for (u32 i = 0; i < 4; ++i)
        Corners[i].texCoords = uv[i];
    setColors(topColour, bottomColour);
}

CKestoBillboardSceneNode::~CKestoBillboardSceneNode()
{
    for (u32 layer = 0; layer < video::materialLayerCount; ++layer)
        Material.setLayerTexture(layer, nullptr);
}

u32 CKestoBillboardSceneNode::typeId() const
{
    return scene::EKNT_BILLBOARD;
}

void CKestoBillboardSceneNode::setSize(const core::size2df& size, ISceneNodeChangeNotifier* notifier)
{
    // Taken before anything changes, because the notifier is given old and new values side by
    // side.
    const core::size2df oldSize = Size;
    const core::aabbox3df oldBox = Box;
    Size = size;
    if (Size.Width == 0.0f)
        Size.Width = 1.0f;
    if (Size.Height == 0.0f)
        Size.Height = 1.0f;
    // The box is made from the size given, before a 0 became 1.
    const f32 w = size.Width;
    const f32 h = size.Height;
    // An upright quad turns only about Y, so the height goes to Y and the width to both X and Z: 3
    // by 6 gives -1 to 1, -2 to 2 and -1 to 1.
    if (Vertical) {
        Box = core::aabbox3df(-w / 3, -h / 3, -w / 3, w / 3, h / 3, w / 3);
    } else {
        // A third of the mean of width and height, the same on each axis: 4 by 8 gives s = 2, a
        // cube from -2 to 2.
        const f32 s = (w + h) / 6;
        Box = core::aabbox3df(-s, -s, -s, s, s, s);
    }
    // Told last, when every member has its new value. The size reported is the one kept, so a
    // width given as 0 is announced as 1.
    if (notifier) {
        notifier->vectorChanged(this, scene::ESNV_BOX_MINIMUM, oldBox.Minimum, Box.Minimum);
        notifier->vectorChanged(this, scene::ESNV_BOX_MAXIMUM, oldBox.Maximum, Box.Maximum);
        notifier->vectorChanged(this, scene::ESNV_SIZE, sizeVector(oldSize), sizeVector(Size));
    }
}

void CKestoBillboardSceneNode::setColors(const video::SColor top, const video::SColor bottom)
{
    Corners[1].color = top;
    Corners[2].color = top;
    Corners[0].color = bottom;
    Corners[3].color = bottom;
}

void CKestoBillboardSceneNode::setColor(const video::SColor colour)
{
    for (video::S3DVertex& corner : Corners)
        corner.color = colour;
}

void CKestoBillboardSceneNode::getColors(video::SColor& top, video::SColor& bottom) const
{
    // One corner stands for each edge: 1 for the top, 0 for the bottom.
    top = Corners[1].color;
    bottom = Corners[0].color;
}

void CKestoBillboardSceneNode::registerForDrawing()
{
    // Leaves before the base class is reached, so a hidden billboard keeps its children out of the
    // frame too.
    if (!Visible || !SceneManager)
        return;
    SceneManager->registerNodeForPass(this, scene::ESNRP_AUTOMATIC);
    if (Visible)
        ISceneNode::registerForDrawing();
}

void CKestoBillboardSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    scene::ICameraSceneNode* camera = SceneManager ? SceneManager->activeCamera() : nullptr;
    if (!driver || !camera)
        return;
    const core::vector3df p = worldPosition();
    const core::vector3df c = camera->worldPosition();
    const core::vector3df up = camera->upVector();
    // The direction the camera looks in, not the line from the camera to the quad, so the quad's
    // place in the view does not change how it is turned.
    core::vector3df view = camera->target() - c;
    view.normalize();
    core::vector3df horizontal = up.cross(view);
    // A camera looking along its own up vector gives a cross product of 0, which has no direction
    // to normalise. Swapping X and Y of up gives an axis to go on with: (0, 1, 0) becomes (1, 0,
    // 0).
    if (horizontal.length() == 0.0f)
        horizontal = core::vector3df(up.Y, up.X, up.Z);
    horizontal.normalize();
    horizontal *= Size.Width * 0.5f;
    // Points down the screen: with horizontal (1, 0, 0) and view (0, 0, 1) the product is (0, -1,
    // 0). The corners that add it are therefore the bottom ones.
    core::vector3df vertical = horizontal.cross(view);
    vertical.normalize();
    vertical *= Size.Height * 0.5f;
    // World Y replaces the tilted axis. The minus sign keeps it pointing down, so the corner order
    // and the texture stay the same way up.
    if (Vertical)
        vertical = core::vector3df(0, -Size.Height * 0.5f, 0);
    const core::vector3df positions[4] = {p + horizontal + vertical, p + horizontal - vertical,
                                          p - horizontal - vertical, p - horizontal + vertical};
    for (u32 i = 0; i < 4; ++i) {
        Corners[i].position = positions[i];
        Corners[i].normal = -view;
    }
    // The corners are already world positions; the node's own transformation would move them a
    // second time.
    driver->setMatrix(video::ETS_WORLD, core::matrix4());
    driver->setCurrentMaterial(Material);
    driver->drawTriangles(Corners, 4, Indices, 2);
}

ISceneNode* CKestoBillboardSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager,
                                            void* changeNotifier)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    const video::SColor white(0xffffffff);
    // changeNotifier comes as a void pointer, so the caller must have converted it from an
    // ISceneNodeChangeNotifier pointer; the cast cannot check or adjust it.
    auto* copy = new CKestoBillboardSceneNode(static_cast<ISceneNodeChangeNotifier*>(changeNotifier), newParent,
                                              newSceneManager, Id, RelativeTranslation, Size, white, white);
    copy->cloneMembers(this, newSceneManager);
    copy->Material = Material;
    copy->OccludesLight = OccludesLight;
    copy->Vertical = Vertical;
    return scene::handOverClone(copy, newParent);
}

void CKestoBillboardSceneNode::writeBlock(CKestoSerializer* writer)
{
    // The box is stored beside the size because it cannot always be made from it: a size given as
    // 0 by 0 has an empty box but is kept as 1 by 1. readBlock() depends on this order.
    writer->writeBox(Box);
    writer->writeFloat(Size.Width);
    writer->writeFloat(Size.Height);
    writer->writeByte((OccludesLight ? flagOccludesLight : 0) | (Vertical ? flagVertical : 0));
}

void CKestoBillboardSceneNode::readBlock(CKestoDeserializer* reader)
{
    const s32 end = reader->currentChunkEnd();
    const bool whole = kestoBlockHolds(reader, end, blockBytes, "kbll");
    bool going = true;
    // Once a field does not fit, going stays false and the later ones are skipped, even a shorter
    // one. With 30 bytes left the box takes 24 and the width 4; the height fails on the remaining
    // 2, and the flags byte is not read in its place.
    const auto fits = [&](s32 bytes) { return going = going && (whole || end - reader->position() >= bytes); };
    if (fits(24))
        Box = reader->readBox();
    if (fits(4))
        Size.Width = reader->readFloat();
    if (fits(4))
        Size.Height = reader->readFloat();
    if (fits(1)) {
        const u8 flags = reader->readByte();
        OccludesLight = (flags & flagOccludesLight) != 0;
        Vertical = (flags & flagVertical) != 0;
    }
}

void CKestoBillboardSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    // The two sets differ in content: the full one carries the edge colours, the simple one the
    // two flags.
    if (scene::wantsFullAttributeSet(options)) {
        ISceneNode::writeAttributes(out, options);
        out->appendFloat("Width", Size.Width);
        out->appendFloat("Height", Size.Height);
        out->appendColor("Shade_Top", Corners[1].color);
        out->appendColor("Shade_Down", Corners[0].color);
        return;
    }
    scene::writeSimpleNodeAttributes(this, out, options);
    out->appendFloat("Width", Size.Width);
    out->appendFloat("Height", Size.Height);
    out->appendBool("OccludesLight", OccludesLight);
    out->appendBool("IsVertical", Vertical);
}

void CKestoBillboardSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    if (scene::wantsFullAttributeSet(options)) {
        ISceneNode::readAttributes(in, options);
        Corners[1].color = in->fetchColor("Shade_Top");
        Corners[0].color = in->fetchColor("Shade_Down");
        setSize(core::size2df(in->fetchFloat("Width"), in->fetchFloat("Height")), nullptr);
        return;
    }
    scene::readSimpleNodeAttributes(this, in, options);
    OccludesLight = in->fetchBool("OccludesLight");
    // Must be read before setSize(), which picks the shape of the box from it.
    Vertical = in->fetchBool("IsVertical");
    setSize(core::size2df(in->fetchFloat("Width"), in->fetchFloat("Height")), nullptr);
}
