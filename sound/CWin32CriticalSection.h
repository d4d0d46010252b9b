#pragma once
// The engine lock over a recursive mutex, re-entrant as a Win32 critical
// section is.

#include "sound/ICriticalSection.h"

#include <mutex>

namespace sv_internal {

class CWin32CriticalSection : public ICriticalSection
{
public:
    void enter() override;
    void leave() override;

private:
    std::recursive_mutex mutex;
};

} // namespace sv_internal
