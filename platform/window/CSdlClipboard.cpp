/*
 * Moves text to and from SDL's clipboard: a null text is stored as empty, and reading an empty
 * clipboard gives null.
 */
#include "platform/window/CSdlClipboard.h"

#include <SDL.h>

namespace ulx::os {

bool CSdlClipboard::setText(const char* text) { return SDL_SetClipboardText(text ? text : "") == 0; }

const char* CSdlClipboard::text()
{
    if (!SDL_HasClipboardText())
        return nullptr;
    char* copy = SDL_GetClipboardText();
    if (!copy)
        return nullptr;
    lastRead = copy;
    SDL_free(copy);
    return lastRead.c_str();
}

} // namespace ulx::os
