/*
 * Starts threads through a heap-allocated record that carries the object and its argument across.
 * Once the std::thread exists, the record belongs to threadEntry; if its construction throws,
 * startThread still owns the record and frees it.
 */
#include "sound/svThread.h"

#include <system_error>

namespace sv_internal {

int toWin32ThreadPriority(int level)
{
    switch (level) {
    case 0:
        return -2;
    case 1:
        return -1;
    case 2:
        return 0;
    case 3:
        return 1;
    case 4:
        return 2;
    default:
        return 0;
    }
}

bool startThread(IThread* thread, int argument, int priorityLevel, std::thread* joinHandle)
{
    // Move-assigning over a joinable std::thread terminates the process, so a handle in use is
    // refused before anything is allocated.
    if (!thread || (joinHandle && joinHandle->joinable()))
        return false;
    auto* record = new SThreadStartRecord();
    record->thread = thread;
    record->argument = argument;
    // No platform of the 9x family here: the priority is always set.
    record->priority = toWin32ThreadPriority(priorityLevel);
    try {
        std::thread started(threadEntry, record);
        if (joinHandle)
            *joinHandle = std::move(started);
        else
            started.detach();
    } catch (const std::system_error&) {
        delete record;
        return false;
    }
    return true;
}

unsigned threadEntry(SThreadStartRecord* record)
{
    record->thread->run(record);
    delete record;
    return 0;
}

} // namespace sv_internal
