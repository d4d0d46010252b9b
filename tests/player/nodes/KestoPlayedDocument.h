#pragma once
// The player over a device of a test's own, loading a document's bytes and
// entering its current scene as the player does, then drawing frames as the
// main loop does with the clock 16 ms on each time.

#include "foundation/device/OstriluxDevice.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDocument.h"
#include "player/CKestoScene.h"
#include "player/CPlayer.h"
#include "scene/ISceneManager.h"
#include "tests/player/KestoTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/KestoNodeTestKit.h"
#include "video/IVideoDriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace ulx::test {

class PlayedDocument : public ::testing::Test
{
protected:
    // Loads the document onto the device and enters its current scene;
    // false when something is missing.
    bool enter(OstriluxDevice* madeDevice, const std::vector<u8>& bytes)
    {
        player.device = madeDevice;
        player.document = new CKestoDocument(madeDevice, nullptr);
        io::IReadFile* file = fileOver(bytes);
        const s32 result = player.document->load(file);
        file->releaseReference();
        EXPECT_EQ(result, CKestoDocument::LOAD_OK);
        scene = player.document->getCurrentScene();
        if (!scene)
            return false;
        player.enterScene(scene);
        manager = player.currentSceneManager;
        return manager != nullptr;
    }

    void frame()
    {
        clock.advanceMs(16);
        os::updateRealTime();
        video::IVideoDriver* driver = player.device->videoDriver();
        video::SColor background;
        scene->getBackgroundColour(background);
        driver->beginFrame(true, true, background, nullptr, nullptr);
        manager->drawAll(nullptr, nullptr);
        driver->endFrame();
    }

    FakeClock clock{1000000, 5000};
    ProgramNodeKindsInstalled kinds;
    CPlayer player;
    CKestoScene* scene = nullptr;
    scene::ISceneManager* manager = nullptr;
};

} // namespace ulx::test
