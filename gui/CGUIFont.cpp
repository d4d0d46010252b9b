/*
 * Turns a marked image or an XML description into linked tables: rectangles and sprites in the
 * glyph bank, areas holding the pen advances, and a map from character to area index. The loaders
 * append to these in step, because each entry refers to the others by position. A completed load
 * ends by taking the line height from the rectangles. Measuring and drawing then go from character
 * to area through one shared lookup with a fallback, and drawing goes on to the sprite. Loading
 * has to come first: without areas, advances are 0 and nothing is drawn.
 */
#include "gui/CGUIFont.h"

#include "foundation/core/ulxString.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUISpriteBank.h"
#include "video/CImage.h"
#include "video/ColorConversion.h"
#include "video/ETextureCreationFlag.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

namespace ulx::gui {

namespace {

const char* const noMarkersMessage =
    "Either no upper or lower corner pixels in the font file. If this font was made using the new font tool, "
    "please load the XML file instead. If not, the font may be corrupted.";
const char* const unequalMarkersMessage =
    "The amount of upper corner pixels and the lower corner pixels is not equal, font file may be corrupted.";
const char* const lockMessage = "Could not lock texture while preparing texture for a font.";
const char* const texturesMessage = "Unable to load all textures in the font, aborting";

// "Texture" "index" pads the bank's texture list up to it; font files are
// outside data, so the list stays small.
constexpr s32 maxTextureIndex = 255;

// Clamps where a plain cast would wrap: a pen at 2147483640 moved on by 20 gives 2147483660, which
// becomes 2147483647 and not a negative position.
s32 saturated(s64 value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<s32>(value);
}

// Null text equals nothing, so an absent XML attribute differs from whatever literal it is
// compared with.
bool equals(const wchar* text, const char16_t* literal)
{
    return text && core::stringw(text) == literal;
}

// Four unsigned decimal numbers; spaces and commas between them are
// skipped, a missing one is 0 and a run too long for an int saturates.
core::recti parseRect(const wchar* text)
{
    s32 values[4] = {0, 0, 0, 0};
    const wchar* c = text ? text : u"";
    for (s32& value : values) {
        s64 number = 0;
        while (*c >= u'0' && *c <= u'9') {
            number = number * 10 + (*c - u'0');
            // Clamping after each digit keeps the next step far inside 64 bits: it reaches at most
            // 2147483647 * 10 + 9.
            if (number > INT32_MAX)
                number = INT32_MAX;
            ++c;
        }
        value = static_cast<s32>(number);
        // Nothing but spaces and commas is passed over, so any other character stops the parse for
        // good: "5,-3,7,9" gives 5, 0, 0, 0.
        while (*c == u' ' || *c == u',')
            ++c;
    }
    return core::recti(values[0], values[1], values[2], values[3]);
}

// A copy of the image in the format, or null when its pixels cannot be
// had. An image without pixels gives an empty copy, which the scan refuses.
video::IImage* convertedCopy(video::IImage* source, const video::EColorFormat format)
{
    const core::size2du& size = source->size();
    const u64 count = static_cast<u64>(size.Width) * size.Height;
    // convertPixels takes the pixel count as an s32, so a larger image is refused before anything
    // is allocated.
    if (count > static_cast<u64>(INT32_MAX))
        return nullptr;
    auto* copy = new video::CImage(format, count == 0 ? core::size2du(0, 0) : size);
    if (count == 0)
        return copy;
    const void* from = source->lock();
    void* to = copy->lock();
    // The source must really hold count pixels of its own format, or the conversion would read
    // past the end of its data. The copy is dropped here, while the source's reference stays with
    // the caller.
    if (!from || !to || source->dataSizeInBytes() < count * source->bytesPerPixel()) {
        if (from)
            source->unlock();
        copy->releaseReference();
        return nullptr;
    }
    video::convertPixels(from, source->colorFormat(), static_cast<s32>(count), to, format);
    source->unlock();
    // The caller owns the returned reference and releases it apart from the source's.
    return copy;
}

// A1R5G5B5: the upper marker matches with or without the alpha bit, the
// lower one only exactly; glyph pixels become opaque white.
struct Scan16 {
    using Pixel = u16;
    Pixel upper, lower;
    explicit Scan16(const Pixel* keys) : upper(keys[0]), lower(keys[1]) {}
    bool isUpper(Pixel p) const { return p == upper || p == (upper | 0x8000); }
    bool isLower(Pixel p) const { return p == lower; }
    static Pixel glyph(Pixel) { return 0xFFFF; }
};

// A8R8G8B8: markers match whatever their alpha; a glyph pixel's brightness
// becomes its coverage.
struct Scan32 {
    using Pixel = u32;
    static constexpr Pixel opaque = 0xFF000000u;
    Pixel upper, lower;
    // The alpha bits are forced on in the keys as well as in each tested pixel, so both sides of
    // the comparison carry the same alpha.
    explicit Scan32(const Pixel* keys) : upper(keys[0] | opaque), lower(keys[1] | opaque) {}
    bool isUpper(Pixel p) const { return (p | opaque) == upper; }
    bool isLower(Pixel p) const { return (p | opaque) == lower; }
    static Pixel glyph(Pixel p)
    {
        // The coverage is the plain mean of the three channels, and the pixel's own alpha is
        // ignored: 0x00804000 has 128, 64 and 0, mean 64, and becomes 0x40FFFFFF.
        const u32 alpha = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
        return (alpha << 24) | 0x00FFFFFFu;
    }
};

} // namespace

CGUIFont::CGUIFont(IGUIEnvironment* environment, const char* fileName) : Environment(environment)
{
    // Without an environment the driver and the bank stay null, and each loader then returns
    // false.
    if (!Environment)
        return;
    Driver = Environment->videoDriver();
    if (Driver)
        Driver->addReference();
    GlyphBank = Environment->addEmptySpriteBank(fileName ? fileName : "");
    if (GlyphBank)
        GlyphBank->addReference();
}

// Gives back just the two references the constructor took; either pointer may be null.
CGUIFont::~CGUIFont()
{
    if (Driver)
        Driver->releaseReference();
    if (GlyphBank)
        GlyphBank->releaseReference();
}

// ---- loading ----------------------------------------------------------------------------

bool CGUIFont::loadImageFile(io::IReadFile* file)
{
    if (!Driver || !file)
        return false;
    // The loaded image goes straight on: loadFromImage accepts null and releases the reference on
    // each of its paths.
    return loadFromImage(Driver->loadImage(file), file->fileName());
}

bool CGUIFont::loadImageFileByName(const char* fileName)
{
    if (!Driver || !fileName)
        return false;
    return loadFromImage(Driver->loadImage(fileName), fileName);
}

bool CGUIFont::loadFromImage(video::IImage* image, const char* name)
{
    if (!image)
        return false;
    // The caller's reference is consumed on failure too, so it must be released before leaving
    // early.
    if (!GlyphBank || !Driver) {
        image->releaseReference();
        return false;
    }

    // The 24- and 16-bit forms without alpha are scanned through a copy.
    video::IImage* scanned = nullptr;
    // Stays 0 when a conversion fails, which sends the code below down the same path as an image
    // without markers.
    u32 accepted = 0;
    switch (image->colorFormat()) {
    case video::ECF_A1R5G5B5:
        accepted = scan<Scan16>(image);
        break;
    case video::ECF_R5G6B5:
        scanned = convertedCopy(image, video::ECF_A1R5G5B5);
        if (scanned)
            accepted = scan<Scan16>(scanned);
        else
            os::logMessage(lockMessage, ELL_ERROR);
        break;
    case video::ECF_R8G8B8:
        scanned = convertedCopy(image, video::ECF_A8R8G8B8);
        if (scanned)
            accepted = scan<Scan32>(scanned);
        else
            os::logMessage(lockMessage, ELL_ERROR);
        break;
    case video::ECF_A8R8G8B8:
        accepted = scan<Scan32>(image);
        break;
    }

    // Characters the font lacks borrow the area of the space. Without a space, FallbackArea keeps
    // its value, which starts at 0, the first area.
    if (const core::map<wchar, s32>::Node* space = CharacterMap.find(u' '))
        FallbackArea = space->value;

    // No accepted marker means no font. Unequal marker counts are logged but do not stop the load,
    // since the glyphs that were closed are complete.
    const bool hasSprites = !GlyphBank->sprites().empty();
    if (accepted == 0 || !hasSprites)
        os::logMessage(noMarkersMessage, ELL_ERROR);
    else if (accepted != GlyphBank->rectangles().size())
        os::logMessage(unequalMarkersMessage, ELL_ERROR);

    bool loaded = false;
    if (accepted > 0 && hasSprites) {
        // This has to follow the scan, which rewrites the pixels in place: markers and background
        // are 0 by now and glyph pixels are white. A converted image is uploaded from its copy,
        // because the original still has its markers.
        if (video::ITexture* texture = Driver->addTextureFromImage(name ? name : "", scanned ? scanned : image)) {
            GlyphBank->addTexture(texture);
            loaded = true;
        }
    }

    if (scanned)
        scanned->releaseReference();
    image->releaseReference();
    // Runs after a failed load as well, so the height matches whatever rectangles the bank holds.
    finishLoading();
    return loaded;
}

// The k-th lower marker closes the k-th rectangle opened, in scan order, whatever their positions.
// With k = 33 the glyph gets code 33 + 32 = 65, the letter A.
void CGUIFont::closeGlyph(const u32 k, const s32 x, const s32 y)
{
    core::recti& box = GlyphBank->rectangles()[k];
    box.LowerRightCorner = core::position2di(x, y);

    SGUISprite sprite;
    // A frame names a texture and a rectangle: an image font has the single texture 0, and the
    // rectangle has the glyph's own number.
    sprite.frames.append({0, k});
    sprite.frameDuration = 0;
    GlyphBank->sprites().append(sprite);

    SFontArea area;
    area.width = saturated(static_cast<s64>(x) - box.UpperLeftCorner.X);
    // Sprite and rectangle share the number k because scan closes glyphs in order, starting from
    // 0, and each close appends one sprite.
    area.spriteIndex = static_cast<s32>(k);
    Areas.append(area);

    // Characters count from the space; a later glyph of the same code wins.
    const wchar character = static_cast<wchar>(k + 32);
    // Read after the append, so it is the position of the area just added.
    const s32 index = static_cast<s32>(Areas.size() - 1);
    if (core::map<wchar, s32>::Node* node = CharacterMap.find(character))
        node->value = index;
    else
        CharacterMap.insert(character, index);
}

namespace {

// The pixels of an image the scan may visit, or null (after logging) when
// it cannot be scanned: fewer than 3 columns or no rows leave no room for
// the three key pixels.
template <typename Pixel>
Pixel* scannablePixels(video::IImage* image, u32& count)
{
    const core::size2du& size = image->size();
    count = 0;
    if (size.Width < 3 || size.Height == 0)
        return nullptr;
    void* pixels = image->lock();
    // The size is worked out in 64 bits and checked against the real data, so the scan loop cannot
    // run past the buffer.
    const u64 needed = static_cast<u64>(size.Width) * size.Height * sizeof(Pixel);
    if (!pixels || image->dataSizeInBytes() < needed) {
        if (pixels)
            image->unlock();
        os::logMessage(lockMessage, ELL_ERROR);
        return nullptr;
    }
    // On success the image is left locked; scan has to unlock it on every way out.
    count = size.Width * size.Height;
    return static_cast<Pixel*>(pixels);
}

} // namespace

// Walks the pixels row by row, opening a rectangle at each upper marker and closing the oldest
// open one at each lower marker. The first three pixels of the top row are the keys: upper marker,
// lower marker, background. Pixels are rewritten as they are visited, so one pass both finds the
// glyphs and prepares the texture.
template <typename Format>
u32 CGUIFont::scan(video::IImage* image)
{
    using Pixel = typename Format::Pixel;
    u32 count = 0;
    Pixel* pixels = scannablePixels<Pixel>(image, count);
    if (!pixels)
        return 0;
    const u32 width = image->size().Width;
    // The format copies its keys here, before the next lines and the loop overwrite the pixels
    // they came from.
    const Format format(pixels);
    const Pixel background = pixels[2];
    // The lower key must not count as a marker, or it would close the first glyph at (1, 0). Pixel
    // 0 is left alone: it doubles as the upper marker of the first glyph, whose box therefore
    // starts at (0, 0).
    pixels[1] = background;

    u32 accepted = 0;
    for (u32 i = 0; i < count; ++i) {
        Pixel& p = pixels[i];
        const s32 x = static_cast<s32>(i % width), y = static_cast<s32>(i / width);
        if (format.isUpper(p)) {
            p = 0;
            // The box starts out empty, with both corners on the marker; closeGlyph moves the
            // second one. A box that is never closed keeps height 0.
            GlyphBank->rectangles().append(core::recti(x, y, x, y));
        } else if (format.isLower(p)) {
            // A lower marker with no open rectangle left means the markers are out of order.
            // Returning 0 rejects the whole image, even if earlier glyphs were closed.
            if (accepted >= GlyphBank->rectangles().size()) {
                image->unlock();
                return 0;
            }
            p = 0;
            closeGlyph(accepted++, x, y);
        } else if (p == background) {
            p = 0;
        } else {
            p = Format::glyph(p);
        }
    }
    image->unlock();
    return accepted;
}

bool CGUIFont::loadFromXML(io::IXMLReader* reader)
{
    if (!GlyphBank || !reader)
        return false;

    while (reader->read()) {
        if (reader->nodeType() != io::EXNK_ELEMENT)
            continue;
        const core::stringw element(reader->nodeName());

        if (element == u"Texture") {
            core::stringc fileName;
            fileName.assignWideText(reader->attributeValueSafe(u"filename"));
            const s32 index = reader->attributeValueAsInt(u"index");
            // The index sets how far the texture list is padded, so it is checked before the loop
            // below uses it.
            if (!Driver || index < 0 || index > maxTextureIndex) {
                os::logMessage(texturesMessage, ELL_ERROR);
                return false;
            }
            const u32 slot = static_cast<u32>(index);
            // Null entries fill the gap so that the slot exists before setTexture: index 2 in an
            // empty bank first grows the list to three.
            while (GlyphBank->textureCount() < slot + 1)
                GlyphBank->addTexture(nullptr);

            // Glyphs are drawn unscaled: no mip-map levels.
            const bool mipMaps = Driver->textureFlag(video::ETCF_CREATE_MIP_MAPS);
            // The flag is driver-wide, so its former value is put back right after the load,
            // before a missing texture can end the method.
            Driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, false);
            GlyphBank->setTexture(slot, Driver->findOrLoadTexture(fileName.c_str()));
            Driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, mipMaps);

            video::ITexture* texture = GlyphBank->texture(slot);
            if (!texture) {
                os::logMessage(texturesMessage, ELL_ERROR);
                return false;
            }
            // Only an explicit "false" applies the colour key; a missing attribute leaves the
            // texture as it was loaded.
            if (equals(reader->attributeValue(u"hasAlpha"), u"false"))
                Driver->applyColorKey(texture, core::position2di(0, 0));
        } else if (element == u"c") {
            const wchar* character = reader->attributeValue(u"c");
            if (!character)
                continue;
            const core::recti box = parseRect(reader->attributeValueSafe(u"r"));

            // The first definition of a character wins; every one still
            // adds its glyph.
            CharacterMap.insert(character[0], static_cast<s32>(Areas.size()));

            SGUISprite sprite;
            // The rectangle count is read before the box is appended, so it is the index the box
            // is about to get. Appending the box first would point the frame one too far.
            sprite.frames.append({static_cast<u32>(reader->attributeValueAsInt(u"i")), GlyphBank->rectangles().size()});
            sprite.frameDuration = 0;
            GlyphBank->sprites().append(sprite);
            GlyphBank->rectangles().append(box);

            SFontArea area;
            area.leading = reader->attributeValueAsInt(u"u");
            area.trailing = reader->attributeValueAsInt(u"o");
            area.width = saturated(static_cast<s64>(box.LowerRightCorner.X) - box.UpperLeftCorner.X);
            // Read after the append, so the index is that of the sprite just added.
            area.spriteIndex = static_cast<s32>(GlyphBank->sprites().size() - 1);
            Areas.append(area);
        }
    }

    if (const core::map<wchar, s32>::Node* space = CharacterMap.find(u' '))
        FallbackArea = space->value;
    finishLoading();
    return true;
}

void CGUIFont::finishLoading()
{
    // Starting from 0 keeps boxes whose lower corner lies above the upper one from making the
    // height negative. A box from y 3 to y 17 counts as 14.
    s64 tallest = 0;
    for (const core::recti& box : GlyphBank->rectangles()) {
        const s64 height = static_cast<s64>(box.LowerRightCorner.Y) - box.UpperLeftCorner.Y;
        if (height > tallest)
            tallest = height;
    }
    MaxGlyphHeight = saturated(tallest);
}

// ---- measuring and drawing -----------------------------------------------------------------

s32 CGUIFont::areaOf(const wchar character) const
{
    // Without glyphs there is no area to fall back on either.
    if (Areas.empty())
        return -1;
    // Known characters use their own index and others FallbackArea; both pass the same range
    // check, so callers may index Areas with any result that is not negative.
    const core::map<wchar, s32>::Node* node = CharacterMap.find(character);
    const s32 index = node ? node->value : FallbackArea;
    return index >= 0 && static_cast<u32>(index) < Areas.size() ? index : -1;
}

s64 CGUIFont::glyphAdvance(const wchar character) const
{
    const s32 index = areaOf(character);
    if (index < 0)
        return 0;
    const SFontArea& area = Areas[static_cast<u32>(index)];
    return static_cast<s64>(area.leading) + area.width + area.trailing;
}

// Each line is MaxGlyphHeight high, and empty or null text still counts as one line. With a height
// of 16, advances of 8 and a spacing of 1, "ab\r\nc" has lines of 18 and 9 and measures 18 x 32.
core::size2du CGUIFont::dimension(const wchar* text) const
{
    // Negative leading, trailing or spacing can bring a sum below 0, which would turn into a huge
    // unsigned size.
    const auto clamp = [](s64 value) {
        return value < 0 ? 0u : (value > static_cast<s64>(UINT32_MAX) ? UINT32_MAX : static_cast<u32>(value));
    };
    const s64 lineHeight = MaxGlyphHeight;
    s64 height = lineHeight;
    s64 widest = 0;
    s64 line = 0;
    for (const wchar* c = text ? text : u""; *c; ++c) {
        if (*c == u'\r' || *c == u'\n') {
            // "\r\n" is one break.
            if (c[0] == u'\r' && c[1] == u'\n')
                ++c;
            height += lineHeight;
            widest = line > widest ? line : widest;
            line = 0;
            continue;
        }
        line += glyphAdvance(*c) + CharacterSpacing;
    }
    // The last line has no break after it, so it is compared here.
    widest = line > widest ? line : widest;
    return core::size2du(clamp(widest), clamp(height));
}

s32 CGUIFont::characterAt(const wchar* text, const s32 pixelX) const
{
    if (!text || !*text)
        return -1;
    if (pixelX <= 0)
        return 0;
    s64 reached = 0;
    for (s32 index = 0; text[index]; ++index) {
        // The far edge belongs to the character: with advances of 8, pixel 8 gives index 0, pixel
        // 9 gives index 1, and a pixel beyond the last glyph gives -1.
        reached += glyphAdvance(text[index]);
        if (reached >= pixelX)
            return index;
    }
    return -1;
}

s32 CGUIFont::pairSpacing(const wchar* character, const wchar* previous) const
{
    s64 spacing = CharacterSpacing;
    // The previous character counts only together with a current one; a null character gives the
    // plain character spacing.
    if (character) {
        if (const s32 index = areaOf(*character); index >= 0)
            spacing += Areas[static_cast<u32>(index)].trailing;
        if (previous)
            if (const s32 index = areaOf(*previous); index >= 0)
                spacing += Areas[static_cast<u32>(index)].leading;
    }
    return saturated(spacing);
}

s32 CGUIFont::spriteNumber(const wchar character) const
{
    const s32 index = areaOf(character);
    return index < 0 ? -1 : Areas[static_cast<u32>(index)].spriteIndex;
}

void CGUIFont::draw(const wchar* text, const core::recti& rect, const video::SColor colour,
                    const bool centreHorizontally, const bool centreVertically, const core::recti* clip)
{
    if (!Driver || !GlyphBank || !text || Areas.empty())
        return;

    // The pen is kept in 64 bits and narrowed only for each sprite, so long text cannot overflow
    // it. Centring text 51 wide in a box from 100 to 200 adds 49 >> 1 = 24 and starts at 124.
    s64 x = rect.UpperLeftCorner.X;
    s64 y = rect.UpperLeftCorner.Y;
    if (centreHorizontally || centreVertically || clip) {
        const core::size2du size = dimension(text);
        // An arithmetic shift: a negative odd difference rounds down.
        if (centreHorizontally)
            x += (static_cast<s64>(rect.LowerRightCorner.X) - rect.UpperLeftCorner.X - size.Width) >> 1;
        if (centreVertically)
            y += (static_cast<s64>(rect.LowerRightCorner.Y) - rect.UpperLeftCorner.Y - size.Height) >> 1;
    }

    // One line: line breaks are drawn as the glyphs they map to.
    for (const wchar* c = text; *c; ++c) {
        const s32 index = areaOf(*c);
        if (index < 0)
            continue;
        const SFontArea& area = Areas[static_cast<u32>(index)];
        x += area.leading;
        if (area.spriteIndex >= 0)
            GlyphBank->drawSprite(static_cast<u32>(area.spriteIndex), core::position2di(saturated(x), saturated(y)),
                                  clip, colour, 0, 0, true, false);
        x += static_cast<s64>(area.width) + area.trailing + CharacterSpacing;
    }
}

} // namespace ulx::gui
