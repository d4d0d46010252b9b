#pragma once
// What the file open and colour select dialogs share: their placement in
// the parent, their three buttons, the closing report, the drag step (the
// window's too) and the title drawing.

#include "gui/GUIClampedMath.h"
#include "gui/GUIEvents.h"
#include "gui/IGUIButton.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIFont.h"
#include "gui/IGUISkin.h"

namespace ulx::gui::dialog {

// width x height centred in the parent's absolute rectangle, relative to
// the parent; the halves round toward zero.
inline core::recti centredIn(const IGUIElement* parent, const s64 width, const s64 height)
{
    const s64 x = parent ? (clamped::widthOf(parent->absoluteRect()) - width) / 2 : 0;
    const s64 y = parent ? (clamped::heightOf(parent->absoluteRect()) - height) / 2 : 0;
    return clamped::box(x, y, x + width, y + height);
}

struct SButtons
{
    IGUIButton* close = nullptr;
    IGUIButton* ok = nullptr;
    IGUIButton* cancel = nullptr;
};

// The title-bar close button and OK and Cancel below it at the right edge,
// sub-elements of the dialog, each with a reference for the dialog. Without
// a skin they take the window's fallbacks.
inline SButtons addButtons(IGUIEnvironment* environment, IGUIElement* dialog)
{
    IGUISkin* skin = environment->skin();
    IGUISpriteBank* bank = skin ? skin->spriteBank() : nullptr;
    const video::SColor symbol = skin ? skin->color(EGSC_WINDOW_SYMBOL) : video::SColor(0xFFFFFFFF);
    const s64 bw = skin ? skin->size(EGSS_WINDOW_BUTTON_WIDTH) : 15;
    const s64 w = clamped::widthOf(dialog->relativeRect());
    const auto text = [skin](const EGUISkinText kind, const wchar* fallback) {
        return skin ? skin->defaultText(kind) : fallback;
    };

    SButtons buttons;
    buttons.close = environment->addButton(clamped::box(w - bw - 4, 3, w - 4, 3 + bw), dialog, -1, u"",
                                           text(EGSX_WINDOW_CLOSE, u"Close"));
    buttons.close->setSubElement(true);
    buttons.close->setTabStop(false);
    if (bank) {
        const s32 sprite = static_cast<s32>(skin->icon(EGSI_WINDOW_CLOSE));
        buttons.close->setSpriteBank(bank);
        buttons.close->setSprite(EGBS_BUTTON_UP, sprite, symbol, false);
        buttons.close->setSprite(EGBS_BUTTON_DOWN, sprite, symbol, false);
    }
    buttons.ok = environment->addButton(clamped::box(w - 80, 30, w - 10, 50), dialog, -1,
                                        text(EGSX_MESSAGE_BOX_OKAY, u"OK"));
    buttons.cancel = environment->addButton(clamped::box(w - 80, 55, w - 10, 75), dialog, -1,
                                            text(EGSX_MESSAGE_BOX_CANCEL, u"Cancel"));
    for (IGUIButton* button : {buttons.close, buttons.ok, buttons.cancel}) {
        button->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
        button->setSubElement(true);
        button->addReference();
    }
    return buttons;
}

inline void releaseButtons(SButtons& buttons)
{
    for (IGUIButton* button : {buttons.close, buttons.ok, buttons.cancel})
        if (button)
            button->releaseReference();
    buttons = SButtons{};
}

// Tells the parent how the dialog closed, then removes the dialog. The
// parent's handler may remove it too, and the click came through one of its
// buttons, so nothing else keeps it alive meanwhile.
inline void finish(IGUIElement* dialog, const EGUIEventKind kind)
{
    const clamped::SelfReference self(dialog);
    if (IGUIElement* parent = dialog->parent())
        parent->handleEvent(guiEventFrom(dialog, kind));
    dialog->remove();
}

// One drag step to the pointer. Steps onto or past the parent's border line
// are refused and dragStart kept, so the next step inside catches up.
inline void dragTo(IGUIElement* dialog, core::position2di& dragStart, const core::position2di at)
{
    if (const IGUIElement* parent = dialog->parent()) {
        const core::recti& area = parent->absoluteRect();
        if (static_cast<s64>(at.X) < static_cast<s64>(area.UpperLeftCorner.X) + 1 ||
            static_cast<s64>(at.Y) < static_cast<s64>(area.UpperLeftCorner.Y) + 1 ||
            static_cast<s64>(at.X) > static_cast<s64>(area.LowerRightCorner.X) - 1 ||
            static_cast<s64>(at.Y) > static_cast<s64>(area.LowerRightCorner.Y) - 1)
            return;
    }
    dialog->move(core::position2di(clamped::saturated(static_cast<s64>(at.X) - dragStart.X),
                                   clamped::saturated(static_cast<s64>(at.Y) - dragStart.Y)));
    dragStart = at;
}

// The window background and the title in the window font; nothing without
// a skin.
inline void drawFrame(IGUIElement* dialog, IGUISkin* skin, const core::stringw& title)
{
    if (!skin)
        return;
    const core::recti& clip = dialog->absoluteClipRect();
    core::recti bar = skin->drawWindowBackground(dialog, true, skin->color(EGSC_ACTIVE_BORDER),
                                                 dialog->absoluteRect(), &clip);
    if (title.empty())
        return;
    bar.UpperLeftCorner.X = clamped::saturated(static_cast<s64>(bar.UpperLeftCorner.X) + 2);
    bar.LowerRightCorner.X = clamped::saturated(static_cast<s64>(bar.LowerRightCorner.X) -
                                                skin->size(EGSS_WINDOW_BUTTON_WIDTH) - 5);
    if (IGUIFont* font = skin->font(EGSF_WINDOW))
        font->draw(title.c_str(), bar, skin->color(EGSC_ACTIVE_CAPTION), false, true, &clip);
}

} // namespace ulx::gui::dialog
