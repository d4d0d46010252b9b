#pragma once
// Services of the operating system the engine and the GUI ask for: the
// version text, the clipboard, the processor speed and the memory. The device
// creates one and hands it out. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxString.h"
#include "foundation/core/ulxTypes.h"

namespace ulx {

class IOSOperator : public virtual IReferenceCounted
{
public:
    // The system's version text, as the device built it.
    virtual const core::stringw& osVersionText() const = 0;

    // Puts the text on the clipboard as plain text; an empty or null text
    // leaves the clipboard unchanged.
    virtual void copyToClipboard(const char* text) = 0;

    // The clipboard's plain text, or null when there is none. The text is
    // the operator's own copy, valid until the next call or its destruction.
    virtual const char* clipboardText() = 0;

    // The first processor's speed; false when the system does not say. The
    // out location may be null.
    virtual bool processorSpeedMHz(u32* mhz) = 0;

    // Physical memory in KB, each out location may be null; false when the
    // system does not say.
    virtual bool systemMemory(u32* totalKB, u32* availableKB) = 0;
};

} // namespace ulx
