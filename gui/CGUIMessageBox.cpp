/*
 * Builds a window holding a message and the buttons its flags ask for, and turns a click or a key
 * into one answer to the parent. The layout step creates, moves or drops the child elements, so it
 * serves both the constructor and a later read of attributes. Clicks answer at once, while a key
 * first presses its button and answers when it is released. Every answer goes through one method
 * that tells the parent and then takes the box out of the tree, after which the box may be gone.
 */
#include "gui/CGUIMessageBox.h"

#include "foundation/io/IAttributes.h"
#include "gui/GUIClampedMath.h"
#include "gui/GUIEvents.h"
#include "gui/IGUIButton.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUISkin.h"
#include "gui/IGUIStaticText.h"

namespace ulx::gui {

namespace {

using clamped::saturated;
using clamped::box;

// Compared with the event's key code, not with a typed character; the letters have the codes of
// their capitals.
constexpr s32 keyReturn = 13;
constexpr s32 keyEscape = 27;
constexpr s32 keyN = 78;
constexpr s32 keyY = 89;

} // namespace

CGUIMessageBox::CGUIMessageBox(IGUIEnvironment* environment, const wchar* caption, const wchar* text,
                               const s32 flags, IGUIElement* parent, const s32 id, const core::recti& rectangle)
    : CGUIWindow(environment, parent, id, rectangle, EGUIET_MESSAGE_BOX), Flags(flags), Message(text)
{
    if (Environment)
        Environment->setFocus(nullptr);
    // The window keeps its references to both until it goes.
    minimizeButton()->remove();
    restoreButton()->remove();
    if (caption)
        setText(caption);
    // Must come before the layout, which passes the focus on to the first button only if the box
    // itself has it.
    if (Environment)
        Environment->setFocus(this);
    layout();
}

CGUIMessageBox::~CGUIMessageBox()
{
    // Gives back the references the layout took on the elements it made. A button the flags never
    // named, or one dropped since, is null here.
    for (IGUIElement* held : {static_cast<IGUIElement*>(MessageText), static_cast<IGUIElement*>(OkButton),
                              static_cast<IGUIElement*>(CancelButton), static_cast<IGUIElement*>(YesButton),
                              static_cast<IGUIElement*>(NoButton)})
        if (held)
            held->releaseReference();
}

void CGUIMessageBox::layout()
{
    // Also covers a missing environment, so the code below may use Environment without a test.
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    if (!skin)
        return;
    const s64 bh = skin->size(EGSS_BUTTON_HEIGHT);
    const s64 bw = skin->size(EGSS_BUTTON_WIDTH);
    const s64 d = skin->size(EGSS_WINDOW_BUTTON_WIDTH);
    const s64 titleHeight = d + 2;
    const s64 w = static_cast<s64>(AbsoluteClipRect.LowerRightCorner.X) - AbsoluteClipRect.UpperLeftCorner.X;
    const s64 h = static_cast<s64>(AbsoluteClipRect.LowerRightCorner.Y) - AbsoluteClipRect.UpperLeftCorner.Y;

    // The message, as high as its wrapped text.
    const s64 top = titleHeight + bh / 2;
    // Half a button width stays free on either side: with w = 400 and bw = 80 the text runs from
    // 40 to 360. The height is provisional, since the wrapped text can be measured only once its
    // width is set.
    const core::recti area = box(bw / 2, top, w - bw + bw / 2, top + h - 3 * bh);
    if (!MessageText) {
        MessageText = Environment->addStaticText(Message.c_str(), area, false, false, this, -1, false);
        MessageText->setWordWrap(true);
        MessageText->setSubElement(true);
        // The child list has its own reference; this one keeps the pointer valid until the
        // destructor, even if the element leaves the tree earlier.
        MessageText->addReference();
    } else {
        MessageText->setDesiredRect(area);
        MessageText->setText(Message.c_str());
    }
    const s64 textHeight = MessageText->textHeight();
    const core::recti placed = MessageText->desiredRect();
    MessageText->setDesiredRect(box(placed.UpperLeftCorner.X, placed.UpperLeftCorner.Y, placed.LowerRightCorner.X,
                                    static_cast<s64>(placed.UpperLeftCorner.Y) + textHeight));

    // The box itself, centred vertically in its parent.
    const s64 boxHeight = titleHeight + textHeight + (5 * bh) / 2;
    const s64 parentHeight =
        Parent ? static_cast<s64>(Parent->absoluteRect().LowerRightCorner.Y) - Parent->absoluteRect().UpperLeftCorner.Y
               : 0;
    // In a parent 600 high a box of 132 starts at 234. A box taller than its parent gets a
    // negative top.
    const s64 boxTop = (parentHeight - boxHeight) / 2;
    setDesiredRect(box(DesiredRect.UpperLeftCorner.X, boxTop, DesiredRect.LowerRightCorner.X, boxTop + boxHeight));

    // The row of buttons.
    struct SButtonKind
    {
        s32 flag;
        IGUIButton** field;
        EGUISkinText text;
    };
    // The order here is the order of the buttons from left to right. Each entry points at the
    // member itself, so that one loop can create, move or clear any of them.
    const SButtonKind kinds[] = {{EMBF_OK, &OkButton, EGSX_MESSAGE_BOX_OKAY},
                                 {EMBF_CANCEL, &CancelButton, EGSX_MESSAGE_BOX_CANCEL},
                                 {EMBF_YES, &YesButton, EGSX_MESSAGE_BOX_YES},
                                 {EMBF_NO, &NoButton, EGSX_MESSAGE_BOX_NO}};
    s64 count = 0;
    for (const SButtonKind& kind : kinds)
        if (Flags & kind.flag)
            ++count;
    const s64 rowTop = titleHeight + bh / 2 + bh / 2 + textHeight;
    // Each button is counted with one gap of d. With w = 400, d = 15, bw = 80 and two buttons, the
    // first starts at (400 - 190) / 2 = 105 and the second at 200.
    s64 left = (w - (d + bw) * count) / 2;
    for (const SButtonKind& kind : kinds) {
        IGUIButton*& button = *kind.field;
        if (!(Flags & kind.flag)) {
            // Happens when attributes read later no longer name this button. The pointer must
            // become null, because the event handler takes a non-null one for a button on show,
            // and a later layout creates only what is null.
            if (button) {
                button->remove();
                button->releaseReference();
                button = nullptr;
            }
            continue;
        }
        const core::recti place = box(left, rowTop, left + bw, rowTop + bh);
        if (!button) {
            button = Environment->addButton(place, this, -1, nullptr, nullptr);
            button->setSubElement(true);
            button->addReference();
        } else {
            button->setDesiredRect(place);
        }
        button->setText(skin->defaultText(kind.text));
        left += d + bw;
    }

    // The first button present, in the order OK, Cancel, Yes, No, takes over the focus. If the
    // focus is elsewhere it is left there.
    if (Environment->hasFocus(this))
        for (IGUIButton* button : {OkButton, CancelButton, YesButton, NoButton})
            if (button) {
                Environment->setFocus(button);
                break;
            }
}

void CGUIMessageBox::answer(const EGUIEventKind kind)
{
    // The parent's handler may already take this box out of the tree, say
    // by closing the window that holds it, and the event may have come
    // through one of the buttons: nothing else keeps the box alive.
    addReference();
    // The parent hears of the answer while the box is still its child, so its handler can still
    // inspect the sender.
    if (Parent) {
        const SEngineEvent event = guiEventFrom(this, kind);
        Parent->handleEvent(event);
    }
    remove();
    releaseReference();
}

bool CGUIMessageBox::handleEvent(const SEngineEvent& event)
{
    if (!IsEnabled)
        return CGUIWindow::handleEvent(event);

    if (event.kind == EEK_GUI && event.gui.guiKind == EGUIEventKind::ButtonClicked) {
        IGUIElement* const caller = event.gui.caller;
        // The caller is tested for null as well, since an absent button is null too and would
        // otherwise match an event without a caller. After answer() the box may be destroyed, so
        // each branch returns at once and touches no member.
        if (caller && caller == OkButton) {
            answer(EGUIEventKind::MessageBoxOk);
            return true;
        }
        // The close button of the title bar counts as Cancel, even in a box without a Cancel
        // button.
        if (caller && (caller == CancelButton || caller == closeButton())) {
            answer(EGUIEventKind::MessageBoxCancel);
            return true;
        }
        if (caller && caller == YesButton) {
            answer(EGUIEventKind::MessageBoxYes);
            return true;
        }
        if (caller && caller == NoButton) {
            answer(EGUIEventKind::MessageBoxNo);
            return true;
        }
    } else if (event.kind == EEK_KEY) {
        const s32 code = event.key.keyCode;
        IGUIButton* const close = closeButton();
        if (event.key.pressed) {
            // A key whose button is absent gives null and does nothing here. A press is not
            // consumed: it goes on to the window's handler below.
            IGUIButton* const pressed = code == keyReturn ? OkButton
                                        : code == keyY    ? YesButton
                                        : code == keyN    ? NoButton
                                                          : nullptr;
            if (pressed) {
                pressed->setPressed(true);
                Pressed = true;
            } else if (code == keyEscape) {
                // Escape during another key's press calls that press off. If Return is held and
                // Escape is pressed, OK comes up again and the later release of Return gives no
                // answer.
                if (Pressed) {
                    for (IGUIButton* button : {OkButton, YesButton, NoButton})
                        if (button)
                            button->setPressed(false);
                    Pressed = false;
                } else {
                    if (CancelButton)
                        CancelButton->setPressed(true);
                    else if (close && close->isVisible())
                        close->setPressed(true);
                    Pressed = true;
                }
            }
        } else if (Pressed) {
            // A focused button takes an Escape press itself to let go of a
            // key's press, which this box then never hears of: a button
            // no longer pressed gives no answer.
            const auto stillPressed = [](const IGUIButton* button) { return button && button->isPressed(); };
            if (code == keyReturn && stillPressed(OkButton)) {
                answer(EGUIEventKind::MessageBoxOk);
                return true;
            }
            // Unlike the other keys, Escape needs no button that is still pressed: a Cancel or a
            // close button need only exist.
            if (code == keyEscape && (CancelButton || close)) {
                answer(EGUIEventKind::MessageBoxCancel);
                return true;
            }
            if (code == keyY && stillPressed(YesButton)) {
                answer(EGUIEventKind::MessageBoxYes);
                return true;
            }
            if (code == keyN && stillPressed(NoButton)) {
                answer(EGUIEventKind::MessageBoxNo);
                return true;
            }
        }
    }
    return CGUIWindow::handleEvent(event);
}

void CGUIMessageBox::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    // Calls the base element's version directly, not the window's. The flags are stored as four
    // separate booleans, which readAttributes puts together again under the same names.
    IGUIElement::writeAttributes(out, options);
    out->appendBool("OkayButton", (Flags & EMBF_OK) != 0);
    out->appendBool("CancelButton", (Flags & EMBF_CANCEL) != 0);
    out->appendBool("YesButton", (Flags & EMBF_YES) != 0);
    out->appendBool("NoButton", (Flags & EMBF_NO) != 0);
    out->appendWideString("MessageText", Message.c_str());
}

void CGUIMessageBox::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    // Flags and text are replaced before the layout runs, since it creates and drops buttons by
    // the flags. It comes last so that it also works on what the base element has read.
    Flags = (in->fetchBool("OkayButton") ? EMBF_OK : 0) | (in->fetchBool("CancelButton") ? EMBF_CANCEL : 0) |
            (in->fetchBool("YesButton") ? EMBF_YES : 0) | (in->fetchBool("NoButton") ? EMBF_NO : 0);
    Message = in->fetchWideString("MessageText");
    IGUIElement::readAttributes(in, options);
    layout();
}

} // namespace ulx::gui
