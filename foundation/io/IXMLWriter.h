#pragma once
// Writer of the engine's XML: UTF-16 little-endian text with a byte-order
// mark. It only formats: the caller opens and closes elements in order and
// asks for every line break; the writer keeps the indentation depth and
// escapes text and attribute values. Used by one thread at a time.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "foundation/core/ulxTypes.h"

namespace ulx::io {

// Texts are zero-terminated 16-bit texts written unit by unit; a null name,
// text or value makes the operation (or that one attribute) write nothing.
class IXMLWriter : public virtual IReferenceCounted
{
public:
    // Mark, the declaration <?xml version="1.0"?> and a line break.
    virtual void writeXMLHeader() = 0;

    // Opens (or with `empty` writes a self-closing) element, indented by the
    // depth; pairs are taken by index up to the shorter array. No line break.
    virtual void writeElement(const wchar* name, bool empty, const core::array<core::stringw>& names,
                              const core::array<core::stringw>& values) = 0;

    virtual void writeElement(const wchar* name, bool empty = false, const wchar* attr1Name = nullptr,
                              const wchar* attr1Value = nullptr, const wchar* attr2Name = nullptr,
                              const wchar* attr2Value = nullptr, const wchar* attr3Name = nullptr,
                              const wchar* attr3Value = nullptr, const wchar* attr4Name = nullptr,
                              const wchar* attr4Value = nullptr, const wchar* attr5Name = nullptr,
                              const wchar* attr5Value = nullptr) = 0;

    // <!--text-->, the text escaped; dashes are not treated.
    virtual void writeComment(const wchar* comment) = 0;

    // Lowers the depth; indented only when it does not follow text.
    virtual void writeClosingTag(const wchar* name) = 0;

    // Escapes & < > and the double quote.
    virtual void writeText(const wchar* text) = 0;

    // "\r\n".
    virtual void writeLineBreak() = 0;
};

} // namespace ulx::io
