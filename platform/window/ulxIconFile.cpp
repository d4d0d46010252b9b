/*
 * Picks the largest readable bitmap in the bytes of an icon file and unpacks it to 32-bit pixels.
 * readIconFile walks the directory entries and hands those whose range lies inside the data to
 * readBitmap. That checks the header, then moves one offset past palette, colour rows and mask
 * rows, testing the remaining size before each is read. An image that fails is passed over and the
 * search goes on.
 */
#include "platform/window/ulxIconFile.h"

#include <cstring>

namespace ulx::os {

namespace {

// Fields are stored low byte first and may lie at odd offsets, so both readers assemble them from
// bytes instead of casting the pointer.
u16 read16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
u32 read32(const u8* p) { return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) |
                                 (static_cast<u32>(p[2]) << 16) | (static_cast<u32>(p[3]) << 24); }

constexpr size_t entrySize = 16;
constexpr size_t headerSize = 40;
constexpr s32 largestSide = 256;

// One bitmap image (header, palette, colour rows, mask rows) of `size` bytes.
bool readBitmap(const u8* p, size_t size, SIconImage& out)
{
    if (size < headerSize)
        return false;
    const u32 infoSize = read32(p);
    const s32 width = static_cast<s32>(read32(p + 4));
    const s32 doubleHeight = static_cast<s32>(read32(p + 8));
    const u16 bits = read16(p + 14);
    const u32 compression = read32(p + 16);
    u32 coloursUsed = read32(p + 32);
    // The height counts the colour rows and the mask rows.
    if (infoSize < headerSize || infoSize > size || compression != 0 || width <= 0 || width > largestSide ||
        doubleHeight <= 0 || doubleHeight > 2 * largestSide || (doubleHeight & 1))
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    const s32 height = doubleHeight / 2;

    // The header states its own length, which may exceed the 40 bytes read here, so the palette is
    // looked for after infoSize. The check above keeps infoSize within size, so size - offset
    // cannot wrap.
    size_t offset = infoSize;
    u32 palette[256] = {};
    if (bits <= 8) {
        const u32 most = 1u << bits;
        // Zero stands for a full palette: 16 entries, or 64 bytes, at 4 bits. The upper limit also
        // keeps the copy below inside palette[256].
        if (coloursUsed == 0 || coloursUsed > most)
            coloursUsed = most;
        if (size - offset < static_cast<size_t>(coloursUsed) * 4)
            return false;
        // The fourth byte of an entry is dropped; opacity is set per pixel later. Entries past
        // coloursUsed stay 0, so a pixel with a higher index comes out black rather than reading
        // stray memory.
        for (u32 i = 0; i < coloursUsed; ++i)
            palette[i] = read32(p + offset + i * 4) & 0x00FFFFFFu;
        offset += static_cast<size_t>(coloursUsed) * 4;
    }

    // Rows are padded to whole 32-bit units. A width of 17 at 4 bits is 68 bits, giving 3 units or
    // 12 bytes; its mask row takes 4 bytes.
    const size_t colourPitch = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    const size_t maskPitch = ((static_cast<size_t>(width) + 31) / 32) * 4;
    const size_t colourBytes = colourPitch * static_cast<size_t>(height);
    if (size - offset < colourBytes)
        return false;
    const u8* colours = p + offset;
    offset += colourBytes;
    // Some writers leave the mask out of 32-bit images.
    const bool hasMask = size - offset >= maskPitch * static_cast<size_t>(height);
    const u8* mask = hasMask ? p + offset : nullptr;
    if (!hasMask && bits != 32)
        return false;

    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<size_t>(width) * height, 0);
    bool anyAlpha = false;
    for (s32 y = 0; y < height; ++y) {
        // Rows are stored bottom row first.
        const u8* row = colours + static_cast<size_t>(height - 1 - y) * colourPitch;
        u32* target = out.pixels.data() + static_cast<size_t>(y) * width;
        for (s32 x = 0; x < width; ++x) {
            u32 colour = 0;
            switch (bits) {
            case 32:
                colour = read32(row + x * 4);
                // Gathered over the whole image: a single pixel with nonzero alpha makes the mask
                // unused.
                anyAlpha = anyAlpha || (colour >> 24) != 0;
                break;
            case 24: colour = static_cast<u32>(row[x * 3]) | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16); break;
            case 8: colour = palette[row[x]]; break;
            // The left pixel of a pair sits in the high four bits: x = 0 shifts by 4, x = 1 by 0.
            case 4: colour = palette[(row[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F]; break;
            // The leftmost pixel is the top bit of its byte: x = 10 reads byte 1, shifted by 5.
            case 1: colour = palette[(row[x / 8] >> (7 - (x & 7))) & 1]; break;
            }
            target[x] = bits == 32 ? colour : (colour | 0xFF000000u);
        }
    }
    // Without alpha of its own, the mask says which pixels are transparent.
    if (mask && !anyAlpha) {
        for (s32 y = 0; y < height; ++y) {
            const u8* row = mask + static_cast<size_t>(height - 1 - y) * maskPitch;
            u32* target = out.pixels.data() + static_cast<size_t>(y) * width;
            for (s32 x = 0; x < width; ++x) {
                const bool transparent = (row[x / 8] >> (7 - (x & 7))) & 1;
                // Only the alpha byte changes; a transparent pixel keeps its colour bits.
                target[x] = transparent ? (target[x] & 0x00FFFFFFu) : (target[x] | 0xFF000000u);
            }
        }
    }
    return true;
}

} // namespace

bool readIconFile(const u8* data, size_t size, SIconImage& icon)
{
    if (!data || size < 6 || read16(data) != 0 || read16(data + 2) != 1)
        return false;
    const u16 count = read16(data + 4);
    // The whole directory must fit before the loop reads entries. With 38 bytes, (38 - 6) / 16
    // allows two.
    if (count == 0 || (size - 6) / entrySize < count)
        return false;

    bool found = false;
    SIconImage best;
    for (u16 i = 0; i < count; ++i) {
        const u8* entry = data + 6 + static_cast<size_t>(i) * entrySize;
        const u32 length = read32(entry + 8);
        const u32 offset = read32(entry + 12);
        // Testing offset first keeps the subtraction from wrapping, and no 32-bit sum of offset
        // and length is formed that could overflow.
        if (offset > size || length > size - offset)
            continue;
        const u8* image = data + offset;
        if (length >= 8 && std::memcmp(image, "\x89PNG\r\n\x1a\n", 8) == 0)
            continue;
        SIconImage candidate;
        if (!readBitmap(image, length, candidate))
            continue;
        // Sizes come from the decoded bitmap, not from the directory entry. Of images with equal
        // area the first one stays.
        if (!found || candidate.width * candidate.height > best.width * best.height) {
            best = std::move(candidate);
            found = true;
        }
    }
    // The caller's icon is left untouched when nothing was readable.
    if (found)
        icon = std::move(best);
    return found;
}

} // namespace ulx::os
