// The animated mesh, light, sky box, billboard and 3D sound document played
// with the real sound engine: the programs' creator, called as the player
// calls it, makes the DirectSound 8 engine over the DirectSound layer,
// whose output goes to SDL's disk audio driver. The 3D sound node plays a
// tone made by sox and a click on the button plays another; what reaches
// the disk file is not silent.

#include "apps/PlayerSoundEngine.h"
#include "foundation/os/ulxOs.h"
#include "platform/dsound/ulxDirectSound.h"
#include "player/CKestoDocument.h"
#include "player/CPlayer.h"
#include "scene/ISceneCollisionManager.h"
#include "tests/player/KestoTestSupport.h"
#include "tests/player/nodes/KestoNodes2Document.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/KestoNodeTestKit.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace ulx;
using namespace ulx::test;

namespace {

bool makeTone(const std::string& path, const char* frequency, const char* seconds)
{
    const std::string command = "sox -n -r 22050 -c 1 -b 16 '" + path + "' synth " + seconds + " sine " +
                                frequency + " vol 0.5 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// The loudest 16-bit sample of the raw file.
int loudest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int peak = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto sample = static_cast<s16>(static_cast<u8>(bytes[i]) | static_cast<u8>(bytes[i + 1]) << 8);
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    return peak;
}

TEST(PlayerDiskAudio, TheDocumentPlaysItsSoundsIntoSdlsDiskDriver)
{
    const std::filesystem::path folder = scratchFolder();
    const std::string hum = (folder / "hum.wav").string();
    const std::string click = (folder / "click.wav").string();
    const std::string out = (folder / "out.raw").string();
    ASSERT_TRUE(makeTone(hum, "440", "2"));
    ASSERT_TRUE(makeTone(click, "880", "0.2"));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);

    ProgramNodeKindsInstalled kinds;
    auto* device = new BehaviourTestDevice(core::size2du(320, 240));
    CPlayer player;
    player.device = device;
    // As the programs start: "dsound.dll" there, the creator called with
    // the player's own arguments.
    ulx::os::registerDirectSoundModule();
    player.soundEngine = createPlayerSoundEngine(0, 0x3D, nullptr, "1.5.0");
    ASSERT_NE(player.soundEngine, nullptr);
    EXPECT_TRUE(player.soundEngine->isThreaded());
    player.document = new CKestoDocument(device, player.soundEngine);
    io::IReadFile* file = fileOver(nodes2Document(hum.c_str(), click.c_str()));
    ASSERT_EQ(player.document->load(file), CKestoDocument::LOAD_OK);
    file->releaseReference();
    CKestoScene* scene = player.document->getCurrentScene();
    ASSERT_NE(scene, nullptr);
    player.enterScene(scene);
    scene::ISceneManager* manager = player.currentSceneManager;
    ASSERT_NE(manager, nullptr);

    const auto frame = [&] {
        os::updateRealTime();
        device->Driver->beginFrame(true, true, video::SColor(0), nullptr, nullptr);
        manager->drawAll(nullptr, nullptr);
        device->Driver->endFrame();
    };
    frame();
    EXPECT_TRUE(player.soundEngine->isFilePlaying(hum.c_str()));
    const core::position2di over = manager->collisionManager()->screenPointOf(core::vector3df(2, 3, 0), nullptr);
    device->Cursor->Position = over;
    player.handleEvent(mouseEvent(EMK_LEFT_PRESSED, over.X, over.Y));
    player.handleEvent(mouseEvent(EMK_LEFT_RELEASED, over.X, over.Y));
    EXPECT_TRUE(player.soundEngine->isFilePlaying(click.c_str()));

    EXPECT_STREQ(player.soundEngine->driverName(), "DirectSound8");
    // The output is paced by the sound card's stand-in: wait for the tone
    // to come through, a frame at a time.
    int peak = 0;
    for (int i = 0; i < 300 && peak < 1000; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        peak = loudest(out);
    }
    EXPECT_GE(peak, 1000) << "the disk file holds the tone";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

} // namespace
