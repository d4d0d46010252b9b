// The skinned mesh's text dump "debugout.txt", written into the current
// folder, against a committed golden file (checked by hand against the
// dump's line formats; the vertices are those of the hand-calculated turn).

#include "SkinnedMeshTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ulx::scene {
namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the test in a folder of its own and goes back afterwards.
class SkinnedMeshDumpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        // CTest runs the cases in parallel processes: one folder per case.
        folder = fs::path(ULX_BINARY_DIR) / "skinned_dump" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::current_path(folder);
    }
    void TearDown() override
    {
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    fs::path previous;
    fs::path folder;
};

TEST_F(SkinnedMeshDumpTest, SmallMeshMatchesTheGoldenDump)
{
    CSkinnedMesh* mesh = test::makeTwoJointMesh();
    // A second root sorts before the others and has no parent.
    ISkinnedMesh::SJoint* loose = mesh->addJoint();
    loose->Name = "0root";
    mesh->meshForFrame(10);
    mesh->writeDebugDump();
    mesh->releaseReference();

    const std::string golden = fileText(fs::path(ULX_SOURCE_DIR) / "tests" / "golden" / "scene" / "debugout.txt");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(golden, fileText(folder / "debugout.txt"));
}

TEST_F(SkinnedMeshDumpTest, NoFileIsWrittenWhereItCannotBeOpened)
{
    fs::create_directory(folder / "debugout.txt");  // a folder in the way
    CSkinnedMesh* mesh = test::makeTwoJointMesh();
    mesh->writeDebugDump();
    mesh->releaseReference();
    EXPECT_TRUE(fs::is_directory(folder / "debugout.txt"));
    CSkinnedMesh::writeText(nullptr, "ignored");
}

} // namespace
} // namespace ulx::scene
