// The mesh-file hook of the loaders library: installed once, it gives every
// scene manager made afterwards the built-in loaders in registration order,
// and the scene manager asks the last registered first.

#include "scene/loaders/CMeshFileCreator.h"

#include "foundation/io/IReadFile.h"
#include "scene/CSceneManager.h"
#include "scene/IAnimatedMesh.h"
#include "scene/IMeshLoader.h"
#include "scene/IMeshWriter.h"
#include "scene/loaders/CMD2MeshFileLoader.h"
#include "scene/loaders/CMD3MeshFileLoader.h"
#include "scene/loaders/CUlxMeshFileLoader.h"
#include "video/CNullDriver.h"

#include "Md2FileBuilder.h"
#include "Md3FileBuilder.h"
#include "support/InMemoryFileSystem.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ulx::scene::test {
namespace {

// Puts the given hook in place for one test and the previous one back.
class ScopedMeshFiles
{
public:
    explicit ScopedMeshFiles(IMeshFileCreator* creator) : Previous(setMeshFileCreator(creator)) {}
    ~ScopedMeshFiles() { setMeshFileCreator(Previous); }
    ScopedMeshFiles(const ScopedMeshFiles&) = delete;
    ScopedMeshFiles& operator=(const ScopedMeshFiles&) = delete;

private:
    IMeshFileCreator* Previous;
};

class MeshFileCreatorTest : public ::testing::Test
{
protected:
    MeshFileCreatorTest() : files(new ulx::test::InMemoryFileSystem())
    {
        files->addFile("x.md2", ulx::test::md2::write(ulx::test::md2::grid(1, 2)));
        files->addFile("y.md3", ulx::test::md3::write(ulx::test::md3::strip(1, 1, 2, 0)));
        files->addFile("both.md2.md3", ulx::test::md2::write(ulx::test::md2::grid(1, 2)));
        driver = video::makeNullDriver(files, core::size2du(64, 64));
    }
    ~MeshFileCreatorTest() override
    {
        driver->releaseReference();
        files->releaseReference();
    }

    size_t lineOf(const std::string& text) const
    {
        return size_t(std::find(logger.lines.begin(), logger.lines.end(), text) - logger.lines.begin());
    }

    ulx::test::RecordingLogger logger;
    ulx::test::InMemoryFileSystem* files;
    video::IVideoDriver* driver;
};

TEST_F(MeshFileCreatorTest, InstallingReplacesTheEmptyDefault)
{
    ScopedMeshFiles reset(nullptr);
    EXPECT_FALSE(meshFileCreatorInstalled());
    auto* before = new CSceneManager(driver, files, nullptr);
    EXPECT_EQ(before->mesh("x.md2"), nullptr);
    EXPECT_NE(lineOf("Could not load mesh, file format seems to be unsupported: x.md2"), logger.lines.size());

    installMeshFileCreator();
    EXPECT_TRUE(meshFileCreatorInstalled());
    EXPECT_NE(dynamic_cast<CMeshFileCreator*>(meshFileCreator()), nullptr);
    // Loaders are appended when a scene manager is made, not afterwards.
    EXPECT_EQ(before->mesh("x.md2"), nullptr);
    before->releaseReference();
}

TEST_F(MeshFileCreatorTest, TheTableAppendsTheBuiltRowsInRegistrationOrder)
{
    CMeshFileCreator creator;
    core::array<IMeshLoader*> loaders;
    creator.appendDefaultLoaders(loaders, nullptr, files, driver, nullptr);
    // Engine mesh XML is the first row, MD2 the third and MD3 the
    // thirteenth of the fifteen; rows not built yet append nothing.
    auto placeOf = [&](auto* probe) {
        for (u32 i = 0; i < loaders.size(); ++i)
            if (dynamic_cast<decltype(probe)>(loaders[i]))
                return i;
        return loaders.size();
    };
    const u32 ulx = placeOf(static_cast<CUlxMeshFileLoader*>(nullptr));
    const u32 md2 = placeOf(static_cast<CMD2MeshFileLoader*>(nullptr));
    const u32 md3 = placeOf(static_cast<CMD3MeshFileLoader*>(nullptr));
    EXPECT_EQ(ulx, 0u);
    EXPECT_LT(ulx, md2);
    EXPECT_LT(md2, md3);
    EXPECT_LT(md3, loaders.size());
    for (IMeshLoader* loader : loaders) {
        EXPECT_EQ(loader->getReferenceCount(), 1);
        loader->releaseReference();
    }
}

TEST_F(MeshFileCreatorTest, TheSceneManagerMakesTheBuiltWriters)
{
    ScopedMeshFiles reset(nullptr);
    installMeshFileCreator();
    auto* manager = new CSceneManager(driver, files, nullptr);
    const std::pair<s32, bool> rows[] = {
        {EMWT_ULX_MESH, true}, {EMWT_COLLADA, true}, {EMWT_OBJ, true}, {EMWT_STL, true},
        {makeMeshWriterId('x', 0, 0, 0), false}};
    for (const auto& [id, made] : rows) {
        IMeshWriter* writer = manager->createMeshWriter(id);
        ASSERT_EQ(writer != nullptr, made) << id;
        if (!writer)
            continue;
        EXPECT_EQ(writer->type(), id);
        EXPECT_EQ(writer->getReferenceCount(), 1);
        writer->releaseReference();
    }
    manager->releaseReference();
}

TEST_F(MeshFileCreatorTest, ASceneManagerMadeAfterwardsLoadsThroughTheRowsLastFirst)
{
    ScopedMeshFiles reset(nullptr);
    installMeshFileCreator();
    auto* manager = new CSceneManager(driver, files, nullptr);

    IAnimatedMesh* md2 = manager->mesh("x.md2");
    ASSERT_NE(md2, nullptr);
    EXPECT_EQ(md2->meshType(), EAMT_MD2);
    EXPECT_EQ(md2->frameCount(), 8u);
    EXPECT_NE(lineOf("Loaded mesh: x.md2"), logger.lines.size());

    IAnimatedMesh* md3 = manager->mesh("y.md3");
    ASSERT_NE(md3, nullptr);
    EXPECT_EQ(md3->meshType(), EAMT_MD3);

    // Both rows take the name; the MD3 row, registered later, is asked
    // first and refuses the MD2 bytes.
    logger.lines.clear();
    IAnimatedMesh* both = manager->mesh("both.md2.md3");
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->meshType(), EAMT_MD2);
    const size_t refused = lineOf("MD3 Loader: invalid header: both.md2.md3");
    ASSERT_NE(refused, logger.lines.size());
    EXPECT_LT(refused, lineOf("Loaded mesh: both.md2.md3"));
    manager->releaseReference();
}

} // namespace
} // namespace ulx::scene::test
