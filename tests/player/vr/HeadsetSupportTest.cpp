/*
 * Drives CHeadsetSupport against the simulated head-set, with no window or video driver made. A
 * test installs a simulator configuration, puts scripted message boxes in place and only then
 * calls detect, because detection reads the first and may show the second. What follows is judged
 * from the support's own answers, the creation record it changes, and the properties and counts
 * the simulator keeps. Both the simulator and the message-box hook are shared by the whole
 * process, so each has to be put back before the next test.
 */
#include "platform/dialogs/IMessageBoxes.h"
#include "platform/vr/sim/SimulatedHeadset.h"
#include "player/vr/CHeadsetSupport.h"
#include "scene/device/SDeviceCreationRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ulx;
namespace sim = ulx::vr::sim;

// Answers the boxes shown from a script (Continue once it runs out) and
// notes each one.
class ScriptedMessageBoxes : public os::IMessageBoxes
{
public:
    // Registers itself from the initialiser of the last-declared member, so the script and the
    // list of shown boxes are already built when it becomes the active handler.
    explicit ScriptedMessageBoxes(std::vector<os::EMessageBoxAnswer> script)
        : answers(std::move(script)), previous(os::setMessageBoxes(this))
    {
    }
    // Puts back the handler found at construction, so instances must be destroyed in reverse order
    // of creation.
    ~ScriptedMessageBoxes() override { os::setMessageBoxes(previous); }
    os::EMessageBoxAnswer showMessageBox(const char* title, const char* text, os::EMessageBoxButtons buttons,
                                         os::EMessageBoxIcon icon) override
    {
        // A null title or text is stored as empty, since building a std::string from a null
        // pointer is undefined.
        shown.push_back({title ? title : "", text ? text : "", buttons, icon});
        if (next < answers.size())
            return answers[next++];
        return os::EMBA_CONTINUE;
    }
    struct Box
    {
        std::string title, text;
        os::EMessageBoxButtons buttons;
        os::EMessageBoxIcon icon;
    };
    std::vector<Box> shown;

private:
    std::vector<os::EMessageBoxAnswer> answers;
    size_t next = 0;
    os::IMessageBoxes* previous;
};

// Compared with the shown text character for character, line breaks included, so a change of
// wording in the support must be repeated here.
const char* const NOT_DETECTED =
    "Oculus Rift not detected.\n(The Oculus Runtime 0.4.2 must be installed from the Oculus VR developer site "
    "for this to work.)\n\nPress 'Try Again' to run retry detection.\nPress 'Continue' to run anyway.";
const char* const NOT_ENABLED =
    "Oculus Rift detected, display not enabled.\n\nPress 'Try Again' to run retry detection.\nPress 'Continue' "
    "to run anyway.";

class HeadsetSupportTest : public ::testing::Test
{
protected:
    // Runs after the test body's locals are destroyed, even when an ASSERT ended the body early,
    // so the support goes before the simulator does.
    void TearDown() override { sim::remove(); }
};

TEST_F(HeadsetSupportTest, DetectionByAnswer)
{
    struct SCase
    {
        const char* what;
        bool kitInstalled;
        // How many detection attempts find nothing: 0 is present at once, 1 appears on the second
        // try, -1 never appears. Ignored, like the name, when no kit is installed.
        s32 absentAttempts;
        const char* name;
        std::vector<os::EMessageBoxAnswer> answers;
        bool present, quit;
        // One entry per expected box, in order; the length is also the expected number of boxes.
        std::vector<const char*> texts;
    };
    // In the nameless row the head-set is found but its empty product name brings up NOT_ENABLED;
    // Try Again detects once more, the name is still empty, the same box returns, and Continue
    // ends with present and quit both false.
    const SCase cases[] = {
        {"no kit, Continue", false, 0, "X", {os::EMBA_CONTINUE}, false, false, {NOT_DETECTED}},
        {"no head-set, Continue", true, -1, "X", {os::EMBA_CONTINUE}, false, false, {NOT_DETECTED}},
        {"plugged in on the second try", true, 1, "X", {os::EMBA_TRY_AGAIN}, true, false, {NOT_DETECTED}},
        {"Cancel", true, -1, "X", {os::EMBA_CANCEL}, false, true, {NOT_DETECTED}},
        {"nameless, Try Again then Continue", true, 0, "", {os::EMBA_TRY_AGAIN, os::EMBA_CONTINUE}, false, false,
         {NOT_ENABLED, NOT_ENABLED}},
        {"present at once", true, 0, "X", {}, true, false, {}},
    };
    for (const SCase& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.kitInstalled) {
            sim::SConfig c;
            c.absentAttempts = k.absentAttempts;
            c.productName = k.name;
            sim::install(c);
        } else {
            sim::remove();
        }
        ScriptedMessageBoxes boxes(k.answers);
        {
            // The inner block ends the support's life before the simulator's counts are checked
            // below.
            CHeadsetSupport support;
            EXPECT_EQ(support.detect(), k.present);
            EXPECT_EQ(support.isPresent(), k.present);
            EXPECT_EQ(support.quitRequested(), k.quit);
            // Must be an ASSERT, as the loop indexes the shown boxes by the expected count.
            ASSERT_EQ(boxes.shown.size(), k.texts.size());
            for (size_t i = 0; i < k.texts.size(); ++i) {
                EXPECT_EQ(boxes.shown[i].title, "Oculus Rift Detection");
                EXPECT_EQ(boxes.shown[i].text, k.texts[i]);
                EXPECT_EQ(boxes.shown[i].buttons, os::EMBB_CANCEL_TRY_CONTINUE);
                EXPECT_EQ(boxes.shown[i].icon, os::EMBI_WARNING);
            }
        }
        if (k.kitInstalled) {
            // Every head-set object made is destroyed, and the kit shut down.
            EXPECT_EQ(sim::record().liveHeadsets, 0);
            EXPECT_EQ(sim::record().shutdownCalls, 1u);
        }
    }
}

TEST_F(HeadsetSupportTest, CreationRecordIsForTheHeadsetsDisplay)
{
    sim::SConfig c;
    c.resolution = {1920, 1080};
    c.displayDeviceName = "\\\\.\\DISPLAY3";
    sim::install(c);
    ScriptedMessageBoxes boxes({});
    CHeadsetSupport support;
    ASSERT_TRUE(support.detect());
    SDeviceCreationRecord record;
    // Each value set here differs from the one expected afterwards, so a field left unadjusted
    // fails.
    record.driverType = EDT_DIRECT3D9;
    record.windowWidth = 640;
    record.windowHeight = 480;
    record.stencilBuffer = record.verticalSync = record.antialias = true;
    record.framedWindow = true;
    support.adjustCreationRecord(record);
    EXPECT_EQ(record.driverType, EDT_OPENGL);
    EXPECT_STREQ(record.displayDeviceName, "\\\\.\\DISPLAY3");
    EXPECT_FALSE(record.framedWindow);
    EXPECT_EQ(record.windowWidth, 1920u);
    EXPECT_EQ(record.windowHeight, 1080u);
    EXPECT_FALSE(record.stencilBuffer);
    EXPECT_FALSE(record.verticalSync);
    EXPECT_FALSE(record.antialias);
    EXPECT_TRUE(support.distortionOn());
    support.toggleDistortion();
    EXPECT_FALSE(support.distortionOn());
}

TEST_F(HeadsetSupportTest, WorldScaleSetsTheBodyMeasurements)
{
    struct SCase
    {
        f32 scale, ipd, neck, eye, player;
    };
    // The second row is the first doubled, for example 0.064 * 2 = 0.128.
    const SCase cases[] = {{1, 0.064f, 0.0805f, 1.675f, 1.778f}, {2, 0.128f, 0.161f, 3.35f, 3.556f}};
    for (const SCase& k : cases) {
        sim::install();
        ScriptedMessageBoxes boxes({});
        CHeadsetSupport support;
        ASSERT_TRUE(support.detect());
        support.setWorldScale(k.scale);
        EXPECT_FLOAT_EQ(sim::property("IPD", -1), k.ipd);
        EXPECT_FLOAT_EQ(sim::property("NeckEyeDistance", -1), k.neck);
        EXPECT_FLOAT_EQ(sim::property("EyeHeight", -1), k.eye);
        EXPECT_FLOAT_EQ(sim::property("PlayerHeight", -1), k.player);
        // The eye-distance base, once set, is kept for later scales.
        support.setWorldScale(0.5f);
        // 0.064 * 0.5 = 0.032 in both rows; scaling the current value instead would give 0.064
        // after the row with scale 2.
        EXPECT_FLOAT_EQ(sim::property("IPD", -1), 0.032f);
    }
}

TEST_F(HeadsetSupportTest, PrepareRefusesWithoutDeviceOrHeadset)
{
    sim::SConfig c;
    c.absentAttempts = -1;
    sim::install(c);
    ScriptedMessageBoxes boxes({os::EMBA_CONTINUE});
    CHeadsetSupport support;
    EXPECT_FALSE(support.detect());
    EXPECT_FALSE(support.prepare(nullptr));
    support.drawFrame(nullptr); // nothing to do, and no crash
    SDeviceCreationRecord record;
    support.adjustCreationRecord(record);
    // Relies on a default-constructed record starting as EDT_NULL; an adjusted one would say
    // EDT_OPENGL.
    EXPECT_EQ(record.driverType, EDT_NULL); // untouched without a head-set
}

} // namespace
