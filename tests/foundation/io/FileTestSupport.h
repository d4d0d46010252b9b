#pragma once
// Helpers of the file and archive tests: the recording logger, scratch
// folders and whole-file reads.

#include "foundation/io/IReadFile.h"
#include "support/RecordingLogger.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ulx {
namespace test {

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
