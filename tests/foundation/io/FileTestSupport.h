#pragma once
// Helpers of the file and archive tests: a logger that records what it is
// given, scratch folders and whole-file reads.

#include "foundation/io/IReadFile.h"
#include "foundation/os/ILogger.h"
#include "foundation/os/ulxOs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ulx {
namespace test {

// Installed as the process logger for its lifetime; keeps "text: hint" lines.
class RecordingLogger : public ILogger
{
public:
    RecordingLogger() : previous(os::getProcessLogger()) { os::setProcessLogger(this); }
    ~RecordingLogger() override { os::setProcessLogger(previous); }

    ELogLevel logLevel() const override { return ELL_INFORMATION; }
    void setLogLevel(ELogLevel) override {}
    void log(const wchar* text, ELogLevel level) override { record(narrow(text), level); }
    void log(const wchar* text, const wchar* hint, ELogLevel level) override
    {
        record(narrow(text) + ": " + narrow(hint), level);
    }
    void log(const char* text, const char* hint, ELogLevel level) override
    {
        record(std::string(text) + ": " + hint, level);
    }
    void log(const char* text, ELogLevel level) override { record(text, level); }

    std::vector<std::string> lines;
    std::vector<ELogLevel> levels;

private:
    static std::string narrow(const wchar* t)
    {
        std::string s;
        while (t && *t)
            s += static_cast<char>(*t++);
        return s;
    }
    void record(const std::string& line, ELogLevel level)
    {
        lines.push_back(line);
        levels.push_back(level);
    }
    ILogger* previous;
};

// A fresh, empty folder below the build folder, named after the running test.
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

inline std::vector<u8> fileBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& p, const std::vector<u8>& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Everything left to read from `file`, in small steps so windows are
// exercised at their edges.
inline std::vector<u8> readRest(io::IReadFile* file)
{
    std::vector<u8> out;
    u8 chunk[777];
    for (;;) {
        const s32 n = file->read(chunk, sizeof(chunk));
        if (n <= 0)
            break;
        out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

} // namespace test
} // namespace ulx
