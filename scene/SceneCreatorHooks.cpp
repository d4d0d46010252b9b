/*
 * Keeps one process-wide pointer each for the node creator, the mesh file creator and the font
 * query, which callers swap and read. The two creator pointers start at static do-nothing defaults
 * and go back to them on null, so callers can use them without a check, while the font query may
 * be null.
 */
#include "scene/SceneCreatorHooks.h"

namespace ulx::scene {

namespace {
IStockSceneNodeCreator defaultNodes;
IMeshFileCreator defaultMeshFiles;
IStockSceneNodeCreator* nodes = &defaultNodes;
IMeshFileCreator* meshFiles = &defaultMeshFiles;
BuiltInFontQuery fontQuery = nullptr;
} // namespace

IStockSceneNodeCreator* setStockSceneNodeCreator(IStockSceneNodeCreator* creator)
{
    IStockSceneNodeCreator* old = nodes;
    nodes = creator ? creator : &defaultNodes;
    return old;
}

IStockSceneNodeCreator* stockSceneNodeCreator()
{
    return nodes;
}

bool stockSceneNodeCreatorInstalled()
{
    return nodes != &defaultNodes;
}

IMeshFileCreator* setMeshFileCreator(IMeshFileCreator* creator)
{
    IMeshFileCreator* old = meshFiles;
    meshFiles = creator ? creator : &defaultMeshFiles;
    return old;
}

IMeshFileCreator* meshFileCreator()
{
    return meshFiles;
}

bool meshFileCreatorInstalled()
{
    return meshFiles != &defaultMeshFiles;
}

BuiltInFontQuery setBuiltInFontQuery(const BuiltInFontQuery query)
{
    const BuiltInFontQuery old = fontQuery;
    fontQuery = query;
    return old;
}

BuiltInFontQuery builtInFontQuery()
{
    return fontQuery;
}

} // namespace ulx::scene
