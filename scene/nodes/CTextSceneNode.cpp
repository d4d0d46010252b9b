/*
 * Turns the node's world position into a pixel through the active camera on each draw and hands
 * the stored string to the font there, so the letters keep their size at whatever distance. No
 * position is kept between frames, so a moved node or camera shows at the next draw.
 */
#include "scene/nodes/CTextSceneNode.h"

#include "gui/IGUIFont.h"
#include "scene/ISceneCollisionManager.h"
#include "scene/ISceneManager.h"

namespace ulx::scene {

CTextSceneNode::CTextSceneNode(ISceneNode* parent, ISceneManager* sceneManager, const s32 id, gui::IGUIFont* font,
                               ISceneCollisionManager* collisionManager, const core::vector3df& position,
                               const wchar* text, const video::SColor colour)
    : ITextSceneNode(parent, sceneManager, id, position),
      Text(text ? text : u""),
      Colour(colour),
      Font(font),
      CollisionManager(collisionManager)
{
    setDebugName("CTextSceneNode");
    if (Font)
        Font->addReference();
    // The box is a fixed cube that ignores the text's width, so culling by it could drop text
    // still partly on screen.
    setAutomaticCulling(0);
}

CTextSceneNode::~CTextSceneNode()
{
    if (Font)
        Font->releaseReference();
}

void CTextSceneNode::registerForDrawing()
{
    if (!Visible)
        return;
    SceneManager->registerNodeForPass(this, ESNRP_TRANSPARENT);
    ISceneNode::registerForDrawing();
}

void CTextSceneNode::draw()
{
    if (!Font || !CollisionManager)
        return;
    const core::position2di p = CollisionManager->screenPointOf(worldPosition(), SceneManager->activeCamera());
    // A one-pixel rectangle centred both ways puts the text's middle on the
    // point.
    const core::recti area(p.X, p.Y, p.X + 1, p.Y + 1);
    Font->draw(Text.c_str(), area, Colour, true, true, nullptr);
}

} // namespace ulx::scene
