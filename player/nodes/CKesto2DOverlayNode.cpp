/*
 * Draws a flat rectangle over the scene: a background colour, an image and text, each of which can
 * change while the cursor is over it. The place is kept either in pixels or as fractions of the
 * viewport, and getScreenRect turns it into viewport units, used for text, or screen units, used
 * for background, image and the hover test. Each draw settles hovering first, then paints
 * background and image, which may shrink the area, and lets the text fill what is left. Text is
 * widened and broken into lines only when needed, and the results are kept between frames. The
 * state is saved in two forms, a binary block whose field order the writer and reader share, and
 * named attributes that depend on one another.
 */
#include "player/nodes/CKesto2DOverlayNode.h"

#include "foundation/io/IAttributes.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIFont.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/KestoNumbers.h"
#include "player/nodes/CKestoWin32FontManager.h"
#include "player/nodes/KestoNodeConventions.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ISceneManager.h"
#include "scene/device/ICursorControl.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

#include <limits>

using namespace ulx;
using scene::ISceneManager;
using scene::ISceneNode;

namespace {

// The position in this list is the stored meaning: writePositionAttributes passes 0 for absolute
// and 1 for relative, and readPositionAttributes compares the fetched index with 0. The null ends
// the list.
const char* const positionModeLiterals[] = {"absolute (pixels)", "relative (percent)", nullptr};
// Alignment itself is used as the index into this list, and a fetched index is stored straight
// back, so the order has to follow the ALIGN_ values.
const char* const alignmentLiterals[] = {"top left", "center", "multiline", nullptr};

// Usable width lost to the rectangle's edges in multiline layout.
constexpr s32 layoutMargin = 6;

// Holds a 64-bit result to the s32 range instead of letting it wrap: 2147483647 + 10, summed as
// s64, comes back as 2147483647.
s32 saturated(s64 value)
{
    if (value > std::numeric_limits<s32>::max())
        return std::numeric_limits<s32>::max();
    if (value < std::numeric_limits<s32>::min())
        return std::numeric_limits<s32>::min();
    return static_cast<s32>(value);
}

// For float products that may lie outside the int range, where a plain cast would be undefined
// behaviour in C++.
s32 truncated(f32 value)
{
    return truncateToIntSaturated(static_cast<f64>(value));
}

// Subtracts in 64 bits because the corners may be far apart: from -2000000000 to 2000000000 is
// 4000000000, which is held at 2147483647. A rectangle whose right edge lies left of its left edge
// gives a negative width.
s32 widthOf(const core::recti& r)
{
    return saturated(static_cast<s64>(r.LowerRightCorner.X) - r.UpperLeftCorner.X);
}

s32 heightOf(const core::recti& r)
{
    return saturated(static_cast<s64>(r.LowerRightCorner.Y) - r.UpperLeftCorner.Y);
}

// The rectangle (X, Y, X + width, Y + height), held to the int range.
core::recti rectOf(s32 x, s32 y, s32 width, s32 height)
{
    return core::recti(x, y, saturated(static_cast<s64>(x) + width), saturated(static_cast<s64>(y) + height));
}

// Moves one counted reference from the old texture to the new one; either may be null, so passing
// nullptr just lets go. The early return matters: with the same texture on both sides, the release
// could drop the last reference before the new one is taken.
void swapTexture(video::ITexture*& held, video::ITexture* texture)
{
    if (held == texture)
        return;
    if (held)
        held->releaseReference();
    held = texture;
    if (held)
        held->addReference();
}

// Replaces whatever alpha the colour came with by 255. The argument is a copy, so the caller's
// colour is untouched.
video::SColor opaque(video::SColor colour)
{
    colour.setAlpha(0xff);
    return colour;
}

} // namespace

// Takes a reference on the cursor control and on the environment's built-in font, both given back
// in the destructor. The environment is stored without one. The built-in font serves until
// updateFont finds the described one, so text can be drawn even if that lookup yields nothing.
CKesto2DOverlayNode::CKesto2DOverlayNode(scene::ISceneNodeChangeNotifier* notifier, ISceneNode* parent,
                                         ISceneManager* sceneManager, s32 id, gui::IGUIEnvironment* environment,
                                         gui::ICursorControl* cursorControl, const core::vector3df& position)
    : ISceneNode(parent, sceneManager, id, position, core::vector3df(0, 0, 0), core::vector3df(1, 1, 1), notifier),
      Environment(environment), CursorControl(cursorControl), FontDescription(kestoDefaultFontDescription)
{
    setDebugName("CKesto2DOverlayNode");
    // The overlay's place on screen comes from its rectangle and not from its 3D position, so
    // culling by that position could hide it wrongly.
    setAutomaticCulling(scene::EAC_OFF);
    if (CursorControl)
        CursorControl->addReference();
    if (Environment) {
        Font = Environment->builtInFont();
        if (Font)
            Font->addReference();
    }
}

// Gives back the references this node took: both images, the font and the cursor control. The
// environment was never referenced, so it is left alone.
CKesto2DOverlayNode::~CKesto2DOverlayNode()
{
    swapTexture(Image, nullptr);
    swapTexture(HoverImage, nullptr);
    if (Font)
        Font->releaseReference();
    if (CursorControl)
        CursorControl->releaseReference();
}

u32 CKesto2DOverlayNode::typeId() const
{
    return scene::EKNT_2D_OVERLAY;
}

// Null leaves the old text in place; an empty string clears it. Nothing is converted or laid out
// here: the next drawText sees that Text differs from ConvertedText and does the work then.
void CKesto2DOverlayNode::setText(const char* text)
{
    if (text)
        Text = text;
}

void CKesto2DOverlayNode::setImage(video::ITexture* texture)
{
    swapTexture(Image, texture);
}

void CKesto2DOverlayNode::setHoverImage(video::ITexture* texture)
{
    swapTexture(HoverImage, texture);
}

// Stores the pixel values without switching the mode, so they have no effect on screen while the
// overlay is placed by fractions. setFractionRect works the same way the other way round.
void CKesto2DOverlayNode::setPixelRect(s32 x, s32 y, s32 width, s32 height)
{
    Pixels[0] = x;
    Pixels[1] = y;
    Pixels[2] = width;
    Pixels[3] = height;
}

void CKesto2DOverlayNode::setFractionRect(f32 x, f32 y, f32 width, f32 height)
{
    Fractions[0] = x;
    Fractions[1] = y;
    Fractions[2] = width;
    Fractions[3] = height;
}

// Gives the rectangle in viewport units, or in screen units when scaledToScreen is set. With a
// viewport 800 wide, a screen 1600 wide and an X fraction of 0.25, the first is 200 and the second
// 400. Only the viewport's size counts; its corner is not added. Without a driver, pixel values
// are returned unscaled and fractions, having nothing to refer to, give an empty rectangle.
core::recti CKesto2DOverlayNode::getScreenRect(bool scaledToScreen) const
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver)
        return AbsolutePosition ? rectOf(Pixels[0], Pixels[1], Pixels[2], Pixels[3]) : core::recti(0, 0, 0, 0);
    const core::recti& viewport = driver->viewport();
    const core::size2du& screen = driver->screenSize();
    const s32 viewWidth = widthOf(viewport);
    const s32 viewHeight = heightOf(viewport);
    s32 v[4];
    if (AbsolutePosition) {
        for (u32 i = 0; i < 4; ++i)
            v[i] = Pixels[i];
    } else {
        // Fractions from a block may be anything: the products saturate.
        v[0] = truncated(Fractions[0] * static_cast<f32>(viewWidth));
        v[1] = truncated(Fractions[1] * static_cast<f32>(viewHeight));
        v[2] = truncated(Fractions[2] * static_cast<f32>(viewWidth));
        v[3] = truncated(Fractions[3] * static_cast<f32>(viewHeight));
    }
    // The test keeps the divisions below from a zero viewport side; in that case the values stay
    // in viewport units.
    if (scaledToScreen && viewWidth != 0 && viewHeight != 0) {
        const f32 sx = static_cast<f32>(screen.Width) / static_cast<f32>(viewWidth);
        const f32 sy = static_cast<f32>(screen.Height) / static_cast<f32>(viewHeight);
        // Position and size are truncated separately, and the right edge is summed afterwards: at
        // a scale of 1.5, X 1 with width 1 stays 1 and 1, so the edge lands on 2.
        v[0] = truncated(static_cast<f32>(v[0]) * sx);
        v[1] = truncated(static_cast<f32>(v[1]) * sy);
        v[2] = truncated(static_cast<f32>(v[2]) * sx);
        v[3] = truncated(static_cast<f32>(v[3]) * sy);
    }
    return rectOf(v[0], v[1], v[2], v[3]);
}

// Looks up FontDescription through a font manager that lives only for this call. If nothing is
// found, the present font stays. While DrawText is off the lookup is skipped, so a description
// changed meanwhile takes effect only at a later call made with text switched on.
void CKesto2DOverlayNode::updateFont()
{
    if (!Environment || !DrawText)
        return;
    auto* manager = new CKestoWin32FontManager(SceneManager ? SceneManager->videoDriver() : nullptr, Environment);
    gui::IGUIFont* found = manager->getFont(FontDescription);
    if (found && found != Font) {
        // The new font is referenced before the old one is released and before the manager goes,
        // so it stays alive whatever the manager lets go of.
        found->addReference();
        if (Font)
            Font->releaseReference();
        Font = found;
    }
    manager->releaseReference();
}

void CKesto2DOverlayNode::registerForDrawing()
{
    if (!Visible || !SceneManager)
        return;
    // The last pass puts the overlay on top of what the earlier passes have drawn.
    SceneManager->registerNodeForPass(this, scene::ESNRP_LAST);
    if (Visible)
        ISceneNode::registerForDrawing();
}

// Keeps WideText in step with Text. ConvertedText is the narrow text WideText was made from, so an
// unchanged text costs one comparison a frame; changed tells drawText that the old line layout no
// longer fits.
void CKesto2DOverlayNode::convertText(bool& changed)
{
    changed = false;
    if (Text == ConvertedText)
        return;
    // Byte by byte, sign-extending: the engine's widening.
    WideText.assignNarrowText(Text.c_str());
    ConvertedText = Text;
    changed = true;
}

// Needs a video driver and does nothing without one. Two rectangles are used side by side: scaled
// for the hover test, area for the text.
void CKesto2DOverlayNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver)
        return;
    const core::size2du& screen = driver->screenSize();
    const core::recti scaled = getScreenRect(true);
    core::recti area = getScreenRect(false);

    bool hovered = false;
    if (CursorControl && HoverAnimate) {
        // The cursor position is relative, so it is multiplied by the screen size to be comparable
        // with the scaled rectangle: 0.5 on a screen 1600 wide is pixel 800.
        const core::vector2df at = CursorControl->relativePosition();
        const core::position2di point(truncated(at.X * static_cast<f32>(screen.Width)),
                                      truncated(at.Y * static_cast<f32>(screen.Height)));
        hovered = scaled.containsPoint(point);
    }

    core::recti drawnInto;
    // area goes in as the full rectangle and may come back narrowed to the image, so this call has
    // to precede drawText, which places the text inside it.
    drawBackgroundAndImage(driver, hovered, FilteredImage, area, drawnInto);
    drawText(area, hovered);
}

// Returns true if an image was drawn, and only then sets drawnInto, the image's rectangle as
// passed to the driver. area is in viewport units and is changed only when the aspect ratio is
// kept. An image or area with a zero side draws no image in that mode, though the background is
// already painted.
bool CKesto2DOverlayNode::drawBackgroundAndImage(video::IVideoDriver* driver, bool hovered, bool filtered,
                                                 core::recti& area, core::recti& drawnInto)
{
    const core::recti& viewport = driver->viewport();
    const core::size2du& screen = driver->screenSize();
    const core::recti scaled = getScreenRect(true);
    // The hover colour is painted even if DrawBackground is off; otherwise the ordinary background
    // follows its own flag.
    if (hovered && HoverSetsBackgroundColour)
        driver->drawRect(HoverBackgroundColour, scaled, nullptr);
    else if (DrawBackground)
        driver->drawRect(BackgroundColour, scaled, nullptr);

    // If the hover image is missing or not wanted, hovering goes on showing the ordinary image.
    video::ITexture* shown = (hovered && HoverImage && HoverShowsImage) ? HoverImage : Image;
    if (shown) {
        const core::size2du& size = shown->size();
        const core::recti source(0, 0, saturated(size.Width), saturated(size.Height));
        if (!KeepAspectRatio) {
            driver->drawImageScaled(shown, scaled, source, nullptr, nullptr, true, filtered);
            drawnInto = scaled;
            return true;
        } else {
            // The proportions come from requestedSize(), while the source rectangle covers size().
            // A texture held at other dimensions than those requested is thus still shown in its
            // requested shape.
            const core::size2du& original = shown->requestedSize();
            const s32 areaWidth = widthOf(area);
            const s32 areaHeight = heightOf(area);
            if (original.Width != 0 && original.Height != 0 && areaWidth != 0 && areaHeight != 0) {
                const f32 aspect = static_cast<f32>(original.Height) / static_cast<f32>(original.Width);
                f32 width = static_cast<f32>(areaWidth);
                // Fits the width first and shrinks both sides if the height is too much. A 400 by
                // 400 image in an area of 200 by 100 starts as 200 by 200, gets the factor 0.5 and
                // ends as 100 by 100. It stays at the area's top left corner and is not centred.
                f32 height = width * aspect;
                if (static_cast<f32>(areaHeight) < height) {
                    const f32 factor = static_cast<f32>(areaHeight) / height;
                    width *= factor;
                    height *= factor;
                }
                const s32 left = area.UpperLeftCorner.X;
                const s32 top = area.UpperLeftCorner.Y;
                // Handed back to the caller in viewport units, before scaling, because the text is
                // drawn in those units.
                area = core::recti(left, top, truncated(static_cast<f32>(left) + width),
                                   truncated(static_cast<f32>(top) + height));
                core::recti destination = area;
                const s32 viewWidth = widthOf(viewport);
                const s32 viewHeight = heightOf(viewport);
                if (viewWidth != 0 && viewHeight != 0) {
                    const f32 sx = static_cast<f32>(screen.Width) / static_cast<f32>(viewWidth);
                    const f32 sy = static_cast<f32>(screen.Height) / static_cast<f32>(viewHeight);
                    // Here the edges are scaled, not position and size as in getScreenRect, so the
                    // two ways can differ by a pixel after truncation.
                    destination = core::recti(truncated(static_cast<f32>(area.UpperLeftCorner.X) * sx),
                                              truncated(static_cast<f32>(area.UpperLeftCorner.Y) * sy),
                                              truncated(static_cast<f32>(area.LowerRightCorner.X) * sx),
                                              truncated(static_cast<f32>(area.LowerRightCorner.Y) * sy));
                }
                driver->drawImageScaled(shown, destination, source, nullptr, nullptr, true, filtered);
                drawnInto = destination;
                return true;
            }
        }
    }

    return false;
}

// Relies on the caller having checked for a scene manager and driver, as draw does. Nothing is
// drawn without a font or with empty text.
void CKesto2DOverlayNode::drawText(const core::recti& area, bool hovered)
{
    if (!DrawText || !Font || Text.empty())
        return;
    video::IVideoDriver* driver = SceneManager->videoDriver();
    bool changed = false;
    convertText(changed);
    // area is in viewport units, so the driver is told to scale 2D drawing while the font draws.
    // The early return lies above this line, so each switch on is matched by the switch off at the
    // end.
    driver->setScale2DToViewport(true);
    const video::SColor colour = (hovered && HoverSetsTextColour) ? HoverTextColour : TextColour;
    if (Alignment == ALIGN_MULTILINE) {
        const s32 width = widthOf(area);
        // Measuring text word by word is costly, so lines kept from an earlier frame are used
        // again while text, width and font stay the same.
        if (changed || width != LaidOutWidth || Font != LaidOutFont)
            layoutLines(width);
        core::recti line = area;
        for (const core::stringw& text : Lines) {
            Font->draw(text.c_str(), line, colour, false, false, &area);
            const core::size2du size = Font->dimension(text.c_str());
            // Only the top edge moves, by the height just measured; the clip rectangle stays the
            // whole area, so lines running past the bottom are cut off there.
            line.UpperLeftCorner.Y = saturated(static_cast<s64>(line.UpperLeftCorner.Y) + size.Height);
        }
    } else {
        // Centring applies to both axes at once; any alignment other than centre or multiline
        // draws from the top left.
        const bool centred = Alignment == ALIGN_CENTER;
        Font->draw(WideText.c_str(), area, colour, centred, centred, &area);
    }
    driver->setScale2DToViewport(false);
}

// Breaks WideText into Lines word by word. line holds the text already accepted, run the spaces
// since its last word, and word the letters being gathered. A word is placed when a space, a line
// break or the last character is reached. The width and font are noted first so that drawText can
// tell when the layout has to be repeated.
void CKesto2DOverlayNode::layoutLines(s32 width)
{
    LaidOutWidth = width;
    LaidOutFont = Font;
    Lines.clearAll();
    const s64 available = static_cast<s64>(width) - layoutMargin;
    core::stringw line;
    core::stringw word;
    core::stringw run;
    s64 lineWidth = 0;
    const auto widthOfText = [this](const core::stringw& text) -> s64 {
        return Font ? static_cast<s64>(Font->dimension(text.c_str()).Width) : 0;
    };
    u32 count = WideText.length();
    for (u32 i = 0; i < count; ++i) {
        wchar c = WideText[i];
        bool lineBreak = false;
        bool separator = false;
        // A carriage return followed by a line feed counts as one break. The line feed is erased
        // from WideText, and count shrinks with it before last is worked out. A later layout of
        // the same WideText finds the lone carriage return and breaks at the same place.
        if (c == u'\r') {
            lineBreak = true;
            c = u' ';
            if (i + 1 < count && WideText[i + 1] == u'\n') {
                WideText.erase(i + 1);
                --count;
            }
        } else if (c == u'\n') {
            lineBreak = true;
            c = u' ';
        } else if (c == u' ' || c == 0) {
            separator = true;
        }
        // A final letter does not go into word: it falls through, ends the word before it, enters
        // run below and is joined to the line after the loop.
        const bool last = i + 1 == count;
        if (!lineBreak && !separator && !last) {
            word.appendChar(c);
            continue;
        }
        if (!word.empty()) {
            const s64 runWidth = widthOfText(run);
            const s64 wordWidth = widthOfText(word);
            // With 100 units available, a line of 60, a space of 10 and a word of 30 make exactly
            // 100 and stay together; a word of 31 starts a new line. The spaces held in run are
            // then dropped, so the new line begins with the word itself.
            if (runWidth + wordWidth + lineWidth > available) {
                // Appended even when empty: a first word wider than the
                // rectangle gets an empty line before it.
                Lines.append(line);
                line = word;
                lineWidth = wordWidth;
            } else {
                line.appendString(run);
                line.appendString(word);
                lineWidth += runWidth + wordWidth;
            }
            word = u"";
            run = u"";
        }
        // Spaces wait here until the next word is placed, so several in a row are kept between
        // words on the same line. A line break arrives here as a space too.
        run.appendChar(c);
        if (lineBreak) {
            line.appendString(run);
            line.appendString(word);
            Lines.append(line);
            line = u"";
            word = u"";
            run = u"";
            lineWidth = 0;
        }
    }
    // Whatever is left becomes the last line, even when empty: the text "a" followed by a line
    // feed gives two lines, "a " and an empty one.
    line.appendString(run);
    line.appendString(word);
    Lines.append(line);
}

// Copies the overlay's own settings; images and font are shared, with a reference taken for the
// copy. The converted text and the lines are left out, since a new node's ConvertedText is empty
// and its first drawText builds them.
void CKesto2DOverlayNode::copyOverlayInto(CKesto2DOverlayNode& copy) const
{
    copy.Box = Box;
    copy.AbsolutePosition = AbsolutePosition;
    for (u32 i = 0; i < 4; ++i) {
        copy.Pixels[i] = Pixels[i];
        copy.Fractions[i] = Fractions[i];
    }
    copy.DrawBackground = DrawBackground;
    copy.BackgroundColour = BackgroundColour;
    copy.KeepAspectRatio = KeepAspectRatio;
    copy.FilteredImage = FilteredImage;
    copy.DrawText = DrawText;
    copy.Alignment = Alignment;
    copy.Text = Text;
    copy.FontDescription = FontDescription;
    copy.TextColour = TextColour;
    copy.HoverAnimate = HoverAnimate;
    copy.HoverSetsTextColour = HoverSetsTextColour;
    copy.HoverTextColour = HoverTextColour;
    copy.HoverSetsBackgroundColour = HoverSetsBackgroundColour;
    copy.HoverBackgroundColour = HoverBackgroundColour;
    copy.HoverShowsImage = HoverShowsImage;
    copy.setImage(Image);
    copy.setHoverImage(HoverImage);
    if (copy.Font != Font) {
        if (Font)
            Font->addReference();
        if (copy.Font)
            copy.Font->releaseReference();
        copy.Font = Font;
    }
}

// A null parent or scene manager means the one this node has. The constructor gives the copy the
// built-in font, which copyOverlayInto then replaces with this node's font.
ISceneNode* CKesto2DOverlayNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* changeNotifier)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* copy = new CKesto2DOverlayNode(static_cast<scene::ISceneNodeChangeNotifier*>(changeNotifier), newParent,
                                         newSceneManager, Id, Environment, CursorControl, RelativeTranslation);
    copy->cloneMembers(this, newSceneManager);
    copyOverlayInto(*copy);
    return scene::handOverClone(copy, newParent);
}

// The mode flag comes first because it tells the reader whether four ints or four floats follow.
// Only the rectangle in use is written; the other set is lost in the block.
void CKesto2DOverlayNode::writeBlockPlacement(CKestoSerializer* writer) const
{
    writer->writeBool(AbsolutePosition);
    if (AbsolutePosition) {
        for (const s32 v : Pixels)
            writer->writeInt(v);
    } else {
        for (const f32 v : Fractions)
            writer->writeFloat(v);
    }
    writer->writeBool(DrawBackground);
    writer->writeInt(static_cast<s32>(BackgroundColour.color));
    writer->writeTexture(Image);
    writer->writeTexture(HoverImage);
    writer->writeBool(KeepAspectRatio);
}

// fits comes from the caller and remembers a failure, so once one field is missing the later ones
// are skipped as well and keep their values. The textures read are referenced through swapTexture,
// and the old ones released.
void CKesto2DOverlayNode::readBlockPlacement(CKestoDeserializer* reader, const std::function<bool(s32)>& fits)
{
    if (fits(1))
        AbsolutePosition = reader->readBool();
    if (AbsolutePosition) {
        for (s32& v : Pixels)
            if (fits(4))
                v = reader->readInt();
    } else {
        for (f32& v : Fractions)
            if (fits(4))
                v = reader->readFloat();
    }
    if (fits(1))
        DrawBackground = reader->readBool();
    if (fits(4))
        BackgroundColour = video::SColor(static_cast<u32>(reader->readInt()));
    if (fits(4))
        swapTexture(Image, reader->readTexture());
    if (fits(4))
        swapTexture(HoverImage, reader->readTexture());
    if (fits(1))
        KeepAspectRatio = reader->readBool();
}

// The order and sizes here have to match readBlock field by field, since the block carries no
// names; a field added in one needs its counterpart in the other.
void CKesto2DOverlayNode::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(FilteredImage ? 1 : 0);
    writeBlockPlacement(writer);
    writer->writeBool(DrawText);
    writer->writeByte(Alignment);
    writer->writeString(Text);
    writer->writeString(FontDescription);
    writer->writeInt(static_cast<s32>(TextColour.color));
    writer->writeBool(HoverAnimate);
    writer->writeBool(HoverSetsTextColour);
    writer->writeInt(static_cast<s32>(HoverTextColour.color));
    writer->writeBool(HoverSetsBackgroundColour);
    writer->writeInt(static_cast<s32>(HoverBackgroundColour.color));
    writer->writeBool(HoverShowsImage);
}

void CKesto2DOverlayNode::readBlock(CKestoDeserializer* reader)
{
    const s32 end = reader->currentChunkEnd();
    bool going = true;
    // Each field is read only in full; a cut block keeps what came before.
    const auto fits = [&](s32 bytes) {
        // kestoBlockHolds is asked only when fewer bytes remain than the field needs, and its
        // answer is kept in going. With the end at 100 and the position at 98, a flag of one byte
        // passes but an int of four leads to that call.
        if (going && end - reader->position() < bytes)
            going = kestoBlockHolds(reader, end, bytes, "k2do");
        return going;
    };
    const auto readColour = [&](video::SColor& colour) {
        if (fits(4))
            colour = video::SColor(static_cast<u32>(reader->readInt()));
    };
    const auto readFlag = [&](bool& flag) {
        if (fits(1))
            flag = reader->readBool();
    };

    // Only the lowest bit counts; the other 31 are ignored.
    if (fits(4))
        FilteredImage = (reader->readInt() & 1) != 0;
    readBlockPlacement(reader, fits);
    readFlag(DrawText);
    if (fits(1))
        Alignment = static_cast<s8>(reader->readByte());
    if (fits(4))
        reader->readString(Text);
    if (fits(4))
        reader->readString(FontDescription);
    readColour(TextColour);
    readFlag(HoverAnimate);
    readFlag(HoverSetsTextColour);
    readColour(HoverTextColour);
    readFlag(HoverSetsBackgroundColour);
    readColour(HoverBackgroundColour);
    readFlag(HoverShowsImage);

    // The lookup waits until text, flag and font description have all been read, because
    // updateFont uses them as they stand.
    if (!Text.empty() && DrawText)
        updateFont();
}

// Writes nothing when the options ask for the full set. Several attributes appear only when the
// setting they depend on is on, for example the text details only with "Draw Text", which is why
// readAttributes tests for some of them.
void CKesto2DOverlayNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out || scene::wantsFullAttributeSet(options))
        return;
    out->appendString("Name", Name.c_str());
    out->appendBool("Visible", Visible);
    writePositionAttributes(out);
    writeBackgroundAttributes(out);
    out->appendTexture("Image", Image);
    if (Image) {
        out->appendBool("Keep Aspect Ratio", KeepAspectRatio);
        // The attribute is the opposite of the field: "Sharp Image" true means FilteredImage
        // false. readAttributes inverts it again.
        out->appendBool("Sharp Image", !FilteredImage);
    }
    out->appendBool("Draw Text", DrawText);
    if (DrawText) {
        out->appendString("Text", Text.c_str());
        out->appendEnumIndex("Alignment", Alignment, alignmentLiterals);
        out->appendColor("TextColor", TextColour);
        out->appendString("Font", fontDescriptionToAttribute(FontDescription).c_str());
    }
    out->appendBool("OnHover Animate", HoverAnimate);
    if (HoverAnimate) {
        out->appendBool("OnHover Set TextColor", HoverSetsTextColour);
        if (HoverSetsTextColour)
            out->appendColor("OnHover TextColor", HoverTextColour);
        out->appendBool("OnHover Set BackgroundColor", HoverSetsBackgroundColour);
        if (HoverSetsBackgroundColour)
            out->appendColor("OnHover BackgroundColor", HoverBackgroundColour);
        out->appendBool("OnHover Show Image", HoverShowsImage);
        if (HoverShowsImage)
            out->appendTexture("OnHover Image", HoverImage);
    }
}

// The order of the steps matters: the background has to be read before the hover settings, which
// borrow its alpha, and the former text state has to be noted before the text is changed.
void CKesto2DOverlayNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    setName(in->fetchString("Name"));
    setVisible(in->fetchBool("Visible"));

    readPositionAttributes(in);
    readBackgroundAttributes(in);
    if (in->indexOf("Image") != -1)
        setImage(in->fetchTexture("Image"));
    if (in->contains("Keep Aspect Ratio"))
        KeepAspectRatio = in->fetchBool("Keep Aspect Ratio");
    if (in->contains("Sharp Image"))
        FilteredImage = !in->fetchBool("Sharp Image");

    // Kept to decide below whether the font needs another lookup. Going from empty text to "Hi"
    // with drawing on flips the state and triggers one; changing "Hi" to "Ho" in the same font
    // does not.
    const bool wasDrawingText = DrawText && !Text.empty();
    const core::stringc previousFont = FontDescription;
    DrawText = in->fetchBool("Draw Text");
    if (DrawText) {
        bool lineFeed = false;
        if (in->contains("Text")) {
            Text = in->fetchString("Text");
            lineFeed = Text.findText("\n") >= 0;
        }
        if (in->contains("Alignment"))
            Alignment = in->fetchEnumIndex("Alignment", alignmentLiterals);
        // Comes after "Alignment" is read so that it wins: a text with a line feed is always laid
        // out in lines. A carriage return alone does not force this.
        if (lineFeed)
            Alignment = ALIGN_MULTILINE;
        if (in->contains("TextColor"))
            TextColour = opaque(in->fetchColor("TextColor"));
        if (in->contains("Font"))
            FontDescription = fontAttributeToDescription(in->fetchString("Font"));
    }
    if ((DrawText && !Text.empty()) != wasDrawingText || FontDescription != previousFont)
        updateFont();

    HoverAnimate = in->fetchBool("OnHover Animate");
    if (HoverAnimate) {
        HoverSetsTextColour = in->fetchBool("OnHover Set TextColor");
        if (HoverSetsTextColour)
            HoverTextColour = opaque(in->fetchColor("OnHover TextColor"));
        HoverSetsBackgroundColour = in->fetchBool("OnHover Set BackgroundColor");
        if (HoverSetsBackgroundColour) {
            video::SColor colour = in->fetchColor("OnHover BackgroundColor");
            // The hover background has no alpha attribute of its own, so it takes the ordinary
            // background's, which was read further up. The alpha in the fetched colour is dropped.
            colour.setAlpha(BackgroundColour.alpha());
            HoverBackgroundColour = colour;
        }
        HoverShowsImage = in->fetchBool("OnHover Show Image");
        // Read without a test: a missing key clears the hover image.
        setHoverImage(in->fetchTexture("OnHover Image"));
    }
}

void CKesto2DOverlayNode::writePositionAttributes(io::IAttributes* out) const
{
    out->appendEnumIndex("Position Mode", AbsolutePosition ? 0 : 1, positionModeLiterals);
    if (AbsolutePosition) {
        out->appendInt("Pos X (pixels)", Pixels[0]);
        out->appendInt("Pos Y (pixels)", Pixels[1]);
        out->appendInt("Width (pixels)", Pixels[2]);
        out->appendInt("Height (pixels)", Pixels[3]);
    } else {
        // Fractions are shown as percentages, so 0.25 is written as 25; reading multiplies by 0.01
        // to get back.
        out->appendFloat("Pos X (percent)", Fractions[0] * 100.0f);
        out->appendFloat("Pos Y (percent)", Fractions[1] * 100.0f);
        out->appendFloat("Width (percent)", Fractions[2] * 100.0f);
        out->appendFloat("Height (percent)", Fractions[3] * 100.0f);
    }
}

void CKesto2DOverlayNode::writeBackgroundAttributes(io::IAttributes* out) const
{
    out->appendBool("Draw Background", DrawBackground);
    if (DrawBackground) {
        out->appendColor("Background Color", BackgroundColour);
        // Alpha has its own attribute, and readBackgroundAttributes takes it from here and not
        // from the colour.
        out->appendInt("Alpha", static_cast<s32>(BackgroundColour.alpha()));
    }
}

// While the mode stays the same, the four values are simply read. When it changes, the present
// rectangle is converted: a quarter of a viewport 800 wide becomes 200 pixels, and 200 pixels
// become 0.25 again.
void CKesto2DOverlayNode::readPositionAttributes(io::IAttributes* in)
{
    const bool absolute = in->fetchEnumIndex("Position Mode", positionModeLiterals) == 0;
    if (absolute == AbsolutePosition) {
        if (absolute) {
            Pixels[0] = in->fetchInt("Pos X (pixels)");
            Pixels[1] = in->fetchInt("Pos Y (pixels)");
            Pixels[2] = in->fetchInt("Width (pixels)");
            Pixels[3] = in->fetchInt("Height (pixels)");
        } else {
            Fractions[0] = in->fetchFloat("Pos X (percent)") * 0.01f;
            Fractions[1] = in->fetchFloat("Pos Y (percent)") * 0.01f;
            Fractions[2] = in->fetchFloat("Width (percent)") * 0.01f;
            Fractions[3] = in->fetchFloat("Height (percent)") * 0.01f;
        }
    } else {
        // A switch keeps the overlay where it is on screen; the values that
        // came with it are not read.
        const core::recti now = getScreenRect(false);
        if (absolute) {
            setPixelRect(now.UpperLeftCorner.X, now.UpperLeftCorner.Y, widthOf(now), heightOf(now));
        } else if (video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr) {
            const f32 viewWidth = static_cast<f32>(widthOf(driver->viewport()));
            const f32 viewHeight = static_cast<f32>(heightOf(driver->viewport()));
            // Avoids dividing by an empty viewport. In that case, as without a driver, the
            // fractions stay as they were and only the mode changes.
            if (viewWidth != 0.0f && viewHeight != 0.0f)
                setFractionRect(static_cast<f32>(now.UpperLeftCorner.X) / viewWidth,
                                static_cast<f32>(now.UpperLeftCorner.Y) / viewHeight,
                                static_cast<f32>(widthOf(now)) / viewWidth,
                                static_cast<f32>(heightOf(now)) / viewHeight);
        }
        // Set last, because getScreenRect above has to work out the rectangle in the old mode.
        AbsolutePosition = absolute;
    }
}

// Colour and alpha are read only together, and only if the background is drawn; otherwise the old
// colour stays. Alpha is held to 0 to 255, so 300 becomes 255 and -5 becomes 0.
void CKesto2DOverlayNode::readBackgroundAttributes(io::IAttributes* in)
{
    DrawBackground = in->fetchBool("Draw Background");
    if (DrawBackground && in->contains("Background Color")) {
        video::SColor colour = in->fetchColor("Background Color");
        const s32 alpha = in->fetchInt("Alpha");
        colour.setAlpha(static_cast<u32>(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha)));
        BackgroundColour = colour;
    }
}
