#pragma once
// The program's light ("klgh"): in the light pass it hands its light record
// to the video driver, which lights the passes after it. A point or spot
// light follows the node's world position; a directional one shines along
// its direction. The simple attributes reduce it to one colour, a radius and
// a shadow flag. With debug data it draws an icon, its box, a point light's
// reach or a directional light's arrows. Main thread only.

#include "player/IKestoSerializationSupport.h"
#include "scene/ILightSceneNode.h"
#include "video/S3DVertex.h"

namespace ulx::video {
class ITexture;
class IVideoDriver;
}

class CKestoLightSceneNode : public ulx::scene::ILightSceneNode, public IKestoSerializationSupport
{
public:
    // Literals of "LightType", ended by null.
    static const char* const lightTypeLiterals[];

    // Joins the parent (telling the notifier, which may be null). Diffuse is
    // the colour, specular 0.7 x colour + 0.3 x white, attenuation
    // (0, 1 / radius, 0); then updateLightState.
    CKestoLightSceneNode(ulx::scene::ISceneNodeChangeNotifier* notifier, ulx::scene::ISceneNode* parent,
                         ulx::scene::ISceneManager* sceneManager, ulx::s32 id, const ulx::core::vector3df& position,
                         const ulx::video::SColorf& colour, ulx::f32 radius);
    ~CKestoLightSceneNode() override;

    // updateLightState, then the light pass (and the transparent pass with
    // debug data), then the children.
    void registerForDrawing() override;
    // The record to the driver in every pass but the transparent one; the
    // debug aids in that one.
    void draw() override;
    const ulx::core::aabbox3df& localBoundingBox() const override { return Box; }
    ulx::u32 typeId() const override;
    // The whole record and box. Made without any parent, the clone carries
    // one reference for the caller.
    ulx::scene::ISceneNode* clone(ulx::scene::ISceneNode* newParent, ulx::scene::ISceneManager* newSceneManager,
                                  void* changeNotifier) override;

    // The record; the node moves to its position.
    void setLightData(const ulx::video::SLight& light) override;
    const ulx::video::SLight& lightData() const override { return Light; }
    ulx::video::SLight& lightData() override { return Light; }
    void setRadius(ulx::f32 radius) override;
    ulx::f32 radius() const override { return Light.Radius; }
    void setLightType(ulx::video::ELightType type) override { Light.LightType = type; }
    ulx::video::ELightType lightType() const override { return Light.LightType; }
    void setCastShadows(bool castShadows) override { Light.CastShadows = castShadows; }
    bool castsShadows() const override { return Light.CastShadows; }
    // Stored as given, not normalised.
    void setLightDirection(const ulx::core::vector3df& direction,
                           ulx::scene::ISceneNodeChangeNotifier* notifier = nullptr) override;

    // Point and spot lights: box culling, the record at the world position.
    // Directional lights: no culling.
    void updateLightState();

    // Box, type, diffuse, specular, shadows, direction, radius.
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    void writeAttributes(ulx::io::IAttributes* out, ulx::io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(ulx::io::IAttributes* in, ulx::io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    void drawDebugAids(ulx::video::IVideoDriver* driver);

    ulx::video::SLight Light;
    ulx::core::aabbox3df Box{-10.0f / 3, -10.0f / 3, -10.0f / 3, 10.0f / 3, 10.0f / 3, 10.0f / 3};
    ulx::video::ITexture* IconTexture = nullptr;
    bool IconLoaded = false;
};
