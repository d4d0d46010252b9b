// The built-in font's image as the program carries it: the BMP header the
// loader reads, and the font it makes through the real BMP loader and the
// 16-bit scan. The atlas after the scan and a text sample are written as
// PNGs into the scratch folder for a person to look at.

#include "GUIFontTestSupport.h"

#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "gui/BuiltInFontImage.h"
#include "support/ScratchFolder.h"
#include "video/ITexture.h"
#include "video/software/CSoftwareTexture.h"

#include <cstring>

namespace ulx::gui::test {
namespace {

using ulx::test::Held;

u32 read32(u32 offset)
{
    u32 value = 0;
    std::memcpy(&value, builtInFontImage + offset, 4);
    return value;
}

u16 read16(u32 offset)
{
    u16 value = 0;
    std::memcpy(&value, builtInFontImage + offset, 2);
    return value;
}

TEST(GUIBuiltInFontImageTest, IsAnEightBitBmpOfTheFixedForm)
{
    EXPECT_EQ(builtInFontImageSize, 66614u);
    EXPECT_EQ(builtInFontImage[0], 'B');
    EXPECT_EQ(builtInFontImage[1], 'M');
    EXPECT_EQ(read32(2), 66614u);  // file size
    EXPECT_EQ(read32(10), 1078u);  // pixel data offset
    EXPECT_EQ(read32(14), 40u);    // information header size
    EXPECT_EQ(read32(18), 256u);   // width
    EXPECT_EQ(read32(22), 256u);   // height, positive: bottom-up rows
    EXPECT_EQ(read16(26), 1u);     // planes
    EXPECT_EQ(read16(28), 8u);     // bits per pixel
    EXPECT_EQ(read32(30), 0u);     // no compression
    EXPECT_EQ(read32(46), 256u);   // palette entries

    // Four colours: yellow, red, black and white, at the top-left corner
    // U, L and B (the image's last file row is its top row).
    const auto colourAt = [](u32 x, u32 y) {
        const u8 index = builtInFontImage[1078 + (255 - y) * 256 + x];
        return read32(54 + 4u * index) & 0xFFFFFF;
    };
    EXPECT_EQ(colourAt(0, 0), 0xFFFF00u);
    EXPECT_EQ(colourAt(1, 0), 0xFF0000u);
    EXPECT_EQ(colourAt(2, 0), 0x000000u);
    for (u32 i = 0; i < 65536; ++i) {
        const u32 colour = colourAt(i % 256, i / 256);
        ASSERT_TRUE(colour == 0xFFFF00 || colour == 0xFF0000 || colour == 0 || colour == 0xFFFFFF) << i;
    }
}

class GUIBuiltInFontTest : public GUIFontTest
{
protected:
    GUIBuiltInFontTest()
    {
        io::IReadFile* file =
            io::makeMemoryReadFile(const_cast<u8*>(builtInFontImage), builtInFontImageSize, "#DefaultFont", false);
        Loaded = Font->loadImageFile(file);
        file->releaseReference();
    }

    Held<CGUIFont> Font = makeFont("#DefaultFont");
    bool Loaded = false;
};

TEST_F(GUIBuiltInFontTest, LoadsThroughTheBmpLoaderAndTheSixteenBitScan)
{
    // The loader makes an A1R5G5B5 image of it, which the 16-bit scan takes.
    io::IReadFile* file =
        io::makeMemoryReadFile(const_cast<u8*>(builtInFontImage), builtInFontImageSize, "#DefaultFont", false);
    Held<video::IImage> image(Driver->loadImage(file));
    file->releaseReference();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->colorFormat(), video::ECF_A1R5G5B5);

    ASSERT_TRUE(Loaded);
    EXPECT_TRUE(Logger.lines.empty()) << Logger.lines.front();
    IGUISpriteBank* bank = Font->spriteBank();
    ASSERT_EQ(bank->sprites().size(), 349u);
    ASSERT_EQ(bank->rectangles().size(), 349u);
    EXPECT_EQ(Font->maxGlyphHeight(), 15);
    for (u32 i = 0; i < 349; ++i) {
        const core::recti& box = bank->rectangles()[i];
        EXPECT_EQ(box.height(), 15) << "glyph " << i;
        EXPECT_GE(box.width(), 0) << "glyph " << i;
        EXPECT_LE(box.width(), 12) << "glyph " << i;
    }
    EXPECT_EQ(bank->rectangles()[0].UpperLeftCorner, core::position2di(0, 0));

    // The skin's icons, sprites 225 to 246, are glyphs with pixels.
    video::ITexture* texture = bank->texture(0);
    ASSERT_NE(texture, nullptr);
    const auto* texels = static_cast<const u16*>(texture->lock(true));
    for (u32 sprite = 225; sprite <= 246; ++sprite) {
        EXPECT_EQ(Font->spriteNumber(static_cast<wchar>(sprite + 32)), static_cast<s32>(sprite));
        const core::recti& box = bank->rectangles()[sprite];
        u32 set = 0;
        for (s32 y = box.UpperLeftCorner.Y; y < box.LowerRightCorner.Y; ++y)
            for (s32 x = box.UpperLeftCorner.X; x < box.LowerRightCorner.X; ++x)
                set += texels[y * 256 + x] == 0xFFFF;
        EXPECT_GT(set, 4u) << "icon sprite " << sprite;
    }
    // Only transparent and white pixels are left.
    for (u32 i = 0; i < 65536; ++i)
        ASSERT_TRUE(texels[i] == 0 || texels[i] == 0xFFFF) << i;
    texture->unlock();

    // The space is the fallback.
    EXPECT_EQ(Font->spriteNumber(u' '), 0);
    EXPECT_EQ(Font->spriteNumber(u'\x4E00'), 0);
    EXPECT_EQ(Font->spriteNumber(u'~'), '~' - 32);
    EXPECT_EQ(Font->spriteNumber(u'\x017C'), 380 - 32);
    EXPECT_EQ(Font->dimension(u"Hello").Height, 15u);
}

// Copies the opaque texels of the source rectangle to the position.
void copyOpaque(video::IImage* texels, const core::recti& source, core::position2di at, video::IImage* target)
{
    for (s32 y = source.UpperLeftCorner.Y; y < source.LowerRightCorner.Y; ++y)
        for (s32 x = source.UpperLeftCorner.X; x < source.LowerRightCorner.X; ++x)
            if (texels->getPixel(static_cast<u32>(x), static_cast<u32>(y)).alpha() != 0)
                target->putPixel(static_cast<u32>(at.X + x - source.UpperLeftCorner.X),
                                 static_cast<u32>(at.Y + y - source.UpperLeftCorner.Y), video::SColor(0xFFFFFFFF));
}

// Each glyph the font drew, into an image.
void renderDrawn(const ulx::test::RecordingNullDriver& driver, video::IImage* target)
{
    for (const auto& drawn : driver.images)
        copyOpaque(static_cast<video::CSoftwareTexture*>(drawn.texture)->image(), drawn.source, drawn.position, target);
}

TEST_F(GUIBuiltInFontTest, TheAtlasAndATextSampleAreWrittenForLooking)
{
    ASSERT_TRUE(Loaded);
    const auto folder = ulx::test::scratchFolder();
    Held<io::IFileSystem> files(io::createFileSystem());
    Held<ulx::test::RecordingNullDriver> writer(new ulx::test::RecordingNullDriver(files.get()));

    auto* texture = static_cast<video::CSoftwareTexture*>(Font->spriteBank()->texture(0));
    Held<video::CImage> atlas(new video::CImage(video::ECF_A8R8G8B8, core::size2du(256, 256)));
    atlas->fill(video::SColor(0xFF203040));
    copyOpaque(texture->image(), core::recti(0, 0, 256, 256), {0, 0}, atlas.get());
    EXPECT_TRUE(writer->saveImage(atlas.get(), (folder / "atlas.png").string().c_str(), 0));

    Held<video::CImage> sample(new video::CImage(video::ECF_A8R8G8B8, core::size2du(480, 80)));
    sample->fill(video::SColor(0xFF203040));
    const wchar* lines[] = {u"The quick brown fox jumps over the lazy dog. 0123456789",
                            u"\x00C4\x00D6\x00DC \x00E4\x00F6\x00FC\x00DF \x0141\x00F3d\x017A \x010C\x0161",
                            u"\x0101\x0102\x0103\x0104\x0105\x0106\x0107\x0108\x0109\x010A\x010B\x010C\x010D\x010E"
                            u"\x010F\x0110\x0111\x0112\x0113\x0114\x0115\x0116"};
    for (s32 i = 0; i < 3; ++i)
        Font->draw(lines[i], core::recti(8, 6 + 22 * i, 472, 26 + 22 * i), video::SColor(0xFFFFFFFF), false, false,
                   nullptr);
    renderDrawn(*Driver.get(), sample.get());
    EXPECT_TRUE(writer->saveImage(sample.get(), (folder / "sample.png").string().c_str(), 0));
}

} // namespace
} // namespace ulx::gui::test
