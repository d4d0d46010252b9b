#pragma once
// The program's hotspot ("hspt"): a point in 3D space marked by an image of
// a fixed pixel size drawn where the point projects, with a caption and
// three click targets (a web site in a target, a scene, a script text). The
// click targets are data only: stored, written, read and exchanged as
// attributes; nothing in the player acts on them. Hotspots are not cloned.
// Main thread only.

#include "foundation/core/position2d.h"
#include "foundation/core/size2d.h"
#include "foundation/core/ulxString.h"
#include "foundation/core/vector2d.h"
#include "player/IKestoSerializationSupport.h"
#include "scene/ISceneNode.h"

namespace ulx::scene {
class ICameraSceneNode;
class ISceneCollisionManager;
class ISceneNodeChangeNotifier;
} // namespace ulx::scene
namespace ulx::video {
class ITexture;
}

class CKestoHotspotNode : public ulx::scene::ISceneNode, public IKestoSerializationSupport
{
public:
    // What getScreenPosition answers without a camera, behind it, or with
    // an empty viewport.
    static constexpr ulx::s32 OFF_SCREEN = -10000;

    struct SHotspotData
    {
        ulx::core::vector2df extraVector{0, 0};
        ulx::s32 extraNumber = -1;
        ulx::core::stringc caption;
        bool opensWebsite = false;
        bool runsScript = false;
        bool goesToScene = false;
        ulx::core::stringc website;
        ulx::core::stringc target;
        ulx::core::stringc script;
        ulx::core::stringc sceneName;
        ulx::core::stringc extraText;
        bool extraFlag = false;
        // Referenced by the node.
        ulx::video::ITexture* image = nullptr;
    };

    // Automatic culling off. The collision manager is kept, not referenced
    // and not used.
    CKestoHotspotNode(ulx::scene::ISceneNodeChangeNotifier* notifier, ulx::scene::ISceneNode* parent,
                      ulx::scene::ISceneManager* sceneManager, ulx::s32 id,
                      ulx::scene::ISceneCollisionManager* collisionManager, const ulx::core::vector3df& position);
    ~CKestoHotspotNode() override;

    ulx::core::size2di getSizeInPixels() const { return ulx::core::size2di(Width, Height); }
    void setSizeInPixels(ulx::s32 width, ulx::s32 height)
    {
        Width = width;
        Height = height;
    }
    // Where the point projects, in pixels; (OFF_SCREEN, OFF_SCREEN) without
    // a camera (null: the active one), behind it or with an empty viewport.
    ulx::core::position2di getScreenPosition(const ulx::core::vector3df& position,
                                             ulx::scene::ICameraSceneNode* camera = nullptr) const;
    // References the new texture (null allowed), then releases the old one.
    void setImage(ulx::video::ITexture* texture);

    const SHotspotData& data() const { return Data; }
    SHotspotData& data() { return Data; }
    ulx::scene::ISceneCollisionManager* collisionManager() const { return CollisionManager; }

    // The transparent pass while visible, then the children.
    void registerForDrawing() override;
    // The image centred on the projected point, scaled by screen / viewport.
    void draw() override;
    const ulx::core::aabbox3df& localBoundingBox() const override { return Box; }
    ulx::u32 typeId() const override;

    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    void writeAttributes(ulx::io::IAttributes* out, ulx::io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(ulx::io::IAttributes* in, ulx::io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    void readHotspotData(CKestoDeserializer* reader, ulx::s32 end);

    ulx::core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    ulx::s32 Width = 32;
    ulx::s32 Height = 32;
    SHotspotData Data;
    ulx::scene::ISceneCollisionManager* CollisionManager;
};
