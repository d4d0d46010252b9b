// qbxpublish: appends a scene document and a settings trailer to a copy of
// a player executable, the way the authoring tool publishes a scene.

#include "player/SPublishedSettings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace ulx;

namespace {

// Printed by main both after a bad option and when a path is missing. The defaults in brackets are
// only text: the real ones come from setDefaults(), and the accepted names and ranges from the
// option chain in main, so a change there has to be repeated here.
const char usage[] =
    "usage: qbxpublish --player FILE --document FILE --output FILE [settings]\n"
    "settings (the player's defaults where not given):\n"
    "  --width N --height N      window size (640 x 480)\n"
    "  --driver N                0 null, 1 software, 2 Tessel, 3 Direct3D 8, 4 Direct3D 9, 5 OpenGL (4)\n"
    "  --color-bits N            colour bits (16)\n"
    "  --depth-bits N            depth-buffer bits (16)\n"
    "  --fullscreen --stencil --vsync --antialias\n"
    "  --loading-color AARRGGBB  loading-screen colour, hexadecimal (00000000)\n"
    "  --loading-text TEXT       loading-screen text, UTF-8, at most 254 bytes\n"
    "  --desktop-size            use the desktop resolution as window size\n"
    "  --vr                      render for the VR head-set\n";

// Appends the file to bytes in blocks of 64 KiB. It prints its own error, so the caller only has
// to stop. An empty file counts as read and gives an empty vector; after a failure bytes may hold
// the part read so far.
bool readWholeFile(const char* path, std::vector<char>& bytes)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "qbxpublish: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    bytes.clear();
    char buffer[1 << 16];
    size_t got = 0;
    // fread gives 0 both at the end of the file and on an error; the ferror test after the loop
    // tells them apart, and must come before fclose ends the stream.
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
        // The player's positions are signed 32-bit.
        if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
            std::fprintf(stderr, "qbxpublish: %s is too large\n", path);
            std::fclose(file);
            return false;
        }
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        std::fprintf(stderr, "qbxpublish: cannot read %s\n", path);
    return !failed;
}

// Takes the text only if the whole of it is a number within both limits, ends included: with 0 to
// 255 in base 10, "255" passes, while "256", "-1" and "16x" fail. A null or empty text fails and
// leaves value alone; a number out of range is still stored, so the result has to be checked
// before value is used.
bool parseNumber(const char* text, long minimum, long maximum, int base, long& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtol reports overflow through errno but does not reset it on success, so an old error
    // would make a good number fail.
    errno = 0;
    value = std::strtol(text, &end, base);
    return errno == 0 && *end == 0 && value >= minimum && value <= maximum;
}

bool writeOutput(const std::string& output, const std::vector<char>& player, const std::vector<char>& document,
                 const u8* trailer)
{
    // Written beside the target and renamed over it, so a failed run never
    // leaves half a program under the output name.
    const std::string temporary = output + ".qbxpublish-tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "qbxpublish: cannot create %s: %s\n", temporary.c_str(), std::strerror(errno));
        return false;
    }
    // The order fixes the layout that main records in the trailer: player from byte 0, then
    // document, then trailer as the last bytes. The first short write skips the rest.
    bool ok = std::fwrite(player.data(), 1, player.size(), file) == player.size() &&
              std::fwrite(document.data(), 1, document.size(), file) == document.size() &&
              std::fwrite(trailer, 1, SPublishedSettings::TRAILER_SIZE, file) ==
                  static_cast<size_t>(SPublishedSettings::TRAILER_SIZE);
    // The close comes first in the expression so that it also happens after a failed write.
    // Buffered bytes may reach the disk only here, so its result counts too.
    ok = (std::fclose(file) == 0) && ok;
    std::error_code error;
    if (ok) {
        namespace fs = std::filesystem;
        // The copy runs like the player it was made from.
        fs::permissions(temporary, fs::status(temporary).permissions() | fs::perms::owner_exec |
                                       fs::perms::group_exec | fs::perms::others_exec, error);
        if (!error)
            fs::rename(temporary, output, error);
    }
    // A failed permission change skips the rename and ends here as well. Only the temporary file
    // is removed; an earlier output stays as it was.
    if (!ok || error) {
        std::fprintf(stderr, "qbxpublish: cannot write %s\n", output.c_str());
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

// Returns 2 for a wrong command line, before any file is opened, and 1 when reading, the size
// check or writing fails.
int main(int argc, char** argv)
{
    SPublishedSettings settings;
    // Has to come before setDefaults(), whose values it would wipe; bytes that the later steps
    // leave alone stay zero.
    std::memset(static_cast<void*>(&settings), 0, sizeof(settings));
    settings.setDefaults();
    settings.magic = SPublishedSettings::VALID_MAGIC;

    const char* playerPath = nullptr;
    const char* documentPath = nullptr;
    const char* outputPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Only a look ahead, null after the last argument; i moves past it further down, once the
        // option is known to take a value.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long number = 0;
        bool takesValue = true;
        bool ok = true;
        if (option == "--player") {
            playerPath = value;
        } else if (option == "--document") {
            documentPath = value;
        } else if (option == "--output") {
            outputPath = value;
        } else if (option == "--width" || option == "--height") {
            ok = parseNumber(value, 0, INT32_MAX, 10, number);
            (option == "--width" ? settings.windowWidth : settings.windowHeight) = static_cast<s32>(number);
        } else if (option == "--driver") {
            ok = parseNumber(value, 0, 5, 10, number);
            settings.driverType = static_cast<s8>(number);
        } else if (option == "--color-bits" || option == "--depth-bits") {
            ok = parseNumber(value, 0, 255, 10, number);
            (option == "--color-bits" ? settings.colorBits : settings.depthBits) = static_cast<u8>(number);
        } else if (option == "--loading-color") {
            ok = parseNumber(value, 0, 0xFFFFFFFFL, 16, number);
            settings.loadingColor = static_cast<u32>(number);
        } else if (option == "--loading-text") {
            // One byte of the field stays for the terminating zero.
            ok = value && std::strlen(value) < sizeof(settings.loadingText);
            if (ok) {
                // Clears what an earlier --loading-text left: "Loading" followed by "Go" must not
                // keep "ading" behind the new text.
                std::memset(settings.loadingText, 0, sizeof(settings.loadingText));
                std::memcpy(settings.loadingText, value, std::strlen(value));
            }
        } else {
            takesValue = false;
            if (option == "--fullscreen")
                settings.fullscreen = 1;
            else if (option == "--stencil")
                settings.stencilBuffer = 1;
            else if (option == "--vsync")
                settings.verticalSync = 1;
            else if (option == "--antialias")
                settings.antialiasing = 1;
            else if (option == "--desktop-size")
                settings.flags |= SPublishedSettings::FLAG_DESKTOP_RESOLUTION;
            else if (option == "--vr")
                settings.flags |= SPublishedSettings::FLAG_VR;
            else
                ok = false;
        }
        // The second test catches a path option given last, whose branch leaves ok true.
        if (!ok || (takesValue && !value)) {
            std::fprintf(stderr, "qbxpublish: bad option or value: %s\n%s", option.c_str(), usage);
            return 2;
        }
        if (takesValue)
            ++i;
    }
    if (!playerPath || !documentPath || !outputPath) {
        std::fputs(usage, stderr);
        return 2;
    }

    std::vector<char> player;
    std::vector<char> document;
    if (!readWholeFile(playerPath, player) || !readWholeFile(documentPath, document))
        return 1;
    // Each file passed this limit alone, but two of 1.5 GB together do not. The check also keeps
    // the casts below from losing bits.
    if (player.size() + document.size() + SPublishedSettings::TRAILER_SIZE > static_cast<size_t>(INT32_MAX)) {
        std::fputs("qbxpublish: the published program would be too large\n", stderr);
        return 1;
    }
    // The document starts where the player ends: a player of 1000 bytes and a document of 200 give
    // offset 1000 and size 200, with the trailer at 1200.
    settings.documentOffset = static_cast<u32>(player.size());
    settings.documentSize = static_cast<u32>(document.size());

    u8 trailer[SPublishedSettings::TRAILER_SIZE];
    // Has to follow the last change to settings, since only the encoded bytes are written.
    settings.encode(trailer);
    return writeOutput(outputPath, player, document, trailer) ? 0 : 1;
}
