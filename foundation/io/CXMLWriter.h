/*
 * Declares a writer that keeps no document in memory, only the nesting depth and whether text came
 * last. The caller closes each non-empty element with writeClosingTag and asks for line breaks
 * itself; only the header adds its own.
 */
#pragma once
// The XML writer over a write file (see IXMLWriter).

#include "foundation/io/IXMLWriter.h"
#include "foundation/io/IWriteFile.h"

namespace ulx::io {

class CXMLWriter : public IXMLWriter
{
public:
    // Holds a reference to the file; a null file makes every call a no-op.
    explicit CXMLWriter(IWriteFile* file);
    ~CXMLWriter() override;

    void writeXMLHeader() override;
    void writeElement(const wchar* name, bool empty, const core::array<core::stringw>& names,
                      const core::array<core::stringw>& values) override;
    void writeElement(const wchar* name, bool empty = false, const wchar* attr1Name = nullptr,
                      const wchar* attr1Value = nullptr, const wchar* attr2Name = nullptr,
                      const wchar* attr2Value = nullptr, const wchar* attr3Name = nullptr,
                      const wchar* attr3Value = nullptr, const wchar* attr4Name = nullptr,
                      const wchar* attr4Value = nullptr, const wchar* attr5Name = nullptr,
                      const wchar* attr5Value = nullptr) override;
    void writeComment(const wchar* comment) override;
    void writeClosingTag(const wchar* name) override;
    void writeText(const wchar* text) override;
    void writeLineBreak() override;

private:
    void writeUnits(const wchar* text, u32 count);
    void writeAscii(const char* text);
    void writeEscaped(const wchar* text);
    void writeIndentation();
    // Leaves the tag open for writeAttribute calls until endElement finishes it.
    void beginElement(const wchar* name);
    void writeAttribute(const wchar* name, const wchar* value);
    void endElement(bool empty);

    IWriteFile* File;
    // Count of elements still open, used as the number of tabs before the next opening tag.
    s32 Tabs = 0;
    // While set, a closing tag follows its text directly, since tabs there would become part of
    // the element's content.
    bool TextWrittenLast = false;
};

} // namespace ulx::io
