/*
 * Builds in memory the bytes of a two-scene document that the end-to-end test loads. Each fill
 * function puts nodes under a manager's root, gives one animator an action list and gives up its
 * own references as it goes. sceneActionsDocument makes the null driver and one manager per scene,
 * fills both, writes them through the builder and releases everything it created before returning
 * the bytes. The order matters at two levels: actions run in list order, and the order in which
 * scenes are written fixes the index by which they are fetched.
 */
#pragma once
// The scene-actions end-to-end document, written with the player's scene
// writer and wrapped by the document builder. Scene "Start": a first-frame
// trigger sets "score" to 12, shows "Score: $score$" on the overlay, runs
// "x=1", carries a web page action and switches to "Level2". Scene
// "Level2": a timer saves "level" and quits.

#include "foundation/io/IFileSystem.h"
#include "player/CKestoScene.h"
#include "player/behaviours/CKestoAnimatorOnFirstFrame.h"
#include "player/behaviours/CKestoAnimatorTimer.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/behaviours/CQBActionSetOrChangeAVariable.h"
#include "player/behaviours/CQBActionStoreLoadVariable.h"
#include "player/behaviours/CQBProgramActions.h"
#include "player/behaviours/CQBSceneActions.h"
#include "player/nodes/CKesto2DOverlayNode.h"
#include "player/nodes/CKestoDummyTransformationSceneNode.h"
#include "scene/CSceneManager.h"
#include "tests/support/KestoSceneDocument.h"
#include "tools/kestodoc/KestoDocumentBuilder.h"
#include "video/CNullDriver.h"

#include <initializer_list>
#include <vector>

namespace ulx::test {

// Ids written into the document, so a loaded scene can be searched for the same node. The
// overlay's id is also the target of the text action, so both must use this constant.
constexpr s32 sceneActionsOverlayId = 3;
constexpr s32 sceneActionsTimerNodeId = 4;

// Takes over the caller's reference to each action: once added, an action is released here and
// must not be released again by the caller. The returned list carries one reference, which the
// caller releases after handing the list to an animator.
inline CQBActionHandler* sceneActionsList(std::initializer_list<IQBAction*> actions)
{
    auto* list = new CQBActionHandler(nullptr, nullptr);
    for (IQBAction* a : actions) {
        list->add(a);
        a->releaseReference();
    }
    return list;
}

inline void fillStartScene(scene::ISceneManager* manager)
{
    addActiveCamera(manager, core::vector3df(0, 0, -50), core::vector3df(0, 0, 0), "Camera");
    auto* overlay = new CKesto2DOverlayNode(nullptr, manager->rootNode(), manager, sceneActionsOverlayId, nullptr,
                                            nullptr, core::vector3df(0, 0, 0));
    overlay->setName("Panel");
    overlay->releaseReference();

    auto* score = new CQBActionSetOrChangeAVariable();
    score->VariableName = "score";
    score->Operation = CQBActionSetOrChangeAVariable::EO_SET;
    score->Value = "12";
    auto* text = new CQBActionSetOverlayText();
    text->Node.id = sceneActionsOverlayId;
    // The placeholder is stored unresolved; the value is put in when the action runs, so 12 turns
    // it into "Score: 12".
    text->Text = "Score: $score$";
    auto* script = new CQBActionExecuteJavaScript();
    script->Script = "x=1";
    auto* web = new CQBActionOpenWebpage();
    web->Url = "http://example.invalid";
    web->Target = "_blank";
    auto* next = new CQBActionSwitchToScene();
    next->SceneName = "Level2";

    // The end-to-end test looks this node up by the id 5 to reach its animator.
    auto* holder = new CKestoDummyTransformationSceneNode(nullptr, manager->rootNode(), manager, 5);
    holder->setName("Starter");
    auto* first = new scene::CKestoAnimatorOnFirstFrame(manager);
    // The score has to be set before the text that shows it. The web page action is at index 3,
    // counting from 0, and the end-to-end test fetches it by that index, so a new action belongs
    // after it or the test must change too.
    CQBActionHandler* list = sceneActionsList({score, text, script, web, next});
    first->setActionList(0, list);
    list->releaseReference();
    holder->addAnimator(first);
    first->releaseReference();
    holder->releaseReference();
}

// The quit action's device is the one of the list that reads it.
inline void fillLevel2Scene(scene::ISceneManager* manager)
{
    addActiveCamera(manager, core::vector3df(0, 0, -50), core::vector3df(0, 0, 0), "Camera");
    auto* level = new CQBActionSetOrChangeAVariable();
    level->VariableName = "level";
    level->Operation = CQBActionSetOrChangeAVariable::EO_SET;
    level->Value = "2";
    auto* save = new CQBActionStoreLoadVariable();
    save->VariableName = "level";
    // False makes this action save the variable rather than load it.
    save->Load = false;
    auto* quit = new CQBActionQuitApplication();
    // Stands behind the quit action for one purpose: if "afterQuit" exists later, the list was
    // carried on to its end.
    auto* after = new CQBActionSetOrChangeAVariable();
    after->VariableName = "afterQuit";
    after->Operation = CQBActionSetOrChangeAVariable::EO_SET;
    after->Value = "1";

    auto* holder = new CKestoDummyTransformationSceneNode(nullptr, manager->rootNode(), manager, sceneActionsTimerNodeId);
    holder->setName("Clock");
    auto* timer = new scene::CKestoAnimatorTimer(manager);
    timer->setInterval(100);
    // The variable needs its value before it is saved, and the marker must follow the quit to
    // prove anything.
    CQBActionHandler* list = sceneActionsList({level, save, quit, after});
    timer->setActionList(0, list);
    list->releaseReference();
    holder->addAnimator(timer);
    timer->releaseReference();
    holder->releaseReference();
}

inline std::vector<u8> sceneActionsDocument()
{
    installKestoNodeKinds();
    io::IFileSystem* fileSystem = io::createFileSystem();
    video::IVideoDriver* driver = video::makeNullDriver(fileSystem, core::size2du(320, 240));
    scene::ISceneManager* startManager = scene::createSceneManager(driver, fileSystem, nullptr, nullptr);
    scene::ISceneManager* levelManager = scene::createSceneManager(driver, fileSystem, nullptr, nullptr);
    CKesto3DScene start(startManager);
    start.setName("Start");
    fillStartScene(startManager);
    CKesto3DScene level(levelManager);
    level.setName("Level2");
    fillLevel2Scene(levelManager);

    SKestoDocumentSettings settings;
    settings.title = "Scene actions";
    KestoDocumentBuilder doc;
    doc.header().begin(1);
    doc.settings(settings);
    doc.writer().setVideoDriver(driver);
    // Written first, so this scene gets index 0, which startScene names below; "Level2" becomes
    // index 1.
    doc.scene(CKestoScene::KIND_3D, [&](CKestoSerializer& w) { start.write(&w); });
    doc.scene(CKestoScene::KIND_3D, [&](CKestoSerializer& w) { level.write(&w); });
    doc.startScene(0);
    doc.end();
    // Taken while the managers and the driver given to the writer are still held; the vector
    // outlives them all.
    std::vector<u8> bytes = doc.bytes();
    levelManager->releaseReference();
    startManager->releaseReference();
    driver->releaseReference();
    fileSystem->releaseReference();
    return bytes;
}

} // namespace ulx::test
