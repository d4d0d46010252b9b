/*
 * Forks a child to run the task and polls it about every millisecond until it ends or the deadline
 * passes, turning its exit status into the caller's true or false.
 */
#include "platform/process/ulxIsolatedRun.h"

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ulx {
namespace os {

bool runIsolated(int (*task)(void* context), void* context, uint32_t timeLimitMs)
{
    if (!task)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // What a failing task prints is not the program's output.
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        // _exit skips the exit handlers and the stdio buffers copied from the parent, whose
        // pending text would otherwise be written twice. Nonzero results become 1 because an exit
        // status keeps only 8 bits: 256 would read as 0.
        _exit(task(context) == 0 ? 0 : 1);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0)
            return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            // Collects the killed child, which would otherwise stay behind as a zombie.
            waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace os
} // namespace ulx
