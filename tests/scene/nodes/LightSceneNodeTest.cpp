// The light node: its light record from the node every registration, the
// light pass and its debug view, its attributes and clone.

#include "scene/nodes/CLightSceneNode.h"

#include "foundation/io/IAttributes.h"

#include "StockNodeTestSupport.h"

#include <string>

namespace ulx::scene::test {
namespace {

// Checks the light node by way of the frames that the driver behind the base fixture records. A
// test adds a light through the manager, changes its record or settings, calls drawFrame and
// compares the light's record, box and culling mode with the driver's lists. The order of calls
// matters: a new radius reaches the attenuation at once, while a new light type reaches the box
// and the culling mode only at the next registration. The last two tests draw no frame and carry
// the record through attributes and through a clone.
class LightSceneNodeTest : public StockNodeTest
{
protected:
    CLightSceneNode* addLight(const core::vector3df& position, video::SColorf colour, f32 radius)
    {
        // The cast gives null if the manager returns another node type. The fatal ASSERT macros of
        // gtest need a function returning void, so this helper records the failure with EXPECT and
        // still returns the pointer.
        auto* light = dynamic_cast<CLightSceneNode*>(manager->addLightNode(nullptr, position, colour, radius, -1));
        EXPECT_NE(nullptr, light);
        return light;
    }
};

bool sameColour(const video::SColorf& a, const video::SColorf& b)
{
    // Each channel may differ by less than 1e-6, because a blended colour such as 0.2 * 0.7 + 0.3
    // need not come out as exactly 0.44f.
    return std::abs(a.r - b.r) < 1e-6f && std::abs(a.g - b.g) < 1e-6f && std::abs(a.b - b.b) < 1e-6f &&
           std::abs(a.a - b.a) < 1e-6f;
}

TEST_F(LightSceneNodeTest, NewPointLightTakesItsColourRadiusAndPlace)
{
    CLightSceneNode* light = addLight(core::vector3df(1, 2, 3), video::SColorf(0.5f, 0.2f, 0, 1), 10);
    const video::SLight& data = light->lightData();
    // The half side is half the square of the radius: 10 * 10 * 0.5 = 50, and for the radius of 4
    // set below, 4 * 4 * 0.5 = 8.
    EXPECT_EQ(core::aabbox3df(-50, -50, -50, 50, 50, 50), light->localBoundingBox());
    // Only the linear term is set, to 1 / radius, here 1 / 10.
    EXPECT_EQ(core::vector3df(0, 0.1f, 0), data.Attenuation);
    EXPECT_EQ(10.0f, light->radius());
    EXPECT_TRUE(sameColour(video::SColorf(0.5f, 0.2f, 0, 1), data.DiffuseColor));
    // The specular colour is the diffuse one blended with 30 percent white: 0.5 * 0.7 + 0.3 =
    // 0.65, 0.2 * 0.7 + 0.3 = 0.44 and 0 * 0.7 + 0.3 = 0.3.
    EXPECT_TRUE(sameColour(video::SColorf(0.65f, 0.44f, 0.3f, 1), data.SpecularColor));
    EXPECT_TRUE(sameColour(video::SColorf(0, 0, 0, 1), data.AmbientColor));
    EXPECT_EQ(core::vector3df(1, 2, 3), data.Position);
    EXPECT_EQ(video::ELT_POINT, light->lightType());
    EXPECT_EQ(EAC_BOX, light->automaticCulling());
    EXPECT_EQ(nullptr, light->material(0));
    EXPECT_EQ(0u, light->materialCount());

    // The setter itself renews the attenuation to 1 / 4, which is checked before any frame; the
    // box is checked after one.
    light->setRadius(4);
    EXPECT_EQ(core::vector3df(0, 0.25f, 0), light->lightData().Attenuation);
    drawFrame();
    EXPECT_EQ(core::aabbox3df(-8, -8, -8, 8, 8, 8), light->localBoundingBox());
}

TEST_F(LightSceneNodeTest, LightIsAddedInTheLightPassWithItsDebugBox)
{
    CLightSceneNode* light = addLight(core::vector3df(0, 0, 10), video::SColorf(1, 0, 0, 1), 2);
    light->setDebugDataVisible(1);
    drawFrame();
    ASSERT_EQ(1u, driver->lights.size());
    EXPECT_EQ(ESNRP_LIGHT, driver->lights[0].pass);
    EXPECT_EQ(core::vector3df(0, 0, 10), driver->lights[0].light.Position);
    ASSERT_EQ(1u, driver->boxes3D.size());
    EXPECT_EQ(ESNRP_LIGHT, driver->boxes3D[0].pass);
    // 2 * 2 * 0.5 = 2, so the half side happens to equal the radius here.
    EXPECT_EQ(core::aabbox3df(-2, -2, -2, 2, 2, 2), driver->boxes3D[0].box);
    EXPECT_EQ(video::SColor(0xffff0000), driver->boxes3D[0].color);
    // The box is given in the node's own space, so it appears at the light's place only if the
    // node's world matrix was set first.
    EXPECT_TRUE(driver->boxes3D[0].world.equals(light->absoluteTransformation()));
    ASSERT_FALSE(driver->materials.empty());
    EXPECT_FALSE(driver->materials.back().material.Lighting);
    EXPECT_LT(driver->boxes3D[0].sequence, driver->lights[0].sequence);

    // An invisible light is not added, but still recalculated.
    light->setVisible(false);
    // The new type gives the hidden light something to recalculate: culling changes to EAC_OFF at
    // a registration, so seeing it below proves that the step ran without a light being added.
    light->setLightType(video::ELT_DIRECTIONAL);
    drawFrame();
    EXPECT_TRUE(driver->lights.empty());
    EXPECT_EQ(EAC_OFF, light->automaticCulling());
}

TEST_F(LightSceneNodeTest, DirectionalLightFollowsTheRotationAndIsNeverCulled)
{
    CLightSceneNode* light = addLight(core::vector3df(0, 0, 10), video::SColorf(0, 1, 0, 1), 5);
    light->setLightType(video::ELT_DIRECTIONAL);
    // Not before the next registration.
    EXPECT_EQ(EAC_BOX, light->automaticCulling());
    // Still the point light's box, 5 * 5 * 0.5 = 12.5 on each side, until a registration sees the
    // new type.
    EXPECT_EQ(core::aabbox3df(-12.5f, -12.5f, -12.5f, 12.5f, 12.5f, 12.5f), light->localBoundingBox());

    // Far from the old place, so that a copied position could not be mistaken for the kept one.
    light->setPosition(core::vector3df(0, 0, -500));
    light->setRotation(core::vector3df(0, 90, 0));
    light->setDebugDataVisible(1);
    drawFrame();
    EXPECT_EQ(EAC_OFF, light->automaticCulling());
    EXPECT_EQ(core::aabbox3df(0, 0, 0, 0, 0, 0), light->localBoundingBox());
    // Keeps the position it had as a point light.
    EXPECT_EQ(core::vector3df(0, 0, 10), light->lightData().Position);
    // The light shines along its local +Z axis. A turn of 90 degrees about Y takes (0, 0, 1) to
    // (1, 0, 0), so the result is checked against the matrix and against the plain number.
    core::vector3df expected(0, 0, 1);
    light->absoluteTransformation().rotateVector(expected);
    EXPECT_TRUE(light->lightData().Direction.equals(expected, 1e-6f));
    EXPECT_TRUE(light->lightData().Direction.equals(core::vector3df(1, 0, 0), 1e-6f));
    ASSERT_EQ(1u, driver->lights.size());

    // The debug view is a line of the radius's length along the direction.
    EXPECT_TRUE(driver->boxes3D.empty());
    ASSERT_EQ(1u, driver->lines3D.size());
    const auto& line = driver->lines3D[0];
    EXPECT_EQ(video::SColor(0xff00ff00), line.color);
    // The recorded line is local to the node. Taking the difference of the two transformed ends
    // cancels the node's position and leaves the direction times the radius of 5.
    core::vector3df start, end;
    line.world.transformPointInto(start, line.start);
    line.world.transformPointInto(end, line.end);
    EXPECT_TRUE((end - start).equals(light->lightData().Direction * 5, 1e-5f));

    // A spot light turns too, and has a box again.
    light->setLightType(video::ELT_SPOT);
    drawFrame();
    EXPECT_EQ(EAC_BOX, light->automaticCulling());
    // The position set while the light was directional reaches the record now.
    EXPECT_EQ(core::vector3df(0, 0, -500), light->lightData().Position);
    EXPECT_TRUE(light->lightData().Direction.equals(core::vector3df(1, 0, 0), 1e-6f));
}

TEST_F(LightSceneNodeTest, AttributesReadOnlyThePresentOptionalKeys)
{
    CLightSceneNode* light = addLight(core::vector3df(0, 0, 0), video::SColorf(1, 1, 1, 1), 10);
    light->lightData().OuterCone = 30;
    light->lightData().Falloff = 3;
    io::IAttributes* written = fileSystem->createEmptyAttributes(driver);
    light->writeAttributes(written);
    // The base keys, then the light's ten in order.
    const char* keys[] = {"AmbientColor", "DiffuseColor", "SpecularColor", "Attenuation", "Radius",
                          "OuterCone",    "InnerCone",    "Falloff",       "CastShadows", "LightType"};
    // The light's keys start right after the last base key, and the count below shows that nothing
    // follows the ten.
    const s32 first = written->indexOf("IsDebugObject") + 1;
    ASSERT_EQ(static_cast<u32>(first) + 10, written->count());
    for (s32 i = 0; i < 10; ++i)
        EXPECT_STREQ(keys[i], written->nameAt(first + i));
    EXPECT_STREQ("Point", written->fetchEnum("LightType"));

    const struct
    {
        const char* what;
        // Key left out of the bag, or null to keep them all.
        const char* dropped;
        const char* type;
        core::vector3df attenuation;
        f32 outerCone, falloff;
        video::ELightType lightType;
    } cases[] = {
        {"all keys", nullptr, "Spot", {0, 0.5f, 0}, 20, 1, video::ELT_SPOT},
        {"no Attenuation", "Attenuation", "Directional", {0, 0.1f, 0}, 20, 1, video::ELT_DIRECTIONAL},
        {"no OuterCone", "OuterCone", "Point", {0, 0.5f, 0}, 30, 1, video::ELT_POINT},
        {"no Falloff", "Falloff", "Point", {0, 0.5f, 0}, 20, 3, video::ELT_POINT},
        {"unknown type", nullptr, "Area", {0, 0.5f, 0}, 20, 1, video::ELT_SPOT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same values, with the attenuation back at 1 / 10, so a value
        // that survives the read can be told from one that was read.
        light->setRadius(10);
        light->lightData().OuterCone = 30;
        light->lightData().Falloff = 3;
        light->setLightType(video::ELT_SPOT);
        io::IAttributes* bag = fileSystem->createEmptyAttributes(driver);
        // Rebuilds the written bag in its order, with new values for five keys and the rest copied
        // as text. A dropped key is absent altogether, not stored empty.
        for (u32 i = 0; i < written->count(); ++i) {
            const std::string name = written->nameAt(static_cast<s32>(i));
            if (c.dropped && name == c.dropped)
                continue;
            if (name == "Attenuation")
                bag->appendVector3d("Attenuation", core::vector3df(0, 0.5f, 0));
            else if (name == "OuterCone")
                bag->appendFloat("OuterCone", 20);
            else if (name == "Falloff")
                bag->appendFloat("Falloff", 1);
            else if (name == "Radius")
                bag->appendFloat("Radius", 40);
            else if (name == "LightType")
                bag->appendEnum("LightType", c.type, video::lightTypeNames);
            else
                bag->appendString(name.c_str(), written->fetchStringAt(static_cast<s32>(i)).c_str());
        }
        light->readAttributes(bag);
        bag->releaseReference();
        const video::SLight& data = light->lightData();
        // Without the Attenuation key the 0.1 from before the read must stay; deriving it from the
        // Radius of 40 would give 0.025.
        EXPECT_EQ(c.attenuation, data.Attenuation);
        EXPECT_EQ(c.outerCone, data.OuterCone);
        EXPECT_EQ(c.falloff, data.Falloff);
        // The name "Area" matches no light type, so the spot type set before the read remains.
        EXPECT_EQ(c.lightType, data.LightType);
        // The radius read leaves the attenuation alone.
        EXPECT_EQ(40.0f, light->radius());
    }
    written->releaseReference();
}

TEST_F(LightSceneNodeTest, CloneCopiesTheWholeLightRecord)
{
    CLightSceneNode* light = addLight(core::vector3df(1, 0, 0), video::SColorf(0.2f, 0.4f, 0.6f, 1), 6);
    light->lightData().InnerCone = 12;
    // A radius of 6 would give (0, 1/6, 0), so finding these numbers in the clone shows that they
    // were copied and not derived again.
    light->lightData().Attenuation.set(1, 2, 3);
    light->setCastShadows(false);
    auto* clone = dynamic_cast<CLightSceneNode*>(light->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(nullptr, clone);
    // With a null parent and a null manager the clone goes under the root node of the original's
    // manager.
    EXPECT_EQ(manager->rootNode(), clone->parent());
    EXPECT_EQ(12.0f, clone->lightData().InnerCone);
    EXPECT_EQ(core::vector3df(1, 2, 3), clone->lightData().Attenuation);
    EXPECT_FALSE(clone->castsShadows());
    EXPECT_EQ(light->localBoundingBox(), clone->localBoundingBox());
    EXPECT_TRUE(sameColour(light->lightData().SpecularColor, clone->lightData().SpecularColor));
    EXPECT_NE(&light->lightData(), &clone->lightData());
}

} // namespace
} // namespace ulx::scene::test
