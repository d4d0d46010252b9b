/*
 * Picks the PCM backend for the process: an installed one wins, otherwise the choice made once
 * from the environment, with SDL 2 as the fallback.
 */
#include "platform/audio/CWavFilePcmBackend.h"
#include "platform/audio/IPcmOutput.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace ulx {
namespace os {

namespace {

IPcmBackend* installedBackend = nullptr;

// What ULX_PCM_OUTPUT asks for, read at the first use.
IPcmBackend& environmentBackend()
{
    static std::unique_ptr<IPcmBackend> chosen = [] {
        const char* value = std::getenv("ULX_PCM_OUTPUT");
        std::unique_ptr<IPcmBackend> backend;
        // The rest after the four characters is the path prefix, so "wav:out/a" gives "out/a".
        if (value && std::strncmp(value, "wav:", 4) == 0)
            backend = std::make_unique<CWavFilePcmBackend>(value + 4);
        return backend;
    }();
    return chosen ? *chosen : sdlPcmBackend();
}

} // namespace

IPcmBackend& pcmBackend()
{
    return installedBackend ? *installedBackend : environmentBackend();
}

IPcmBackend* setPcmBackend(IPcmBackend* backend)
{
    // Null when nothing was installed, so passing the result back restores the earlier state.
    IPcmBackend* previous = installedBackend;
    installedBackend = backend;
    return previous;
}

} // namespace os
} // namespace ulx
