/*
 * Keeps copied text in process memory and routes clipboard() to the installed replacement, or to
 * this store when there is none.
 */
#include "platform/os/CInProcessClipboard.h"

namespace ulx {
namespace os {

namespace {

CInProcessClipboard inProcessClipboard;
IClipboard* installedClipboard = nullptr;

} // namespace

IClipboard& clipboard()
{
    return installedClipboard ? *installedClipboard : inProcessClipboard;
}

IClipboard* setClipboard(IClipboard* replacement)
{
    IClipboard* previous = installedClipboard;
    installedClipboard = replacement;
    return previous;
}

bool CInProcessClipboard::setText(const char* text)
{
    if (!text)
        return false;
    contents.assign(text);
    hasText = true;
    return true;
}

const char* CInProcessClipboard::text()
{
    // Text that was set but is empty still comes back as an empty string, not null.
    return hasText ? contents.c_str() : nullptr;
}

} // namespace os
} // namespace ulx
