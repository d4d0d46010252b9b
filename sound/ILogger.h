#pragma once
// The sound library's process-wide logger. Messages below the level
// threshold are dropped; the rest go to the debugger and/or the console
// output, whichever is switched on.

#include "sound/IRefCounted.h"

namespace sonavert {

class ILogger : public virtual IRefCounted
{
public:
    virtual int getLevel() = 0;
    virtual void setLevel(int level) = 0;

    // text + ": " + detail; a null detail leaves the ": ".
    virtual void logDetail(const char* text, const char* detail, int level, bool lineEnd) = 0;

    virtual void log(const char* text, int level, bool lineEnd) = 0;
};

} // namespace sonavert
