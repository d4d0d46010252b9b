#pragma once
// Documents of the 2D overlay tests, written with the player's scene writer
// and wrapped by the document builder: an active camera at (0, 0, -50)
// looking at the origin, then the nodes a test adds. The end-to-end
// document holds two overlays "Score" and "Lives" whose fonts differ only
// in letter case, and a "Button" whose click trigger hides the score.

#include "foundation/io/CAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "player/CKestoScene.h"
#include "player/behaviours/CKestoAnimatorOnClick.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/behaviours/CQBNodeActions.h"
#include "player/nodes/CKesto2DOverlayNode.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoWin32FontManager.h"
#include "player/nodes/KestoNodeKinds.h"
#include "scene/CSceneManager.h"
#include "tests/support/KestoSceneDocument.h"
#include "tools/kestodoc/KestoDocumentBuilder.h"
#include "video/CNullDriver.h"

#include <functional>
#include <vector>

namespace ulx::test {

inline constexpr s32 overlayScoreId = 10;
inline constexpr s32 overlayLivesId = 11;
inline constexpr s32 overlayButtonId = 12;

// An absolute overlay of 200 x 40 at (10, y), held by the root and by the
// caller.
inline CKesto2DOverlayNode* overlayIn(scene::ISceneManager* manager, s32 id, const char* name, s32 y)
{
    auto* overlay = new CKesto2DOverlayNode(nullptr, manager->rootNode(), manager, id, nullptr, nullptr, {});
    overlay->setName(name);
    overlay->setAbsolutePosition(true);
    overlay->setPixelRect(10, y, 200, 40);
    return overlay;
}

inline std::vector<u8> overlayDocumentWith(const std::function<void(scene::ISceneManager*)>& addNodes)
{
    return oneSceneDocument("Overlay scene", "Overlays", [&](scene::ISceneManager* sceneManager) {
        addActiveCamera(sceneManager, core::vector3df(0, 0, -50), core::vector3df(0, 0, 0));
        addNodes(sceneManager);
    });
}

inline std::vector<u8> overlayDocument()
{
    return overlayDocumentWith([](scene::ISceneManager* sceneManager) {
        const char* fonts[2] = {"12;Default;Tahoma;Italic;Bold;False", "12;DEFAULT;TAHOMA;ITALIC;BOLD;FALSE"};
        const char* texts[2] = {"Score", "Lives"};
        for (s32 i = 0; i < 2; ++i) {
            CKesto2DOverlayNode* overlay = overlayIn(sceneManager, overlayScoreId + i, texts[i], 10 + 60 * i);
            overlay->setDrawText(true);
            overlay->setText(texts[i]);
            overlay->setFontDescription(fontAttributeToDescription(fonts[i]));
            overlay->releaseReference();
        }
        // The button hides the score.
        CKesto2DOverlayNode* button = overlayIn(sceneManager, overlayButtonId, "Button", 200);
        auto* trigger = new scene::CKestoAnimatorOnClick(sceneManager);
        auto* list = new CQBActionHandler(nullptr, nullptr);
        auto* hide = new CQBActionMakeSceneNodeInvisible();
        hide->ChangeType = 0;
        hide->Node.id = overlayScoreId;
        list->add(hide);
        hide->releaseReference();
        trigger->setActionList(0, list);
        list->releaseReference();
        button->addAnimator(trigger);
        trigger->releaseReference();
        button->releaseReference();
    });
}

} // namespace ulx::test
