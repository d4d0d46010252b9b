/*
 * Builds the bytes of the test document in memory. The callback that clickDocument hands to
 * oneSceneDocument fills the scene, and the trigger in it gets its actions from clickDocumentList.
 * What is made with new here is handed to its owner first and released afterwards, so the finished
 * scene holds the objects and no local reference is left over.
 */
#pragma once
// The click end-to-end document, written with the player's scene writer and
// wrapped by the document builder: an active camera at (0, 0, -50) looking
// at the origin and, below a dummy transformation node "Holder", a mesh node
// "Target" (a square of 20 x 20 at the origin) carrying a click trigger
// without the occlusion test. Its list adds 1 to "score", sets "bonus" to 1
// once "score" is bigger than 1, and saves "score".

#include "foundation/io/CAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "player/CKestoScene.h"
#include "player/behaviours/CKestoAnimatorOnClick.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/behaviours/CQBActionIf.h"
#include "player/behaviours/CQBActionSetOrChangeAVariable.h"
#include "player/behaviours/CQBActionStoreLoadVariable.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoDummyTransformationSceneNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/KestoNodeKinds.h"
#include "scene/CMeshBuffer.h"
#include "scene/CSceneManager.h"
#include "scene/SMesh.h"
#include "tests/support/KestoSceneDocument.h"
#include "tools/kestodoc/KestoDocumentBuilder.h"
#include "video/CNullDriver.h"

#include <vector>

namespace ulx::test {

// The caller gets one reference and has to release it. The order of the actions counts: the
// condition reads "score" after the addition, so the first run compares 1 with 1 and skips the
// bonus, while the second compares 2 with 1 and sets it.
inline CQBActionHandler* clickDocumentList()
{
    auto* list = new CQBActionHandler(nullptr, nullptr);
    auto* add = new CQBActionSetOrChangeAVariable();
    add->VariableName = "score";
    add->Operation = CQBActionSetOrChangeAVariable::EO_ADD;
    add->Value = "1";
    list->add(add);
    add->releaseReference();

    auto* bonus = new CQBActionSetOrChangeAVariable();
    bonus->VariableName = "bonus";
    bonus->Operation = CQBActionSetOrChangeAVariable::EO_SET;
    bonus->Value = "1";
    // The inner list goes to the condition, which keeps it alive after the local reference is
    // dropped below.
    auto* then = new CQBActionHandler(nullptr, nullptr);
    then->add(bonus);
    bonus->releaseReference();
    auto* condition = new CQBActionIf();
    condition->VariableName = "score";
    condition->Comparison = CQBActionIf::EC_BIGGER;
    condition->Value = "1";
    condition->setThenList(then);
    then->releaseReference();
    list->add(condition);
    condition->releaseReference();

    auto* save = new CQBActionStoreLoadVariable();
    save->VariableName = "score";
    // False picks saving over loading; standing last, the action saves the value that this run has
    // just counted up.
    save->Load = false;
    list->add(save);
    save->releaseReference();
    return list;
}

inline std::vector<u8> clickDocument()
{
    return oneSceneDocument("Click scene", "Click", [](scene::ISceneManager* sceneManager) {
        addActiveCamera(sceneManager, core::vector3df(0, 0, -50), core::vector3df(0, 0, 0), "Camera");

        auto* holder = new CKestoDummyTransformationSceneNode(nullptr, sceneManager->rootNode(), sceneManager, 3);
        holder->setName("Holder");
        auto* target = new CKestoMeshSceneNode(nullptr, nullptr, holder, sceneManager, 4);
        target->setName("Target");
        auto* square = new scene::CMeshBuffer<video::S3DVertex>();
        square->Material.BackfaceCulling = false;
        // Two triangles split along the diagonal from (-10, -10) to (10, 10), both clockwise as
        // seen from the camera. The shared corners are repeated, so the indices simply run from 0
        // to 5.
        const f32 corners[6][2] = {{-10, -10}, {-10, 10}, {10, 10}, {-10, -10}, {10, 10}, {10, -10}};
        for (u16 i = 0; i < 6; ++i) {
            square->Vertices.append(
                video::S3DVertex(corners[i][0], corners[i][1], 0, 0, 0, -1, video::SColor(0xffffffff), 0, 0));
            square->Indices.append(i);
        }
        // The vertices were appended directly, so the boxes are worked out after the last one, the
        // buffer's before the mesh's.
        square->recalculateBoundingBox();
        auto* mesh = new scene::SMesh();
        mesh->addMeshBuffer(square);
        square->releaseReference();
        mesh->recalculateBoundingBox();
        target->setOwnMesh(mesh);
        mesh->releaseReference();

        auto* trigger = new scene::CKestoAnimatorOnClick(sceneManager);
        trigger->setOcclusionTest(false);
        CQBActionHandler* list = clickDocumentList();
        trigger->setActionList(0, list);
        list->releaseReference();
        target->addAnimator(trigger);
        trigger->releaseReference();
        target->releaseReference();
        holder->releaseReference();
    });
}

} // namespace ulx::test
