/*
 * Hands a light record to the video driver in the light pass and draws visual aids in the
 * transparent pass. Each frame registerForDrawing calls updateLightState, which copies the world
 * position of a point or spot light into the record, before draw passes that record on; without
 * this order the light would lag behind its node. The record, Light, is the state shared by
 * setters, block, attributes and drawing. The constructor and setRadius derive the attenuation
 * from the radius, whereas the full attributes can store the two independently.
 */
#include "player/nodes/CKestoLightSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/nodes/KestoNodeConventions.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"
#include "video/SMaterial.h"

#include <cmath>
#include <numbers>

using namespace ulx;
using scene::ISceneManager;
using scene::ISceneNode;
using scene::ISceneNodeChangeNotifier;

namespace {

// Bits of DebugDataVisible: 1 shows the box, 8 the reach of a point light, 9 both. The icon and
// the arrows of a directional light need no bit of their own; any nonzero value brings them.
constexpr s32 debugBox = 1;
constexpr s32 debugReach = 8;
constexpr u32 circleSegments = 16;
// In world units, so the icon is a square of 10 x 10 that shrinks with distance.
constexpr f32 iconHalfExtent = 5;
const video::SColor boxColour(0x00d0c398);
const video::SColor arrowColour(0x00706853);
// Box, type, two colours, shadows, direction, radius.
constexpr s32 blockBytes = 24 + 4 + 16 + 16 + 1 + 12 + 4;

// Lighting is off so that the helper lines show their own colour and are not shaded by the very
// lights they mark.
video::SMaterial unlit()
{
    video::SMaterial m;
    m.Lighting = false;
    return m;
}

} // namespace

// Attributes store the type by its index into this table, so the order must follow the values of
// ELightType and the null must stay last.
const char* const CKestoLightSceneNode::lightTypeLiterals[] = {"Point", "Spot", "Directional", nullptr};

CKestoLightSceneNode::CKestoLightSceneNode(ISceneNodeChangeNotifier* notifier, ISceneNode* parent,
                                           ISceneManager* sceneManager, const s32 id, const core::vector3df& position,
                                           const video::SColorf& colour, const f32 radius)
    : ILightSceneNode(parent, sceneManager, id, position, notifier)
{
    setDebugName("CKestoLightSceneNode");
    Light.DiffuseColor = colour;
    // Pulls the highlight towards white: pure red (1, 0, 0) gives (1, 0.3, 0.3).
    Light.SpecularColor = colour.getInterpolated(video::SColorf(1, 1, 1, 1), 0.7f);
    core::vector3df direction(-0.50228083f, -0.56589687f, 0.65381557f);
    direction.normalize();
    Light.Direction = direction;
    Light.Radius = radius;
    Light.Attenuation = core::vector3df(0, 1.0f / radius, 0);
    updateLightState();
}

CKestoLightSceneNode::~CKestoLightSceneNode()
{
    // Gives back the reference taken in registerForDrawing when the icon was found.
    if (IconTexture)
        IconTexture->releaseReference();
}

u32 CKestoLightSceneNode::typeId() const
{
    return scene::EKNT_LIGHT;
}

// Keeps the attenuation in step with the radius and overwrites one set separately: a radius of 100
// gives (0, 0.01, 0). The radius must not be zero, or the quotient is not finite.
void CKestoLightSceneNode::setRadius(const f32 radius)
{
    Light.Radius = radius;
    Light.Attenuation = core::vector3df(0, 1.0f / radius, 0);
}

void CKestoLightSceneNode::setLightDirection(const core::vector3df& direction, ISceneNodeChangeNotifier* notifier)
{
    // Told before the assignment, while Light.Direction still holds the old value that is passed
    // along with the new one.
    if (notifier)
        notifier->vectorChanged(this, scene::ESNV_LIGHT_DIRECTION, Light.Direction, direction);
    Light.Direction = direction;
}

void CKestoLightSceneNode::setLightData(const video::SLight& light)
{
    Light = light;
    setPositionRaw(light.Position);
    // Rebuilt at once, because updateLightState copies the world position back into the record and
    // would otherwise bring back the old place.
    updateAbsoluteTransformation();
}

// Brings culling and position in line with the light type. setLightType only stores the type, so a
// change made there takes effect here, at the next registerForDrawing.
void CKestoLightSceneNode::updateLightState()
{
    switch (Light.LightType) {
    case video::ELT_POINT:
    case video::ELT_SPOT:
        AutomaticCulling = scene::EAC_BOX;
        Light.Position = worldPosition();
        break;
    case video::ELT_DIRECTIONAL:
        // A directional light shines from no particular place, so the node being out of view must
        // not switch it off. Its stored position is left alone.
        AutomaticCulling = scene::EAC_OFF;
        break;
    default:
        // A type read from outside the table changes neither.
        break;
    }
}

void CKestoLightSceneNode::registerForDrawing()
{
    // Comes before the visibility test and the registration, so the culling mode is settled when
    // the node joins a pass and a hidden light keeps its record current as well.
    updateLightState();
    if (!Visible || !SceneManager)
        return;
    SceneManager->registerNodeForPass(this, scene::ESNRP_LIGHT);
    // With debug data the node sits in two passes and draw runs for each; draw tells them apart by
    // the current pass.
    if (DebugDataVisible != 0)
        SceneManager->registerNodeForPass(this, scene::ESNRP_TRANSPARENT);
    // The image is chosen by the light type at this moment, and a later change of type keeps it.
    if (scene::isEditorMode(SceneManager) && !IconLoaded) {
        // Looked up once: a missing image is not asked for every frame.
        IconLoaded = true;
        video::IVideoDriver* driver = SceneManager->videoDriver();
        core::stringc name = scene::editorTexturePrefix(SceneManager);
        name.appendText(Light.LightType == video::ELT_DIRECTIONAL ? "~default_lightdirectional.png"
                                                                   : "~default_light.png");
        if (video::ITexture* texture = driver ? driver->findOrLoadTexture(name) : nullptr) {
            // The node's own reference keeps the pointer valid even if the texture is dropped
            // elsewhere.
            texture->addReference();
            IconTexture = texture;
        }
    }
    if (Visible)
        ISceneNode::registerForDrawing();
}

void CKestoLightSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver)
        return;
    // Having a driver implies that SceneManager is not null, which drawDebugAids relies on too.
    if (SceneManager->currentPass() != scene::ESNRP_TRANSPARENT) {
        driver->addLight(Light);
        return;
    }
    // drawDebugAids uses the active camera without a test of its own, so the test has to be here.
    if (DebugDataVisible != 0 && SceneManager->activeCamera())
        drawDebugAids(driver);
}

// Draws the optional box in the node's space, then the icon and the reach circle in world space,
// and last the arrows in a frame turned along the light direction. The world matrix is switched
// between these groups, so moving a draw call past a setMatrix moves its shape.
void CKestoLightSceneNode::drawDebugAids(video::IVideoDriver* driver)
{
    scene::ICameraSceneNode* camera = SceneManager->activeCamera();
    // Only the box needs this matrix, as its corners are local; the icon corners below are already
    // world positions.
    driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);

    // The icon faces the camera.
    const core::vector3df p = worldPosition();
    const core::vector3df up = camera->upVector();
    core::vector3df view = camera->target() - camera->worldPosition();
    view.normalize();
    core::vector3df horizontal = up.cross(view);
    // Looking straight along the up vector makes the cross product zero, which has no direction to
    // normalise. Swapping X and Y gives a usable axis: (0, 1, 0) becomes (1, 0, 0).
    if (horizontal.length() == 0.0f)
        horizontal = core::vector3df(up.Y, up.X, up.Z);
    horizontal.normalize();
    horizontal *= iconHalfExtent;
    // With up (0, 1, 0) and view (0, 0, 1), horizontal is (5, 0, 0) and this product gives (0, -5,
    // 0) after scaling. So vertical points down, and the corners that add it take the texture's v
    // = 1.
    core::vector3df vertical = horizontal.cross(view);
    vertical.normalize();
    vertical *= iconHalfExtent;
    const video::SColor colour = Light.DiffuseColor.toColor();
    const core::vector3df corners[4] = {p + horizontal + vertical, p + horizontal - vertical,
                                        p - horizontal - vertical, p - horizontal + vertical};
    const core::vector2df uv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    video::S3DVertex quad[4];
    for (u32 i = 0; i < 4; ++i)
        quad[i] = video::S3DVertex(corners[i], -view, colour, uv[i]);
    const u16 indices[6] = {0, 2, 1, 0, 3, 2};

    if (DebugDataVisible & debugBox) {
        driver->setCurrentMaterial(unlit());
        driver->drawBox3D(Box, boxColour);
    }

    // Back to identity for vertices given in world coordinates; with the node's matrix still set
    // they would be moved twice.
    driver->setMatrix(video::ETS_WORLD, core::matrix4());
    video::SMaterial iconMaterial;
    iconMaterial.Type = video::EMT_TRANS_ALPHACH;
    iconMaterial.Lighting = false;
    // Null until an icon has been loaded in editor mode; the quad is drawn all the same, with the
    // light's diffuse colour on its vertices.
    iconMaterial.setLayerTexture(0, IconTexture);
    driver->setCurrentMaterial(iconMaterial);
    driver->drawTriangles(quad, 4, indices, 2);
    iconMaterial.setLayerTexture(0, nullptr);

    // The centre comes from the record, which updateLightState has set to the world position, so
    // it suits the identity matrix. The circle lies flat at the height of the light.
    if ((DebugDataVisible & debugReach) && Light.LightType == video::ELT_POINT) {
        const core::vector3df centre = Light.Position;
        const f32 r = Light.Radius;
        const auto at = [&](u32 i) {
            // Sixteen steps make a full turn: i = 4 gives a quarter turn, the point (r, 0, 0) from
            // the centre.
            const f32 a = static_cast<f32>(i) * 2.0f * std::numbers::pi_v<f32> / static_cast<f32>(circleSegments);
            return centre + core::vector3df(r * std::sin(a), 0, r * std::cos(a));
        };
        driver->drawLine3D(centre, at(0), colour);
        for (u32 i = 1; i < circleSegments; ++i)
            driver->drawLine3D(at(i - 1), at(i), colour);
    }

    if (Light.LightType == video::ELT_DIRECTIONAL) {
        driver->setCurrentMaterial(unlit());
        const core::vector3df ahead = p + Light.Direction * 50.0f;
        core::matrix4 frame;
        // The look-at matrix leads from world to view space; its inverse places local z along the
        // light direction with the origin at the node. The arrows can then be written as plain
        // lines along z.
        frame.buildCameraLookAtMatrixLH(p, ahead, core::vector3df(0, 1, 0));
        frame.invertInPlace();
        driver->setMatrix(video::ETS_WORLD, frame);
        // Three parallel arrows 10 units apart, each 50 long, with two head strokes running 5 back
        // and 5 up or down.
        for (const f32 x : {0.0f, 10.0f, -10.0f}) {
            driver->drawLine3D(core::vector3df(x, 0, 0), core::vector3df(x, 0, 50), arrowColour);
            driver->drawLine3D(core::vector3df(x, 0, 50), core::vector3df(x, -5, 45), arrowColour);
            driver->drawLine3D(core::vector3df(x, 0, 50), core::vector3df(x, 5, 45), arrowColour);
        }
        // The end point was computed in world space, so the frame must go before the 3-unit cube
        // is drawn around it.
        driver->setMatrix(video::ETS_WORLD, core::matrix4());
        const core::vector3df corner(1.5f, 1.5f, 1.5f);
        driver->drawBox3D(core::aabbox3df(ahead - corner, ahead + corner), arrowColour);
    }
}

ISceneNode* CKestoLightSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* changeNotifier)
{
    // A null parent or manager falls back to this node's own, so the copy becomes a sibling by
    // default.
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* copy = new CKestoLightSceneNode(static_cast<ISceneNodeChangeNotifier*>(changeNotifier), newParent,
                                          newSceneManager, Id, RelativeTranslation, Light.DiffuseColor, Light.Radius);
    copy->cloneMembers(this, newSceneManager);
    // The constructor received only colour and radius; this adds the rest, such as type,
    // direction, cones and an attenuation set apart from the radius. The icon is not copied: the
    // clone looks up its own.
    copy->Light = Light;
    copy->Box = Box;
    return scene::handOverClone(copy, newParent);
}

// Writes 77 bytes of untagged fields, the sum in blockBytes, so a change here must be made there
// and in readBlock as well. Ambient colour, attenuation, cones and falloff are not stored.
void CKestoLightSceneNode::writeBlock(CKestoSerializer* writer)
{
    writer->writeBox(Box);
    writer->writeInt(Light.LightType);
    for (const video::SColorf& c : {Light.DiffuseColor, Light.SpecularColor}) {
        writer->writeFloat(c.r);
        writer->writeFloat(c.g);
        writer->writeFloat(c.b);
        writer->writeFloat(c.a);
    }
    writer->writeBool(Light.CastShadows);
    writer->writeVector3(Light.Direction);
    writer->writeFloat(Light.Radius);
}

void CKestoLightSceneNode::readBlock(CKestoDeserializer* reader)
{
    const s32 end = reader->currentChunkEnd();
    // A cut block gives its whole fields, in order; the radius, read last,
    // is then not set.
    const bool whole = kestoBlockHolds(reader, end, blockBytes, "klgh");
    bool going = true;
    // Once a field does not fit, going stays false and later, smaller ones are refused too. With
    // 50 bytes, box, type and diffuse use 44; specular needs 16 of the 6 left and fails, and the
    // one-byte shadow flag is then not read from the middle of a colour.
    const auto fits = [&](s32 bytes) { return going = going && (whole || end - reader->position() >= bytes); };
    if (fits(24))
        Box = reader->readBox();
    if (fits(4))
        Light.LightType = static_cast<video::ELightType>(reader->readInt());
    if (fits(16))
        Light.DiffuseColor = reader->readColorf();
    if (fits(16))
        Light.SpecularColor = reader->readColorf();
    if (fits(1))
        Light.CastShadows = reader->readBool();
    if (fits(12))
        Light.Direction = reader->readVector3();
    // Goes through setRadius because the block holds no attenuation, which has to be derived anew.
    if (fits(4))
        setRadius(reader->readFloat());
}

void CKestoLightSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    if (scene::wantsFullAttributeSet(options)) {
        ISceneNode::writeAttributes(out, options);
        out->appendColorf("AmbientColor", Light.AmbientColor);
        out->appendColorf("DiffuseColor", Light.DiffuseColor);
        out->appendColorf("SpecularColor", Light.SpecularColor);
        out->appendVector3d("Attenuation", Light.Attenuation);
        out->appendFloat("Radius", Light.Radius);
        out->appendFloat("OuterCone", Light.OuterCone);
        out->appendFloat("InnerCone", Light.InnerCone);
        out->appendFloat("Falloff", Light.Falloff);
        out->appendBool("CastShadows", Light.CastShadows);
        out->appendEnumIndex("LightType", Light.LightType, lightTypeLiterals);
        return;
    }
    scene::writeSimpleNodeAttributes(this, out, options);
    out->appendColorf("Color", Light.DiffuseColor);
    // Left out for the other types; readAttributes applies the same test, so the two must change
    // together.
    if (Light.LightType == video::ELT_POINT)
        out->appendFloat("Radius", Light.Radius);
    out->appendBool("CastShadows", Light.CastShadows);
}

void CKestoLightSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    if (scene::wantsFullAttributeSet(options)) {
        Light.AmbientColor = in->fetchColorf("AmbientColor");
        Light.DiffuseColor = in->fetchColorf("DiffuseColor");
        Light.SpecularColor = in->fetchColorf("SpecularColor");
        // Assigned directly and not through setRadius, so an attenuation missing from the
        // attributes keeps its present value.
        Light.Radius = in->fetchFloat("Radius");
        if (in->contains("Attenuation"))
            Light.Attenuation = in->fetchVector3d("Attenuation");
        if (in->contains("OuterCone"))
            Light.OuterCone = in->fetchFloat("OuterCone");
        if (in->contains("InnerCone"))
            Light.InnerCone = in->fetchFloat("InnerCone");
        if (in->contains("Falloff"))
            Light.Falloff = in->fetchFloat("Falloff");
        Light.CastShadows = in->fetchBool("CastShadows");
        Light.LightType = static_cast<video::ELightType>(in->fetchEnumIndex("LightType", lightTypeLiterals));
        // Needs the type just read to choose the culling. The position is taken again in
        // registerForDrawing, after the base class has read its own attributes.
        updateLightState();
        ISceneNode::readAttributes(in, options);
        return;
    }
    const bool point = Light.LightType == video::ELT_POINT;
    scene::readSimpleNodeAttributes(this, in, options);
    const video::SColorf colour = in->fetchColorf("Color");
    Light.DiffuseColor = colour;
    // The one simple colour serves both parts, so the constructor's mix with white is lost once
    // these attributes are read.
    Light.SpecularColor = colour;
    if (point)
        Light.Radius = in->fetchFloat("Radius");
    Light.CastShadows = in->fetchBool("CastShadows");
    // Runs for each light type, even when no radius was read, and replaces the attenuation by the
    // one that belongs to the radius.
    setRadius(Light.Radius);
}
