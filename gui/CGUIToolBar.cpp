/*
 * Lays a strip across its parent's full width and adds buttons to it. The constructor picks the
 * vertical place once, while each later layout pass takes only the left and right edges from the
 * parent again. Buttons with images are placed by a running x position, so the order of the calls
 * is their order on screen.
 */
#include "gui/CGUIToolBar.h"

#include "gui/CGUIButton.h"
#include "gui/GUIClampedMath.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUISkin.h"
#include "video/ITexture.h"

namespace ulx::gui {

namespace {

using clamped::saturated;

s32 widthOf(const core::recti& r)
{
    return saturated(static_cast<s64>(r.LowerRightCorner.X) - r.UpperLeftCorner.X);
}

} // namespace

CGUIToolBar::CGUIToolBar(IGUIEnvironment* environment, IGUIElement* parent, const s32 id,
                         const core::recti& rectangle)
    : IGUIToolBar(environment, parent, id, rectangle)
{
    const s32 width = Parent ? widthOf(Parent->absoluteRect()) : 100;
    s32 y = 0;
    if (Parent)
        for (const IGUIElement* child : Parent->children()) {
            // This bar is a child already; its own rectangle is about to go.
            if (child == this)
                continue;
            // Strips count in child order and only without a gap: spans of 0 to 24 and then 24 to
            // 50 give y = 50, while one starting at 60 is passed over.
            const core::recti& r = child->absoluteRect();
            if (r.UpperLeftCorner.X == 0 && r.UpperLeftCorner.Y <= y && r.LowerRightCorner.X == width)
                y = r.LowerRightCorner.Y;
        }
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    const s64 height = skin ? skin->size(EGSS_MENU_HEIGHT) : 0;
    setDesiredRect(core::recti(0, y, width, saturated(static_cast<s64>(y) + height)));
}

bool CGUIToolBar::handleEvent(const SEngineEvent& event)
{
    if (IsEnabled && event.kind == EEK_MOUSE && event.mouse.mouseKind == EMK_LEFT_PRESSED &&
        AbsoluteClipRect.containsPoint(core::position2di(event.mouse.x, event.mouse.y)))
        return true;
    return IGUIElement::handleEvent(event);
}

void CGUIToolBar::updateAbsoluteRect()
{
    if (Parent) {
        // Set before the base class call, which would otherwise work from the parent's former
        // width. Top and bottom stay as they are.
        DesiredRect.UpperLeftCorner.X = 0;
        DesiredRect.LowerRightCorner.X = widthOf(Parent->absoluteRect());
    }
    IGUIElement::updateAbsoluteRect();
}

void CGUIToolBar::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    if (!skin)
        return;
    skin->drawToolBarPane(this, AbsoluteRect, &AbsoluteClipRect);
    IGUIElement::draw();
}

IGUIButton* CGUIToolBar::addButton(const s32 id, const wchar* text, const wchar* toolTipText,
                                   video::ITexture* image, video::ITexture* pressedImage, const bool isPushButton,
                                   const bool useAlphaChannel)
{
    // A gap of 3, then the image's width plus 8: with images 16 pixels wide the first button spans
    // 8 to 32 and the second 35 to 59.
    ButtonX = saturated(static_cast<s64>(ButtonX) + 3);
    const s32 x = ButtonX;
    s32 right = 0;
    s32 bottom = 0;
    if (image) {
        const core::size2du& size = image->requestedSize();
        right = saturated(static_cast<s64>(x) + size.Width + 8);
        bottom = saturated(static_cast<s64>(size.Height) + 8);
    }
    ButtonX = right;

    // The child list keeps the creation reference.
    auto* button = new CGUIButton(Environment, this, id, core::recti(x, 2, right, bottom), false);
    button->releaseReference();
    if (text)
        button->setText(text);
    if (toolTipText)
        button->setToolTipText(toolTipText);
    if (image)
        button->setImage(image);
    if (pressedImage)
        button->setPressedImage(pressedImage);
    if (isPushButton)
        button->setPushButton(true);
    if (useAlphaChannel)
        button->setUseAlphaChannel(true);
    // The caller gets no reference of its own, so it must add one to keep the button beyond its
    // time in the bar.
    return button;
}

} // namespace ulx::gui
