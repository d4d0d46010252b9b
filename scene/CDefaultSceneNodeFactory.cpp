/*
 * Creates scene nodes from a name or a type id by calling the scene manager's add operations with
 * preset arguments. addNodeByName looks the name up in the table and passes the id found to
 * addNodeByType, whose switch picks the operation. The table also answers the queries by index and
 * by id. Table and switch are separate lists, so a new kind has to be entered in both.
 */
#include "scene/CDefaultSceneNodeFactory.h"

#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"

#include <cstring>

namespace ulx::scene {

namespace {

// The position in this table is the index used by typeIdAt and typeNameAt, so reordering it
// changes what callers see when they walk the kinds. The ids are computed at compile time, which
// lets the same expressions serve as case labels below.
constexpr CDefaultSceneNodeFactory::SSceneNodeTypePair nodeTypes[] = {
    {makeNodeTypeId('c', 'u', 'b', 'e'), "cube"},
    {makeNodeTypeId('s', 'p', 'h', 'r'), "sphere"},
    {makeNodeTypeId('t', 'e', 'x', 't'), "text"},
    {makeNodeTypeId('w', 'a', 't', 'r'), "waterSurface"},
    {makeNodeTypeId('t', 'e', 'r', 'r'), "terrain"},
    {makeNodeTypeId('s', 'k', 'y', '_'), "skyBox"},
    {makeNodeTypeId('s', 'h', 'd', 'w'), "shadowVolume"},
    {makeNodeTypeId('o', 'c', 't', 't'), "octTree"},
    {makeNodeTypeId('m', 'e', 's', 'h'), "mesh"},
    {makeNodeTypeId('l', 'g', 'h', 't'), "light"},
    {makeNodeTypeId('e', 'm', 't', 'y'), "empty"},
    {makeNodeTypeId('d', 'm', 'm', 'y'), "dummyTransformation"},
    {makeNodeTypeId('c', 'a', 'm', '_'), "camera"},
    {makeNodeTypeId('b', 'i', 'l', 'l'), "billBoard"},
    {makeNodeTypeId('a', 'm', 's', 'h'), "animatedMesh"},
    {makeNodeTypeId('p', 't', 'c', 'l'), "particleSystem"},
    {makeNodeTypeId('c', 'a', 'm', 'M'), "cameraMaya"},
    {makeNodeTypeId('c', 'a', 'm', 'F'), "cameraFPS"},
};
// Follows the table by itself: eighteen entries now, so valid indices run from 0 to 17.
constexpr u32 nodeTypeCount = sizeof(nodeTypes) / sizeof(nodeTypes[0]);

} // namespace

CDefaultSceneNodeFactory::CDefaultSceneNodeFactory(ISceneManager* sceneManager) : Manager(sceneManager)
{
    setDebugName("CDefaultSceneNodeFactory");
}

ISceneNode* CDefaultSceneNodeFactory::addNodeByName(const char* typeName, ISceneNode* parent)
{
    // Stays in place for a null or unlisted name and then falls to the default case, which returns
    // null.
    u32 type = ESNT_UNKNOWN;
    if (typeName) {
        for (const SSceneNodeTypePair& pair : nodeTypes) {
            // Exact and case-sensitive: "cameraFPS" yields the id built from c, a, m, F and ends
            // in addCameraNodeFPS, while "camerafps" yields nothing.
            if (std::strcmp(pair.name, typeName) == 0) {
                type = pair.type;
                break;
            }
        }
    }
    return addNodeByType(type, parent);
}

// Results come straight from the scene manager, with no reference added or released here. Nodes
// that need a mesh, textures or a font get null for them, to be supplied by the user later.
ISceneNode* CDefaultSceneNodeFactory::addNodeByType(const u32 typeId, ISceneNode* parent)
{
    const core::vector3df zero(0, 0, 0);
    const core::vector3df one(1, 1, 1);
    switch (typeId) {
    case makeNodeTypeId('c', 'u', 'b', 'e'):
        return Manager->addCubeNode(10, parent, -1, zero, zero, one);
    case makeNodeTypeId('s', 'p', 'h', 'r'):
        return Manager->addSphereNode(5, 16, parent, -1, zero, zero, one);
    case makeNodeTypeId('t', 'e', 'x', 't'):
        // Placed under the root node; the parent argument is not used for this kind.
        return Manager->addTextNode(nullptr, u"example", video::SColor(0x64FFFFFF), Manager->rootNode(), zero,
                                    -1);
    case makeNodeTypeId('w', 'a', 't', 'r'):
        return Manager->addWaterSurfaceNode(nullptr, 2, 300, 10, parent, -1, zero, zero, one);
    case makeNodeTypeId('t', 'e', 'r', 'r'):
        // The cast gives the null a type, so that overload resolution has a const char* to go by
        // instead of a bare nullptr. The octTree case does the same with IMesh*.
        return Manager->addTerrainNode(static_cast<const char*>(nullptr), parent, -1, zero, zero, one,
                                       video::SColor(0xFFFFFFFF), 4, 17, 0, true);
    case makeNodeTypeId('s', 'k', 'y', '_'):
        return Manager->addSkyBoxNode(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, parent, -1);
    case makeNodeTypeId('s', 'h', 'd', 'w'):
        // This kind is listed in the table and has a name, yet asking for it creates nothing.
        // Callers must therefore expect null even for an id that typeIdAt returned.
        return nullptr;
    case makeNodeTypeId('o', 'c', 't', 't'):
        return Manager->addOctTreeNode(static_cast<IMesh*>(nullptr), parent, -1, 128, true);
    case makeNodeTypeId('m', 'e', 's', 'h'):
        return Manager->addMeshNode(nullptr, parent, -1, zero, zero, one, true);
    case makeNodeTypeId('l', 'g', 'h', 't'):
        return Manager->addLightNode(parent, zero, video::SColorf(1, 1, 1, 1), 100, -1);
    case makeNodeTypeId('e', 'm', 't', 'y'):
        return Manager->addEmptyNode(parent, -1);
    case makeNodeTypeId('d', 'm', 'm', 'y'):
        return Manager->addDummyTransformationNode(parent, -1);
    case makeNodeTypeId('c', 'a', 'm', '_'):
        // Sits at the parent's origin and looks along positive Z, at a target 100 units away.
        return Manager->addCameraNode(parent, zero, core::vector3df(0, 0, 100), -1);
    case makeNodeTypeId('b', 'i', 'l', 'l'):
        return Manager->addBillboardNode(parent, core::size2df(10, 10), zero, -1, video::SColor(0xFFFFFFFF),
                                         video::SColor(0xFFFFFFFF));
    case makeNodeTypeId('a', 'm', 's', 'h'):
        return Manager->addAnimatedMeshNode(nullptr, parent, -1, zero, zero, one, true);
    case makeNodeTypeId('p', 't', 'c', 'l'):
        return Manager->addParticleSystemNode(true, parent, -1, zero, zero, one);
    case makeNodeTypeId('c', 'a', 'm', 'M'):
        return Manager->addCameraNodeMaya(parent, -1500, 200, 1500, -1);
    case makeNodeTypeId('c', 'a', 'm', 'F'):
        return Manager->addCameraNodeFPS(parent, 100, 0.5f, -1, nullptr, 0, false, 0);
    default:
        return nullptr;
    }
}

u32 CDefaultSceneNodeFactory::typeCount() const
{
    return nodeTypeCount;
}

u32 CDefaultSceneNodeFactory::typeIdAt(const u32 index) const
{
    // An index past the end gives ESNT_UNKNOWN, so a caller can tell it from a listed kind.
    return index < nodeTypeCount ? nodeTypes[index].type : ESNT_UNKNOWN;
}

const char* CDefaultSceneNodeFactory::typeNameOfId(const u32 typeId) const
{
    // Ids are built from characters and are not table positions, so the table is searched. An id
    // that is not listed gives null.
    for (const SSceneNodeTypePair& pair : nodeTypes)
        if (pair.type == typeId)
            return pair.name;
    return nullptr;
}

const char* CDefaultSceneNodeFactory::typeNameAt(const u32 index) const
{
    return index < nodeTypeCount ? nodeTypes[index].name : nullptr;
}

} // namespace ulx::scene
