/*
 * Locks and unlocks a recursive mutex; each enter needs a leave on the same thread.
 */
#include "sound/CWin32CriticalSection.h"

namespace sv_internal {

void CWin32CriticalSection::enter()
{
    mutex.lock();
}

void CWin32CriticalSection::leave()
{
    mutex.unlock();
}

ICriticalSection* createCriticalSection()
{
    return new CWin32CriticalSection();
}

} // namespace sv_internal
