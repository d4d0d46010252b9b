#pragma once
// The desktop's clipboard through SDL, installed in place of the in-process
// one when the SDL window system starts.

#include "platform/os/IClipboard.h"

#include <string>

namespace ulx::os {

class CSdlClipboard : public IClipboard
{
public:
    bool setText(const char* text) override;
    const char* text() override;

private:
    // SDL hands out a copy that must be freed; this one lives until the next read.
    std::string lastRead;
};

} // namespace ulx::os
