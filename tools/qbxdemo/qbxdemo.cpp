// qbxdemo: writes the demo scene document to the file named on its command
// line; the build publishes it onto a copy of the player.

#include "tools/qbxdemo/DemoDocument.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: qbxdemo OUTPUT\n", stderr);
        return 2;
    }
    const std::vector<ulx::u8> bytes = ulx::demo::writeDemoDocument();
    if (bytes.empty()) {
        std::fputs("qbxdemo: could not make the demo scene\n", stderr);
        return 1;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::fprintf(stderr, "qbxdemo: cannot create %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "qbxdemo: cannot write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
