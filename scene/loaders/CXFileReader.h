#pragma once
// The reading layer of the X loader: the whole file in memory, its 16-byte
// header, and one set of token, number, string and separator reads that
// behave alike on the text form and on the uncompressed binary form. Every
// read stops at the end of the data: a token there is empty and a number 0.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/ulxString.h"
#include "video/SColor.h"

#include <memory>

namespace ulx::io {
class IReadFile;
}

namespace ulx::scene {

class CXFileReader
{
public:
    // Loads the file and checks its header; false with the header's message.
    bool readFileHeader(io::IReadFile* file);
    // Frees the file block and clears every counter.
    void reset();

    bool isBinary() const { return Binary; }
    bool atEnd() const { return Pos >= End; }
    u64 bytesLeft() const { return Pos < End ? static_cast<u64>(End - Pos) : 0; }
    s32 line() const { return Line; }
    // The directory part of the file's name, with its separator, or empty.
    const core::stringc& fileDirectory() const { return FileDirectory; }

    core::stringc nextToken();
    u32 readInteger();
    f32 readReal();
    bool readQuotedString(core::stringc& out);
    bool expectSemicolon();
    bool expectTwoSemicolons();
    bool expectSemicolonOrBrace(bool& brace);
    // An optional name, then "{"; a name is taken only when asked for.
    bool readObjectHead(core::stringc* name = nullptr);
    bool skipUnknownObject();
    bool readColourRGB(video::SColor& out);
    bool readColourRGBA(video::SColor& out);
    bool readMatrix(core::matrix4& out);
    // Text form: steps over one ';' at the read position.
    void skipSemicolonAt();
    // Text form: one character back, as after a token that was not wanted.
    void stepBack();

    // The two-message report of a parse error: the text, then the line.
    void reportError(const char* text) const;

    // The directory (with its trailing separator) or the file part of a path;
    // the separator is the later of the last '/' and the last '\'.
    static core::stringc splitPath(const core::stringc& path, bool wantDirectory);

private:
    void skipWhitespace();
    void skipToNumber();
    void skipToLineEnd();
    bool atComment() const;
    u16 readBinaryWord();
    u32 readBinaryDword();
    // Binary: true when n bytes are left; otherwise the position goes to the
    // end, so the data reads as finished.
    bool haveBytes(u64 n);
    void skipBytes(u64 n);

    std::unique_ptr<char[]> Block;
    const char* Pos = nullptr;
    const char* End = nullptr;
    s32 MajorVersion = 0;
    s32 MinorVersion = 0;
    bool Binary = false;
    u32 ListCounter = 0;
    u8 FloatSize = 0;
    s32 Line = 0;
    core::stringc FileDirectory;
};

} // namespace ulx::scene
