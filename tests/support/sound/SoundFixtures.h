#pragma once
// The sound files of tests/fixtures/sound/make.sh, made with ffmpeg and sox
// on first use into the program's build folder (ULX_BINARY_DIR; tests and
// the benchmark define ULX_SOURCE_DIR as well). Programs running at once
// take turns through a lock file; a set an older script made is not taken,
// as the folder's number goes up whenever make.sh makes more files.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sonavert::test {

// The folder of the files, or "" when they could not be made.
inline const std::string& soundFixturesDir()
{
    static const std::string dir = [] {
        const std::string d = std::string(ULX_BINARY_DIR) + "/sound_fixtures-3";
        const std::string command = "flock '" + d + ".lock' sh -c 'test -e \"" + d + "/done\" || (sh \"" +
                                    std::string(ULX_SOURCE_DIR) + "/tests/fixtures/sound/make.sh\" \"" + d +
                                    "\" && touch \"" + d + "/done\")' > /dev/null 2>&1";
        return std::system(command.c_str()) == 0 ? d : std::string();
    }();
    return dir;
}

inline std::string soundFixture(const std::string& name)
{
    return soundFixturesDir() + "/" + name;
}

inline std::vector<unsigned char> readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace sonavert::test
