// The texture half of the null driver: the texture list sorted by name,
// textures from files and images, colour keys, normal maps, the creation
// flags and the image creation services.

#include "video/CNullDriver.h"

#include "foundation/core/heapsort.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "video/CImage.h"
#include "video/ETextureCreationFlag.h"
#include "video/software/CSoftwareTexture.h"

#include <cmath>
#include <cstring>
#include <new>

namespace ulx::video {

// ---- the texture list --------------------------------------------------------

void CNullDriver::addTextureToList(ITexture* texture)
{
    if (!texture)
        return;
    // The list holds one reference of its own per entry; releaseTexture and clearTextures give it
    // back. Callers that have just created the texture drop their creation reference afterwards,
    // which leaves the list as the owner.
    texture->addReference();
    SSurface entry;
    entry.Texture = texture;
    Textures.append(entry);
    // Sorting on insertion keeps the names in the order that the binary search in
    // findTextureByName and searchSorted in releaseTexture depend on.
    Textures.sort();
}

namespace {

// Three-way form of the string ordering: the first differing character
// decides (as signed 8-bit values), else the shorter text is less.
s32 compareNames(const core::stringc& a, const core::stringc& b)
{
    // This order must agree with the one Textures.sort() uses, because findTextureByName searches
    // the sorted list with it. If the two differed, the search could turn the wrong way and miss
    // an entry that is present.
    const char* x = a.c_str();
    const char* y = b.c_str();
    while (*x && *x == *y) {
        ++x;
        ++y;
    }
    // Both characters are non-zero here only when they differ, since the loop stops at a
    // difference or at the end of a text.
    if (*x && *y)
        return static_cast<signed char>(*x) < static_cast<signed char>(*y) ? -1 : 1;
    // At least one text has ended. For "wall" against "wall2", x is at its end and y is at '2', so
    // the result is -1; two equal texts end together and give 0.
    return *x ? 1 : (*y ? -1 : 0);
}

} // namespace

// Returns a borrowed pointer without adding a reference, or null when no entry has the name. When
// several textures share the name, whichever one the halving reaches first is returned.
ITexture* CNullDriver::findTextureByName(const char* name)
{
    SDummyTexture key(name);
    Textures.sort();
    // One comparison per step: lookups run for every texture a scene names.
    s32 low = 0;
    // The bounds are signed because high can become -1, both for an empty list and when the name
    // sorts before the first entry. An unsigned bound would wrap to a huge index and the loop
    // would run on.
    s32 high = static_cast<s32>(Textures.size()) - 1;
    while (low <= high) {
        const s32 mid = low + (high - low) / 2;
        const s32 order = compareNames(key.name(), Textures[static_cast<u32>(mid)].Texture->name());
        if (order == 0)
            return Textures[static_cast<u32>(mid)].Texture;
        if (order < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return nullptr;
}

ITexture* CNullDriver::textureAt(u32 index)
{
    return index < Textures.size() ? Textures[index].Texture : nullptr;
}

u32 CNullDriver::textureCount() const
{
    return Textures.size();
}

// Renames the texture and then restores the name order, since lookups by binary search would
// otherwise miss entries around the moved one. The texture does not have to be in the list.
void CNullDriver::setTextureName(ITexture* texture, const char* name)
{
    if (!texture)
        return;
    texture->setName(name);
    // The renamed entry may be out of place; the list stays flagged sorted.
    if (Textures.size() > 1)
        core::heapsort(Textures.pointer(), static_cast<s32>(Textures.size()));
}

// Removes one entry, matched by pointer and not by name, and drops the reference the list held. A
// texture that is not in the list is left alone, so its count does not change.
void CNullDriver::releaseTexture(ITexture* texture)
{
    if (!texture)
        return;
    // Look near the entries of the same name first; textures may share a name.
    s32 found = -1;
    SSurface probe;
    probe.Texture = texture;
    Textures.sort();
    // The hit is some entry with an equal name, not necessarily this texture. With names a, b, b,
    // b, c and a hit at 2, the first loop checks 2 and 1 and stops at a; the second checks 3 and
    // stops at c.
    const s32 hit = Textures.searchSorted(probe);
    if (hit >= 0) {
        for (s32 i = hit; i >= 0 && !(Textures[static_cast<u32>(i)] < probe) && found < 0; --i)
            if (Textures[static_cast<u32>(i)].Texture == texture)
                found = i;
        for (u32 i = static_cast<u32>(hit) + 1; found < 0 && i < Textures.size() && !(probe < Textures[i]); ++i)
            if (Textures[i].Texture == texture)
                found = static_cast<s32>(i);
    }
    // Falls back to checking the whole list by pointer, so a listed texture is still found when
    // the name search does not lead to it.
    for (u32 i = 0; found < 0 && i < Textures.size(); ++i)
        if (Textures[i].Texture == texture)
            found = static_cast<s32>(i);
    if (found < 0)
        return;
    // The entry goes first, because releasing the last reference destroys the texture and the list
    // must not be left with a pointer to it.
    Textures.removeAt(static_cast<u32>(found));
    texture->releaseReference();
}

void CNullDriver::clearTextures()
{
    // Gives back the one reference held per entry before the array forgets the pointers. A texture
    // that someone else also references outlives this call.
    for (u32 i = 0; i < Textures.size(); ++i)
        Textures[i].Texture->releaseReference();
    Textures.clearAll();
}

// ---- textures from files -----------------------------------------------------

ITexture* CNullDriver::findOrLoadTexture(const char* fileName)
{
    if (!fileName)
        return nullptr;

    // The name is tried in two forms, absolute path first and then as given, because a texture is
    // listed under the name of the file it was read from or the name its creator passed. Without a
    // file system both forms are the same text.
    const core::stringc absolute = FileSystem ? FileSystem->absolutePath(core::stringc(fileName)) : core::stringc(fileName);
    // An empty absolute path (too long, unresolvable) names nothing.
    if (!absolute.empty())
        if (ITexture* texture = findTextureByName(absolute.c_str()))
            return texture;
    if (ITexture* texture = findTextureByName(fileName))
        return texture;

    io::IReadFile* file = FileSystem ? FileSystem->createReadFile(absolute.c_str()) : nullptr;
    // The name as given is the second chance when the absolute path does not open.
    if (!file && FileSystem)
        file = FileSystem->createReadFile(fileName);
    if (!file) {
        os::logMessageWithHint("Could not open file of texture", fileName, ELL_WARNING);
        return nullptr;
    }

    ITexture* texture = nullptr;
    if (IImage* image = loadImage(file)) {
        // The texture is named after the opened file, not after the argument, so later lookups
        // match on what the file reports as its name.
        texture = createDriverTexture(image, file->fileName());
        os::logMessageWithHint("Loaded texture", file->fileName(), ELL_INFORMATION);
        image->releaseReference();
    }
    file->releaseReference();

    if (!texture) {
        os::logMessageWithHint("Could not load texture", fileName, ELL_ERROR);
        return nullptr;
    }
    addTextureToList(texture);
    // Creation gave one reference and the list added another. Dropping the first leaves the list
    // as owner, so the returned pointer stays valid until the texture is released from the list,
    // unless the caller adds a reference.
    texture->releaseReference();
    return texture;
}

ITexture* CNullDriver::findOrLoadTexture(const core::stringc& path)
{
    return findOrLoadTexture(path.c_str());
}

ITexture* CNullDriver::findOrLoadTexture(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    // A listed texture with the same file name is returned without reading the file, even if the
    // contents differ. The file stays the caller's to release on every path.
    if (ITexture* texture = findTextureByName(file->fileName()))
        return texture;

    ITexture* texture = nullptr;
    if (IImage* image = loadImage(file)) {
        texture = createDriverTexture(image, file->fileName());
        image->releaseReference();
    }
    if (!texture) {
        os::logMessageWithHint("Could not load texture", file->fileName(), ELL_WARNING);
        return nullptr;
    }
    addTextureToList(texture);
    texture->releaseReference();
    return texture;
}

// ---- textures from images, blank and render-target textures --------------------

ITexture* CNullDriver::addTextureFromImage(const char* name, IImage* image)
{
    if (!name || !image)
        return nullptr;
    // No lookup by name comes first, so adding the same name twice gives two entries. The image
    // reference remains with the caller.
    ITexture* texture = createDriverTexture(image, name);
    if (!texture)
        return nullptr;
    addTextureToList(texture);
    texture->releaseReference();
    return texture;
}

ITexture* CNullDriver::addBlankTexture(const core::size2du& size, const char* name, EColorFormat format)
{
    if (!name)
        return nullptr;
    IImage* image = new CImage(format, size);
    ITexture* texture = createDriverTexture(image, name);
    // The image only serves to build the texture, so the reference from new is dropped before the
    // result is checked; the failure path then has nothing left to free.
    image->releaseReference();
    if (!texture)
        return nullptr;
    addTextureToList(texture);
    texture->releaseReference();
    return texture;
}

// Hands back a texture with one reference that belongs to the caller. The functions above pass it
// to addTextureToList and then release that reference.
ITexture* CNullDriver::createDriverTexture(IImage* image, const char* name)
{
    if (!image)
        return nullptr;
    return new CSoftwareTexture(image, name, false);
}

ITexture* CNullDriver::addRenderTargetTexture(const core::size2du&, const char*)
{
    return nullptr;
}

ITexture* CNullDriver::createRenderTargetTexture(const core::size2du& size, const char* name)
{
    os::logMessage("createRenderTargetTexture is deprecated, use addRenderTargetTexture instead", ELL_INFORMATION);
    ITexture* texture = addRenderTargetTexture(size, name);
    // Unlike the add functions, a create function gives the caller a reference to release, so one
    // is added on top of the list's. A null result is passed on unchanged.
    if (texture)
        texture->addReference();
    return texture;
}

// ---- colour keys -----------------------------------------------------------------

namespace {

u16 toA1R5G5B5Key(u32 c)
{
    // Keeps the top 5 bits of each channel and forces the alpha bit, to match the pixels that
    // keyPixels makes opaque before comparing. For example 0x00ff00ff becomes 0x8000 | 0x7c00 |
    // 0x001f = 0xfc1f.
    return static_cast<u16>(0x8000 | ((c >> 9) & 0x7c00) | ((c >> 6) & 0x03e0) | ((c >> 3) & 0x001f));
}

// Pixels whose colour (alpha ignored) equals the key become 0, all others
// opaque.
void keyPixels(ITexture* texture, void* pixels, bool haveKey, u32 key, u32 keyX, u32 keyY)
{
    const u32 height = texture->size().Height;
    const u32 pitch = texture->pitch();
    u8* row = static_cast<u8*>(pixels);
    if (texture->format() == ECF_A1R5G5B5) {
        // The key is fetched before the loop, which may turn that very pixel into 0. Forcing its
        // alpha bit lets it equal the opaque form of each pixel compared below.
        if (!haveKey)
            key = static_cast<const u16*>(pixels)[keyX + keyY * texture->size().Width] | 0x8000u;
        for (u32 y = 0; y < height; ++y, row += pitch) {
            u16* p = reinterpret_cast<u16*>(row);
            // The loop covers the whole pitch, including any padding pixels at the end of a row,
            // so the locked block must hold pitch * height bytes.
            for (u32 x = 0; x < pitch / 2; ++x) {
                const u16 opaque = static_cast<u16>(p[x] | 0x8000);
                p[x] = opaque == key ? 0 : opaque;
            }
        }
    } else {
        if (!haveKey)
            key = static_cast<const u32*>(pixels)[keyX + keyY * texture->size().Width] | 0xff000000u;
        for (u32 y = 0; y < height; ++y, row += pitch) {
            u32* p = reinterpret_cast<u32*>(row);
            for (u32 x = 0; x < pitch / 4; ++x) {
                const u32 opaque = p[x] | 0xff000000u;
                // Earlier transparency is not kept: a pixel that was 0 becomes opaque black,
                // 0xff000000, unless black is the key.
                p[x] = opaque == key ? 0 : opaque;
            }
        }
    }
}

// Must pass before keyPixels runs, since that treats anything other than A1R5G5B5 as 32-bit
// pixels.
bool colorKeyFormatSupported(ITexture* texture)
{
    const EColorFormat format = texture->format();
    if (format == ECF_A1R5G5B5 || format == ECF_A8R8G8B8)
        return true;
    os::logMessage("Error: Unsupported texture color format for making color key channel.", ELL_ERROR);
    return false;
}

} // namespace

void CNullDriver::applyColorKey(ITexture* texture, SColor color)
{
    if (!texture || !colorKeyFormatSupported(texture))
        return;
    void* pixels = texture->lock(false);
    if (!pixels) {
        os::logMessage("Could not lock texture for making color key channel.", ELL_ERROR);
        return;
    }
    // The key is brought into the texture's own format with full alpha, so keyPixels can compare
    // whole pixel values.
    const u32 key = texture->format() == ECF_A1R5G5B5 ? toA1R5G5B5Key(color.color) : (color.color | 0xff000000u);
    keyPixels(texture, pixels, true, key, 0, 0);
    texture->unlock();
}

void CNullDriver::applyColorKey(ITexture* texture, core::position2di pixel)
{
    if (!texture || !colorKeyFormatSupported(texture))
        return;
    // The key pixel must lie inside the texture and inside the locked block.
    const core::size2du& size = texture->size();
    const u32 bytesPerPixel = texture->format() == ECF_A1R5G5B5 ? 2 : 4;
    // Computed in 64 bits so that a large pitch times height cannot wrap and let a bad position
    // through. The check runs before the lock, so its early return has nothing to unlock.
    const u64 pixelsInBlock = static_cast<u64>(texture->pitch() / bytesPerPixel) * size.Height;
    // The negative tests come first; the casts to unsigned after them are then exact.
    if (pixel.X < 0 || pixel.Y < 0 || static_cast<u32>(pixel.X) >= size.Width ||
        static_cast<u32>(pixel.Y) >= size.Height ||
        static_cast<u64>(pixel.X) + static_cast<u64>(pixel.Y) * size.Width >= pixelsInBlock) {
        os::logMessage("Color key position is outside the texture.", ELL_ERROR);
        return;
    }
    void* pixels = texture->lock(false);
    if (!pixels) {
        os::logMessage("Could not lock texture for making color key channel.", ELL_ERROR);
        return;
    }
    keyPixels(texture, pixels, false, 0, static_cast<u32>(pixel.X), static_cast<u32>(pixel.Y));
    texture->unlock();
}

// ---- normal maps -------------------------------------------------------------------

namespace {

// Reads one height in the range 0 to 255 from a block of pixels that it does not own. rowPixels is
// the row length in memory, in pixels.
struct HeightReader
{
    const void* pixels;
    u32 rowPixels;
    u32 height;
    bool wide;

    s32 at(s32 x, s32 y) const
    {
        // Coordinates outside the block wrap to the opposite edge, so the normals at the borders
        // match when the texture is tiled. Steps of one beyond the edge are what the caller uses:
        // x = -1 reads the last column and x = rowPixels reads column 0.
        if (x < 0)
            x = static_cast<s32>(rowPixels) - 1;
        else if (static_cast<u32>(x) >= rowPixels)
            x = 0;
        if (y < 0)
            y = static_cast<s32>(height) - 1;
        else if (static_cast<u32>(y) >= height)
            y = 0;
        const u32 i = static_cast<u32>(y) * rowPixels + static_cast<u32>(x);
        // 32-bit pixels use the red channel alone as height.
        if (wide)
            return static_cast<s32>((static_cast<const u32*>(pixels)[i] >> 16) & 0xff);
        const u16 p = static_cast<const u16*>(pixels)[i];
        // The average of the three 5-bit channels, scaled by 8. White gives 93 * 8 / 3 = 248, the
        // largest value; multiplying before dividing keeps the fraction until the end.
        return static_cast<s32>(((p >> 10) & 0x1f) + ((p >> 5) & 0x1f) + (p & 0x1f)) * 8 / 3;
    }
};

s32 normalByte(f32 c)
{
    // Maps -1..1 to 0..255, truncating: -1 gives 0, 0 gives 127 and 1 gives 255.
    return static_cast<s32>((c * 0.5f + 0.5f) * 255.0f);
}

} // namespace

// Replaces the pixels by surface normals worked out from the slope between the neighbours of each
// pixel. The unit length is restored before packing. Once the lock is taken, each way out has to
// unlock.
void CNullDriver::convertToNormalMap(ITexture* texture, f32 amplitude)
{
    if (!texture)
        return;
    const EColorFormat format = texture->format();
    if (format != ECF_A1R5G5B5 && format != ECF_A8R8G8B8) {
        os::logMessage("Error: Unsupported texture color format for making normal map.", ELL_ERROR);
        return;
    }
    void* pixels = texture->lock(false);
    if (!pixels) {
        os::logMessage("Could not lock texture for making normal map.", ELL_ERROR);
        return;
    }

    const bool wide = format == ECF_A8R8G8B8;
    const u32 bytesPerPixel = wide ? 4 : 2;
    const core::size2du size = texture->size();
    const u32 rowPixels = texture->pitch() / bytesPerPixel;
    const u32 rows = size.Height;
    // An empty texture has no heights to read (and its ratios divide by zero).
    if (size.Width == 0 || rows == 0 || rowPixels == 0) {
        texture->unlock();
        return;
    }

    const size_t blockBytes = static_cast<size_t>(rowPixels) * rows * bytesPerPixel;
    // The loop overwrites the texture in place while later pixels still need the old heights of
    // their neighbours, so the heights are read from this copy. If the allocation fails, the
    // texture is unlocked and left unchanged.
    u8* copy = new (std::nothrow) u8[blockBytes];
    if (!copy) {
        texture->unlock();
        return;
    }
    std::memcpy(copy, pixels, blockBytes);

    // Brings height differences of 0 to 255 down to 0 to 1 before the amplitude applies.
    const f32 A = amplitude / 255.0f;
    const f32 a = static_cast<f32>(size.Height) / static_cast<f32>(size.Width);
    const f32 b = static_cast<f32>(size.Width) / static_cast<f32>(size.Height);
    const HeightReader h{copy, rowPixels, rows, wide};

    for (s32 x = 0; x < static_cast<s32>(rowPixels); ++x) {
        for (s32 y = 0; y < static_cast<s32>(rows); ++y) {
            const f32 hL = static_cast<f32>(h.at(x - 1, y));
            const f32 hR = static_cast<f32>(h.at(x + 1, y));
            const f32 hU = static_cast<f32>(h.at(x, y - 1));
            const f32 hD = static_cast<f32>(h.at(x, y + 1));
            const core::vector3df p(-2.0f * b, A * (hL - hR), 0.0f);
            const core::vector3df q(0.0f, wide ? A * (hD - hU) : A * (hU - hD), -2.0f * a);
            // The cross product of q and p. Its Y is 4 * a * b, about 4, whatever the heights. In
            // a square texture with amplitude 255, hL - hR = 2 and hU = hD give (4, 4, 0), which
            // becomes 217, 217 and 127 as bytes.
            core::vector3df n(q.Y * p.Z - q.Z * p.Y, q.Z * p.X - q.X * p.Z, q.X * p.Y - q.Y * p.X);
            const f32 lengthSq = n.X * n.X + n.Y * n.Y + n.Z * n.Z;
            if (std::fabs(lengthSq) > 1e-6f) {
                const f32 inv = 1.0f / std::sqrt(lengthSq);
                n.X *= inv;
                n.Y *= inv;
                n.Z *= inv;
            }
            const s32 nx = normalByte(n.X);
            const s32 ny = normalByte(n.Y);
            const s32 nz = normalByte(n.Z);
            const u32 i = static_cast<u32>(y) * rowPixels + static_cast<u32>(x);
            if (wide) {
                // The height moves into alpha, X into red, Z into green and Y into blue. A flat
                // area with height 0x40 becomes 0x407f7fff.
                static_cast<u32*>(pixels)[i] = (static_cast<u32>(h.at(x, y)) << 24) |
                                               (static_cast<u32>(nx & 255) << 16) |
                                               (static_cast<u32>(nz & 255) << 8) | static_cast<u32>(ny & 255);
            } else {
                // Five bits per component and no room for the height, so alpha is just set. A flat
                // area becomes 0xbdff.
                static_cast<u16*>(pixels)[i] =
                    static_cast<u16>(0x8000 | (((nx >> 3) & 0x1f) << 10) | (((nz >> 3) & 0x1f) << 5) | ((ny >> 3) & 0x1f));
            }
        }
    }

    delete[] copy;
    texture->unlock();
    // The smaller levels are derived from the pixels just written, so this follows the unlock.
    texture->rebuildMipLevels();
}

// ---- creation flags ------------------------------------------------------------------

void CNullDriver::setTextureFlag(u32 flag, bool enabled)
{
    // These four exclude one another, so enabling one first clears them all. The nested calls pass
    // false and skip this branch, so the recursion is one level deep. The test is for a single
    // flag; a combined mask does not match it.
    if (enabled && (flag == ETCF_ALWAYS_16_BIT || flag == ETCF_ALWAYS_32_BIT || flag == ETCF_OPTIMIZED_FOR_QUALITY ||
                    flag == ETCF_OPTIMIZED_FOR_SPEED)) {
        setTextureFlag(ETCF_ALWAYS_16_BIT, false);
        setTextureFlag(ETCF_ALWAYS_32_BIT, false);
        setTextureFlag(ETCF_OPTIMIZED_FOR_QUALITY, false);
        setTextureFlag(ETCF_OPTIMIZED_FOR_SPEED, false);
    }
    // Clearing the bits first makes one expression serve both cases. Disabling one of the four
    // modes leaves none of them chosen.
    TextureCreationFlags = (TextureCreationFlags & ~flag) | (enabled ? flag : 0u);
}

bool CNullDriver::textureFlag(u32 flag) const
{
    // When several bits are asked for, one of them being set is enough.
    return (TextureCreationFlags & flag) != 0;
}

// ---- image creation ---------------------------------------------------------------------

IImage* CNullDriver::imageFromData(EColorFormat format, const core::size2du& size, void* data, bool ownForeignMemory,
                                   bool deleteMemory)
{
    // What happens to the data block is decided by the two flags, which go to the image unchanged.
    // As with the other image functions here, the caller owns the returned reference.
    return new CImage(format, size, data, ownForeignMemory, deleteMemory);
}

IImage* CNullDriver::imageFromRegion(IImage* source, const core::position2di& position, const core::size2du& size)
{
    return new CImage(source, position, size);
}

IImage* CNullDriver::convertImage(EColorFormat format, IImage* source)
{
    return new CImage(format, source);
}

IImage* CNullDriver::newImage(EColorFormat format, const core::size2du& size)
{
    return new CImage(format, size);
}

// ---- texture base path ---------------------------------------------------------------------

void CNullDriver::setTextureBasePath(const char* path)
{
    TextureBasePath = path;
}

const core::stringc& CNullDriver::textureBasePath() const
{
    // A reference to the member, so its text changes with the next setTextureBasePath; copy it to
    // keep it.
    return TextureBasePath;
}

} // namespace ulx::video
