// The player as the device's event receiver, and the debug console.

#include "player/CPlayer.h"

#include "foundation/device/OstriluxDevice.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIListBox.h"
#include "player/COculusRiftSupport.h"
#include "player/IScriptEngine.h"
#include "scene/device/SDeviceCreationRecord.h"

#include <algorithm>
#include <climits>

using namespace ulx;

namespace {

constexpr s32 KEY_ESCAPE = 27;
constexpr s32 KEY_F11 = 122;
// The console's most lines, and how far back a repeated line is dropped.
constexpr u32 CONSOLE_LINES = 31;
constexpr u32 DUPLICATE_WINDOW = 10;

bool sameText(const wchar* a, const wchar* b)
{
    if (!a || !b)
        return false;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

s32 toSigned(u32 value) { return static_cast<s32>(std::min<u32>(value, INT32_MAX)); }

} // namespace

bool CPlayer::handleEvent(const SEngineEvent& event)
{
    // 1. Consumed even without a console: the engine's log never reaches the
    // debugger output while the player lives.
    if (event.kind == EEK_LOG_TEXT) {
        const core::stringw text(event.log.text ? event.log.text : "");
        printToConsole(text.c_str(), false);
        return true;
    }

    // 2. Pressed or released alike.
    if (closeOnEscape && event.kind == EEK_KEY && event.key.keyCode == KEY_ESCAPE) {
        if (device)
            device->closeDevice();
        return true;
    }

    // 3. Not consumed.
    if (vrEnabled && vrSupport && event.kind == EEK_KEY && !event.key.pressed && event.key.keyCode == KEY_F11)
        vrSupport->toggleDistortion();

    // 4., 5. Nothing here consumes the event.
    if (scriptEngine && event.kind == EEK_KEY) {
        const core::stringc& handler = event.key.pressed ? keyDownHandler : keyUpHandler;
        if (!handler.empty())
            scriptEngine->callFunction(handler.c_str(), event.key.keyCode);
    }
    if (scriptEngine && event.kind == EEK_MOUSE) {
        const s32 kind = event.mouse.mouseKind;
        if (!mouseUpHandler.empty() && kind >= EMK_LEFT_RELEASED && kind <= EMK_MIDDLE_RELEASED)
            scriptEngine->callFunction(mouseUpHandler.c_str(), kind - EMK_LEFT_RELEASED);
        else if (!mouseDownHandler.empty() && kind >= EMK_LEFT_PRESSED && kind <= EMK_MIDDLE_PRESSED)
            scriptEngine->callFunction(mouseDownHandler.c_str(), kind - EMK_LEFT_PRESSED);
    }

    // 6. A behaviour reacting to the event may reload or switch the scene,
    // which drops the player's reference; the walk through the old scene
    // must end on live objects.
    scene::ISceneManager* target = currentSceneManager;
    if (!target)
        return false;
    target->addReference();
    const bool consumed = target->postEvent(event);
    target->releaseReference();
    return consumed;
}

void CPlayer::createDebugConsole(const SDeviceCreationRecord& record)
{
    gui::IGUIEnvironment* gui = device ? device->guiEnvironment() : nullptr;
    if (!gui)
        return;
    const s32 windowWidth = toSigned(record.windowWidth);
    const s32 windowHeight = toSigned(record.windowHeight);
    const s32 width = std::min(windowWidth, 400);
    const s32 height = std::min(windowHeight, 150);
    s32 dx = 0;
    s32 dy = 0;
    if (vrEnabled) {
        dx = static_cast<s32>(static_cast<f64>(windowWidth) * -0.5);
        dy = static_cast<s32>(static_cast<f64>(windowHeight) * 0.25);
    }
    debugConsole = gui->addListBox(core::recti(windowWidth - width + dx, dy, windowWidth + dx, dy + height), nullptr,
                                   -1, true);
    if (!debugConsole)
        return;
    debugConsole->addItem(u"Quindlebox Debug Console");
    debugConsole->setVisible(false);
    debugConsole->setAutoScroll(true);
}

void CPlayer::printToConsole(const wchar* text, bool allowDuplicates)
{
    if (!debugConsole || !text)
        return;
    if (!allowDuplicates) {
        const u32 count = debugConsole->itemCount();
        for (u32 i = count > DUPLICATE_WINDOW ? count - DUPLICATE_WINDOW : 0; i < count; ++i)
            if (sameText(debugConsole->listItem(i), text))
                return;
    }
    if (debugConsole->itemCount() >= CONSOLE_LINES)
        debugConsole->removeItem(0);
    debugConsole->addItem(text);
    debugConsole->setSelected(static_cast<s32>(debugConsole->itemCount()) - 1);
    debugConsole->setVisible(true);
}
