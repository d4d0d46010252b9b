// Published runs of the real programs: a document made with the document kit
// is published onto a copy of qbxplay by qbxpublish, started as its own
// process under the run control, and judged by its exit code and report
// (frames with their clear colours, captions, message boxes, saved frames).
// Every run carries a late quit, so a run whose ending input went astray
// fails instead of running on.

#include "foundation/io/IFileSystem.h"
#include "player/CKestoScene.h"
#include "scene/CSceneManager.h"
#include "tools/kestodoc/KestoDocumentBuilder.h"
#include "video/CNullDriver.h"
#include "video/IImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace ulx;

namespace {

constexpr u32 background = 0xff204080u;
constexpr u32 loadingColour = 0xff102030u;
// Set with the loading screen, before the document and so its title exist.
const std::string loadingCaption = "\"Quindlebox Engine, Loading...\"";

std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Title "E2E", one scene of the background colour with an ambient light,
// the loading colour among the document's loading values.
std::vector<u8> e2eDocument(bool frameRateInCaption)
{
    io::IFileSystem* fileSystem = io::createFileSystem();
    video::IVideoDriver* driver = video::makeNullDriver(fileSystem, core::size2du(320, 240));
    scene::ISceneManager* sceneManager = scene::createSceneManager(driver, fileSystem, nullptr, nullptr);
    sceneManager->setBackgroundColour(video::SColor(background));
    sceneManager->setAmbientLight(video::SColorf(0.5f, 0.5f, 0.5f, 1.0f));
    CKesto3DScene scene(sceneManager);
    scene.setName("E2E scene");

    SKestoDocumentSettings settings;
    settings.title = "E2E";
    settings.captionFlags = SKestoDocumentSettings::CAPTION_LOADING_VALUES_FOLLOW |
                            (frameRateInCaption ? SKestoDocumentSettings::CAPTION_SHOWS_FRAME_RATE : 0);
    settings.loadingColour = video::SColor(loadingColour);
    settings.loadingText = "Loading E2E";

    test::KestoDocumentBuilder doc;
    doc.header().begin(1);
    doc.settings(settings);
    doc.scene(CKestoScene::KIND_3D, [&](CKestoSerializer& w) { scene.write(&w); });
    doc.startScene(0);
    doc.end();
    std::vector<u8> bytes = doc.bytes();
    sceneManager->releaseReference();
    driver->releaseReference();
    fileSystem->releaseReference();
    return bytes;
}

struct SRun
{
    int exitCode = -1;
    std::vector<std::string> report;

    struct SFrame
    {
        long long number;
        u32 colour;
    };
    std::vector<SFrame> frames() const
    {
        std::vector<SFrame> out;
        for (const std::string& line : report) {
            long long n = 0;
            unsigned colour = 0;
            if (std::sscanf(line.c_str(), "frame %lld %x", &n, &colour) == 2)
                out.push_back({n, colour});
        }
        return out;
    }
    std::vector<std::string> linesStarting(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : report)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }
    std::vector<std::string> captions() const { return linesStarting("caption "); }
    std::vector<std::string> boxes() const { return linesStarting("box "); }
    long long lastFrame() const { return frames().empty() ? -1 : frames().back().number; }
};

class PublishedRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() /
                 ("ulx_published_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        if (!HasFailure())
            std::filesystem::remove_all(folder);
    }

    // A published copy of qbxplay: windowed 320 x 240, the given driver.
    std::string publish(const std::vector<u8>& document, int driver)
    {
        const auto documentPath = folder / "e2e.ksto";
        std::ofstream(documentPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(document.data()), static_cast<std::streamsize>(document.size()));
        const auto output = folder / "published e2e";
        const std::string command = shellQuoted(ULX_QBXPUBLISH) + " --player " + shellQuoted(ULX_QBXPLAY) + " --document " +
                                    shellQuoted(documentPath.string()) + " --output " + shellQuoted(output.string()) +
                                    " --driver " + std::to_string(driver) +
                                    " --width 320 --height 240 --loading-color ff102030 --loading-text 'E2E'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return output.string();
    }

    // Runs the program with the run control's lines and a report. Runs
    // that load Mesa keep its own leaks out of the sanitizer's exit check.
    SRun run(const std::string& program, const std::string& arguments, const std::string& control,
             const char* videoDriver = "offscreen", bool checkLeaks = false)
    {
        const auto controlPath = folder / "control.txt";
        const auto reportPath = folder / "report.txt";
        std::ofstream(controlPath) << "report " << reportPath.string() << "\n" << control;
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string asanOptions = std::string(asan ? asan : "");
        if (!checkLeaks)
            asanOptions += std::string(asanOptions.empty() ? "" : ":") + "detect_leaks=0";
        // The time limit only guards against a hang; no run comes near it.
        const std::string command = "QBX_RUN_CONTROL=" + shellQuoted(controlPath.string()) +
                                    " SDL_VIDEODRIVER=" + videoDriver + " SDL_AUDIODRIVER=dummy ASAN_OPTIONS=" +
                                    shellQuoted(asanOptions) + " timeout 300 " + shellQuoted(program) + " " + arguments +
                                    " >" + shellQuoted((folder / "output.txt").string()) + " 2>&1";
        SRun result;
        const int status = std::system(command.c_str());
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(reportPath);
        for (std::string line; std::getline(in, line);)
            result.report.push_back(line);
        return result;
    }

    // Every pixel of a saved frame, A8R8G8B8; empty when it does not load.
    std::vector<u32> pixelsOf(const std::filesystem::path& picture, core::size2du& size)
    {
        io::IFileSystem* fileSystem = io::createFileSystem();
        video::IVideoDriver* driver = video::makeNullDriver(fileSystem, core::size2du(1, 1));
        std::vector<u32> pixels;
        if (video::IImage* image = driver->loadImage(picture.c_str())) {
            size = image->size();
            for (u32 y = 0; y < size.Height; ++y)
                for (u32 x = 0; x < size.Width; ++x)
                    pixels.push_back(image->getPixel(x, y).color);
            image->releaseReference();
        }
        driver->releaseReference();
        fileSystem->releaseReference();
        return pixels;
    }

    std::filesystem::path folder;
};

std::string output(const std::filesystem::path& folder)
{
    std::ifstream in(folder / "output.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(PublishedRun, NullDriverEndedByAThreadQuit)
{
    const SRun r = run(publish(e2eDocument(false), 0), "", "quit 30\n", "offscreen", true);
    EXPECT_EQ(r.exitCode, 0) << output(folder);
    const auto frames = r.frames();
    ASSERT_EQ(frames.size(), 31u) << output(folder);
    EXPECT_EQ(frames[0].colour, loadingColour);
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].number, static_cast<long long>(i));
        EXPECT_EQ(frames[i].colour, background) << i;
    }
    EXPECT_TRUE(r.boxes().empty());
}

TEST_F(PublishedRun, NullDriverTakesEscapeWithoutAWindow)
{
    const SRun r = run(publish(e2eDocument(false), 0), "-debug", "key-down 10 escape\nquit 100\n", "offscreen", true);
    EXPECT_EQ(r.exitCode, 0) << output(folder);
    EXPECT_EQ(r.lastFrame(), 10) << output(folder);
    // The windowless device names its captions too.
    EXPECT_EQ(r.captions(), (std::vector<std::string>{loadingCaption,
                                                      "\"E2E - Testing. Press ESCAPE to close\""}));
}

TEST_F(PublishedRun, OpenGLWithDebugClosesOnEscape)
{
    const auto picture = folder / "frame20.png";
    const SRun r = run(publish(e2eDocument(false), 5), "-debug",
                       "picture 20 " + picture.string() + "\nkey-down 30 escape\nquit 150\n");
    EXPECT_EQ(r.exitCode, 0) << output(folder);
    EXPECT_EQ(r.lastFrame(), 30) << output(folder);
    ASSERT_EQ(r.linesStarting("picture 20 saved").size(), 1u) << output(folder);
    core::size2du size;
    const std::vector<u32> pixels = pixelsOf(picture, size);
    ASSERT_EQ(size, core::size2du(320, 240));
    size_t other = 0;
    for (u32 p : pixels)
        other += p != background;
    EXPECT_EQ(other, 0u) << "every pixel of frame 20 has the background colour";
    EXPECT_EQ(r.captions(), (std::vector<std::string>{loadingCaption,
                                                      "\"E2E - Testing. Press ESCAPE to close\""}));
    EXPECT_TRUE(r.boxes().empty());
}

TEST_F(PublishedRun, FrameRateFollowsTheCaptionAndIsSetOnlyWhenItChanges)
{
    // Long enough for the frame counter's window of one and a half seconds
    // to close at least once.
    const SRun r = run(publish(e2eDocument(true), 5), "-debug", "quit 150\n");
    EXPECT_EQ(r.exitCode, 0) << output(folder);
    EXPECT_EQ(r.lastFrame(), 150);
    const auto captions = r.captions();
    ASSERT_GE(captions.size(), 2u);
    EXPECT_EQ(captions[0], loadingCaption);
    const std::string withRate = "\"E2E - Testing. Press ESCAPE to close - FPS:";
    for (size_t i = 1; i < captions.size(); ++i) {
        const std::string& c = captions[i];
        const bool digitsFollow = c.size() > withRate.size() + 1 &&
                                  c.find_first_not_of("0123456789", withRate.size()) == c.size() - 1;
        EXPECT_TRUE(c.rfind(withRate, 0) == 0 && digitsFollow && c.back() == '"') << c;
        EXPECT_NE(captions[i], captions[i - 1]) << "a caption is set only when it changes";
    }
    EXPECT_LT(captions.size(), r.frames().size() / 2);
}

TEST_F(PublishedRun, OpenGLWithoutDebugIgnoresEscapeAndEndsWithTheWindow)
{
    const SRun r = run(publish(e2eDocument(false), 5), "", "key-down 10 escape\nkey-up 11 escape\nclose 30\nquit 150\n");
    EXPECT_EQ(r.exitCode, 0) << output(folder);
    EXPECT_EQ(r.lastFrame(), 30) << output(folder);
    EXPECT_EQ(r.captions(), (std::vector<std::string>{loadingCaption, "\"E2E\""}));
}

// The bare programs carry no trailer: the defaults (driver 4, 640 x 480)
// apply, Direct3D 9 is not built and Direct3D 8 refused, so the fallback
// comes to OpenGL, which draws the empty document: opaque black.
class BareProgram : public PublishedRun, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(BareProgram, FallsBackToOpenGLAndDrawsBlack)
{
    const auto picture = folder / "frame5.png";
    const SRun r = run(GetParam(), "", "picture 5 " + picture.string() + "\nquit 5\n");
    EXPECT_EQ(r.exitCode, 0) << output(folder);
    const auto frames = r.frames();
    ASSERT_EQ(frames.size(), 6u) << output(folder);
    EXPECT_EQ(frames[0].colour, 0u) << "the default loading colour";
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].colour, 0xff000000u);
    // Only a driver with a back buffer saves a frame.
    ASSERT_EQ(r.linesStarting("picture 5 saved").size(), 1u) << output(folder);
    core::size2du size;
    const std::vector<u32> pixels = pixelsOf(picture, size);
    EXPECT_EQ(size, core::size2du(640, 480));
    size_t other = 0;
    for (u32 p : pixels)
        other += p != 0xff000000u;
    EXPECT_EQ(other, 0u);
    EXPECT_TRUE(r.boxes().empty());
}

TEST_P(BareProgram, WithoutOpenGLEveryAttemptFailsWithTheMessage)
{
    const SRun r = run(GetParam(), "-windowed", "quit 5\n", "dummy");
    EXPECT_EQ(r.exitCode, 0) << output(folder);
    EXPECT_TRUE(r.frames().empty());
    EXPECT_EQ(r.boxes(), std::vector<std::string>{"ok \"\" \"Could not create device.\\nUpdating your 3D drivers or "
                                                  "using different settings might help.\""});
}

INSTANTIATE_TEST_SUITE_P(Programs, BareProgram, ::testing::Values(ULX_QBXPLAY, ULX_QBXPLAY8),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::filesystem::path(info.param).filename().string();
                         });

} // namespace
