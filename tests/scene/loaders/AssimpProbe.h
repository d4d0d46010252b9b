#pragma once
// The loader and writer cross-checks' view of a file through assimp: assimp
// runs in a probe program of its own (probe/assimp_probe.cpp), so that it
// stays out of the engine and the test binaries; this runs it on a file and
// reads what it prints. Without assimp at configure time there is no probe
// and the cross-checks skip.

#include "foundation/core/ulxTypes.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ulx::scene::test {

struct ProbeMesh
{
    std::string material;
    std::vector<std::array<f32, 6>> vertices;
    std::vector<std::vector<u32>> faces;
};

struct ProbeResult
{
    bool loaded = false;
    u32 meshes = 0, triangles = 0, vertices = 0, nodes = 0;
    std::vector<ProbeMesh> parts;
    // What the probe printed on standard error (assimp's refusal).
    std::string error;
};

inline bool probeBuilt()
{
#ifdef ULX_ASSIMP_PROBE
    return true;
#else
    return false;
#endif
}

// What assimp makes of the file at the path.
inline ProbeResult probeFile(const std::filesystem::path& path, bool triangulate = false)
{
    ProbeResult result;
#ifdef ULX_ASSIMP_PROBE
    const std::filesystem::path errors = path.string() + ".probe-errors";
    const std::string command = std::string("\"") + ULX_ASSIMP_PROBE + "\" " + (triangulate ? "--triangulate " : "") +
                                "\"" + path.string() + "\" 2> \"" + errors.string() + "\"";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        out.append(chunk, n);
    result.loaded = pclose(pipe) == 0;
    std::ifstream errorText(errors);
    result.error.assign(std::istreambuf_iterator<char>(errorText), std::istreambuf_iterator<char>());
    std::istringstream lines(out);
    std::string word;
    while (lines >> word) {
        if (word == "meshes") {
            lines >> result.meshes;
        } else if (word == "triangles") {
            lines >> result.triangles;
        } else if (word == "vertices") {
            lines >> result.vertices;
        } else if (word == "nodes") {
            lines >> result.nodes;
        } else if (word == "mesh") {
            std::string rest;
            std::getline(lines, rest);
            result.parts.emplace_back();
            const size_t at = rest.find(" material ");
            if (at != std::string::npos)
                result.parts.back().material = rest.substr(at + 10);
        } else if (word == "v" && !result.parts.empty()) {
            std::array<f32, 6> v{};
            for (f32& c : v)
                lines >> c;
            result.parts.back().vertices.push_back(v);
        } else if (word == "f" && !result.parts.empty()) {
            std::string rest;
            std::getline(lines, rest);
            std::istringstream indices(rest);
            std::vector<u32> face;
            u32 index;
            while (indices >> index)
                face.push_back(index);
            result.parts.back().faces.push_back(face);
        }
    }
#else
    (void)path;
    (void)triangulate;
#endif
    return result;
}

// Writes the bytes beside the test binary under the name and probes them.
inline ProbeResult probe(const std::vector<u8>& bytes, const std::string& fileName, bool triangulate = false)
{
#ifdef ULX_ASSIMP_PROBE
    const std::filesystem::path folder = std::filesystem::path(ULX_BINARY_DIR) / "loader_crosscheck";
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / fileName;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 std::streamsize(bytes.size()));
    return probeFile(path, triangulate);
#else
    (void)bytes;
    (void)fileName;
    (void)triangulate;
    return {};
#endif
}

} // namespace ulx::scene::test
