/*
 * Passes clipboard and hardware queries on to the os functions, adding null checks, a private copy
 * of pasted text and a clamp to 32 bits.
 */
#include "foundation/device/COSOperator.h"

#include "platform/os/IClipboard.h"
#include "platform/os/ulxSystemInfo.h"

namespace ulx {

namespace {

u32 clampedKB(u64 kb)
{
    return kb > UINT32_MAX ? UINT32_MAX : static_cast<u32>(kb);
}

} // namespace

COSOperator::COSOperator(const core::stringw& versionText) : VersionText(versionText)
{
    setDebugName("COSOperator");
}

const core::stringw& COSOperator::osVersionText() const
{
    return VersionText;
}

void COSOperator::copyToClipboard(const char* text)
{
    // Empty text is ignored like null, so this call cannot be used to clear the clipboard.
    if (!text || !*text)
        return;
    os::clipboard().setText(text);
}

const char* COSOperator::clipboardText()
{
    const char* text = os::clipboard().text();
    if (!text)
        return nullptr;
    // Replaces the earlier copy, so a pointer returned by a previous call is no longer valid.
    PastedText = text;
    return PastedText.c_str();
}

bool COSOperator::processorSpeedMHz(u32* mhz)
{
    u32 speed = 0;
    if (!os::processorSpeedMHz(speed))
        return false;
    if (mhz)
        *mhz = speed;
    return true;
}

bool COSOperator::systemMemory(u32* totalKB, u32* availableKB)
{
    u64 total = 0, available = 0;
    if (!os::systemMemoryKB(total, available))
        return false;
    // Either output may be null, and neither is written when the query fails.
    if (totalKB)
        *totalKB = clampedKB(total);
    if (availableKB)
        *availableKB = clampedKB(available);
    return true;
}

} // namespace ulx
