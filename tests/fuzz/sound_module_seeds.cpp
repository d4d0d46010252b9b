// Writes the seed modules of the sound_module fuzz target into OUT: each
// format of the test support's generator, with and without a jump back.
// Built by hand (see sound_module.cmake); not part of the build.
#include "tests/support/sound/TrackerModules.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    using namespace sonavert::test;
    for (ETrackerFormat format : {ETrackerFormat::MOD, ETrackerFormat::XM, ETrackerFormat::S3M, ETrackerFormat::IT})
        for (int jumpRow : {-1, 5}) {
            const STrackerSong song{format, 3, 150, jumpRow};
            const auto bytes = writeTrackerModule(song);
            const std::string name = std::string(argv[1]) + "/generated" + (jumpRow < 0 ? "" : "_jump") +
                                     trackerExtension(format);
            std::FILE* out = std::fopen(name.c_str(), "wb");
            if (!out)
                return 1;
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
    return 0;
}
