// The XML pull reader over in-memory input and the committed fixtures.

#include "foundation/io/CXMLReaderImpl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "XMLTestSupport.h"

using namespace ulx;
using namespace ulx::io;
using ulx::test::MemoryReadCallBack;
using ulx::test::dumpNodes;
using ulx::test::readFixture;

namespace {

using WideReader = CXMLReaderImpl<wchar, IReferenceCounted>;
using CharReader = CXMLReaderImpl<char, IReferenceCounted>;

template <typename Reader>
std::vector<std::string> nodesOf(const std::string& bytes)
{
    Reader reader(new MemoryReadCallBack(bytes));
    return dumpNodes(reader);
}

// Both widths must agree on ASCII input.
std::vector<std::string> nodesOfBoth(const std::string& text)
{
    auto wide = nodesOf<WideReader>(text);
    auto narrow = nodesOf<CharReader>(text);
    EXPECT_EQ(wide, narrow) << "for input: " << text;
    return wide;
}

using Nodes = std::vector<std::string>;

struct ParseCase
{
    const char* input;
    Nodes nodes;
};

// The lenient rules: node kinds, text dropping, entities, empty elements,
// quoting, comments, CDATA, processing instructions.
TEST(XMLReaderTest, ParsesNodesByTheLenientRules)
{
    const ParseCase cases[] = {
        {"<a>\n</a>", {"E a", "/ a"}},
        {"<a>\n\t\t</a>", {"E a", "T \n\t\t", "/ a"}},
        {"<a> x</a>", {"E a", "T  x", "/ a"}},
        {"<a>1 &lt; 2 &amp;&amp; &#65;</a>", {"E a", "T 1 < 2 && &#65;", "/ a"}},
        {"<a v='a&amp;b' w=\"x&lt;y\" q='&quot;&apos;&gt;'/>",
         {"E a v=a&b w=x<y q=\"'> (empty)"}},
        // An entity needs two characters after the '&'; a lone tail stays.
        {"<a v='&amp;x&' w='&a' z='&zz;'/>", {"E a v=&x& w=&a z=&zz; (empty)"}},
        {"<br/><br /><br / >", {"E br (empty)", "E br (empty)", "E br (empty)"}},
        {"<a v='say \"hi\"' w=\"it's\">", {"E a v=say \"hi\" w=it's"}},
        {"<a b c='1'>", {"E a b=1"}}, // no check of '=' between name and value
        {"<a b = '1'>", {"E a b=1"}},
        {"</a >", {"/ a "}},
        {"<!-- note -->", {"C  note "}},
        {"<!--->", {"C "}},
        {"<!---->", {"C "}},
        {"<!DOCTYPE r [ <!ENTITY e 'x'> ]><r/>", {"C CTYPE r [ <!ENTITY e 'x'>", "E r (empty)"}},
        {"<![CDATA[a<b]]>", {"D a<b"}},
        {"<![CDATA[]]>", {"D "}},
        {"<![CDATA[x]>y]]>", {"D x]>y"}},
        {"<?xml version=\"1.0\"?><r/>", {"O", "E r (empty)"}},
        {"<r>tail</r>after", {"E r", "T tail", "/ r"}},
        {"", {}},
        {"no tags at all", {}},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(nodesOfBoth(c.input), c.nodes) << "input: " << c.input;
}

// Malformed or cut input ends the reading cleanly; nothing is read past the
// end of the text (the text buffer is allocated to its exact size, so ASan
// sees any overrun).
TEST(XMLReaderTest, TruncatedInputEndsCleanly)
{
    const ParseCase cases[] = {
        {"<![", {"D "}},
        {"<![CDATA[abc", {"D "}},
        {"<![CDATA[abc]]", {"D "}},
        // The closing "]]>" must lie after the eight characters stepped over.
        {"<![CDATA]]>", {"D "}},
        {"<![CDATA[]>", {"D "}},
        {"<!", {"C "}},
        {"<!--", {"C "}},
        {"<!-- abc", {"C  "}},
        {"<a b", {"E a"}},
        {"<a b=", {"E a"}},
        {"<a b='x", {"E a"}},
        {"<a b='x' c=\"y", {"E a b=x"}},
        {"<a b='x'", {"E a b=x"}},
        {"<a", {"E a"}},
        {"<", {"E "}},
        {"</", {"/ "}},
        {"</a", {"/ a"}},
        {"<?xml", {"O"}},
        {"<a/", {"E a (empty)"}},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(nodesOfBoth(c.input), c.nodes) << "input: " << c.input;
}

// Every prefix of a real file, in both widths and in a wide encoding: no
// overrun, no hang, and the nodes of a prefix agree between widths.
TEST(XMLReaderTest, EveryPrefixOfARealFileReadsCleanly)
{
    const std::string file = readFixture("xml/session.xml");
    ASSERT_FALSE(file.empty());
    for (size_t n = 0; n <= file.size(); n += (n < 300 ? 1 : 7))
        nodesOfBoth(file.substr(0, n));

    const std::string utf32 = readFixture("xml/session.utf32be.xml");
    for (size_t n = 0; n <= 400; ++n) {
        nodesOf<WideReader>(utf32.substr(0, n));
        nodesOf<CharReader>(utf32.substr(0, n));
    }
}

// Attribute access by index and name, and the numeric forms.
TEST(XMLReaderTest, AttributeLookupAndNumbers)
{
    WideReader reader(new MemoryReadCallBack(
        "<a i='3.9' n='-3.9' big='1e30' small='-1e30' nan='x' Name='v' name='w'/>"));
    ASSERT_TRUE(reader.read());
    ASSERT_EQ(reader.attributeCount(), 7);
    EXPECT_EQ(std::u16string(reader.attributeName(5)), u"Name");
    EXPECT_EQ(reader.attributeName(7), nullptr);
    EXPECT_EQ(reader.attributeName(-1), nullptr);
    EXPECT_EQ(reader.attributeValue(7), nullptr);
    EXPECT_EQ(std::u16string(reader.attributeValue(u"name")), u"w"); // case-sensitive
    EXPECT_EQ(reader.attributeValue(u"missing"), nullptr);
    EXPECT_EQ(reader.attributeValue(static_cast<const wchar*>(nullptr)), nullptr);
    EXPECT_EQ(std::u16string(reader.attributeValueSafe(u"missing")), u"");

    struct NumberCase
    {
        const char16_t* name;
        s32 asInt;
        f32 asFloat;
    };
    const NumberCase numbers[] = {
        {u"i", 3, 3.9f},          {u"n", -3, -3.9f},       {u"missing", 0, 0.f},
        {u"nan", 0, 0.f},         {u"big", INT32_MAX, 1e30f}, {u"small", INT32_MIN, -1e30f},
    };
    for (const NumberCase& c : numbers) {
        EXPECT_EQ(reader.attributeValueAsInt(c.name), c.asInt);
        EXPECT_FLOAT_EQ(reader.attributeValueAsFloat(c.name), c.asFloat);
    }
    EXPECT_EQ(reader.attributeValueAsInt(0), 3);
    EXPECT_EQ(reader.attributeValueAsInt(1), -3);
    EXPECT_EQ(reader.attributeValueAsInt(99), 0);
    EXPECT_FLOAT_EQ(reader.attributeValueAsFloat(99), 0.f);
}

// Attributes stay from an element until the next element or element end;
// a processing instruction leaves the name alone.
TEST(XMLReaderTest, NodeStateBetweenReads)
{
    CharReader reader(new MemoryReadCallBack("<a x='1'>text<!--c--><?pi?></a>"));
    EXPECT_EQ(reader.nodeType(), EXNK_NONE);
    ASSERT_TRUE(reader.read());
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.nodeType(), EXNK_TEXT);
    EXPECT_EQ(reader.attributeCount(), 1);
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.nodeType(), EXNK_COMMENT);
    EXPECT_STREQ(reader.nodeData(), "c");
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.nodeType(), EXNK_OTHER);
    EXPECT_STREQ(reader.nodeName(), "c");
    EXPECT_EQ(reader.attributeCount(), 1);
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.nodeType(), EXNK_ELEMENT_END);
    EXPECT_EQ(reader.attributeCount(), 0);
    EXPECT_FALSE(reader.read());
    EXPECT_FALSE(reader.read());
}

class NegativeSizeCallBack : public IFileReadCallBack
{
public:
    s32 read(void*, s32) override { return 0; }
    s32 size() override { return -1; }
};

TEST(XMLReaderTest, NoInputGivesNoNodes)
{
    WideReader none(nullptr);
    EXPECT_FALSE(none.read());
    EXPECT_EQ(none.nodeType(), EXNK_NONE);
    EXPECT_EQ(none.parserFormat(), ETF_UTF16_LE);

    CharReader empty(new MemoryReadCallBack(""));
    EXPECT_FALSE(empty.read());
    EXPECT_EQ(empty.parserFormat(), ETF_UTF8);

    WideReader negative(new NegativeSizeCallBack());
    EXPECT_FALSE(negative.read());

    // Only a mark: the format is known, there is no text.
    WideReader markOnly(new MemoryReadCallBack("\xFF\xFE"));
    EXPECT_FALSE(markOnly.read());

    // The reader deletes the callback only when told to.
    auto* kept = new MemoryReadCallBack("<a/>");
    {
        CharReader reader(kept, false);
        EXPECT_TRUE(reader.read());
    }
    delete kept;
}

struct EncodingCase
{
    const char* file;
    ETextFormat format;
};

// A real file in five encodings gives the same nodes in both widths.
TEST(XMLReaderTest, RealFileGivesTheSameNodesInEveryEncoding)
{
    for (const char* base : {"nasm", "session"}) {
        const std::string plain = readFixture(std::string("xml/") + base + ".xml");
        ASSERT_FALSE(plain.empty());
        const Nodes expected = nodesOfBoth(plain);
        ASSERT_GT(expected.size(), 40u);
        {
            CharReader reader(new MemoryReadCallBack(plain));
            reader.read();
            EXPECT_EQ(reader.sourceFormat(), ETF_8BIT);
        }

        const EncodingCase encodings[] = {
            {".utf8bom.xml", ETF_UTF8},       {".utf16le.xml", ETF_UTF16_LE},
            {".utf16be.xml", ETF_UTF16_BE},   {".utf32le.xml", ETF_UTF32_LE},
            {".utf32be.xml", ETF_UTF32_BE},
        };
        for (const EncodingCase& e : encodings) {
            const std::string bytes = readFixture(std::string("xml/") + base + e.file);
            WideReader wide(new MemoryReadCallBack(bytes));
            CharReader narrow(new MemoryReadCallBack(bytes));
            EXPECT_EQ(dumpNodes(wide), expected) << base << e.file;
            EXPECT_EQ(dumpNodes(narrow), expected) << base << e.file;
            EXPECT_EQ(wide.sourceFormat(), e.format) << base << e.file;
            EXPECT_EQ(narrow.sourceFormat(), e.format) << base << e.file;
        }
    }
}

struct WidthCase
{
    const char* file;
    Nodes wideNodes;   // units above 0x7F shown as \uXXXX
    Nodes narrowNodes; // bytes above 0x7F shown as \xXX
};

// The width rules on non-ASCII text: the 16-bit reader widens 8-bit and
// UTF-8 bytes one by one with sign extension and keeps the low 16 bits of
// UTF-32; the 8-bit reader keeps UTF-8 bytes and the low byte of wider
// units, and the text ends at the first unit whose kept part is zero.
TEST(XMLReaderTest, NonAsciiTextFollowsTheWidthRules)
{
    const Nodes head = {"O", "E names", "T \n  "};
    auto with = [&](Nodes tail) {
        Nodes all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const Nodes end = {"/ n", "/ names"};
    auto withEnd = [&](Nodes mid) {
        Nodes all = with(mid);
        all.insert(all.end(), end.begin(), end.end());
        return all;
    };
    const WidthCase cases[] = {
        {"xml/nonascii.xml",
         withEnd({"E n v=caf\\uFFC3\\uFFA9", "T \\uFFC3\\uFF9C \\uFFE2\\uFF98\\uFFBA \\uFFF0\\uFF9F\\uFF98\\uFF80"}),
         withEnd({"E n v=caf\\xC3\\xA9", "T \\xC3\\x9C \\xE2\\x98\\xBA \\xF0\\x9F\\x98\\x80"})},
        {"xml/nonascii.utf8bom.xml",
         withEnd({"E n v=caf\\uFFC3\\uFFA9", "T \\uFFC3\\uFF9C \\uFFE2\\uFF98\\uFFBA \\uFFF0\\uFF9F\\uFF98\\uFF80"}),
         withEnd({"E n v=caf\\xC3\\xA9", "T \\xC3\\x9C \\xE2\\x98\\xBA \\xF0\\x9F\\x98\\x80"})},
        {"xml/nonascii.utf16le.xml",
         withEnd({"E n v=caf\\u00E9", "T \\u00DC \\u263A \\uD83D\\uDE00"}),
         with({"E n v=caf\\xE9"})},
        {"xml/nonascii.utf16be.xml",
         withEnd({"E n v=caf\\u00E9", "T \\u00DC \\u263A \\uD83D\\uDE00"}),
         with({"E n v=caf\\xE9"})},
        {"xml/nonascii.utf32le.xml",
         withEnd({"E n v=caf\\u00E9", "T \\u00DC \\u263A \\uF600"}),
         with({"E n v=caf\\xE9"})},
        {"xml/nonascii.utf32be.xml",
         withEnd({"E n v=caf\\u00E9", "T \\u00DC \\u263A \\uF600"}),
         with({"E n v=caf\\xE9"})},
        {"xml/latin1.xml",
         {"E names", "T \n  ", "E n v=caf\\uFFE9", "T \\uFFDC", "/ n", "/ names"},
         {"E names", "T \n  ", "E n v=caf\\xE9", "T \\xDC", "/ n", "/ names"}},
    };
    for (const WidthCase& c : cases) {
        const std::string bytes = readFixture(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        EXPECT_EQ(nodesOf<WideReader>(bytes), c.wideNodes) << c.file;
        EXPECT_EQ(nodesOf<CharReader>(bytes), c.narrowNodes) << c.file;
    }
}

// The Part's byte-level cases: E9 in an 8-bit file, U+0100 cutting the 8-bit
// reader's text, a UTF-16 file of odd length.
TEST(XMLReaderTest, ByteLevelConversions)
{
    {
        WideReader wide(new MemoryReadCallBack("<a v='\xE9'/>"));
        ASSERT_TRUE(wide.read());
        EXPECT_EQ(wide.attributeValue(0)[0], char16_t(0xFFE9));
        CharReader narrow(new MemoryReadCallBack("<a v='\xE9'/>"));
        ASSERT_TRUE(narrow.read());
        EXPECT_EQ(static_cast<u8>(narrow.attributeValue(0)[0]), 0xE9);
    }
    {
        // FF FE, then "<a/>" and U+0100 and "<b/>" in UTF-16 LE.
        const std::string bytes("\xFF\xFE<\0a\0/\0>\0\0\x01<\0b\0/\0>\0", 20);
        EXPECT_EQ(nodesOf<WideReader>(bytes), (Nodes{"E a (empty)", "T \\u0100", "E b (empty)"}));
        EXPECT_EQ(nodesOf<CharReader>(bytes), (Nodes{"E a (empty)"}));
    }
    {
        // An odd byte count: the last unit is read zero-padded.
        const std::string bytes("\xFF\xFE<\0a\0>\0<", 9);
        EXPECT_EQ(nodesOf<WideReader>(bytes), (Nodes{"E a", "E "}));
    }
}

} // namespace
