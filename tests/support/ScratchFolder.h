#pragma once
// A fresh, empty folder per test for tests that work on real files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ulx {
namespace test {

// A fresh, empty folder below the test program's build folder, named after
// the running test.
inline std::filesystem::path scratchFolder()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    const auto dir = std::filesystem::path(ULX_BINARY_DIR) / "io_scratch" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace test
} // namespace ulx
