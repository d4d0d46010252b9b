// The attribute XML form: the elements written, what reading accepts and
// skips, and a bag of every kind through a file, xmllint, a zip archive and
// the file system back into a bag.

#include "FileTestSupport.h"

#include "AttributesTestSupport.h"
#include "foundation/io/CAttributes.h"
#include "foundation/io/CXMLWriter.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/io/IWriteFile.h"
#include "support/FakeVideoDriver.h"
#include "support/InMemoryWriteFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace ulx;
using namespace ulx::io;

using test::Bag;

namespace {

std::string utf16le(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xff);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

std::string written(IAttributes* bag, bool header, const wchar* element)
{
    auto* file = new test::InMemoryWriteFile("memory");
    CXMLWriter* writer = new CXMLWriter(file);
    EXPECT_TRUE(bag->writeXml(writer, header, element));
    writer->releaseReference();
    std::string bytes = file->text();
    file->releaseReference();
    return bytes;
}

// A wide reader over the text, moved to its first element when asked.
struct Reader
{
    explicit Reader(const std::string& text, bool toFirstElement = false)
    {
        IReadFile* file = makeMemoryReadFile(text.data(), static_cast<s32>(text.size()), "test.xml", false);
        reader = makeXMLReader(file);
        file->releaseReference();
        if (toFirstElement)
            while (reader->read() && reader->nodeType() != EXNK_ELEMENT) {
            }
    }
    ~Reader() { reader->releaseReference(); }
    IXMLReader* reader;
};

TEST(AttributesTestXml, WritesOneEmptyElementPerAttribute)
{
    Bag b;
    b->appendInt("Id", 3);
    StringArray strings;
    strings.append(core::stringw(u"a<b"));
    strings.append(core::stringw(u""));
    b->appendStringArray("S", strings);
    b->appendFloat("F", 0.5f);
    b->appendString("caf\xe9", "x");

    EXPECT_EQ(utf16le(u"\ufeff<?xml version=\"1.0\"?>\r\n"
                      u"<attributes>\r\n"
                      u"\t<int name=\"Id\" value=\"3\" />\r\n"
                      u"\t<stringwarray name=\"S\" count=\"2\" value0=\"a&lt;b\" value1=\"\" />\r\n"
                      u"\t<float name=\"F\" value=\"0.500000\" />\r\n"
                      u"\t<string name=\"caf\uffe9\" value=\"x\" />\r\n"  // names widen by sign extension
                      u"</attributes>\r\n"),
              written(b.bag, true, nullptr));

    Bag empty;
    EXPECT_EQ(utf16le(u"<node>\r\n</node>\r\n"), written(empty.bag, false, u"node"));
    EXPECT_FALSE(b->writeXml(nullptr));
}

TEST(AttributesTestXml, ReadsTheKindsItKnowsAndSkipsTheRest)
{
    Reader r("<attributes>"
             "<binary name=\"b\" value=\"0aff\"/><intlist name=\"il\" value=\"1\"/>"
             "<floatlist name=\"fl\" value=\"1\"/><userPointer name=\"u\" value=\"0x10\"/>"
             "<userPointerRefCounted name=\"r\"/><whatever name=\"w\" value=\"1\"/>"
             "<enum name=\"e\" value=\"On\"/>"
             "<stringwarray name=\"s\" count=\"2\" value0=\"first\"/>"
             "<group><int name=\"deep\" value=\"4\"/></group>"
             "<box3d name=\"box\"/>"
             "<int value=\"9\"/>"
             "</attributes>");
    Bag b;
    EXPECT_TRUE(b->readXml(r.reader));
    ASSERT_EQ(5u, b->count());

    EXPECT_STREQ("e", b->nameAt(0));
    EXPECT_STREQ("On", b->fetchEnum("e"));
    EXPECT_EQ(-1, b->fetchInt("e"));  // no literals came with it
    core::array<core::stringc> literals;
    b->fetchEnumLiterals("e", literals);
    EXPECT_EQ(0u, literals.size());

    const StringArray s = b->fetchStringArray("s");
    ASSERT_EQ(2u, s.size());
    EXPECT_EQ(core::stringw(u"first"), s[0]);
    EXPECT_TRUE(s[1].empty());

    // An element at any depth is one attribute.
    EXPECT_EQ(4, b->fetchInt("deep"));
    // A missing value is the empty text: the start value does not survive.
    EXPECT_EQ(core::vector3df(0, 0, 0), b->fetchBox3d("box").Maximum);
    // A missing name is the empty name.
    EXPECT_STREQ("", b->nameAt(4));
    EXPECT_EQ(9, b->fetchIntAt(4));
}

TEST(AttributesTestXml, CheckedStartElementAndEndOfTheBag)
{
    Bag b;
    b->appendInt("old", 1);
    {
        Reader r("<node><int name=\"a\" value=\"1\"/></node>", true);
        EXPECT_FALSE(b->readXml(r.reader, true));
        EXPECT_EQ(0u, b->count());
    }
    {
        Reader r("<node><int name=\"a\" value=\"1\"/></node>", true);
        EXPECT_TRUE(b->readXml(r.reader, true, u"node"));
        EXPECT_EQ(1, b->fetchInt("a"));
    }
    {
        // The first end of "attributes" ends the bag; the end of another
        // element does not.
        Reader r("<attributes><int name=\"a\" value=\"1\"/><g></g><int name=\"b\" value=\"2\"/></attributes>"
                 "<int name=\"after\" value=\"3\"/>");
        EXPECT_TRUE(b->readXml(r.reader, false));
        EXPECT_EQ(2u, b->count());
        EXPECT_FALSE(b->contains("after"));
    }
    EXPECT_FALSE(b->readXml(nullptr));
    EXPECT_EQ(2u, b->count());
}

// A count read from the file never decides an allocation on its own.
TEST(AttributesTestXml, StringArrayCountsAreCapped)
{
    test::RecordingLogger logger;
    Reader r("<attributes>"
             "<stringwarray name=\"huge\" count=\"2000000000\" value0=\"x\" value70000=\"y\" value01=\"z\"/>"
             "<stringwarray name=\"negative\" count=\"-5\" value0=\"x\"/>"
             "<stringwarray name=\"twice\" count=\"1\" value0=\"first\" value0=\"second\"/>"
             "</attributes>");
    Bag b;
    ASSERT_TRUE(b->readXml(r.reader));
    const StringArray huge = b->fetchStringArray("huge");
    ASSERT_EQ(static_cast<u32>(CAttributes::maxStringArrayCount), huge.size());
    EXPECT_EQ(core::stringw(u"x"), huge[0]);
    EXPECT_TRUE(huge[1].empty());
    ASSERT_EQ(1u, logger.lines.size());
    EXPECT_NE(std::string::npos, logger.lines[0].find("huge"));
    EXPECT_EQ(0u, b->fetchStringArray("negative").size());
    EXPECT_EQ(core::stringw(u"first"), b->fetchStringArray("twice")[0]);
}

// Strings a file names by count alone, without their values, cost memory but
// no bytes of the file: one read makes at most the cap of them in all, so a
// short file of many large counts cannot exhaust memory.
TEST(AttributesTestXml, StringsWithoutValuesAreCappedForTheWholeRead)
{
    test::RecordingLogger logger;
    std::string text = "<attributes>";
    for (const char* name : {"a", "b", "c", "d"})
        text += std::string("<stringwarray name=\"") + name + "\" count=\"40000\" value0=\"v\"/>";
    text += "</attributes>";
    Reader r(text.c_str());
    Bag b;
    ASSERT_TRUE(b->readXml(r.reader));
    ASSERT_EQ(4u, b->count());
    u32 withoutValue = 0;
    for (const char* name : {"a", "b", "c", "d"}) {
        const StringArray strings = b->fetchStringArray(name);
        ASSERT_FALSE(strings.empty()) << name;
        EXPECT_EQ(core::stringw(u"v"), strings[0]) << name;
        withoutValue += strings.size() - 1;
    }
    EXPECT_EQ(40000u, b->fetchStringArray("a").size());
    EXPECT_EQ(static_cast<u32>(CAttributes::maxStringArrayCount), withoutValue);
    EXPECT_EQ(1u, b->fetchStringArray("d").size());
    ASSERT_EQ(3u, logger.lines.size());
    EXPECT_NE(std::string::npos, logger.lines[0].find(": b"));
}

// Bags read one after another from one file share the caller's budget: the
// second bag gets only what the first left, and each readXml alone would
// have given both their whole count.
TEST(AttributesTestXml, ASharedBudgetBoundsSeveralBagsTogether)
{
    test::RecordingLogger logger;
    Reader r("<a><stringwarray name=\"s\" count=\"40000\"/></a><b><stringwarray name=\"s\" count=\"40000\"/></b>"
             "<c><stringwarray name=\"s\" count=\"5\" value0=\"v\"/></c>");
    u32 budget = static_cast<u32>(CAttributes::maxStringArrayCount);
    Bag first, second, third;
    ASSERT_TRUE(first->readXmlSharingBudget(r.reader, budget, false, u"a"));
    EXPECT_EQ(40000u, first->fetchStringArray("s").size());
    EXPECT_EQ(static_cast<u32>(CAttributes::maxStringArrayCount) - 40000u, budget);
    ASSERT_TRUE(second->readXmlSharingBudget(r.reader, budget, false, u"b"));
    EXPECT_EQ(static_cast<u32>(CAttributes::maxStringArrayCount) - 40000u, second->fetchStringArray("s").size());
    EXPECT_EQ(0u, budget);
    ASSERT_EQ(1u, logger.lines.size());
    // Strings with a value in the file cost nothing of the budget.
    ASSERT_TRUE(third->readXmlSharingBudget(r.reader, budget, false, u"c"));
    EXPECT_EQ(1u, third->fetchStringArray("s").size());
}

// One attribute of every kind, through a file, xmllint, a zip archive and
// the file system, back into a bag.
TEST(AttributesTestXml, EveryKindRoundTripsThroughAZipArchive)
{
    if (std::system("xmllint --version > /dev/null 2>&1") != 0 || std::system("zip -v > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xmllint and zip are needed";
    const std::filesystem::path dir = test::scratchFolder();

    video::FakeVideoDriver* driver = new video::FakeVideoDriver;
    // A name beyond ASCII: its wide text is the decoded UTF-8.
    video::ITexture* wall = driver->addFakeTexture("walls/caf\xc3\xa9.png");
    bool gone = false;
    struct Tracked : public virtual IReferenceCounted
    {
        explicit Tracked(bool& g) : gone(g) {}
        ~Tracked() override { gone = true; }
        bool& gone;
    };
    Tracked* object = new Tracked(gone);
    const char* literals[] = {"Off", "On", nullptr};
    const u8 bytes[] = {0xde, 0xad};
    core::matrix4 matrix;
    matrix[12] = 5.5f;
    StringArray strings;
    strings.append(core::stringw(u"plain"));
    strings.append(core::stringw(u"<&\"\u00e9>"));
    strings.append(core::stringw());

    Bag original(driver);
    original->appendInt("int", -42);
    original->appendFloat("float", 0.1234567f);
    original->appendString("string", "caf\xc3\xa9");
    original->appendWideString("wide", u"\u00e9t\u00e9 & <hiver>");
    original->appendBool("bool", true);
    original->appendEnum("enum", "On", literals);
    original->appendColor("color", video::SColor(0x80ff1020u));
    original->appendColorf("colorf", video::SColorf(0.25f, 0.5f, 1.0f, 0.75f));
    original->appendVector3d("vector3d", core::vector3df(1, 2.5f, -3));
    original->appendPosition2d("position", core::position2di(10, -4));
    original->appendRect("rect", core::recti(1, 2, 30, 40));
    original->appendMatrix("matrix", matrix);
    original->appendQuaternion("quaternion", core::quaternion(0, 0.5f, 0, 0.75f));
    original->appendBox3d("box3d", core::aabbox3df(-1, -2, -3, 4, 5, 6));
    original->appendPlane("plane", core::plane3df(core::vector3df(0, 0, 1), -8));
    original->appendTriangle("triangle", core::triangle3df(core::vector3df(1, 2, 3), core::vector3df(4, 5, 6),
                                                           core::vector3df(7, 8, 9)));
    original->appendLine2d("line2d", core::line2d(1, 2, 3, 4));
    original->appendLine3d("line3d", core::line3d(1, 2, 3, 4, 5, 6));
    original->appendStringArray("stringwarray", strings);
    original->appendBinary("binary", bytes, 2);
    original->appendTexture("texture", wall);
    original->appendUserPointer("userPointer", object);
    original->appendRefCountedPointer("userPointerRefCounted", object);
    original->appendString("caf\xe9", "8-bit name");
    // One of every kind the bag makes (ids 0 to 24 but 9, 19 and 20), with
    // both string storages and an 8-bit name.
    ASSERT_EQ(24u, original->count());

    IFileSystem* fs = createFileSystem();
    const std::string xmlPath = (dir / "bag.xml").string();
    {
        IXMLWriter* writer = fs->createXMLWriter(xmlPath.c_str());
        ASSERT_NE(nullptr, writer);
        EXPECT_TRUE(original->writeXml(writer, true));
        writer->releaseReference();
    }
    EXPECT_EQ(0, std::system(("xmllint --noout '" + xmlPath + "'").c_str()));
    ASSERT_EQ(0, std::system(("cd '" + dir.string() + "' && zip -q bag.zip bag.xml").c_str()));
    std::filesystem::remove(xmlPath);  // only the archive holds it now
    ASSERT_TRUE(fs->addZipArchive((dir / "bag.zip").string().c_str()));

    Bag restored(driver);
    {
        IXMLReader* reader = fs->createXMLReader("bag.xml");
        ASSERT_NE(nullptr, reader);
        EXPECT_TRUE(restored->readXml(reader));
        reader->releaseReference();
    }
    fs->releaseReference();

    // Binary data and pointers have no readable form: exactly they are lost.
    ASSERT_EQ(original->count() - 3, restored->count());
    u32 j = 0;
    for (u32 i = 0; i < original->count(); ++i) {
        const EAttributeKind kind = original->kindIdAt(static_cast<s32>(i));
        if (kind == EAK_BINARY || kind == EAK_USER_POINTER || kind == EAK_REFCOUNTED_POINTER) {
            EXPECT_FALSE(restored->contains(original->nameAt(static_cast<s32>(i))));
            continue;
        }
        SCOPED_TRACE(original->nameAt(static_cast<s32>(i)));
        const s32 a = static_cast<s32>(i), b = static_cast<s32>(j++);
        EXPECT_STREQ(original->nameAt(a), restored->nameAt(b));
        EXPECT_EQ(kind, restored->kindIdAt(b));
        EXPECT_EQ(original->fetchWideStringAt(a), restored->fetchWideStringAt(b));
    }

    // Values, with the losses the form has.
    EXPECT_EQ(-42, restored->fetchInt("int"));
    EXPECT_EQ(0.123457f, restored->fetchFloat("float"));  // six decimals
    EXPECT_EQ(core::stringc("caf\xc3\xa9"), restored->fetchString("string"));
    EXPECT_EQ(core::stringw(u"\u00e9t\u00e9 & <hiver>"), restored->fetchWideString("wide"));
    EXPECT_TRUE(restored->fetchBool("bool"));
    EXPECT_STREQ("On", restored->fetchEnum("enum"));
    EXPECT_EQ(-1, restored->fetchInt("enum"));  // the literals are not written
    EXPECT_EQ(0x80ff1020u, restored->fetchColor("color").color);
    const video::SColorf cf = restored->fetchColorf("colorf");
    EXPECT_EQ((std::vector<f32>{0.25f, 0.5f, 1.0f, 0.75f}), (std::vector<f32>{cf.r, cf.g, cf.b, cf.a}));
    EXPECT_EQ(core::vector3df(1, 2.5f, -3), restored->fetchVector3d("vector3d"));
    EXPECT_EQ(core::position2di(10, -4), restored->fetchPosition2d("position"));
    EXPECT_EQ(core::recti(1, 2, 30, 40), restored->fetchRect("rect"));
    const core::matrix4 m = restored->fetchMatrix("matrix");
    EXPECT_EQ(matrix, m);
    const core::quaternion q = restored->fetchQuaternion("quaternion");
    EXPECT_EQ((std::vector<f32>{0, 0.5f, 0, 0.75f}), (std::vector<f32>{q.X, q.Y, q.Z, q.W}));
    EXPECT_EQ(core::vector3df(4, 5, 6), restored->fetchBox3d("box3d").Maximum);
    EXPECT_FLOAT_EQ(-8.0f, restored->fetchPlane("plane").D);
    EXPECT_EQ(core::vector3df(7, 8, 9), restored->fetchTriangle("triangle").C);
    EXPECT_EQ(core::line2d(1, 2, 3, 4), restored->fetchLine2d("line2d"));
    EXPECT_EQ(core::line3d(1, 2, 3, 4, 5, 6), restored->fetchLine3d("line3d"));
    const StringArray back = restored->fetchStringArray("stringwarray");
    ASSERT_EQ(3u, back.size());
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(strings[i], back[i]);
    EXPECT_EQ(wall, restored->fetchTexture("texture"));
    EXPECT_EQ(core::stringc("8-bit name"), restored->fetchString("caf\xe9"));

    original->clear();
    restored->clear();
    object->releaseReference();
    EXPECT_TRUE(gone);
    EXPECT_EQ(3, driver->getReferenceCount());  // the two bags still hold it
    driver->releaseReference();
}

// A bag as an editor saves it, read from disk in UTF-8 and UTF-16 and from
// a zip archive through the file system: the same attributes each time.
TEST(AttributesTestXml, ReadsTheFixtureFromFilesAndArchives)
{
    const std::string dir = std::string(ULX_FIXTURES_DIR) + "/attributes/";
    IFileSystem* fs = createFileSystem();
    ASSERT_TRUE(fs->addZipArchive((dir + "node.zip").c_str()));
    for (const std::string& source : {dir + "node.xml", dir + "node.utf16le.xml", std::string("node.utf16le.xml")}) {
        SCOPED_TRACE(source);
        IXMLReader* reader = fs->createXMLReader(source.c_str());
        ASSERT_NE(nullptr, reader);
        Bag b;
        EXPECT_TRUE(b->readXml(reader));
        reader->releaseReference();
        ASSERT_EQ(7u, b->count());
        // The wide reader widens 8-bit input byte by byte without decoding
        // UTF-8, so only the 16-bit files give the e-acute back.
        if (source != dir + "node.xml") {
            EXPECT_EQ(core::stringc("Caf\xc3\xa9 sign"), b->fetchString("Name"));
        }
        EXPECT_EQ(17, b->fetchInt("Id"));
        EXPECT_EQ(core::vector3df(1.5f, -20, 300.25f), b->fetchVector3d("Position"));
        EXPECT_EQ(0xff204080u, b->fetchColor("Colour").color);
        EXPECT_TRUE(b->fetchBool("Visible"));
        EXPECT_STREQ("box", b->fetchEnum("Culling"));
        EXPECT_FALSE(b->contains("Data"));
        EXPECT_FALSE(b->contains("Outside"));
        const StringArray tags = b->fetchStringArray("Tags");
        ASSERT_EQ(2u, tags.size());
        EXPECT_EQ(core::stringw(u"<b>"), tags[1]);
    }
    fs->releaseReference();
}

TEST(AttributesTestXml, TextureNamesAreWrittenRelativeToTheBasePath)
{
    video::FakeVideoDriver* driver = new video::FakeVideoDriver;
    const std::string base = (std::filesystem::path(ULX_BINARY_DIR) / "media").string();
    video::ITexture* nested = driver->addFakeTexture((base + "/walls/brick.png").c_str());
    video::ITexture* plain = driver->addFakeTexture("plain.png");
    {
        Bag b(driver);
        b->appendTexture("nested", nested);
        b->appendTexture("plain", plain);
        b->appendTexture("none", nullptr);
        EXPECT_EQ(core::stringc(nested->name()), b->fetchString("nested"));
        driver->setTextureBasePath(base.c_str());
        EXPECT_EQ(core::stringc("walls/brick.png"), b->fetchString("nested"));
        EXPECT_EQ(core::stringw(u"walls/brick.png"), b->fetchWideString("nested"));
        EXPECT_EQ(core::stringc(""), b->fetchString("none"));
    }
    driver->releaseReference();
}

} // namespace
