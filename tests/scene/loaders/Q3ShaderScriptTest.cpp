// Quake 3 shader scripts: the tokenizer's kinds, how lines join when only
// line feeds end them, comments, the nesting rule, the value parsers and
// their keyword match, the script-name derivation and its tried-files
// list, texture lists with their folder prefix, entities, and shader
// records that stay where they are while the table grows.

#include "scene/loaders/Quake3Shader.h"

#include "Q3TestSupport.h"

#include <cmath>

namespace ulx::scene::test {
namespace {

using namespace ulx::scene::quake3;

struct Token
{
    // A plain number, so that the tables below can be written with digits. As they show, 1 is the
    // end, 2 and 3 the opening and closing brace, 4 a quoted text, 5 a word, 6 a line feed, 7 a
    // comment and 8 a lone slash.
    s32 kind;
    std::string text;
};

// Collects the tokens up to and including the end token, which is why each expected list closes
// with kind 1.
std::vector<Token> tokens(const std::string& text)
{
    CScriptTokenizer tokenizer(text.data(), u32(text.size()));
    std::vector<Token> out;
    for (;;) {
        const ETokenKind kind = tokenizer.next();
        out.push_back({kind, tokenizer.token().c_str()});
        // The limit stops the loop after 65 tokens if the end never comes, so a broken tokenizer
        // fails the size check instead of hanging the test.
        if (kind == Q3T_END || out.size() > 64)
            return out;
    }
}

// A space, tab or carriage return ends a word; a line feed, brace or quote inside it does not.
// Most texts close with a blank because a word needs one after it to be reported at all.
TEST(Q3Tokenizer, KindsOfTokens)
{
    const struct
    {
        const char* text;
        std::vector<Token> expected;
    } cases[] = {
        {"{ } ", {{2, ""}, {3, ""}, {1, ""}}},
        {"\"a b\n c\" x ", {{4, "a b\n c"}, {5, "x"}, {1, ""}}},
        {"word\t", {{5, "word"}, {1, ""}}},
        {"\n\r\n", {{6, ""}, {6, ""}, {1, ""}}},
        {"// note\nx ", {{7, ""}, {5, "x"}, {1, ""}}},
        {"/ 2 ", {{8, ""}, {5, "2"}, {1, ""}}},
        // The slash before another character is dropped, the rest is a word.
        {"/*x ", {{5, "*x"}, {1, ""}}},
        {"a{b}\"c\n ", {{5, "a{b}\"c\n"}, {1, ""}}},
        {"a\tb\rc ", {{5, "a"}, {5, "b"}, {5, "c"}, {1, ""}}},
        // A word or quote running to the end is lost.
        {"keep lost", {{5, "keep"}, {1, ""}}},
        {"\"open", {{1, ""}}},
        {"// to the end", {{1, ""}}},
        {"/", {{1, ""}}},
        {"", {{1, ""}}},
    };
    for (const auto& c : cases) {
        const std::vector<Token> got = tokens(c.text);
        // Must be an ASSERT: the loop below indexes the expected list with the positions of the
        // tokens found.
        ASSERT_EQ(got.size(), c.expected.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.expected[i].kind) << c.text << " token " << i;
            EXPECT_EQ(got[i].text, c.expected[i].text) << c.text << " token " << i;
        }
    }
    // A zero byte inside the given size ends the text as well.
    const char withZero[] = {'a', ' ', 0, 'b', ' '};
    // The size given is 5, so the text holds \"b \" after the zero byte. The end token in second
    // place shows that it is not reached.
    CScriptTokenizer tokenizer(withZero, sizeof(withZero));
    EXPECT_EQ(tokenizer.next(), Q3T_WORD);
    EXPECT_EQ(tokenizer.next(), Q3T_END);
}

// The shaders parsed from one text.
std::vector<SShader> shadersOf(const std::string& text)
{
    // The records are read after parseScript has returned and may be moved as the vector grows, so
    // an SShader has to keep its groups alive by itself.
    std::vector<SShader> out;
    parseScript(text.data(), u32(text.size()), [&](SVarGroupList* groups) {
        // Group 0 holds what stands outside the braces, and its first variable gives the shader
        // its name. A block without a name has no such variable, so the check must come before the
        // index.
        if (!groups->VariableGroup[0].Variable.empty())
            out.emplace_back(s32(out.size()), groups->VariableGroup[0].Variable[0].name, groups);
    });
    return out;
}

// Writes each variable as [name|content], so that one string comparison covers the number, order
// and split of the variables. A name without content shows as [textures/a|].
std::string variables(const SVarGroup* group)
{
    std::string out;
    for (const SVariable& v : group->Variable)
        out += std::string("[") + v.name.c_str() + "|" + v.content.c_str() + "]";
    return out;
}

TEST(Q3Parser, GroupsPerBraceWithLowerCasedLines)
{
    // Groups are numbered in the order of their opening braces, after group 0 for the name: the
    // outer block is 1 and the two stages are 2 and 3, four in all. The first word of a line
    // becomes the variable's name and the rest its content; quoted text is lower-cased too.
    const auto shaders = shadersOf(q3::crlf("Textures/A\n{\n\tCULL None\n\t{\n\t\tmap \"Pics/x Y.tga\"\n\t}\n"
                                            "\t{\n\t\trgbgen identity\n\t}\n}\n"));
    ASSERT_EQ(shaders.size(), 1u);
    EXPECT_STREQ(shaders[0].name.c_str(), "textures/a");
    ASSERT_EQ(shaders[0].groupCount(), 4u);
    EXPECT_EQ(variables(shaders[0].group(0)), "[textures/a|]");
    EXPECT_EQ(variables(shaders[0].group(1)), "[cull|none]");
    EXPECT_EQ(variables(shaders[0].group(2)), "[map|pics/x y.tga]");
    EXPECT_EQ(variables(shaders[0].group(3)), "[rgbgen|identity]");
    EXPECT_TRUE(shaders[0].group(1)->isDefined("cull", "none"));
    EXPECT_FALSE(shaders[0].group(1)->isDefined("cull", "back"));
    EXPECT_TRUE(shaders[0].group(1)->valueOf("absent").empty());
}

TEST(Q3Parser, LineFeedsAloneJoinTheFollowingLinesIntoOneVariable)
{
    // The last word of a line keeps its line feed; an unindented next line
    // starts inside that same word.
    const auto shaders = shadersOf("s\r\n{\r\n\tmap a.tga\n\tblendfunc add\nrgbgen identity\r\n}\r\n");
    ASSERT_EQ(shaders.size(), 1u);
    // The tab ends the word \"a.tga\\n\", and the parser joins words with one space, which gives
    // \"a.tga\\n blendfunc\". Nothing ends the word between \"add\" and \"rgbgen\", so they stay
    // one. Only the line feed after a carriage return stands as a token of its own and closes the
    // variable.
    EXPECT_EQ(variables(shaders[0].group(1)), "[map|a.tga\n blendfunc add\nrgbgen identity]");
}

TEST(Q3Parser, ACommentConsumesItsLineFeed)
{
    const auto shaders = shadersOf("s\r\n{\r\n\tmap a.tga // base\r\n\tblendfunc add\r\n}\r\n");
    ASSERT_EQ(shaders.size(), 1u);
    // The comment token takes the text up to and including the line feed. No line-feed token is
    // left to close the variable, so the next line's words are added to the content of map.
    EXPECT_EQ(variables(shaders[0].group(1)), "[map|a.tga blendfunc add]");
}

TEST(Q3Parser, OnlyOnePreviousLevelIsRemembered)
{
    const std::string twoLevels = "first\r\n{\r\n{\r\nmap a\r\n}\r\n}\r\nsecond\r\n{\r\n}\r\n";
    // The inner brace returns to the outer block, whose own brace then completes \"first\". The
    // parser is outside again and can read \"second\", which makes two.
    EXPECT_EQ(shadersOf(twoLevels).size(), 2u);
    // After a third level closes the parser stays at the second: the outer
    // block never closes, and swallows the rest of the text.
    const std::string threeLevels = "first\r\n{\r\n{\r\n{\r\n}\r\n}\r\n}\r\nsecond\r\n{\r\n}\r\n";
    EXPECT_EQ(shadersOf(threeLevels).size(), 0u);
}

TEST(Q3Parser, AnUnfinishedBlockAndANameBeforeItsBraceAreDropped)
{
    // Only a closed block is handed over, so \"done\" counts and \"open\", which meets the end of
    // the text first, does not.
    EXPECT_EQ(shadersOf("done\r\n{\r\n}\r\nopen\r\n{\r\ncull none\r\n").size(), 1u);
    // The name on the brace's line is cleared by the brace.
    EXPECT_EQ(shadersOf("lost {\r\n}\r\n").size(), 0u);
}

TEST(Q3Parser, DeepNestingIsBoundedByTheText)
{
    std::string text = "deep\r\n";
    // One stack frame for each level, in parsing or in freeing the groups, could exhaust the stack
    // at this depth. No shader comes out, since nesting beyond two levels never closes the outer
    // block.
    text.append(200000, '{');
    text += " ";
    text.append(200000, '}');
    text += "\r\n";
    EXPECT_TRUE(shadersOf(text).empty());
}

// A match returns the keyword's index in its table and moves the position past the word and the
// blank after it. No match returns -2 and leaves the position alone, so a caller can try the same
// word elsewhere.
TEST(Q3Values, KeywordMatchNeedsTheWholeWord)
{
    u32 at = 0;
    EXPECT_EQ(matchKeyword(Q3K_BLEND, core::stringc("gl_one_minus_src_alpha"), at), 7);
    at = 0;
    // The position is kept between the two calls: \"gl_one\" has six letters, and with its blank
    // the next word starts at 7, where \"gl_zero\" is found as keyword 0.
    EXPECT_EQ(matchKeyword(Q3K_BLEND, core::stringc("gl_one gl_zero"), at), 1);
    EXPECT_EQ(at, 7u);
    EXPECT_EQ(matchKeyword(Q3K_BLEND, core::stringc("gl_one gl_zero"), at), 0);
    at = 0;
    // \"autosprite\" is keyword 13 and begins this word, but the 2 after it makes it a different
    // word. A mere prefix comparison would fail here.
    EXPECT_EQ(matchKeyword(Q3K_STAGE_FUNCTION, core::stringc("autosprite2"), at), -2);
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(matchKeyword(Q3K_STAGE_FUNCTION, core::stringc("autosprite"), at), 13);
    // A position far behind the three letters must count as no match and not be read from.
    at = 40;
    EXPECT_EQ(matchKeyword(Q3K_BLEND, core::stringc("add"), at), -2);
    // A word at the end leaves the position at the end, not past it.
    at = 0;
    EXPECT_EQ(matchKeyword(Q3K_WAVE, core::stringc("sin"), at), 0);
    EXPECT_EQ(at, 3u);
}

// Type 23 carries the factors in its parameter as 4 * 65536 + source * 256 + destination, with
// each factor being its keyword index. For gl_dst_color gl_zero that is 262144 + 2 * 256 + 0 =
// 262656. \"filter\" gives the same number but is not transparent, so the flag cannot be derived
// from the parameter.
TEST(Q3Values, BlendAndAlphaFunctions)
{
    const struct
    {
        const char* blend;
        const char* alpha;
        s32 type;
        f32 param;
        bool transparent;
    } cases[] = {
        {"gl_one gl_one", "", 12, 0.0f, true},
        {"add", "", 12, 0.0f, true},
        {"gl_one gl_zero", "", 0, 0.0f, false},
        {"gl_dst_color gl_zero", "", 23, 262656.0f, true},
        {"gl_src_color gl_zero", "", 23, 4 * 65536.0f + 4 * 256.0f, false},
        {"gl_src_alpha gl_one_minus_src_alpha", "", 13, 1.0f / 255.0f, true},
        {"blend", "", 13, 1.0f / 255.0f, true},
        {"filter", "", 23, 262656.0f, false},
        {"blend", "ge128", 14, 0.5f, true},
        {"", "gt0", 14, 1.0f / 255.0f, true},
        // The exact pairs only: another second word packs the factors.
        {"gl_one gl_src_alpha", "", 23, 4 * 65536.0f + 256.0f + 6.0f, true},
        {"gl_src_alpha gl_one", "", 23, 4 * 65536.0f + 6 * 256.0f + 1.0f, true},
        // An unknown second word packs to -2.
        {"gl_dst_color nonsense", "", 23, -2.0f, true},
        {"nonsense", "", 0, 0.0f, false},
        {"", "", 0, 0.0f, false},
    };
    for (const auto& c : cases) {
        SBlendState state;
        // Both texts go into one state, blend first. An alpha function replaces what the blend
        // set, as \"blend\" with \"ge128\" turns 13 into 14, while an empty text changes nothing.
        parseBlendState(core::stringc(c.blend), state);
        parseBlendState(core::stringc(c.alpha), state);
        EXPECT_EQ(state.type, c.type) << c.blend << " / " << c.alpha;
        EXPECT_FLOAT_EQ(state.param, c.param) << c.blend << " / " << c.alpha;
        EXPECT_EQ(state.isTransparent, c.transparent) << c.blend << " / " << c.alpha;
    }
}

TEST(Q3Values, CullingAndDepthTest)
{
    // Only the first word decides, so \"none back\" still turns culling off. Any other word, or an
    // empty text, leaves it on.
    for (const char* off : {"none", "disable", "none back"})
        EXPECT_FALSE(isCullingEnabled(core::stringc(off))) << off;
    for (const char* on : {"", "back", "front", "nonesuch"})
        EXPECT_TRUE(isCullingEnabled(core::stringc(on))) << on;
    // The whole word must match: \"lequals\" gets 1, the same result as an empty or unknown text.
    for (const char* equal : {"lequal", "equal"})
        EXPECT_EQ(parseDepthTest(core::stringc(equal)), 2u) << equal;
    for (const char* other : {"", "always", "lequals"})
        EXPECT_EQ(parseDepthTest(core::stringc(other)), 1u) << other;
}

TEST(Q3Values, WaveFormsAndTheirEvaluation)
{
    const struct
    {
        const char* text;
        s32 wave;
        f32 base, amplitude, phase, frequency;
    } cases[] = {
        {"sin 0.5 2 0.25 1", 0, 0.5f, 2, 0.25f, 1},
        {"cos 0 1 0 2", 1, 0, 1, 0, 2},
        {"square 1 -1 0.5 4", 2, 1, -1, 0.5f, 4},
        {"triangle 0 1 0 1", 3, 0, 1, 0, 1},
        {"sawtooth 0 1 0 1", 4, 0, 1, 0, 1},
        {"inversesawtooth 0 1 0 1", 5, 0, 1, 0, 1},
        // No wave word: sin, and the numbers start at the position.
        {"3 4 5 6", 0, 3, 4, 5, 6},
        // Missing numbers read as 0.
        {"triangle 2", 3, 2, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SWaveForm form;
        u32 at = 0;
        parseWaveForm(core::stringc(c.text), form, at);
        EXPECT_EQ(form.wave, c.wave) << c.text;
        EXPECT_FLOAT_EQ(form.base, c.base) << c.text;
        EXPECT_FLOAT_EQ(form.amplitude, c.amplitude) << c.text;
        EXPECT_FLOAT_EQ(form.phase, c.phase) << c.text;
        EXPECT_FLOAT_EQ(form.frequency, c.frequency) << c.text;
        EXPECT_LE(at, std::string(c.text).size());
        // The last time lies beyond one second, so the waves have to wrap and not merely start
        // well.
        for (f32 t : {0.0f, 0.1f, 0.3f, 0.7f, 1.9f}) {
            // The phase is added before the frequency scales the sum. For \"square 1 -1 0.5 4\" at
            // 0.1 this is (0.5 + 0.1) * 4 = 2.4, whose fraction 0.4 lies in the first half, so the
            // wave is 1 and the result -1 * 1 + 1 = 0.
            const f64 x = (f64(c.phase) + t) * c.frequency;
            const f64 f = x - std::floor(x);
            const f64 v = c.wave == 0   ? std::sin(2 * 3.14159265358979 * f)
                          : c.wave == 1 ? std::cos(2 * 3.14159265358979 * f)
                          : c.wave == 2 ? (f < 0.5 ? 1 : -1)
                          : c.wave == 3 ? (f < 0.5 ? 2 * f - 1 : 2 - 2 * f)
                          : c.wave == 4 ? f
                                        : 1 - f;
            EXPECT_NEAR(form.evaluate(t), c.amplitude * v + c.base, 1e-4) << c.text << " at " << t;
        }
    }
    // An empty text leaves the form untouched, unlike a text with too few numbers, which sets the
    // absent ones to 0.
    SWaveForm untouched;
    untouched.base = 7;
    u32 at = 0;
    parseWaveForm(core::stringc(""), untouched, at);
    EXPECT_EQ(untouched.base, 7.0f);
    SWaveForm other;
    // The known waves are 0 to 5; a number outside them must evaluate to 0.
    other.wave = 9;
    EXPECT_EQ(other.evaluate(0.3f), 0.0f);
}

TEST(Q3Values, NextFloatStepsOnePastTheNumberAndStopsAtTheEnd)
{
    // \"1.5\" fills positions 0 to 2 and the blank is stepped over, which gives 4. \"-2\" ends at
    // 6, the length of the text, where there is no blank to skip. A further read gives 0 and stays
    // there, so repeated reads cannot run past the end.
    const core::stringc value("1.5 -2");
    u32 at = 0;
    EXPECT_FLOAT_EQ(parseNextFloat(value, at), 1.5f);
    EXPECT_EQ(at, 4u);
    EXPECT_FLOAT_EQ(parseNextFloat(value, at), -2.0f);
    EXPECT_EQ(at, 6u);
    EXPECT_EQ(parseNextFloat(value, at), 0.0f);
    EXPECT_EQ(at, 6u);
}

// Every blank ends a word, so two in a row or one at the end yield an empty word, and an empty
// text yields a single empty word. A maximum of 0 means no limit; with 2 the third word is
// dropped.
TEST(Q3Values, SplitWordsAndStripExtension)
{
    const struct
    {
        const char* text;
        u32 maximum;
        std::vector<std::string> words;
    } cases[] = {
        {"a b", 0, {"a", "b"}},
        {"a  b", 0, {"a", "", "b"}},
        {"a ", 0, {"a", ""}},
        {"", 0, {""}},
        {"a b c", 2, {"a", "b"}},
    };
    for (const auto& c : cases) {
        core::array<core::stringc> out;
        u32 at = 0;
        splitWords(out, c.maximum, core::stringc(c.text), at);
        std::vector<std::string> got;
        for (const auto& w : out)
            got.push_back(w.c_str());
        EXPECT_EQ(got, c.words) << c.text;
    }
    // Only the part from the last dot is cut, so earlier dots in the name survive.
    EXPECT_STREQ(stripExtension(core::stringc("a/b.c.tga")).c_str(), "a/b.c");
    EXPECT_STREQ(stripExtension(core::stringc("noext")).c_str(), "noext");
    EXPECT_STREQ(stripExtension(core::stringc(".tga")).c_str(), "");
}

// Gives these tests a suite name of their own. The fixture is built anew for each test, so files
// added in one are not seen by another.
class Q3ShaderTable : public Q3Fixture
{
};

// Backslashes part folders as slashes do. With two or more separators the folder just before the
// last name gives the script, as c does for a/b/c/d; with fewer there is no such folder and the
// name is scripts.shader.
TEST_F(Q3ShaderTable, ScriptNamesComeFromTheSecondToLastFolder)
{
    CQ3LevelMesh* level = emptyLevel();
    const struct
    {
        const char* name;
        const char* file;
    } cases[] = {
        {"textures/base_wall/metal1", "scripts/base_wall.shader"},
        {"textures\\sfx\\flame", "scripts/sfx.shader"},
        {"a/b/c/d", "scripts/c.shader"},
        {"one/slash", "scripts.shader"},
        {"noslash", "scripts.shader"},
    };
    for (const auto& c : cases) {
        files->asked.clear();
        EXPECT_EQ(level->shaderByName(c.name, false), nullptr);
        const auto& tried = level->triedFiles();
        bool found = false;
        // One level serves all the cases and its list can hold other names too, so the list is
        // searched instead of compared as a whole.
        for (const auto& t : tried)
            found |= t == core::stringc(c.file);
        EXPECT_TRUE(found) << c.name << " -> " << c.file;
    }
    // The built-in shader and the common script are there from the start.
    EXPECT_STREQ(level->shaderByIndex(0)->name.c_str(), "noshader");
    EXPECT_EQ(level->shaderByName("noshader", false), level->shaderByIndex(0));
}

TEST_F(Q3ShaderTable, EachScriptIsReadOnceAndCapitalsAreNeverFound)
{
    files->addFile("scripts/b.shader", q3::crlf("textures/b/Lit\n{\n}\ntextures/b/other\n{\n}\n"));
    CQ3LevelMesh* level = emptyLevel();
    // Each script read leaves one such log line, so counting them shows whether a lookup went back
    // to the file.
    const auto loads = [&] {
        return std::count_if(logger.lines.begin(), logger.lines.end(),
                             [](const std::string& l) { return l.rfind("Loaded shader", 0) == 0; });
    };
    // The parser stores names in lower case but the lookup keeps the capitals it is given. The
    // script is therefore loaded by this call and the name still not found.
    EXPECT_EQ(level->shaderByName("textures/b/Lit", false), nullptr);
    EXPECT_TRUE(logger.has("Loaded shader: scripts/b.shader for textures/b/Lit", ELL_INFORMATION));
    EXPECT_EQ(loads(), 1);
    // Found now in the table, stored lower-cased; the file is not read again.
    const SShader* lit = level->shaderByName("textures/b/lit", false);
    ASSERT_NE(lit, nullptr);
    // A name absent from a script already read gives null without reading it again; the count
    // below stays at 1.
    EXPECT_EQ(level->shaderByName("textures/b/absent", false), nullptr);
    EXPECT_EQ(loads(), 1);
    EXPECT_NE(level->shaderByName("textures/b/other", false), nullptr);
    // The index may carry higher bits: those in 0x30000 are ignored, and the same record comes
    // back.
    EXPECT_EQ(level->shaderByIndex(u32(lit->ID) | 0x30000u), lit);
    EXPECT_EQ(level->shaderByIndex(level->shaderCount()), nullptr);
}

TEST_F(Q3ShaderTable, RecordsStayWhereTheyAreWhileTheTableGrows)
{
    files->addFile("scripts/fx.shader", q3::crlf("textures/fx/first\n{\n\tcull none\n}\n"));
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += "textures/many/s" + std::to_string(i) + "\n{\n}\n";
    files->addFile("scripts/many.shader", q3::crlf(many));
    CQ3LevelMesh* level = emptyLevel();
    const SShader* first = level->shaderByName("textures/fx/first", false);
    ASSERT_NE(first, nullptr);
    const s32 id = first->ID;
    // Asking for the last name loads the whole script, so 300 records are added after the first
    // pointer was taken. That pointer must remain valid, along with the groups behind it.
    ASSERT_NE(level->shaderByName("textures/many/s299", false), nullptr);
    EXPECT_EQ(level->shaderByIndex(u32(id)), first);
    EXPECT_STREQ(first->name.c_str(), "textures/fx/first");
    EXPECT_TRUE(first->group(1)->isDefined("cull", "none"));
}

TEST_F(Q3ShaderTable, MissingScriptsAndOversizedOnesGiveNull)
{
    CQ3LevelMesh* level = emptyLevel();
    EXPECT_EQ(level->shaderByName("scripts/none.shader", true), nullptr);
    EXPECT_EQ(level->shaderByName(nullptr, true), nullptr);
    // Without a file system the constructor can still add the built-in shader, hence the count of
    // 1. This mesh is not in the fixture's held list, so the test releases it itself.
    auto* noFiles = new CQ3LevelMesh(nullptr, nullptr);
    EXPECT_EQ(noFiles->shaderByName("scripts/x.shader", true), nullptr);
    EXPECT_EQ(noFiles->shaderCount(), 1u);
    noFiles->releaseReference();
}

TEST_F(Q3ShaderTable, EntitiesAreSortedOnFirstRequest)
{
    CQ3LevelMesh* level = emptyLevel();
    // Line feeds alone are enough here: a closing quote ends its token, so the line feed after it
    // is seen as a token and closes the variable.
    const std::string text = "{\n\"classname\" \"b_thing\"\n}\n{\n\"classname\" \"a_thing\"\n}\n"
                             "{\n\"origin\" \"1 2 3\"\n}\n{\n{\n}\n}\n";
    level->parseScriptText(text.data(), u32(text.size()), true);
    const auto& entities = level->entityList();
    // The nested block has three groups and is no entity.
    ASSERT_EQ(entities.size(), 3u);
    // The entity without a classname has an empty name and sorts before the others.
    EXPECT_STREQ(entities[0].name.c_str(), "");
    EXPECT_STREQ(entities[1].name.c_str(), "a_thing");
    EXPECT_STREQ(entities[2].name.c_str(), "b_thing");
    // The second entity's ID is the size of the shader table; its place in the list is not added.
    EXPECT_EQ(entities[1].ID, s32(level->shaderCount()));
    EXPECT_STREQ(entities[2].group(1)->valueOf("classname").c_str(), "b_thing");
}

TEST_F(Q3ShaderTable, TextureListsTryJpgThenTgaPlainAndUnderTheLevelFolder)
{
    // Each image exists under one name only, so each is found at a different step: a as plain
    // .tga, b as .jpg below the level's folder, and c behind a whole path used as prefix.
    files->addFile("textures/a.tga", q3::imageFile(driver, "a.tga", video::SColor(0xff112233)));
    files->addFile("q3\\textures/b.jpg", q3::imageFile(driver, "b.jpg", video::SColor(0xff445566)));
    files->addFile("maps/dm1.bsptextures/c.jpg", q3::imageFile(driver, "c.jpg", video::SColor(0xff778899)));
    core::array<video::ITexture*> textures;
    // The loading of the fixture and level leaves its own requests in this record, which would
    // shift the four names compared below.
    files->asked.clear();
    loadTextureList(core::stringc("q3\\maps\\dm1.bsp"), textures, core::stringc("textures/a.png textures/b"), 0,
                    files, driver);
    ASSERT_EQ(textures.size(), 2u);
    ASSERT_NE(textures[0], nullptr);
    EXPECT_STREQ(textures[0]->name().c_str(), "textures/a.tga");
    ASSERT_NE(textures[1], nullptr);
    EXPECT_STREQ(textures[1]->name().c_str(), "q3\\textures/b.jpg");
    // For each extension the plain name comes first and the prefixed one second, and .jpg goes
    // before .tga. The given .png is stripped. The name that hits is asked for twice; what follows
    // these four belongs to the second texture.
    EXPECT_EQ(std::vector<std::string>(files->asked.begin(), files->asked.begin() + 4),
              (std::vector<std::string>{"textures/a.jpg", "q3\\textures/a.jpg", "textures/a.tga", "textures/a.tga"}));

    // A path with forward slashes holds no "\maps\": the whole path is the
    // prefix.
    loadTextureList(core::stringc("maps/dm1.bsp"), textures, core::stringc("textures/c textures/none"), 0, files,
                    driver);
    // The array already held two textures, so the size of 2 shows that a call replaces the
    // contents and does not append.
    ASSERT_EQ(textures.size(), 2u);
    ASSERT_NE(textures[0], nullptr);
    EXPECT_STREQ(textures[0]->name().c_str(), "maps/dm1.bsptextures/c.jpg");
    // A texture that is not found keeps its place as null, so positions in the array still match
    // the words of the list.
    EXPECT_EQ(textures[1], nullptr);
}

} // namespace
} // namespace ulx::scene::test
