// XML fonts: textures by index with the mip-map flag off while they load
// and the colour key of "hasAlpha" "false", the glyph records with their
// rectangle texts, the first definition of a character winning, and the
// files that must fail.

#include "GUIFontTestSupport.h"

#include "foundation/io/IFileSystem.h"
#include "video/ETextureCreationFlag.h"
#include "video/ITexture.h"

namespace ulx::gui::test {
namespace {

using ulx::test::Held;

const std::string fixtures = std::string(ULX_FIXTURES_DIR) + "/gui/";

// Notes the mip-map flag at each texture lookup by name.
class FlagWatchingDriver : public ulx::test::RecordingNullDriver
{
public:
    explicit FlagWatchingDriver(io::IFileSystem* fileSystem) : RecordingNullDriver(fileSystem) {}
    using RecordingNullDriver::findOrLoadTexture;
    video::ITexture* findOrLoadTexture(const char* fileName) override
    {
        mipMapFlagSeen.push_back(textureFlag(video::ETCF_CREATE_MIP_MAPS));
        return RecordingNullDriver::findOrLoadTexture(fileName);
    }
    std::vector<bool> mipMapFlagSeen;
};

class GUIFontXMLTest : public ::testing::Test
{
protected:
    Held<CGUIFont> makeFont(const char* name = "font.xml") { return Held<CGUIFont>(new CGUIFont(&Environment, name)); }

    static std::string texture(s32 index, const std::string& file, const char* hasAlpha)
    {
        return "<Texture filename=\"" + file + "\" index=\"" + std::to_string(index) + "\" hasAlpha=\"" + hasAlpha +
               "\" />\n";
    }
    static std::string document(const std::string& body)
    {
        return "<?xml version=\"1.0\"?>\n<font type=\"bitmap\">\n" + body + "</font>\n";
    }

    ulx::test::GUILeakCheck LeakCheck;
    ulx::test::RecordingLogger Logger;
    Held<io::IFileSystem> FileSystem{io::createFileSystem()};
    Held<FlagWatchingDriver> Driver{new FlagWatchingDriver(FileSystem.get())};
    ulx::test::StrictGUIEnvironment Environment{Driver.get()};
};

TEST_F(GUIFontXMLTest, TexturesLoadByIndexWithoutMipMapsAndFalseAlphaKeysOutTheFirstPixel)
{
    for (const bool mipMaps : {true, false}) {
        SCOPED_TRACE(mipMaps ? "mip-maps on" : "mip-maps off");
        Driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, mipMaps);
        Driver->mipMapFlagSeen.clear();
        auto font = makeFont(mipMaps ? "on.xml" : "off.xml");
        ASSERT_TRUE(loadFontXml(font.get(), document(texture(1, fixtures + "font_texture1.png", "false") +
                                                     texture(0, fixtures + "font_texture0.png", "true") +
                                                     "<c c=\"a\" r=\"0,0,2,3\" i=\"1\" />\n")));
        // Restored afterwards, off while loading.
        EXPECT_EQ(Driver->textureFlag(video::ETCF_CREATE_MIP_MAPS), mipMaps);
        EXPECT_EQ(Driver->mipMapFlagSeen, std::vector<bool>({false, false}));

        IGUISpriteBank* bank = font->spriteBank();
        ASSERT_EQ(bank->textureCount(), 2u);
        video::ITexture* opaque = bank->texture(0);
        video::ITexture* keyed = bank->texture(1);
        ASSERT_NE(opaque, nullptr);
        ASSERT_NE(keyed, nullptr);
        EXPECT_EQ(keyed->size(), core::size2du(4, 4));

        // Magenta at (0, 0) and (3, 3) became transparent, white did not.
        const auto* texels = static_cast<const u16*>(keyed->lock(true));
        EXPECT_EQ(texels[0] & 0x8000, 0);
        EXPECT_EQ(texels[15] & 0x8000, 0);
        EXPECT_NE(texels[1] & 0x8000, 0);
        keyed->unlock();
        texels = static_cast<const u16*>(opaque->lock(true));
        EXPECT_NE(texels[0] & 0x8000, 0);
        opaque->unlock();

        EXPECT_EQ(bank->sprites()[0].frames[0].textureIndex, 1u);
    }
}

TEST_F(GUIFontXMLTest, AMissingTextureOrAnIndexOutOfRangeAbortsTheLoad)
{
    struct Case
    {
        const char* name;
        std::string body;
        bool flagLookedUp;
    };
    const Case cases[] = {
        {"missing file", texture(0, fixtures + "no_such_texture.png", "true"), true},
        {"index -1", texture(-1, fixtures + "font_texture0.png", "true"), false},
        {"index 100000", texture(100000, fixtures + "font_texture0.png", "true"), false},
        {"index 256", texture(256, fixtures + "font_texture0.png", "true"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, true);
        Logger.lines.clear();
        Logger.levels.clear();
        auto font = makeFont(c.name);
        EXPECT_FALSE(loadFontXml(font.get(), document(c.body + "<c c=\"a\" r=\"0,0,2,3\" />\n")));
        EXPECT_TRUE(Logger.has(texturesMessage, ELL_ERROR));
        EXPECT_TRUE(Driver->textureFlag(video::ETCF_CREATE_MIP_MAPS));
        // Nothing after the failing texture is read; no list was padded.
        EXPECT_EQ(font->spriteBank()->sprites().size(), 0u);
        EXPECT_LE(font->spriteBank()->textureCount(), 1u);
    }
    // The highest index allowed pads the list to 256 entries.
    auto font = makeFont("index 255");
    EXPECT_TRUE(loadFontXml(font.get(), document(texture(255, fixtures + "font_texture0.png", "true"))));
    EXPECT_EQ(font->spriteBank()->textureCount(), 256u);
}

TEST_F(GUIFontXMLTest, GlyphRecordsTheirRectanglesAndTheFirstDefinitionOfACharacter)
{
    auto font = makeFont();
    ASSERT_TRUE(loadFontXml(font.get(), document(texture(0, fixtures + "font_texture0.png", "true") +
                                                 "<c c=\"ab\" r=\"1,2,5,9\" u=\"-2\" o=\"3\" i=\"0\" />\n"
                                                 "<c r=\"7,7,8,8\" />\n"
                                                 "<c c=\"a\" r=\"0,0,3,20\" />\n"
                                                 "<c c=\" \" r=\"9,0,12,4\" />\n")));
    IGUISpriteBank* bank = font->spriteBank();
    // The element without "c" is skipped; the second "a" still adds its
    // sprite and rectangle but the map keeps the first.
    ASSERT_EQ(bank->sprites().size(), 3u);
    ASSERT_EQ(bank->rectangles().size(), 3u);
    EXPECT_EQ(bank->rectangles()[0], core::recti(1, 2, 5, 9));
    EXPECT_EQ(bank->rectangles()[1], core::recti(0, 0, 3, 20));
    EXPECT_EQ(bank->sprites()[1].frames[0].rectIndex, 1u);
    EXPECT_EQ(font->spriteNumber(u'a'), 0);
    EXPECT_EQ(font->spriteNumber(u' '), 2);
    // 'b' is unknown (only the first unit of "ab" names the glyph) and
    // falls back on the space.
    EXPECT_EQ(font->spriteNumber(u'b'), 2);
    // The tallest rectangle over all of them, the shadowed one included.
    EXPECT_EQ(font->maxGlyphHeight(), 20);
    // -2 + 4 + 3.
    EXPECT_EQ(font->dimension(u"a").Width, 5u);
}

TEST_F(GUIFontXMLTest, RectangleTextsTakeDigitRunsBetweenSpacesAndCommas)
{
    struct Case
    {
        const char* text;
        core::recti rect;
    };
    const Case cases[] = {
        {"1,2,3,4", {1, 2, 3, 4}},
        {"1 2 3 4", {1, 2, 3, 4}},
        {"10, 20 ,, 30 ,40", {10, 20, 30, 40}},
        {"5,6", {5, 6, 0, 0}},
        {"", {0, 0, 0, 0}},
        // A leading blank ends an empty first number.
        {" 5,6,7,8", {0, 5, 6, 7}},
        // Reading stops at any other character.
        {"7x,1,2,3", {7, 0, 0, 0}},
        {"1;2;3;4", {1, 0, 0, 0}},
        {"-1,2,3,4", {0, 0, 0, 0}},
        // Runs too long for an int saturate.
        {"99999999999999999999,1,2147483648,3", {INT32_MAX, 1, INT32_MAX, 3}},
    };
    Driver->addBlankTexture(core::size2du(4, 4), "blank.png", video::ECF_A1R5G5B5);
    std::string body = texture(0, "blank.png", "true");
    for (const Case& c : cases)
        body += std::string("<c c=\"a\" r=\"") + c.text + "\" />\n";
    body += "<c c=\"a\" />\n";
    auto font = makeFont();
    ASSERT_TRUE(loadFontXml(font.get(), document(body)));
    const auto& rects = font->spriteBank()->rectangles();
    ASSERT_EQ(rects.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(rects[static_cast<u32>(i)], cases[i].rect) << '"' << cases[i].text << '"';
    // No "r" at all is the empty rectangle.
    EXPECT_EQ(rects[static_cast<u32>(std::size(cases))], core::recti(0, 0, 0, 0));
}

TEST_F(GUIFontXMLTest, AFrameOnATextureTheBankDoesNotHaveDrawsNothing)
{
    Driver->addBlankTexture(core::size2du(4, 4), "blank.png", video::ECF_A1R5G5B5);
    auto font = makeFont();
    ASSERT_TRUE(loadFontXml(font.get(), document(texture(0, "blank.png", "true") +
                                                 "<c c=\"a\" r=\"0,0,2,2\" i=\"5\" />\n"
                                                 "<c c=\"b\" r=\"0,0,2,2\" i=\"-1\" />\n"
                                                 "<c c=\"c\" r=\"0,0,2,2\" i=\"0\" />\n")));
    font->draw(u"abc", core::recti(0, 0, 50, 50), video::SColor(0xFFFFFFFF), false, false, nullptr);
    ASSERT_EQ(Driver->images.size(), 1u);
    EXPECT_EQ(Driver->images[0].position, core::position2di(4, 0));
}

} // namespace
} // namespace ulx::gui::test
