#pragma once
// The logger the first engine creates and every engine shares.

#include "sound/ILogger.h"

namespace sv_internal {

class CLogger : public sonavert::ILogger
{
public:
    int getLevel() override;
    void setLevel(int level) override;
    void logDetail(const char* text, const char* detail, int level, bool lineEnd) override;
    void log(const char* text, int level, bool lineEnd) override;

private:
    int threshold = 0;
};

} // namespace sv_internal
