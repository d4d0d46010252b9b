/*
 * Turns calls for elements, text and comments into UTF-16 little-endian XML, written to the file
 * as each call comes. All output passes through writeUnits, which uses File unchecked, so the
 * public methods test it first. Element and attribute names go out as given, while attribute
 * values, text and comments are escaped. The depth in Tabs and the TextWrittenLast flag decide how
 * tags are indented.
 */
#include "foundation/io/CXMLWriter.h"

namespace ulx::io {

namespace {

u32 measure(const wchar* text)
{
    u32 n = 0;
    while (text[n])
        ++n;
    return n;
}

} // namespace

CXMLWriter::CXMLWriter(IWriteFile* file) : File(file)
{
    if (File)
        File->addReference();
}

CXMLWriter::~CXMLWriter()
{
    if (File)
        File->releaseReference();
}

// Units go out low byte first whatever the host's order.
void CXMLWriter::writeUnits(const wchar* text, u32 count)
{
    u8 buffer[512];
    while (count) {
        // The buffer holds 256 units, so 300 units go out as one write of 512 bytes and one of 88.
        const u32 n = count < sizeof(buffer) / 2 ? count : static_cast<u32>(sizeof(buffer) / 2);
        for (u32 i = 0; i < n; ++i) {
            buffer[2 * i] = static_cast<u8>(text[i] & 0xFF);
            buffer[2 * i + 1] = static_cast<u8>(text[i] >> 8);
        }
        File->write(buffer, static_cast<s32>(2 * n));
        text += n;
        count -= n;
    }
}

void CXMLWriter::writeAscii(const char* text)
{
    // Room for 64 characters, so this takes short fixed markup only; the longest passed here is
    // the XML header with 21.
    wchar units[64];
    u32 n = 0;
    for (; text[n]; ++n)
        units[n] = static_cast<wchar>(text[n]);
    writeUnits(units, n);
}

void CXMLWriter::writeEscaped(const wchar* text)
{
    // Start of the units not yet written. For a<b the loop writes a, then the entity, and the tail
    // after the loop writes b.
    const wchar* run = text;
    for (const wchar* p = text; *p; ++p) {
        const char* entity = nullptr;
        switch (*p) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        // Values are enclosed in double quotes, so this one must be escaped, while an apostrophe
        // can stay as it is.
        case '"': entity = "&quot;"; break;
        default: break;
        }
        if (entity) {
            writeUnits(run, static_cast<u32>(p - run));
            writeAscii(entity);
            run = p + 1;
        }
    }
    writeUnits(run, measure(run));
}

void CXMLWriter::writeIndentation()
{
    for (s32 i = 0; i < Tabs; ++i)
        writeAscii("\t");
}

void CXMLWriter::writeXMLHeader()
{
    if (!File)
        return;
    // Goes out as the bytes FF FE, by which CXMLReaderImpl recognises UTF-16 little-endian input.
    const wchar mark = 0xFEFF;
    writeUnits(&mark, 1);
    writeAscii("<?xml version=\"1.0\"?>");
    writeLineBreak();
    TextWrittenLast = false;
}

void CXMLWriter::beginElement(const wchar* name)
{
    writeIndentation();
    writeAscii("<");
    writeUnits(name, measure(name));
}

void CXMLWriter::writeAttribute(const wchar* name, const wchar* value)
{
    // Skips the unused pairs of the five-pair writeElement, whose defaults are null. An empty
    // value is still written.
    if (!name || !value)
        return;
    writeAscii(" ");
    writeUnits(name, measure(name));
    writeAscii("=\"");
    writeEscaped(value);
    writeAscii("\"");
}

void CXMLWriter::endElement(bool empty)
{
    if (empty) {
        writeAscii(" />");
    } else {
        writeAscii(">");
        // Only an element left open deepens the indentation; an empty one is already complete and
        // takes no writeClosingTag.
        ++Tabs;
    }
    TextWrittenLast = false;
}

void CXMLWriter::writeElement(const wchar* name, bool empty, const core::array<core::stringw>& names,
                              const core::array<core::stringw>& values)
{
    if (!File || !name)
        return;
    beginElement(name);
    // Surplus entries of the longer list are ignored: three names with two values give two
    // attributes.
    const u32 pairs = names.size() < values.size() ? names.size() : values.size();
    for (u32 i = 0; i < pairs; ++i)
        writeAttribute(names[i].c_str(), values[i].c_str());
    endElement(empty);
}

void CXMLWriter::writeElement(const wchar* name, bool empty, const wchar* attr1Name, const wchar* attr1Value,
                              const wchar* attr2Name, const wchar* attr2Value, const wchar* attr3Name,
                              const wchar* attr3Value, const wchar* attr4Name, const wchar* attr4Value,
                              const wchar* attr5Name, const wchar* attr5Value)
{
    if (!File || !name)
        return;
    beginElement(name);
    writeAttribute(attr1Name, attr1Value);
    writeAttribute(attr2Name, attr2Value);
    writeAttribute(attr3Name, attr3Value);
    writeAttribute(attr4Name, attr4Value);
    writeAttribute(attr5Name, attr5Value);
    endElement(empty);
}

void CXMLWriter::writeComment(const wchar* comment)
{
    if (!File || !comment)
        return;
    writeAscii("<!--");
    // Escapes the comment as well, and sets TextWrittenLast, so a closing tag coming next is not
    // indented.
    writeText(comment);
    writeAscii("-->");
}

void CXMLWriter::writeClosingTag(const wchar* name)
{
    if (!File || !name)
        return;
    // Lowered before indenting, so the tag lines up with its opening one: an element opened at
    // depth 1 raised Tabs to 2 and closes at 1 again.
    --Tabs;
    if (Tabs > 0 && !TextWrittenLast)
        writeIndentation();
    writeAscii("</");
    writeUnits(name, measure(name));
    writeAscii(">");
    TextWrittenLast = false;
}

void CXMLWriter::writeText(const wchar* text)
{
    if (!File || !text)
        return;
    writeEscaped(text);
    TextWrittenLast = true;
}

void CXMLWriter::writeLineBreak()
{
    if (!File)
        return;
    writeAscii("\r\n");
}

} // namespace ulx::io
