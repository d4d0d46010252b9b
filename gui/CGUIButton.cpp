/*
 * Turns mouse and key input into a pressed state and click reports, and draws the button to match
 * that state. Input handlers change the state through setPressed, which also stamps the time the
 * sprites animate from, and then tell the parent through reportClick. A plain button is down only
 * while it is held, whereas a push button keeps its state between clicks. The font, the two images
 * and the sprite bank are reference counted: the setters swap them through replaceHeld and the
 * destructor gives them back.
 */
#include "gui/CGUIButton.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "gui/GUIClampedMath.h"
#include "gui/GUIEvents.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIFont.h"
#include "gui/IGUISkin.h"
#include "gui/IGUISpriteBank.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

namespace ulx::gui {

namespace {

using clamped::saturated;

// Covers the texture from its origin to its requested size. The unsigned dimensions are clamped,
// so a huge one cannot turn into a negative corner.
core::recti wholeTexture(const video::ITexture* texture)
{
    const core::size2du& size = texture->requestedSize();
    return core::recti(0, 0, saturated(size.Width), saturated(size.Height));
}

// References the new object before the old one goes, so that setting the
// same one again keeps it.
template <typename T>
void replaceHeld(T*& held, T* object)
{
    if (object)
        object->addReference();
    if (held)
        held->releaseReference();
    held = object;
}

bool isConfirmKey(const s32 keyCode)
{
    return keyCode == 13 || keyCode == 32;
}

} // namespace

CGUIButton::CGUIButton(IGUIEnvironment* environment, IGUIElement* parent, const s32 id,
                       const core::recti& rectangle, const bool noClip)
    : IGUIButton(environment, parent, id, rectangle)
{
    setNoClip(noClip);
    setTabStop(true);
    setTabOrder(-1);
}

// Each pointer holds a reference of its own, even when Image and PressedImage are the same
// texture, so both must be released.
CGUIButton::~CGUIButton()
{
    if (OverrideFont)
        OverrideFont->releaseReference();
    if (Image)
        Image->releaseReference();
    if (PressedImage)
        PressedImage->releaseReference();
    if (SpriteBank)
        SpriteBank->releaseReference();
}

// ---- input ----------------------------------------------------------------------------

void CGUIButton::reportClick()
{
    // Without a parent the click is dropped. Both callers return right after this call and touch
    // no member, which must stay so because the button may be gone by then.
    if (!Parent)
        return;
    const SEngineEvent clicked = guiEventFrom(this, EGUIEventKind::ButtonClicked);
    Parent->handleEvent(clicked);
}

bool CGUIButton::handleEvent(const SEngineEvent& event)
{
    // A disabled button neither changes state nor reports clicks; the base class alone decides
    // what happens to the event.
    if (!IsEnabled)
        return IGUIElement::handleEvent(event);

    switch (event.kind) {
    case EEK_KEY: {
        const SEngineEvent::SKeyEvent& key = event.key;
        if (key.pressed && isConfirmKey(key.keyCode)) {
            // A push button flips when the key goes down; a plain one goes down and waits for the
            // key to come up.
            setPressed(PushButton ? !Pressed : true);
            return true;
        }
        // Key code 27 lets a held plain button up without a click, since the later key-up finds
        // Pressed false. A push button is left out because its pressed state is a lasting value,
        // not a press in progress.
        if (key.pressed && key.keyCode == 27 && Pressed && !PushButton) {
            setPressed(false);
            return true;
        }
        // Requiring Pressed means that a key-up whose key-down went to another element, or was
        // cancelled, clicks nothing. The state is settled before the report, so the parent already
        // sees a plain button up.
        if (!key.pressed && isConfirmKey(key.keyCode) && Pressed) {
            if (!PushButton)
                setPressed(false);
            reportClick();
            return true;
        }
        break;
    }
    case EEK_MOUSE: {
        const core::position2di at(event.mouse.x, event.mouse.y);
        if (event.mouse.mouseKind == EMK_LEFT_PRESSED) {
            // A press outside the visible part of a focused button gives up the focus and returns
            // false, so the press is not marked as handled here.
            if (Environment && Environment->hasFocus(this) && !AbsoluteClipRect.containsPoint(at)) {
                Environment->removeFocus(this);
                return false;
            }
            // A push button does not change yet; it flips on release, so that dragging off the
            // button before letting go leaves it as it was.
            if (!PushButton)
                setPressed(true);
            if (Environment)
                Environment->setFocus(this);
            return true;
        }
        if (event.mouse.mouseKind == EMK_LEFT_RELEASED) {
            // Kept from before the update below, because whether a plain button clicks depends on
            // the state it had when the release came.
            const bool wasPressed = Pressed;
            // Letting go outside the visible part cancels the click: a plain button comes up, a
            // push button keeps its state, and the event still counts as handled.
            if (!AbsoluteClipRect.containsPoint(at)) {
                if (!PushButton)
                    setPressed(false);
                return true;
            }
            // A plain button that was down comes up and clicks; one that was never pressed stays
            // up and reports nothing. A push button that was up goes down and one that was down
            // comes up, with a click each time.
            setPressed(PushButton ? !wasPressed : false);
            // A push button always changes here.
            if (wasPressed || PushButton)
                reportClick();
            return true;
        }
        break;
    }
    case EEK_GUI:
        // Without this a plain button that loses the focus while held would stay drawn as pressed.
        // The caller is checked so that another element's focus loss does not let this one up, and
        // the event still goes on to the base class.
        if (event.gui.guiKind == EGUIEventKind::FocusLost && event.gui.caller == this && !PushButton)
            setPressed(false);
        break;
    default:
        break;
    }
    return IGUIElement::handleEvent(event);
}

// ---- drawing --------------------------------------------------------------------------

void CGUIButton::drawImage(video::ITexture* image, const core::recti& source, core::position2di centre,
                           const bool shifted)
{
    video::IVideoDriver* driver = Environment ? Environment->videoDriver() : nullptr;
    if (!driver)
        return;
    // Computed in 64 bits so that far-apart corners cannot overflow. For a source 33 wide and a
    // centre at 50, the half width is 16 and the image starts at 34, or at 35 when shifted.
    const s64 halfWidth = (static_cast<s64>(source.LowerRightCorner.X) - source.UpperLeftCorner.X) / 2;
    const s64 halfHeight = (static_cast<s64>(source.LowerRightCorner.Y) - source.UpperLeftCorner.Y) / 2;
    const s64 shift = shifted ? 1 : 0;
    const core::position2di position(saturated(centre.X - halfWidth + shift), saturated(centre.Y - halfHeight + shift));
    driver->drawImage(image, position, source, &AbsoluteClipRect, video::SColor(0xFFFFFFFF), UseAlphaChannel, false);
}

void CGUIButton::drawStateSprite(const EGUIButtonState state, const core::position2di centre, const u32 now)
{
    // An index of -1 marks a state without a sprite. PressTime serves as the start time for both
    // states, since setPressed stamps it on the way down and on the way up.
    const SButtonSprite& sprite = Sprites[state];
    if (!SpriteBank || sprite.index == -1)
        return;
    SpriteBank->drawSprite(static_cast<u32>(sprite.index), centre, &AbsoluteClipRect, sprite.color, PressTime, now,
                           sprite.loop, true);
}

void CGUIButton::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    const u32 now = os::virtualTimeMs();
    // The corners are added in 64 bits, so two large coordinates do not overflow before the
    // halving.
    const core::position2di centre(
        saturated((static_cast<s64>(AbsoluteRect.UpperLeftCorner.X) + AbsoluteRect.LowerRightCorner.X) / 2),
        saturated((static_cast<s64>(AbsoluteRect.UpperLeftCorner.Y) + AbsoluteRect.LowerRightCorner.Y) / 2));

    if (!Pressed) {
        if (Border && skin)
            skin->drawButtonPane(this, AbsoluteRect, &AbsoluteClipRect);
        if (Image)
            drawImage(Image, ImageRect, centre, false);
        drawStateSprite(EGBS_BUTTON_UP, centre, now);
    } else {
        if (Border && skin)
            skin->drawPressedButtonPane(this, AbsoluteRect, &AbsoluteClipRect);
        // The one-pixel shift applies only when the pressed picture is the same texture and the
        // same part of it as the normal one; otherwise the press would not show in the image. A
        // different pressed image is drawn unshifted.
        if (PressedImage)
            drawImage(PressedImage, PressedImageRect, centre,
                      PressedImage == Image && PressedImageRect == ImageRect);
        drawStateSprite(EGBS_BUTTON_DOWN, centre, now);
    }

    // The caption's colour is the skin's: without one there is no caption.
    IGUIFont* font = OverrideFont ? OverrideFont : (skin ? skin->font(EGSF_BUTTON) : nullptr);
    if (skin && font && !Text.empty()) {
        core::recti area = AbsoluteRect;
        // Only the top edge moves, so a caption centred in the area sinks by 1 when the edge sinks
        // by 2.
        if (Pressed)
            area.UpperLeftCorner.Y = saturated(static_cast<s64>(area.UpperLeftCorner.Y) + 2);
        font->draw(Text.c_str(), area, skin->color(IsEnabled ? EGSC_BUTTON_TEXT : EGSC_GRAY_TEXT), true, true,
                   &AbsoluteClipRect);
    }

    IGUIElement::draw();
}

// ---- settings -------------------------------------------------------------------------

void CGUIButton::setOverrideFont(IGUIFont* font)
{
    replaceHeld(OverrideFont, font);
}

void CGUIButton::setImage(video::ITexture* image, const core::recti& sourceRect)
{
    replaceHeld(Image, image);
    ImageRect = sourceRect;
    // The first image also serves as the pressed one. Once a pressed image is held, later calls
    // leave it alone, so replacing both looks takes a call to setPressedImage as well.
    if (!PressedImage)
        setPressedImage(Image, sourceRect);
}

void CGUIButton::setImage(video::ITexture* image)
{
    replaceHeld(Image, image);
    // A null image leaves the old rectangle in place; draw does not use it while there is no
    // image.
    if (Image)
        ImageRect = wholeTexture(Image);
    if (!PressedImage)
        setPressedImage(Image);
}

void CGUIButton::setPressedImage(video::ITexture* image, const core::recti& sourceRect)
{
    replaceHeld(PressedImage, image);
    PressedImageRect = sourceRect;
}

void CGUIButton::setPressedImage(video::ITexture* image)
{
    replaceHeld(PressedImage, image);
    if (PressedImage)
        PressedImageRect = wholeTexture(PressedImage);
}

void CGUIButton::setSpriteBank(IGUISpriteBank* bank)
{
    replaceHeld(SpriteBank, bank);
}

void CGUIButton::setSprite(const EGUIButtonState state, const s32 index, const video::SColor color, const bool loop)
{
    if (state < 0 || state >= EGBS_COUNT)
        return;
    // Sprites can only be set once there is a bank. Without one the state is marked as having no
    // sprite, so setSpriteBank has to come before setSprite.
    if (!SpriteBank) {
        Sprites[state].index = -1;
        return;
    }
    Sprites[state] = {index, color, loop};
}

void CGUIButton::setPressed(const bool pressed)
{
    // Setting the state it already has must not restart the sprite animation, so the time is
    // stamped only on a real change.
    if (Pressed == pressed)
        return;
    PressTime = os::virtualTimeMs();
    Pressed = pressed;
}

// ---- attributes -----------------------------------------------------------------------

void CGUIButton::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    IGUIElement::writeAttributes(out, options);
    // Pressed is stored for push buttons only, since for a plain one it is just a press in
    // progress; readAttributes follows the same rule and loads a plain button as up.
    out->appendBool("PushButton", PushButton);
    if (PushButton)
        out->appendBool("Pressed", Pressed);
    out->appendTexture("Image", Image);
    out->appendRect("ImageRect", ImageRect);
    out->appendTexture("PressedImage", PressedImage);
    out->appendRect("PressedImageRect", PressedImageRect);
    out->appendBool("Border", Border);
    out->appendBool("UseAlphaChannel", UseAlphaChannel);
}

void CGUIButton::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    IGUIElement::readAttributes(in, options);
    PushButton = in->fetchBool("PushButton");
    Pressed = PushButton ? in->fetchBool("Pressed") : false;

    // A rectangle with its corners the wrong way round stands for the whole
    // texture.
    const auto valid = [](const core::recti& r) {
        // Equal corners pass, so only a reversed rectangle such as (0, 0, -1, -1) selects the
        // whole texture.
        return r.LowerRightCorner.X >= r.UpperLeftCorner.X && r.LowerRightCorner.Y >= r.UpperLeftCorner.Y;
    };
    const core::recti imageRect = in->fetchRect("ImageRect");
    if (valid(imageRect))
        setImage(in->fetchTexture("Image"), imageRect);
    else
        setImage(in->fetchTexture("Image"));
    // The pressed image must be read after the normal one: setImage may have copied the normal
    // image into an empty PressedImage, and this call replaces that copy with the stored value,
    // even when that is null.
    const core::recti pressedRect = in->fetchRect("PressedImageRect");
    if (valid(pressedRect))
        setPressedImage(in->fetchTexture("PressedImage"), pressedRect);
    else
        setPressedImage(in->fetchTexture("PressedImage"));

    setBorder(in->fetchBool("Border"));
    UseAlphaChannel = in->fetchBool("UseAlphaChannel");
    updateAbsoluteRect();
}

} // namespace ulx::gui
