#pragma once
// A clipboard that lives inside the process: what one part of the program
// copies, another can paste. Nothing reaches the desktop.

#include "platform/os/IClipboard.h"

#include <string>

namespace ulx {
namespace os {

class CInProcessClipboard : public IClipboard
{
public:
    bool setText(const char* text) override;
    const char* text() override;

private:
    std::string contents;
    bool hasText = false;
};

} // namespace os
} // namespace ulx
