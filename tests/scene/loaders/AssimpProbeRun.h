#pragma once
// Runs the assimp probe program on bytes written beside the test binary and
// reads back its counts and node names. Without the probe (assimp missing
// when the build was configured) nothing runs and probeBuilt() is false.

#include "foundation/core/ulxTypes.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ulx::scene::test {

struct AssimpCounts
{
    bool loaded = false;
    u32 meshes = 0, triangles = 0, vertices = 0, nodes = 0;
    std::vector<std::string> nodeNames;
};

inline bool assimpProbeBuilt()
{
#ifdef ULX_ASSIMP_PROBE
    return true;
#else
    return false;
#endif
}

// The file is written as `fileName` in the cross-check folder; pass a path
// to probe an existing file instead (bytes empty). Options go to the probe
// ("--triangulate").
inline AssimpCounts assimpCounts(const std::vector<u8>& bytes, const std::string& fileName,
                                 const std::string& options = "")
{
    AssimpCounts result;
#ifdef ULX_ASSIMP_PROBE
    std::filesystem::path path = fileName;
    if (!bytes.empty()) {
        const std::filesystem::path folder = std::filesystem::path(ULX_BINARY_DIR) / "loader_crosscheck";
        std::filesystem::create_directories(folder);
        path = folder / fileName;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const std::string command = std::string("\"") + ULX_ASSIMP_PROBE + "\" --names " + options + " \"" + path.string() + "\" 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        out.append(chunk, n);
    result.loaded = pclose(pipe) == 0;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "meshes")
            words >> result.meshes;
        else if (word == "triangles")
            words >> result.triangles;
        else if (word == "vertices")
            words >> result.vertices;
        else if (word == "nodes")
            words >> result.nodes;
        else if (word == "node")
            result.nodeNames.push_back(line.size() > 5 ? line.substr(5) : "");
        else if (word == "mesh")
            break;
    }
#else
    (void)bytes;
    (void)fileName;
    (void)options;
#endif
    return result;
}

} // namespace ulx::scene::test
