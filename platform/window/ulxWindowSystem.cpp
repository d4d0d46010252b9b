/*
 * Hands out the process's window system and lets another be put in its place. An installed one
 * wins; otherwise a default is made on the first request and kept for later ones. Making the SDL
 * default also offers its clipboard and message boxes, putting back whatever was set before.
 */
#include "platform/window/IWindowSystem.h"

#include "platform/window/CHeadlessWindowSystem.h"
#include "platform/window/CSdlClipboard.h"
#include "platform/window/CSdlMessageBoxes.h"
#include "platform/window/CSdlWindowSystem.h"

#include <SDL.h>

#include <cstring>
#include <memory>

namespace ulx::os {

namespace {

IWindowSystem* installed = nullptr;
// Owned here, and kept while a replacement is installed, so removing that one brings back the same
// default.
std::unique_ptr<IWindowSystem> fallback;
CSdlMessageBoxes sdlBoxes;
CSdlClipboard sdlClipboard;

} // namespace

IWindowSystem& windowSystem()
{
    if (installed)
        return *installed;
    if (!fallback) {
        if (CSdlWindowSystem* sdl = CSdlWindowSystem::create()) {
            fallback.reset(sdl);
            // The desktop's clipboard, unless another one was installed.
            if (IClipboard* before = setClipboard(&sdlClipboard))
                setClipboard(before);
            // A desktop shows real boxes; the offscreen display cannot.
            const char* driver = SDL_GetCurrentVideoDriver();
            if (driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) {
                // Boxes someone installed stay.
                if (IMessageBoxes* before = setMessageBoxes(&sdlBoxes))
                    setMessageBoxes(before);
            }
        } else {
            fallback = std::make_unique<CHeadlessWindowSystem>();
        }
    }
    return *fallback;
}

IWindowSystem* setWindowSystem(IWindowSystem* system)
{
    IWindowSystem* before = installed;
    // Only the pointer is stored, so the system must outlive its installation.
    installed = system;
    return before;
}

} // namespace ulx::os
