// GUI files: the round trip of a tree of every standard type, what is and
// is not written, loading with its messages, the skin in the root's values,
// self-closing elements and attribute blocks, the nesting cap, the one
// budget of value-less strings per load, and the default element factory.

#include "GUIEnvironmentTestSupport.h"

#include "foundation/io/CAttributes.h"
#include "foundation/io/IReadFile.h"
#include "gui/IGUIElementFactory.h"
#include "gui/IGUIListBox.h"
#include "gui/IGUISpinBox.h"
#include "gui/IGUITabControl.h"
#include "support/InMemoryWriteFile.h"
#include "support/ScratchFolder.h"

#include <cstdlib>
#include <fstream>

namespace ulx::gui::test {
namespace {

// Saves to memory and loads from strings, so a test can compare or search the text without
// touching the disk. Loading accepts both the UTF-16 that save() returns and the plain ASCII the
// tests write by hand.
class GUIFileTest : public GUIEnvironmentTest
{
protected:
    // The file's bytes as written (UTF-16 with its mark).
    std::string save(IGUIElement* start = nullptr)
    {
        Held<ulx::test::InMemoryWriteFile> file(new ulx::test::InMemoryWriteFile("gui.xml"));
        // A null start saves the whole GUI inside its root tag; any other start saves just that
        // element and what is below it.
        EXPECT_TRUE(Env->saveGUI(file.get(), start));
        return file->text();
    }
    bool load(const std::string& xml, IGUIElement* parent = nullptr)
    {
        Held<io::IReadFile> file(
            io::makeMemoryReadFile(xml.data(), static_cast<s32>(xml.size()), "test.xml", false));
        // With a null parent the top-level elements land under the root.
        return Env->loadGUI(file.get(), parent);
    }
    // The low bytes of a UTF-16 text, to search it as ASCII.
    static std::string narrowed(const std::string& utf16)
    {
        // Starts at 2 to step over the byte order mark, then takes the first byte of each pair,
        // which is the low one: 3C 00 becomes "<". Characters above 0xFF lose their high byte, so
        // the result is for searching and messages, not for loading.
        std::string out;
        for (size_t i = 2; i + 1 < utf16.size(); i += 2)
            out.push_back(utf16[i]);
        return out;
    }
    static size_t occurrences(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    IGUIElement* add(EGUIElementType type, IGUIElement* parent = nullptr)
    {
        // Goes through the factory, so each type gets the same default arguments that loading a
        // file would give it. A null parent means the root.
        IGUIElement* made = Env->defaultElementFactory()->addElementById(type, parent);
        EXPECT_NE(made, nullptr) << type;
        return made;
    }
    std::vector<IGUIElement*> children(IGUIElement* parent)
    {
        // Leaves out the parts an element makes for itself, such as a window's title-bar buttons,
        // and keeps the order of the rest, which tests rely on when they index the result.
        std::vector<IGUIElement*> out;
        for (IGUIElement* child : parent->children())
            if (!child->isSubElement())
                out.push_back(child);
        return out;
    }
    IGUIElement* root() { return Env->rootElement(); }
};

TEST_F(GUIFileTest, ATreeOfEveryTypeSavesLoadsAndSavesAgainToTheSameText)
{
    IGUIElement* window = add(EGUIET_WINDOW);
    // Holds characters that XML must escape, so the round trip and the xmllint run both cover the
    // escaping.
    window->setText(u"Tools & <more>");
    for (EGUIElementType type : {EGUIET_BUTTON, EGUIET_CHECK_BOX, EGUIET_COMBO_BOX, EGUIET_EDIT_BOX, EGUIET_IMAGE,
                                 EGUIET_LIST_BOX, EGUIET_MESH_VIEWER, EGUIET_SCROLL_BAR, EGUIET_STATIC_TEXT,
                                 EGUIET_TABLE, EGUIET_TOOL_BAR})
        add(type, window);
    // A spin box shows its value as it formats it once it has one.
    static_cast<IGUISpinBox*>(add(EGUIET_SPIN_BOX, window))->setValue(2.5f);
    // A tab stands in the file as the control's own tab.
    auto* tabs = static_cast<IGUITabControl*>(add(EGUIET_TAB_CONTROL, window));
    // Made by the control and not by the factory, as a loaded tab has to end up as the control's
    // own again.
    IGUITab* tab = tabs->addTab(u"first");
    ASSERT_EQ(tab->type(), EGUIET_TAB);
    // With the one made in the loop this gives two buttons that belong in the file, the number
    // counted below.
    add(EGUIET_BUTTON, tab)->setText(u"deep");
    add(EGUIET_MENU);
    add(EGUIET_MESSAGE_BOX);
    add(EGUIET_IN_OUT_FADER);
    add(EGUIET_FILE_OPEN_DIALOG);
    add(EGUIET_COLOR_SELECT_DIALOG);
    IGUIElement* screen = add(EGUIET_MODAL_SCREEN);
    // The screen writes nothing, yet this text has to be saved in its place.
    add(EGUIET_STATIC_TEXT, screen)->setText(u"on the screen");
    // Last: a context menu closes when another element takes the focus.
    add(EGUIET_CONTEXT_MENU);

    const std::string first = save();
    const std::string text = narrowed(first);
    // A search from the back limited to position 0 matches only at the very start.
    ASSERT_EQ(text.rfind("<?xml", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("<ulx_gui>"), std::string::npos);
    // The window's title-bar buttons and the dialogs' parts are sub-elements;
    // the modal screens (the dialogs' too) write nothing of their own.
    EXPECT_EQ(occurrences(text, "<element type=\"button\">"), 2u);
    EXPECT_EQ(occurrences(text, "modalScreen"), 0u);
    // The table may hold null entries, which are skipped before a string is made of them. Every
    // other type except the modal screen must appear in the file at least once.
    for (const char* const name : guiElementTypeNames)
        if (name && std::string(name) != "modalScreen") {
            EXPECT_NE(text.find("<element type=\"" + std::string(name) + "\">"), std::string::npos) << name;
        }

    // A missing tool counts as a failure, so the check for well-formed XML cannot drop out
    // unnoticed.
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) {
        ADD_FAILURE() << "xmllint is not installed";
    } else {
        const auto path = ulx::test::scratchFolder() / "tree.xml";
        // Binary mode keeps the UTF-16 bytes as they are, and the temporary stream closes the file
        // before xmllint opens it.
        std::ofstream(path, std::ios::binary) << first;
        EXPECT_EQ(std::system(("xmllint --noout " + path.string()).c_str()), 0);
        std::filesystem::remove_all(path.parent_path());
    }

    // The tree has to be empty first, or the second save would hold the old elements beside the
    // loaded ones.
    Env->clear();
    ASSERT_TRUE(root()->children().empty());
    ASSERT_TRUE(load(first));
    const std::string second = save();
    // Compared inside EXPECT_TRUE so that a failure prints the narrowed texts and not raw UTF-16.
    EXPECT_TRUE(second == first) << "first:\n" << text << "\nsecond:\n" << narrowed(second);
}

TEST_F(GUIFileTest, AnElementWithoutValuesWritesNoElementAndItsChildrenStandInItsPlace)
{
    IGUIElement* screen = add(EGUIET_MODAL_SCREEN);
    add(EGUIET_STATIC_TEXT, screen)->setText(u"a");
    add(EGUIET_CHECK_BOX, screen);
    const std::string text = narrowed(save(screen));
    const size_t header = text.find("?>");
    ASSERT_NE(header, std::string::npos);
    // The first "<" after the header's end opens the body. As the save starts at the screen there
    // is no root tag, so the body must begin with the screen's first child.
    const std::string body = text.substr(text.find('<', header));
    EXPECT_EQ(body.rfind("<element type=\"staticText\">", 0), 0u) << body;
    EXPECT_NE(body.find("<element type=\"checkBox\">"), std::string::npos);
    EXPECT_EQ(body.find("modalScreen"), std::string::npos);
    EXPECT_EQ(occurrences(body, "</element>"), 2u);
}

TEST_F(GUIFileTest, UnknownTypesAndElementsAreReportedAndLoadingGoesOn)
{
    // Serves as the given parent and is itself a child of the root, which is why it counts as the
    // first of the root's children below.
    IGUIElement* panel = add(EGUIET_TAB);
    ASSERT_TRUE(load("<element type=\"Button\"><element type=\"staticText\"/></element>"
                     "<element type=\"checkBox\"><whatever/></element>",
                     panel));
    // Type names are matched by exact case: "Button" is unknown although "button" is a type.
    EXPECT_TRUE(logged("Could not create GUI element of unknown type: Button", ELL_INFORMATION));
    EXPECT_TRUE(logged("Found unknown element in ostrilux GUI file: whatever", ELL_INFORMATION));
    // The child of the unknown element goes to the root, its sibling to the
    // given parent.
    const std::vector<IGUIElement*> top = children(root());
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[1]->type(), EGUIET_STATIC_TEXT);
    const std::vector<IGUIElement*> under = children(panel);
    ASSERT_EQ(under.size(), 1u);
    // The check box stays although it held an unknown element; only that inner element is passed
    // over.
    EXPECT_EQ(under[0]->type(), EGUIET_CHECK_BOX);
}

TEST_F(GUIFileTest, AWholeGUIFileLoadedIntoAParentLandsUnderTheRoot)
{
    IGUIElement* panel = add(EGUIET_TAB);
    ASSERT_TRUE(load("<?xml version=\"1.0\"?><ulx_gui><element type=\"button\"/></ulx_gui>", panel));
    EXPECT_TRUE(children(panel).empty());
    const std::vector<IGUIElement*> top = children(root());
    // The panel is the first and the button the second: the file's root tag stands for the GUI's
    // root, whatever parent was given.
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[1]->type(), EGUIET_BUTTON);
}

TEST_F(GUIFileTest, MissingFilesAreReported)
{
    EXPECT_FALSE(Env->loadGUIFile("no/such/gui.xml"));
    EXPECT_TRUE(logged("Unable to open gui file: no/such/gui.xml"));
    // A null file has no name to report, so its message is the general one.
    EXPECT_FALSE(Env->loadGUI(nullptr));
    EXPECT_TRUE(logged("Unable to open GUI file"));
    EXPECT_FALSE(Env->saveGUI(nullptr));
    // The folder does not exist, so the file cannot be opened for writing, and saving has to say
    // so by its result.
    EXPECT_FALSE(Env->saveGUIFile("no/such/folder/gui.xml"));
}

TEST_F(GUIFileTest, TheSkinNamedInTheRootsValuesReplacesADifferentOneBeforeItsValuesAreRead)
{
    // Keeps the first skin alive after the environment has let go of it, so that its width can
    // still be read. Env->skin() only lends its pointer while Held gives a reference back at the
    // end, hence the reference added next.
    Held<IGUISkin> metallic(Env->skin());
    metallic->addReference();
    ASSERT_EQ(metallic->skinType(), EGSK_WINDOWS_METALLIC);

    // The first skin has a width of 15 and the file gives 33, so the two widths show which skin
    // received the file's values.
    ASSERT_TRUE(load("<ulx_gui><attributes><enum name=\"Skin\" value=\"tessel\"/>"
                     "<int name=\"WindowButtonWidth\" value=\"33\"/></attributes></ulx_gui>"));
    ASSERT_NE(Env->skin(), metallic.get());
    EXPECT_EQ(Env->skin()->skinType(), EGSK_TESSEL);
    EXPECT_EQ(Env->skin()->size(EGSS_WINDOW_BUTTON_WIDTH), 33);
    // Had the values been read before the exchange, the old skin would now hold 33.
    EXPECT_EQ(metallic->size(EGSS_WINDOW_BUTTON_WIDTH), 15);

    // The same type again keeps the skin and reads its values.
    IGUISkin* tessel = Env->skin();
    ASSERT_TRUE(load("<ulx_gui><attributes><enum name=\"Skin\" value=\"tessel\"/>"
                     "<int name=\"WindowButtonWidth\" value=\"20\"/></attributes></ulx_gui>"));
    // The same pointer shows that no second skin was made, though the new width of 20 was still
    // taken over.
    EXPECT_EQ(Env->skin(), tessel);
    EXPECT_EQ(tessel->size(EGSS_WINDOW_BUTTON_WIDTH), 20);
}

TEST_F(GUIFileTest, AnUnknownSkinNameGivesASkinOfTypeMinusOneSavedAsAnEmptyValue)
{
    ASSERT_TRUE(load("<ulx_gui><attributes><enum name=\"Skin\" value=\"fancy\"/></attributes></ulx_gui>"));
    ASSERT_NE(Env->skin(), nullptr);
    // The value -1 lies outside the named skin types, so it is compared as a number. It has no
    // name to write, which is why the save below gives an empty value.
    EXPECT_EQ(static_cast<s32>(Env->skin()->skinType()), -1);
    const std::string text = narrowed(save());
    EXPECT_NE(text.find("<enum name=\"Skin\" value=\"\""), std::string::npos) << text.substr(0, 300);
    // The root stays the screen's size.
    EXPECT_EQ(root()->absoluteRect(), core::recti(0, 0, 800, 600));
}

TEST_F(GUIFileTest, SelfClosingElementsAndAttributeBlocksHaveNoContent)
{
    IGUIElement* panel = add(EGUIET_TAB);
    // Each self-closing tag is followed by something it could wrongly take in: the button by the
    // check box, the attribute block by the static text. Waiting for a closing tag that never
    // comes would swallow them.
    ASSERT_TRUE(load("<element type=\"button\"/>"
                     "<element type=\"checkBox\"><attributes/><element type=\"staticText\"/></element>"
                     "<element type=\"editBox\"/>",
                     panel));
    const std::vector<IGUIElement*> top = children(panel);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0]->type(), EGUIET_BUTTON);
    EXPECT_EQ(top[1]->type(), EGUIET_CHECK_BOX);
    EXPECT_EQ(top[2]->type(), EGUIET_EDIT_BOX);
    EXPECT_TRUE(children(top[0]).empty());
    const std::vector<IGUIElement*> inner = children(top[1]);
    // The static text after the empty attribute block still belongs to the check box.
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0]->type(), EGUIET_STATIC_TEXT);
}

TEST_F(GUIFileTest, TextAndCommentsBetweenTopLevelElementsTakeNothingWithThem)
{
    // The reader gives white space of three characters or more as text.
    IGUIElement* panel = add(EGUIET_TAB);
    // Puts a line break with tabs, a comment and loose words between four elements. None of them
    // may end the load, hide the element after it or change its parent.
    ASSERT_TRUE(load("<element type=\"button\"/>\r\n\t\t<element type=\"checkBox\"/>"
                     "<!-- a note --><element type=\"editBox\"></element> loose text <element type=\"image\"/>",
                     panel));
    const std::vector<IGUIElement*> top = children(panel);
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[1]->type(), EGUIET_CHECK_BOX);
    EXPECT_EQ(top[3]->type(), EGUIET_IMAGE);
    // Only the panel stands under the root, so none of the four elements strayed there.
    EXPECT_EQ(children(root()).size(), 1u);
}

TEST_F(GUIFileTest, NestingDeeperThanTheCapIsSkippedWithOneError)
{
    // Builds 300 tabs, each inside the one before, closes them all and adds a button beside the
    // outermost. The depth of 300 lies above the cap, and the button shows whether skipping finds
    // the right closing tag.
    std::string xml;
    for (int i = 0; i < 300; ++i)
        xml += "<element type=\"tab\">";
    for (int i = 0; i < 300; ++i)
        xml += "</element>";
    xml += "<element type=\"button\"/>";
    ASSERT_TRUE(load(xml));

    // The outermost tab counts as level 1. The loop steps down through the single child of each
    // level until there is none, so depth ends as the number of tabs made.
    u32 depth = 1;
    IGUIElement* at = children(root()).front();
    while (true) {
        const std::vector<IGUIElement*> below = children(at);
        if (below.empty())
            break;
        // Each level must hold one tab only: skipped elements may not reappear as siblings further
        // up.
        ASSERT_EQ(below.size(), 1u);
        at = below[0];
        ++depth;
    }
    EXPECT_EQ(depth, CGUIEnvironment::maxLoadDepth);
    const std::string message = "GUI file nests its elements too deeply, the deeper ones are skipped";
    // Many tabs lie beyond the cap, but the message may appear only once for the whole load.
    EXPECT_EQ(std::count(Logger.lines.begin(), Logger.lines.end(), message), 1);
    // The load went on after the deep subtree.
    EXPECT_EQ(children(root()).size(), 2u);
    EXPECT_EQ(children(root())[1]->type(), EGUIET_BUTTON);
}

TEST_F(GUIFileTest, OneLoadHasOneBudgetOfStringsWithoutValues)
{
    // Each block alone stays within the budget, both together do not.
    const std::string count = std::to_string(io::CAttributes::maxStringArrayCount * 3 / 4);
    // The array states a count but gives no values, so a few bytes of text ask for a great many
    // strings. That is why the budget has to span the whole load and not start anew with each
    // element.
    const std::string block = "<element type=\"button\"><attributes><stringwarray name=\"list\" count=\"" + count +
                              "\"/></attributes></element>";
    ASSERT_TRUE(load(block + block));
    const std::string message = "Too many strings in a string array, the rest is dropped: list";
    EXPECT_EQ(std::count(Logger.lines.begin(), Logger.lines.end(), message), 1);

    // The next load has a budget of its own.
    Logger.lines.clear();
    Logger.levels.clear();
    ASSERT_TRUE(load(block));
    // The single block fits again, which it would not if the first load's use were still counted.
    EXPECT_EQ(std::count(Logger.lines.begin(), Logger.lines.end(), message), 0);
}

TEST_F(GUIFileTest, RectanglesFromAFileAreLimited)
{
    // Mixes the ends of the s32 range with small values. Unlimited, the rectangle's width of
    // 2147483647 - (-2147483648) would overflow an s32.
    ASSERT_TRUE(load("<element type=\"button\"><attributes>"
                     "<rect name=\"Rect\" value=\"-2147483648, -5, 2147483647, 2000000\"/>"
                     "<position name=\"MaxSize\" value=\"2147483647, 7\"/>"
                     "<position name=\"MinSize\" value=\"1500000, 2\"/>"
                     "<bool name=\"Visible\" value=\"true\"/>"
                     "</attributes></element>"));
    const std::vector<IGUIElement*> top = children(root());
    ASSERT_EQ(top.size(), 1u);
    // Each coordinate is limited by itself to between -m and m, so 1500000 and 2000000 both become
    // m, while -5, 7 and 2 pass unchanged.
    const s32 m = IGUIElement::maxFileCoordinate;
    EXPECT_EQ(top[0]->maxSize(), core::size2di(m, 7));
    EXPECT_EQ(top[0]->minSize(), core::size2di(m, 2));
    EXPECT_EQ(top[0]->desiredRect(), core::recti(-m, -5, m, m));
    // Layout and drawing also have to cope with the largest values a file can bring in.
    Env->drawAll();
}

TEST_F(GUIFileTest, AListBoxOfTheMostItemsAFileMayGiveLoads)
{
    // Every item's values are looked up by name in one bag of 100,000
    // texts: the lookup must not take time in proportion to the bag.
    const u32 n = 100000;
    // Each item's text is its own index, so a text that lands on the wrong item would show.
    // Searching the bag from the front each time would take about 100,000 * 100,000 / 2, or five
    // billion, comparisons.
    std::string xml = "<element type=\"listBox\"><attributes><int name=\"ItemCount\" value=\"" +
                      std::to_string(n) + "\"/>";
    for (u32 i = 0; i < n; ++i)
        xml += "<string name=\"text" + std::to_string(i) + "\" value=\"" + std::to_string(i) + "\"/>";
    xml += "</attributes></element>";
    ASSERT_TRUE(load(xml));
    const std::vector<IGUIElement*> top = children(root());
    ASSERT_EQ(top.size(), 1u);
    auto* list = static_cast<IGUIListBox*>(top[0]);
    ASSERT_EQ(list->itemCount(), n);
    // The last item is the one that a list cut short or a count off by one would miss.
    EXPECT_EQ(std::u16string(list->listItem(n - 1)), u"99999");
}

// ---- the default element factory ------------------------------------------------------

TEST_F(GUIFileTest, TheDefaultFactoryMakesTheStandardTypesByNameAndId)
{
    IGUIElementFactory* factory = Env->defaultElementFactory();
    ASSERT_NE(factory, nullptr);
    // The ids run from 0 to 21 without a gap, so in the loop below i serves as index, as id and as
    // place in the name table.
    EXPECT_EQ(factory->creatableTypeCount(), 22);

    // Rows with the default rectangle (0, 0, 100, 100); the others size
    // themselves.
    const core::recti R(0, 0, 100, 100);
    // These types are left out of the rectangle check in the loop.
    const std::set<s32> sized = {EGUIET_CONTEXT_MENU, EGUIET_MENU, EGUIET_FILE_OPEN_DIALOG, EGUIET_COLOR_SELECT_DIALOG,
                                 EGUIET_IN_OUT_FADER, EGUIET_IMAGE, EGUIET_MESSAGE_BOX, EGUIET_MODAL_SCREEN,
                                 EGUIET_TOOL_BAR};
    IGUIElement* panel = add(EGUIET_TAB);
    for (s32 i = 0; i < 22; ++i) {
        SCOPED_TRACE(guiElementTypeNames[i]);
        EXPECT_EQ(factory->creatableTypeId(i), static_cast<EGUIElementType>(i));
        EXPECT_STREQ(factory->typeNameOfIndex(i), guiElementTypeNames[i]);
        EXPECT_STREQ(factory->typeNameOfId(static_cast<EGUIElementType>(i)), guiElementTypeNames[i]);
        // Each type is made twice, by name through the environment and by id through the factory,
        // so both ways are covered.
        IGUIElement* byName = Env->addElementByTypeName(guiElementTypeNames[i], panel);
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(byName->type(), static_cast<EGUIElementType>(i));
        EXPECT_STREQ(byName->typeName(), guiElementTypeNames[i]);
        // An element made without a given id has -1.
        EXPECT_EQ(byName->id(), -1);
        // Modal dialogs stand on a modal screen of their own.
        const bool modal = i == EGUIET_FILE_OPEN_DIALOG || i == EGUIET_COLOR_SELECT_DIALOG;
        EXPECT_EQ(byName->parent(), modal ? byName->parent() : panel);
        // A modal dialog's parent is its screen, so the panel is found two steps up.
        if (modal) {
            EXPECT_EQ(byName->parent()->parent(), panel);
        }
        if (!sized.count(i)) {
            EXPECT_EQ(byName->relativeRect(), R);
        }
        IGUIElement* byId = factory->addElementById(static_cast<EGUIElementType>(i), panel);
        ASSERT_NE(byId, nullptr);
        EXPECT_EQ(byId->type(), static_cast<EGUIElementType>(i));
    }
    // Requests the factory cannot meet give null and no element: a name in the wrong case, a null
    // name, the general element type and the first id past the end.
    EXPECT_EQ(factory->addElementByTypeName("Button", panel), nullptr);
    EXPECT_EQ(factory->addElementByTypeName(nullptr, panel), nullptr);
    EXPECT_EQ(factory->addElementById(EGUIET_ELEMENT, panel), nullptr);
    EXPECT_EQ(factory->addElementById(static_cast<EGUIElementType>(22), panel), nullptr);
    // Covers both sides of the range from 0 to 21, including 22 directly behind it. The index must
    // be checked before the name table is read, for negative values too.
    for (const s32 outside : {22, 23, -1, -100}) {
        EXPECT_EQ(factory->creatableTypeId(outside), EGUIET_ELEMENT) << outside;
        EXPECT_EQ(factory->typeNameOfIndex(outside), nullptr) << outside;
        EXPECT_EQ(factory->typeNameOfId(static_cast<EGUIElementType>(outside)), nullptr) << outside;
    }
}

} // namespace
} // namespace ulx::gui::test
