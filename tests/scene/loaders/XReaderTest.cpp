// The X loader's reading layer: the header checks, the text tokenizer with
// its comments and line counter, the binary token table and lists, the
// quoted strings and the path split.

#include "scene/loaders/CXFileReader.h"

#include "XFileBuilder.h"
#include "support/RecordingLogger.h"

#include "foundation/io/IReadFile.h"

#include <gtest/gtest.h>

namespace ulx::scene::test {
namespace {

namespace xf = ulx::test::xfile;

// A reader over the bytes, its header read; the file is kept alive by the
// reader's own copy.
struct Opened
{
    // The result of the header check is kept in ok instead of being asserted here, so a test can
    // also open bytes that must be refused.
    explicit Opened(const std::vector<u8>& bytes, const char* name = "probe.x")
    {
        io::IReadFile* file = io::makeMemoryReadFile(bytes.data(), s32(bytes.size()), name, false);
        ok = reader.readFileHeader(file);
        file->releaseReference();
    }
    // Members are built in this order, so the logger exists before the reader and outlives it.
    // Nothing here hands it to the reader, yet the reader's messages are looked up in it.
    ulx::test::RecordingLogger logger;
    CXFileReader reader;
    bool ok = false;
};

std::vector<u8> textFile(const std::string& body, const char* header = "xof 0303txt 0032")
{
    std::string s = std::string(header) + "\n" + body;
    return std::vector<u8>(s.begin(), s.end());
}

// Stops at the first empty token. In text that is the end of the data, but in the binary form an
// unknown code also gives an empty token and would end the loop early.
std::vector<std::string> tokens(CXFileReader& reader)
{
    std::vector<std::string> out;
    for (core::stringc t = reader.nextToken(); !t.empty(); t = reader.nextToken())
        out.push_back(t.c_str());
    return out;
}

TEST(XReader, HeaderChecksWithTheirMessages)
{
    // A null message means that nothing at all may be logged, not just that no particular text is
    // expected.
    struct Case
    {
        std::string header;
        bool accepted;
        const char* message;
    };
    // The header is 16 characters long. The first row has 15 and is refused for its size before
    // its content matters; the other refused rows have the full length and one wrong field each.
    const Case cases[] = {
        {"xof 0303txt 003", false, "X File is too small."},
        {"xof 0303txt 0032", true, nullptr},
        {"xof 0303txt 0064", true, nullptr},
        {"xof 0302bin 0032", true, nullptr},
        {"xof 0303bin 0064", true, nullptr},
        {"xaf 0303txt 0032", false, "Not an x file, wrong header."},
        {"xof 0303tzip0032", false, "Only uncompressed x files currently supported."},
        {"xof 0303bzip0032", false, "Only uncompressed x files currently supported."},
        {"xof 0303txt 0016", false, "Float size not supported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        Opened opened(std::vector<u8>(c.header.begin(), c.header.end()));
        EXPECT_EQ(opened.ok, c.accepted);
        if (c.message) {
            EXPECT_TRUE(opened.logger.has(c.message, ELL_WARNING));
        } else {
            EXPECT_TRUE(opened.logger.lines.empty());
        }
        // With nothing after the 16 header bytes, an accepted file must give an empty first token
        // at once.
        if (c.accepted) {
            EXPECT_TRUE(opened.reader.nextToken().empty());
        }
    }
}

TEST(XReader, ShortReadIsRefused)
{
    // The size promises 40 bytes, the read gives 20.
    class Short final : public io::IReadFile
    {
    public:
        // Gives at most 20 bytes. That is more than a whole header, so only a comparison of the
        // returned count with size() can lead to the read message expected below.
        s32 read(void* buffer, s32 n) override
        {
            const s32 k = n < 20 ? n : 20;
            std::memset(buffer, 'x', size_t(k));
            return k;
        }
        bool seek(s32, bool) override { return false; }
        s32 size() const override { return 40; }
        s32 position() const override { return 0; }
        const char* fileName() const override { return "short.x"; }
    } file;
    ulx::test::RecordingLogger logger;
    CXFileReader reader;
    EXPECT_FALSE(reader.readFileHeader(&file));
    EXPECT_TRUE(logger.has("Could not read from x file.", ELL_WARNING));
}

// The separators are the two braces, the semicolon and the comma. Each ends the token before it
// and is a token itself, so "Mesh{1;" gives four. Round and square brackets are ordinary
// characters in text, so "(x)" stays whole.
TEST(XReader, TextTokensEndAtWhiteSpaceAndTheFourSeparators)
{
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"Mesh{1;", {"Mesh", "{", "1", ";"}},
        {";;", {";", ";"}},
        {"a,b }c", {"a", ",", "b", "}", "c"}},
        {"\t(x)\v[y]\f", {"(x)", "[y]"}},
        {"# all comment\n// and more\nname", {"name"}},
    };
    for (const auto& [body, expected] : cases) {
        SCOPED_TRACE(body);
        Opened opened(textFile(body));
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(tokens(opened.reader), expected);
    }
}

// The counter moves when nextToken() steps over a line end on its way to a token, including one
// that closes a comment. The number reads cross line ends without counting them.
TEST(XReader, LineCounterCountsCommentsButNotLineEndsInsideNumberLists)
{
    Opened opened(textFile("a # one\nb // two\nc\n1,\n2,\n3;"));
    ASSERT_TRUE(opened.ok);
    CXFileReader& r = opened.reader;
    EXPECT_EQ(r.line(), 2);
    EXPECT_EQ(r.nextToken(), "a");
    EXPECT_EQ(r.nextToken(), "b");
    // Only the line end after the first comment has been passed. The one after "// two" is counted
    // when "c" is fetched.
    EXPECT_EQ(r.line(), 3);
    EXPECT_EQ(r.nextToken(), "c");
    EXPECT_EQ(r.line(), 4);
    EXPECT_EQ(r.readInteger(), 1u);
    EXPECT_EQ(r.readInteger(), 2u);
    EXPECT_EQ(r.readInteger(), 3u);
    EXPECT_EQ(r.line(), 4);
}

// Number reads step over separators and white space themselves, so no nextToken() is needed
// between them. A negative integer wraps to unsigned, and 99999999999 is held at the largest
// value, 4294967295.
TEST(XReader, TextNumbersAndTheirEnd)
{
    Opened opened(textFile("-2; 3.5e1, -.25; 4294967295; 99999999999;\n-"));
    ASSERT_TRUE(opened.ok);
    CXFileReader& r = opened.reader;
    EXPECT_EQ(r.readInteger(), u32(-2));
    EXPECT_FLOAT_EQ(r.readReal(), 35.0f);
    EXPECT_FLOAT_EQ(r.readReal(), -0.25f);
    EXPECT_EQ(r.readInteger(), 4294967295u);
    EXPECT_EQ(r.readInteger(), 4294967295u);
    // A lone sign is stepped over; then the data is done and reads give 0.
    EXPECT_EQ(r.readInteger(), 0u);
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(r.readInteger(), 0u);
    EXPECT_EQ(r.readReal(), 0.0f);
    EXPECT_TRUE(r.nextToken().empty());
}

// A string is accepted only with its closing quote and a semicolon after it; a comma or the end of
// the data there fails the read. Leading blanks are skipped, those inside the quotes kept.
TEST(XReader, QuotedStrings)
{
    struct Case
    {
        std::string body;
        bool ok;
        const char* text;
    };
    const Case cases[] = {
        {"\"tex.png\";", true, "tex.png"},
        {"  \"a b\";", true, "a b"},
        {"\"tex.png\",", false, "tex.png"},
        {"\"tex.png\"", false, "tex.png"},
        {"\"runs off", false, ""},
        {"tex.png;", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Opened opened(textFile(c.body));
        core::stringc s;
        EXPECT_EQ(opened.reader.readQuotedString(s), c.ok);
        // After a failed read the content of s is not checked, so callers should not rely on it.
        if (c.ok) {
            EXPECT_EQ(s, c.text);
        }
    }
}

TEST(XReader, BinaryTokenTable)
{
    xf::Writer w(xf::Form::Binary32);
    // nextToken() must step over the payload along with the code: 4 bytes for the integer, 16 for
    // the guid, and the count plus all elements for the two lists on the next line. A wrong step
    // would misread every code that follows.
    w.name("Frame").string("tex.png").word(3).dword(7).word(5).raw(std::string(16, 'g'));
    w.word(6).dword(2).dword(1).dword(2).word(7).dword(1).dword(0);
    for (u16 code : {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 31, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52})
        w.word(code);
    w.word(4).name("after");
    Opened opened(w.bytes());
    ASSERT_TRUE(opened.ok);
    const std::vector<std::string> expected = {
        "Frame", "tex.png", "<integer>", "<guid>", "<int_list>", "<flt_list>", "{", "}", "(", ")", "[", "]",
        "<", ">", ".", ",", ";", "template", "WORD", "DWORD", "FLOAT", "DOUBLE", "CHAR", "UCHAR", "SWORD",
        "SDWORD", "void", "string", "unicode", "cstring", "array"};
    std::vector<std::string> got;
    // Reads by count, so that code 4 is still unread for the check below. The 6 tokens with
    // payload and the 25 plain codes make the 31 expected.
    for (size_t i = 0; i < expected.size(); ++i)
        got.push_back(opened.reader.nextToken().c_str());
    EXPECT_EQ(got, expected);
    // Code 4 is no token: empty, and only its two bytes are consumed.
    EXPECT_TRUE(opened.reader.nextToken().empty());
    EXPECT_EQ(opened.reader.nextToken(), "after");
    EXPECT_TRUE(opened.reader.nextToken().empty());
}

TEST(XReader, BinaryListsAreReadOneNumberAtATime)
{
    // The two forms differ in the width of a real. The values 1.5 and -2.25 are exact in both.
    for (xf::Form form : {xf::Form::Binary32, xf::Form::Binary64}) {
        SCOPED_TRACE(xf::formName(form));
        xf::Writer w(form);
        w.integer(7).integer(8).integer(9).real(1.5).real(-2.25).integer(4);
        // A single number in the <integer> form is read as a list of one.
        w.word(3).dword(11);
        Opened opened(w.bytes());
        ASSERT_TRUE(opened.ok);
        CXFileReader& r = opened.reader;
        // The reader keeps the count of numbers left in the current list between calls and reads
        // the next list head itself when that runs out, also where integers change to reals and
        // back.
        EXPECT_EQ(r.readInteger(), 7u);
        EXPECT_EQ(r.readInteger(), 8u);
        EXPECT_EQ(r.readInteger(), 9u);
        EXPECT_FLOAT_EQ(r.readReal(), 1.5f);
        EXPECT_FLOAT_EQ(r.readReal(), -2.25f);
        EXPECT_EQ(r.readInteger(), 4u);
        EXPECT_EQ(r.readInteger(), 11u);
        EXPECT_TRUE(r.atEnd());
        EXPECT_EQ(r.readInteger(), 0u);
        EXPECT_EQ(r.readReal(), 0.0f);
    }
}

TEST(XReader, BinaryLengthsAndCountsPastTheDataEndIt)
{
    struct Case
    {
        const char* label;
        std::function<void(xf::Writer&)> write;
    };
    // The list counts are chosen for their byte sizes: 0x40000000 times 4 is 0 in 32 bits, and
    // 0xFFFFFFFF times 4 is -4 as a signed value. A size computed that way would skip nothing or
    // step back, and atEnd() would be false.
    const Case cases[] = {
        {"name", [](xf::Writer& w) { w.word(1).dword(1000).raw("abc"); }},
        {"string", [](xf::Writer& w) { w.word(2).dword(3).raw("abc"); }},
        {"int list token", [](xf::Writer& w) { w.word(6).dword(0x40000000).dword(1); }},
        {"float list token", [](xf::Writer& w) { w.word(7).dword(0xFFFFFFFF).dword(1); }},
        {"guid", [](xf::Writer& w) { w.word(5).raw("12345"); }},
        {"half a code", [](xf::Writer& w) { w.raw("\x0a"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        xf::Writer w(xf::Form::Binary32);
        c.write(w);
        Opened opened(w.bytes());
        ASSERT_TRUE(opened.ok);
        // What this token holds is left open; the test asks only that the data is finished
        // afterwards.
        opened.reader.nextToken();
        EXPECT_TRUE(opened.reader.atEnd());
        EXPECT_TRUE(opened.reader.nextToken().empty());
    }
    // An integer list longer than the data gives what is there, then zeros.
    xf::Writer w(xf::Form::Binary32);
    // The count says 1000, but there are two numbers and 2 stray bytes, too few for a third. The
    // third read gives 0 and ends the data.
    w.word(6).dword(1000).dword(5).dword(6).raw("\x01\x02");
    Opened opened(w.bytes());
    EXPECT_EQ(opened.reader.readInteger(), 5u);
    EXPECT_EQ(opened.reader.readInteger(), 6u);
    EXPECT_EQ(opened.reader.readInteger(), 0u);
    EXPECT_TRUE(opened.reader.atEnd());
}

// The checks consume what they read, so each call depends on where the one before stopped.
TEST(XReader, SeparatorChecksAndObjectHeads)
{
    Opened text(textFile("; ; ; x ; } , Name { { Bad x"));
    CXFileReader& r = text.reader;
    EXPECT_TRUE(r.expectSemicolon());
    EXPECT_TRUE(r.expectTwoSemicolons());
    // Fails on "x" and reads no further, which leaves the next semicolon for the check that
    // follows.
    EXPECT_FALSE(r.expectTwoSemicolons());
    // Starts as true so that the false after a semicolon shows the flag was written.
    bool brace = true;
    EXPECT_TRUE(r.expectSemicolonOrBrace(brace));
    EXPECT_FALSE(brace);
    EXPECT_TRUE(r.expectSemicolonOrBrace(brace));
    EXPECT_TRUE(brace);
    EXPECT_FALSE(r.expectSemicolonOrBrace(brace));
    core::stringc name = "kept";
    EXPECT_TRUE(r.readObjectHead(&name));
    EXPECT_EQ(name, "Name");
    // This head is a bare brace. It is accepted, and the name from the previous call stays as it
    // was.
    EXPECT_TRUE(r.readObjectHead(&name));
    EXPECT_EQ(name, "Name");
    EXPECT_FALSE(r.readObjectHead(&name));

    // The binary form has no separators: every check holds without a read.
    xf::Writer w(xf::Form::Binary32);
    w.name("after");
    Opened binary(w.bytes());
    EXPECT_TRUE(binary.reader.expectSemicolon());
    EXPECT_TRUE(binary.reader.expectTwoSemicolons());
    EXPECT_TRUE(binary.reader.expectSemicolonOrBrace(brace));
    EXPECT_FALSE(brace);
    EXPECT_EQ(binary.reader.nextToken(), "after");
}

// Everything up to the first opening brace is passed over, then the depth goes 1, 2, 3 and back to
// 0 at the brace after "c", so "next" is the next token. In the second object the depth is still 2
// when the data ends, which gives false.
TEST(XReader, SkippingObjectsCountsBraces)
{
    Opened opened(textFile("Unknown name { a { b { } } c } next Broken { {"));
    CXFileReader& r = opened.reader;
    EXPECT_TRUE(r.skipUnknownObject());
    EXPECT_EQ(r.nextToken(), "next");
    EXPECT_FALSE(r.skipUnknownObject());
    EXPECT_TRUE(r.atEnd());
}

TEST(XReader, ColoursAndMatrices)
{
    Opened opened(textFile("1.0;0.5;0.0;1.0;; 0;0;1; 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16;;"));
    CXFileReader& r = opened.reader;
    video::SColor c;
    EXPECT_TRUE(r.readColourRGBA(c));
    // The file order is red, green, blue, alpha, while the packed value has alpha on top. A
    // channel is scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 0x7F.
    EXPECT_EQ(c.color, 0xFFFF7F00u);
    // Steps over the second of the two semicolons that close the first colour.
    r.nextToken();
    EXPECT_TRUE(r.readColourRGB(c));
    // The three-channel form has no alpha in the file, so the reader makes it opaque.
    EXPECT_EQ(c.color, 0xFF0000FFu);
    core::matrix4 m;
    EXPECT_TRUE(r.readMatrix(m));
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], f32(i + 1));
    // The matrix was filled element by element; a flag still set would declare these 16 values to
    // be the identity.
    EXPECT_FALSE(m.knownIdentity);
}

// The cut is after the last slash of either kind. The directory keeps that slash, so both parts
// joined give the path again; without a slash the directory is empty.
TEST(XReader, SplitPath)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"a/b\\c.x", "a/b\\", "c.x"},
        {"a\\b/c.x", "a\\b/", "c.x"},
        {"c.x", "", "c.x"},
        {"dir/", "dir/", ""},
        {"", "", ""},
    };
    for (const auto& [path, directory, file] : cases) {
        EXPECT_EQ(CXFileReader::splitPath(path, true), directory) << path;
        EXPECT_EQ(CXFileReader::splitPath(path, false), file) << path;
    }
}

TEST(XReader, ErrorReportIsTwoMessagesEndingInTheLine)
{
    Opened opened(textFile("a\nb\n"));
    opened.reader.nextToken();
    opened.reader.nextToken();
    opened.reader.reportError("Something broke");
    ASSERT_EQ(opened.logger.lines.size(), 2u);
    EXPECT_EQ(opened.logger.lines[0], "Something broke");
    EXPECT_EQ(opened.logger.levels[0], ELL_WARNING);
    EXPECT_EQ(opened.logger.lines[1], "Line: 3");
    EXPECT_EQ(opened.logger.levels[1], ELL_ERROR);
}

} // namespace
} // namespace ulx::scene::test
