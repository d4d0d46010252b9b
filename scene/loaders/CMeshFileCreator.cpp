/*
 * Builds the engine's mesh loaders and writers behind one hook object. A constant table holds a
 * maker function per format; appendDefaultLoaders walks it from the first row to the last, hands
 * each maker the same bundle of pointers and appends what it returns. The writer methods bypass
 * the table and construct their class directly. The object has no data of its own, and
 * installMeshFileCreator passes its address to the hook.
 */
#include "scene/loaders/CMeshFileCreator.h"

#include "scene/loaders/CBSPMeshFileLoader.h"
#include "scene/loaders/CB3DMeshFileLoader.h"
#include "scene/loaders/CCSMLoader.h"
#include "scene/loaders/CColladaMeshWriter.h"
#include "scene/loaders/CDMFLoader.h"
#include "scene/loaders/CLMTSMeshFileLoader.h"
#include "scene/loaders/CMD2MeshFileLoader.h"
#include "scene/loaders/CMD3MeshFileLoader.h"
#include "scene/loaders/CMS3DMeshFileLoader.h"
#include "scene/loaders/CMY3DMeshFileLoader.h"
#include "scene/loaders/COBJMeshFileLoader.h"
#include "scene/loaders/COBJMeshWriter.h"
#include "scene/loaders/COCTLoader.h"
#include "scene/loaders/COgreMeshFileLoader.h"
#include "scene/loaders/CSTLMeshFileLoader.h"
#include "scene/loaders/CSTLMeshWriter.h"
#include "scene/loaders/CUlxMeshFileLoader.h"
#include "scene/loaders/CUlxMeshWriter.h"
#include "scene/loaders/CXMeshFileLoader.h"

#include <iterator>

namespace ulx::scene {

namespace {

// Gives the makers one signature although the constructors take different subsets: MD2 uses none
// of the pointers, LMTS three. The bundle lives on the stack of appendDefaultLoaders and adds no
// references.
struct SLoaderArguments
{
    ISceneManager* SceneManager;
    io::IFileSystem* FileSystem;
    video::IVideoDriver* Driver;
    io::IAttributes* Parameters;
};

using LoaderMaker = IMeshLoader* (*)(const SLoaderArguments&);

// Registration order: lookups ask the last row first. A format whose loader
// is not built yet has no maker and registers nothing.
struct SLoaderRow
{
    const char* Format;
    LoaderMaker Make;
};

// The lambdas capture nothing, so they convert to plain function pointers and the table can be
// constexpr. The written-out return type is required: a lambda returning its own class pointer
// would not convert to LoaderMaker. Moving a row changes who is asked first; as it stands, STL
// comes before B3D.
constexpr SLoaderRow LoaderTable[] = {
    {"engine mesh XML",
     [](const SLoaderArguments& a) -> IMeshLoader* { return new CUlxMeshFileLoader(a.SceneManager, a.FileSystem); }},
    {"BSP", [](const SLoaderArguments& a) -> IMeshLoader* { return new CBSPMeshFileLoader(a.SceneManager, a.FileSystem); }},
    {"MD2", [](const SLoaderArguments&) -> IMeshLoader* { return new CMD2MeshFileLoader(); }},
    {"MS3D", [](const SLoaderArguments& a) -> IMeshLoader* { return new CMS3DMeshFileLoader(a.Driver); }},
    {"X", [](const SLoaderArguments& a) -> IMeshLoader* { return new CXMeshFileLoader(a.SceneManager, a.FileSystem); }},
    {"OCT", [](const SLoaderArguments& a) -> IMeshLoader* { return new COCTLoader(a.SceneManager, a.FileSystem); }},
    {"CSM", [](const SLoaderArguments& a) -> IMeshLoader* { return new CCSMLoader(a.SceneManager, a.FileSystem); }},
    {"LMTS",
     [](const SLoaderArguments& a) -> IMeshLoader* {
         return new CLMTSMeshFileLoader(a.FileSystem, a.Driver, a.Parameters);
     }},
    {"MY3D",
     [](const SLoaderArguments& a) -> IMeshLoader* { return new CMY3DMeshFileLoader(a.SceneManager, a.FileSystem); }},
    {"DMF", [](const SLoaderArguments& a) -> IMeshLoader* { return new CDMFLoader(a.SceneManager, a.FileSystem); }},
    {"Ogre", [](const SLoaderArguments& a) -> IMeshLoader* { return new COgreMeshFileLoader(a.FileSystem, a.Driver); }},
    {"OBJ",
     [](const SLoaderArguments& a) -> IMeshLoader* { return new COBJMeshFileLoader(a.SceneManager, a.FileSystem); }},
    {"MD3", [](const SLoaderArguments&) -> IMeshLoader* { return new CMD3MeshFileLoader(); }},
    {"B3D", [](const SLoaderArguments& a) -> IMeshLoader* { return new CB3DMeshFileLoader(a.SceneManager); }},
    {"STL", [](const SLoaderArguments&) -> IMeshLoader* { return new CSTLMeshFileLoader(); }},
};
// Stops the build when a row is added or dropped without changing this count.
static_assert(std::size(LoaderTable) == 15);

// Static storage keeps the address given to the hook valid until the program ends.
CMeshFileCreator meshFiles;

} // namespace

// Appends behind whatever out already holds. Nothing is released here, so the reference a loader
// is created with passes to the owner of the array.
void CMeshFileCreator::appendDefaultLoaders(core::array<IMeshLoader*>& out, ISceneManager* sceneManager,
                                            io::IFileSystem* fileSystem, video::IVideoDriver* driver,
                                            io::IAttributes* parameters)
{
    const SLoaderArguments arguments{sceneManager, fileSystem, driver, parameters};
    for (const SLoaderRow& row : LoaderTable)
        if (row.Make)
            if (IMeshLoader* loader = row.Make(arguments))
                out.append(loader);
}

// Makes a new writer on each call, as the three methods below do; the caller receives its first
// reference.
IMeshWriter* CMeshFileCreator::objWriter(ISceneManager* sceneManager, io::IFileSystem* fileSystem)
{
    return new COBJMeshWriter(sceneManager, fileSystem);
}

IMeshWriter* CMeshFileCreator::stlWriter(ISceneManager* sceneManager)
{
    return new CSTLMeshWriter(sceneManager);
}

IMeshWriter* CMeshFileCreator::colladaWriter(video::IVideoDriver* driver, io::IFileSystem* fileSystem)
{
    return new CColladaMeshWriter(driver, fileSystem);
}

IMeshWriter* CMeshFileCreator::ulxMeshWriter(video::IVideoDriver* driver, io::IFileSystem* fileSystem)
{
    return new CUlxMeshWriter(driver, fileSystem);
}

void installMeshFileCreator()
{
    setMeshFileCreator(&meshFiles);
}

} // namespace ulx::scene
