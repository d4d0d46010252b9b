#include "scene/nodes/CStockSceneNodeCreator.h"

#include "scene/nodes/CBillboardSceneNode.h"
#include "scene/nodes/CCubeSceneNode.h"
#include "scene/nodes/CLightSceneNode.h"
#include "scene/nodes/CMeshSceneNode.h"
#include "scene/nodes/CSphereSceneNode.h"

namespace ulx::scene {

ISceneNode* CStockSceneNodeCreator::cube(const f32 size, ISceneNode* parent, ISceneManager* sceneManager,
                                         const s32 id, const V& position, const V& rotation, const V& scale)
{
    return new CCubeSceneNode(size, parent, sceneManager, id, position, rotation, scale);
}

// A negative count becomes a huge one, which the geometry creator's limits
// bring back into range.
ISceneNode* CStockSceneNodeCreator::sphere(const f32 radius, const s32 polyCountX, const s32 polyCountY,
                                           ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                           const V& position, const V& rotation, const V& scale)
{
    return new CSphereSceneNode(radius, static_cast<u32>(polyCountX), static_cast<u32>(polyCountY), parent,
                                sceneManager, id, position, rotation, scale);
}

ISceneNode* CStockSceneNodeCreator::light(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                          const V& position, const video::SColorf colour, const f32 radius)
{
    return new CLightSceneNode(parent, sceneManager, id, position, colour, radius);
}

ISceneNode* CStockSceneNodeCreator::billboard(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                              const V& position, const core::size2df& size, const video::SColor top,
                                              const video::SColor bottom)
{
    return new CBillboardSceneNode(parent, sceneManager, id, position, size, top, bottom);
}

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
