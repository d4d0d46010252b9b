/*
 * Keeps one light record in step with a scene node. The node's transformation is the source of
 * position and direction: recalculate copies them into LightData at construction and at each
 * registration, and draw passes the record to the driver. The type setter and readAttributes
 * change the record without calling recalculate, so their effect on direction, box and culling
 * mode shows from the next registration on.
 */
#include "scene/nodes/CLightSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "scene/ISceneManager.h"
#include "video/IVideoDriver.h"
#include "video/SMaterial.h"

namespace ulx::scene {

CLightSceneNode::CLightSceneNode(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                 const core::vector3df& position, const video::SColorf colour, const f32 radius)
    : ILightSceneNode(parent, sceneManager, id, position)
{
    setDebugName("CLightSceneNode");
    LightData.DiffuseColor = colour;
    // Pure red (1, 0, 0) gives a specular colour of (1, 0.3, 0.3).
    LightData.SpecularColor = colour.getInterpolated(video::SColorf(1, 1, 1, 1), 0.7f);
    setRadius(radius);
    recalculate();
}

// Replaces the whole attenuation with a linear part of 1 / radius, so 100 gives (0, 0.01, 0). An
// attenuation of one's own has to be set after this call.
void CLightSceneNode::setRadius(const f32 radius)
{
    LightData.Radius = radius;
    LightData.Attenuation.set(0, 1.0f / radius, 0);
}

// What is derived depends on the type: a point light gets no new direction and a directional light
// no new position. The culling mode is set here too, so one chosen from outside lasts until the
// next registration.
void CLightSceneNode::recalculate()
{
    const video::ELightType type = LightData.LightType;
    if (type == video::ELT_SPOT || type == video::ELT_DIRECTIONAL) {
        // The light shines along the node's own +Z axis. Scale in the transformation can stretch
        // the vector, hence the normalising.
        core::vector3df direction(0, 0, 1);
        AbsoluteTransformation.rotateVector(direction);
        direction.normalize();
        LightData.Direction = direction;
    }
    if (type == video::ELT_POINT || type == video::ELT_SPOT) {
        const f32 r = LightData.Radius * LightData.Radius * 0.5f;
        Box = core::aabbox3df(-r, -r, -r, r, r, r);
        setAutomaticCulling(EAC_BOX);
        LightData.Position = worldPosition();
    } else if (type == video::ELT_DIRECTIONAL) {
        // Lights everything from infinitely far: no box, never culled.
        Box = core::aabbox3df(0, 0, 0, 0, 0, 0);
        setAutomaticCulling(EAC_OFF);
    }
}

void CLightSceneNode::registerForDrawing()
{
    // Also while invisible, so a light shown again is where its node is.
    recalculate();
    if (!Visible)
        return;
    SceneManager->registerNodeForPass(this, ESNRP_LIGHT);
    ISceneNode::registerForDrawing();
}

void CLightSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver)
        return;
    if (DebugDataVisible & 1) {
        driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
        video::SMaterial debug;
        debug.Lighting = false;
        driver->setCurrentMaterial(debug);
        const video::SColor colour = LightData.DiffuseColor.toColor();
        if (LightData.LightType == video::ELT_DIRECTIONAL) {
            // In node space: the node's transformation turns +Z into the
            // light's direction. The world direction drawn under it would be
            // turned twice.
            driver->drawLine3D(core::vector3df(0, 0, 0), core::vector3df(0, 0, LightData.Radius), colour);
        } else {
            driver->drawBox3D(Box, colour);
        }
    }
    // The debug shape is an extra; the light is added with or without it.
    driver->addLight(LightData);
}

ISceneNode* CLightSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void*)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* node = new CLightSceneNode(newParent, newSceneManager, Id, RelativeTranslation, LightData.DiffuseColor,
                                     LightData.Radius);
    node->cloneMembers(this, newSceneManager);
    // Copied after construction, because the constructor's setRadius puts a computed attenuation
    // where the source may have another. This also brings over the type, cones and shadow flag.
    node->LightData = LightData;
    node->Box = Box;
    if (newParent)
        node->releaseReference();
    return node;
}

// Position and direction are left out, as they come from the node's transformation. Radius and
// attenuation are both written, because the one need not follow from the other.
void CLightSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    ISceneNode::writeAttributes(out, options);
    out->appendColorf("AmbientColor", LightData.AmbientColor);
    out->appendColorf("DiffuseColor", LightData.DiffuseColor);
    out->appendColorf("SpecularColor", LightData.SpecularColor);
    out->appendVector3d("Attenuation", LightData.Attenuation);
    out->appendFloat("Radius", LightData.Radius);
    out->appendFloat("OuterCone", LightData.OuterCone);
    out->appendFloat("InnerCone", LightData.InnerCone);
    out->appendFloat("Falloff", LightData.Falloff);
    out->appendBool("CastShadows", LightData.CastShadows);
    out->appendEnumIndex("LightType", LightData.LightType, video::lightTypeNames);
}

void CLightSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    LightData.AmbientColor = in->fetchColorf("AmbientColor");
    LightData.DiffuseColor = in->fetchColorf("DiffuseColor");
    LightData.SpecularColor = in->fetchColorf("SpecularColor");
    // The fields tested with contains keep their present value when the attributes lack them.
    if (in->contains("Attenuation"))
        LightData.Attenuation = in->fetchVector3d("Attenuation");
    if (in->contains("OuterCone"))
        LightData.OuterCone = in->fetchFloat("OuterCone");
    if (in->contains("InnerCone"))
        LightData.InnerCone = in->fetchFloat("InnerCone");
    if (in->contains("Falloff"))
        LightData.Falloff = in->fetchFloat("Falloff");
    // The attenuation stays as read.
    LightData.Radius = in->fetchFloat("Radius");
    LightData.CastShadows = in->fetchBool("CastShadows");
    // A type that is none of the three names keeps the light's type.
    const s32 type = in->fetchEnumIndex("LightType", video::lightTypeNames);
    if (type >= 0)
        LightData.LightType = static_cast<video::ELightType>(type);
    ISceneNode::readAttributes(in, options);
}

} // namespace ulx::scene
