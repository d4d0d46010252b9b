// The environment as the root of its tree: what it is made of, what its own
// handleEvent passes to the user receiver, the re-fit to the screen in
// drawAll, the add operations' ownership, clear and the order of teardown.

#include "GUIEnvironmentTestSupport.h"

#include "foundation/device/COSOperator.h"
#include "gui/CGUISkin.h"
#include "gui/IGUIButton.h"
#include "gui/IGUIColorSelectDialog.h"
#include "gui/IGUIElementFactory.h"
#include "gui/IGUIFileOpenDialog.h"
#include "gui/IGUIStaticText.h"

namespace ulx::gui::test {
namespace {

using ulx::test::FrozenVirtualTime;

// These tests treat the environment as the top element of its tree and watch it through the events
// its receiver gets, rectangles after a resize, reference counts and the number of live test
// elements. Two of them build their own environment, one to leave out driver and file system, the
// other to see it destroyed before the test ends. Where a test creates an element itself, it gives
// up the creation reference, so that the remaining holders decide when the element dies.
TEST_F(GUIEnvironmentTest, TheRootIsAScreenSizedTabGroupAndTheBuiltInFontLoadsQuietly)
{
    IGUIElement* root = Env->rootElement();
    // The root is the environment object itself, seen as an element, which is why it has no parent
    // and needs no separate release.
    EXPECT_EQ(root, static_cast<IGUIElement*>(Env.get()));
    EXPECT_EQ(root->type(), EGUIET_ELEMENT);
    EXPECT_EQ(root->id(), 0);
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_EQ(root->environment(), Env.get());
    EXPECT_TRUE(root->isTabGroup());
    EXPECT_EQ(root->absoluteRect(), core::recti(0, 0, 800, 600));
    EXPECT_EQ(root->typeName(), nullptr);
    EXPECT_EQ(Env->videoDriver(), Driver.get());
    EXPECT_EQ(Env->fileSystem(), Files.get());
    EXPECT_EQ(Env->osOperator(), nullptr);
    EXPECT_NE(Env->builtInFont(), nullptr);
    EXPECT_TRUE(Logger.lines.empty()) << Logger.lines.front();
}

TEST(GUIEnvironmentWithoutDriverTest, HasNoSizeAndNoBuiltInFontAndSaysSo)
{
    ulx::test::GUILeakCheck leakCheck;
    ulx::test::RecordingLogger logger;
    Held<IGUIEnvironment> env(createGUIEnvironment(nullptr, nullptr, nullptr));
    EXPECT_EQ(env->rootElement()->absoluteRect(), core::recti(0, 0, 0, 0));
    EXPECT_EQ(env->builtInFont(), nullptr);
    // A missing built-in font is an error in the log, not a failed creation: the skin still
    // exists, with neither font nor sprite bank.
    EXPECT_TRUE(logger.has("Error: Could not load built-in Font. Did you compile without the BMP loader?", ELL_ERROR));
    ASSERT_NE(env->skin(), nullptr);
    EXPECT_EQ(env->skin()->font(EGSF_DEFAULT), nullptr);
    EXPECT_EQ(env->skin()->spriteBank(), nullptr);
    EXPECT_EQ(env->font("any.png"), nullptr);
    // Nothing to draw with, nothing breaks.
    IGUIButton* button = env->addButton(core::recti(0, 0, 10, 10), nullptr, 1, u"x");
    ASSERT_NE(button, nullptr);
    env->drawAll();
}

TEST_F(GUIEnvironmentTest, TheRootHandsElementEventsLogsAndUserEventsToTheReceiver)
{
    ProbeElement* element = addProbe(1, core::recti(0, 0, 10, 10));
    SEngineEvent log{};
    log.kind = EEK_LOG_TEXT;
    log.log.text = "text";
    SEngineEvent user{};
    user.kind = EEK_USER;
    struct Case
    {
        const char* name;
        SEngineEvent event;
        bool passed;
    };
    // A GUI event is passed on unless the root itself is its caller. Mouse and key events stop at
    // the root.
    const Case cases[] = {
        {"element's GUI event", ulx::test::guiEvent(EGUIEventKind::ButtonClicked, element), true},
        {"root's own GUI event", ulx::test::guiEvent(EGUIEventKind::Hovered, Env->rootElement()), false},
        {"log text", log, true},
        {"user event", user, true},
        {"mouse event", mouseEvent(EMK_LEFT_PRESSED, 1, 1), false},
        {"key event", keyEvent('A'), false},
    };
    // Both answers are tried because false can have two causes: the receiver declined the event,
    // or it was never asked. A mouse event stays false even with a receiver that takes everything.
    for (const bool answer : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (answer ? ", taken" : ", not taken"));
            Receiver.events.clear();
            Receiver.consume = answer;
            EXPECT_EQ(Env->rootElement()->handleEvent(c.event), c.passed && answer);
            EXPECT_EQ(Receiver.events.size(), c.passed ? 1u : 0u);
        }

    // Without a receiver nothing goes anywhere.
    Env->setUserEventReceiver(nullptr);
    EXPECT_FALSE(Env->rootElement()->handleEvent(cases[0].event));
    // Unhandled events of elements rise to the root this way.
    Env->setUserEventReceiver(&Receiver);
    Receiver.events.clear();
    Receiver.consume = true;
    // Without a hook, a veto or consumption the probe falls back on its base class, which hands
    // the event up to the root and so to the receiver.
    EXPECT_TRUE(element->handleEvent(cases[0].event));
    EXPECT_EQ(Receiver.events.size(), 1u);
}

TEST_F(GUIEnvironmentTest, DrawAllRefitsTheTreeToTheScreenThenDrawsAndRunsAfterDraw)
{
    FrozenVirtualTime clock(4321);
    std::vector<std::string> trace;
    auto* pinned = new ulx::test::TestElement(Env->rootElement(), 1, core::recti(700, 500, 790, 590), &trace);
    pinned->releaseReference();
    // Ties all four edges to the parent's lower right corner, so their distances from it stay
    // fixed. The left edge is 800 - 700 = 100 away, giving 1024 - 100 = 924; the bottom is 600 -
    // 590 = 10 away, giving 768 - 10 = 758.
    pinned->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT);

    Env->drawAll();
    EXPECT_EQ(trace, (std::vector<std::string>{"draw 1", "afterDraw 1 4321"}));
    EXPECT_EQ(pinned->absoluteRect(), core::recti(700, 500, 790, 590));

    // Changes the size at the driver; the root takes it over in the next drawAll() and places its
    // children against it.
    Driver->screenResized(core::size2du(1024, 768));
    Env->drawAll();
    EXPECT_EQ(Env->rootElement()->absoluteRect(), core::recti(0, 0, 1024, 768));
    EXPECT_EQ(Env->rootElement()->absoluteClipRect(), core::recti(0, 0, 1024, 768));
    EXPECT_EQ(pinned->absoluteRect(), core::recti(924, 668, 1014, 758));
}

TEST_F(GUIEnvironmentTest, AddedElementsBelongToTheirParentAndUnbuiltOnesAreNull)
{
    IGUIButton* button = Env->addButton(core::recti(1, 2, 30, 40), nullptr, 7, u"OK", u"tip");
    ASSERT_NE(button, nullptr);
    // The one reference is the parent's, so the caller has a borrowed pointer and must not release
    // it. The null parent stood for the root.
    EXPECT_EQ(button->getReferenceCount(), 1);
    EXPECT_EQ(button->parent(), Env->rootElement());
    EXPECT_EQ(button->id(), 7);
    EXPECT_EQ(std::u16string(button->text()), u"OK");
    EXPECT_EQ(std::u16string(button->toolTipText().c_str()), u"tip");
    EXPECT_FALSE(button->isNoClip());

    ProbeElement* parent = addProbe(1, core::recti(100, 100, 300, 300));
    // The rectangle is relative to the parent, so 0,0,50,20 lands at 100,100,150,120. The second
    // flag turns off word wrap, which is on by default, as the shorter call below shows.
    IGUIStaticText* label = Env->addStaticText(u"a b", core::recti(0, 0, 50, 20), true, false, parent, 8, true);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getReferenceCount(), 1);
    EXPECT_EQ(label->parent(), parent);
    EXPECT_EQ(label->absoluteRect(), core::recti(100, 100, 150, 120));
    EXPECT_FALSE(label->isWordWrap());
    EXPECT_EQ(Env->addStaticText(nullptr, core::recti(0, 0, 5, 5))->isWordWrap(), true);

    // Removing an element lets it go with its children.
    const s32 live = ulx::test::TestElement::live();
    // The count covers test elements, so the drop is 1 although the label goes too. Neither parent
    // nor label may be used afterwards.
    parent->remove();
    EXPECT_EQ(ulx::test::TestElement::live(), live - 1);

    // Modal dialogs stand on a modal screen of their own.
    IGUIFileOpenDialog* files = Env->addFileOpenDialog();
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->parent()->type(), EGUIET_MODAL_SCREEN);
    IGUIColorSelectDialog* colours = Env->addColorSelectDialog(nullptr, false);
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->parent(), Env->rootElement());
    // These are the button, the text added without a parent, the modal screen that holds the file
    // dialog, and the colour dialog.
    EXPECT_EQ(Env->rootElement()->children().getSize(), 4u);
}

TEST_F(GUIEnvironmentTest, ClearRemovesEveryElementAndForgetsFocusAndHover)
{
    ProbeElement* a = addProbe(1, core::recti(0, 0, 100, 100));
    ProbeElement* b = addProbe(2, core::recti(200, 0, 300, 100));
    addProbe(3, core::recti(0, 0, 5, 5), a);
    Env->setFocus(a);
    // The point 250, 50 lies in b, so hover and focus rest on different elements and clear() has
    // to forget each of them.
    Env->postEvent(mouseEvent(EMK_MOVED, 250, 50));
    ASSERT_EQ(Env->hoveredElement(), b);
    const s32 live = ulx::test::TestElement::live();

    Env->clear();
    EXPECT_EQ(Env->focus(), nullptr);
    EXPECT_EQ(Env->hoveredElement(), nullptr);
    EXPECT_TRUE(Env->rootElement()->children().empty());
    // The nested probe goes with a, which makes three, and neither focus nor hover keeps its
    // element alive.
    EXPECT_EQ(ulx::test::TestElement::live(), live - 3);
}

// The objects the environment alone holds note their end into a trace.
class TracedOperator : public COSOperator
{
public:
    // The trace is borrowed and written to in the destructor, so it must outlive the last
    // reference to the object. The traced classes below follow the same rule.
    explicit TracedOperator(std::vector<std::string>* trace) : COSOperator(u"test"), Trace(trace) {}
    ~TracedOperator() override { Trace->push_back("os operator"); }
    std::vector<std::string>* Trace;
};

class TracedSkin : public CGUISkin
{
public:
    explicit TracedSkin(std::vector<std::string>* trace) : CGUISkin(EGSK_WINDOWS_CLASSIC, nullptr), Trace(trace) {}
    ~TracedSkin() override { Trace->push_back("skin"); }
    std::vector<std::string>* Trace;
};

class TracedFactory : public IGUIElementFactory
{
public:
    explicit TracedFactory(std::vector<std::string>* trace) : Trace(trace) {}
    ~TracedFactory() override { Trace->push_back("factory"); }
    IGUIElement* addElementByTypeName(const char*, IGUIElement*) override { return nullptr; }
    IGUIElement* addElementById(EGUIElementType, IGUIElement*) override { return nullptr; }
    s32 creatableTypeCount() const override { return 0; }
    EGUIElementType creatableTypeId(s32) const override { return EGUIET_ELEMENT; }
    const char* typeNameOfIndex(s32) const override { return nullptr; }
    const char* typeNameOfId(EGUIElementType) const override { return nullptr; }
    std::vector<std::string>* Trace;
};

class TracedElement : public ProbeElement
{
public:
    TracedElement(IGUIEnvironment* env, IGUIElement* parent, const char* name, std::vector<std::string>* trace,
                  const core::recti& rectangle)
        : ProbeElement(env, parent, -1, rectangle), Name(name), Trace(trace)
    {
    }
    ~TracedElement() override { Trace->push_back(Name); }
    std::string Name;
    std::vector<std::string>* Trace;
};

TEST(GUIEnvironmentTeardownTest, ReleasesHoverFocusOperatorSkinFactoriesThenTheTree)
{
    ulx::test::GUILeakCheck leakCheck;
    // Stands outside the block, since the destructors write to it while the block closes and it is
    // read afterwards.
    std::vector<std::string> trace;
    {
        Held<ulx::test::RecordingNullDriver> driver(new ulx::test::RecordingNullDriver);
        auto* os = new TracedOperator(&trace);
        Held<IGUIEnvironment> env(createGUIEnvironment(nullptr, driver.get(), os));
        // Leaves the environment as sole owner, so the trace entry marks the moment it lets go.
        // Skin and factory are handed over the same way.
        os->releaseReference();
        EXPECT_EQ(env->osOperator(), os);

        auto* skin = new TracedSkin(&trace);
        env->setSkin(skin);
        skin->releaseReference();
        auto* factory = new TracedFactory(&trace);
        env->registerElementFactory(factory);
        factory->releaseReference();

        IGUIElement* root = env->rootElement();
        auto* child = new TracedElement(env.get(), root, "child", &trace, core::recti(500, 500, 600, 600));
        child->releaseReference();
        // Hovered and focused elements that left the tree live on through
        // the environment's references alone.
        auto* hovered = new TracedElement(env.get(), root, "hovered", &trace, core::recti(0, 0, 10, 10));
        auto* focused = new TracedElement(env.get(), root, "focused", &trace, core::recti(20, 0, 30, 10));
        // Has to come before the removal: 5, 5 hits the element while it is still in the tree, and
        // child lies far off at 500, 500.
        env->postEvent(mouseEvent(EMK_MOVED, 5, 5));
        env->setFocus(focused);
        hovered->remove();
        focused->remove();
        hovered->releaseReference();
        focused->releaseReference();
        // Both elements have lost their parent and their creator by now, so an empty trace shows
        // that the environment still holds them.
        ASSERT_TRUE(trace.empty());
    }
    // The child comes last because the tree is let go after everything else the environment holds.
    EXPECT_EQ(trace, (std::vector<std::string>{"hovered", "focused", "os operator", "skin", "factory", "child"}));
}

} // namespace
} // namespace ulx::gui::test
