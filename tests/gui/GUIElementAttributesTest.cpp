// The element base's attribute form: a round trip through attribute XML,
// the order keys are written and read in, and what absent or odd values
// read as.

#include "GUITestSupport.h"
#include "support/InMemoryWriteFile.h"

#include "foundation/io/CAttributes.h"
#include "foundation/io/CXMLWriter.h"
#include "foundation/io/IReadFile.h"
#include "foundation/io/IUlxXMLReader.h"

#include <string>
#include <vector>

namespace ulx::gui::test {
namespace {

using GUIElementAttributesTest = GUITest;
using Bag = ulx::test::Held<io::CAttributes>;

// The raw object is wrapped as soon as it is made, and callers here never release a bag by hand,
// unlike the files, writers and readers below.
Bag newBag()
{
    return Bag(new io::CAttributes);
}

// The element's attributes as an attribute XML document.
std::string writtenXml(const IGUIElement* element)
{
    Bag bag = newBag();
    element->writeAttributes(bag.get());
    auto* file = new ulx::test::InMemoryWriteFile("element.xml");
    auto* writer = new io::CXMLWriter(file);
    writer->writeXMLHeader();
    EXPECT_TRUE(bag->writeXml(writer));
    writer->releaseReference();
    // The text is copied into a local string while this function still holds its reference to the
    // file, since the file may be gone once that is released.
    std::string bytes = file->text();
    file->releaseReference();
    return bytes;
}

// Reads the document's "attributes" element into the element.
void readXml(const std::string& xml, IGUIElement* element)
{
    // The file is built over the string's own bytes, so xml must outlive the reading done here.
    io::IReadFile* file = io::makeMemoryReadFile(xml.data(), static_cast<s32>(xml.size()), "element.xml", false);
    io::IXMLReader* reader = io::makeXMLReader(file);
    file->releaseReference();
    bool found = false;
    // Reading stops at the first "attributes" element. If the document has none, read() ends the
    // loop with found still false, and the check after it fails instead of leaving the element
    // silently unread.
    while (!found && reader->read()) {
        if (reader->nodeType() != io::EXNK_ELEMENT || core::stringw(reader->nodeName()) != u"attributes")
            continue;
        Bag bag = newBag();
        // The loop has already moved the reader onto the element, so the bag has to start from the
        // current node.
        EXPECT_TRUE(bag->readXml(reader, true));
        element->readAttributes(bag.get());
        found = true;
    }
    EXPECT_TRUE(found);
    reader->releaseReference();
}

// Notes the virtual setters the attribute form goes through.
class NotingElement : public TestElement
{
public:
    using TestElement::TestElement;

    // Like the other overrides, this notes the call and then forwards it, so the order is recorded
    // and the element still takes the value.
    void setId(s32 id) override
    {
        Calls.push_back("id");
        TestElement::setId(id);
    }
    void setText(const wchar* text) override
    {
        Calls.push_back("text");
        TestElement::setText(text);
    }
    // The argument picks the word noted, so a test can check the value passed as well as the call.
    void setVisible(bool visible) override
    {
        Calls.push_back(visible ? "visible" : "hidden");
        TestElement::setVisible(visible);
    }
    void setEnabled(bool enabled) override
    {
        Calls.push_back(enabled ? "enabled" : "disabled");
        TestElement::setEnabled(enabled);
    }

    // Calls made in order of arrival. It starts empty even if the base constructor uses these
    // setters, because virtual calls made there do not reach this class.
    std::vector<std::string> Calls;
};

TEST_F(GUIElementAttributesTest, EveryBaseValueSurvivesAttributeXml)
{
    TestElement* parent = addTestElement(root(), 1, core::recti(10, 10, 210, 110));
    TestElement* source = addTestElement(parent, 42, core::recti(20, 10, 120, 60));
    source->setText(u"Caption \u00e9\u4e2d");
    source->setMinSize(core::size2di(3, 4));
    source->setMaxSize(core::size2di(300, 200));
    source->setNoClip(true);
    source->setAlignment(EGUIA_LOWERRIGHT, EGUIA_SCALE, EGUIA_CENTER, EGUIA_UPPERLEFT);
    source->setVisible(false);
    source->setEnabled(false);
    source->setTabStop(true);
    source->setTabGroup(true);
    source->setTabOrder(7);

    Bag written = newBag();
    source->writeAttributes(written.get());
    // The order matters as well as the names: the loop below compares position by position, so a
    // key added, dropped or moved in writeAttributes must be changed here too.
    const std::vector<std::string> keys = {"Id",         "Caption",   "Rect",       "MinSize",     "MaxSize",
                                           "NoClip",     "LeftAlign", "RightAlign", "TopAlign",    "BottomAlign",
                                           "Visible",    "Enabled",   "TabStop",    "TabGroup",    "TabOrder"};
    // A fatal check, because the loop below indexes the bag by the positions of this list.
    ASSERT_EQ(written->count(), keys.size());
    for (u32 i = 0; i < keys.size(); ++i)
        EXPECT_STREQ(written->nameAt(static_cast<s32>(i)), keys[i].c_str()) << i;
    // Alignments are stored by name, not by number.
    EXPECT_STREQ(written->fetchEnum("RightAlign"), "scale");

    // The copy starts with another id and rectangle, so matching values must come from the XML. It
    // shares the source's parent, so both scale against the same size.
    TestElement* copy = addTestElement(parent, -1, core::recti(0, 0, 5, 5));
    readXml(writtenXml(source), copy);
    EXPECT_EQ(copy->id(), 42);
    EXPECT_EQ(core::stringw(copy->text()), core::stringw(u"Caption \u00e9\u4e2d"));
    EXPECT_EQ(copy->desiredRect(), core::recti(20, 10, 120, 60));
    EXPECT_EQ(copy->minSize(), core::size2di(3, 4));
    EXPECT_EQ(copy->maxSize(), core::size2di(300, 200));
    EXPECT_TRUE(copy->isNoClip());
    EXPECT_EQ(copy->alignLeft(), EGUIA_LOWERRIGHT);
    EXPECT_EQ(copy->alignRight(), EGUIA_SCALE);
    EXPECT_EQ(copy->alignTop(), EGUIA_CENTER);
    EXPECT_EQ(copy->alignBottom(), EGUIA_UPPERLEFT);
    EXPECT_FALSE(copy->isVisible());
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(copy->isTabStop());
    EXPECT_TRUE(copy->isTabGroup());
    EXPECT_EQ(copy->tabOrder(), 7);
    EXPECT_EQ(writtenXml(copy), writtenXml(source));

    // The copy follows its parent as the source does: the scale fraction
    // was taken from the rectangle read last.
    parent->setDesiredRect(core::recti(10, 10, 410, 210));
    EXPECT_EQ(copy->desiredRect(), source->desiredRect());
    // The parent grows from 200x100 to 400x200. The left edge keeps its distance from the right
    // side: 20 + 200 = 220. The right edge scales: 120 / 200 of 400 = 240. The top moves by half
    // the growth: 10 + 50 = 60. The bottom stays at 60. The desired rectangle may thus have no
    // height, despite the minimum height of 4.
    EXPECT_EQ(copy->desiredRect(), core::recti(220, 60, 240, 60));
}

TEST_F(GUIElementAttributesTest, ReadingGoesThroughTheVirtualSettersFirst)
{
    auto* element = new NotingElement(root(), 5);
    // The root keeps the element alive after this, so the pointer stays usable for the rest of the
    // test.
    element->releaseReference();
    Bag bag = newBag();
    bag->appendInt("Id", 9);
    bag->appendWideString("Caption", u"x");
    bag->appendBool("Visible", true);
    bag->appendBool("Enabled", false);
    element->readAttributes(bag.get());
    // The whole list is compared, so an extra or repeated call to one of these setters fails too,
    // not just a wrong order.
    EXPECT_EQ(element->Calls, (std::vector<std::string>{"id", "text", "visible", "disabled"}));
    EXPECT_EQ(element->id(), 9);
}

TEST_F(GUIElementAttributesTest, AbsentAndOddValuesReadAsTheirDefaults)
{
    TestElement* parent = addTestElement(root(), 1, core::recti(0, 0, 100, 100));
    TestElement* element = addTestElement(parent, 2, core::recti(0, 0, 10, 10));
    // Every edge starts at a value that no check below expects, which shows that reading replaces
    // an alignment even when its key is absent or its name unknown.
    element->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT);

    Bag bag = newBag();
    bag->appendRect("Rect", core::recti(10, 20, 30, 40));
    bag->appendPosition2d("MinSize", core::position2di(0, -5));
    bag->appendBool("Visible", true);
    // Three cases for names: "middle" is not an alignment name, "Center" differs only in case, and
    // "center" matches. RightAlign is left out as the absent case.
    bag->appendEnum("LeftAlign", "middle", guiAlignmentNames);
    bag->appendEnum("TopAlign", "Center", guiAlignmentNames);
    bag->appendEnum("BottomAlign", "center", guiAlignmentNames);
    element->readAttributes(bag.get());

    // A minimum below one pixel reads as one; absent values as 0 or false.
    EXPECT_EQ(element->minSize(), core::size2di(1, 1));
    EXPECT_EQ(element->maxSize(), core::size2di(0, 0));
    // The element was made with id 2, so a missing key resets the value and does not keep the old
    // one.
    EXPECT_EQ(element->id(), 0);
    EXPECT_FALSE(element->isEnabled());
    EXPECT_EQ(element->tabOrder(), 0);
    // Names are compared exactly; absent and unknown ones give -1.
    EXPECT_EQ(element->alignLeft(), EGUIAlignment(-1));
    EXPECT_EQ(element->alignRight(), EGUIAlignment(-1));
    EXPECT_EQ(element->alignTop(), EGUIAlignment(-1));
    EXPECT_EQ(element->alignBottom(), EGUIA_CENTER);

    // Those edges stay put, as upper-left edges do.
    parent->setDesiredRect(core::recti(0, 0, 300, 200));
    // The parent grows by 200 across and 100 down. Only the centred bottom edge moves, by half the
    // growth: 40 + 50 = 90.
    EXPECT_EQ(element->desiredRect(), core::recti(10, 20, 30, 90));
}

} // namespace
} // namespace ulx::gui::test
