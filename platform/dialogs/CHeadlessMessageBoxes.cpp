/*
 * Writes each box as one line of text and picks the answer from the button set alone, so nothing
 * here waits for input. Callers reach it through messageBoxes(), which uses the static headless
 * instance while installedBoxes is null. The value setMessageBoxes returns can therefore be handed
 * back to it later to restore the earlier state, null included.
 */
#include "platform/dialogs/CHeadlessMessageBoxes.h"

namespace ulx {
namespace os {

namespace {

CHeadlessMessageBoxes headlessBoxes;
IMessageBoxes* installedBoxes = nullptr;

const char* answerName(EMessageBoxAnswer answer)
{
    switch (answer) {
    case EMBA_OK: return "OK";
    case EMBA_CANCEL: return "Cancel";
    case EMBA_TRY_AGAIN: return "Try Again";
    case EMBA_CONTINUE: return "Continue";
    }
    return "?";
}

} // namespace

IMessageBoxes& messageBoxes()
{
    return installedBoxes ? *installedBoxes : headlessBoxes;
}

IMessageBoxes* setMessageBoxes(IMessageBoxes* boxes)
{
    IMessageBoxes* previous = installedBoxes;
    installedBoxes = boxes;
    return previous;
}

CHeadlessMessageBoxes::CHeadlessMessageBoxes(std::FILE* out) : out(out)
{
}

EMessageBoxAnswer CHeadlessMessageBoxes::fixedAnswer(EMessageBoxButtons buttons)
{
    return buttons == EMBB_CANCEL_TRY_CONTINUE ? EMBA_CONTINUE : EMBA_OK;
}

EMessageBoxAnswer CHeadlessMessageBoxes::showMessageBox(const char* title, const char* text,
                                                        EMessageBoxButtons buttons, EMessageBoxIcon icon)
{
    const EMessageBoxAnswer answer = fixedAnswer(buttons);
    // Looked up at each call, so the static instance needs nothing from stderr when it is
    // constructed.
    std::FILE* stream = out ? out : stderr;
    // Texts are printed verbatim, never used as a format.
    std::fputs(icon == EMBI_WARNING ? "[message box, warning] " : "[message box] ", stream);
    if (title && title[0]) {
        std::fputs(title, stream);
        std::fputs(": ", stream);
    }
    std::fputs(text ? text : "", stream);
    std::fputs("\n[answered: ", stream);
    std::fputs(answerName(answer), stream);
    std::fputs("]\n", stream);
    // Flushed so the line is out even if the program stops right afterwards.
    std::fflush(stream);
    return answer;
}

} // namespace os
} // namespace ulx
