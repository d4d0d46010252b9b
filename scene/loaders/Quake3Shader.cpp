/*
 * Turns shader script and entity text into groups of name and content pairs, then interprets the
 * content strings. parseScript pulls tokens from CScriptTokenizer until the end token and hands
 * each finished top-level block to the receiver. It lower-cases names and contents and joins
 * content words with single blanks, the form that matchKeyword and splitWords expect. The value
 * parsers share a position that each call moves past what it read, so they must be called in the
 * order the words stand. Keyword results are table indices, which ties the order of the word
 * tables to the code that tests them.
 */
#include "scene/loaders/Quake3Shader.h"

#include "foundation/core/parseFloat.h"
#include "foundation/io/IFileSystem.h"
#include "video/IVideoDriver.h"

#include <cmath>
#include <iterator>
#include <string>

namespace ulx::scene::quake3 {

namespace {

// A line feed is left out on purpose: next() must return it as its own token, because parseScript
// stores a pending line only on Q3T_LINE_END.
bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

struct SKeywordTable
{
    const char* const* Words;
    // How many words matchKeyword tries, counted from the start; it may be less than the array
    // holds.
    u32 Searched;
};

constexpr const char* cullOffWords[] = {"none", "disable"};
constexpr const char* depthWords[] = {"lequal", "equal"};
// The order is fixed: parseBlendState compares the indices with its own constants and also packs
// them into a number, so a new word may only go at the end.
constexpr const char* blendWords[] = {"gl_zero",
                                      "gl_one",
                                      "gl_dst_color",
                                      "gl_one_minus_dst_color",
                                      "gl_src_color",
                                      "gl_one_minus_src_color",
                                      "gl_src_alpha",
                                      "gl_one_minus_src_alpha",
                                      "gl_dst_alpha",
                                      "gl_one_minus_dst_alpha",
                                      "gl_src_alpha_sat",
                                      "add",
                                      "filter",
                                      "blend",
                                      "ge128",
                                      "gt0"};
// The index becomes SWaveForm::wave and selects the case in evaluate(), so both must keep the same
// order.
constexpr const char* waveWords[] = {"sin", "cos", "square", "triangle", "sawtooth", "inversesawtooth"};
// "autosprite2" stands last and is never searched: "autosprite" does not
// match it either, so it selects nothing.
constexpr const char* stageFunctionWords[] = {"scroll",   "scale",    "rotate",      "stretch",   "turb",
                                              "wave",     "identity", "vertex",      "texture",   "lightmap",
                                              "environment", "$lightmap", "bulge", "autosprite", "autosprite2"};
constexpr const char* stageKeywordWords[] = {"tcmod", "deformvertexes", "rgbgen", "tcgen", "map"};
// The order is the order of trial in loadTextureList.
constexpr const char* imageExtensionWords[] = {".jpg", ".tga"};

SKeywordTable table(EKeywordTable which)
{
    switch (which) {
    case Q3K_CULL_OFF: return {cullOffWords, u32(std::size(cullOffWords))};
    case Q3K_DEPTH_TEST: return {depthWords, u32(std::size(depthWords))};
    case Q3K_BLEND: return {blendWords, u32(std::size(blendWords))};
    case Q3K_WAVE: return {waveWords, u32(std::size(waveWords))};
    case Q3K_STAGE_FUNCTION: return {stageFunctionWords, u32(std::size(stageFunctionWords)) - 1};
    case Q3K_STAGE_KEYWORD: return {stageKeywordWords, u32(std::size(stageKeywordWords))};
    case Q3K_IMAGE_EXTENSION: return {imageExtensionWords, u32(std::size(imageExtensionWords))};
    }
    // A value outside the enumeration gives an empty table, in which matchKeyword finds nothing
    // and returns -2.
    return {nullptr, 0};
}

} // namespace

// ---- tokenizer ---------------------------------------------------------

ETokenKind CScriptTokenizer::next()
{
    Token = core::stringc();
    while (Index < Size && isWhiteSpace(Text[Index]))
        ++Index;
    if (Index >= Size)
        return Q3T_END;

    u32 wordStart = Index;
    const char c = Text[Index++];
    switch (c) {
    case 0: return Q3T_END;
    case '\n': return Q3T_LINE_END;
    case '{': return Q3T_LIST_START;
    case '}': return Q3T_LIST_END;
    case '"': {
        const u32 start = Index;
        while (Index < Size && Text[Index] != '"')
            ++Index;
        if (Index >= Size)
            return Q3T_END;
        // The token excludes both quotes and may hold blanks or line feeds; the closing quote is
        // stepped over below.
        Token = core::stringc::fromTextAndLength(Text + start, Index - start);
        ++Index;
        return Q3T_QUOTED;
    }
    case '/': {
        if (Index >= Size)
            return Q3T_END;
        const char d = Text[Index++];
        if (isWhiteSpace(d))
            return Q3T_DIVISION;
        if (d == '/') {
            while (Index < Size && Text[Index] != '\n')
                ++Index;
            if (Index >= Size)
                return Q3T_END;
            // The line feed goes with the comment, so no Q3T_LINE_END follows for that line.
            ++Index;
            return Q3T_COMMENT;
        }
        // The character after the slash starts the word; the slash is lost.
        wordStart = Index - 1;
        break;
    }
    default: break;
    }

    // A word runs to the next white space, which it consumes. Running out
    // of text first loses the word; a zero byte ends the text.
    while (Index < Size && !isWhiteSpace(Text[Index]) && Text[Index] != 0)
        ++Index;
    // The last test covers a slash followed by a zero byte: the index already stands behind that
    // byte, so the scan above cannot stop at it.
    if (Index >= Size || Text[Index] == 0 || (wordStart < Index && Text[wordStart] == 0))
        return Q3T_END;
    Token = core::stringc::fromTextAndLength(Text + wordStart, Index - wordStart);
    ++Index;
    return Q3T_WORD;
}

// ---- parser ------------------------------------------------------------

void parseScript(const char* text, u32 size, const GroupListReceiver& receiver)
{
    CScriptTokenizer tokenizer(text, size);
    auto* list = new SVarGroupList();
    // Group 0 takes the lines outside any brace, such as the name before a block. The outer brace
    // opens group 1 and inner braces open group 2 and up, so a name, a block and one stage inside
    // it give three groups.
    list->VariableGroup.append(SVarGroup());
    u32 active = 0;
    u32 previous = 0;
    // The pending line grows word by word; std::string keeps that linear.
    std::string name;
    std::string content;
    const auto clearPending = [&] {
        name.clear();
        content.clear();
    };

    for (ETokenKind kind = tokenizer.next(); kind != Q3T_END; kind = tokenizer.next()) {
        switch (kind) {
        case Q3T_LIST_START:
            list->VariableGroup.append(SVarGroup());
            previous = active;
            active = list->VariableGroup.size() - 1;
            // Words on the same line before a brace are dropped, since only a line end stores
            // them.
            clearPending();
            break;
        case Q3T_LIST_END:
            // Group 1 is the outer block of the list, so its closing brace completes the list. A
            // fresh list with an empty group 0 then starts the next block.
            if (active == 1) {
                if (receiver)
                    receiver(list);
                // Gives up this function's own reference; the list lives on only if the receiver
                // took one.
                list->releaseReference();
                list = new SVarGroupList();
                list->VariableGroup.append(SVarGroup());
                previous = 0;
            }
            // Only one level back is remembered.
            active = previous;
            clearPending();
            break;
        case Q3T_LINE_END:
            // Blank lines, and lines whose words a brace has dropped, store nothing.
            if (!name.empty()) {
                SVariable variable;
                variable.name = name.c_str();
                variable.content = core::stringc::fromTextAndLength(content.data(), u32(content.size()));
                list->VariableGroup[active].Variable.append(variable);
                clearPending();
            }
            break;
        case Q3T_QUOTED:
        case Q3T_WORD: {
            const core::stringc& token = tokenizer.token();
            // The first token of a line is the name and the rest is content, quoted or not: "tcMod
            // scroll 1 0" gives the name "tcmod" and the content "scroll 1 0".
            if (name.empty()) {
                for (u32 i = 0; i < token.length(); ++i)
                    name += lowerAscii(token[i]);
                content.clear();
            } else {
                if (!content.empty())
                    content += ' ';
                for (u32 i = 0; i < token.length(); ++i)
                    content += lowerAscii(token[i]);
            }
            break;
        }
        default: break;
        }
    }
    // Drops the list still being filled, with any block that was never closed.
    list->releaseReference();
}

// ---- value parsers -----------------------------------------------------

s32 matchKeyword(EKeywordTable which, const core::stringc& value, u32& position)
{
    // With "gl_one gl_zero" in the blend table, the first call returns 1 and moves the position
    // from 0 to 7; the second returns 0 and moves it to the end, 14. A third call would return -2.
    const SKeywordTable words = table(which);
    const u32 length = value.length();
    if (position >= length)
        return -2;
    for (u32 i = 0; i < words.Searched; ++i) {
        const char* word = words.Words[i];
        u32 n = 0;
        while (word[n] && position + n < length && value[position + n] == word[n])
            ++n;
        if (word[n] != 0)
            continue;
        // Only whole words count, so "gl_src_alpha_sat" is not taken for "gl_src_alpha", which
        // stands earlier in the table.
        if (position + n < length && value[position + n] != ' ')
            continue;
        // One past the word, but never past the end of the value.
        position = position + n < length ? position + n + 1 : length;
        return static_cast<s32>(i);
    }
    return -2;
}

bool isCullingEnabled(const core::stringc& value)
{
    u32 position = 0;
    return value.empty() || matchKeyword(Q3K_CULL_OFF, value, position) < 0;
}

u32 parseDepthTest(const core::stringc& value)
{
    u32 position = 0;
    // Both words of the table give the same answer, so only whether one matched matters.
    return !value.empty() && matchKeyword(Q3K_DEPTH_TEST, value, position) >= 0 ? 2 : 1;
}

void parseBlendState(const core::stringc& value, SBlendState& state)
{
    // An empty or unknown value leaves the state as it was, so an earlier call's result survives.
    if (value.empty())
        return;
    u32 position = 0;
    const s32 i = matchKeyword(Q3K_BLEND, value, position);
    if (i < 0)
        return;
    // A missing second word gives -2, which equals none of the constants; the one-word forms are
    // therefore decided by the first index alone.
    const s32 j = matchKeyword(Q3K_BLEND, value, position);

    enum : s32 { GL_ZERO = 0, GL_ONE = 1, GL_SRC_COLOR = 4, GL_SRC_ALPHA = 6, GL_ONE_MINUS_SRC_ALPHA = 7,
                 ADD = 11, FILTER = 12, BLEND = 13, GE128 = 14, GT0 = 15 };
    if (i == GL_ONE && j == GL_ZERO) {
        state.type = 0;
        state.isTransparent = false;
    } else if ((i == GL_ONE && j == GL_ONE) || i == ADD) {
        state.type = 12;
        state.isTransparent = true;
    } else if ((i == GL_SRC_ALPHA && j == GL_ONE_MINUS_SRC_ALPHA) || i == BLEND) {
        state.param = 1.0f / 255.0f;
        state.type = 13;
        state.isTransparent = true;
    } else if (i == FILTER) {
        // The packed form used in the last branch, with 4 as modulate, 2 (gl_dst_color) and 0
        // (gl_zero): 4 x 65536 + 2 x 256 + 0 = 262656.
        state.param = 262656.0f;
        state.type = 23;
        state.isTransparent = false;
    } else if (i == GE128) {
        state.param = 0.5f;
        state.type = 14;
        state.isTransparent = true;
    } else if (i == GT0) {
        state.param = 1.0f / 255.0f;
        state.type = 14;
        state.isTransparent = true;
    } else {
        // The source and destination factors packed for the one-texture
        // blend; an unknown second word (-2) leaves the packed value -2.
        const u32 packed = (static_cast<u32>(state.modulate) << 16) | (static_cast<u32>(i) << 8) | static_cast<u32>(j);
        // Going through a signed integer keeps -2 negative. The valid codes are small enough for a
        // float to hold exactly with the default modulate: 4, 2 and 4 give 262660.
        state.param = static_cast<f32>(static_cast<s32>(packed));
        state.type = 23;
        state.isTransparent = !(i == GL_SRC_COLOR && j == GL_ZERO);
    }
}

f32 parseNextFloat(const core::stringc& value, u32& position)
{
    const u32 length = value.length();
    if (position >= length)
        return 0.0f;
    const char* start = value.c_str() + position;
    f32 number = 0.0f;
    const char* end = core::parseFloat(start, number);
    const u32 used = end ? static_cast<u32>(end - start) : 0;
    // Steps over the number and the blank behind it, held at the end of the text. In "0.5 2" the
    // position goes from 0 to 4 and then to 5. It moves by at least one even when nothing was
    // read, so repeated calls reach the end.
    position = position + used + 1 > length ? length : position + used + 1;
    return number;
}

void parseWaveForm(const core::stringc& value, SWaveForm& form, u32& position)
{
    if (value.empty())
        return;
    const s32 wave = matchKeyword(Q3K_WAVE, value, position);
    // An unknown wave name falls back to 0, the sine.
    form.wave = wave >= 0 ? wave : 0;
    // The four numbers must be read in this order, as each call starts where the last one stopped.
    // Numbers missing at the end become 0 rather than keeping the defaults of SWaveForm.
    form.base = parseNextFloat(value, position);
    form.amplitude = parseNextFloat(value, position);
    form.phase = parseNextFloat(value, position);
    form.frequency = parseNextFloat(value, position);
}

f32 SWaveForm::evaluate(f32 t) const
{
    constexpr f32 twoPi = 6.2831853f;
    const f32 x = (phase + t) * frequency;
    // The place within the current period. Using floor keeps it from going negative: x = -0.25
    // gives 0.75.
    const f32 f = x - std::floor(x);
    f32 v = 0.0f;
    switch (wave) {
    case 0: v = std::sin(twoPi * f); break;
    case 1: v = std::cos(twoPi * f); break;
    case 2: v = f < 0.5f ? 1.0f : -1.0f; break;
    case 3: v = f < 0.5f ? 2.0f * f - 1.0f : 2.0f - 2.0f * f; break;
    // The sawtooth forms run between 0 and 1, while sine, cosine and square swing between -1 and
    // 1. With base 1, amplitude 2, phase 0 and frequency 0.5, a sawtooth at t = 3 has x = 1.5, f =
    // 0.5 and the result 2.
    case 4: v = f; break;
    case 5: v = 1.0f - f; break;
    default: v = 0.0f; break;
    }
    return amplitude * v + base;
}

// ---- names and textures ------------------------------------------------

core::stringc stripExtension(const core::stringc& name)
{
    // Searches from the end, so only the last dot cuts: "a.b.tga" gives "a.b". The test before the
    // decrement lets the unsigned index stop at 0 and skips an empty name.
    for (u32 i = name.length(); i-- > 0;)
        if (name[i] == '.')
            return name.substring(0, static_cast<s32>(i));
    return name;
}

void splitWords(core::array<core::stringc>& out, u32 maximum, const core::stringc& text, u32& position)
{
    out.clearAll();
    const u32 length = text.length();
    for (;;) {
        // Stopping here leaves the position at the start of the next word, so another call can go
        // on from it: "a b c" with a maximum of 2 stops at 4.
        if (maximum != 0 && out.size() >= maximum)
            break;
        const u32 start = position;
        while (position < length && text[position] != ' ')
            ++position;
        // Two blanks in a row, or one at the end, give an empty word: "a  b" becomes "a", "" and
        // "b".
        out.append(position > start ? text.substring(start, static_cast<s32>(position - start)) : core::stringc());
        if (position >= length)
            break;
        ++position;
    }
}

void loadTextureList(const core::stringc& basePath, core::array<video::ITexture*>& textures,
                     const core::stringc& list, u32 position, io::IFileSystem* fileSystem,
                     video::IVideoDriver* driver)
{
    core::stringc prefix = basePath;
    if (!prefix.empty()) {
        // A level path is cut back to the folder that holds maps: "q\maps\x.bsp" gives "q\". A
        // path without that part is used whole as the prefix.
        const s32 maps = prefix.findText("\\maps\\");
        if (maps >= 0)
            prefix = prefix.substring(0, maps) + core::stringc("\\");
    }

    textures.clearAll();
    core::array<core::stringc> words;
    splitWords(words, 0, list, position);
    for (const core::stringc& word : words) {
        video::ITexture* texture = nullptr;
        // With either pointer null nothing is tried, yet each word still gets its null entry.
        for (u32 e = 0; e < std::size(imageExtensionWords) && fileSystem && driver; ++e) {
            // The extension written in the script is replaced, so "wall.tga" is looked for as
            // "wall.jpg" first.
            const core::stringc candidate = stripExtension(word) + core::stringc(imageExtensionWords[e]);
            if (fileSystem->exists(candidate)) {
                texture = driver->findOrLoadTexture(candidate);
                if (texture)
                    break;
            } else if (!prefix.empty()) {
                const core::stringc prefixed = prefix + candidate;
                if (fileSystem->exists(prefixed)) {
                    texture = driver->findOrLoadTexture(prefixed);
                    if (texture)
                        break;
                }
            }
        }
        // Appended even when null, so that entry n belongs to word n of the list.
        textures.append(texture);
    }
}

} // namespace ulx::scene::quake3
