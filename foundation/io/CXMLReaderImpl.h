#pragma once
// The XML pull reader, one template for both character widths.
//
// The input is converted once, at construction, into a zero-terminated text
// of the reader's width; every scan below stops at the end of that text, so
// truncated or malformed input only yields fewer or odder nodes.

#include "foundation/core/parseFloat.h"
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "foundation/io/IFileReadCallBack.h"
#include "foundation/io/IUlxXMLReader.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

namespace ulx::io {

template <typename char_type, typename super_class>
class CXMLReaderImpl : public IUlxXMLReader<char_type, super_class>
{
public:
    using text_string = core::string<char_type>;

    struct SAttribute
    {
        text_string Name;
        text_string Value;
    };

    // Reads and converts the whole input; deletes the callback when asked to.
    // Without a callback the reader has no text and reads nothing.
    explicit CXMLReaderImpl(IFileReadCallBack* callback, bool deleteCallBack = true)
    {
        if (callback) {
            readInput(callback);
            if (deleteCallBack)
                delete callback;
        }
        createSpecialCharacterList();
        P = TextBegin;
    }

    ~CXMLReaderImpl() override { delete[] TextData; }

    bool read() override
    {
        if (!TextBegin || P >= TextEnd)
            return false;
        return parseCurrentNode();
    }

    EXMLNodeKind nodeType() const override { return CurrentNodeType; }

    s32 attributeCount() const override { return static_cast<s32>(AttributeCount); }

    const char_type* attributeName(s32 idx) const override
    {
        const SAttribute* attr = attributeByIndex(idx);
        return attr ? attr->Name.c_str() : nullptr;
    }

    const char_type* attributeValue(const char_type* name) const override
    {
        const SAttribute* attr = attributeByName(name);
        return attr ? attr->Value.c_str() : nullptr;
    }

    const char_type* attributeValue(s32 idx) const override
    {
        const SAttribute* attr = attributeByIndex(idx);
        return attr ? attr->Value.c_str() : nullptr;
    }

    const char_type* attributeValueSafe(const char_type* name) const override
    {
        const SAttribute* attr = attributeByName(name);
        return attr ? attr->Value.c_str() : EmptyString.c_str();
    }

    s32 attributeValueAsInt(s32 idx) const override { return truncateToInt(attributeValueAsFloat(idx)); }

    s32 attributeValueAsInt(const char_type* name) const override
    {
        return truncateToInt(attributeValueAsFloat(name));
    }

    f32 attributeValueAsFloat(s32 idx) const override { return toFloat(attributeValue(idx)); }

    f32 attributeValueAsFloat(const char_type* name) const override { return toFloat(attributeValue(name)); }

    const char_type* nodeName() const override { return NodeName.c_str(); }
    const char_type* nodeData() const override { return NodeName.c_str(); }
    bool isEmptyElement() const override { return IsEmptyElement; }
    ETextFormat sourceFormat() const override { return SourceFormat; }
    ETextFormat parserFormat() const override { return TargetFormat; }

private:
    static constexpr bool wide = sizeof(char_type) == 2;
    static_assert(sizeof(char_type) == 1 || sizeof(char_type) == 2, "8-bit or 16-bit readers only");

    static bool isWhiteSpace(char_type c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // A float far outside the int range must not reach the conversion.
    static s32 truncateToInt(f32 value)
    {
        if (!(value == value))
            return 0;
        if (value >= 2147483648.0f)
            return INT32_MAX;
        if (value <= -2147483648.0f)
            return INT32_MIN;
        return static_cast<s32>(value);
    }

    static f32 toFloat(const char_type* value)
    {
        if (!value)
            return 0.f;
        f32 result = 0.f;
        if constexpr (wide) {
            core::string<char> narrow;
            narrow.assignWideText(value); // keeps the low byte of each unit
            core::parseFloat(narrow.c_str(), result);
        } else {
            core::parseFloat(value, result);
        }
        return result;
    }

    const SAttribute* attributeByIndex(s32 idx) const
    {
        if (idx < 0 || static_cast<u32>(idx) >= AttributeCount)
            return nullptr;
        return &Attributes[static_cast<u32>(idx)];
    }

    const SAttribute* attributeByName(const char_type* name) const
    {
        if (!name)
            return nullptr;
        for (u32 i = 0; i < AttributeCount; ++i)
            if (Attributes[i].Name.equalsText(name))
                return &Attributes[i];
        return nullptr;
    }

    // The strings of the current node are refilled in place, so their
    // buffers are reused from node to node.
    static void prepare(text_string& target, u32 length)
    {
        target.assignText(nullptr); // keeps the buffer
        if (target.getCapacity() < length + 1)
            target.resizeBuffer(length + 1);
    }

    static void setRange(text_string& target, const char_type* begin, const char_type* end)
    {
        prepare(target, static_cast<u32>(end - begin));
        for (const char_type* p = begin; p != end; ++p)
            target.appendChar(*p);
    }

    void clearAttributes() { AttributeCount = 0; }

    // ---- Input --------------------------------------------------------------

    void readInput(IFileReadCallBack* callback)
    {
        const s32 size = callback->size();
        if (size < 0 || size > INT32_MAX - 4)
            return;
        u8* data = new (std::nothrow) u8[static_cast<u32>(size) + 4];
        if (!data)
            return;
        s32 got = callback->read(data, size);
        if (got > size)
            got = size;
        if (got <= 0) {
            delete[] data;
            return;
        }
        // Zeros after the data: a partial last unit reads as zero-padded.
        std::memset(data + got, 0, 4);
        convertInput(data, static_cast<u32>(got));
        delete[] data;
    }

    static u32 readUnit(const u8* p, u32 unitSize, bool bigEndian)
    {
        if (unitSize == 2)
            return bigEndian ? (u32(p[0]) << 8) | p[1] : (u32(p[1]) << 8) | p[0];
        return bigEndian ? (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3]
                         : (u32(p[3]) << 24) | (u32(p[2]) << 16) | (u32(p[1]) << 8) | p[0];
    }

    void convertInput(const u8* data, u32 size)
    {
        u32 markSize = 0;
        if (data[0] == 0x00 && data[1] == 0x00 && data[2] == 0xFE && data[3] == 0xFF) {
            SourceFormat = ETF_UTF32_BE;
            markSize = 4;
        } else if (data[0] == 0xFF && data[1] == 0xFE && data[2] == 0x00 && data[3] == 0x00) {
            SourceFormat = ETF_UTF32_LE;
            markSize = 4;
        } else if (data[0] == 0xFE && data[1] == 0xFF) {
            SourceFormat = ETF_UTF16_BE;
            markSize = 2;
        } else if (data[0] == 0xFF && data[1] == 0xFE) {
            SourceFormat = ETF_UTF16_LE;
            markSize = 2;
        } else if (data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
            SourceFormat = ETF_UTF8;
            markSize = 3;
        } else {
            SourceFormat = ETF_8BIT;
        }
        if (size <= markSize)
            return; // only a mark (or less): no text

        const u8* src = data + markSize;
        const u32 bytes = size - markSize;
        const u32 unitSize = (SourceFormat == ETF_UTF32_BE || SourceFormat == ETF_UTF32_LE) ? 4
                             : (SourceFormat == ETF_UTF16_BE || SourceFormat == ETF_UTF16_LE) ? 2
                                                                                                : 1;
        const bool bigEndian = SourceFormat == ETF_UTF16_BE || SourceFormat == ETF_UTF32_BE;
        // Units that hold at least one byte of data; the last may be padded.
        const u32 units = (bytes + unitSize - 1) / unitSize;

        TextData = new (std::nothrow) char_type[units + 1];
        if (!TextData)
            return;
        u32 n = 0;
        for (; n < units; ++n) {
            char_type c;
            if (unitSize == 1) {
                // 8-bit and UTF-8 text: the 16-bit reader sign-extends each
                // byte (no UTF-8 decoding), the 8-bit one keeps it.
                c = static_cast<char_type>(static_cast<signed char>(src[n]));
            } else {
                const u32 unit = readUnit(src + n * unitSize, unitSize, bigEndian);
                // 16-bit reader: low 16 bits; 8-bit reader: low byte.
                c = static_cast<char_type>(wide ? (unit & 0xFFFFu) : (unit & 0xFFu));
            }
            if (c == 0)
                break; // the text ends at its first zero character
            TextData[n] = c;
        }
        TextData[n] = 0;
        TextBegin = TextData;
        TextSize = n;
        TextEnd = TextBegin + n;
    }

    void createSpecialCharacterList()
    {
        // Replacement character followed by the entity's name part.
        static const char* const entries[] = {"&amp;", "<lt;", ">gt;", "\"quot;", "'apos;"};
        for (const char* e : entries) {
            text_string s;
            for (; *e; ++e)
                s.appendChar(static_cast<char_type>(*e));
            SpecialCharacters.append(s);
        }
    }

    // ---- Parsing ------------------------------------------------------------

    bool parseCurrentNode()
    {
        const char_type* start = P;
        while (P < TextEnd && *P != '<')
            ++P;
        if (P >= TextEnd)
            return false; // text after the last tag is never reported

        if (P - start > 0) {
            if (setText(start, P))
                return true; // the '<' is parsed by the next read
        }

        ++P; // over the '<'
        switch (*P) { // the terminator when the text ends with '<'
        case '!':
            if (P + 1 < TextEnd && P[1] == '[')
                parseCDATA();
            else
                parseComment();
            break;
        case '/':
            parseClosingXMLElement();
            break;
        case '?':
            ignoreDefinition();
            break;
        default:
            parseOpeningXMLElement();
            break;
        }
        return true;
    }

    bool setText(const char_type* start, const char_type* end)
    {
        if (end - start < 3) {
            const char_type* q = start;
            while (q != end && isWhiteSpace(*q))
                ++q;
            if (q == end)
                return false; // short white space between tags is dropped
        }
        replaceSpecialCharacters(NodeName, start, end);
        CurrentNodeType = EXNK_TEXT;
        return true;
    }

    void ignoreDefinition()
    {
        CurrentNodeType = EXNK_OTHER;
        while (P < TextEnd && *P != '>')
            ++P;
        if (P < TextEnd)
            ++P;
    }

    void parseComment()
    {
        CurrentNodeType = EXNK_COMMENT;
        ++P; // over the '!'
        const char_type* begin = P;
        s32 level = 1;
        while (P < TextEnd && level) {
            if (*P == '>')
                --level;
            else if (*P == '<')
                ++level;
            ++P;
        }
        // Drop the two dashes after "<!" and the closing "-->".
        const ptrdiff_t extent = P - begin;
        if (extent >= 5)
            setRange(NodeName, begin + 2, P - 3);
        else
            setRange(NodeName, begin, begin);
    }

    void parseCDATA()
    {
        CurrentNodeType = EXNK_CDATA;
        // Step over "![CDATA[" unexamined, but never past the end.
        for (int i = 0; i < 8 && P < TextEnd; ++i)
            ++P;
        const char_type* begin = P;
        const char_type* end = nullptr;
        while (P < TextEnd && !end) {
            if (*P == '>' && P - begin >= 2 && P[-1] == ']' && P[-2] == ']')
                end = P - 2;
            ++P;
        }
        setRange(NodeName, begin, end ? end : begin);
    }

    void parseClosingXMLElement()
    {
        CurrentNodeType = EXNK_ELEMENT_END;
        IsEmptyElement = false;
        clearAttributes();
        ++P; // over the '/'
        const char_type* begin = P;
        while (P < TextEnd && *P != '>')
            ++P;
        setRange(NodeName, begin, P);
        if (P < TextEnd)
            ++P;
    }

    void parseOpeningXMLElement()
    {
        CurrentNodeType = EXNK_ELEMENT;
        IsEmptyElement = false;
        clearAttributes();

        const char_type* nameBegin = P;
        while (P < TextEnd && *P != '>' && !isWhiteSpace(*P))
            ++P;
        const char_type* nameEnd = P;

        bool truncated = false;
        while (P < TextEnd && *P != '>') {
            if (isWhiteSpace(*P)) {
                ++P;
            } else if (*P == '/') {
                ++P;
                IsEmptyElement = true;
                break;
            } else if (!parseAttribute()) {
                truncated = true;
                break;
            }
        }

        if (nameEnd > nameBegin && nameEnd[-1] == '/') {
            --nameEnd;
            IsEmptyElement = true;
        }
        setRange(NodeName, nameBegin, nameEnd);

        if (truncated)
            return; // the text ended inside the tag
        while (P < TextEnd && *P != '>')
            ++P;
        if (P < TextEnd)
            ++P;
    }

    // False when the text ends before the value's closing quote.
    bool parseAttribute()
    {
        const char_type* nameBegin = P;
        while (P < TextEnd && !isWhiteSpace(*P) && *P != '=')
            ++P;
        const char_type* nameEnd = P;
        if (P < TextEnd)
            ++P; // the character after the name; '=' is not checked
        while (P < TextEnd && *P != '"' && *P != '\'')
            ++P;
        if (P >= TextEnd)
            return false;
        const char_type quote = *P++;
        const char_type* valueBegin = P;
        while (P < TextEnd && *P != quote)
            ++P;
        if (P >= TextEnd)
            return false;
        const char_type* valueEnd = P++;

        if (AttributeCount == Attributes.size())
            Attributes.append(SAttribute());
        SAttribute& attr = Attributes[AttributeCount++];
        setRange(attr.Name, nameBegin, nameEnd);
        replaceSpecialCharacters(attr.Value, valueBegin, valueEnd);
        return true;
    }

    static s32 findAmpersand(const char_type* s, s32 from, s32 len)
    {
        for (s32 i = from; i < len; ++i)
            if (s[i] == '&')
                return i;
        return -1;
    }

    static void appendRange(text_string& out, const char_type* begin, s32 n)
    {
        for (s32 i = 0; i < n; ++i)
            out.appendChar(begin[i]);
    }

    // The text from s to end with only &amp; &lt; &gt; &quot; and &apos;
    // replaced, into out; an entity must lie wholly inside the text.
    void replaceSpecialCharacters(text_string& out, const char_type* s, const char_type* end) const
    {
        const s32 len = static_cast<s32>(end - s);
        prepare(out, static_cast<u32>(len)); // replacing never lengthens
        s32 pos = findAmpersand(s, 0, len);
        if (pos == -1) {
            appendRange(out, s, len);
            return;
        }
        s32 old = 0;
        while (pos != -1 && pos < len - 2) {
            bool replaced = false;
            for (u32 i = 0; i < SpecialCharacters.size(); ++i) {
                const text_string& entry = SpecialCharacters[i];
                const char_type* name = entry.c_str() + 1;
                const s32 nameLength = static_cast<s32>(entry.length()) - 1;
                s32 k = 0;
                while (k < nameLength && pos + 1 + k < len && s[pos + 1 + k] == name[k])
                    ++k;
                if (k == nameLength) {
                    appendRange(out, s + old, pos - old);
                    out.appendChar(entry[0]);
                    old = pos + 1 + nameLength;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) {
                appendRange(out, s + old, pos + 1 - old);
                old = pos + 1;
            }
            pos = findAmpersand(s, old, len);
        }
        if (old < len)
            appendRange(out, s + old, len - old);
    }

    // Fields in the order of the design.
    char_type* TextData = nullptr;
    const char_type* P = nullptr;
    const char_type* TextBegin = nullptr;
    u32 TextSize = 0;
    const char_type* TextEnd = nullptr;
    EXMLNodeKind CurrentNodeType = EXNK_NONE;
    ETextFormat SourceFormat = ETF_8BIT;
    ETextFormat TargetFormat = wide ? ETF_UTF16_LE : ETF_UTF8;
    text_string NodeName;
    text_string EmptyString;
    bool IsEmptyElement = false;
    core::array<text_string> SpecialCharacters;
    core::array<SAttribute> Attributes; // places reused from element to element
    u32 AttributeCount = 0;
};

extern template class CXMLReaderImpl<wchar, IReferenceCounted>;
extern template class CXMLReaderImpl<char, IReferenceCounted>;

} // namespace ulx::io
