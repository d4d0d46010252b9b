// The XML writer: exact bytes, escaping, indentation, and a round trip
// through xmllint and the reader.

#include "foundation/io/CXMLWriter.h"

#include "foundation/io/IReadFile.h"
#include "foundation/io/IUlxXMLReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "XMLTestSupport.h"
#include "support/InMemoryWriteFile.h"

using namespace ulx;
using namespace ulx::io;

namespace {

// The expected UTF-16 LE bytes of an ASCII text.
std::string utf16le(const std::string& ascii)
{
    // Puts a zero high byte after each character, so "<" becomes 3C 00. No byte order mark is
    // added, so a test that expects one has to put it in front itself.
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// A writer over an in-memory file. The fixture keeps its own reference to the file, so text()
// works while the writer is alive, and the destructor gives back both references.
struct WriterFixture
{
    WriterFixture() : file(new test::InMemoryWriteFile("memory")), writer(new CXMLWriter(file)) {}
    ~WriterFixture()
    {
        writer->releaseReference();
        file->releaseReference();
    }
    std::string text() const { return file->text(); }

    // Must stay declared before writer: members are initialised in declaration order, and the
    // writer is constructed from this pointer.
    test::InMemoryWriteFile* file;
    CXMLWriter* writer;
};

TEST(XMLWriterTest, WritesTheSampleByteForByte)
{
    WriterFixture f;
    f.writer->writeXMLHeader();
    f.writer->writeElement(u"attributes", false);
    f.writer->writeLineBreak();
    f.writer->writeElement(u"int", true, u"name", u"Id", u"value", u"3");
    f.writer->writeLineBreak();
    f.writer->writeClosingTag(u"attributes");

    // The mark FF FE and the line break after the declaration both come from writeXMLHeader; the
    // test makes no writeLineBreak call between the header and the first element.
    const std::string expected = std::string("\xFF\xFE") +
                                 utf16le("<?xml version=\"1.0\"?>\r\n<attributes>\r\n"
                                         "\t<int name=\"Id\" value=\"3\" />\r\n</attributes>");
    EXPECT_EQ(f.text(), expected);
}

TEST(XMLWriterTest, EscapesTextValuesAndComments)
{
    struct Case
    {
        const char16_t* text;
        const char* written;
    };
    // One expected form serves text, attribute values and comments alike. Apostrophes stay as they
    // are, and input that already looks escaped is escaped again: "&amp;" becomes "&amp;amp;".
    const Case cases[] = {
        {u"a<b&c>d", "a&lt;b&amp;c&gt;d"},
        {u"say \"x\" it's", "say &quot;x&quot; it's"},
        {u"", ""},
        {u"&amp;", "&amp;amp;"},
    };
    for (const Case& c : cases) {
        // A new fixture for each form keeps the outputs apart. None of them calls writeXMLHeader,
        // so no byte order mark is expected.
        WriterFixture text;
        text.writer->writeText(c.text);
        EXPECT_EQ(text.text(), utf16le(c.written));

        WriterFixture attr;
        attr.writer->writeElement(u"e", true, u"v", c.text);
        EXPECT_EQ(attr.text(), utf16le(std::string("<e v=\"") + c.written + "\" />"));

        WriterFixture comment;
        comment.writer->writeComment(c.text);
        EXPECT_EQ(comment.text(), utf16le(std::string("<!--") + c.written + "-->"));
    }

    // Units beyond ASCII go out unchanged, low byte first.
    WriterFixture wide;
    wide.writer->writeText(u"\u263A\U0001F600");
    // U+263A gives 3A 26; U+1F600 is the surrogate pair D83D DE00 and gives 3D D8 00 DE. The
    // length 6 is needed because a string built from the bare literal would stop at the zero byte,
    // after four bytes.
    EXPECT_EQ(wide.text(), std::string("\x3A\x26\x3D\xD8\x00\xDE", 6));
}

TEST(XMLWriterTest, IndentsByDepthAndNotAfterText)
{
    // Elements and closing tags take one tab per open ancestor: b gets one, d gets two. Text
    // suppresses the tab of the next closing tag, even across a line break, so </b> starts its
    // line bare. After that tag indentation resumes with c. The comment gets no tab although a is
    // still open.
    WriterFixture f;
    f.writer->writeElement(u"a");
    f.writer->writeLineBreak();
    f.writer->writeElement(u"b");
    f.writer->writeText(u"t");
    f.writer->writeLineBreak(); // line breaks leave the flag alone
    f.writer->writeClosingTag(u"b");
    f.writer->writeLineBreak();
    f.writer->writeElement(u"c");
    f.writer->writeLineBreak();
    f.writer->writeElement(u"d", true);
    f.writer->writeLineBreak();
    f.writer->writeClosingTag(u"c");
    f.writer->writeLineBreak();
    f.writer->writeComment(u"x");
    f.writer->writeClosingTag(u"a");
    EXPECT_EQ(f.text(), utf16le("<a>\r\n\t<b>t\r\n</b>\r\n\t<c>\r\n\t\t<d />\r\n\t</c>\r\n<!--x--></a>"));
}

TEST(XMLWriterTest, NullArgumentsAndNullFileWriteNothing)
{
    WriterFixture f;
    // A pair is dropped when either its name or its value is null, here a and the "3" without a
    // name. An empty value is not null, so d="" is written.
    f.writer->writeElement(u"e", true, u"a", nullptr, u"b", u"2", nullptr, u"3", u"d", u"");
    EXPECT_EQ(f.text(), utf16le("<e b=\"2\" d=\"\" />"));

    WriterFixture nulls;
    nulls.writer->writeElement(nullptr, false, u"a", u"1");
    nulls.writer->writeText(nullptr);
    nulls.writer->writeComment(nullptr);
    nulls.writer->writeClosingTag(nullptr);
    // Comes out without a tab, so the null calls before it leave no indentation behind.
    nulls.writer->writeElement(u"x");
    EXPECT_EQ(nulls.text(), utf16le("<x>"));

    // Nothing is compared here: the calls only have to return normally without a file.
    CXMLWriter* none = new CXMLWriter(nullptr);
    none->writeXMLHeader();
    none->writeElement(u"a", false, u"b", u"c");
    none->writeText(u"t");
    none->writeComment(u"c");
    none->writeClosingTag(u"a");
    none->writeLineBreak();
    none->releaseReference();
}

TEST(XMLWriterTest, ArrayFormTakesPairsUpToTheShorterArray)
{
    // Three names against two values: c has no partner and is left out. Values from arrays are
    // escaped like the others.
    core::array<core::stringw> names, values;
    names.append(u"a");
    names.append(u"b");
    names.append(u"c");
    values.append(u"1");
    values.append(u"<2>");
    WriterFixture f;
    f.writer->writeElement(u"e", false, names, values);
    EXPECT_EQ(f.text(), utf16le("<e a=\"1\" b=\"&lt;2&gt;\">"));
}

// A generated document written to disk passes xmllint and reads back through
// the reader as the same tree.
TEST(XMLWriterTest, OutputIsWellFormedAndReadsBack)
{
    const std::string path = std::string(ULX_BINARY_DIR) + "/xml_writer_roundtrip.xml";
    std::vector<std::string> expected;
    {
        IWriteFile* file = openWriteFile(path.c_str(), false);
        ASSERT_NE(file, nullptr);
        CXMLWriter* writer = new CXMLWriter(file);
        // From here the writer's reference keeps the file open, so releasing the writer at the end
        // of the block finishes the file before xmllint and the reader open it.
        file->releaseReference();

        // The fixed seed gives the same document on every run.
        std::mt19937 random(7);
        // No piece begins or ends with white space, since the comparison below trims text nodes.
        // The modulus in piece() must match the number of entries.
        const char16_t* pieces[] = {u"plain", u"a&b", u"x<y>z", u"\"q\"", u"it's", u"caf\u00E9", u"1.5"};
        auto piece = [&]() { return pieces[random() % 7]; };
        auto show = [](const char16_t* s) { return ulx::test::show(s); };

        writer->writeXMLHeader();
        writer->writeComment(u"generated <tree>");
        writer->writeLineBreak();
        writer->writeElement(u"root", false, u"version", u"1");
        expected.push_back("E root version=1");
        writer->writeLineBreak();
        std::vector<std::u16string> open;
        for (int i = 0; i < 300; ++i) {
            const unsigned r = random() % 4;
            const std::u16string name = u"n" + std::u16string(1, char16_t(u'a' + random() % 5));
            // With no element open below root, draws 0 and 2 fall through to the last branch and
            // open one, so root is never closed early.
            if (r == 0 && !open.empty()) {
                writer->writeClosingTag(open.back().c_str());
                writer->writeLineBreak();
                expected.push_back("/ " + show(open.back().c_str()));
                open.pop_back();
            } else if (r == 1) {
                // Drawn into variables because the same value goes to both the writer and the
                // expected list.
                const char16_t* v = piece();
                const char16_t* w = piece();
                writer->writeElement(name.c_str(), true, u"v", v, u"w", w);
                writer->writeLineBreak();
                expected.push_back("E " + show(name.c_str()) + " v=" + show(v) + " w=" + show(w) + " (empty)");
            } else if (r == 2 && !open.empty()) {
                const char16_t* t = piece();
                writer->writeText(t);
                // Consecutive texts read back as one node.
                if (!expected.empty() && expected.back().rfind("T ", 0) == 0)
                    expected.back() += show(t);
                else
                    expected.push_back("T " + show(t));
            } else {
                const char16_t* v = piece();
                writer->writeElement(name.c_str(), false, u"v", v);
                writer->writeLineBreak();
                expected.push_back("E " + show(name.c_str()) + " v=" + show(v));
                open.push_back(name);
            }
        }
        while (!open.empty()) {
            writer->writeClosingTag(open.back().c_str());
            writer->writeLineBreak();
            expected.push_back("/ " + show(open.back().c_str()));
            open.pop_back();
        }
        writer->writeClosingTag(u"root");
        expected.push_back("/ root");
        writer->releaseReference();
    }

    // EXPECT rather than ASSERT lets the read-back run even if this fails. A missing xmllint also
    // gives a nonzero status.
    const std::string command = "xmllint --noout '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;

    IReadFile* file = openReadFile(path.c_str());
    ASSERT_NE(file, nullptr);
    IXMLReader* reader = makeXMLReader(file);
    file->releaseReference();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sourceFormat(), ETF_UTF16_LE);
    std::vector<std::string> nodes;
    for (const std::string& line : ulx::test::dumpNodes(*reader)) {
        // Comments and other nodes, such as the XML declaration, were never put in the expected
        // list.
        if (line.rfind("O", 0) == 0 || line.rfind("C ", 0) == 0)
            continue;
        if (line.rfind("T ", 0) == 0) {
            // Line breaks and indentation come back around the text.
            const size_t first = line.find_first_not_of(" \t\r\n", 2);
            // Nodes of white space alone are only the layout between tags.
            if (first == std::string::npos)
                continue;
            const size_t last = line.find_last_not_of(" \t\r\n");
            // For "T \r\n\tplain\r\n", first is 5 and last is 9, so five characters remain:
            // "plain".
            nodes.push_back("T " + line.substr(first, last + 1 - first));
            continue;
        }
        nodes.push_back(line);
    }
    reader->releaseReference();

    // Must stop the test on a mismatch, as the loop indexes both lists by the same i.
    ASSERT_EQ(nodes.size(), expected.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(nodes[i], expected[i]) << "node " << i;
}

} // namespace
