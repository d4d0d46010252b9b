#pragma once
// The clipboard as the OS operator uses it: plain 8-bit text. One clipboard
// serves the process at a time; the window layer installs the desktop's in
// place of the in-process one. Main thread only.

namespace ulx {
namespace os {

class IClipboard
{
public:
    virtual ~IClipboard() = default;

    // Replaces the contents with a copy of the text (zero-terminated).
    // False when the clipboard could not be had; it is then unchanged.
    virtual bool setText(const char* text) = 0;

    // The plain text held, or null when there is none or the clipboard could
    // not be had. The text belongs to the clipboard and stays valid only
    // until the clipboard changes.
    virtual const char* text() = 0;
};

// The clipboard in use: the installed one, else the in-process one.
IClipboard& clipboard();

// Installs a replacement (not owned; null restores the in-process one).
// Returns the one installed before, null for the in-process one.
IClipboard* setClipboard(IClipboard* replacement);

} // namespace os
} // namespace ulx
