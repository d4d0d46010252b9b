// A generated level, its scripts (CRLF and line-feed-only) and its images
// (written by the engine's image writers) packed with the zip tool, mounted
// through the zip archive and loaded by name through the scene manager.

#include "scene/loaders/CMeshFileCreator.h"

#include "Q3TestSupport.h"
#include "support/ScratchFolder.h"

#include <cstdlib>
#include <fstream>

namespace ulx::scene::test {
namespace {

// Parent folders come first because an ofstream does not create them. Binary mode keeps the bytes
// as given, so the CRLF scripts, the image files and the level reach the zip unchanged.
void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

TEST(BSPLevelFromZip, LoadsByNameThroughTheSceneManagerFromAMountedZip)
{
    // The exit status of a harmless query tells whether the tool can be run. Without it the test
    // is skipped, not failed.
    if (std::system("zip -v > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "the zip tool is not installed";
    ulx::test::RecordingLogger logger;
    const std::filesystem::path dir = ulx::test::scratchFolder();
    const q3::Package package = q3::standardPackage();

    io::IFileSystem* files = io::createFileSystem();
    video::IVideoDriver* driver = video::makeNullDriver(files, core::size2du(64, 64));
    const std::vector<u8> level = q3::write(package.level);
    writeFile(dir / "pack/maps/probe.bsp", std::string(level.begin(), level.end()));
    for (const auto& [name, text] : package.scripts)
        writeFile(dir / "pack" / name, text);
    for (const auto& [name, colour] : package.images) {
        const std::vector<u8> bytes = q3::imageFile(driver, name, colour);
        // An empty result means no image was encoded under that name, and packing it would only
        // show later as a missing texture.
        ASSERT_FALSE(bytes.empty()) << name;
        writeFile(dir / "pack" / name, std::string(bytes.begin(), bytes.end()));
    }
    const std::string zip = (dir / "probe.zip").string();
    // Zipping from inside the pack folder keeps the entry names relative: the level is stored as
    // maps/probe.bsp, the very name asked of the manager below.
    ASSERT_EQ(std::system(("cd '" + (dir / "pack").string() + "' && zip -q -r '" + zip + "' maps scripts textures")
                              .c_str()),
              0);
    ASSERT_TRUE(files->addZipArchive(zip.c_str(), true, false));

    // The creator is shared beyond this test, so the one in place is kept here and put back at the
    // end.
    IMeshFileCreator* previous = setMeshFileCreator(nullptr);
    installMeshFileCreator();
    auto* manager = new CSceneManager(driver, files, nullptr);
    IAnimatedMesh* mesh = manager->mesh("maps/probe.bsp");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->meshType(), EAMT_BSP);
    const std::vector<std::string> problems = ulx::test::meshInvariantViolations(mesh, 4);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();

    auto* q3level = dynamic_cast<IQ3LevelMesh*>(mesh);
    ASSERT_NE(q3level, nullptr);
    EXPECT_EQ(mesh->meshForFrame(0)->meshBufferCount(), 3u);
    EXPECT_EQ(mesh->meshForFrame(1)->meshBufferCount(), 3u);
    EXPECT_NE(q3level->shaderByName("textures/fx/glow", false), nullptr);
    EXPECT_EQ(q3level->entityList().size(), 3u);
    EXPECT_TRUE(logger.has("Loaded shader: scripts/fx.shader for textures/fx/glow", ELL_INFORMATION));
    EXPECT_TRUE(logger.has("Loaded mesh: maps/probe.bsp", ELL_INFORMATION));
    // The same name again is the cached mesh.
    EXPECT_EQ(manager->mesh("maps/probe.bsp"), mesh);

    // The test took no reference of its own to the mesh, so neither mesh nor q3level may be used
    // from here on.
    manager->releaseReference();
    setMeshFileCreator(previous);
    driver->releaseReference();
    files->releaseReference();
}

} // namespace
} // namespace ulx::scene::test
