// The scripting API on the OpenGL driver under SDL's offscreen display: the
// player's drawing natives, the shader protocol with GLSL materials made by
// scripts, and a script buffer whose index lies past its vertices. A small
// player (the settings-only player given a real OpenGL device, the real
// script engine with the natives and glue) draws frames as the player's
// loop does and the frames are read back.

#include "foundation/device/OstriluxDevice.h"
#include "foundation/io/IAttributes.h"
#include "player/CPlayer.h"
#include "player/CSpidermonkeyScriptEngine.h"
#include "player/IScriptEngine.h"
#include "scene/ICameraSceneNode.h"
#include "scene/CMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "scene/SMesh.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "scene/device/SEngineEvent.h"
#include "tests/support/RecordingLogger.h"
#include "video/IImage.h"
#include "video/IVideoDriver.h"
#include "video/S3DVertex.h"
#include "video/opengl/COpenGLDriver.h"
#include "video/opengl/COpenGLSLMaterialRenderer.h"
#include "video/opengl/OpenGLDriverRegistration.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ulx;

namespace {

// Size of the window and of the images read back; the pixel loops run over exactly this area, 80 x
// 60 = 4800 pixels.
constexpr u32 width = 80;
constexpr u32 height = 60;
constexpr u32 background = 0xff203040u;

// Filled by the report native, which is a plain function without access to the fixture, hence a
// variable at file level. SetUp empties it so that tests don't see each other's lines.
std::vector<std::string> reports;

// The channel from script to test: joins its arguments with single spaces into one line, so
// report('key', 65) adds "key 65". The attribute list it asks for is its own to release.
s32 report(IScriptEngine* engine)
{
    io::IAttributes* arguments = engine->argumentsAsAttributes();
    std::string line;
    for (u32 i = 0; i < arguments->count(); ++i)
        line += (i ? " " : "") + std::string(arguments->fetchStringAt(static_cast<s32>(i)).c_str());
    arguments->releaseReference();
    reports.push_back(line);
    return 0;
}

// Drops the alpha byte, so a colour given to the driver can be compared with one read back
// whatever alpha the image carries.
u32 rgb(u32 colour)
{
    return colour & 0x00ffffffu;
}

// Each channel within one step of the other's.
bool near(u32 a, u32 b)
{
    // Visits the channels at shifts 0, 8 and 16 and leaves alpha out. Against 0x4080ff, 0x407fff
    // passes with a difference of 1 in green, while 0x407eff fails with 2.
    for (int shift = 0; shift < 24; shift += 8) {
        const int x = static_cast<int>((a >> shift) & 0xff);
        const int y = static_cast<int>((b >> shift) & 0xff);
        if (std::abs(x - y) > 1)
            return false;
    }
    return true;
}

// Builds the small player around a real device. SetUp can stop early at two places, and TearDown
// runs even then, so each thing TearDown undoes is guarded by the member that says it was set up.
class ScriptNativesGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reports.clear();
        if (!std::getenv("SDL_VIDEODRIVER"))
            GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
        // The creator that was in place is kept, so that TearDown can put it back for later tests
        // in the same process.
        Before = video::registerOpenGLDriver();
        Registered = true;
        // Exists before the device does and is reset after the player is gone, so messages from
        // creation to shutdown are caught.
        Log = std::make_unique<test::RecordingLogger>();
        SDeviceCreationRecord record;
        record.driverType = EDT_OPENGL;
        record.windowWidth = width;
        record.windowHeight = height;
        record.colourBits = 32;
        record.depthBits = 24;
        OstriluxDevice* device = createWin32DeviceFromParameters(record);
        if (!device)
            GTEST_SKIP() << "no OpenGL device here";
        Player = std::make_unique<CPlayer>();
        thePlayer = Player.get();
        Player->device = device;
        Driver = device->videoDriver();
        Scene = device->sceneManager();
        // The manager comes from the device; the player's field below gets a reference of its own.
        Scene->addReference();
        Player->currentSceneManager = Scene;
        Scene->setBackgroundColour(video::SColor(background));
        auto* engine = new CSpidermonkeyScriptEngine(device, nullptr, 1, true, false);
        Player->scriptEngine = engine;
        engine->setSceneManager(Scene);
        Player->registerScriptFunctions();
        // Added to the player's own natives; scripts in these tests call it to pass values back.
        engine->registerNativeFunction(&report, "report");
        // Looks from z = -30 at the origin, so whatever stands at the origin appears in the middle
        // of the image and the corners stay free.
        Camera = Scene->addCameraNode(Scene->rootNode(), core::vector3df(0, 0, -30), core::vector3df(0, 0, 0), 1);
    }
    void TearDown() override
    {
        if (Player) {
            // The device is closed and run once while the player still exists; then the player
            // goes, then the log, and last the driver creator is restored.
            OstriluxDevice* device = Player->device;
            device->closeDevice();
            device->run();
            Player.reset();
        }
        Log.reset();
        if (Registered)
            setOpenGLDriverCreator(Before);
    }

    // Fails the test when the script fails and prints its source, but lets the test go on, since
    // it is an EXPECT.
    void run(const std::string& script)
    {
        EXPECT_TRUE(Player->scriptEngine->executeScript(script.c_str())) << script;
    }

    // One frame in the order of the player's loop: clear, the scene, the
    // script's frame functions, the end; then the frame as it was drawn.
    // `during` runs between the clear and the end, outside the frame events.
    video::IImage* frame(const std::function<void()>& during = nullptr)
    {
        Driver->beginFrame(true, true, video::SColor(background), nullptr, nullptr);
        Scene->drawAll(nullptr, nullptr);
        if (during)
            during();
        // The flag is set just around the script's frame functions. Code passed as `during` has
        // run before this point with the flag off, which is how the tests tell a frame function
        // from a key handler.
        Player->inFrameEvents = true;
        Player->scriptEngine->callFunction("qbxInternalCallFrameEventFunctions");
        Player->inFrameEvents = false;
        Driver->endFrame();
        // The image belongs to the caller, who has to release it.
        video::IImage* image = Driver->captureScreen();
        EXPECT_NE(image, nullptr);
        if (image) {
            EXPECT_EQ(image->size(), core::size2du(width, height));
        }
        return image;
    }

    static u32 pixel(video::IImage* image, u32 x, u32 y) { return rgb(image->getPixel(x, y).color); }

    // How many pixels differ from the background.
    static u32 drawnPixels(video::IImage* image)
    {
        // Each comparison adds 0 or 1, so an untouched frame gives 0 and a full one 4800.
        u32 drawn = 0;
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x)
                drawn += pixel(image, x, y) != rgb(background);
        return drawn;
    }

    // Returns the logged lines that contain the text, in the order they were logged, so tests can
    // check both wording and count.
    std::vector<std::string> loggedWith(const std::string& part) const
    {
        std::vector<std::string> out;
        for (const std::string& line : Log->lines)
            if (line.find(part) != std::string::npos)
                out.push_back(line);
        return out;
    }

    // The driver creator found by SetUp; valid to restore only when Registered is true.
    OpenGLDriverCreator Before = nullptr;
    bool Registered = false;
    std::unique_ptr<test::RecordingLogger> Log;
    std::unique_ptr<CPlayer> Player;
    video::IVideoDriver* Driver = nullptr;
    scene::ISceneManager* Scene = nullptr;
    scene::ICameraSceneNode* Camera = nullptr;
};

// ---- drawing natives --------------------------------------------------------------------------

TEST_F(ScriptNativesGL, RectangleAndTextureShowWhenDrawnFromAFrameFunctionAndNotFromAKeyHandler)
{
    // A 16 x 16 texture, red on the left, green on the right.
    video::IImage* picture = Driver->newImage(video::ECF_A8R8G8B8, core::size2du(16, 16));
    ASSERT_NE(picture, nullptr);
    // Columns 0 to 7 are red and 8 to 15 green. Drawn over 32 x 32 pixels, each texel covers two
    // pixels each way, so starting at x = 40 red fills 40 to 55 and green 56 to 71.
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x)
            picture->putPixel(x, y, video::SColor(x < 8 ? 0xffff0000u : 0xff00ff00u));
    ASSERT_NE(Driver->addTextureFromImage("pic.png", picture), nullptr);
    picture->releaseReference();
    const u32 rectangle = 0xffc08040u;
    // The colour goes into the script as a signed number: 0xffc08040 becomes -4161472 with the
    // same bits. Right and bottom edges are exclusive, so 4 to 20 covers the pixels 4 to 19.
    run("function draw() { qbxDrawColoredRectangle(" + std::to_string(static_cast<s32>(rectangle)) +
        ", 4, 4, 20, 20); qbxDrawTextureRectangle('pic.png', 40, 10, 72, 42); }"
        "function onKey(code) { draw(); report('key', code); }"
        "qbxRegisterKeyDownEvent('onKey');");

    SEngineEvent key{};
    key.kind = EEK_KEY;
    key.key.keyCode = 65;
    key.key.pressed = true;
    // The key is handled between the clear and the frame events. The handler does run, as its
    // report shows, so an empty picture means that the drawing calls were ignored and not that the
    // handler was missed.
    video::IImage* fromKey = frame([&] { Player->handleEvent(key); });
    ASSERT_NE(fromKey, nullptr);
    EXPECT_EQ(reports, (std::vector<std::string>{"key 65"}));
    EXPECT_EQ(drawnPixels(fromKey), 0u) << "a key handler draws nothing";
    fromKey->releaseReference();

    // The very same function, now called as a frame function, so the time of the call is the one
    // thing that differs.
    run("qbxRegisterOnFrameEvent(draw);");
    video::IImage* drawn = frame();
    ASSERT_NE(drawn, nullptr);
    // The first, a middle and the last pixel on the diagonal; 19 is the last one inside.
    for (const auto& at : {std::pair<u32, u32>{5, 5}, {12, 12}, {19, 19}})
        EXPECT_EQ(pixel(drawn, at.first, at.second), rgb(rectangle)) << at.first << ", " << at.second;
    for (const auto& at : {std::pair<u32, u32>{41, 11}, {50, 26}, {55, 41}})
        EXPECT_EQ(pixel(drawn, at.first, at.second), 0xff0000u) << at.first << ", " << at.second;
    for (const auto& at : {std::pair<u32, u32>{57, 11}, {64, 26}, {71, 41}})
        EXPECT_EQ(pixel(drawn, at.first, at.second), 0x00ff00u) << at.first << ", " << at.second;
    // The rectangles end where they say, and nothing else is drawn.
    for (const auto& at : {std::pair<u32, u32>{3, 3}, {20, 20}, {30, 30}, {39, 26}, {72, 26}, {56, 9}, {56, 42}})
        EXPECT_EQ(pixel(drawn, at.first, at.second), rgb(background)) << at.first << ", " << at.second;
    // 256 pixels of the rectangle plus 1024 of the texture make 1280; one stray or missing pixel
    // anywhere breaks the sum.
    EXPECT_EQ(drawnPixels(drawn), 16u * 16u + 32u * 32u);
    drawn->releaseReference();
}

// ---- shader protocol --------------------------------------------------------------------------

const char* const tintVertexShader =
    "uniform mat4 mWorldViewProj;\\n"
    "void main() { gl_Position = mWorldViewProj * gl_Vertex; }\\n";
// The doubled backslash leaves a backslash and an n in the text, which the script's own string
// literal turns into a line break. A real line break here would end the quoted script string too
// early.
const char* const tintPixelShader =
    "uniform vec4 tint;\\n"
    "void main() { gl_FragColor = tint; }\\n";

// Every matrix reaches the colour, so none is optimized away.
const char* const matricesVertexShader =
    "uniform mat4 mWorldViewProj; uniform mat4 mInvWorld; uniform mat4 mTransWorld;\\n"
    "varying vec4 seen;\\n"
    "void main() { gl_Position = mWorldViewProj * gl_Vertex; seen = mInvWorld[3] + mTransWorld[0]; }\\n";
// The matrix part is weighted by 0.001, enough to keep the uniforms in use.
const char* const matricesPixelShader =
    "uniform vec4 tint; varying vec4 seen;\\n"
    "void main() { gl_FragColor = tint + seen * 0.001; }\\n";

// Adds one cube with a single material to the scene, on which the tests put the materials that
// scripts create.
class ScriptShadersGL : public ScriptNativesGL
{
protected:
    void SetUp() override
    {
        ScriptNativesGL::SetUp();
        // A skip in the base SetUp returns from that function alone. Without this check the code
        // below would use a scene that was never set.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Moved, turned by 30 degrees and stretched along x alone, so the world matrix, its
        // inverse and its transpose all differ and a mix-up between them can't pass unnoticed.
        Cube = Scene->addCubeNode(10, Scene->rootNode(), 2, core::vector3df(1, 2, 3), core::vector3df(0, 30, 0),
                                  core::vector3df(2, 1, 1));
        ASSERT_NE(Cube, nullptr);
        ASSERT_EQ(Cube->materialCount(), 1u);
        Cube->material(0)->Lighting = false;
        Cube->material(0)->BackfaceCulling = false;
    }

    // Creates a material through the script and gets its id back by way of report. `callback` is
    // pasted in as script source, so it can be a function expression or null. The reports are
    // emptied before, to count exactly one, and after, so that the test sees just what its
    // callback reports. Without a report the id is -1.
    s32 createMaterial(const char* vertexShader, const char* pixelShader, const std::string& callback)
    {
        reports.clear();
        run(std::string("report(qbxCreateMaterial('") + vertexShader + "', '" + pixelShader + "', 0, " + callback +
            "));");
        EXPECT_EQ(reports.size(), 1u);
        const s32 id = reports.empty() ? -1 : std::atoi(reports[0].c_str());
        reports.clear();
        return id;
    }

    // Null when the material at this id is not drawn by the GLSL renderer, so tests check it
    // before they ask for the program.
    video::COpenGLSLMaterialRenderer* renderer(s32 id)
    {
        return dynamic_cast<video::COpenGLSLMaterialRenderer*>(Driver->materialRendererAt(static_cast<u32>(id)));
    }

    // The program's values of a float uniform, `count` of them.
    std::vector<f32> uniform(s32 id, const char* name, size_t count)
    {
        auto* gl = dynamic_cast<video::COpenGLDriver*>(Driver);
        // Fetched from the current context by name, so it can be null; it is tested before the
        // call below.
        auto get = reinterpret_cast<PFNGLGETUNIFORMFVARBPROC>(gl->currentContext()->procAddress("glGetUniformfvARB"));
        const GLhandleARB program = renderer(id)->program();
        const GLint location = gl->pGlGetUniformLocationARB(program, name);
        EXPECT_GE(location, 0) << name;
        // Always 16 slots, because reading a mat4 writes 16 floats whatever `count` says. The
        // filler of -100 keeps a value that was never read from passing as 0. Afterwards the
        // vector is cut to `count`, 4 for a vec4.
        std::vector<f32> values(16, -100.0f);
        if (location >= 0 && get)
            get(program, location, values.data());
        values.resize(count);
        return values;
    }

    scene::ISceneNode* Cube = nullptr;
};

// Compares 16 floats with a tolerance that grows with the expected value: 0.0001 around 0 and
// 0.0031 around 30, since larger products carry larger rounding errors.
void expectNear(const std::vector<f32>& got, const f32* expected, const char* name)
{
    ASSERT_EQ(got.size(), 16u) << name;
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-4f * (1.0f + std::fabs(expected[i]))) << name << "[" << i << "]";
}

TEST_F(ScriptShadersGL, AScriptCallbackSetsTheColourTheMaterialDraws)
{
    // The callback's colour comes out as 0x4080ff: 0.25 x 255 = 63.75 gives 0x40, and 0.5 x 255 =
    // 127.5 may round to 0x7f or 0x80, which is why the centre is compared with near and not for
    // equality.
    const s32 id = createMaterial(tintVertexShader, tintPixelShader,
                                  "function() { report('callback'); "
                                  "qbxSetShaderConstant(2, 'tint', 0.25, 0.5, 1.0, 1.0); }");
    ASSERT_GT(id, 0);
    ASSERT_NE(renderer(id), nullptr);
    // The id a script gets is used directly as the material type.
    Cube->material(0)->Type = static_cast<video::EMaterialType>(id);
    video::IImage* image = frame();
    ASSERT_NE(image, nullptr);
    // One material on one cube, so one call for the frame.
    EXPECT_EQ(reports, (std::vector<std::string>{"callback"}));
    // The cube covers the middle; the corners show the background.
    EXPECT_TRUE(near(pixel(image, width / 2, height / 2), 0x4080ffu)) << std::hex << pixel(image, width / 2, height / 2);
    EXPECT_EQ(pixel(image, 0, 0), rgb(background));
    EXPECT_EQ(pixel(image, width - 1, height - 1), rgb(background));
    image->releaseReference();
    // The services pointer is null again once the callback is over; a constant can be set by
    // scripts just while one runs.
    EXPECT_EQ(Player->shaderServices, nullptr);
}

TEST_F(ScriptShadersGL, ANullCallbackSetsOnlyTheThreeMatrices)
{
    const s32 id = createMaterial(matricesVertexShader, matricesPixelShader, "null");
    ASSERT_GT(id, 0);
    ASSERT_NE(renderer(id), nullptr);
    // The material was made without a callback, so this function has no link to it and must stay
    // silent.
    run("function spy() { report('called'); } qbxShaderCallbackArray.push(spy);");
    Cube->material(0)->Type = static_cast<video::EMaterialType>(id);
    video::IImage* image = frame();
    ASSERT_NE(image, nullptr);
    image->releaseReference();
    // User data -1 calls no script, not even a function at index 0.
    EXPECT_TRUE(reports.empty());

    const core::matrix4& world = Cube->absoluteTransformation();
    core::matrix4 inverse;
    ASSERT_TRUE(world.computeInverse(inverse));
    // Reads from right to left: world first, then view, then projection. The camera's matrices are
    // read after the frame, so they are the ones it was drawn with.
    const core::matrix4 worldViewProjection = Camera->projectionMatrix() * Camera->viewMatrix() * world;
    const core::matrix4 transposed = world.transposed();
    expectNear(uniform(id, "mInvWorld", 16), inverse.M, "mInvWorld");
    expectNear(uniform(id, "mWorldViewProj", 16), worldViewProjection.M, "mWorldViewProj");
    expectNear(uniform(id, "mTransWorld", 16), transposed.M, "mTransWorld");
    // A linked program starts with its uniforms at 0, so zeros here mean that nothing wrote to
    // tint.
    EXPECT_EQ(uniform(id, "tint", 4), (std::vector<f32>{0, 0, 0, 0})) << "set by nobody";
}

TEST_F(ScriptShadersGL, TheTwoMessagesOfTheShaderNatives)
{
    // The first call has three arguments, one too few, and the second happens outside a callback.
    // Both are answered with a log line and no script error, so run still succeeds.
    run("qbxCreateMaterialImpl('a', 'b', 0); qbxSetShaderConstant(2, 'tint', 1, 1, 1, 1);");
    EXPECT_EQ(loggedWith("qbx"),
              (std::vector<std::string>{"Wrong amount of arguments for qbxCreateMaterial().",
                                        "Your can call qbxSetShaderConstant() only during a shader callback."}));
}

// ---- a script buffer with an index past its vertices ---------------------------------------------

TEST_F(ScriptNativesGL, AnIndexPastTheVerticesKeepsTheBufferUndrawnUntilItFits)
{
    // Ten vertices, the first three a triangle over the middle of the view.
    auto* buffer = new scene::SMeshBuffer();
    const video::SColor colour(0xff30c060u);
    const core::vector3df corners[3] = {{-8, -8, 0}, {8, -8, 0}, {0, 8, 0}};
    // Vertices 3 to 9 lie on the x axis and no index names them yet. They are there so that the
    // indices 3 and 4 added later are valid and 20 is the one that is not.
    for (u32 i = 0; i < 10; ++i) {
        const core::vector3df p = i < 3 ? corners[i] : core::vector3df(static_cast<f32>(i), 0, 0);
        buffer->Vertices.append(video::S3DVertex(p, core::vector3df(0, 0, -1), colour, core::vector2df(0, 0)));
    }
    for (u16 i : {0, 1, 2})
        buffer->Indices.append(i);
    buffer->material().Lighting = false;
    buffer->material().BackfaceCulling = false;
    buffer->recalculateBoundingBox();
    auto* mesh = new scene::SMesh();
    mesh->addMeshBuffer(buffer);
    mesh->recalculateBoundingBox();
    // The mesh holds the buffer from here on, and in the same way the node holds the mesh once it
    // has been made.
    buffer->releaseReference();
    scene::ISceneNode* node = Scene->addMeshNode(mesh, Scene->rootNode(), 3, core::vector3df(0, 0, 0),
                                                 core::vector3df(0, 0, 0), core::vector3df(1, 1, 1), false);
    mesh->releaseReference();
    ASSERT_NE(node, nullptr);

    video::IImage* before = frame();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(pixel(before, width / 2, height / 2), rgb(colour.color));
    // The number of pixels the triangle covers, kept as the measure for the frame after the
    // repair.
    const u32 triangle = drawnPixels(before);
    before->releaseReference();

    // With 10 vertices, 3 and 4 fit and 20 doesn't. The first triangle is still intact, yet the
    // whole buffer is left out, not just the triangle with the bad index.
    run("var n = qbxGetSceneNodeFromId(3);"
        "qbxAddMeshBufferIndex(n, 0, 3); qbxAddMeshBufferIndex(n, 0, 4); qbxAddMeshBufferIndex(n, 0, 20);");
    // Several frames, because the message must appear once and not again with each frame.
    for (int i = 0; i < 3; ++i) {
        video::IImage* image = frame();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(drawnPixels(image), 0u) << "frame " << i;
        image->releaseReference();
    }
    EXPECT_EQ(loggedWith("not drawn"), std::vector<std::string>{"Mesh buffer not drawn: an index lies past its vertices"});

    // Eleven more vertices make 21, so index 20 now names the last of them, at (10, 0, 1).
    // Together with (3, 0, 0) and (4, 0, 0) it lies in the plane y = 0, which the camera at y = 0
    // sees edge-on.
    run("for (var i = 0; i < 11; ++i) qbxAddMeshBufferVertex(n, 0, new vector3d(i, 0, 1));");
    video::IImage* after = frame();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(pixel(after, width / 2, height / 2), rgb(colour.color));
    // The added triangle lies on the x axis: no area, nothing more drawn.
    EXPECT_EQ(drawnPixels(after), triangle);
    after->releaseReference();
    // Still the single line from before: drawing the repaired buffer logs nothing new.
    EXPECT_EQ(loggedWith("not drawn").size(), 1u);
}

} // namespace
