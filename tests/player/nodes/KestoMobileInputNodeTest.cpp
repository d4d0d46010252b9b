// The mobile input pad and its behaviour on the recording null driver
// (800 x 600): deflection, arrow and single-key posting, the knob, the
// block, attributes and clone, and scene managers that let three
// registered behaviours go.

#include "player/nodes/CKesto2DMobileInputNode.h"

#include "player/KestoKeyNames.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/CSceneManager.h"
#include "scene/ISceneManager.h"
#include "support/FakeCursorControl.h"
#include "support/FakeFontEnvironment.h"
#include "support/KestoNodeTestKit.h"
#include "tests/player/nodes/KestoNodeTestSupport.h"
#include "video/ITexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace ulx;

namespace {

// A receiver after the pad's, noting the keys posted to the scene manager.
class KeyRecorder : public scene::ISceneNodeAnimator
{
public:
    // Nothing to do per frame, since the recorder is registered with the scene manager as an event
    // receiver and is not attached to a node.
    void animateNode(scene::ISceneNode*, u32) override {}
    scene::ISceneNodeAnimator* clone(scene::ISceneNode*, scene::ISceneManager*, void*) override { return nullptr; }
    bool handleEvent(const SEngineEvent& event) override
    {
        if (event.kind == EEK_KEY)
            Keys.emplace_back(event.key.keyCode, event.key.pressed);
        // Returning false leaves the event unconsumed, so recording does not change what postEvent
        // reports.
        return false;
    }
    // Key code and pressed flag of each key event, in order of arrival. frame() empties it before
    // every animation.
    std::vector<std::pair<s32, bool>> Keys;
};

// The event is zeroed first, so fields not set here are 0. A press or release made without
// coordinates carries (0, 0), which lies outside the fixture's pad. The tests therefore place the
// cursor with separate EMK_MOVED events.
SEngineEvent mouse(EMouseEventKind kind, s32 x = 0, s32 y = 0)
{
    SEngineEvent event{};
    event.kind = EEK_MOUSE;
    event.mouse.mouseKind = kind;
    event.mouse.x = x;
    event.mouse.y = y;
    return event;
}

class MobileInput : public ::testing::Test
{
protected:
    // The recorder exists before the pad but is registered after it, which puts it behind the
    // pad's own behaviour among the receivers. The pixel rectangle gives a centre of (200, 200)
    // and a half size of 100, the numbers moveTo() counts with.
    MobileInput() : recorder(new KeyRecorder())
    {
        pad = make(world.manager);
        // The pad at (100, 100) to (300, 300).
        pad->setAbsolutePosition(true);
        pad->setPixelRect(100, 100, 200, 200);
        world.manager->registerEventReceiver(recorder);
    }
    // This body runs before the member world is destroyed, so the pad leaves a scene manager that
    // still exists. The releases give back the references the constructor obtained with new.
    ~MobileInput() override
    {
        pad->removeFromParent();
        pad->releaseReference();
        recorder->releaseReference();
    }

    // The caller owns the reference that comes from new, while the root node is the parent. A test
    // that makes a pad has to both remove it from its parent and release it.
    CKesto2DMobileInputNode* make(scene::ISceneManager* manager)
    {
        return new CKesto2DMobileInputNode(nullptr, manager->rootNode(), manager, 9, nullptr, nullptr, nullptr, {});
    }
    // Null when the pad has no behaviour or its first one is of another type. The pointer is
    // borrowed, so a test that needs it beyond the pad's hold takes its own reference.
    CKesto2DMobileInputAnimator* animator() const
    {
        return pad->animators().empty() ? nullptr
                                        : dynamic_cast<CKesto2DMobileInputAnimator*>(*pad->animators().begin());
    }
    // Where the cursor stands for a deflection.
    void moveTo(f32 x, f32 y)
    {
        // Maps -1..1 onto the pad's 100..300 pixels on both axes: 0.7 becomes 200 + 70 = 270, and
        // -0.9 becomes 110. The cast drops fractions, so deflections finer than 0.01 would not
        // survive the trip.
        world.manager->postEvent(mouse(EMK_MOVED, static_cast<s32>(200 + 100 * x), static_cast<s32>(200 + 100 * y)));
    }
    void press() { world.manager->postEvent(mouse(EMK_LEFT_PRESSED)); }
    void release() { world.manager->postEvent(mouse(EMK_LEFT_RELEASED)); }
    // Returns only the keys posted during this one animation. Mouse events are posted earlier, so
    // a key sent directly from event handling would be cleared here and missed. The time is 1000
    // on every call, so the results depend on state changes and not on elapsed time.
    std::vector<std::pair<s32, bool>> frame()
    {
        recorder->Keys.clear();
        pad->animate(1000);
        return recorder->Keys;
    }

    test::KestoNodeWorld world;
    KeyRecorder* recorder;
    CKesto2DMobileInputNode* pad;
};

using Keys = std::vector<std::pair<s32, bool>>;

TEST_F(MobileInput, TheDefaultsOfTheKindAndItsBehaviour)
{
    auto* fresh = make(world.fresh);
    EXPECT_EQ(fresh->typeId(), scene::EKNT_2D_MOBILE_INPUT);
    EXPECT_EQ(fresh->pixelRect()[2], 128);
    EXPECT_EQ(fresh->pixelRect()[3], 128);
    EXPECT_FLOAT_EQ(fresh->fractionRect()[2], 0.2f);
    EXPECT_FLOAT_EQ(fresh->fractionRect()[3], 0.3f);
    EXPECT_FALSE(fresh->drawsBackground());
    EXPECT_TRUE(fresh->keepsAspectRatio());
    EXPECT_EQ(fresh->inputMode(), 0);
    EXPECT_EQ(fresh->key(), 65);
    fresh->removeFromParent();
    fresh->releaseReference();

    ASSERT_NE(animator(), nullptr);
    EXPECT_EQ(animator()->typeId(), scene::ESNAT_UNKNOWN);
    // The behaviour refuses to be cloned. A cloned pad still ends up with one, as the clone test
    // below checks.
    EXPECT_EQ(animator()->clone(pad, world.manager, nullptr), nullptr);
    EXPECT_FALSE(animator()->wantsCameraEvents());

    // The editor makes none.
    world.fresh->parameters()->storeBool("ULX_Editor", true);
    // The editor flag has to be stored before the pad is constructed, because the behaviour is
    // already present when construction ends.
    auto* edited = make(world.fresh);
    EXPECT_TRUE(edited->animators().empty());
    edited->removeFromParent();
    edited->releaseReference();
}

TEST_F(MobileInput, DeflectionsHoldTheArrowsWithinReach)
{
    press();
    moveTo(0.7f, 0.7f);
    EXPECT_FLOAT_EQ(pad->deflectionX(), 0.7f);
    // Codes 37, 38, 39 and 40 stand for left, up, right and down. Screen y grows downwards, so a
    // positive y deflection holds 40.
    EXPECT_EQ(frame(), (Keys{{39, true}, {40, true}}));
    EXPECT_TRUE(frame().empty()) << "held, not posted again";

    // Into the dead zone while held: the knob stays, the keys go.
    moveTo(0.2f, 0.2f);
    // 0.2 is too small a deflection to hold an arrow although the button is still down. The next
    // check shows that it is nevertheless stored unchanged.
    EXPECT_EQ(frame(), (Keys{{39, false}, {40, false}}));
    EXPECT_FLOAT_EQ(pad->deflectionX(), 0.2f);

    moveTo(-0.9f, 0.0f);
    EXPECT_EQ(frame(), (Keys{{37, true}}));
    moveTo(0.0f, -0.9f);
    // The vectors compare in order, so this also fixes the sequence: 37 is let go before 38 is
    // pressed within the same frame.
    EXPECT_EQ(frame(), (Keys{{37, false}, {38, true}}));

    // Released outside: every arrow goes on the next frame and the knob
    // comes back to the centre.
    world.manager->postEvent(mouse(EMK_MOVED, 700, 500));
    release();
    // No frame ran between leaving the pad and the release. Only 38 was still held from the last
    // step, so a single key event is expected.
    EXPECT_EQ(frame(), (Keys{{38, false}}));
    EXPECT_EQ(pad->deflectionX(), 0.0f);
    EXPECT_EQ(pad->deflectionY(), 0.0f);
    EXPECT_FALSE(animator()->cursorInside());
}

TEST_F(MobileInput, ASingleKeyNeedsAMoveOverThePadBeforeThePress)
{
    pad->setInputMode(CKesto2DMobileInputNode::MODE_SINGLE_KEY);
    pad->setKey(32);
    press();
    EXPECT_TRUE(frame().empty()) << "no move over the pad seen yet";
    moveTo(0, 0);
    // The button has been down since before the move, and the cursor is at the exact centre.
    // Single-key mode thus needs the cursor over the pad and the button held, but no deflection.
    EXPECT_EQ(frame(), (Keys{{32, true}}));
    world.manager->postEvent(mouse(EMK_MOVED, 10, 10));
    // Leaving the pad lets the key go even though no button release was posted.
    EXPECT_EQ(frame(), (Keys{{32, false}}));

    // A key without a flag posts nothing and touches no other state.
    for (const s32 key : {255, -1, 100000}) {
        // The button is still down and the cursor comes back over the pad, so a key such as 32
        // would be posted here. Only the key's value keeps the frame empty: -1 and 100000 also
        // check that an index outside the flags is turned away.
        pad->setKey(key);
        moveTo(0, 0);
        EXPECT_TRUE(frame().empty()) << key;
        EXPECT_FALSE(animator()->keyHeld(key));
    }
    // Walks the whole range of flags, which would reveal one set by mistake for another key.
    for (s32 code = 0; code < CKesto2DMobileInputAnimator::keyCount; ++code)
        EXPECT_FALSE(animator()->keyHeld(code)) << code;
}

TEST_F(MobileInput, ItNeverConsumesAndIgnoresEventsOnceItsNodeLeftTheTree)
{
    CKesto2DMobileInputAnimator* behaviour = animator();
    // This reference keeps the behaviour usable while its node is out of the tree.
    behaviour->addReference();
    // Called directly and not through the scene manager, so the value checked is the behaviour's
    // own answer.
    EXPECT_FALSE(behaviour->handleEvent(mouse(EMK_LEFT_PRESSED)));
    EXPECT_TRUE(behaviour->buttonHeld());
    pad->addReference();
    pad->removeFromParent();
    EXPECT_FALSE(behaviour->handleEvent(mouse(EMK_LEFT_RELEASED)));
    EXPECT_TRUE(behaviour->buttonHeld()) << "the node is out of the tree";
    // Puts the pad back under the root, so the fixture's destructor finds it in the tree as after
    // any other test.
    world.manager->rootNode()->addChild(pad);
    pad->releaseReference();
    behaviour->releaseReference();
}

TEST_F(MobileInput, AZeroWidthPadGivesNoDeflectionOnThatAxis)
{
    // Left and right edge are both 100 here. A cursor at x = 100 still counts as inside, and the x
    // deflection stays 0 where dividing by half the width would be a division by zero. On y, (250
    // - 200) / 100 gives 0.5.
    pad->setPixelRect(100, 100, 0, 200);
    press();
    world.manager->postEvent(mouse(EMK_MOVED, 100, 250));
    EXPECT_TRUE(animator()->cursorInside());
    EXPECT_EQ(pad->deflectionX(), 0.0f);
    EXPECT_FLOAT_EQ(pad->deflectionY(), 0.5f);
    frame();
    video::ITexture* image = world.driver->addBlankTexture(core::size2du(64, 64), "pad", video::ECF_A8R8G8B8);
    video::ITexture* knob = world.driver->addBlankTexture(core::size2du(16, 16), "knob", video::ECF_A8R8G8B8);
    pad->setImage(image);
    pad->setKnobImage(knob);
    pad->setKeepAspectRatio(false);
    world.driver->clearRecords();
    pad->draw();
    // Both the pad image and the knob are still submitted although the pad has no width.
    ASSERT_EQ(world.driver->scaledImages.size(), 2u);
}

TEST_F(MobileInput, TheKnobIsMappedFromTheSquareOntoADisc)
{
    video::ITexture* image = world.driver->addBlankTexture(core::size2du(64, 64), "pad", video::ECF_A8R8G8B8);
    video::ITexture* knob = world.driver->addBlankTexture(core::size2du(16, 16), "knob", video::ECF_A8R8G8B8);
    pad->setImage(image);
    pad->setKnobImage(knob);
    // (1, 1) is the corner of the square, at distance 1.414 from the centre. Mapped onto the disc
    // it becomes about (0.707, 0.707), a point on the rim.
    pad->setDeflection(1, 1);
    world.driver->clearRecords();
    pad->draw();
    ASSERT_EQ(world.driver->scaledImages.size(), 2u);
    EXPECT_EQ(world.driver->scaledImages[0].destination, core::recti(100, 100, 300, 300));
    EXPECT_FALSE(world.driver->scaledImages[0].linearFilter);
    // The knob is 50 x 50 (16 of 64 of 200), centred at 0.8536 of the pad.
    const core::recti k = world.driver->scaledImages[1].destination;
    EXPECT_EQ(k.width(), 50);
    EXPECT_EQ(k.height(), 50);
    // Works out as 100 + 200 * 1.7071 / 2, about 270.7. Adding 25, half the knob's size, to its
    // corner gives its centre, and the tolerance of one pixel allows for whole-pixel rectangles.
    const f32 centre = 100 + 200 * (1 + std::sqrt(0.5f)) / 2;
    EXPECT_NEAR(k.UpperLeftCorner.X + 25, centre, 1.0f);
    EXPECT_NEAR(k.UpperLeftCorner.Y + 25, centre, 1.0f);
    EXPECT_EQ(world.driver->scaledImages[1].texture, knob);

    // No knob in single-key mode, nor without a pad image; no text ever.
    pad->setInputMode(CKesto2DMobileInputNode::MODE_SINGLE_KEY);
    world.driver->clearRecords();
    pad->draw();
    EXPECT_EQ(world.driver->scaledImages.size(), 1u);
    // -1 is the mode a node gets when the attribute is missing. It draws the pad image alone, just
    // like single-key mode.
    pad->setInputMode(-1);
    world.driver->clearRecords();
    pad->draw();
    EXPECT_EQ(world.driver->scaledImages.size(), 1u);
    pad->setInputMode(0);
    // The knob texture is still set and the mode would show it, so the missing pad image alone
    // suppresses both.
    pad->setImage(nullptr);
    world.driver->clearRecords();
    pad->draw();
    EXPECT_TRUE(world.driver->scaledImages.empty());
}

TEST_F(MobileInput, BlocksInEachModeAndTheirAttributes)
{
    for (const s32 mode : {0, 1}) {
        test::KestoBytes block;
        block.i32(0).u8s({1}).i32(10).i32(20).i32(30).i32(40).u8s({1}).i32(0x44332211).str("").str("").u8s({0});
        // The mode closes the block, and a key follows only in mode 1.
        block.str("").i32(mode);
        if (mode == 1)
            block.i32(39);
        auto* fresh = make(world.fresh);
        test::readBlockInto(fresh, block, world.device);
        // The block stores x, y, width and height, while the rectangle holds corners: 10 + 30 = 40
        // and 20 + 40 = 60.
        EXPECT_EQ(fresh->getScreenRect(false), core::recti(10, 20, 40, 60));
        EXPECT_TRUE(fresh->drawsBackground());
        EXPECT_FALSE(fresh->keepsAspectRatio());
        EXPECT_EQ(fresh->inputMode(), mode);
        // In mode 0 the block carries no key, so the node keeps its default of 65.
        EXPECT_EQ(fresh->key(), mode == 1 ? 39 : 65);
        // Writing the node back must give the same bytes, which also proves that the key is left
        // out in mode 0.
        EXPECT_TRUE(test::sameBytes(test::blockBytes(fresh, world.driver), block.b)) << mode;

        test::Attributes bag;
        fresh->writeAttributes(bag.get());
        std::vector<std::string> keys{"Name", "Visible", "Input Mode"};
        if (mode == 1)
            keys.push_back("Key");
        for (const char* k : {"Position Mode", "Pos X (pixels)", "Pos Y (pixels)", "Width (pixels)", "Height (pixels)",
                              "Draw Background", "Background Color", "Alpha", "Image", "CursorImage"})
            keys.push_back(k);
        EXPECT_EQ(bag.keys(), keys) << mode;
        if (mode == 1) {
            EXPECT_EQ(std::string(bag->fetchEnum("Key")), "Right");
        }
        fresh->removeFromParent();
        fresh->releaseReference();
    }

    test::Attributes bag;
    bag->appendEnum("Input Mode", "Emulate specific single Key", nullptr);
    bag->appendEnum("Key", "No Such Key", nullptr);
    pad->readAttributes(bag.get());
    EXPECT_EQ(pad->inputMode(), 1);
    // An unknown key name turns into 255, a value that posts nothing, as the single-key test
    // shows.
    EXPECT_EQ(pad->key(), 255);
    test::Attributes empty;
    pad->readAttributes(empty.get());
    // The mode was 1 just before, so a missing attribute overwrites it and does not leave the old
    // value.
    EXPECT_EQ(pad->inputMode(), -1) << "a missing mode";
}

TEST_F(MobileInput, TheCloneGetsABehaviourOfItsOwn)
{
    pad->setInputMode(1);
    pad->setKey(40);
    pad->setDeflection(0.5f, 0.5f);
    auto* copy = dynamic_cast<CKesto2DMobileInputNode*>(pad->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->key(), 40);
    EXPECT_EQ(copy->inputMode(), 1);
    // The key and the mode are copied, but the current deflection is not: the copy starts centred.
    EXPECT_EQ(copy->deflectionX(), 0.0f);
    EXPECT_EQ(copy->animators().getSize(), 1u);
    EXPECT_NE(*copy->animators().begin(), *pad->animators().begin());
    // Removal from the parent is all the copy gets. It is not released as well, unlike the pads
    // made with new.
    copy->removeFromParent();
}

// Scene managers that let go of three registered pads, by clearing and by
// being destroyed, and one whose pad outlives it.
TEST(MobileInputReceivers, ClearedAndDestroyedSceneManagersReleaseThreeRegisteredBehaviours)
{
    test::KestoNodeWorld world;
    for (const bool destroy : {false, true}) {
        scene::ISceneManager* manager = world.manager->createNewSceneManager(false);
        for (s32 i = 0; i < 3; ++i) {
            auto* pad = new CKesto2DMobileInputNode(nullptr, manager->rootNode(), manager, i, nullptr, nullptr,
                                                    nullptr, {});
            // Releasing at once leaves the pad to its parent, so clearing or destroying the
            // manager is what lets it go.
            pad->releaseReference();
        }
        if (destroy) {
            manager->releaseReference();
            continue;
        }
        manager->clear();
        SEngineEvent event = mouse(EMK_MOVED, 5, 5);
        // Posting after clear() shows that the emptied manager can still dispatch and that nothing
        // is left to consume the event.
        EXPECT_FALSE(manager->postEvent(event));
        manager->releaseReference();
    }
    scene::ISceneManager* manager = world.manager->createNewSceneManager(false);
    auto* kept = new CKesto2DMobileInputNode(nullptr, manager->rootNode(), manager, 1, nullptr, nullptr, nullptr, {});
    manager->releaseReference();
    // The manager was released first, so the pad's own teardown has to work without it.
    kept->releaseReference();
}

} // namespace
