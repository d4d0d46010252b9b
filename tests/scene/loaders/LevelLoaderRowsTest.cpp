// The level loaders' rows of the registration table: OCT, CSM, LMTS, MY3D
// and DMF follow X in that order, and LMTS is made over the file system, driver
// and parameters the table is given.

#include "scene/loaders/CCSMLoader.h"
#include "scene/loaders/CDMFLoader.h"
#include "scene/loaders/CLMTSMeshFileLoader.h"
#include "scene/loaders/CMY3DMeshFileLoader.h"
#include "scene/loaders/CMeshFileCreator.h"
#include "scene/loaders/COCTLoader.h"
#include "scene/loaders/CXMeshFileLoader.h"

#include "foundation/io/IAttributes.h"

#include "LevelFileBuilders.h"
#include "LevelWorld.h"

#include <gtest/gtest.h>

namespace ulx::scene::test {
namespace {

TEST(LevelLoaderRows, FollowXInTheirOrder)
{
    LevelWorld world;
    CMeshFileCreator creator;
    core::array<IMeshLoader*> loaders;
    creator.appendDefaultLoaders(loaders, world.manager, world.files, world.driver, world.manager->parameters());
    auto placeOf = [&](auto* probe) {
        for (u32 i = 0; i < loaders.size(); ++i)
            if (dynamic_cast<decltype(probe)>(loaders[i]))
                return i;
        return loaders.size();
    };
    const u32 x = placeOf(static_cast<CXMeshFileLoader*>(nullptr));
    const u32 octRow = placeOf(static_cast<COCTLoader*>(nullptr));
    const u32 csmRow = placeOf(static_cast<CCSMLoader*>(nullptr));
    const u32 lmtsRow = placeOf(static_cast<CLMTSMeshFileLoader*>(nullptr));
    const u32 dmfRow = placeOf(static_cast<CDMFLoader*>(nullptr));
    ASSERT_LT(dmfRow, loaders.size());
    const u32 my3dRow = placeOf(static_cast<CMY3DMeshFileLoader*>(nullptr));
    EXPECT_LT(lmtsRow, my3dRow);
    EXPECT_LT(my3dRow, dmfRow);
    EXPECT_LT(csmRow, lmtsRow);
    EXPECT_LT(octRow, csmRow);
    if (x < loaders.size()) {
        EXPECT_LT(x, octRow);
    }

    // The LMTS row reads its texture path from the parameters it was given.
    world.files->addFile("maps/base.bmp", levelBmp());
    world.manager->parameters()->storeString("LMTS_TexturePath", "maps/");
    ulx::test::lmts::File f;
    f.Textures = {{"base.bmp", 0}};
    ulx::test::lmts::addTriangle(f, 0);
    f.Subsets = {{0, 1, 0, 0}};
    IAnimatedMesh* mesh = world.load(*loaders[lmtsRow], ulx::test::lmts::write(f), "a.lmts");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(LevelWorld::layerName(mesh->meshBuffer(0), 0), "maps/base.bmp");
    for (IMeshLoader* loader : loaders)
        loader->releaseReference();
}

} // namespace
} // namespace ulx::scene::test
