/*
 * Builds and runs a colour dialog: a hue ring picture, seven rows of label, edit box and scroll
 * bar, and the close, OK and cancel buttons. The constructor lays the rows out from a table, and
 * the same row index later links a moved scroll bar to its edit box and its range. The ring is
 * painted pixel by pixel through the HSL conversion and handed to the driver under a fixed name,
 * so it is made only when the driver cannot supply it. Events bring button clicks to the end of
 * the dialog, mouse moves to dragging, and whatever is left to the parent.
 */
#include "gui/CGUIColorSelectDialog.h"

#include "foundation/os/ulxOs.h"
#include "gui/GUIDialogParts.h"
#include "gui/GUIEvents.h"
#include "gui/IGUIEditBox.h"
#include "gui/IGUIImage.h"
#include "gui/IGUIScrollBar.h"
#include "gui/IGUIStaticText.h"
#include "video/CImage.h"
#include "video/ETextureCreationFlag.h"
#include "video/IVideoDriver.h"

#include <cmath>

namespace ulx::gui {

namespace {

// Both the lookup in the constructor and the creation in makeColorRing use this name, which lets a
// later dialog find the ring already made.
constexpr const char* ringTextureName = "#colorring";
constexpr f64 pi = 3.14159265358979323846;
// One degree in radians.
constexpr f64 degree = 0.017453292;

// One row of the dialog. A null after means no unit label. The scroll bar runs from 0 to rangeEnd
// - rangeStart, so rangeStart is added back when its value is shown.
struct SRowTemplate
{
    const wchar* before;
    const wchar* after;
    s32 x, y;
    s32 rangeStart, rangeEnd;
};

// Alpha, red, green, blue, hue, saturation, lightness. The hue's unit is
// the two characters a degree sign shows as when read as Latin-1.
constexpr SRowTemplate rowTemplates[] = {
    {u"A:", nullptr, 20, 165, 0, 255},  {u"R:", nullptr, 20, 205, 0, 255},
    {u"G:", nullptr, 20, 230, 0, 255},  {u"B:", nullptr, 20, 255, 0, 255},
    {u"H:", u"\u00C2\u00B0", 180, 205, 0, 360}, {u"S:", u"%", 180, 230, 0, 100},
    {u"L:", u"%", 180, 255, 0, 100},
};

} // namespace

CGUIColorSelectDialog::CGUIColorSelectDialog(const wchar* title, IGUIEnvironment* environment, IGUIElement* parent,
                                             const s32 id)
    : IGUIColorSelectDialog(environment, parent, id, dialog::centredIn(parent, 350, 300))
{
    Text = title;
    const dialog::SButtons buttons = dialog::addButtons(Environment, this);
    CloseButton = buttons.close;
    OkButton = buttons.ok;
    CancelButton = buttons.cancel;

    IGUISkin* skin = Environment->skin();
    // Without a driver no ring is looked up or painted, but the image element is still added
    // below, because the destructor releases it unconditionally.
    if (video::IVideoDriver* driver = Environment->videoDriver()) {
        RingTexture = driver->findOrLoadTexture(ringTextureName);
        if (!RingTexture)
            makeColorRing(core::size2du(128, 128), 1, skin ? skin->color(EGSC_3D_SHADOW) : video::SColor(0u));
    }
    RingImage = Environment->addImageAt(RingTexture, core::position2di(20, 20), true, this, -1, nullptr);
    RingImage->setSubElement(true);
    RingImage->addReference();

    for (const SRowTemplate& row : rowTemplates) {
        // All parts of a row are placed relative to x. In the hue row, with x 180, the label
        // starts at 180, the edit box at 195, the unit at 232 and the scroll bar at 250, ending at
        // 310 within the dialog's 350.
        const s32 x = row.x;
        const s32 y = row.y;
        IGUIStaticText* before =
            Environment->addStaticText(row.before, core::recti(x, y, x + 15, y + 20), false, false, this, -1, false);
        before->setSubElement(true);
        if (row.after) {
            IGUIStaticText* after = Environment->addStaticText(row.after, core::recti(x + 52, y, x + 67, y + 20),
                                                               false, false, this, -1, false);
            after->setSubElement(true);
        }
        SBatteryItem item;
        item.edit = Environment->addEditBox(u"0", core::recti(x + 15, y, x + 50, y + 20), true, this, -1);
        item.edit->setSubElement(true);
        // Rows keeps bare pointers, so each edit box and scroll bar gets a reference here that the
        // destructor releases.
        item.edit->addReference();
        item.scrollBar = Environment->addScrollBar(true, core::recti(x + 70, y + 4, x + 130, y + 16), this, -1);
        item.scrollBar->addReference();
        item.scrollBar->setSubElement(true);
        item.scrollBar->setMax(row.rangeEnd - row.rangeStart);
        item.scrollBar->setSmallStep(1);
        Rows.append(item);
    }

    // Done after the rows are added, as elements added later would otherwise lie in front of the
    // two buttons. OK is raised last and ends up foremost.
    bringToFront(CancelButton);
    bringToFront(OkButton);
}

CGUIColorSelectDialog::~CGUIColorSelectDialog()
{
    dialog::SButtons buttons{CloseButton, OkButton, CancelButton};
    dialog::releaseButtons(buttons);
    for (SBatteryItem& item : Rows) {
        item.edit->releaseReference();
        item.scrollBar->releaseReference();
    }
    RingImage->releaseReference();
}

// Paints the ring into a new image that the caller must release. With supersampling of 2 or more
// it is painted that many times larger and then scaled down; smaller values, zero and negatives
// included, count as 1.
video::IImage* CGUIColorSelectDialog::makeColorRingImage(const core::size2du& size, const s32 supersampling)
{
    const u32 s = supersampling > 1 ? static_cast<u32>(supersampling) : 1u;
    const core::size2du full(size.Width * s, size.Height * s);
    auto* image = new video::CImage(video::ECF_A8R8G8B8, full);
    // Fully transparent, so the corners and the hole, which the loops never write, stay
    // see-through.
    image->fill(video::SColor(0x00808080));

    auto* const bytes = static_cast<u8*>(image->lock());
    const u32 pitch = image->pitch();
    // Leaves a margin of 4 pixels: a width of 128 gives a radius of 60 and a centre at column 64.
    // The radius comes from the width and also places the rows, so the size is expected to be
    // square.
    const s32 radius = static_cast<s32>(full.Width / 2) - 4;
    const s64 radiusSquared = static_cast<s64>(radius) * radius;
    SHSL hsl;
    hsl.saturation = 1.0f;
    hsl.lightness = 0.5f;
    for (s32 y = -radius; y <= radius; ++y) {
        for (s32 x = -radius; x <= radius; ++x) {
            const s64 squared = static_cast<s64>(x) * x + static_cast<s64>(y) * y;
            if (squared >= radiusSquared)
                continue;
            const f32 d = std::sqrt(static_cast<f32>(squared));
            // The angle is measured from the left, and acos covers only half a turn, so the lower
            // half is mirrored. Taking off a quarter turn puts hue 0, red, at the top: there x is
            // 0, acos gives pi / 2 and the result is 0. The far left comes out as -pi / 2, which
            // hslChannel wraps to 270 degrees.
            f32 hue = std::acos(static_cast<f32>(-x) / d);
            if (y >= 1)
                hue = static_cast<f32>(2.0 * pi - hue);
            hue = static_cast<f32>(hue - pi / 2.0);
            const f32 t = d / static_cast<f32>(radius);
            // Cuts out the hole. It also skips the centre pixel, where d is 0 and the hue is not a
            // number, before that hue is used.
            if (t < 0.5f)
                continue;
            video::SColor colour(0xFF000000);
            hsl.hue = hue;
            hslToRgb(hsl, colour);
            // Both edges of the ring fade over a twentieth of the radius, where 0.05 * 5100 is the
            // full 255. At t 0.525 the alpha is 127, at 0.975 it is 128, and in between the two
            // bands it stays 255.
            if (t <= 0.55)
                colour.setAlpha(static_cast<u32>((t - 0.5) * 5100.0));
            if (t >= 0.95)
                colour.setAlpha(255u - static_cast<u32>((t - 0.95) * 5100.0));
            const u32 column = static_cast<u32>(x + radius + 4);
            const u32 row = static_cast<u32>(y + radius + 4);
            // The pitch counts bytes, so the row offset is added to the byte pointer before the
            // cast and the column after it.
            auto* pixel = reinterpret_cast<u32*>(bytes + static_cast<size_t>(row) * pitch) + column;
            *pixel = colour.color;
        }
    }
    image->unlock();

    if (s >= 2) {
        auto* small = new video::CImage(video::ECF_A8R8G8B8, size);
        image->copyResized(small);
        image->releaseReference();
        return small;
    }
    return image;
}

void CGUIColorSelectDialog::makeColorRing(const core::size2du& size, const s32 supersampling, video::SColor)
{
    video::IVideoDriver* driver = Environment->videoDriver();
    video::IImage* image = makeColorRingImage(size, supersampling);
    // Mip maps are turned off just for the ring, and the driver's earlier setting is put back
    // afterwards so that other textures are not affected.
    const bool mipMaps = driver->textureFlag(video::ETCF_CREATE_MIP_MAPS);
    driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, false);
    RingTexture = driver->addTextureFromImage(ringTextureName, image);
    image->releaseReference();
    driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, mipMaps);
}

void CGUIColorSelectDialog::hslToRgb(const SHSL& hsl, video::SColor& colour)
{
    // Without saturation the hue has no effect, so the three channels share the lightness: 0.5
    // gives 127. The alpha of the colour is left as it was, here and below.
    if (std::fabs(hsl.saturation) <= 1e-6f) {
        const u32 grey = static_cast<u32>(clamped::truncated(hsl.lightness * 255.0f)) & 0xFF;
        colour.setRed(grey);
        colour.setGreen(grey);
        colour.setBlue(grey);
        return;
    }
    const f32 l = hsl.lightness;
    const f32 s = hsl.saturation;
    // m2 is the highest and m1 the lowest value a channel can take. For the ring, with lightness
    // 0.5 and saturation 1, they are 1 and 0.
    const f32 m2 = l <= 0.5f ? l + l * s : l + s - l * s;
    const f32 m1 = 2.0f * l - m2;
    colour.setRed(hslChannel(m1, m2, static_cast<f32>(hsl.hue + 120.0 * degree)));
    colour.setGreen(hslChannel(m1, m2, hsl.hue));
    colour.setBlue(hslChannel(m1, m2, static_cast<f32>(hsl.hue - 120.0 * degree)));
}

u32 CGUIColorSelectDialog::hslChannel(const f32 m1, const f32 m2, f32 h)
{
    // Brings the hue into one full turn. The limit of 12 steps keeps the loops finite for an
    // infinite or huge hue, which subtracting a turn would not change.
    for (s32 i = 0; i < 12 && h > 2.0 * pi; ++i)
        h = static_cast<f32>(h - 2.0 * pi);
    for (s32 i = 0; i < 12 && h < 0.0f; ++i)
        h = static_cast<f32>(h + 2.0 * pi);
    f64 v = m1;
    // Rises from m1 to m2 over the first 60 degrees, holds m2 up to 180, falls back by 240 and
    // stays at m1 after that. With m1 0 and m2 1, a hue of 30 degrees gives 0.5, which becomes
    // 127.
    if (h < 60.0 * degree)
        v = m1 + (m2 - m1) * h / (60.0 * degree);
    else if (h < 180.0 * degree)
        v = m2;
    else if (h < 240.0 * degree)
        v = m1 + (m2 - m1) * (240.0 * degree - h) / (60.0 * degree);
    return static_cast<u32>(clamped::truncated(static_cast<f32>(v * 255.0)));
}

// Goes straight to the parent without the base class's handler; without a parent the event counts
// as not handled.
bool CGUIColorSelectDialog::passOn(const SEngineEvent& event)
{
    return Parent ? Parent->handleEvent(event) : false;
}

bool CGUIColorSelectDialog::handleEvent(const SEngineEvent& event)
{
    if (!IsEnabled)
        return passOn(event);

    switch (event.kind) {
    case EEK_GUI: {
        IGUIElement* const caller = event.gui.caller;
        switch (event.gui.guiKind) {
        // Ends a drag, so that later mouse moves no longer carry the dialog along. The event still
        // goes on to the parent.
        case EGUIEventKind::FocusLost:
            Dragging = false;
            break;
        case EGUIEventKind::ButtonClicked:
            // The close and cancel buttons end the dialog in the same way. Here and for OK the
            // handler returns right after finish and uses no member again.
            if (caller == CloseButton || caller == CancelButton) {
                dialog::finish(this, EGUIEventKind::DialogCancelled);
                return true;
            }
            if (caller == OkButton) {
                dialog::finish(this, EGUIEventKind::DialogAccepted);
                return true;
            }
            break;
        case EGUIEventKind::ScrollBarChanged:
            for (u32 i = 0; i < Rows.size(); ++i) {
                // The row is found by comparing pointers, and its index also picks the range in
                // rowTemplates, so Rows must keep the order of that table.
                if (Rows[i].scrollBar != caller)
                    continue;
                const s64 value = static_cast<s64>(Rows[i].scrollBar->value()) + rowTemplates[i].rangeStart;
                Rows[i].edit->setText(core::stringw::fromInt(clamped::saturated(value)).c_str());
            }
            return true;
        default:
            break;
        }
        break;
    }
    case EEK_MOUSE: {
        const core::position2di at(event.mouse.x, event.mouse.y);
        switch (event.mouse.mouseKind) {
        case EMK_LEFT_PRESSED:
            DragStart = at;
            Dragging = true;
            Environment->setFocus(this);
            return true;
        case EMK_LEFT_RELEASED:
            Dragging = false;
            Environment->removeFocus(this);
            return true;
        case EMK_MOVED:
            // Moves count only between a left press and its release; other moves are passed on to
            // the parent.
            if (!Dragging)
                break;
            dialog::dragTo(this, DragStart, at);
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return passOn(event);
}

void CGUIColorSelectDialog::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment->skin();
    dialog::drawFrame(this, skin, Text);
    // The marker stands at a fixed place on the screen, in the caption's
    // colour whether or not a title was drawn.
    if (skin)
        if (IGUIFont* font = Environment->builtInFont())
            font->draw(u"+", core::recti(20, 20, 50, 50), skin->color(EGSC_ACTIVE_CAPTION), false, false,
                       &AbsoluteClipRect);
    // The base class draws last, so the child elements appear over the frame and the marker.
    IGUIElement::draw();
}

} // namespace ulx::gui
