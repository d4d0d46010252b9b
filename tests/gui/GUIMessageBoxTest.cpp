// The message box: its buttons and focus, answers by button and by key on
// the press-then-release rule, the layout that fits the box to its message,
// the attribute form, the modal screen it sits on, its place in a narrow
// parent, and a parent that removes it while it hears the answer.

#include "GUIEnvironmentTestSupport.h"

#include "foundation/io/CAttributes.h"
#include "gui/CGUIMessageBox.h"
#include "gui/IGUIButton.h"
#include "gui/IGUIStaticText.h"

namespace ulx::gui::test {
namespace {

using ulx::test::TestElement;

// The metallic skin's sizes: buttons 80 x 30, title-bar buttons 15, boxes
// 500 x 200. The fixed font makes text lines 10 pixels high.
class GUIMessageBoxTest : public GUIEnvironmentTest
{
protected:
    GUIMessageBoxTest() { Env->skin()->setFont(Font.get(), EGSF_DEFAULT); }

    CGUIMessageBox* addBox(s32 flags, IGUIElement* parent, const wchar* text = u"Hello", bool modal = false)
    {
        return static_cast<CGUIMessageBox*>(Env->addMessageBox(u"Title", text, modal, flags, parent, 5));
    }
    void press(s32 keyCode, bool pressed) { Env->postEvent(keyEvent(keyCode, pressed)); }
    void tap(s32 keyCode)
    {
        press(keyCode, true);
        press(keyCode, false);
    }
    void click(const IGUIElement* element)
    {
        const core::recti& r = element->absoluteRect();
        const s32 x = (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2;
        const s32 y = (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2;
        Env->postEvent(mouseEvent(EMK_LEFT_PRESSED, x, y));
        Env->postEvent(mouseEvent(EMK_LEFT_RELEASED, x, y));
    }
    // The message box kinds the probe heard.
    static std::vector<EGUIEventKind> answers(const ProbeElement* probe)
    {
        std::vector<EGUIEventKind> out;
        for (const auto& [kind, caller, element] : probe->guiEvents())
            if (kind == EGUIEventKind::MessageBoxOk || kind == EGUIEventKind::MessageBoxCancel ||
                kind == EGUIEventKind::MessageBoxYes || kind == EGUIEventKind::MessageBoxNo)
                out.push_back(kind);
        return out;
    }

    Held<FixedFont> Font{new FixedFont};
};

TEST_F(GUIMessageBoxTest, OKAndCancelFocusOKAndReturnAnswersOKAndTakesTheBoxAway)
{
    ProbeElement* parent = addProbe(1, core::recti(0, 0, 800, 600));
    CGUIMessageBox* box = addBox(EMBF_OK | EMBF_CANCEL, parent);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->type(), EGUIET_MESSAGE_BOX);
    EXPECT_STREQ(box->typeName(), "messageBox");
    EXPECT_EQ(box->getReferenceCount(), 1);
    EXPECT_EQ(box->parent(), parent);
    EXPECT_EQ(box->id(), 5);
    EXPECT_EQ(std::u16string(box->text()), u"Title");
    // Only the close button is left of the title bar's.
    EXPECT_EQ(box->closeButton()->parent(), box);
    EXPECT_EQ(box->minimizeButton()->parent(), nullptr);
    EXPECT_EQ(box->restoreButton()->parent(), nullptr);

    ASSERT_NE(box->okButton(), nullptr);
    ASSERT_NE(box->cancelButton(), nullptr);
    EXPECT_EQ(box->yesButton(), nullptr);
    EXPECT_EQ(box->noButton(), nullptr);
    EXPECT_EQ(std::u16string(box->okButton()->text()), u"OK");
    EXPECT_EQ(std::u16string(box->cancelButton()->text()), u"Cancel");
    EXPECT_TRUE(box->okButton()->isSubElement());
    EXPECT_EQ(Env->focus(), box->okButton());
    EXPECT_EQ(std::u16string(box->messageText()->text()), u"Hello");

    const s32 live = TestElement::live();
    ulx::test::addTestElement(box, 9, core::recti(0, 0, 5, 5));
    tap(13);
    EXPECT_EQ(answers(parent), std::vector<EGUIEventKind>{EGUIEventKind::MessageBoxOk});
    EXPECT_EQ(std::get<1>(parent->guiEvents().back()), static_cast<IGUIElement*>(box));
    EXPECT_TRUE(parent->children().empty());
    EXPECT_EQ(TestElement::live(), live) << "the box went with what it held";
}

TEST_F(GUIMessageBoxTest, EveryButtonAndTheCloseButtonAnswersItsKind)
{
    const struct
    {
        const char* name;
        IGUIButton* (CGUIMessageBox::*button)() const;
        EGUIEventKind kind;
    } cases[] = {{"ok", &CGUIMessageBox::okButton, EGUIEventKind::MessageBoxOk},
                 {"cancel", &CGUIMessageBox::cancelButton, EGUIEventKind::MessageBoxCancel},
                 {"yes", &CGUIMessageBox::yesButton, EGUIEventKind::MessageBoxYes},
                 {"no", &CGUIMessageBox::noButton, EGUIEventKind::MessageBoxNo}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeElement* parent = addProbe(1, core::recti(0, 0, 800, 600));
        CGUIMessageBox* box = addBox(EMBF_OK | EMBF_CANCEL | EMBF_YES | EMBF_NO, parent);
        click((box->*c.button)());
        EXPECT_EQ(answers(parent), std::vector<EGUIEventKind>{c.kind});
        EXPECT_TRUE(parent->children().empty());
        parent->remove();
    }
    // Without buttons the close button still answers Cancel.
    ProbeElement* parent = addProbe(1, core::recti(0, 0, 800, 600));
    CGUIMessageBox* box = addBox(0, parent);
    EXPECT_EQ(box->okButton(), nullptr);
    click(box->closeButton());
    EXPECT_EQ(answers(parent), std::vector<EGUIEventKind>{EGUIEventKind::MessageBoxCancel});
}

TEST_F(GUIMessageBoxTest, KeysAnswerOnlyWhenReleasedAfterTheirPress)
{
    // Yes and No: Escape presses the close button and its release answers
    // Cancel.
    ProbeElement* parent = addProbe(1, core::recti(0, 0, 800, 600));
    CGUIMessageBox* box = addBox(EMBF_YES | EMBF_NO, parent);
    EXPECT_EQ(Env->focus(), box->yesButton());
    press(27, true);
    EXPECT_TRUE(box->closeButton()->isPressed());
    EXPECT_TRUE(answers(parent).empty());
    press(27, false);
    EXPECT_EQ(answers(parent), std::vector<EGUIEventKind>{EGUIEventKind::MessageBoxCancel});
    EXPECT_TRUE(parent->children().empty());

    // Y pressed, Escape pressed, Y released: the press is let go and
    // nothing is answered, whether the keys come through the focused Yes
    // button or straight to the box.
    for (const bool straight : {false, true}) {
        SCOPED_TRACE(straight);
        ProbeElement* holder = addProbe(2, core::recti(0, 0, 800, 600));
        CGUIMessageBox* asked = addBox(EMBF_YES | EMBF_NO, holder);
        const auto send = [&](s32 code, bool down) {
            if (straight)
                asked->handleEvent(keyEvent(code, down));
            else
                press(code, down);
        };
        send(89, true);
        EXPECT_TRUE(asked->yesButton()->isPressed());
        send(27, true);
        EXPECT_FALSE(asked->yesButton()->isPressed());
        send(89, false);
        ASSERT_TRUE(answers(holder).empty());
        ASSERT_EQ(asked->parent(), holder);
        // N pressed and released answers No; a release without a press
        // answers nothing.
        send(78, false);
        EXPECT_TRUE(answers(holder).empty());
        send(78, true);
        send(78, false);
        EXPECT_EQ(answers(holder), std::vector<EGUIEventKind>{EGUIEventKind::MessageBoxNo});
        holder->remove();
    }

    // Return without an OK button answers nothing.
    ProbeElement* other = addProbe(3, core::recti(0, 0, 800, 600));
    CGUIMessageBox* noOk = addBox(EMBF_CANCEL, other);
    noOk->handleEvent(keyEvent(13, true));
    noOk->handleEvent(keyEvent(13, false));
    EXPECT_TRUE(answers(other).empty());
    // A disabled box leaves keys to the window.
    noOk->setEnabled(false);
    noOk->handleEvent(keyEvent(27, true));
    noOk->handleEvent(keyEvent(27, false));
    EXPECT_TRUE(answers(other).empty());
}

TEST_F(GUIMessageBoxTest, ALongMessageGrowsTheBoxWhichStaysCentredVertically)
{
    core::stringw message;
    for (s32 i = 0; i < 30; ++i)
        message.appendText(u"abcdefghij ");
    CGUIMessageBox* box = addBox(EMBF_OK | EMBF_CANCEL, nullptr, message.c_str());
    IGUIStaticText* text = box->messageText();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isWordWrap());
    EXPECT_TRUE(text->isSubElement());
    const s32 textHeight = text->textHeight();
    ASSERT_GT(textHeight, 10) << "the message wraps onto several lines";

    // Title 17, the text, then 2.5 button heights (75).
    const s32 height = 17 + textHeight + 75;
    const s32 top = (600 - height) / 2;
    EXPECT_EQ(box->relativeRect(), core::recti(150, top, 650, top + height));
    EXPECT_EQ(text->relativeRect(), core::recti(40, 32, 460, 32 + textHeight));
    // Two buttons 95 apart, centred in the 500 pixels.
    EXPECT_EQ(box->okButton()->relativeRect(), core::recti(155, 47 + textHeight, 235, 77 + textHeight));
    EXPECT_EQ(box->cancelButton()->relativeRect(), core::recti(250, 47 + textHeight, 330, 77 + textHeight));
}

TEST_F(GUIMessageBoxTest, TheAttributeFormRebuildsTheButtonsAndTheMessage)
{
    CGUIMessageBox* asked = addBox(EMBF_YES | EMBF_NO, nullptr, u"Question?");
    Held<io::CAttributes> bag(new io::CAttributes());
    asked->writeAttributes(bag.get());
    EXPECT_FALSE(bag->fetchBool("OkayButton"));
    EXPECT_FALSE(bag->fetchBool("CancelButton"));
    EXPECT_TRUE(bag->fetchBool("YesButton"));
    EXPECT_TRUE(bag->fetchBool("NoButton"));
    EXPECT_EQ(bag->fetchWideString("MessageText"), core::stringw(u"Question?"));

    CGUIMessageBox* copy = addBox(EMBF_OK, nullptr, u"x");
    IGUIButton* oldOk = copy->okButton();
    IGUIStaticText* text = copy->messageText();
    copy->readAttributes(bag.get());
    EXPECT_EQ(copy->flags(), EMBF_YES | EMBF_NO);
    EXPECT_EQ(copy->okButton(), nullptr);
    EXPECT_EQ(copy->cancelButton(), nullptr);
    ASSERT_NE(copy->yesButton(), nullptr);
    ASSERT_NE(copy->noButton(), nullptr);
    EXPECT_EQ(std::u16string(copy->yesButton()->text()), u"Yes");
    EXPECT_EQ(std::u16string(copy->noButton()->text()), u"No");
    EXPECT_EQ(copy->messageText(), text) << "the message element is kept";
    EXPECT_EQ(std::u16string(text->text()), u"Question?");
    // The old OK button left the box; its children are the close button,
    // the message and the two new buttons.
    for (IGUIElement* child : copy->children())
        EXPECT_NE(child, static_cast<IGUIElement*>(oldOk));
    EXPECT_EQ(copy->children().getSize(), 4u);
}

TEST_F(GUIMessageBoxTest, AModalBoxSitsOnAModalScreenThatGoesWithIt)
{
    IGUIWindow* box = Env->addMessageBox(u"Title", u"Hello", true, EMBF_OK);
    ASSERT_NE(box, nullptr);
    IGUIElement* screen = box->parent();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->type(), EGUIET_MODAL_SCREEN);
    EXPECT_EQ(screen->parent(), Env->rootElement());
    tap(13);
    ASSERT_EQ(receivedGUIEvents(EGUIEventKind::MessageBoxOk).size(), 1u) << "through the modal screen";
    EXPECT_TRUE(Env->rootElement()->children().empty());
}

TEST_F(GUIMessageBoxTest, TheEnvironmentCentresItWithTheSkinSizesAndMakesNoneWithoutASkin)
{
    // 300 pixels wide, so the 500-pixel box starts at -100.
    ProbeElement* narrow = addProbe(1, core::recti(50, 20, 350, 420));
    IGUIWindow* box = Env->addMessageBox(u"Title", u"Hello", false, EMBF_OK, narrow);
    EXPECT_EQ(box->relativeRect().UpperLeftCorner.X, -100);
    EXPECT_EQ(box->relativeRect().LowerRightCorner.X, 400);

    Env->setSkin(nullptr);
    EXPECT_EQ(Env->addMessageBox(u"Title"), nullptr);
    EXPECT_EQ(narrow->children().getSize(), 1u);
}

TEST_F(GUIMessageBoxTest, AParentWindowThatClosesOnTheAnswerTakesTheBoxWithItSafely)
{
    for (const bool closeByKey : {true, false}) {
        SCOPED_TRACE(closeByKey);
        ProbeElement* receiver = addProbe(1, core::recti(0, 0, 800, 600));
        IGUIWindow* window = Env->addWindow(core::recti(0, 0, 800, 600), false, u"Holder", receiver);
        CGUIMessageBox* box = addBox(EMBF_OK, window);
        ulx::test::addTestElement(box, 9, core::recti(0, 0, 5, 5));
        // The window's parent closes the window when the answer passes by.
        receiver->OnEvent = [=](const SEngineEvent& event) {
            if (event.kind == EEK_GUI && event.gui.guiKind == EGUIEventKind::MessageBoxOk)
                window->remove();
            return false;
        };
        const s32 live = TestElement::live();
        // Through the OK button: the environment holds the button, not the
        // box.
        if (closeByKey)
            tap(13);
        else
            click(box->okButton());
        EXPECT_EQ(answers(receiver), std::vector<EGUIEventKind>{EGUIEventKind::MessageBoxOk});
        EXPECT_TRUE(receiver->children().empty());
        EXPECT_EQ(TestElement::live(), live - 1);
        receiver->remove();
    }
}

} // namespace
} // namespace ulx::gui::test
