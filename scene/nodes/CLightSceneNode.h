#pragma once
// A dynamic light in the scene graph: derives the light's world position,
// direction and culling box from the node every frame, registers in the
// light pass and hands its light record to the driver when drawn.

#include "scene/ILightSceneNode.h"

namespace ulx::scene {

class CLightSceneNode : public ILightSceneNode
{
public:
    // The specular colour is the colour taken 30 % towards white.
    CLightSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id, const core::vector3df& position,
                    video::SColorf colour, f32 radius);

    void registerForDrawing() override;
    void draw() override;
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    u32 typeId() const override { return ESNT_LIGHT; }
    ISceneNode* clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* reserved) override;

    void setLightData(const video::SLight& light) override { LightData = light; }
    const video::SLight& lightData() const override { return LightData; }
    video::SLight& lightData() override { return LightData; }
    void setRadius(f32 radius) override;
    f32 radius() const override { return LightData.Radius; }
    void setLightType(video::ELightType type) override { LightData.LightType = type; }
    video::ELightType lightType() const override { return LightData.LightType; }
    void setCastShadows(bool castShadows) override { LightData.CastShadows = castShadows; }
    bool castsShadows() const override { return LightData.CastShadows; }
    // The direction follows the node's rotation; a given one is not kept.
    void setLightDirection(const core::vector3df&, ISceneNodeChangeNotifier* = nullptr) override {}

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    void recalculate();

    video::SLight LightData;
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
};

} // namespace ulx::scene
