#pragma once
// The program's camera node ("kcam"): the engine camera with an "Active"
// flag that marks the camera a scene starts with, an aspect ratio that can
// follow the render target, aspect presets in its attributes, its binary
// block, and an editor icon drawn in editor mode. Main thread only.

#include "player/IKestoSerializationSupport.h"
#include "scene/CCameraSceneNode.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"

namespace ulx::video {
class ITexture;
}

class CKestoCameraSceneNode : public ulx::scene::CCameraSceneNode, public IKestoSerializationSupport
{
public:
    // The literals of "AspectRatio" (null-terminated) and their ratios; 0 is
    // "Auto (screen resolution)", the ratio following the render target.
    static const char* const aspectRatioNames[];
    static const ulx::f32 aspectRatioValues[];

    // Joins the parent (telling the notifier, which may be null) and looks
    // at lookAt; the aspect follows the render target.
    CKestoCameraSceneNode(ulx::scene::ISceneNodeChangeNotifier* notifier, ulx::scene::ISceneNode* parent,
                          ulx::scene::ISceneManager* sceneManager, ulx::s32 id, const ulx::core::vector3df& position,
                          const ulx::core::vector3df& lookAt);
    ~CKestoCameraSceneNode() override;

    // In editor mode: no culling, the transparent pass and the icon looked
    // up once; otherwise box culling. Then the engine camera's registration.
    void registerForDrawing() override;
    // The engine camera's matrices when active; else the editor icon.
    void draw() override;
    const ulx::core::aabbox3df& localBoundingBox() const override { return Box; }
    // The icon material, whatever the index; the count is 0, so no
    // material is stored for a camera.
    ulx::video::SMaterial* material(ulx::u32 i) override;
    ulx::u32 materialCount() const override { return 0; }
    ulx::u32 typeId() const override;
    // Never active. Made without any parent, it carries one reference for
    // the caller; otherwise the parent holds it.
    ulx::scene::ISceneNode* clone(ulx::scene::ISceneNode* newParent, ulx::scene::ISceneManager* newSceneManager,
                                  void* changeNotifier) override;

    // The icon's size in world units (a 0 component becomes 1) and the box
    // of side (width + height) / 3, from the values given.
    virtual void setEditorIconSize(ulx::f32 width, ulx::f32 height);

    // "Active": the camera the scene starts with.
    virtual bool isActive() const { return Active; }
    bool isAspectAutomatic() const { return AutomaticAspect; }
    // The render target's width / height and the projection again; a ratio
    // of 0 (no width or no height) becomes 4:3.
    void updateAspectRatio();

    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    void writeAttributes(ulx::io::IAttributes* out, ulx::io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(ulx::io::IAttributes* in, ulx::io::SAttributeReadWriteOptions* options = nullptr) override;

protected:
    // For kinds built on this one, in the engine camera's argument order.
    CKestoCameraSceneNode(ulx::scene::ISceneNode* parent, ulx::scene::ISceneManager* sceneManager, ulx::s32 id,
                          const ulx::core::vector3df& position, const ulx::core::vector3df& lookAt,
                          ulx::scene::ISceneNodeChangeNotifier* notifier);

private:
    void setUpIcon();
    void rebuildProjectionAndFrustum();

    ulx::core::aabbox3df Box{-10.0f / 3, -10.0f / 3, -10.0f / 3, 10.0f / 3, 10.0f / 3, 10.0f / 3};
    ulx::video::S3DVertex IconQuad[4];
    ulx::u16 IconIndices[6] = {0, 2, 1, 0, 3, 2};
    ulx::f32 IconWidth = 10;
    ulx::f32 IconHeight = 10;
    ulx::video::ITexture* IconTexture = nullptr;
    bool IconLoaded = false;
    ulx::video::SMaterial IconMaterial;
    bool Active = false;
    bool AutomaticAspect = true;
};
