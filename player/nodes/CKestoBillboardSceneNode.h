#pragma once
// The program's billboard ("kbll"): one textured quad facing the active
// camera, with a colour for its top edge and one for its bottom edge. It can
// be kept upright (turning only about the vertical axis) and carries an
// "OccludesLight" flag. Main thread only.

#include "player/IKestoSerializationSupport.h"
#include "scene/IBillboardSceneNode.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"

class CKestoBillboardSceneNode : public ulx::scene::IBillboardSceneNode, public IKestoSerializationSupport
{
public:
    // Joins the parent (telling the notifier, which may be null); the size
    // goes through setSize without a notifier.
    CKestoBillboardSceneNode(ulx::scene::ISceneNodeChangeNotifier* notifier, ulx::scene::ISceneNode* parent,
                             ulx::scene::ISceneManager* sceneManager, ulx::s32 id, const ulx::core::vector3df& position,
                             const ulx::core::size2df& size, ulx::video::SColor topColour,
                             ulx::video::SColor bottomColour);
    ~CKestoBillboardSceneNode() override;

    // The automatic pass, then the children.
    void registerForDrawing() override;
    // The quad facing the active camera, in world space.
    void draw() override;
    const ulx::core::aabbox3df& localBoundingBox() const override { return Box; }
    ulx::video::SMaterial* material(ulx::u32) override { return &Material; }
    ulx::u32 materialCount() const override { return 1; }
    ulx::u32 typeId() const override;
    // White, with the source's size, material and flags. Made without any
    // parent, the clone carries one reference for the caller.
    ulx::scene::ISceneNode* clone(ulx::scene::ISceneNode* newParent, ulx::scene::ISceneManager* newSceneManager,
                                  void* changeNotifier) override;

    // A 0 component is kept as 1; the box comes from the size as given.
    void setSize(const ulx::core::size2df& size, ulx::scene::ISceneNodeChangeNotifier* notifier = nullptr) override;
    const ulx::core::size2df& getSize() const override { return Size; }
    void setColors(ulx::video::SColor top, ulx::video::SColor bottom) override;
    void setColor(ulx::video::SColor colour) override;
    void getColors(ulx::video::SColor& top, ulx::video::SColor& bottom) const override;

    bool occludesLight() const { return OccludesLight; }
    bool isVertical() const { return Vertical; }
    void setVertical(bool vertical) { Vertical = vertical; }
    // Corner 0 right bottom, 1 right top, 2 left top, 3 left bottom, as the
    // last draw placed them.
    const ulx::video::S3DVertex* corners() const { return Corners; }

    // Box, width, height, flags byte (bit 0 occludes light, bit 1 vertical).
    void writeBlock(CKestoSerializer* writer) override;
    // Stores what it reads, without setSize and without the colours.
    void readBlock(CKestoDeserializer* reader) override;

    void writeAttributes(ulx::io::IAttributes* out, ulx::io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(ulx::io::IAttributes* in, ulx::io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    ulx::core::size2df Size{1, 1};
    ulx::core::aabbox3df Box{0, 0, 0, 0, 0, 0};
    ulx::video::SMaterial Material;
    ulx::video::S3DVertex Corners[4];
    ulx::u16 Indices[6] = {0, 2, 1, 0, 3, 2};
    bool OccludesLight = false;
    bool Vertical = false;
};
