/*
 * Answers questions about the running process from the host: it reads the /proc/self/exe link for
 * the program's path, tests TMPDIR and then /tmp for a temporary folder, and spawns /bin/sh for a
 * command line. Callers reach it through processServices(), which gives the installed replacement
 * or else the one host object of this process. Failures come back as an empty string or -1, so no
 * caller has to catch anything for them.
 */
#include "platform/process/CHostProcessServices.h"

#include "foundation/os/ulxOs.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace ulx {
namespace os {

namespace {

CHostProcessServices hostServices;
// Not owned: whoever installs an object keeps it alive until another one, or null, takes its
// place. While this is null, hostServices answers.
IProcessServices* installedServices = nullptr;

bool isFolder(const std::string& path)
{
    // stat follows symbolic links, so a link to a folder counts as a folder; a path that is
    // missing or cannot be reached does not.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

IProcessServices& processServices()
{
    return installedServices ? *installedServices : hostServices;
}

IProcessServices* setProcessServices(IProcessServices* services)
{
    IProcessServices* previous = installedServices;
    installedServices = services;
    return previous;
}

std::string CHostProcessServices::executablePath()
{
    // The link's target may be longer than any fixed buffer: grow until it fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            logMessageWithHint("Could not find the path of the running program", std::strerror(errno), ELL_ERROR);
            return std::string();
        }
        // readlink adds no terminating zero and cuts a long target without an error, so a length
        // equal to the buffer's may mean a cut path. Only a shorter one is taken: 256 bytes in the
        // first buffer lead to another try with 512.
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        // Ends the doubling at 1 MiB and gives up with the empty path.
        if (buffer.size() >= (1u << 20))
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string CHostProcessServices::temporaryFolder()
{
    // The order the usual Unix tools follow; an unusable TMPDIR is skipped.
    std::string folder;
    const char* fromEnvironment = std::getenv("TMPDIR");
    if (fromEnvironment && fromEnvironment[0] == '/' && isFolder(fromEnvironment))
        folder = fromEnvironment;
    else if (isFolder("/tmp"))
        folder = "/tmp";
    else
        return std::string();
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

int CHostProcessServices::runCommand(const char* commandLine)
{
    if (!commandLine) {
        logMessage("Could not run a command: no command line given", ELL_ERROR);
        return -1;
    }
    // The command line is handed to the shell as one argument and never
    // parsed here; what it runs is up to the shell, as with system().
    char shell[] = "/bin/sh";
    char option[] = "-c";
    // argv takes writable strings, so the text is copied, with its terminating zero, into a buffer
    // that lives past the spawn.
    std::vector<char> command(commandLine, commandLine + std::strlen(commandLine) + 1);
    char* const argv[] = {shell, option, command.data(), nullptr};

    pid_t child = 0;
    const int started = posix_spawn(&child, shell, nullptr, nullptr, argv, environ);
    // posix_spawn returns its error number instead of setting errno.
    if (started != 0) {
        logMessageWithHint("Could not run command", std::strerror(started), ELL_ERROR);
        return -1;
    }
    int status = 0;
    for (;;) {
        const pid_t waited = waitpid(child, &status, 0);
        if (waited == child)
            break;
        // A signal can interrupt the wait while the command still runs; EINTR therefore only means
        // waiting again.
        if (waited < 0 && errno != EINTR) {
            logMessageWithHint("Could not wait for command", std::strerror(errno), ELL_ERROR);
            return -1;
        }
    }
    // A command that ends with "exit 3" gives 3; one killed by a signal has no exit status and
    // gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace os
} // namespace ulx
