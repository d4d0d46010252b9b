#include "scene/nodes/CStockSceneNodeCreator.h"

#include "scene/nodes/CMeshSceneNode.h"

namespace ulx::scene {

ISceneNode* CStockSceneNodeCreator::meshNode(IMesh* mesh, ISceneNode* parent, ISceneManager* sceneManager,
                                             const s32 id, const V& position, const V& rotation, const V& scale)
{
    return new CMeshSceneNode(mesh, parent, sceneManager, id, position, rotation, scale);
}

void installStockSceneNodeCreator()
{
    static CStockSceneNodeCreator creator;
    setStockSceneNodeCreator(&creator);
}

} // namespace ulx::scene
