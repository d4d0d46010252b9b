#pragma once
// Reading Quake 3 shader scripts and entity text, and the value parsers the
// level mesh and the shader node apply to stage variables. Values come from
// files: every parser stays inside its string and gives its default for
// what it does not understand.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "scene/IQ3Shader.h"

#include <functional>

namespace ulx::io {
class IFileSystem;
}
namespace ulx::video {
class ITexture;
class IVideoDriver;
}

namespace ulx::scene::quake3 {

// ---- script text -------------------------------------------------------

enum ETokenKind : s32 {
    Q3T_UNRESOLVED = 0,
    Q3T_END = 1,
    Q3T_LIST_START = 2,
    Q3T_LIST_END = 3,
    Q3T_QUOTED = 4,
    Q3T_WORD = 5,
    Q3T_LINE_END = 6,
    Q3T_COMMENT = 7,
    Q3T_DIVISION = 8
};

// Blank, tab and carriage return are white space; a line feed is a token.
// A word ends only at white space, so running out of text inside a word or
// a quote gives the end of text.
class CScriptTokenizer
{
public:
    CScriptTokenizer(const char* text, u32 size) : Text(text), Size(text ? size : 0) {}
    ETokenKind next();
    const core::stringc& token() const { return Token; }

private:
    const char* Text;
    u32 Size;
    u32 Index = 0;
    core::stringc Token;
};

// Parses the text into group lists and hands each top-level block, when its
// outer brace closes, to the callback (which adds a reference to keep it).
// An unfinished block is dropped.
using GroupListReceiver = std::function<void(SVarGroupList*)>;
void parseScript(const char* text, u32 size, const GroupListReceiver& receiver);

// ---- value parsers -----------------------------------------------------

// The keyword tables, for the parsers and the shader node.
enum EKeywordTable : s32 {
    Q3K_CULL_OFF = 0,
    Q3K_DEPTH_TEST,
    Q3K_BLEND,
    Q3K_WAVE,
    Q3K_STAGE_FUNCTION,
    Q3K_STAGE_KEYWORD,
    Q3K_IMAGE_EXTENSION
};

// The index of the first word of the table that the value holds at the
// position (followed by its end or a blank); the position then moves one
// past the word, or to the end. -2 and the position unchanged when none
// does.
s32 matchKeyword(EKeywordTable table, const core::stringc& value, u32& position);

// False only for a value that begins with "none" or "disable".
bool isCullingEnabled(const core::stringc& value);
// 2 (equal) for a value beginning with "lequal" or "equal", else 1.
u32 parseDepthTest(const core::stringc& value);

struct SBlendState
{
    s32 type = 0;
    s32 modulate = 4;
    f32 param = 0.0f;
    bool isTransparent = false;
};
// "blendfunc" first, then "alphafunc" into the same state.
void parseBlendState(const core::stringc& value, SBlendState& state);

struct SWaveForm
{
    s32 keyword = 0;
    s32 function = 0;
    s32 wave = 0;
    s32 tcgen = 8;
    f32 base = 0.0f;
    f32 amplitude = 1.0f;
    f32 phase = 0.0f;
    f32 frequency = 1.0f;
    f32 spread = 1.0f;

    // amplitude × wave((phase + t) × frequency) + base, t in seconds.
    f32 evaluate(f32 t) const;
};
void parseWaveForm(const core::stringc& value, SWaveForm& form, u32& position);
// One number at the position; the position moves one past it. 0 at or past
// the end.
f32 parseNextFloat(const core::stringc& value, u32& position);

// ---- names and textures ------------------------------------------------

core::stringc stripExtension(const core::stringc& name);
// The words between single blanks from the position, at most `maximum`
// (0: no limit); an empty text gives one empty word.
void splitWords(core::array<core::stringc>& out, u32 maximum, const core::stringc& text, u32& position);
// One entry per word of the list: the driver's texture of the word as .jpg,
// else as .tga, each tried plainly and then under the level's folder; null
// when none loads.
void loadTextureList(const core::stringc& basePath, core::array<video::ITexture*>& textures,
                     const core::stringc& list, u32 position, io::IFileSystem* fileSystem,
                     video::IVideoDriver* driver);

} // namespace ulx::scene::quake3
