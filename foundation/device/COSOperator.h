#pragma once
// The OS operator over the platform's clipboard and system facts.

#include "foundation/device/IOSOperator.h"

namespace ulx {

class COSOperator : public IOSOperator
{
public:
    explicit COSOperator(const core::stringw& versionText);

    const core::stringw& osVersionText() const override;
    void copyToClipboard(const char* text) override;
    const char* clipboardText() override;
    bool processorSpeedMHz(u32* mhz) override;
    bool systemMemory(u32* totalKB, u32* availableKB) override;

private:
    core::stringw VersionText;
    // What clipboardText answered last: the clipboard's own text may change
    // or go away under the caller.
    core::stringc PastedText;
};

} // namespace ulx
