// Published runs of the real programs: a document made with the document kit
// is published onto a copy of qbxplay by qbxpublish, started as its own
// process under the run control, and judged by its exit code and report
// (frames with their clear colours, captions, message boxes, saved frames).
// Every run carries a late quit, so a run whose ending input went astray
// fails instead of running on.

#include "foundation/io/CAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "player/CKestoScene.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/KestoNodeKinds.h"
#include "scene/CSceneManager.h"
#include "scene/GeometryCreator.h"
#include "scene/SMesh.h"
#include "tests/support/LoopbackHttpServer.h"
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

// Title "Scripted", one scene with an active camera and a sphere below the
// root, and the given global script (none when empty).
std::vector<u8> scriptedDocument(const std::string& globalScript)
{
    installKestoNodeKinds();
    io::IFileSystem* fileSystem = io::createFileSystem();
    video::IVideoDriver* driver = video::makeNullDriver(fileSystem, core::size2du(320, 240));
    scene::ISceneManager* sceneManager = scene::createSceneManager(driver, fileSystem, nullptr, nullptr);
    sceneManager->setBackgroundColour(video::SColor(background));
    CKesto3DScene scene(sceneManager);
    scene.setName("Scripted scene");
    auto* camera = new CKestoCameraSceneNode(nullptr, sceneManager->rootNode(), sceneManager, -1,
                                             core::vector3df(0, 0, -50), core::vector3df(0, 0, 0));
    camera->setName("Camera");
    auto* attributes = new io::CAttributes();
    camera->writeAttributes(attributes);
    attributes->storeBool("Active", true);
    camera->readAttributes(attributes);
    attributes->releaseReference();
    camera->releaseReference();
    scene::SMesh* sphere = scene::createSphereMesh(5, 8, 8);
    auto* ball = new CKestoMeshSceneNode(nullptr, nullptr, sceneManager->rootNode(), sceneManager, -1,
                                         core::vector3df(0, 0, 0));
    ball->setName("Ball");
    ball->setOwnMesh(sphere);
    sphere->releaseReference();
    ball->releaseReference();

    SKestoDocumentSettings settings;
    settings.title = "Scripted";
    test::KestoDocumentBuilder doc;
    doc.header().begin(1);
    doc.settings(settings);
    doc.writer().setVideoDriver(driver);
    doc.scene(CKestoScene::KIND_3D, [&](CKestoSerializer& w) { scene.write(&w); });
    doc.startScene(0);
    if (!globalScript.empty())
        doc.globalScript(globalScript.c_str());
    doc.end();
    std::vector<u8> bytes = doc.bytes();
    sceneManager->releaseReference();
    driver->releaseReference();
    fileSystem->releaseReference();
    return bytes;
}

// Counts 30 frames in a frame function, keeping the count in a variable,
// then writes what it sees to the file and ends the program.
std::string countingScript(const std::string& reportFile)
{
    return "var frames = 0;\n"
           "function countFrames() {\n"
           "  ++frames; qbxSetQuindleboxVariable('frames', frames);\n"
           "  if (frames < 30) return;\n"
           "  qbxUnregisterOnFrameEvent(countFrames);\n"
           "  qbxWriteFileContent('" + reportFile + "',\n"
           "    'screen ' + qbxGetScreenWidth() + ' ' + qbxGetScreenHeight() + '\\n' +\n"
           "    'children ' + qbxGetSceneNodeChildCount(qbxGetRootSceneNode()) + '\\n' +\n"
           "    'platform ' + qbxGetPlatform() + '\\n' +\n"
           "    'frames ' + qbxGetQuindleboxVariable('frames') + '\\n');\n"
           "  qbxEndProgram();\n"
           "}\n"
           "qbxRegisterOnFrameEvent(countFrames);\n";
}

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
    std::string publish(const std::vector<u8>& document, int driver, const std::string& extra = "",
                        const char* player = ULX_QBXPLAY)
    {
        const auto documentPath = folder / "e2e.ksto";
        std::ofstream(documentPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(document.data()), static_cast<std::streamsize>(document.size()));
        const auto output = folder / "published e2e";
        const std::string command = shellQuoted(ULX_QBXPUBLISH) + " --player " + shellQuoted(player) + " --document " +
                                    shellQuoted(documentPath.string()) + " --output " + shellQuoted(output.string()) +
                                    " --driver " + std::to_string(driver) +
                                    " --width 320 --height 240 --loading-color ff102030 --loading-text 'E2E'" + extra;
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
        const std::string command = launchPrefix + "QBX_RUN_CONTROL=" + shellQuoted(controlPath.string()) +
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
    // Put before the command: a working folder, variables.
    std::string launchPrefix;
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

// The document's own global script ends the run: the late quit of the run
// control is never reached.
class ScriptedRun : public PublishedRun, public ::testing::WithParamInterface<int>
{
};

const std::string countedReport = "screen 320 240\nchildren 2\nplatform windows\nframes 30\n";

TEST_P(ScriptedRun, TheGlobalScriptCountsThirtyFramesReportsAndEndsTheProgram)
{
    const auto reportFile = folder / "script report.txt";
    const SRun r = run(publish(scriptedDocument(countingScript(reportFile.string())), GetParam()), "", "quit 300\n");
    EXPECT_EQ(r.exitCode, 0) << output(folder);
    EXPECT_EQ(r.lastFrame(), 30) << output(folder);
    EXPECT_EQ(fileText(reportFile), countedReport) << output(folder);
    EXPECT_TRUE(r.boxes().empty());
}

TEST_P(ScriptedRun, AScriptFileOnTheCommandLineReplacesTheDocumentsScript)
{
    const auto reportFile = folder / "script report.txt";
    const auto documentReport = folder / "document report.txt";
    const auto scriptFile = folder / "count frames.js";
    std::ofstream(scriptFile, std::ios::binary) << countingScript(reportFile.string());
    const std::string documentScript =
        "qbxWriteFileContent('" + documentReport.string() + "', 'the document ran'); qbxEndProgram();";
    const SRun r = run(publish(scriptedDocument(documentScript), GetParam()),
                       shellQuoted("-script:" + scriptFile.string()), "quit 300\n");
    EXPECT_EQ(r.exitCode, 0) << output(folder);
    EXPECT_EQ(r.lastFrame(), 30) << output(folder);
    EXPECT_EQ(fileText(reportFile), countedReport) << output(folder);
    EXPECT_FALSE(std::filesystem::exists(documentReport)) << fileText(documentReport);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ScriptedRun, ::testing::Values(0, 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "Null" : "OpenGL");
                         });

// The global script asks the loopback server with qbxDoHTTPRequest; its
// callback writes the reply to a file and ends the program. Every byte
// value but zero crosses: a native's text argument ends at its first zero.
TEST_F(PublishedRun, AnHttpReplyReachesTheScriptThatWritesItAndEnds)
{
    test::LoopbackHttpServer server;
    ASSERT_TRUE(server.running());
    std::string body = "reply line\n";
    for (int b = 1; b < 256; ++b)
        body += static_cast<char>(b);
    server.setBody("/reply", body);
    const auto replyFile = folder / "reply.bin";
    const std::string script = "qbxDoHTTPRequest('" + server.url("/reply") +
                               "', function(data) { qbxWriteFileContent('" + replyFile.string() +
                               "', data); qbxEndProgram(); });";
    const SRun r = run(publish(scriptedDocument(script), 0), "", "quit 600\n");
    EXPECT_EQ(r.exitCode, 0) << output(folder);
    EXPECT_LT(r.lastFrame(), 600) << "the callback ended the run";
    EXPECT_EQ(server.paths(), std::vector<std::string>{"/reply"});
    const std::string written = fileText(replyFile);
    EXPECT_EQ(written.size(), body.size());
    EXPECT_EQ(written, body);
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

// The VR flag with no head-set kit: the detection box comes before any
// device, answered Continue by a screenless run; Cancel ends the program
// before a window exists; the second build has no VR and asks nothing.
TEST_F(PublishedRun, VRFlagAsksForTheHeadsetAndGoesOnWithout)
{
    const std::string box = "continue \"Oculus Rift Detection\" \"Oculus Rift not detected.\\n(The Oculus Runtime 0.4.2";
    const SRun r = run(publish(e2eDocument(false), 5, " --vr"), "", "quit 5\n");
    EXPECT_EQ(r.exitCode, 0) << output(folder);
    ASSERT_EQ(r.boxes().size(), 1u) << output(folder);
    EXPECT_EQ(("box " + r.boxes()[0]).rfind("box " + box, 0), 0u) << r.boxes()[0];
    EXPECT_NE(r.boxes()[0].find("Press 'Continue' to run anyway."), std::string::npos);
    EXPECT_EQ(r.lastFrame(), 5) << output(folder);
}

TEST_F(PublishedRun, VRFlagCancelEndsBeforeAnyWindow)
{
    const SRun r = run(publish(e2eDocument(false), 5, " --vr"), "", "answer cancel\nquit 5\n");
    EXPECT_EQ(r.exitCode, 0) << output(folder);
    ASSERT_EQ(r.boxes().size(), 1u) << output(folder);
    EXPECT_EQ(r.boxes()[0].rfind("cancel \"Oculus Rift Detection\"", 0), 0u) << r.boxes()[0];
    EXPECT_TRUE(r.frames().empty());
    EXPECT_TRUE(r.captions().empty());
}

// Driver type 3 is the second build's Direct3D 8 driver: run where a
// "d3d8.dll" lies, qbxplay8 calls its entry with SDK version 220 (the probe
// gives no object) as the configured driver and again as the fallback, then
// goes on to OpenGL; the main build's factory refuses the type without
// loading anything.
TEST_F(PublishedRun, OnlyTheSecondBuildLoadsD3D8)
{
    const struct
    {
        const char* program;
        std::string calls;
    } cases[] = {{ULX_QBXPLAY, ""}, {ULX_QBXPLAY8, "Direct3DCreate8 220\nDirect3DCreate8 220\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const auto probe = folder / "probe.txt";
        std::filesystem::remove(probe);
        launchPrefix = "cd " + shellQuoted(ULX_D3D8_PROBE_DIR) + " && ULX_D3D8_PROBE=" + shellQuoted(probe.string()) + " ";
        const SRun r = run(publish(e2eDocument(false), 3, "", c.program), "", "quit 5\n");
        EXPECT_EQ(r.exitCode, 0) << output(folder);
        EXPECT_EQ(fileText(probe), c.calls);
        EXPECT_EQ(r.lastFrame(), 5) << output(folder);
        EXPECT_TRUE(r.boxes().empty());
    }
}

TEST_F(PublishedRun, SecondBuildIgnoresTheVRFlag)
{
    const SRun r = run(publish(e2eDocument(false), 5, " --vr", ULX_QBXPLAY8), "", "quit 5\n");
    EXPECT_EQ(r.exitCode, 0) << output(folder);
    EXPECT_TRUE(r.boxes().empty());
    EXPECT_EQ(r.lastFrame(), 5) << output(folder);
}
