#pragma once
// What the player asks of the operating system about its own process: where
// its executable lies, where temporary files go, and running a command line.
// One implementation serves the process at a time; tests install their own.

#include <string>

namespace ulx {
namespace os {

class IProcessServices
{
public:
    virtual ~IProcessServices() = default;

    // UTF-8 path of the running executable; empty when it cannot be found.
    virtual std::string executablePath() = 0;

    // The folder for temporary files, ending in a separator, so that a file
    // name can be appended directly. Empty when there is none.
    virtual std::string temporaryFolder() = 0;

    // Runs the command line through the system's command processor and waits
    // for it. Returns the command's exit status, or -1 when it could not be
    // started or did not exit normally.
    virtual int runCommand(const char* commandLine) = 0;
};

// The services in use: the host's unless a replacement is installed. Main
// thread only.
IProcessServices& processServices();

// Installs a replacement (not owned; null restores the host's). Returns the
// one installed before, null for the host's.
IProcessServices* setProcessServices(IProcessServices* services);

} // namespace os
} // namespace ulx
