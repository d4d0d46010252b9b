/*
 * Holds a GUI's look as tables of colours, sizes, texts and icon numbers, and paints panes by
 * layering plain or four-colour rectangles through the video driver. The constructor fills the
 * tables from the skin type; setters and readAttributes change them later, and the next draw call
 * picks up the new values. Pane methods widen the incoming rectangle to 64-bit corners, derive
 * inset boxes from it, and hand them to the private fill and gradient helpers. Those helpers use
 * the driver unchecked, so each public draw method tests it first. Paint order matters throughout,
 * because later rectangles cover parts of earlier ones.
 */
#include "gui/CGUISkin.h"

#include "foundation/io/IAttributes.h"
#include "gui/IGUIFont.h"
#include "gui/IGUISpriteBank.h"
#include "video/IVideoDriver.h"

namespace ulx::gui {

namespace {

// Types 0 and 1, then every other type.
constexpr u32 defaultColors[2][EGSC_COUNT] = {
    {0x65323232, 0x65828282, 0x65D2D2D2, 0x65FFFFFF, 0x65D2D2D2, 0x65100E73, 0xC8FFFFFF,
     0x65646464, 0xF00A0A0A, 0xF0828282, 0x6508246B, 0xF0FFFFFF, 0x65A5A5A5, 0x65D2D2D2,
     0xC8000000, 0xC8FFFFE1, 0x65E6E6E6, 0x65FFFFFF, 0xC80A0A0A, 0xC8FFFFFF, 0xC808246B},
    {0x60767982, 0x50E4E8F1, 0xC0CBD2D9, 0x40C7CCDC, 0x802E313A, 0x80404040, 0xF0D0D0D0,
     0xC0646464, 0xD0161616, 0x3C141414, 0x6C606060, 0xD0E0E0E0, 0xF0A5A5A5, 0xF0D2D2D2,
     0xF00F2033, 0xC0CBD2D9, 0xF0E0E0E0, 0xF0F0F0F0, 0xD0161616, 0xD0161616, 0xD0606060}};

// The constructor picks the row with the same index as for the colours. The rows differ only in
// their second, ninth and tenth entries.
constexpr s32 defaultSizes[2][EGSS_COUNT] = {{14, 30, 15, 18, 500, 200, 80, 30, 2, 0},
                                             {14, 48, 15, 18, 500, 200, 80, 30, 3, 2}};

// The first entry doubles as the answer of defaultText for a kind outside the table.
constexpr const wchar* defaultTexts[EGSX_COUNT] = {u"OK",    u"Cancel",   u"Yes",      u"No",
                                                   u"Close", u"Maximize", u"Minimize", u"Restore"};

// Sprites of the built-in font's bank, where sprite k is character k + 32.
// The menu's "more" arrow shares the right cursor's sprite.
constexpr u32 defaultIcons[EGSI_COUNT] = {225, 226, 227, 228, 242, 229, 230, 231, 232, 232, 233, 234,
                                          235, 236, 237, 238, 239, 240, 241, 243, 244, 245, 246};

// Enum arguments convert to s32 here, so a negative or too large value cast to the enum is caught
// before it indexes an array.
constexpr bool inRange(s32 kind, s32 count) { return kind >= 0 && kind < count; }

// Rectangles come from elements whose sizes GUI files set: corners are
// worked out in 64 bits and kept within the int range.
s32 saturated(s64 value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<s32>(value);
}

// Takes 64-bit corners so that callers can write offsets such as x2 + 1 directly. With x2 at
// INT32_MAX the sum is still exact, and the corner then stays at INT32_MAX instead of wrapping to
// a negative number.
core::recti box(s64 x1, s64 y1, s64 x2, s64 y2)
{
    return core::recti(saturated(x1), saturated(y1), saturated(x2), saturated(y2));
}

// Widens the corners once at the top of a draw method, which makes all the inset arithmetic after
// it 64-bit.
struct Corners
{
    explicit Corners(const core::recti& r)
        : x1(r.UpperLeftCorner.X), y1(r.UpperLeftCorner.Y), x2(r.LowerRightCorner.X), y2(r.LowerRightCorner.Y)
    {
    }
    s64 x1, y1, x2, y2;
};

} // namespace

// Gradients and tables are chosen independently: EGSK_WINDOWS_METALLIC shades with the first table
// row, EGSK_TESSEL shades with the second, and EGSK_WINDOWS_CLASSIC uses the first row with flat
// faces. Fonts and the sprite bank start out null until their setters are called.
CGUISkin::CGUISkin(const EGUISkinType type, video::IVideoDriver* driver)
    : Driver(driver), UseGradient(type == EGSK_WINDOWS_METALLIC || type == EGSK_TESSEL), Type(type)
{
    const u32 table = (type == EGSK_WINDOWS_CLASSIC || type == EGSK_WINDOWS_METALLIC) ? 0 : 1;
    for (s32 i = 0; i < EGSC_COUNT; ++i)
        Colors[i] = video::SColor(defaultColors[table][i]);
    for (s32 i = 0; i < EGSS_COUNT; ++i)
        Sizes[i] = defaultSizes[table][i];
    for (s32 i = 0; i < EGSX_COUNT; ++i)
        Texts[i] = defaultTexts[i];
    for (s32 i = 0; i < EGSI_COUNT; ++i)
        Icons[i] = defaultIcons[i];
}

// Gives back the references taken by setFont and setSpriteBank. The driver is left alone because
// the constructor took no reference to it.
CGUISkin::~CGUISkin()
{
    for (IGUIFont* font : Fonts)
        if (font)
            font->releaseReference();
    if (IconBank)
        IconBank->releaseReference();
}

// ---- values ------------------------------------------------------------------------------

video::SColor CGUISkin::color(const EGUISkinColor kind) const
{
    // An unknown kind yields a colour with all channels zero, alpha included.
    return inRange(kind, EGSC_COUNT) ? Colors[kind] : video::SColor(0);
}

void CGUISkin::setColor(const EGUISkinColor kind, const video::SColor color)
{
    if (inRange(kind, EGSC_COUNT))
        Colors[kind] = color;
}

s32 CGUISkin::size(const EGUISkinSize kind) const
{
    return inRange(kind, EGSS_COUNT) ? Sizes[kind] : 0;
}

void CGUISkin::setSize(const EGUISkinSize kind, const s32 size)
{
    if (inRange(kind, EGSS_COUNT))
        Sizes[kind] = size;
}

const wchar* CGUISkin::defaultText(const EGUISkinText kind) const
{
    // The result is never null, since an unknown kind falls back to entry 0. It points into the
    // skin's own string, so copy it if it must outlive a later change of that text.
    return Texts[inRange(kind, EGSX_COUNT) ? kind : 0].c_str();
}

void CGUISkin::setDefaultText(const EGUISkinText kind, const wchar* text)
{
    // Null is stored as an empty text.
    if (inRange(kind, EGSX_COUNT))
        Texts[kind] = text ? text : u"";
}

IGUIFont* CGUISkin::font(const EGUISkinFont kind) const
{
    // A kind with no font of its own shares the default font. The result is still null when no
    // default font has been set, so callers have to allow for that.
    if (inRange(kind, EGSF_COUNT) && Fonts[kind])
        return Fonts[kind];
    return Fonts[EGSF_DEFAULT];
}

void CGUISkin::setFont(IGUIFont* font, const EGUISkinFont kind)
{
    if (!inRange(kind, EGSF_COUNT))
        return;
    // The new font is referenced before the old one is released. If the same font is set again
    // while the skin holds its only reference, the count goes 1, 2, 1 and never reaches zero. Null
    // simply clears the slot.
    if (font)
        font->addReference();
    if (Fonts[kind])
        Fonts[kind]->releaseReference();
    Fonts[kind] = font;
}

void CGUISkin::setSpriteBank(IGUISpriteBank* bank)
{
    // Same order as in setFont, so setting the current bank again cannot destroy it. Null removes
    // the bank, after which drawIcon draws nothing.
    if (bank)
        bank->addReference();
    if (IconBank)
        IconBank->releaseReference();
    IconBank = bank;
}

u32 CGUISkin::icon(const EGUISkinIcon kind) const
{
    // The 0 for an unknown kind cannot be told apart from an icon set to sprite 0.
    return inRange(kind, EGSI_COUNT) ? Icons[kind] : 0;
}

void CGUISkin::setIcon(const EGUISkinIcon kind, const u32 sprite)
{
    if (inRange(kind, EGSI_COUNT))
        Icons[kind] = sprite;
}

// ---- drawing -------------------------------------------------------------------------------

void CGUISkin::fill(const core::recti& rect, const EGUISkinColor kind, const core::recti* clip)
{
    // Neither the driver nor the kind is checked here; callers test the driver and pass constant
    // kinds.
    Driver->drawRect(Colors[kind], rect, clip);
}

void CGUISkin::fill(const core::recti& rect, const video::SColor color, const core::recti* clip)
{
    Driver->drawRect(color, rect, clip);
}

void CGUISkin::gradient(const core::recti& rect, const video::SColor upperLeft, const video::SColor upperRight,
                        const video::SColor lowerLeft, const video::SColor lowerRight, const core::recti* clip)
{
    Driver->drawRect(rect, upperLeft, upperRight, lowerLeft, lowerRight, clip);
}

void CGUISkin::buttonFace(const core::recti& rect, const core::recti* clip)
{
    if (!UseGradient) {
        fill(rect, EGSC_3D_FACE, clip);
        return;
    }
    // The top corners get the plain face colour and the bottom corners a blend with the dark
    // shadow, so the shading runs vertically.
    const video::SColor face = Colors[EGSC_3D_FACE];
    const video::SColor bottom = face.getInterpolated(Colors[EGSC_3D_DARK_SHADOW], 0.4f);
    gradient(rect, face, face, bottom, bottom, clip);
}

// Draws a two-line bevel at the right and bottom and a single line at the top and left. For a
// rectangle from 0,0 to 100,50, the highlight takes row 0 and column 0, the dark shadow column 99
// and row 49, and the shadow column 98 and row 48. That leaves columns 1 to 97 and rows 1 to 47,
// which is the body box that windows and menus fill afterwards.
void CGUISkin::raisedFrame(const core::recti& rect, const core::recti* clip)
{
    const Corners r(rect);
    fill(box(r.x1, r.y1, r.x2, r.y1 + 1), EGSC_3D_HIGHLIGHT, clip);
    fill(box(r.x1, r.y1, r.x1 + 1, r.y2), EGSC_3D_HIGHLIGHT, clip);
    fill(box(r.x2 - 1, r.y1, r.x2, r.y2), EGSC_3D_DARK_SHADOW, clip);
    fill(box(r.x2 - 2, r.y1 + 1, r.x2 - 1, r.y2 - 1), EGSC_3D_SHADOW, clip);
    fill(box(r.x1, r.y2 - 1, r.x2, r.y2), EGSC_3D_DARK_SHADOW, clip);
    fill(box(r.x1 + 1, r.y2 - 2, r.x2 - 1, r.y2 - 1), EGSC_3D_SHADOW, clip);
}

void CGUISkin::drawButtonPane(IGUIElement* element, const core::recti& rect, const core::recti* clip)
{
    if (!Driver)
        return;
    const Corners r(rect);
    // This type uses a sunken pane instead, grown by one pixel on each side, so its outer lines
    // lie outside the given rectangle unless the clip cuts them off.
    if (Type == EGSK_TESSEL) {
        drawSunkenPane(element, Colors[EGSC_WINDOW].getInterpolated(video::SColor(0xFFFFFFFF), 0.9f), false, true,
                       box(r.x1 - 1, r.y1 - 1, r.x2 + 1, r.y2 + 1), clip);
        return;
    }
    // The bevel comes from nested fills, each leaving a strip of the one before. For a 10 by 10
    // rectangle at 0,0, the dark shadow remains in row and column 9, the highlight in row and
    // column 0, the shadow in row and column 8, and the face covers 1 to 7.
    fill(rect, EGSC_3D_DARK_SHADOW, clip);
    fill(box(r.x1, r.y1, r.x2 - 1, r.y2 - 1), EGSC_3D_HIGHLIGHT, clip);
    fill(box(r.x1 + 1, r.y1 + 1, r.x2 - 1, r.y2 - 1), EGSC_3D_SHADOW, clip);
    buttonFace(box(r.x1 + 1, r.y1 + 1, r.x2 - 2, r.y2 - 2), clip);
}

void CGUISkin::drawPressedButtonPane(IGUIElement*, const core::recti& rect, const core::recti* clip)
{
    if (!Driver)
        return;
    const Corners r(rect);
    // Swaps the lit and dark edges of the raised pane. In a 10 by 10 rectangle the face covers 2
    // to 8 instead of 1 to 7, so it shifts one pixel right and down when pressed. EGSK_TESSEL has
    // no branch of its own here.
    fill(rect, EGSC_3D_HIGHLIGHT, clip);
    fill(box(r.x1, r.y1, r.x2 - 1, r.y2 - 1), EGSC_3D_DARK_SHADOW, clip);
    fill(box(r.x1 + 1, r.y1 + 1, r.x2 - 1, r.y2 - 1), EGSC_3D_SHADOW, clip);
    buttonFace(box(r.x1 + 2, r.y1 + 2, r.x2 - 1, r.y2 - 1), clip);
}

void CGUISkin::drawSunkenPane(IGUIElement*, const video::SColor color, const bool flat, const bool fillBackground,
                              const core::recti& rect, const core::recti* clip)
{
    if (!Driver)
        return;
    const Corners r(rect);
    // The flat form draws single lines, and the given colour appears only if fillBackground is
    // set.
    if (flat) {
        if (fillBackground)
            fill(rect, color, clip);
        fill(box(r.x1, r.y1, r.x2, r.y1 + 1), EGSC_3D_SHADOW, clip);
        fill(box(r.x1, r.y1, r.x1 + 1, r.y2), EGSC_3D_SHADOW, clip);
        fill(box(r.x2 - 1, r.y1, r.x2, r.y2), EGSC_3D_HIGHLIGHT, clip);
        fill(box(r.x1, r.y2 - 1, r.x2, r.y2), EGSC_3D_HIGHLIGHT, clip);
        return;
    }
    // In the deep form fillBackground controls only this highlight layer, which stays visible as
    // the last row and column. The middle is filled with the given colour either way.
    if (fillBackground)
        fill(rect, EGSC_3D_HIGHLIGHT, clip);
    // For a 10 by 10 rectangle, the shadow remains in row and column 0, the light colour in row
    // and column 8, the dark shadow in row and column 1, and the given colour covers 2 to 7.
    fill(box(r.x1, r.y1, r.x2 - 1, r.y2 - 1), EGSC_3D_SHADOW, clip);
    fill(box(r.x1 + 1, r.y1 + 1, r.x2 - 1, r.y2 - 1), EGSC_3D_LIGHT, clip);
    fill(box(r.x1 + 1, r.y1 + 1, r.x2 - 2, r.y2 - 2), EGSC_3D_DARK_SHADOW, clip);
    fill(box(r.x1 + 2, r.y1 + 2, r.x2 - 2, r.y2 - 2), color, clip);
}

core::recti CGUISkin::drawWindowBackground(IGUIElement*, const bool drawTitleBar, const video::SColor titleBarColor,
                                           const core::recti& rect, const core::recti* clip)
{
    // Without a driver the whole rectangle is returned, not a title bar strip.
    if (!Driver)
        return rect;
    const Corners r(rect);
    raisedFrame(rect, clip);

    // Exactly the area inside the lines of raisedFrame.
    const core::recti body = box(r.x1 + 1, r.y1 + 1, r.x2 - 2, r.y2 - 2);
    const video::SColor white(0xFFFFFFFF);
    if (!UseGradient) {
        fill(body, EGSC_3D_FACE, clip);
    } else if (Type == EGSK_TESSEL) {
        const video::SColor top = Colors[EGSC_WINDOW].getInterpolated(white, 0.9f);
        const video::SColor bottom = Colors[EGSC_WINDOW].getInterpolated(white, 0.8f);
        gradient(body, top, top, bottom, bottom, clip);
    } else {
        const video::SColor face = Colors[EGSC_3D_FACE];
        // Only the lower right corner differs, so the shading runs diagonally.
        gradient(body, face, face, face, Colors[EGSC_3D_SHADOW], clip);
    }

    // The strip is inset by two pixels and is two pixels taller than a window button. With a
    // button width of 15 it runs from y1 + 2 to y1 + 19, 17 pixels high. It is worked out even
    // when drawTitleBar is false, because the caller gets it back in both cases.
    const core::recti titleBar = box(r.x1 + 2, r.y1 + 2, r.x2 - 2, r.y1 + 2 + Sizes[EGSS_WINDOW_BUTTON_WIDTH] + 2);
    if (drawTitleBar) {
        if (Type == EGSK_TESSEL) {
            const video::SColor bottom = titleBarColor.getInterpolated(white, 0.8f);
            gradient(titleBar, titleBarColor, titleBarColor, bottom, bottom, clip);
        } else {
            // Darkens from left to right.
            const video::SColor right = titleBarColor.getInterpolated(video::SColor(0xFF000000), 0.2f);
            gradient(titleBar, titleBarColor, right, titleBarColor, right, clip);
        }
    }
    return titleBar;
}

void CGUISkin::drawMenuPane(IGUIElement* element, const core::recti& rect, const core::recti* clip)
{
    if (!Driver)
        return;
    const Corners r(rect);
    if (Type == EGSK_TESSEL) {
        // The top edge moves up 3 pixels, and drawButtonPane adds one more on each side for this
        // type, so the pane begins 4 pixels above the given rectangle.
        drawButtonPane(element, box(r.x1, r.y1 - 3, r.x2, r.y2), clip);
        return;
    }
    raisedFrame(rect, clip);
    const core::recti body = box(r.x1 + 1, r.y1 + 1, r.x2 - 2, r.y2 - 2);
    if (!UseGradient)
        fill(body, EGSC_3D_FACE, clip);
    else
        gradient(body, Colors[EGSC_3D_FACE], Colors[EGSC_3D_FACE], Colors[EGSC_3D_SHADOW], Colors[EGSC_3D_SHADOW],
                 clip);
}

void CGUISkin::drawToolBarPane(IGUIElement*, const core::recti& rect, const core::recti* clip)
{
    if (!Driver)
        return;
    const Corners r(rect);
    // The bottom row is the separating line; the flat and metallic faces below stop one row short
    // to keep it visible.
    fill(box(r.x1, r.y2 - 1, r.x2, r.y2), EGSC_3D_SHADOW, clip);
    if (!UseGradient) {
        fill(box(r.x1, r.y1, r.x2, r.y2 - 1), EGSC_3D_FACE, clip);
    } else if (Type == EGSK_TESSEL) {
        // Covers the shadow line too, shading from left to right.
        const video::SColor face(Colors[EGSC_3D_FACE].color | 0xF0000000u);
        // The OR switches on the top four alpha bits and keeps the rest, so the bar is nearly
        // opaque whatever the skin's alpha: 0xC0 becomes 0xF0 and 0x65 becomes 0xF5.
        const video::SColor shadow(Colors[EGSC_3D_SHADOW].color | 0xF0000000u);
        gradient(rect, face, shadow, face, shadow, clip);
    } else {
        gradient(box(r.x1, r.y1, r.x2, r.y2 - 1), Colors[EGSC_3D_FACE], Colors[EGSC_3D_FACE],
                 Colors[EGSC_3D_SHADOW], Colors[EGSC_3D_SHADOW], clip);
    }
}

// The active flag is ignored, so both states look alike apart from the rectangle passed in. Any
// alignment other than EGUIA_UPPERLEFT is treated as tabs at the bottom.
void CGUISkin::drawTabButton(IGUIElement*, bool, const core::recti& rect, const core::recti* clip,
                             const EGUIAlignment alignment)
{
    if (!Driver)
        return;
    const Corners r(rect);
    if (alignment == EGUIA_UPPERLEFT) {
        // The top line stops short of both corners and the side lines start lower, which rounds
        // the tab off. There is no line at the bottom, where the tab meets its body.
        fill(box(r.x1 + 1, r.y1, r.x2 - 2, r.y1 + 1), EGSC_3D_HIGHLIGHT, clip);
        fill(box(r.x1, r.y1 + 1, r.x1 + 1, r.y2), EGSC_3D_HIGHLIGHT, clip);
        fill(box(r.x1 + 1, r.y1 + 1, r.x2 - 2, r.y2), EGSC_3D_FACE, clip);
        fill(box(r.x2 - 2, r.y1 + 1, r.x2 - 1, r.y2), EGSC_3D_SHADOW, clip);
        fill(box(r.x2 - 1, r.y1 + 2, r.x2, r.y2), EGSC_3D_DARK_SHADOW, clip);
    } else {
        // The upside-down form: the closing line is at the bottom, and the face and right-hand
        // lines begin one row above the rectangle to reach into the body.
        fill(box(r.x1 + 1, r.y2 - 1, r.x2 - 2, r.y2), EGSC_3D_HIGHLIGHT, clip);
        fill(box(r.x1, r.y1, r.x1 + 1, r.y2 - 1), EGSC_3D_HIGHLIGHT, clip);
        fill(box(r.x1 + 1, r.y1 - 1, r.x2 - 2, r.y2 - 1), EGSC_3D_FACE, clip);
        fill(box(r.x2 - 2, r.y1 - 1, r.x2 - 1, r.y2 - 1), EGSC_3D_SHADOW, clip);
        fill(box(r.x2 - 1, r.y1 - 1, r.x2, r.y2 - 2), EGSC_3D_DARK_SHADOW, clip);
    }
}

void CGUISkin::drawTabBody(IGUIElement*, const bool border, const bool background, const core::recti& rect,
                           const core::recti* clip, s32 tabHeight, const EGUIAlignment alignment)
{
    if (!Driver)
        return;
    const Corners r(rect);
    // A tabHeight of -1 stands for the skin's button height. The 64-bit type keeps the sums below
    // from overflowing for any height.
    const s64 h = tabHeight == -1 ? Sizes[EGSS_BUTTON_HEIGHT] : tabHeight;
    const bool onTop = alignment == EGUIA_UPPERLEFT;
    if (border) {
        // The side facing the tabs gets no line. With tabs on top, y1 at 0 and a height of 30, the
        // side lines start at row 32, two rows below the tab strip.
        if (onTop) {
            fill(box(r.x1, r.y1 + h + 2, r.x1 + 1, r.y2), EGSC_3D_HIGHLIGHT, clip);
            fill(box(r.x2 - 1, r.y1 + h + 2, r.x2, r.y2), EGSC_3D_SHADOW, clip);
            fill(box(r.x1, r.y2 - 1, r.x2, r.y2), EGSC_3D_SHADOW, clip);
        } else {
            fill(box(r.x1, r.y1, r.x1 + 1, r.y2 - h - 2), EGSC_3D_HIGHLIGHT, clip);
            fill(box(r.x2 - 1, r.y1, r.x2, r.y2 - h - 2), EGSC_3D_SHADOW, clip);
            fill(box(r.x1, r.y1, r.x2, r.y1 + 1), EGSC_3D_HIGHLIGHT, clip);
        }
    }
    if (background) {
        const core::recti area = onTop ? box(r.x1 + 1, r.y1 + h + 2, r.x2 - 1, r.y2 - 1)
                                       : box(r.x1 + 1, r.y1 - 1, r.x2 - 1, r.y2 - h - 2);
        if (!UseGradient)
            fill(area, EGSC_3D_FACE, clip);
        else
            gradient(area, Colors[EGSC_3D_FACE], Colors[EGSC_3D_FACE], Colors[EGSC_3D_SHADOW],
                     Colors[EGSC_3D_SHADOW], clip);
    }
}

void CGUISkin::drawIcon(IGUIElement*, const EGUISkinIcon icon, const core::position2di& position,
                        const u32 startTimeMs, const u32 currentTimeMs, const bool loop, const core::recti* clip)
{
    // Unlike icon(), which answers 0 for an unknown kind, this draws nothing for one.
    if (!Driver || !IconBank || !inRange(icon, EGSI_COUNT))
        return;
    IconBank->drawSprite(Icons[icon], position, clip, video::SColor(0xFF000000), startTimeMs, currentTimeMs, loop,
                         true);
}

void CGUISkin::drawRectangle(IGUIElement*, const video::SColor color, const core::recti& rect,
                             const core::recti* clip)
{
    // fill does not test the driver, so this public entry has to.
    if (Driver)
        fill(rect, color, clip);
}

// ---- attribute form --------------------------------------------------------------------------

void CGUISkin::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    // Each name array runs parallel to its enum, so index i names entry i. The skin type, fonts
    // and sprite bank are not written.
    for (s32 i = 0; i < EGSC_COUNT; ++i)
        out->appendColor(guiSkinColorNames[i], Colors[i]);
    for (s32 i = 0; i < EGSS_COUNT; ++i)
        out->appendInt(guiSkinSizeNames[i], Sizes[i]);
    for (s32 i = 0; i < EGSX_COUNT; ++i)
        out->appendWideString(guiSkinTextNames[i], Texts[i].c_str());
    for (s32 i = 0; i < EGSI_COUNT; ++i)
        out->appendInt(guiSkinIconNames[i], static_cast<s32>(Icons[i]));
}

void CGUISkin::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    // Every entry is replaced by what the fetch returns, without asking whether the name is
    // present. Type and gradient use stay as constructed, so loading another skin's values changes
    // the colours but not the way panes are drawn.
    for (s32 i = 0; i < EGSC_COUNT; ++i)
        Colors[i] = in->fetchColor(guiSkinColorNames[i]);
    for (s32 i = 0; i < EGSS_COUNT; ++i)
        Sizes[i] = in->fetchInt(guiSkinSizeNames[i]);
    for (s32 i = 0; i < EGSX_COUNT; ++i)
        Texts[i] = in->fetchWideString(guiSkinTextNames[i]);
    // Reverses the cast made when writing, so sprite numbers above INT32_MAX survive the trip
    // through a signed integer.
    for (s32 i = 0; i < EGSI_COUNT; ++i)
        Icons[i] = static_cast<u32>(in->fetchInt(guiSkinIconNames[i]));
}

} // namespace ulx::gui
