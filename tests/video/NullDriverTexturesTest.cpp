// The null driver's texture list, blank and image textures, creation flags,
// colour keys, normal maps and the software texture it makes.

#include "support/RecordingNullDriver.h"
#include "tests/foundation/io/FileTestSupport.h"
#include "tests/video/NullDriverTestSupport.h"
#include "video/CImage.h"
#include "video/CNullDriver.h"
#include "video/ETextureCreationFlag.h"
#include "video/SMaterial.h"
#include "video/software/CSoftwareTexture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::video;
using ulx::test::CountedTexture;
using ulx::test::ImageTexture;
using ulx::test::makeImage;
using ulx::test::pixelOf;
using ulx::test::RecordingLogger;
using ulx::test::RecordingNullDriver;

namespace {

// Adds a 1 × 1 texture of that name.
ITexture* addNamed(CNullDriver& driver, const char* name)
{
    // The texture does not need the caller's image once it is made, so the creation reference is
    // dropped here. The returned texture is borrowed: the driver's list holds its only reference,
    // and nobody may release it through this pointer.
    IImage* image = makeImage(ECF_A8R8G8B8, 1, 1, {0xff000000});
    ITexture* texture = driver.addTextureFromImage(name, image);
    image->releaseReference();
    return texture;
}

// Reads the names by index rather than by search, so the result shows the order the list really
// keeps. The text is copied into strings and stays valid when textures are renamed or released
// later.
std::vector<std::string> listedNames(CNullDriver& driver)
{
    std::vector<std::string> names;
    for (u32 i = 0; i < driver.textureCount(); ++i)
        names.push_back(driver.textureAt(i)->name().c_str());
    return names;
}

} // namespace

TEST(NullDriverTextureList, NamesAreLowerCasedSortedAndFoundInAnyCase)
{
    // The names go in out of order and in mixed case. A plain byte comparison would put "B" (0x42)
    // before "a" (0x61), so the order expected below holds only if names are lower-cased before
    // they are sorted.
    RecordingNullDriver driver;
    ITexture* wall = addNamed(driver, "Stone/WALL.bmp");
    addNamed(driver, "c");
    addNamed(driver, "B");
    addNamed(driver, "a");

    EXPECT_EQ(listedNames(driver), (std::vector<std::string>{"a", "b", "c", "stone/wall.bmp"}));
    EXPECT_STREQ(wall->name().c_str(), "stone/wall.bmp");
    for (const char* probe : {"stone/wall.bmp", "STONE/WALL.BMP", "Stone/wall.Bmp"})
        EXPECT_EQ(driver.findTextureByName(probe), wall) << probe;
    // A search needs the whole name; leaving off the extension finds nothing.
    EXPECT_EQ(driver.findTextureByName("stone/wall"), nullptr);
    EXPECT_EQ(driver.findTextureByName(nullptr), nullptr);
    // Four textures occupy indices 0 to 3, so 4 is the first index past the end and gives null.
    EXPECT_EQ(driver.textureAt(4), nullptr);

    // A null text searches for the empty name.
    ITexture* unnamed = addNamed(driver, "");
    EXPECT_EQ(driver.findTextureByName(nullptr), unnamed);
}

TEST(NullDriverTextureList, RenamedTexturesKeepTheirTextAndStayFindable)
{
    // Renaming changes the key the list is sorted by, so these checks cover both the new position
    // and the searches that depend on it.
    RecordingNullDriver driver;
    ITexture* m = addNamed(driver, "m");
    ITexture* n = addNamed(driver, "n");
    ITexture* z = addNamed(driver, "z");

    // Stored as given: the lower-cased search cannot match the capitals.
    driver.setTextureName(z, "Zeta");
    // Adding a texture lower-cases its name, but renaming does not. The search lower-cases only
    // the probe, so "Zeta" is looked up as "zeta" and misses the stored capital.
    EXPECT_STREQ(z->name().c_str(), "Zeta");
    EXPECT_EQ(driver.findTextureByName("Zeta"), nullptr);
    EXPECT_EQ(driver.findTextureByName("zeta"), nullptr);

    // Renamed to sort first, it moves to the front and every texture is found.
    driver.setTextureName(n, "0first");
    // '0' is 0x30, ahead of 'Z' (0x5a) and 'm' (0x6d), so n must come before both other textures.
    EXPECT_EQ(driver.textureAt(0), n);
    EXPECT_EQ(driver.findTextureByName("0first"), n);
    EXPECT_EQ(driver.findTextureByName("m"), m);
    // The old name leaves with the rename; no second entry stays behind under "n".
    EXPECT_EQ(driver.findTextureByName("n"), nullptr);
}

TEST(NullDriverTextureList, ReleaseDropsOnlyTheListsReference)
{
    // The live count is shared by the whole test program, so the test compares against its
    // starting value and not against zero.
    const s32 liveBefore = CountedTexture::live();
    {
        // The inner scope ends the material and the driver before the last count is taken. The
        // material is declared later and therefore goes first.
        RecordingNullDriver driver;
        ITexture* first = addNamed(driver, "same");
        ITexture* second = addNamed(driver, "same");
        ITexture* other = addNamed(driver, "other");
        EXPECT_EQ(first->getReferenceCount(), 1);

        // A material layer keeps the texture alive after the list lets go.
        SMaterial material;
        // The layer takes a reference of its own, 1 + 1 = 2, which is what keeps second valid for
        // the calls made after its release below.
        material.setLayerTexture(0, second);
        EXPECT_EQ(second->getReferenceCount(), 2);

        // Of two textures sharing a name, exactly the given one goes.
        driver.releaseTexture(second);
        // Three entries become two, and second falls from 2 references to the material's one.
        // Finding first under "same" shows that the entry was chosen by pointer and not by name.
        EXPECT_EQ(driver.textureCount(), 2u);
        EXPECT_EQ(second->getReferenceCount(), 1);
        EXPECT_EQ(driver.findTextureByName("same"), first);

        // Null, already released and foreign textures change nothing.
        ImageTexture foreign(makeImage(ECF_A8R8G8B8, 1, 1, {0}));
        // Drops the creation reference and leaves the one the texture took, so the image goes when
        // foreign leaves the scope. Foreign itself is on the stack and must not be released by the
        // driver.
        foreign.image->releaseReference();
        driver.releaseTexture(nullptr);
        // The pointer is still valid because the material holds the texture. Its count staying at
        // 1 proves that a second release does not take away the material's reference.
        driver.releaseTexture(second);
        driver.releaseTexture(&foreign);
        EXPECT_EQ(driver.textureCount(), 2u);
        EXPECT_EQ(second->getReferenceCount(), 1);

        // This destroys first and other, whose only references were the list's. Both pointers
        // dangle from here on and must not be followed.
        driver.clearTextures();
        EXPECT_EQ(driver.textureCount(), 0u);
        EXPECT_EQ(driver.findTextureByName("other"), nullptr);
        (void)other;
        // Only second remains in the count. Foreign is also alive here but is not tallied by
        // CountedTexture.
        EXPECT_EQ(CountedTexture::live(), liveBefore + 1);  // the material's
    }
    EXPECT_EQ(CountedTexture::live(), liveBefore);
}

TEST(NullDriverTextureList, ImageAndBlankTexturesNeedANameAndAnImage)
{
    RecordingNullDriver driver;
    // Pixels are given row by row: red, green and blue fill the top row, and three fully
    // transparent ones the bottom row.
    IImage* image = makeImage(ECF_A8R8G8B8, 3, 2, {0xffff0000, 0xff00ff00, 0xff0000ff, 0, 0, 0});

    EXPECT_EQ(driver.addTextureFromImage("x", nullptr), nullptr);
    EXPECT_EQ(driver.addTextureFromImage(nullptr, image), nullptr);
    EXPECT_EQ(driver.addBlankTexture(core::size2du(4, 4), nullptr, ECF_A8R8G8B8), nullptr);
    EXPECT_EQ(driver.textureCount(), 0u);
    // The counter still at zero shows that bad arguments are refused before a texture is made, not
    // made and then thrown away.
    EXPECT_EQ(driver.texturesMade, 0u);

    ITexture* fromImage = driver.addTextureFromImage("Picture", image);
    ASSERT_NE(fromImage, nullptr);
    EXPECT_EQ(fromImage->getReferenceCount(), 1);  // the list's only
    EXPECT_EQ(fromImage->requestedSize(), core::size2du(3, 2));
    // Pixel 1 is 0xff00ff00. Its green becomes 255 >> 3 = 31, and 31 << 5 is 0x03e0; the alpha bit
    // 0x8000 makes that 0x83e0.
    EXPECT_EQ(pixelOf(fromImage, 1), 0x83e0u);  // opaque green in A1R5G5B5
    image->releaseReference();

    ITexture* blank = driver.addBlankTexture(core::size2du(5, 7), "Blank", ECF_R8G8B8);
    ASSERT_NE(blank, nullptr);
    // The blank texture keeps the odd size 5 by 7 exactly as asked, without rounding up.
    EXPECT_EQ(blank->size(), core::size2du(5, 7));
    EXPECT_EQ(driver.findTextureByName("blank"), blank);
    EXPECT_EQ(driver.textureCount(), 2u);
}

TEST(NullDriverTextureList, RenderTargetsAreNotMadeByTheNullDriver)
{
    // Declared before the driver, the logger also hears the driver's construction. One line in
    // total therefore means that neither the construction nor addRenderTargetTexture logged
    // anything.
    RecordingLogger log;
    RecordingNullDriver driver;
    EXPECT_EQ(driver.addRenderTargetTexture(core::size2du(64, 64), "rt"), nullptr);
    EXPECT_EQ(driver.createRenderTargetTexture(core::size2du(64, 64), "rt"), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "createRenderTargetTexture is deprecated, use addRenderTargetTexture instead");
    EXPECT_EQ(log.levels[0], ELL_INFORMATION);
    EXPECT_EQ(driver.textureCount(), 0u);
}

TEST(NullDriverTextureFlags, ExclusiveBitsClearEachOther)
{
    RecordingNullDriver driver;
    // Asks for the bits 0x01 to 0x80 one at a time and puts the answers back together. Comparing
    // the whole word catches a flag that changes a bit it should leave alone.
    auto word = [&] {
        u32 w = 0;
        for (u32 bit = 1; bit <= 0x80; bit <<= 1)
            if (driver.textureFlag(bit))
                w |= bit;
        return w;
    };
    // A new driver starts with 0x02, always 32 bit, and 0x10, create mip maps.
    EXPECT_EQ(word(), 0x12u);

    struct Step
    {
        // This may hold several bits at once, as the combined step below does.
        u32 flag;
        bool enabled;
        // The complete word after the step, not just the bits that changed.
        u32 expected;
    };
    // The steps build on each other, so their order matters. From 0x12, setting 0x01 clears 0x02
    // and gives 0x11; setting 0x08 then clears 0x01 and gives 0x18. Bits 0x10 and 0x20 stay
    // outside the exclusive group, so 0x28 becomes 0x24 when quality replaces speed.
    const Step steps[] = {
        {ETCF_ALWAYS_16_BIT, true, 0x11},
        {ETCF_OPTIMIZED_FOR_SPEED, true, 0x18},
        {ETCF_CREATE_MIP_MAPS, false, 0x08},
        {ETCF_NO_ALPHA_CHANNEL, true, 0x28},
        {ETCF_OPTIMIZED_FOR_QUALITY, true, 0x24},
        {ETCF_OPTIMIZED_FOR_QUALITY, false, 0x20},
        // Not exactly one exclusive bit: nothing else is cleared.
        {ETCF_ALWAYS_16_BIT | ETCF_ALWAYS_32_BIT, true, 0x23},
        {ETCF_ALWAYS_32_BIT, false, 0x21},
    };
    for (const Step& s : steps) {
        driver.setTextureFlag(s.flag, s.enabled);
        EXPECT_EQ(word(), s.expected) << "flag " << s.flag << " " << s.enabled;
    }
    // Any bit of a combined flag answers true.
    EXPECT_TRUE(driver.textureFlag(ETCF_ALWAYS_16_BIT | ETCF_CREATE_MIP_MAPS));
    // The word is 0x21 by now, so neither 0x10 nor 0x02 is set and the answer is false.
    EXPECT_FALSE(driver.textureFlag(ETCF_CREATE_MIP_MAPS | ETCF_ALWAYS_32_BIT));
}

TEST(NullDriverColorKey, ThirtyTwoBitKeyIgnoresAlphaAndMakesTheRestOpaque)
{
    RecordingNullDriver driver;
    // The first two pixels share the key's colour under different alphas. The last differs by one
    // step of red, 0xfe against 0xff, and so must survive: matching is exact.
    IImage* image = makeImage(ECF_A8R8G8B8, 2, 2, {0x00ff00ff, 0x80ff00ff, 0x12345678, 0xfffe00ff});
    ImageTexture texture(image);
    image->releaseReference();

    driver.applyColorKey(&texture, SColor(0x00ff00ff));
    // A keyed pixel becomes 0 in all its channels, not merely transparent. Any other pixel keeps
    // its colour and has its alpha forced to 0xff, as 0x12345678 turning into 0xff345678 shows.
    const u32 expected[] = {0, 0, 0xff345678, 0xfffe00ff};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(pixelOf(&texture, i), expected[i]) << i;
    // Applying a colour key leaves the mip levels as they are, unlike the normal map conversion,
    // which rebuilds them once.
    EXPECT_EQ(texture.mipRebuilds, 0);
}

TEST(NullDriverColorKey, SixteenBitKeyFromAColourAndFromAPixel)
{
    RecordingNullDriver driver;
    // Magenta without and with its alpha bit, green without it, blue.
    IImage* image = makeImage(ECF_A1R5G5B5, 4, 1, {0x7c1f, 0xfc1f, 0x03e0, 0x001f});
    ImageTexture byColour(image, "colour");
    // The 32-bit key is reduced to the texture's format first: magenta becomes 0x7c1f plus the
    // alpha bit. That bit is left out of the match, so 0x7c1f and 0xfc1f both go, while 0x03e0
    // gains 0x8000 and becomes 0x83e0.
    driver.applyColorKey(&byColour, SColor(0xffff00ff));
    const u32 keyed[] = {0, 0, 0x83e0, 0x801f};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(pixelOf(&byColour, i), keyed[i]) << i;
    image->releaseReference();

    // The pixel at (0, 1) is the key: green goes, everything else is opaque.
    IImage* second = makeImage(ECF_A1R5G5B5, 2, 2, {0x7c1f, 0x03e0, 0x03e0, 0x001f});
    ImageTexture byPixel(second, "pixel");
    second->releaseReference();
    // The position is x 0, y 1, so the key is read from index 1 * 2 + 0 = 2, which is 0x03e0.
    // Index 1 holds the same colour and is cleared along with it.
    driver.applyColorKey(&byPixel, core::position2di(0, 1));
    const u32 keyedByPixel[] = {0xfc1f, 0, 0, 0x801f};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(pixelOf(&byPixel, i), keyedByPixel[i]) << i;
}

TEST(NullDriverColorKey, RefusedCasesLeaveTheTextureAlone)
{
    RecordingLogger log;
    RecordingNullDriver driver;
    IImage* image = makeImage(ECF_A8R8G8B8, 2, 2, {0xff010203, 0xff040506, 0xff070809, 0xff0a0b0c});
    ImageTexture texture(image);
    image->releaseReference();

    // Valid coordinates of a 2 by 2 texture are 0 and 1. The list tries the first value past each
    // edge, a negative on each axis, and the largest s32, where an offset computed before the
    // range check could overflow.
    const core::position2di outside[] = {{2, 0}, {0, 2}, {-1, 0}, {0, -1}, {0x7fffffff, 0x7fffffff}};
    for (const auto& p : outside)
        driver.applyColorKey(&texture, p);
    EXPECT_EQ(log.lines, std::vector<std::string>(5, "Color key position is outside the texture."));

    log.lines.clear();
    texture.lockable = false;
    // The key equals pixel 0, so if it were applied in spite of the failed lock, the check at the
    // end would find 0 there.
    driver.applyColorKey(&texture, SColor(0xff010203));
    // Position (0, 0) lies inside the texture, so this call passes the range check and gets as far
    // as the lock.
    driver.applyColorKey(&texture, core::position2di(0, 0));
    EXPECT_EQ(log.lines, std::vector<std::string>(2, "Could not lock texture for making color key channel."));
    // Locking is allowed again before the pixels are read back below.
    texture.lockable = true;

    log.lines.clear();
    // The levels pile up alongside the lines, so the entries of the earlier messages have to go
    // before the levels are compared.
    log.levels.clear();
    IImage* wrongFormat = makeImage(ECF_R5G6B5, 1, 1, {0x1234});
    ImageTexture unsupported(wrongFormat);
    wrongFormat->releaseReference();
    driver.applyColorKey(&unsupported, SColor(0));
    driver.applyColorKey(&unsupported, core::position2di(0, 0));
    EXPECT_EQ(log.lines,
              std::vector<std::string>(2, "Error: Unsupported texture color format for making color key channel."));
    EXPECT_EQ(log.levels, std::vector<ELogLevel>(2, ELL_ERROR));

    // These null calls come after the log was compared, so they show only that the driver returns
    // from them.
    driver.applyColorKey(nullptr, SColor(0));
    driver.applyColorKey(nullptr, core::position2di(0, 0));
    EXPECT_EQ(pixelOf(&texture, 0), 0xff010203u);
    EXPECT_EQ(pixelOf(&unsupported, 0), 0x1234u);
}

TEST(NullDriverNormalMap, FlatGreyPointsStraightUp)
{
    RecordingNullDriver driver;
    IImage* image = makeImage(ECF_A8R8G8B8, 3, 2, {});
    image->fill(SColor(0xff7f7f7f));
    ImageTexture wide(image);
    image->releaseReference();
    // With equal heights all differences are zero, so the amplitude of 9 has no effect. The result
    // packs x in red, z in green, y in blue and the height in alpha: 127, 127, 255 and 127 give
    // 0x7f7f7fff.
    driver.convertToNormalMap(&wide, 9.0f);
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(pixelOf(&wide, i), 0x7f7f7fffu) << i;
    EXPECT_EQ(wide.mipRebuilds, 1);

    // 16-bit: x and z 127 >> 3, y 255 >> 3, alpha bit set.
    IImage* narrow = makeImage(ECF_A1R5G5B5, 2, 2, {0x3def, 0x3def, 0x3def, 0x3def});
    ImageTexture flat16(narrow);
    narrow->releaseReference();
    driver.convertToNormalMap(&flat16, 1.0f);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(pixelOf(&flat16, i), 0xbdffu) << i;
}

TEST(NullDriverNormalMap, SlopeTiltsTheNormalAgainstTheRise)
{
    RecordingNullDriver driver;
    // Heights rise to the right by 10 per column, the same in every row.
    IImage* image = makeImage(ECF_A8R8G8B8, 4, 4, {});
    // Only red varies, and the alpha of 10 expected in column 1 is that red value, so the height
    // is read from red.
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x)
            image->putPixel(x, y, SColor(255, 10 * x, 0, 0));
    ImageTexture texture(image);
    image->releaseReference();
    // Column 1 has a neighbour on both sides. The vector (-40, 4, 0) has length 40.2, which makes
    // y about 0.0995; on a scale where -1 is 0 and 1 is 255 that is 140.2, cut to 140 or 0x8c.
    driver.convertToNormalMap(&texture, 255.0f);
    // Column 1: left 0, right 20, so n = (-40, 4, 0) normalised: x 0, y 140,
    // z 127, height 10 in alpha.
    for (u32 y = 0; y < 4; ++y)
        EXPECT_EQ(pixelOf(&texture, y * 4 + 1), 0x0a007f8cu) << y;
}

TEST(NullDriverNormalMap, RefusedCasesLeaveTheTextureAlone)
{
    RecordingLogger log;
    RecordingNullDriver driver;
    IImage* image = makeImage(ECF_R8G8B8, 1, 1, {0});
    ImageTexture unsupported(image);
    image->releaseReference();
    // The format is refused with a message of its own, before and apart from the failing lock
    // tested next.
    driver.convertToNormalMap(&unsupported, 1.0f);

    IImage* other = makeImage(ECF_A8R8G8B8, 1, 1, {0xff102030});
    ImageTexture locked(other);
    other->releaseReference();
    locked.lockable = false;
    driver.convertToNormalMap(&locked, 1.0f);
    driver.convertToNormalMap(nullptr, 1.0f);

    // Three calls leave two lines, so a null texture is skipped silently.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Error: Unsupported texture color format for making normal map.",
                                                   "Could not lock texture for making normal map."}));
    locked.lockable = true;
    EXPECT_EQ(pixelOf(&locked, 0), 0xff102030u);
    // After a failed lock no mip rebuild may follow, since nothing was written.
    EXPECT_EQ(locked.mipRebuilds, 0);
}

TEST(SoftwareTexture, KeepsA16BitCopyAndAPowerOfTwoCopy)
{
    RecordingLogger log;
    IImage* image = makeImage(ECF_A8R8G8B8, 3, 5, {});
    image->fill(SColor(0xffff0000));
    // One blue pixel in the last corner of a red image makes it visible which source pixel the
    // enlarged copy takes.
    image->putPixel(2, 4, SColor(0xff0000ff));
    CSoftwareTexture texture(image, "Rock.PNG", false);
    image->releaseReference();

    EXPECT_STREQ(texture.name().c_str(), "rock.png");
    EXPECT_EQ(texture.requestedSize(), core::size2du(3, 5));
    EXPECT_EQ(texture.size(), core::size2du(3, 5));
    EXPECT_EQ(texture.driverType(), EDT_SOFTWARE);
    EXPECT_EQ(texture.format(), ECF_A1R5G5B5);
    // Three pixels of two bytes each make 6, so the rows carry no padding.
    EXPECT_EQ(texture.pitch(), 6u);
    EXPECT_FALSE(texture.isRenderTarget());
    EXPECT_FALSE(texture.hasMipLevels());
    ASSERT_NE(texture.powerOfTwoImage(), texture.image());
    // Each side is rounded up by itself: 3 to 4 and 5 to 8.
    EXPECT_EQ(texture.powerOfTwoImage()->size(), core::size2du(4, 8));
    EXPECT_EQ(texture.powerOfTwoImage()->colorFormat(), ECF_A1R5G5B5);
    // Nearest-pixel enlargement: the last source pixel covers the corner.
    EXPECT_EQ(texture.powerOfTwoImage()->getPixel(3, 7).color, 0xff0000ffu);
    EXPECT_EQ(texture.powerOfTwoImage()->getPixel(0, 0).color, 0xffff0000u);

    // Unlocking refreshes the enlarged copy, with the performance warning.
    static_cast<u16*>(texture.lock())[0] = 0x83e0;
    texture.unlock();
    EXPECT_EQ(texture.powerOfTwoImage()->getPixel(0, 0).color, 0xff00ff00u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Performance warning, slow unlock of non power of 2 texture.");
    EXPECT_EQ(log.levels[0], ELL_WARNING);
}

TEST(SoftwareTexture, PowerOfTwoImagesAreSharedAndUnlockQuietly)
{
    RecordingLogger log;
    IImage* image = makeImage(ECF_R5G6B5, 4, 2, {});
    image->fill(SColor(0xff808080));
    CSoftwareTexture texture(image, "t", true);
    image->releaseReference();
    EXPECT_TRUE(texture.isRenderTarget());
    EXPECT_EQ(texture.powerOfTwoImage(), texture.image());
    // One image fills both roles and is counted once for each, so the texture can release the two
    // pointers separately.
    EXPECT_EQ(texture.image()->getReferenceCount(), 2);
    texture.lock();
    texture.unlock();
    EXPECT_TRUE(log.lines.empty());

    // Exact powers stay as they are, values between them go up to the next one, and 0 gives 1, so
    // a size is never rounded to nothing.
    const std::pair<u32, u32> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {1024, 1024}, {1025, 2048}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(CSoftwareTexture::nextPowerOfTwo(value), expected) << value;
}

TEST(SoftwareTexture, PowerOfTwoCopiesByImageSize)
{
    // 100 x 60 warns on every unlock, not only the first; 64 x 64 shares
    // one image and stays quiet.
    struct Row
    {
        // The image's width and height, then the sides expected for the power-of-two copy: 100
        // goes up to 128 and 60 to 64.
        u32 w, h, pw, ph;
        bool shared;
    };
    for (const Row& r : {Row{100, 60, 128, 64, false}, Row{64, 64, 64, 64, true}}) {
        // Each row has a new logger, so the counts at the end of the loop start from zero.
        RecordingLogger log;
        IImage* image = makeImage(ECF_A8R8G8B8, r.w, r.h, {});
        image->fill(SColor(0xff00ff00));
        CSoftwareTexture texture(image, "t", false);
        image->releaseReference();
        EXPECT_EQ(texture.requestedSize(), core::size2du(r.w, r.h));
        EXPECT_EQ(texture.powerOfTwoImage()->size(), core::size2du(r.pw, r.ph));
        EXPECT_EQ(texture.powerOfTwoImage() == texture.image(), r.shared);
        for (int i = 0; i < 3; ++i) {
            texture.lock();
            texture.unlock();
        }
        EXPECT_EQ(log.lines.size(), r.shared ? 0u : 3u) << r.w;
    }
}

TEST(NullDriverImages, CreationServicesMakeImagesOfTheirOwn)
{
    RecordingNullDriver driver;
    IImage* source = makeImage(ECF_A8R8G8B8, 2, 2, {0xff000001, 0xff000002, 0xff000003, 0xff000004});

    // Starting at column 1 and one pixel wide, the region takes 0xff000002 and 0xff000004 from the
    // source, and the second of them lands at (0, 1).
    IImage* region = driver.imageFromRegion(source, core::position2di(1, 0), core::size2du(1, 2));
    EXPECT_EQ(region->size(), core::size2du(1, 2));
    EXPECT_EQ(region->getPixel(0, 1).color, 0xff000004u);

    IImage* converted = driver.convertImage(ECF_R8G8B8, source);
    EXPECT_EQ(converted->colorFormat(), ECF_R8G8B8);
    // R8G8B8 stores no alpha, yet the pixel reads back as opaque.
    EXPECT_EQ(converted->getPixel(1, 1).color, 0xff000004u);

    IImage* fresh = driver.newImage(ECF_A1R5G5B5, core::size2du(3, 3));
    EXPECT_EQ(fresh->pitch(), 6u);

    u32 pixels[2] = {0xff112233, 0xff445566};
    // The image works directly on the array, as the equal address shows, so the array has to
    // outlive it. The copy made next has memory of its own.
    IImage* wrapped = driver.imageFromData(ECF_A8R8G8B8, core::size2du(2, 1), pixels, true, false);
    EXPECT_EQ(wrapped->lock(), pixels);
    IImage* copied = driver.imageFromData(ECF_A8R8G8B8, core::size2du(2, 1), pixels, false, false);
    EXPECT_NE(copied->lock(), pixels);
    EXPECT_EQ(copied->getPixel(1, 0).color, 0xff445566u);

    // A count of 1 on each new image means the caller owns it and the driver keeps no reference.
    // The source also being at 1 shows that neither the region nor the conversion holds on to it.
    for (IImage* image : {source, region, converted, fresh, wrapped, copied}) {
        EXPECT_EQ(image->getReferenceCount(), 1);
        image->releaseReference();
    }
}
