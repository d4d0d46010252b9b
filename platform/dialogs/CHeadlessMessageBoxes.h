#pragma once
// Message boxes without a screen: the box is written to standard error and
// answered at once with the button that lets the program go on (OK, or
// Continue), so a question that offers to ask again can never loop.

#include "platform/dialogs/IMessageBoxes.h"

#include <cstdio>

namespace ulx {
namespace os {

class CHeadlessMessageBoxes : public IMessageBoxes
{
public:
    // Writes to `out`, standard error when null.
    explicit CHeadlessMessageBoxes(std::FILE* out = nullptr);

    EMessageBoxAnswer showMessageBox(const char* title, const char* text,
                                     EMessageBoxButtons buttons, EMessageBoxIcon icon) override;

    // The answer given for a set of buttons.
    static EMessageBoxAnswer fixedAnswer(EMessageBoxButtons buttons);

private:
    std::FILE* out;
};

} // namespace os
} // namespace ulx
