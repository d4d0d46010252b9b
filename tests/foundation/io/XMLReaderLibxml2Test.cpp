// Differential test: element names, attributes and element ends of the 8-bit
// reader against libxml2's xmlTextReader, on fixtures free of what the two
// treat differently by design (character references, attribute white-space
// normalisation, DTD defaults).

#include "foundation/io/CXMLReaderImpl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XMLTestSupport.h"

#ifdef ULX_HAVE_LIBXML2
#include <libxml/xmlreader.h>
#endif

using namespace ulx;
using namespace ulx::io;

namespace {

using Events = std::vector<std::string>;

// "<name a=v ...>" for an element (an empty element is followed by its end),
// "</name>" for an element end.
Events ourEvents(const std::string& bytes)
{
    // The reader deletes the callback by default, so it is not freed here.
    CXMLReaderImpl<char, IReferenceCounted> reader(new ulx::test::MemoryReadCallBack(bytes));
    Events events;
    while (reader.read()) {
        if (reader.nodeType() == EXNK_ELEMENT) {
            std::string e = "<" + std::string(reader.nodeName());
            for (s32 i = 0; i < reader.attributeCount(); ++i)
                e += " " + std::string(reader.attributeName(i)) + "=" + reader.attributeValue(i);
            events.push_back(e + ">");
            // An empty element yields no end node of its own. Adding one gives <a/> and <a></a>
            // the same events.
            if (reader.isEmptyElement())
                events.push_back("</" + std::string(reader.nodeName()) + ">");
        } else if (reader.nodeType() == EXNK_ELEMENT_END) {
            events.push_back("</" + std::string(reader.nodeName()) + ">");
        }
    }
    return events;
}

#ifdef ULX_HAVE_LIBXML2
// Has to build exactly the same strings as ourEvents, since the two lists are compared as they
// are.
Events libxml2Events(const std::string& bytes)
{
    Events events;
    // The options forbid network access and keep libxml2 from printing errors; failures show up in
    // the events instead.
    xmlTextReaderPtr reader = xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), "fixture.xml",
                                                 nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader)
        return {"libxml2 refused the input"};
    int status;
    // 1 means a node was read, 0 the end of the document, and a negative value an error.
    while ((status = xmlTextReaderRead(reader)) == 1) {
        const int type = xmlTextReaderNodeType(reader);
        // Copied before the attribute loop, because after a move the same call returns the
        // attribute's name.
        const std::string name = reinterpret_cast<const char*>(xmlTextReaderConstName(reader));
        if (type == XML_READER_TYPE_ELEMENT) {
            // Must be asked while the reader is still on the element; once it stands on an
            // attribute the answer is 0.
            const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
            std::string e = "<" + name;
            while (xmlTextReaderMoveToNextAttribute(reader) == 1)
                e += " " + std::string(reinterpret_cast<const char*>(xmlTextReaderConstName(reader))) + "=" +
                     reinterpret_cast<const char*>(xmlTextReaderConstValue(reader));
            events.push_back(e + ">");
            if (empty)
                events.push_back("</" + name + ">");
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            events.push_back("</" + name + ">");
        }
    }
    // An extra event makes the comparison fail, so a parse error cannot pass as a shorter
    // document.
    if (status != 0)
        events.push_back("libxml2 parse error");
    xmlFreeTextReader(reader);
    return events;
}
#endif

TEST(XMLReaderLibxml2Test, ElementsAndAttributesAgreeWithLibxml2)
{
#ifndef ULX_HAVE_LIBXML2
    GTEST_SKIP() << "libxml2 is not installed";
#else
    for (const char* file : {"xml/nasm.xml", "xml/session.xml", "xml/nonascii.xml", "xml/nasm.utf8bom.xml",
                             "xml/nonascii.utf8bom.xml"}) {
        const std::string bytes = ulx::test::readFixture(file);
        // Stops the test if a fixture cannot be read, rather than comparing nothing.
        ASSERT_FALSE(bytes.empty()) << file;
        const Events ours = ourEvents(bytes);
        // Guards against agreement on next to nothing, such as two empty lists.
        EXPECT_GE(ours.size(), 4u) << file;
        EXPECT_EQ(ours, libxml2Events(bytes)) << file;
    }
#endif
}

} // namespace
