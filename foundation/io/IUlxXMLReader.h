#pragma once
// Pull reader of the engine's XML files (scene, attribute, GUI and mesh XML).
//
// The whole input is read and converted to the reader's character width when
// the reader is made; read() then steps node by node. The reader is lenient:
// no well-formedness check, no element stack, only the five predefined
// entities are decoded. Used by one thread at a time.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxTypes.h"
#include "foundation/io/IFileReadCallBack.h"

namespace ulx::io {

class IReadFile;

// Text format of the input, taken from its byte-order mark.
enum ETextFormat : s32 {
    ETF_8BIT = 0,      // no mark
    ETF_UTF8 = 1,      // EF BB BF
    ETF_UTF16_BE = 2,  // FE FF
    ETF_UTF16_LE = 3,  // FF FE
    ETF_UTF32_BE = 4,  // 00 00 FE FF
    ETF_UTF32_LE = 5   // FF FE 00 00
};

enum EXMLNodeKind : s32 {
    EXNK_NONE = 0,         // before the first successful read
    EXNK_ELEMENT = 1,      // name: the element name
    EXNK_ELEMENT_END = 2,  // name: everything between "</" and ">"
    EXNK_TEXT = 3,         // data: the text with entities replaced
    EXNK_COMMENT = 4,      // data: the comment text
    EXNK_CDATA = 5,        // data: the section's content
    EXNK_OTHER = 6         // processing instruction; name and data unchanged
};

// Texts returned point into the reader and stay valid until the next read()
// or the reader's destruction.
template <typename char_type, typename super_class>
class IUlxXMLReader : public virtual super_class
{
public:
    // Parses the next node; false at the end of the text.
    virtual bool read() = 0;
    virtual EXMLNodeKind nodeType() const = 0;
    // Attributes of the current element (kept until the next element or
    // element end node).
    virtual s32 attributeCount() const = 0;
    // Null when idx is not below the count.
    virtual const char_type* attributeName(s32 idx) const = 0;
    // First attribute with exactly that name (case-sensitive), or null.
    virtual const char_type* attributeValue(const char_type* name) const = 0;
    virtual const char_type* attributeValue(s32 idx) const = 0;
    // As attributeValue(name), but the empty text instead of null.
    virtual const char_type* attributeValueSafe(const char_type* name) const = 0;
    // The float value truncated toward zero; 0 when missing.
    virtual s32 attributeValueAsInt(s32 idx) const = 0;
    virtual s32 attributeValueAsInt(const char_type* name) const = 0;
    // 0 when the attribute is missing.
    virtual f32 attributeValueAsFloat(s32 idx) const = 0;
    virtual f32 attributeValueAsFloat(const char_type* name) const = 0;
    // One text serves as the node's name and data.
    virtual const char_type* nodeName() const = 0;
    virtual const char_type* nodeData() const = 0;
    virtual bool isEmptyElement() const = 0;
    // Format of the input.
    virtual ETextFormat sourceFormat() const = 0;
    // Format of the reader's characters: UTF-16 LE for 16-bit, UTF-8 for 8-bit.
    virtual ETextFormat parserFormat() const = 0;
};

// The 16-bit reader most callers use, and the 8-bit one.
using IXMLReader = IUlxXMLReader<wchar, IReferenceCounted>;
using IXMLCharReader = IUlxXMLReader<char, IReferenceCounted>;

// Read the whole file at once (the file is not kept) and answer a reader with
// one reference for the caller; null when the file is null.
IXMLReader* makeXMLReader(IReadFile* file);
IXMLCharReader* makeCharXMLReader(IReadFile* file);

} // namespace ulx::io
