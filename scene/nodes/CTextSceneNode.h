#pragma once
// Draws its text with a GUI font centred on the screen point of the node's
// world position, in the transparent pass.

#include "foundation/core/ulxString.h"
#include "scene/ITextSceneNode.h"

namespace ulx::gui {
class IGUIFont;
}

namespace ulx::scene {

class ISceneCollisionManager;

class CTextSceneNode : public ITextSceneNode
{
public:
    // font and collisionManager may be null (the node then draws nothing);
    // the collision manager is not referenced.
    CTextSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id, gui::IGUIFont* font,
                   ISceneCollisionManager* collisionManager, const core::vector3df& position, const wchar* text,
                   video::SColor colour);
    ~CTextSceneNode() override;

    void registerForDrawing() override;
    void draw() override;
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    u32 typeId() const override { return ESNT_TEXT; }

    void setText(const wchar* text) override { Text = text ? text : u""; }
    void setTextColor(video::SColor colour) override { Colour = colour; }

    const core::stringw& text() const { return Text; }

private:
    core::stringw Text;
    video::SColor Colour;
    gui::IGUIFont* Font = nullptr;
    ISceneCollisionManager* CollisionManager = nullptr;
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
};

} // namespace ulx::scene
