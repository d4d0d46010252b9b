#pragma once
// Message boxes on the desktop through SDL. Where SDL cannot show one (no
// display), the headless boxes answer instead, so a box never blocks a run
// without a screen.

#include "platform/dialogs/IMessageBoxes.h"

namespace ulx::os {

class CSdlMessageBoxes : public IMessageBoxes
{
public:
    EMessageBoxAnswer showMessageBox(const char* title, const char* text, EMessageBoxButtons buttons,
                                     EMessageBoxIcon icon) override;
};

} // namespace ulx::os
