// Reads the trailer of its own executable like the player does and writes
// the settings found and the embedded document's bytes to the file named on
// its command line: one "name=value" line per field, then the document as
// hexadecimal, read once through each of two "archive" windows.

#include "player/CPlayer.h"

#include <cstdio>
#include <string>

namespace {

std::string documentHex(ulx::io::IReadFile* file)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    unsigned char chunk[1000];
    for (;;) {
        const ulx::s32 n = file->read(chunk, sizeof(chunk));
        if (n <= 0)
            break;
        for (ulx::s32 i = 0; i < n; ++i) {
            out += hex[chunk[i] >> 4];
            out += hex[chunk[i] & 15];
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    CPlayer player;
    player.readPublishedSettings();
    const SPublishedSettings& s = player.settings;
    std::fprintf(out, "valid=%d\nwidth=%d\nheight=%d\nfullscreen=%u\ndriver=%d\nstencil=%u\nvsync=%u\n",
                 s.isValid() ? 1 : 0, s.windowWidth, s.windowHeight, s.fullscreen, s.driverType, s.stencilBuffer,
                 s.verticalSync);
    std::fprintf(out, "depth=%u\ncolor=%u\nantialias=%u\nloadingColor=%08x\nflags=%u\n", s.depthBits, s.colorBits,
                 s.antialiasing, s.loadingColor, s.flags);
    std::fputs("text=", out);
    std::fputs(s.loadingScreenText().c_str(), out);
    std::fputs("\n", out);
    for (int window = 0; window < 2; ++window) {
        ulx::io::IReadFile* document = player.openEmbeddedDocument();
        std::fprintf(out, "document=%s %s\n", document ? document->fileName() : "-",
                     document ? documentHex(document).c_str() : "-");
        if (document)
            document->releaseReference();
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
