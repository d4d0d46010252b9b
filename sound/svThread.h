#pragma once
// The threads of the sound library: each engine's update thread runs an
// IThread until the engine asks it to stop.

#include <thread>

namespace sv_internal {

struct SThreadStartRecord;

class IThread
{
public:
    // On the new thread. The record belongs to the thread entry, which frees
    // it when run returns.
    virtual void run(SThreadStartRecord* record) = 0;

protected:
    // Objects are deleted through their own ownership base, never this one.
    ~IThread() = default;
};

struct SThreadStartRecord
{
    IThread* thread = nullptr;
    int argument = 0;
    // The platform priority chosen for the thread. Raising a thread's
    // priority needs privileges here, so the thread itself keeps the default
    // and the choice is only recorded.
    int priority = 0;
};

// Priority level 0..4 to the platform's priority -2..2; other levels give 0
// (normal).
int toWin32ThreadPriority(int level);

// Starts a thread that runs thread->run with a new start record. With a
// join handle (which must not hold a thread yet) the thread is handed over
// for joining, otherwise it runs detached. False when no thread could be
// started; the record is freed then.
bool startThread(IThread* thread, int argument, int priorityLevel, std::thread* joinHandle = nullptr);

// The new thread's first step: runs the thread object, frees the record.
unsigned threadEntry(SThreadStartRecord* record);

} // namespace sv_internal
