// The software 3D emulation: pan from the listener's plane and look
// direction, and the volume from distance with both roll-off kinds.
#include "sound/CSonavertSound.h"
#include "sound/ISoundSource.h"

#include "EngineTestSupport.h"
#include "support/sound/RecordingSoundEngine.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace sonavert;
using namespace sonavert::test;
using ulx::core::vector3df;

class Emulation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = new RecordingSoundEngine();
        static const char frames[8] = {};
        source = engine->addPCMSource(frames, 8, "pcm", formatOf(1, 8, 8000, ESF_U8), false);
        record = std::make_shared<SRecordedSound>();
        // The sound is built directly instead of through a play call, so a test decides alone when
        // the emulation runs. Its driver calls end up in the shared record.
        sound = new CVirtualUnknown<RecordingSound>(engine, source, false, 1.0f, 100.0f, record, nullptr);
        // Needed by the pan and distance tests: without a position emulate3D passes the plain pan
        // and volume on, as the last test shows.
        sound->setPositional(true);
    }
    void TearDown() override
    {
        sound->drop();
        engine->drop();
    }

    // Pan and volume the emulation hands the driver.
    std::pair<float, float> emulate(const vector3df& at, const vector3df& look = {0, 0, 1},
                                    const vector3df& up = {0, 1, 0}, bool linear = false, float master = 1.0f,
                                    const vector3df& listener = {0, 0, 0})
    {
        // The position is set first because emulate3D works from the one stored in the sound. The
        // pair is then read from the record, so it holds what reached the driver, not what the
        // sound itself stores.
        sound->setPosition(at);
        sound->emulate3D(master, listener, look, up, linear, 5.0f);
        return {record->lastPan, record->lastVolume};
    }

    RecordingSoundEngine* engine = nullptr;
    ISoundSource* source = nullptr;
    std::shared_ptr<SRecordedSound> record;
    CVirtualUnknown<RecordingSound>* sound = nullptr;
};

TEST_F(Emulation, PanFollowsTheDirectionSeenFromTheListener)
{
    struct SCase
    {
        vector3df at;
        float pan;
    };
    // The values fit the look direction's angle minus the sound's, wrapped to half a turn and
    // divided by 180. With angleOfVector2D the look (0, 1) is 270 and (-5, 5) is 225, so the pan
    // is 45 / 180 = 0.25. Straight behind gives -1, and a sound at the listener has angle 0, so it
    // pans like one at (5, 0).
    const SCase cases[] = {
        {{0, 0, 5}, 0.0f}, {{-5, 0, 0}, 0.5f}, {{5, 0, 0}, -0.5f}, {{0, 0, 0}, -0.5f}, {{0, 0, -5}, -1.0f},
        {{-5, 0, 5}, 0.25f}, {{0, 7, 5}, 0.0f}, // height does not count in the x-z plane
    };
    for (const SCase& c : cases) {
        EXPECT_NEAR(c.pan, emulate(c.at).first, 1e-5) << c.at.X << "," << c.at.Y << "," << c.at.Z;
    }
    // Relative to the listener.
    EXPECT_NEAR(0.5f, emulate({5, 0, 10}, {0, 0, 1}, {0, 1, 0}, false, 1.0f, {10, 0, 10}).first, 1e-5);
}

TEST_F(Emulation, TheUpVectorChoosesThePlane)
{
    struct SCase
    {
        const char* what;
        vector3df up, look, at;
        float pan;
    };
    // The 9 sits on the axis that must be ignored. In the "x" case the pair (y, z) is (-5, 0) and
    // gives 0.5, while reading (x, z) would give (9, 0) and -0.5. Length and sign of the up vector
    // do not matter, as squares are compared.
    const SCase cases[] = {
        // y up: (x, z); the sound's y is ignored.
        {"y", {0, 2, 0}, {0, 0, 1}, {-5, 9, 0}, 0.5f},
        // x up: (y, z).
        {"x", {3, 0, 0}, {0, 0, 1}, {9, -5, 0}, 0.5f},
        // z up: (x, y).
        {"z", {0, 0, -1}, {0, 1, 0}, {-5, 0, 9}, 0.5f},
        // Ties go to y, then to x.
        {"x = y", {1, 1, 0}, {0, 0, 1}, {-5, 9, 0}, 0.5f},
        {"x = z", {1, 0, 1}, {0, 0, 1}, {9, -5, 0}, 0.5f},
        // A zero up vector stays zero: every square ties, y wins.
        {"zero", {0, 0, 0}, {0, 0, 1}, {-5, 0, 0}, 0.5f},
    };
    for (const SCase& c : cases)
        EXPECT_NEAR(c.pan, emulate(c.at, c.look, c.up).first, 1e-5) << c.what;
}

TEST(AngleOfVector2D, DirectionsAndAxes)
{
    struct SCase
    {
        double x, y, degrees;
    };
    // Degrees run from 0 at (1, 0) through 90 at (0, -1), as on a screen whose y grows downwards,
    // and stay below 360. The zero vector has no direction and gives 0.
    const SCase cases[] = {
        {1, 0, 0},    {-1, 0, 180},  {0, 1, 270},    {0, -1, 90},   {0, 0, 0},
        {1, 1, 315},  {1, -1, 45},   {-1, -1, 135},  {-1, 1, 225},  {2, 2 * 1.7320508, 300},
        {3, -3, 45},  {-0.5, -0.5, 135}, {-2, 1, 270 - 63.43494882},
    };
    for (const SCase& c : cases)
        EXPECT_NEAR(c.degrees, angleOfVector2D(c.x, c.y), 1e-4) << c.x << "," << c.y;
}

TEST_F(Emulation, VolumeFallsWithDistanceAsTheRollOffSays)
{
    struct SCase
    {
        const char* what;
        float minimum, maximum;
        bool linear;
        float distance;
        float volume, master;
        float expected;
    };
    // Inverse roll-off is minimum / (distance - minimum) with the distance held at the maximum: at
    // 3 it is 1 / 2, at 1000 still 1 / 99. The cap at 1 comes after both volumes are multiplied
    // in. Linear roll-off has no lower bound: 1 - 20 / 10 = -1. A maximum not above the minimum
    // gives 1 whatever the volumes are, here 0.3 x 0.5.
    const SCase cases[] = {
        {"inverse at 3", 1, 100, false, 3, 1, 1, 0.5f},
        {"inverse at 3, scaled", 1, 100, false, 3, 0.8f, 0.5f, 0.2f},
        {"inverse at 1.5 capped", 1, 100, false, 1.5f, 1, 1, 1.0f},
        {"inverse capped after scaling", 1, 100, false, 1.5f, 2, 2, 1.0f},
        {"inverse at 100", 1, 100, false, 100, 1, 1, 1.0f / 99},
        {"inverse beyond", 1, 100, false, 1000, 1, 1, 1.0f / 99},
        {"linear at 5", 0, 10, true, 5, 1, 1, 0.5f},
        {"linear at 10", 0, 10, true, 10, 1, 1, 0.0f},
        {"linear beyond goes negative", 0, 10, true, 20, 1, 1, -1.0f},
        {"maximum below minimum", 10, 5, false, 20, 0.3f, 0.5f, 1.0f},
        {"maximum equals minimum", 5, 5, true, 6, 0.3f, 0.5f, 1.0f},
        {"inverse with minimum 0", 0, 10, false, 3, 1, 1, 0.0f},
        {"inside the minimum, uncapped", 10, 100, false, 3, 0.8f, 2.0f, 1.6f},
    };
    // One sound serves all cases, so each sets both distances and the volume anew and nothing
    // carries over from the case before.
    for (const SCase& c : cases) {
        sound->setMinDistance(c.minimum);
        sound->setMaxDistance(c.maximum);
        sound->setVolume(c.volume);
        EXPECT_NEAR(c.expected, emulate({c.distance, 0, 0}, {0, 0, 1}, {0, 1, 0}, c.linear, c.master).second, 1e-5)
            << c.what;
    }
}

TEST_F(Emulation, ASoundWithoutPositionKeepsItsPanAndVolume)
{
    sound->setPositional(false);
    sound->setPan(-0.3f);
    sound->setVolume(0.6f);
    sound->setMinDistance(1);
    sound->setMaxDistance(2);
    // At 500 units, far beyond the maximum of 2, roll-off would leave next to nothing. Here only
    // the volumes count: 0.6 x 2.0 = 1.2.
    const auto [pan, volume] = emulate({500, 0, 0}, {0, 0, 1}, {0, 1, 0}, false, 2.0f);
    EXPECT_FLOAT_EQ(-0.3f, pan);
    EXPECT_FLOAT_EQ(1.2f, volume); // no cap without position
}

} // namespace
