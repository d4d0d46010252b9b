/*
 * Holds an X file in memory and hands it out piece by piece to a parser that asks for tokens,
 * numbers, strings and separators in the order it expects them. readFileHeader has to succeed
 * first, since it sets the position, the end, the form and the float width that the later reads
 * rely on. The reads share one position and move it forward; stepBack alone moves it back. In the
 * binary form numbers may come in counted lists, so ListCounter carries the rest of a list from
 * one number read to the next, and the separator checks succeed without reading.
 */
#include "scene/loaders/CXFileReader.h"

#include "foundation/core/parseFloat.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"

#include <cfloat>
#include <cstring>

namespace ulx::scene {

namespace {

bool isWhite(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// A plus sign is no start, so skipToNumber passes over it and "+5" reads as 5.
bool isNumberStart(char c)
{
    return c == '-' || c == '.' || (c >= '0' && c <= '9');
}

} // namespace

// Pos is set only once the whole header has passed, so after a failure nextToken gives an empty
// token and readInteger and readReal give 0. A header of "xof 0302txt 0032" has "03" as its major
// and "02" as its minor version, is text, and sets FloatSize to 4.
bool CXFileReader::readFileHeader(io::IReadFile* file)
{
    reset();
    const s32 size = file->size();
    // Checked before the allocation, so a negative size is turned away here too, and the header
    // comparisons below stay inside the block.
    if (size < 16) {
        os::logMessage("X File is too small.", ELL_WARNING);
        return false;
    }
    // One more byte, always 0, so that the number parses stop at the block's
    // end without a bound of their own.
    Block.reset(new char[static_cast<size_t>(size) + 1]);
    Block[size] = 0;
    if (file->read(Block.get(), size) != size) {
        os::logMessage("Could not read from x file.", ELL_WARNING);
        return false;
    }
    End = Block.get() + size;
    Line = 1;
    const char* h = Block.get();
    if (std::memcmp(h, "xof ", 4) != 0) {
        os::logMessage("Not an x file, wrong header.", ELL_WARNING);
        return false;
    }
    char digits[3] = {h[4], h[5], 0};
    core::parseInt(digits, MajorVersion);
    digits[0] = h[6];
    digits[1] = h[7];
    core::parseInt(digits, MinorVersion);
    if (std::memcmp(h + 8, "txt ", 4) == 0) {
        Binary = false;
    } else if (std::memcmp(h + 8, "bin ", 4) == 0) {
        Binary = true;
    } else {
        os::logMessage("Only uncompressed x files currently supported.", ELL_WARNING);
        return false;
    }
    ListCounter = 0;
    if (std::memcmp(h + 12, "0032", 4) == 0) {
        FloatSize = 4;
    } else if (std::memcmp(h + 12, "0064", 4) == 0) {
        FloatSize = 8;
    } else {
        os::logMessage("Float size not supported.", ELL_WARNING);
        return false;
    }
    // Binary data starts right after the 16 header bytes. In the text form the rest of the header
    // line is dropped first.
    Pos = h + 16;
    if (!Binary)
        skipToLineEnd();
    FileDirectory = splitPath(core::stringc(file->fileName()), true);
    return true;
}

void CXFileReader::reset()
{
    Block.reset();
    Pos = End = nullptr;
    MajorVersion = MinorVersion = 0;
    Binary = false;
    ListCounter = 0;
    FloatSize = 0;
    Line = 0;
    FileDirectory = "";
}

// Lines are counted in the text form only; for a binary file the number stays at 1.
void CXFileReader::reportError(const char* text) const
{
    os::logMessage(text, ELL_WARNING);
    os::logMessageWithHint("Line", core::stringc::fromUnsigned(static_cast<u32>(Line)).c_str(), ELL_ERROR);
}

// "models/hero\tiny.x" splits into "models/hero\" and "tiny.x". Without a separator the directory
// is empty and the file part is the whole path.
core::stringc CXFileReader::splitPath(const core::stringc& path, const bool wantDirectory)
{
    const char* text = path.c_str();
    const u32 length = path.length();
    s64 separator = -1;
    for (u32 i = 0; i < length; ++i)
        if (text[i] == '/' || text[i] == '\\')
            separator = i;
    if (separator < 0)
        return wantDirectory ? core::stringc() : path;
    const u32 cut = static_cast<u32>(separator) + 1;
    return wantDirectory ? core::stringc::fromTextAndLength(text, cut)
                         : core::stringc::fromTextAndLength(text + cut, length - cut);
}

// ---- text form ---------------------------------------------------------------

bool CXFileReader::atComment() const
{
    return Pos < End && (*Pos == '#' || (*Pos == '/' && Pos + 1 < End && Pos[1] == '/'));
}

void CXFileReader::skipToLineEnd()
{
    while (Pos < End) {
        const char c = *Pos++;
        if (c == '\n' || c == '\r') {
            ++Line;
            return;
        }
    }
}

void CXFileReader::skipWhitespace()
{
    // Loops because a comment may be followed by more blanks and another comment.
    for (;;) {
        while (Pos < End && isWhite(*Pos)) {
            if (*Pos == '\n')
                ++Line;
            ++Pos;
        }
        if (!atComment())
            return;
        skipToLineEnd();
    }
}

// Commas and semicolons between numbers are passed over here, so number lists need no separator
// checks. Words and braces are passed over as well, so call this only where a number is due.
void CXFileReader::skipToNumber()
{
    while (Pos < End && !isNumberStart(*Pos)) {
        if (atComment())
            skipToLineEnd();
        else
            ++Pos;
    }
}

void CXFileReader::skipSemicolonAt()
{
    if (!Binary && Pos < End && *Pos == ';')
        ++Pos;
}

// Undoes a token of one character, such as "}". A longer token would be put back only in part.
void CXFileReader::stepBack()
{
    if (!Binary && Pos && Pos > Block.get())
        --Pos;
}

// ---- binary form -------------------------------------------------------------

bool CXFileReader::haveBytes(const u64 n)
{
    // Compares with the bytes left instead of moving the pointer first, so a huge n from the file
    // cannot carry Pos past the block.
    if (static_cast<u64>(End - Pos) >= n)
        return true;
    Pos = End;
    return false;
}

void CXFileReader::skipBytes(const u64 n)
{
    if (haveBytes(n))
        Pos += n;
}

u16 CXFileReader::readBinaryWord()
{
    if (!haveBytes(2))
        return 0;
    // Put together byte by byte, low byte first, so neither the host's byte order nor alignment
    // matters: the bytes 0A 00 give 10, which nextToken turns into "{".
    const auto* p = reinterpret_cast<const u8*>(Pos);
    Pos += 2;
    return static_cast<u16>(p[0] | (p[1] << 8));
}

u32 CXFileReader::readBinaryDword()
{
    if (!haveBytes(4))
        return 0;
    const auto* p = reinterpret_cast<const u8*>(Pos);
    Pos += 4;
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

// ---- both forms --------------------------------------------------------------

core::stringc CXFileReader::nextToken()
{
    if (!Pos)
        return core::stringc();
    if (Binary) {
        if (End - Pos < 2) {
            Pos = End;
            return core::stringc();
        }
        const u16 code = readBinaryWord();
        switch (code) {
        case 1:
        case 2: {
            // A string has two more bytes after its characters.
            const u64 tail = code == 2 ? 2 : 0;
            const u32 n = readBinaryDword();
            // Summed in 64 bits: a length of 4294967295 plus 2 would wrap to 1 in 32 bits and pass
            // the check.
            if (!haveBytes(u64(n) + tail))
                return core::stringc();
            core::stringc text = core::stringc::fromTextAndLength(Pos, n);
            Pos += n + tail;
            return text;
        }
        // Number and guid data is stepped over and stands in the stream as a placeholder. The
        // placeholder must not be empty, because callers take an empty token for the end of the
        // data.
        case 3:
            skipBytes(4);
            return "<integer>";
        case 5:
            skipBytes(16);
            return "<guid>";
        case 6:
            skipBytes(u64(readBinaryDword()) * 4);
            return "<int_list>";
        case 7:
            skipBytes(u64(readBinaryDword()) * FloatSize);
            return "<flt_list>";
        case 10: return "{";
        case 11: return "}";
        case 12: return "(";
        case 13: return ")";
        case 14: return "[";
        case 15: return "]";
        case 16: return "<";
        case 17: return ">";
        case 18: return ".";
        case 19: return ",";
        case 20: return ";";
        case 31: return "template";
        case 40: return "WORD";
        case 41: return "DWORD";
        case 42: return "FLOAT";
        case 43: return "DOUBLE";
        case 44: return "CHAR";
        case 45: return "UCHAR";
        case 46: return "SWORD";
        case 47: return "SDWORD";
        case 48: return "void";
        case 49: return "string";
        case 50: return "unicode";
        case 51: return "cstring";
        case 52: return "array";
        default: return core::stringc();
        }
    }

    skipWhitespace();
    if (Pos >= End)
        return core::stringc();
    const char* start = Pos;
    // Separators are tokens of their own even without blanks, so "Frame{" gives "Frame" and then
    // "{".
    if (*Pos == ';' || *Pos == ',' || *Pos == '{' || *Pos == '}') {
        ++Pos;
        return core::stringc::fromTextAndLength(start, 1);
    }
    // Takes at least one character, since the first is neither blank nor separator. A text token
    // is therefore empty only at the end of the data.
    while (Pos < End && !isWhite(*Pos) && *Pos != ';' && *Pos != ',' && *Pos != '{' && *Pos != '}')
        ++Pos;
    return core::stringc::fromTextAndLength(start, static_cast<u32>(Pos - start));
}

u32 CXFileReader::readInteger()
{
    if (!Pos)
        return 0;
    if (Binary) {
        // The list header is read only when no list is open. For a list of 3, the first call reads
        // the header and one value and leaves 2, and the next two calls read values alone. Under
        // another code a single value is expected.
        if (ListCounter == 0) {
            const u16 code = readBinaryWord();
            if (code == 6) {
                const u32 count = readBinaryDword();
                // The count comes from the file, so it is cut to what can still follow: 1000
                // integers with 40 bytes left become 10.
                const u32 room = static_cast<u32>((End - Pos) / 4);
                ListCounter = count < room ? count : room;
            } else {
                ListCounter = 1;
            }
        }
        // An empty list leaves the counter at 0, which must not wrap round to 4294967295.
        if (ListCounter > 0)
            --ListCounter;
        return readBinaryDword();
    }
    skipToNumber();
    if (Pos >= End)
        return 0;
    // Unsigned 32-bit, as DeclData's float bits need: digits beyond that
    // range saturate, a minus sign gives the two's complement.
    const char* p = Pos;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    u64 value = 0;
    while (p < End && *p >= '0' && *p <= '9') {
        value = value * 10 + static_cast<u64>(*p - '0');
        // Cut back after each digit, so the next step of the 64-bit sum cannot overflow:
        // "4294967300" gives 4294967295.
        if (value > 0xFFFFFFFFu)
            value = 0xFFFFFFFFu;
        ++p;
    }
    // A lone sign or dot is no number: step over it, so that every read moves.
    Pos = p > Pos ? p : Pos + 1;
    return negative ? 0u - static_cast<u32>(value) : static_cast<u32>(value);
}

f32 CXFileReader::readReal()
{
    if (!Pos)
        return 0.0f;
    if (Binary) {
        if (ListCounter == 0) {
            const u16 code = readBinaryWord();
            if (code == 7) {
                const u32 count = readBinaryDword();
                const u32 room = static_cast<u32>((End - Pos) / FloatSize);
                ListCounter = count < room ? count : room;
            } else {
                ListCounter = 1;
            }
        }
        if (ListCounter > 0)
            --ListCounter;
        if (FloatSize == 8) {
            if (!haveBytes(8))
                return 0.0f;
            f64 value;
            std::memcpy(&value, Pos, 8);
            Pos += 8;
            // Converting a double beyond the float range is undefined, so 1e300 becomes FLT_MAX. A
            // NaN fails both comparisons and stays a NaN.
            if (value > FLT_MAX)
                return FLT_MAX;
            if (value < -FLT_MAX)
                return -FLT_MAX;
            return static_cast<f32>(value);
        }
        const u32 bits = readBinaryDword();
        f32 value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    skipToNumber();
    if (Pos >= End)
        return 0.0f;
    f32 value = 0.0f;
    const char* after = core::parseFloat(Pos, value);
    // Moves on by at least one character even when nothing was parsed, and not past End, so loops
    // that read until atEnd do finish.
    Pos = after > Pos ? (after < End ? after : End) : Pos + 1;
    return value;
}

// The text form wants the semicolon directly after the closing quote, as in "Root"; and takes it
// along. The string is already stored when that last check fails, so use it only on true.
bool CXFileReader::readQuotedString(core::stringc& out)
{
    if (Binary) {
        out = nextToken();
        return true;
    }
    skipWhitespace();
    if (Pos >= End || *Pos != '"')
        return false;
    const char* start = ++Pos;
    while (Pos < End && *Pos != '"')
        ++Pos;
    if (Pos >= End)
        return false;
    out = core::stringc::fromTextAndLength(start, static_cast<u32>(Pos - start));
    ++Pos;
    if (Pos >= End || *Pos != ';')
        return false;
    ++Pos;
    return true;
}

bool CXFileReader::expectSemicolon()
{
    return Binary || nextToken() == ";";
}

bool CXFileReader::expectTwoSemicolons()
{
    if (Binary)
        return true;
    return nextToken() == ";" && nextToken() == ";";
}

// When brace comes back true, the object's closing brace is already consumed and the caller must
// not look for it again.
bool CXFileReader::expectSemicolonOrBrace(bool& brace)
{
    brace = false;
    if (Binary)
        return true;
    const core::stringc token = nextToken();
    if (token == ";")
        return true;
    if (token == "}") {
        brace = true;
        return true;
    }
    return false;
}

// For "Root {" the name becomes "Root"; for a bare "{" the caller's string stays as it was.
bool CXFileReader::readObjectHead(core::stringc* name)
{
    const core::stringc token = nextToken();
    if (token == "{")
        return true;
    if (name)
        *name = token;
    return nextToken() == "{";
}

// Passes over an optional name up to the first brace, then counts braces: "a { b { } }" goes
// through depths 1, 2, 1 and 0. False means that the data ended first.
bool CXFileReader::skipUnknownObject()
{
    for (;;) {
        const core::stringc token = nextToken();
        if (token.empty())
            return false;
        if (token == "{")
            break;
    }
    u32 depth = 1;
    while (depth > 0) {
        const core::stringc token = nextToken();
        if (token.empty())
            return false;
        if (token == "{")
            ++depth;
        else if (token == "}")
            --depth;
    }
    return true;
}

bool CXFileReader::readColourRGB(video::SColor& out)
{
    const f32 r = readReal();
    const f32 g = readReal();
    const f32 b = readReal();
    out = video::SColorf(r, g, b, 1.0f).toColor();
    return expectSemicolon();
}

bool CXFileReader::readColourRGBA(video::SColor& out)
{
    const f32 r = readReal();
    const f32 g = readReal();
    const f32 b = readReal();
    const f32 a = readReal();
    out = video::SColorf(r, g, b, a).toColor();
    return expectSemicolon();
}

bool CXFileReader::readMatrix(core::matrix4& out)
{
    for (u32 i = 0; i < 16; ++i)
        out.M[i] = readReal();
    // The elements are written directly, so the flag has to be cleared by hand or the matrix could
    // still be taken for the identity.
    out.knownIdentity = false;
    return expectSemicolon();
}

} // namespace ulx::scene
