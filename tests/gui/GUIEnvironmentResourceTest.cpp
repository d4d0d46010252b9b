// The environment's caches: fonts by lower-cased name from image and XML
// font files, the built-in font, sprite banks, renaming, the skins it makes
// and the element factories.

#include "GUIEnvironmentTestSupport.h"

#include "gui/IGUIElementFactory.h"
#include "gui/IGUIFontBitmap.h"
#include "gui/IGUISpriteBank.h"
#include "support/ScratchFolder.h"
#include "video/ITexture.h"

#include <filesystem>
#include <fstream>

namespace ulx::gui::test {
namespace {

namespace fs = std::filesystem;

// Runs a real environment against real files: the fixture makes a scratch folder the working
// directory, and the tests put images and XML there and ask for them by relative name. A lookup
// with false as its second argument must not load, which tells a cached font from one read again.
// Failures come back as null, so the log is checked as a second result. The last tests follow
// reference counts through skin changes and a trace of requests through the element factories.
const fs::path fixtures = fs::path(ULX_FIXTURES_DIR) / "gui";

// Works in a scratch folder of its own, entered through the file system and
// left again at the end.
class GUIEnvironmentResourceTest : public GUIEnvironmentTest
{
protected:
    // Previous is read in the initialiser list, before the body enters Folder, so it holds the
    // directory to go back to. Files belongs to the base class and already exists here.
    GUIEnvironmentResourceTest() : Folder(ulx::test::scratchFolder()), Previous(Files->workingDirectory())
    {
        Files->changeWorkingDirectory(Folder.string().c_str());
    }
    ~GUIEnvironmentResourceTest() override { Files->changeWorkingDirectory(Previous.c_str()); }

    // The target must be relative: joined to Folder, an absolute path would replace it. Missing
    // subfolders are made, and an existing target is overwritten.
    void copyFixture(const char* fixture, const fs::path& to)
    {
        fs::create_directories((Folder / to).parent_path());
        fs::copy_file(fixtures / fixture, Folder / to, fs::copy_options::overwrite_existing);
    }
    void write(const fs::path& to, const std::string& text)
    {
        fs::create_directories((Folder / to).parent_path());
        // Binary mode keeps each newline a single byte on Windows too. The stream is a temporary
        // that closes at the end of the statement, so the text is written out before the next call
        // loads it.
        std::ofstream(Folder / to, std::ios::binary) << text;
    }
    std::string workingDirectory() const { return Files->workingDirectory(); }

    fs::path Folder;
    std::string Previous;
};

TEST_F(GUIEnvironmentResourceTest, AnImageFontLoadsOnceUnderItsLowerCasedName)
{
    copyFixture("font_image.png", "glyphs.png");
    IGUIFont* font = Env->font("glyphs.png");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->fontType(), EGFT_BITMAP);
    EXPECT_EQ(font->dimension(u"!").Width, 3u);
    EXPECT_EQ(font->dimension(u"!").Height, 5u);
    auto* bitmap = dynamic_cast<IGUIFontBitmap*>(font);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->spriteBank()->sprites().size(), 2u);
    EXPECT_EQ(bitmap->spriteBank(), Env->spriteBank("glyphs.png")) << "the bank is cached under the key";

    // The cache answers names differing in case, and lookups that must not
    // load.
    EXPECT_EQ(Env->font("GLYPHS.PNG"), font);
    // Since loading is forbidden here, the hit can come from the cache alone. The unknown name
    // gives null and, as the empty log below shows, no message.
    EXPECT_EQ(Env->font("Glyphs.png", false), font);
    EXPECT_EQ(Env->font("other.png", false), nullptr);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Logger.lines.empty()) << Logger.lines.front();
}

TEST_F(GUIEnvironmentResourceTest, TheBuiltInFontIsReachedOnlyThroughItsOwnQuery)
{
    IGUIFont* builtIn = Env->builtInFont();
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(builtIn->dimension(u"A").Height, 15u);
    EXPECT_EQ(Env->font("#DefaultFont", false), nullptr);
    EXPECT_EQ(Env->font("#defaultfont", false), nullptr);

    // A font whose name sorts before "#" does not take its place.
    copyFixture("font_image.png", "!first.png");
    IGUIFont* first = Env->font("!first.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Env->builtInFont(), builtIn);
    // A space (0x20) sorts before "!" (0x21), and both before "#" (0x23), so this font stays in
    // front through load and rename. A query that simply took the first entry would return it.
    Env->renameResource("!first.png", " first");
    EXPECT_EQ(Env->builtInFont(), builtIn);
    EXPECT_EQ(Env->font(" first", false), first);
}

TEST_F(GUIEnvironmentResourceTest, UnusableFontFilesLogWithTheLowerCasedName)
{
    write("Vector.xml", "<?xml version=\"1.0\"?>\n<font type=\"vector\">\n</font>\n");
    write("Other.xml", "<?xml version=\"1.0\"?>\n<font type=\"outline\">\n</font>\n");
    struct Case
    {
        const char* name;
        const char* message;
    };
    // Vector.xml exists but its type is refused, while Missing.PNG is not there at all. A null
    // name counts as an empty one, so its message ends right after the colon and space.
    const Case cases[] = {
        {"Vector.xml", "Unable to load font, XML vector fonts are not supported yet: vector.xml"},
        {"Missing.PNG", "Could not load font because the file does not exist: missing.png"},
        {nullptr, "Could not load font because the file does not exist: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        // Emptied for each case, so that a message left by the one before cannot satisfy the
        // check.
        Logger.lines.clear();
        Logger.levels.clear();
        EXPECT_EQ(Env->font(c.name), nullptr);
        EXPECT_TRUE(logged(c.message)) << (Logger.lines.empty() ? "" : Logger.lines.front());
    }
    // A type that is neither is tried as an image, which it is not.
    EXPECT_EQ(Env->font("Other.xml"), nullptr);
    EXPECT_EQ(workingDirectory(), Folder.string());
}

TEST_F(GUIEnvironmentResourceTest, AnXMLFontInASubfolderFindsItsTexturesThereAndTheDirectoryIsRestored)
{
    copyFixture("font_texture0.png", "fonts/face/tex.png");
    // The texture is named relative to the XML file, not to the working directory, so loading has
    // to look in fonts/face. The rectangle 0,0,8,8 gives "a" a width of 8 - 0 = 8.
    write("fonts/face/Face.xml", "<?xml version=\"1.0\"?>\n<font type=\"bitmap\">\n"
                                 "<Texture filename=\"tex.png\" index=\"0\" hasAlpha=\"true\" />\n"
                                 "<c c=\"a\" r=\"0,0,8,8\" />\n<c c=\" \" r=\"8,0,10,8\" />\n</font>\n");
    const std::string before = workingDirectory();
    IGUIFont* font = Env->font("fonts/face/Face.xml");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(workingDirectory(), before);
    EXPECT_EQ(font->dimension(u"a").Width, 8u);
    auto* bitmap = dynamic_cast<IGUIFontBitmap*>(font);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bitmap->spriteBank()->texture(0), nullptr);
    EXPECT_EQ(bitmap->spriteBank()->texture(0)->size(), core::size2du(16, 8));
    // Cached under the lower-cased name.
    EXPECT_EQ(Env->font("FONTS/FACE/FACE.XML", false), font);

    // A font file whose texture is missing fails and still restores it.
    write("fonts/broken/broken.xml", "<?xml version=\"1.0\"?>\n<font type=\"bitmap\">\n"
                                     "<Texture filename=\"none.png\" index=\"0\" hasAlpha=\"true\" />\n</font>\n");
    EXPECT_EQ(Env->font("fonts/broken/broken.xml"), nullptr);
    EXPECT_EQ(workingDirectory(), before);
}

TEST_F(GUIEnvironmentResourceTest, SpriteBanksAreCachedByTheNameAsGivenAndFoundLowerCased)
{
    // Banks are stored under the name as given, while spriteBank() lower-cases what it looks for.
    // A second "Icons" is therefore refused as a duplicate, yet a lookup searches for "icons",
    // misses, and ends in the error about the file.
    IGUISpriteBank* icons = Env->addEmptySpriteBank("Icons");
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(Env->addEmptySpriteBank("Icons"), nullptr);
    // Never found under a name with capitals.
    EXPECT_EQ(Env->spriteBank("Icons"), nullptr);
    EXPECT_TRUE(logged("Could not load sprite bank because the file does not exist: Icons"));

    IGUISpriteBank* lower = Env->addEmptySpriteBank("icons");
    ASSERT_NE(lower, nullptr);
    EXPECT_NE(lower, icons);
    EXPECT_EQ(Env->spriteBank("ICONS"), lower);

    // Bank files are not read: an existing file gives null without a word.
    write("bank.xml", "<bank/>");
    Logger.lines.clear();
    EXPECT_EQ(Env->spriteBank("bank.xml"), nullptr);
    EXPECT_TRUE(Logger.lines.empty());
}

TEST_F(GUIEnvironmentResourceTest, RenamingASourceResortsBothCaches)
{
    for (const char* name : {"a.png", "m.png", "z.png"})
        copyFixture("font_image.png", name);
    IGUIFont* a = Env->font("a.png");
    IGUIFont* m = Env->font("m.png");
    IGUIFont* z = Env->font("z.png");
    ASSERT_TRUE(a && m && z);
    for (const char* name : {"b", "n", "y"})
        ASSERT_NE(Env->addEmptySpriteBank(name), nullptr);
    IGUISpriteBank* n = Env->spriteBank("n");

    // "a.png" sorted first; renamed it sorts last, and every other name must
    // still be found by the binary search.
    Env->renameResource("A.PNG", "zz.png");
    // The order goes from a.png, m.png, z.png to m.png, z.png, zz.png, as "." (0x2E) is below "z"
    // (0x7A). Without a new sort zz.png would stand first, where a binary search can miss it.
    EXPECT_EQ(Env->font("zz.png", false), a);
    EXPECT_EQ(Env->font("a.png", false), nullptr);
    EXPECT_EQ(Env->font("m.png", false), m);
    EXPECT_EQ(Env->font("z.png", false), z);
    // The font's bank had the same name and went along.
    EXPECT_EQ(Env->spriteBank("zz.png"), dynamic_cast<IGUIFontBitmap*>(a)->spriteBank());

    // The first bank moves to the end: b, m.png, n, y, z.png, zz.png becomes m.png, n, y, z.png,
    // zz.png, zzz. The banks of the fonts sit in the same list.
    Env->renameResource("b", "zzz");
    EXPECT_EQ(Env->spriteBank("n"), n);
    EXPECT_NE(Env->spriteBank("zzz"), nullptr);
    // The new name is kept as given.
    Env->renameResource("zzz", "Upper");
    EXPECT_EQ(Env->spriteBank("upper"), nullptr);

    // Unknown names change nothing.
    Env->renameResource("nothing", "x");
    EXPECT_EQ(Env->font("m.png", false), m);
}

TEST_F(GUIEnvironmentResourceTest, SkinsTakeTheBuiltInFontAndItsSpriteBank)
{
    IGUISkin* current = Env->skin();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->skinType(), EGSK_WINDOWS_METALLIC);
    auto* builtIn = dynamic_cast<IGUIFontBitmap*>(Env->builtInFont());
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(current->font(EGSF_DEFAULT), builtIn);
    EXPECT_EQ(current->spriteBank(), builtIn->spriteBank());

    Held<IGUISkin> classic(Env->createSkin(EGSK_WINDOWS_CLASSIC));
    EXPECT_EQ(classic->skinType(), EGSK_WINDOWS_CLASSIC);
    EXPECT_EQ(classic->font(EGSF_BUTTON), builtIn);
    EXPECT_EQ(classic->spriteBank(), builtIn->spriteBank());
    EXPECT_EQ(classic->getReferenceCount(), 1) << "the caller owns the new skin";

    // The same skin again changes nothing; another one is referenced.
    Env->setSkin(current);
    EXPECT_EQ(Env->skin(), current);
    EXPECT_EQ(current->skinType(), EGSK_WINDOWS_METALLIC);
    // The environment adds its reference to the caller's, 1 + 1 = 2, and setSkin(nullptr) gives it
    // back. The test holds no reference to the old skin, so current must not be used from here on.
    Env->setSkin(classic.get());
    EXPECT_EQ(classic->getReferenceCount(), 2);
    Env->setSkin(nullptr);
    EXPECT_EQ(Env->skin(), nullptr);
    EXPECT_EQ(classic->getReferenceCount(), 1);
}

// Makes test elements of the type names it knows, noting every request.
class ProbeFactory : public IGUIElementFactory
{
public:
    // Keeps plain pointers and takes no reference, so the environment and the trace must outlive
    // the calls made to the factory.
    ProbeFactory(IGUIEnvironment* environment, const char* known, std::vector<std::string>* trace)
        : Environment(environment), Known(known), Trace(trace)
    {
    }
    IGUIElement* addElementByTypeName(const char* typeName, IGUIElement* parent) override
    {
        // Noted before the name is compared, so a refusal leaves an entry as well. The known name
        // comes first, then the requested one: "probe other" is the probe factory asked for
        // "other".
        Trace->push_back(Known + " " + (typeName ? typeName : ""));
        if (!typeName || Known != typeName)
            return nullptr;
        auto* made = new ProbeElement(Environment, parent, -1, core::recti(0, 0, 1, 1));
        // Gives up the creation reference and leaves the parent as sole owner. The parent must not
        // be null, or nothing would keep the returned element alive.
        made->releaseReference();
        return made;
    }
    IGUIElement* addElementById(EGUIElementType, IGUIElement*) override { return nullptr; }
    s32 creatableTypeCount() const override { return 0; }
    EGUIElementType creatableTypeId(s32) const override { return EGUIET_ELEMENT; }
    const char* typeNameOfIndex(s32) const override { return nullptr; }
    const char* typeNameOfId(EGUIElementType) const override { return nullptr; }

    IGUIEnvironment* Environment;
    std::string Known;
    std::vector<std::string>* Trace;
};

TEST_F(GUIEnvironmentResourceTest, FactoriesAreAskedInRegistrationOrder)
{
    // The default factory comes first and knows the standard types only.
    ASSERT_EQ(Env->elementFactoryCount(), 1);
    IGUIElementFactory* standard = Env->defaultElementFactory();
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(Env->elementFactory(0), standard);
    EXPECT_EQ(Env->addElementByTypeName("probe"), nullptr);

    std::vector<std::string> trace;
    Held<ProbeFactory> first(new ProbeFactory(Env.get(), "probe", &trace));
    Held<ProbeFactory> second(new ProbeFactory(Env.get(), "other", &trace));
    Env->registerElementFactory(first.get());
    // Null is ignored and takes no slot: the standard factory and the two probes make 3, and
    // second follows first at index 2.
    Env->registerElementFactory(nullptr);
    Env->registerElementFactory(second.get());
    EXPECT_EQ(Env->elementFactoryCount(), 3);
    EXPECT_EQ(first->getReferenceCount(), 2);
    EXPECT_EQ(Env->elementFactory(1), first.get());
    EXPECT_EQ(Env->elementFactory(2), second.get());
    EXPECT_EQ(Env->elementFactory(3), nullptr);
    EXPECT_EQ(Env->elementFactory(-1), nullptr);
    EXPECT_EQ(Env->defaultElementFactory(), standard);

    ProbeElement* parent = addProbe(5, core::recti(0, 0, 100, 100));
    IGUIElement* made = Env->addElementByTypeName("other", parent);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent(), parent);
    // The first factory refused, so the second was asked. In the next request the first one
    // answers and the search stops there.
    EXPECT_EQ(trace, (std::vector<std::string>{"probe other", "other other"}));

    trace.clear();
    IGUIElement* underRoot = Env->addElementByTypeName("probe");
    ASSERT_NE(underRoot, nullptr);
    EXPECT_EQ(underRoot->parent(), Env->rootElement());
    EXPECT_EQ(trace, (std::vector<std::string>{"probe probe"}));
    EXPECT_EQ(Env->addElementByTypeName("unknown"), nullptr);
}

} // namespace
} // namespace ulx::gui::test
