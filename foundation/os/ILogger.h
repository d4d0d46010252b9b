#pragma once
// The process-wide message sink of the engine and the player.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxTypes.h"

namespace ulx {

// A higher minimum level silences more; ELL_NONE silences everything.
enum ELogLevel : s32 {
    ELL_INFORMATION = 0,
    ELL_WARNING = 1,
    ELL_ERROR = 2,
    ELL_NONE = 3
};

class ILogger : public virtual IReferenceCounted
{
public:
    // Messages below this level are dropped.
    virtual ELogLevel logLevel() const = 0;
    virtual void setLogLevel(ELogLevel level) = 0;

    // Wide text is narrowed to the low byte of each unit before it is logged.
    virtual void log(const wchar* text, ELogLevel level = ELL_INFORMATION) = 0;
    // Logs "text: hint".
    virtual void log(const wchar* text, const wchar* hint, ELogLevel level = ELL_INFORMATION) = 0;
    // Logs "text: hint".
    virtual void log(const char* text, const char* hint, ELogLevel level = ELL_INFORMATION) = 0;
    virtual void log(const char* text, ELogLevel level = ELL_INFORMATION) = 0;
};

} // namespace ulx
