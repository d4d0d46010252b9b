// The driver base reports its frames to a scripted run: each frame's number
// and clear colour, the back buffer of a chosen frame saved as PNG before
// the frame is presented, and the frame's input sent once it has ended.

#include "foundation/io/IFileSystem.h"
#include "platform/runcontrol/CRunControl.h"
#include "platform/runcontrol/ulxRunControl.h"
#include "platform/window/CHeadlessWindowSystem.h"
#include "support/RecordingNullDriver.h"
#include "video/IImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ulx;

namespace {

// Runs frames through null drivers while a scripted run control is installed, then looks at what
// came out: report lines, saved pictures and window messages. A script line names a command and
// mostly a frame number, counted from 0. The control has to be installed with setRunControl before
// the first beginFrame, because that call reports the frame, while pictures and input wait for
// endFrame. Messages sent without a window collect in this vector, which the fixture empties
// before each test.
std::vector<u32> windowlessMessages;

// A plain function has no object to keep results in, hence the vector at file level. It keeps the
// message id and drops the parameters.
s64 windowlessProc(WindowHandle, u32 message, u64, s64)
{
    windowlessMessages.push_back(message);
    return 0;
}

// Serves the real window, so that nothing delivered there can be mistaken for windowless input.
s64 plainProc(WindowHandle, u32, u64, s64) { return 0; }

// Its screen is one colour, as a driver's back buffer after a clear.
class CapturingDriver final : public test::RecordingNullDriver
{
public:
    explicit CapturingDriver(io::IFileSystem* fileSystem) : RecordingNullDriver(fileSystem) {}
    video::IImage* captureScreen() override
    {
        ++captures;
        video::IImage* image = newImage(video::ECF_A8R8G8B8, screenSize());
        if (u32* pixels = static_cast<u32*>(image->lock())) {
            // Fills the image as one run of Width * Height pixels, which relies on rows without
            // padding between them.
            for (u32 i = 0; i < screenSize().Width * screenSize().Height; ++i)
                pixels[i] = 0xff204080u;
        }
        image->unlock();
        return image;
    }
    int captures = 0;
};

// A file that cannot be opened gives an empty list, so a missing report shows up as a failed
// comparison.
std::vector<std::string> linesOf(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class NullDriverRunControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        windowlessMessages.clear();
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // The installed control is shared by the whole process, but each one is a local of its
        // test, so the pointer must not stay set for the next test.
        os::setRunControl(nullptr);
        fileSystem->releaseReference();
        std::filesystem::remove_all(folder);
    }

    // The process id keeps test processes running side by side out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ulx_null_runcontrol_" + std::to_string(::getpid()));
    os::CHeadlessWindowSystem windows;
    io::IFileSystem* fileSystem = io::createFileSystem();
};

TEST_F(NullDriverRunControl, FramesAreReportedAndTheChosenOneSavedBeforeItsInputGoesIn)
{
    const auto report = folder / "report.txt";
    const auto picture = folder / "frame1.png";
    os::CRunControl control("report " + report.string() + "\npicture 1 " + picture.string() +
                                "\nkey-down 1 escape\nquit 2\n",
                            windows, &windowlessProc);
    os::setRunControl(&control);

    CapturingDriver driver(fileSystem);
    driver.beginFrame(true, true, video::SColor(0xff102030u), nullptr, nullptr);
    driver.endFrame();
    EXPECT_EQ(driver.captures, 0);
    driver.beginFrame(true, true, video::SColor(0xff204080u), nullptr, nullptr);
    // The script's key belongs to frame 1, which has begun but not ended, so nothing may have been
    // sent yet.
    EXPECT_TRUE(windowlessMessages.empty());
    driver.endFrame();
    EXPECT_EQ(driver.captures, 1);
    // No window: the key went straight to the windowless procedure.
    EXPECT_EQ(windowlessMessages, std::vector<u32>{os::EWM_KEYDOWN});
    // The first flag is false this time, and the frame is still reported with its colour, as
    // 00000000.
    driver.beginFrame(false, true, video::SColor(0u), nullptr, nullptr);
    driver.endFrame();
    os::SWindowMessage quit;
    // "quit 2" leaves its message in the window system's queue once frame 2 has ended.
    ASSERT_TRUE(windows.peekMessage(quit, true));
    EXPECT_EQ(quit.message, os::EWM_QUIT);

    // Read while the control still exists, so its lines must already have reached the file. The
    // picture line falls between frames 1 and 2.
    EXPECT_EQ(linesOf(report), (std::vector<std::string>{"frame 0 ff102030", "frame 1 ff204080",
                                                         "picture 1 saved \"" + picture.string() + "\"",
                                                         "frame 2 00000000"}));
    // The saved frame reads back as the screen was.
    video::IImage* saved = driver.loadImage(picture.c_str());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->size(), driver.screenSize());
    EXPECT_EQ(saved->getPixel(0, 0).color, 0xff204080u);
    EXPECT_EQ(saved->getPixel(saved->size().Width - 1, saved->size().Height - 1).color, 0xff204080u);
    saved->releaseReference();
}

TEST_F(NullDriverRunControl, InputGoesToTheWindowTheDriverDrawsInto)
{
    ASSERT_TRUE(windows.registerWindowClass("test", &plainProc));
    os::SWindowDesc desc;
    desc.outer = core::recti(0, 0, 64, 64);
    const WindowHandle window = windows.createWindow("test", desc);
    os::SWindowMessage m;
    // Empties the queue of whatever creating the window put there, so the later loop sees the
    // script's messages alone.
    while (windows.peekMessage(m, true)) {
    }
    os::CRunControl control("key-down 0 escape\nclose 0\n", windows, &windowlessProc);
    os::setRunControl(&control);

    test::RecordingNullDriver driver;
    // Without this the input would go to the windowless procedure, as in the test above.
    driver.setExposedWindow(window);
    driver.beginFrame(true, true, video::SColor(0), nullptr, nullptr);
    driver.endFrame();
    std::vector<u32> posted;
    while (windows.peekMessage(m, true)) {
        EXPECT_EQ(m.window, window);
        posted.push_back(m.message);
    }
    // Both commands name frame 0 and arrive in script order.
    EXPECT_EQ(posted, (std::vector<u32>{os::EWM_KEYDOWN, os::EWM_CLOSE}));
    EXPECT_TRUE(windowlessMessages.empty());
}

TEST_F(NullDriverRunControl, APictureTheDriverCannotTakeIsReportedAsFailed)
{
    const auto report = folder / "report.txt";
    os::CRunControl control("report " + report.string() + "\npicture 0 " + (folder / "shot.png").string() +
                                "\npicture 1 " + (folder / "shot.txt").string() + "\n",
                            windows, nullptr);
    os::setRunControl(&control);
    // The plain null driver has no screen to capture.
    test::RecordingNullDriver plain;
    plain.beginFrame(true, true, video::SColor(0), nullptr, nullptr);
    plain.endFrame();
    // No image writer takes that name.
    CapturingDriver capturing(fileSystem);
    // The frame number belongs to the control, not to the driver: after the plain driver's frame
    // 0, this driver's first frame is frame 1 and matches "picture 1".
    capturing.beginFrame(true, true, video::SColor(0), nullptr, nullptr);
    capturing.endFrame();
    const auto lines = linesOf(report);
    // Two frame lines, each followed by its failed picture, make four, so the pictures stand at
    // indexes 1 and 3.
    ASSERT_EQ(lines.size(), 4u);
    // rfind with position 0 tests for a prefix, which leaves the rest of the line, after "failed",
    // open.
    EXPECT_EQ(lines[1].rfind("picture 0 failed ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[3].rfind("picture 1 failed ", 0), 0u) << lines[3];
    EXPECT_FALSE(std::filesystem::exists(folder / "shot.png"));
}

} // namespace
