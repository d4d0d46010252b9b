// What the stand-in reads of shader texts: assembly checked line by line,
// high-level text checked for its profile, its entry function and its
// top-level uniforms.

#include "platform/d3dx9/standin/StandinD3DX.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string_view>

namespace ulx {
namespace d3dx9 {
namespace standin {

namespace {

// The casts to unsigned char here and below are needed because the character functions are
// undefined for negative values, which a plain char can have.
std::string trim(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return std::string(s.substr(a, b - a));
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "vs.1.1", "ps_2_0", "vs_2_x" ... as a version token; 0 when unknown.
u32 versionToken(const std::string& text)
{
    // Numbers are kept with a dot, whichever separator the text used, so one entry serves both
    // "vs.1.1" and "vs_1_1".
    static const std::set<std::string> vertex = {"1.1", "2.0", "2.x", "2.a", "3.0"};
    static const std::set<std::string> pixel = {"1.1", "1.2", "1.3", "1.4", "2.0", "2.x", "2.a", "2.b", "3.0"};
    const std::string t = lower(text);
    // The shape is fixed at six characters with separators at 2 and 4. This must come before the
    // single characters are read below.
    if (t.size() != 6 || (t[2] != '.' && t[2] != '_') || (t[4] != '.' && t[4] != '_'))
        return 0;
    const std::string number = std::string(1, t[3]) + "." + t[5];
    const std::string kind = t.substr(0, 2);
    // The kind picks the set, so "1.4" passes for pixel shaders and fails for vertex shaders.
    // After this the major version is known to be a digit.
    if (!(kind == "vs" ? vertex.count(number) : kind == "ps" ? pixel.count(number) : 0))
        return 0;
    const u32 major = static_cast<u32>(t[3] - '0');
    // A letter as the minor version counts as 1, so "vs_2_x" and "vs_2_a" both give 0xFFFE0201.
    const u32 minor = std::isdigit(static_cast<unsigned char>(t[5])) ? static_cast<u32>(t[5] - '0') : 1u;
    // Major goes into the second byte and minor into the lowest: "vs_1_1" gives 0xFFFE0101 and
    // "ps_2_0" gives 0xFFFF0200.
    return (kind == "vs" ? 0xFFFE0000u : 0xFFFF0000u) | major << 8 | minor;
}

// Base names in lower case, without suffixes; assemblerErrors cuts "mul_x2_sat" down to "mul"
// before it looks here.
const std::set<std::string>& mnemonics()
{
    static const std::set<std::string> known = {
        "abs",     "add",      "bem",      "break",    "breakc",  "call",     "callnz",   "cmp",        "cnd",
        "crs",     "dcl",      "def",      "defb",     "defi",    "dp2add",   "dp3",      "dp4",        "dst",
        "dsx",     "dsy",      "else",     "endif",    "endloop", "endrep",   "exp",      "expp",       "frc",
        "if",      "ifc",      "label",    "lit",      "log",     "logp",     "loop",     "lrp",        "m3x2",
        "m3x3",    "m3x4",     "m4x3",     "m4x4",     "mad",     "max",      "min",      "mov",        "mova",
        "mul",     "nop",      "nrm",      "phase",    "pow",     "rcp",      "rep",      "ret",        "rsq",
        "setp",    "sge",      "sgn",      "sincos",   "slt",     "sub",      "tex",      "texbem",     "texbeml",
        "texcoord", "texcrd",  "texdepth", "texdp3",   "texdp3tex", "texkill", "texld",   "texldb",     "texldd",
        "texldl",  "texldp",   "texm3x2depth", "texm3x2pad", "texm3x2tex", "texm3x3", "texm3x3pad", "texm3x3spec",
        "texm3x3tex", "texm3x3vspec", "texreg2ar", "texreg2gb", "texreg2rgb"};
    return known;
}

// Used in both directions: these must stand alone, and all other instructions must have operands.
// A new mnemonic without operands has to be added here as well as to the list above.
bool withoutOperands(const std::string& m)
{
    return m == "phase" || m == "nop" || m == "else" || m == "endif" || m == "endloop" || m == "endrep"
           || m == "ret" || m == "break";
}

bool isNumber(const std::string& s)
{
    // strtod would stop at once at the end of an empty text, which the last test would take for
    // success.
    if (s.empty())
        return false;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    // The whole text must be used up: "0.5" passes, while "1.0f" stops at the 'f' and fails.
    return end && *end == 0;
}

// An operand without its leading negation ("-") or complement ("1-").
std::string withoutSign(const std::string& operand)
{
    // One prefix is taken at most: "1-r0" gives "r0" and "-c4.x" gives "c4.x". The complement must
    // be written without a blank before the minus.
    if (operand.rfind("1-", 0) == 0)
        return trim(operand.substr(2));
    if (!operand.empty() && operand[0] == '-')
        return trim(operand.substr(1));
    return operand;
}

// A register operand: an optional negation or complement, the register, its
// source or destination modifiers, an optional swizzle or mask.
bool isRegister(const std::string& operand)
{
    // The index i moves through the operand once, part by part, and each part must leave it at the
    // start of the next. "-c8_bx2.xyz" is read as the name c, the number 8, the modifier bx2 and
    // the swizzle xyz.
    const std::string s = withoutSign(operand);
    size_t i = 0;
    const auto letters = [&] {
        const size_t from = i;
        while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i])))
            ++i;
        return s.substr(from, i - from);
    };
    const std::string name = letters();
    // Names are matched with their case, so "R0" is no register.
    static const std::set<std::string> numbered = {"r", "v", "c", "a", "t", "s", "b", "i", "p", "o",
                                                   "oD", "oT", "oC", "vFace", "vPos"};
    static const std::set<std::string> single = {"oPos", "oFog", "oPts", "oDepth", "aL", "vFace", "vPos"};
    // Tested before the numbered names, because vFace and vPos are in both sets and must pass
    // without a number.
    if (single.count(name)) {
        // The name is the whole register.
    } else if (numbered.count(name)) {
        // What stands between the brackets isn't checked, only that they close.
        if (name == "c" && i < s.size() && s[i] == '[') {
            const size_t close = s.find(']', i);
            if (close == std::string::npos)
                return false;
            i = close + 1;
        } else {
            const size_t from = i;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                ++i;
            // A number must follow, so a bare "r" fails. Its size isn't limited here.
            if (i == from)
                return false;
        }
    } else {
        return false;
    }
    static const std::set<std::string> modifiers = {"bx2", "bias", "x2", "dz", "db", "dw", "da", "abs"};
    // Several modifiers may follow each other, each with its own underscore.
    while (i < s.size() && s[i] == '_') {
        ++i;
        std::string m;
        while (i < s.size() && std::isalnum(static_cast<unsigned char>(s[i])))
            m += s[i++];
        if (!modifiers.count(m))
            return false;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        const size_t from = i;
        while (i < s.size() && std::string_view("xyzwrgba").find(s[i]) != std::string_view::npos)
            ++i;
        // One to four letters: "r0." and "r0.xyzwx" both fail. Letters of the two families may be
        // mixed.
        if (i == from || i - from > 4)
            return false;
    }
    // Anything left over makes the operand invalid, as in "r0.xyq", where reading stops at the
    // 'q'.
    return i == s.size();
}

std::vector<std::string> splitOperands(const std::string& text)
{
    std::vector<std::string> out;
    size_t from = 0;
    // The end itself is still a valid start, so "r0," gives "r0" and an empty operand, which
    // isRegister then refuses instead of the comma passing unseen.
    while (from <= text.size()) {
        const size_t comma = text.find(',', from);
        out.push_back(trim(std::string_view(text).substr(from, comma == std::string::npos ? std::string::npos
                                                                                            : comma - from)));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return out;
}

// The register a source operand reads ("c8", "v2", "c[a0.x + 4]"),
// without sign, modifiers and swizzle.
std::string sourceRegister(const std::string& operand)
{
    const std::string s = withoutSign(operand);
    size_t i = 0;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i])))
        ++i;
    // The brackets are part of the name: "c[a0.x + 4].xyz" gives "c[a0.x + 4]".
    if (i < s.size() && s[i] == '[') {
        const size_t close = s.find(']', i);
        return close == std::string::npos ? s : s.substr(0, close + 1);
    }
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i;
    // The cut falls after the number, so "-c8_bx2.x" and "c8.w" both give "c8" and count as one
    // register.
    return s.substr(0, i);
}

// vs_1_1 has one read port for constant and one for input registers: an
// instruction may read one c register and one v register (each as often
// as it likes). The error names the first kind over its limit.
std::string readPortError(const std::vector<std::string>& operands)
{
    // Sets of texts, so a repeated register counts once: "mad r0, c1, c1, v0" passes, while "add
    // r0, c1, c2" reads two constants and fails.
    std::set<std::string> constants, inputs;
    // Operand 0 is the destination and takes no read port.
    for (size_t i = 1; i < operands.size(); ++i) {
        const std::string r = sourceRegister(operands[i]);
        if (r.size() > 1 && r[0] == 'c' && (r[1] == '[' || std::isdigit(static_cast<unsigned char>(r[1]))))
            constants.insert(r);
        else if (r.size() > 1 && r[0] == 'v' && std::isdigit(static_cast<unsigned char>(r[1])))
            inputs.insert(r);
    }
    if (constants.size() > 1)
        return "read port limit exceeded: more than one constant register read";
    if (inputs.size() > 1)
        return "read port limit exceeded: more than one input register read";
    return std::string();
}

} // namespace

// Checks the program line by line and gathers the errors of all lines instead of stopping at the
// first. The first line with content must be the version; each later one goes through mnemonic,
// modifiers, presence of operands, operand forms and, for vs_1_1, read ports. The token is written
// only for a known version, and that may happen even when later lines have errors.
std::string assemblerErrors(const char* source, u32 length, u32* token)
{
    if (!source)
        return "error: no shader text\n";
    // The length sets the end, so the text needs no closing zero.
    const std::string_view text(source, length);
    std::string errors;
    const auto error = [&](u32 line, const std::string& what) {
        errors += "line " + std::to_string(line) + ": error: " + what + "\n";
    };
    bool versionSeen = false;
    bool vertex11 = false;
    u32 lineNumber = 0;
    size_t from = 0;
    while (from < text.size()) {
        // Blank and comment lines count too, so that the numbers in the errors fit the source.
        ++lineNumber;
        size_t end = text.find('\n', from);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(from, end - from));
        from = end + 1;
        const size_t semicolon = line.find(';');
        const size_t slashes = line.find("//");
        // Cuts at whichever comment sign comes first. A sign that isn't there gives npos, the
        // largest value, so with neither the whole line stays.
        line = trim(line.substr(0, std::min(semicolon, slashes)));
        if (line.empty())
            continue;
        if (!versionSeen) {
            // Set even when the version is unknown, so a bad version line gives one error and the
            // next line isn't taken for another version.
            versionSeen = true;
            const u32 v = versionToken(line);
            if (!v)
                error(lineNumber, "unknown shader version '" + line + "'");
            else if (token)
                *token = v;
            // Only this version has the read port limit that is checked at the end of the loop.
            vertex11 = v == 0xFFFE0101u;
            continue;
        }
        size_t space = 0;
        while (space < line.size() && !std::isspace(static_cast<unsigned char>(line[space])))
            ++space;
        std::string mnemonic = line.substr(0, space);
        const std::string rest = trim(std::string_view(line).substr(space));
        // The plus sign pairs a pixel shader instruction with the one before it. It has to touch
        // the mnemonic: "+mul" becomes "mul", while a lone "+" leaves an empty name and is
        // refused.
        if (!mnemonic.empty() && mnemonic[0] == '+')
            mnemonic = mnemonic.substr(1);
        const size_t underscore = mnemonic.find('_');
        const std::string base = lower(mnemonic.substr(0, underscore));
        if (!mnemonics().count(base)) {
            error(lineNumber, "unknown instruction '" + mnemonic + "'");
            continue;
        }
        // The suffix of dcl is a usage or texture type, as in "dcl_position", so it isn't held
        // against the modifiers.
        if (base != "dcl" && underscore != std::string::npos) {
            static const std::set<std::string> instructionModifiers = {"sat", "x2", "x4", "x8", "d2",
                                                                        "d4",  "d8", "pp", "centroid"};
            bool known = true;
            // Steps from underscore to underscore. In "mad_x2_sat" the first is at 3 and the next
            // at 6, which gives "x2"; then none follows, and the rest is "sat".
            size_t at = underscore;
            while (at != std::string::npos) {
                const size_t next = mnemonic.find('_', at + 1);
                known = known
                        && instructionModifiers.count(mnemonic.substr(at + 1, next == std::string::npos
                                                                                  ? std::string::npos
                                                                                  : next - at - 1));
                at = next;
            }
            if (!known) {
                error(lineNumber, "unknown instruction modifier in '" + mnemonic + "'");
                continue;
            }
        }
        if (rest.empty()) {
            if (!withoutOperands(base))
                error(lineNumber, "'" + mnemonic + "' needs operands");
            continue;
        }
        if (withoutOperands(base)) {
            error(lineNumber, "'" + mnemonic + "' takes no operands");
            continue;
        }
        const std::vector<std::string> operands = splitOperands(rest);
        // Definitions have a register first and plain numbers after it, where other instructions
        // have registers throughout.
        const bool definition = base == "def" || base == "defi" || base == "defb";
        for (size_t i = 0; i < operands.size(); ++i) {
            const bool ok = definition && i > 0 ? isNumber(operands[i]) : isRegister(operands[i]);
            if (!ok) {
                error(lineNumber, "invalid operand '" + operands[i] + "'");
                // One bad operand is reported per line; the others on it are not looked at.
                break;
            }
        }
        // A def has one register and four values, as in "def c0, 0, 0.5, 1, 2", which makes 5
        // operands.
        if (definition && operands.size() != (base == "defb" ? 2u : 5u))
            error(lineNumber, "'" + mnemonic + "' needs a register and its values");
        // Definitions and declarations don't read registers when the shader runs, so the ports
        // don't concern them.
        if (vertex11 && !definition && base != "dcl") {
            const std::string ports = readPortError(operands);
            if (!ports.empty())
                error(lineNumber, ports);
        }
    }
    if (!versionSeen)
        error(lineNumber ? lineNumber : 1, "missing version line");
    return errors;
}

namespace {

// The text without comments, each comment left as blanks so lines stay.
std::string withoutComments(std::string_view text)
{
    std::string out(text);
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '/' && out[i + 1] == '/') {
            // Stops at the line break and leaves it in place.
            while (i < out.size() && out[i] != '\n')
                out[i++] = ' ';
        } else if (out[i] == '/' && out[i + 1] == '*') {
            while (i < out.size() && !(out[i] == '*' && i + 1 < out.size() && out[i + 1] == '/')) {
                if (out[i] != '\n')
                    out[i] = ' ';
                ++i;
            }
            // A comment that never closes blanks the text to its end, and then there is no closing
            // pair to overwrite.
            if (i + 1 < out.size())
                out[i] = out[i + 1] = ' ';
        }
    }
    return out;
}

bool identifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Everything outside letters, digits and underscores separates, and a number is a word too:
// "float4 tint[2]" gives "float4", "tint" and "2".
std::vector<std::string> words(const std::string& s)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        if (identifierChar(s[i])) {
            const size_t from = i;
            while (i < s.size() && identifierChar(s[i]))
                ++i;
            out.push_back(s.substr(from, i - from));
        } else {
            ++i;
        }
    }
    return out;
}

// float, floatN and floatRxC (half the same): rows and columns.
bool floatType(const std::string& t, u32& rows, u32& columns)
{
    std::string rest;
    if (t.rfind("float", 0) == 0)
        rest = t.substr(5);
    else if (t.rfind("half", 0) == 0)
        rest = t.substr(4);
    else
        return false;
    // A plain float or half is 1x1, and a vector is one row: "float3" gives 1 row and 3 columns,
    // "float4x3" gives 4 rows and 3 columns.
    rows = columns = 1;
    if (rest.empty())
        return true;
    if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
        columns = static_cast<u32>(rest[0] - '0');
        return true;
    }
    if (rest.size() == 3 && rest[0] >= '1' && rest[0] <= '4' && rest[1] == 'x' && rest[2] >= '1' && rest[2] <= '4') {
        rows = static_cast<u32>(rest[0] - '0');
        columns = static_cast<u32>(rest[2] - '0');
        return true;
    }
    // Names that only begin like a float type, such as "floats", end here.
    return false;
}

// Adds the uniform a top-level statement declares, or nothing if it isn't one. Registers are given
// out in the order of declaration; a register named in the text after ':' is not read.
// `nextRegister` moves on only for uniforms that are added, so a skipped statement leaves no gap.
void readUniform(const std::string& statement, std::vector<SUniform>& uniforms, u32& nextRegister)
{
    const size_t equals = statement.find('=');
    const std::string declaration = statement.substr(0, equals);
    // Cut at the colon, so that a semantic or register binding doesn't add words.
    std::vector<std::string> w = words(declaration.substr(0, declaration.find(':')));
    static const std::set<std::string> qualifiers = {"uniform", "const", "extern", "shared", "row_major",
                                                     "column_major"};
    size_t i = 0;
    while (i < w.size() && qualifiers.count(w[i]))
        ++i;
    // A static variable isn't visible outside the shader. After the qualifiers there must be at
    // least a type and a name, which also drops the empty statement left after a structure's
    // closing brace.
    if (std::find(w.begin(), w.end(), "static") != w.end() || i + 2 > w.size())
        return;
    SUniform u;
    // Samplers, integers and structures are left out of the table and use up no register.
    if (!floatType(w[i], u.rows, u.columns))
        return;
    u.name = w[i + 1];
    const size_t open = declaration.find('[');
    if (open != std::string::npos) {
        const long n = std::strtol(declaration.c_str() + open + 1, nullptr, 10);
        // strtol gives 0 for a size that isn't a plain number, so an array sized by a name is left
        // out as well.
        if (n < 1 || n > 256)
            return;
        u.elements = static_cast<u32>(n);
    }
    // One register for each row of each element: float3 takes 1, float4x4 takes 4, and a float4x4
    // array of 2 takes 8.
    u.registerCount = u.elements * (u.rows > 1 ? u.rows : 1);
    // After "float4 a; float4x4 m; float b;" a has register 0, m has 1 to 4 and b has 5.
    u.registerIndex = nextRegister;
    nextRegister += u.registerCount;
    if (equals != std::string::npos) {
        const std::string value = statement.substr(equals + 1);
        const char* p = value.c_str();
        // Picks the numbers out of the initial value and passes over everything else. "float4(1,
        // 0.5, 0, 1)" gives four values, since the 4 of the type name is skipped. Their number
        // isn't compared with the type; the constant table limits it when it writes.
        while (*p) {
            if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '.') {
                // The test against the start must come before p[-1] is read.
                if (std::isdigit(static_cast<unsigned char>(*p)) && p > value.c_str() && identifierChar(p[-1])) {
                    ++p; // the digit of a name such as float4
                    continue;
                }
                char* end = nullptr;
                const f32 f = std::strtof(p, &end);
                // A lone '-' or '.' isn't a number, and without this step the loop would stay on
                // it.
                if (end == p) {
                    ++p;
                    continue;
                }
                u.defaults.push_back(f);
                // Goes on after the number; the suffix of "1.0f" is then passed over as a letter.
                p = end;
            } else {
                ++p;
            }
        }
    }
    uniforms.push_back(std::move(u));
}

} // namespace

// Checks the arguments first and returns the first error found, unlike the assembler's list. Then
// one pass over the text without comments splits it at top level: statements ending in ';' go to
// readUniform, and a '{' after a parameter list is compared with the wanted entry function.
std::string compilerErrors(const char* source, u32 length, const char* function, const char* profile,
                           std::vector<SUniform>& uniforms, u32* token)
{
    uniforms.clear();
    static const std::set<std::string> profiles = {"vs_1_1", "vs_2_0", "vs_2_a", "vs_3_0", "ps_1_1", "ps_1_2",
                                                   "ps_1_3", "ps_1_4", "ps_2_0", "ps_2_a", "ps_2_b", "ps_3_0"};
    if (!profile)
        return "error X3501: no compilation target given\n";
    // Exact spelling is needed here: lower case with underscores. Each of these names is known to
    // versionToken, so the token below can't be 0.
    if (!profiles.count(profile))
        return std::string("error X3523: unknown compilation target '") + profile + "'\n";
    if (!source)
        return "error: no shader text\n";
    if (!function || !function[0])
        return "error X3501: no entry point given\n";
    // Written before the text is looked at, so it may be set although an error is returned.
    if (token)
        *token = versionToken(profile);

    const std::string text = withoutComments(std::string_view(source, length));
    bool entryFound = false;
    u32 nextRegister = 0;
    std::string statement;
    // `depth` counts the braces of bodies and structures, `initialBraces` those of an initial
    // value. They are kept apart because text is collected only while `depth` is 0.
    int depth = 0;
    int parens = 0;
    int initialBraces = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The braces of an initial value belong to the declaration.
        if (depth == 0 && (c == '{' || (c == '}' && initialBraces > 0))
            && statement.find('=') != std::string::npos) {
            // In "float4 a = {1, 2, 3, 4};" the '=' has been collected before the brace, so the
            // braces stay in the statement and the ';' after them ends it.
            initialBraces += c == '{' ? 1 : -1;
            statement += c;
            continue;
        }
        if (c == '{') {
            if (depth == 0) {
                // A function body or a structure: the words before it name it.
                const std::vector<std::string> w = words(statement.substr(0, statement.find('(')));
                // For "float4 main(float2 uv : TEXCOORD0) : COLOR {" the words before the
                // parenthesis are "float4" and "main", and the last one is the function's name. A
                // structure has no parenthesis and can't match.
                if (statement.find('(') != std::string::npos && !w.empty() && w.back() == function)
                    entryFound = true;
                statement.clear();
            }
            ++depth;
            continue;
        }
        if (c == '}') {
            // A closing brace without an opening one is passed over, so the depth stays at zero or
            // above.
            if (depth > 0)
                --depth;
            continue;
        }
        // Text inside bodies is dropped, so local variables and structure members never become
        // uniforms.
        if (depth > 0)
            continue;
        if (c == '(')
            ++parens;
        if (c == ')')
            --parens;
        if (c == ';' && parens <= 0) {
            // Declarations, not prototypes: a semantic or register binding
            // after ':' may have brackets of its own.
            const std::string head = statement.substr(0, statement.find(':'));
            // "float4 f(float x);" has a parenthesis and no '=', so it is skipped as a prototype.
            // "float4 a = float4(1, 0, 0, 1);" has both and is read.
            if (head.find('(') == std::string::npos || head.find('=') != std::string::npos)
                readUniform(statement, uniforms, nextRegister);
            statement.clear();
            // A closing parenthesis too many would otherwise lower the count for the statements
            // that follow.
            parens = 0;
            continue;
        }
        statement += c;
    }
    if (depth != 0)
        return "error X3000: unbalanced braces\n";
    // Can be decided only at the end, since the entry function may stand anywhere. The uniforms
    // collected on the way are dropped with the error.
    if (!entryFound) {
        uniforms.clear();
        return std::string("error X3501: '") + function + "': entrypoint not found\n";
    }
    return "";
}

} // namespace standin
} // namespace d3dx9
} // namespace ulx
