// The programs' entry: the command line's four options and one player run.

#include "player/CPlayer.h"

#include <cstring>

using namespace ulx;

SPlayerOptions parsePlayerCommandLine(int argc, const char* const* argv)
{
    SPlayerOptions options;
    static const char scriptPrefix[] = "-script:";
    const size_t prefixLength = sizeof(scriptPrefix) - 1;
    for (int i = 1; i < argc && argv; ++i) {
        // The arguments arrive as bytes: their narrowing keeps them as they are.
        const char* argument = argv[i];
        if (!argument)
            continue;
        if (std::strcmp(argument, "-debug") == 0)
            options.debug = true;
        else if (std::strcmp(argument, "-windowed") == 0)
            options.windowed = true;
        else if (std::strcmp(argument, "-oculusrift") == 0)
            options.vr = true;
        else if (std::strncmp(argument, scriptPrefix, prefixLength) == 0)
            options.scriptPath = argument + prefixLength;
    }
    return options;
}

int runPlayer(int argc, const char* const* argv)
{
    const SPlayerOptions options = parsePlayerCommandLine(argc, argv);
    CPlayer player(options.debug, options.windowed, options.vr,
                   options.scriptPath.empty() ? nullptr : options.scriptPath.c_str());
    player.run();
    return 0;
}
