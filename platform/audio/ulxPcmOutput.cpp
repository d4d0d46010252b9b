#include "platform/audio/IPcmOutput.h"

namespace ulx {
namespace os {

namespace {
IPcmBackend* installedBackend = nullptr;
} // namespace

IPcmBackend& pcmBackend()
{
    return installedBackend ? *installedBackend : sdlPcmBackend();
}

IPcmBackend* setPcmBackend(IPcmBackend* backend)
{
    IPcmBackend* previous = installedBackend;
    installedBackend = backend;
    return previous;
}

} // namespace os
} // namespace ulx
