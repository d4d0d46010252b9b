#pragma once
// The lock an engine shares with its sounds and its update thread.
// Re-entrant on the thread that holds it.

#include "sound/IRefCounted.h"

namespace sv_internal {

class ICriticalSection : public virtual sonavert::IRefCounted
{
public:
    virtual void enter() = 0;
    virtual void leave() = 0;
};

// A new lock with one reference for the caller.
ICriticalSection* createCriticalSection();

} // namespace sv_internal
