/*
 * Shows a one-button or three-button SDL box and turns the pressed button into the caller's
 * answer.
 */
#include "platform/window/CSdlMessageBoxes.h"

#include "platform/dialogs/CHeadlessMessageBoxes.h"

#include <SDL.h>

namespace ulx::os {

EMessageBoxAnswer CSdlMessageBoxes::showMessageBox(const char* title, const char* text, EMessageBoxButtons buttons,
                                                   EMessageBoxIcon icon)
{
    // Return and Escape both press the only button.
    SDL_MessageBoxButtonData ok[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, EMBA_OK, "OK"}};
    // Button ids are the answer values themselves, which lets `chosen` be cast at the end.
    SDL_MessageBoxButtonData retry[] = {{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, EMBA_CANCEL, "Cancel"},
                                        {0, EMBA_TRY_AGAIN, "Try Again"},
                                        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, EMBA_CONTINUE, "Continue"}};
    const bool three = buttons == EMBB_CANCEL_TRY_CONTINUE;
    SDL_MessageBoxData data{};
    data.flags = icon == EMBI_WARNING ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    data.title = title ? title : "";
    data.message = text ? text : "";
    data.numbuttons = three ? 3 : 1;
    data.buttons = three ? retry : ok;
    int chosen = -1;
    // SDL gives a negative id when the box is closed without a button, so that case takes the
    // headless answer too.
    if (SDL_ShowMessageBox(&data, &chosen) != 0 || chosen < 0) {
        CHeadlessMessageBoxes fallback;
        return fallback.showMessageBox(title, text, buttons, icon);
    }
    return static_cast<EMessageBoxAnswer>(chosen);
}

} // namespace ulx::os
