// The Direct3D 9 driver's shader materials on the two stand-ins: D3DX loaded
// on first use (or missing), assembly and high-level registrations with
// their messages, named constants, and the constants the built-in normal-map
// and parallax renderers leave in the device registers.

#include "tests/support/D3D9Standin.h"
#include "tests/support/D3DX9Standin.h"
#include "tests/support/RecordingLogger.h"
#include "video/d3d9/CD3D9Driver.h"
#include "video/d3d9/CD3D9ShaderMaterialRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ulx::video {
namespace {

using namespace d3d9;
using test::D3D9Standin;
using test::D3DX9Standin;
using test::RecordingLogger;

// The transform takes c0 to c3 and the colour comes from c4, the register that the callback test
// fills.
const char* const VERTEX_ASM = "vs.1.1\ndcl_position v0\nm4x4 oPos, v0, c0\nmov oD0, c4\n";
const char* const PIXEL_ASM = "ps.1.1\nmov r0, v0\n";
// Both entry points share one source. The order of the globals fixes the registers the tests
// expect: four for the matrix, one for tint, two for lights.
const char* const HLSL = "float4x4 mWorldViewProj;\n"
                         "float4 tint = {1, 0.5, 0.25, 1};\n"
                         "float3 lights[2];\n"
                         "float4 vertexMain(float4 p : POSITION) : POSITION { return mul(p, mWorldViewProj); }\n"
                         "float4 pixelMain() : COLOR { return tint; }\n";

// Records what the driver tells it and sets what the test asks for.
class CRecordingCallback : public IShaderConstantSetCallBack
{
public:
    // One entry per notification, so the size of the list tells how often the material was really
    // applied.
    void materialChanged(const SMaterial& m) override { changed.push_back(m.Type); }
    void setConstants(IMaterialRendererServices* services, s32 userData) override
    {
        users.push_back(userData);
        // Without an action the callback only records.
        if (action)
            action(services);
    }
    std::vector<s32> changed;
    std::vector<s32> users;
    // Test lambdas capture locals by reference, so a draw with such a material has to happen
    // before the test body ends.
    std::function<void(IMaterialRendererServices*)> action;
};

class D3D9Shaders : public testing::Test
{
protected:
    void SetUp() override { forgetShaderCompilers(); }
    void TearDown() override
    {
        // The driver goes first: its shaders and buffers must be gone before the two counts below
        // mean anything.
        release();
        EXPECT_EQ(standin.aliveTotal(), 0u);
        // Empty in tests that run without the module.
        if (d3dx) {
            EXPECT_EQ(d3dx->alive(), 0u);
        }
        // The module is removed before the lookup is forgotten, so the next test starts with
        // neither.
        d3dx.reset();
        forgetShaderCompilers();
    }
    void make()
    {
        // Lets a test call make() again after changing the device caps; the former driver is
        // closed before the new one is created.
        release();
        driver = static_cast<CD3D9Driver*>(makeDirect3D9Driver({100, 80}, D3D9Standin::window(), 32, false, false,
                                                               nullptr, false, false, false, false, nullptr));
        ASSERT_NE(driver, nullptr);
        ASSERT_TRUE(driver->beginFrame(true, true, SColor(0), nullptr, nullptr));
    }
    void release()
    {
        if (driver) {
            // Ends the frame that make() began.
            driver->endFrame();
            driver->releaseReference();
        }
        // Makes a second release() harmless, as when TearDown() follows a make() that failed.
        driver = nullptr;
    }
    u32 logged(const std::string& line) const
    {
        // Counts whole lines that are equal, not lines that contain the text.
        return static_cast<u32>(std::count(log.lines.begin(), log.lines.end(), line));
    }
    // A triangle of the vertex type with the material.
    void draw(s32 type, EVertexType vertexType = EVT_TANGENTS, f32 param1 = 0.0f)
    {
        SMaterial m;
        // Registered materials get ids from 26 on, past the built-in types, so the number is cast
        // into the enum.
        m.Type = static_cast<EMaterialType>(type);
        // The parallax renderers read their height scale from here; zero selects their default.
        m.Param1 = param1;
        m.Lighting = false;
        driver->setCurrentMaterial(m);
        const u16 indices[3] = {0, 1, 2};
        S3DVertexTangents t[3];
        S3DVertex s[3];
        for (u32 i = 0; i < 3; ++i) {
            // The points (0,1,1), (1,1,1) and (2,1,1) lie on one line. That is enough, because the
            // tests look at the device state at the draw and not at pixels.
            t[i].position = s[i].position = core::vector3df(static_cast<f32>(i), 1, 1);
            t[i].color = s[i].color = SColor(0xffffffff);
        }
        if (vertexType == EVT_TANGENTS)
            driver->drawPrimitives(t, 3, indices, 1, EVT_TANGENTS, EPT_TRIANGLES, EIT_16BIT);
        else
            driver->drawPrimitives(s, 3, indices, 1, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
    }
    // Records pile up until clearDraws(). The device is asked for anew on each call, so after
    // another make() this gives the new device's list.
    const std::vector<standin::SDrawRecord>& draws() const { return standin.device()->draws(); }
    const standin::SDeviceState& state() const { return standin.device()->state(); }
    CD3D9ShaderMaterialRenderer* shaderRenderer(u32 id) const
    {
        // Gives null for a renderer that is not shader based.
        return dynamic_cast<CD3D9ShaderMaterialRenderer*>(driver->materialRendererAt(id));
    }
    static void expectRegister(const f32 (&reg)[4], f32 x, f32 y, f32 z, f32 w)
    {
        EXPECT_FLOAT_EQ(reg[0], x);
        EXPECT_FLOAT_EQ(reg[1], y);
        EXPECT_FLOAT_EQ(reg[2], z);
        EXPECT_FLOAT_EQ(reg[3], w);
    }

    // Declared ahead of the driver and alive before make(), so messages from the driver's creation
    // are caught too.
    RecordingLogger log;
    D3D9Standin standin;
    // While this is empty the driver finds no D3DX module. It has to be filled before make() for
    // the built-in shaders to be assembled.
    std::optional<D3DX9Standin> d3dx;
    CD3D9Driver* driver = nullptr;
};

// ---- D3DX, present or not ----------------------------------------------------

TEST_F(D3D9Shaders, WithoutD3DXEveryRegistrationFailsAndTheModuleIsLookedForOnce)
{
    // No module is put in place, so the lookup during creation fails.
    make();
    const std::string asmOff = "Could not load shader function D3DXAssembleShader from dll, shaders disabled: "
                               "d3dx9_42.dll";
    const std::string hlslOff = "Could not load shader function D3DXCompileShader from dll, shaders disabled: "
                                "d3dx9_42.dll";
    // The built-in normal and parallax maps were the first users.
    EXPECT_TRUE(log.has(asmOff, ELL_ERROR));
    // The built-in renderers keep their ids 0 to 25 even when their shaders could not be made, so
    // the first id for a registered material does not shift.
    EXPECT_EQ(driver->materialRendererCount(), 26u);
    // Here 1 means that the shaders are not available; a working renderer answers 0.
    EXPECT_EQ(driver->materialRendererAt(EMT_NORMALMAP_SOLID)->renderSupport(), 1);
    EXPECT_EQ(driver->materialRendererAt(EMT_PARALLAXMAP_SOLID)->renderSupport(), 1);

    // Both lists are cleared together to keep them in step. What is logged from here on comes from
    // the registrations alone.
    log.lines.clear();
    log.levels.clear();
    EXPECT_EQ(driver->registerAsmShader(VERTEX_ASM, PIXEL_ASM, nullptr, EMT_SOLID, 0), -1);
    EXPECT_EQ(driver->registerAsmShader(VERTEX_ASM, nullptr, nullptr, EMT_SOLID, 0), -1);
    EXPECT_EQ(driver->registerAsmShader(nullptr, PIXEL_ASM, nullptr, EMT_SOLID, 0), -1);
    // The vertex program is tried first and its failure ends the registration. The first two calls
    // therefore stop at the vertex shader, and only the third, which has none, gets to the pixel
    // shader.
    EXPECT_EQ(logged("Could not create vertex shader."), 2u);
    EXPECT_EQ(logged("Could not create pixel shader."), 1u);
    // The failed lookup was reported during creation and is not repeated.
    EXPECT_EQ(logged(asmOff), 0u);
    EXPECT_TRUE(log.has("Could not create vertex shader.", ELL_INFORMATION));
    EXPECT_EQ(driver->registerHighLevelShader(HLSL, "vertexMain", EVST_VS_1_1, HLSL, "pixelMain", EPST_PS_2_0,
                                              nullptr, EMT_SOLID, 0),
              -1);
    EXPECT_EQ(driver->registerHighLevelShader(nullptr, nullptr, EVST_VS_1_1, HLSL, "pixelMain", EPST_PS_2_0, nullptr,
                                              EMT_SOLID, 0),
              -1);
    // One call fails at its vertex shader and the other at its pixel shader, yet both share a
    // single lookup and a single message.
    EXPECT_EQ(logged(hlslOff), 1u);
    EXPECT_EQ(driver->materialRendererCount(), 26u);
    EXPECT_EQ(standin.alive(standin::KIND_VERTEXSHADER) + standin.alive(standin::KIND_PIXELSHADER), 0u);

    // A module that comes later is not looked for again: the flags last for the run.
    d3dx.emplace();
    EXPECT_EQ(driver->registerAsmShader(VERTEX_ASM, PIXEL_ASM, nullptr, EMT_SOLID, 0), -1);
    // Still no call into the module, although it is there now.
    EXPECT_EQ(d3dx->state().assembleCalls, 0u);
}

TEST_F(D3D9Shaders, AModuleWithoutTheCompilerDisablesHighLevelShadersAlone)
{
    // The first flag offers the assembler, the second withholds the high-level compiler.
    d3dx.emplace(true, false);
    make();
    // The built-in programs are assembly texts, so they work without the compiler.
    EXPECT_EQ(driver->materialRendererAt(EMT_NORMALMAP_SOLID)->renderSupport(), 0);
    EXPECT_EQ(driver->registerAsmShader(VERTEX_ASM, PIXEL_ASM, nullptr, EMT_SOLID, 0), 26);
    EXPECT_EQ(driver->registerHighLevelShader(HLSL, "vertexMain", EVST_VS_1_1, nullptr, nullptr, EPST_PS_2_0, nullptr,
                                              EMT_SOLID, 0),
              -1);
    EXPECT_EQ(driver->registerHighLevelShader(HLSL, "vertexMain", EVST_VS_1_1, nullptr, nullptr, EPST_PS_2_0, nullptr,
                                              EMT_SOLID, 0),
              -1);
    // Two registrations failed, but the lookup is reported once.
    EXPECT_EQ(logged("Could not load shader function D3DXCompileShader from dll, shaders disabled: d3dx9_42.dll"),
              1u);
    EXPECT_EQ(logged("Could not load shader function D3DXAssembleShader from dll, shaders disabled: d3dx9_42.dll"),
              0u);
}

// ---- assembly ------------------------------------------------------------------

TEST_F(D3D9Shaders, AssemblyErrorsAndCreationFailuresAreLoggedAndRegisterNothing)
{
    d3dx.emplace();
    make();
    // The first three rows fail in the assembler, which adds its own error text as a second line.
    // The last two pass it and fail at the device, which gives one line.
    const struct
    {
        const char* vertex;
        const char* pixel;
        const char* failure; // injected device failure, or null
        std::vector<std::string> lines;
    } cases[] = {
        {"vs.1.1\nfrob r0, v0\n", PIXEL_ASM, nullptr,
         {"Vertex shader compilation failed:", "line 2: error: unknown instruction 'frob'\n"}},
        {VERTEX_ASM, "ps.1.1\nmov r0, q1\n", nullptr,
         {"Pixel shader compilation failed:", "line 2: error: invalid operand 'q1'\n"}},
        {"vs.9.9\n", nullptr, nullptr, {"Vertex shader compilation failed:", "line 1: error: unknown shader version 'vs.9.9'\n"}},
        {VERTEX_ASM, PIXEL_ASM, "CreateVertexShader", {"Could not create vertex shader."}},
        {VERTEX_ASM, PIXEL_ASM, "CreatePixelShader", {"Could not create pixel shader."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines[0]);
        log.lines.clear();
        log.levels.clear();
        // The injected failure covers just the one registration and is cleared right after it, so
        // it cannot leak into the next row.
        if (c.failure)
            standin.config().failures[c.failure] = RES_INVALIDCALL;
        EXPECT_EQ(driver->registerAsmShader(c.vertex, c.pixel, nullptr, EMT_SOLID, 0), -1);
        standin.config().failures.clear();
        // The exact list also shows that a failed vertex program ends the attempt, with no message
        // about the pixel shader.
        EXPECT_EQ(log.lines, c.lines);
        for (ELogLevel level : log.levels)
            EXPECT_EQ(level, ELL_INFORMATION);
        EXPECT_EQ(driver->materialRendererCount(), 26u);
        // Code and error buffers of the assembler have to be released on the failing paths too.
        EXPECT_EQ(d3dx->alive(), 0u);
    }
    // Only the built-in pair of each kind is alive: nothing of the failures stays.
    EXPECT_EQ(standin.alive(standin::KIND_VERTEXSHADER), 2u);
    // One pair for normal maps and one for parallax maps. In the "CreatePixelShader" row a vertex
    // shader already existed when the pixel shader was refused, so it would show up as a third
    // here if it were kept.
    EXPECT_EQ(standin.alive(standin::KIND_PIXELSHADER), 2u);
}

TEST_F(D3D9Shaders, APixelShaderAloneSetsNoVertexShader)
{
    d3dx.emplace();
    make();
    const s32 id = driver->registerAsmShader(nullptr, PIXEL_ASM, nullptr, EMT_TRANS_ADD, 0);
    ASSERT_EQ(id, 26);
    // Transparency is taken from the base material, EMT_TRANS_ADD.
    EXPECT_TRUE(driver->materialRendererAt(26)->isTransparent());
    // Marks the log after creation, because making the driver may itself touch the vertex shader.
    const size_t mark = standin.log().mark();
    draw(id, EVT_STANDARD);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].state.vertexShader, nullptr);
    EXPECT_EQ(draws()[0].state.pixelShader, shaderRenderer(26)->pixelShaderObject());
    // The base renderer's states come with it.
    EXPECT_EQ(draws()[0].state.renderStates[RS_DESTBLEND], static_cast<u32>(BLEND_INVSRCCOLOR));
    // Changing to another material is what makes the shader material take its pixel shader off
    // again.
    draw(EMT_SOLID, EVT_STANDARD);
    EXPECT_EQ(state().pixelShader, nullptr);
    const std::vector<std::string> calls = standin.log().callsText(mark);
    // rfind() from position 0 is a test for a prefix, so calls that set vertex shader constants
    // would be caught as well.
    for (const std::string& c : calls)
        EXPECT_NE(c.rfind("SetVertexShader", 0), 0u) << c;
    // There is nothing to put back later, so the device is not even asked for its current vertex
    // shader.
    EXPECT_EQ(standin.log().count("GetVertexShader"), 0u);
}

TEST_F(D3D9Shaders, ShaderMaterialsTellTheirCallbackAndRestoreTheVertexShader)
{
    d3dx.emplace();
    make();
    auto* callback = new CRecordingCallback;
    const f32 colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    callback->action = [&](IMaterialRendererServices* services) {
        // The arguments are the data, the first register and the number of registers: four floats
        // go to c4, and below to pixel register 2.
        services->setVertexShaderConstant(colour, 4, 1);
        services->setPixelShaderConstant(colour, 2, 1);
        // By name on an assembly material: refused with the message.
        EXPECT_FALSE(services->setVertexShaderConstant("tint", colour, 4));
        EXPECT_FALSE(services->setPixelShaderConstant("tint", colour, 4));
    };
    // 77 is handed back to the callback as userData on each call.
    const s32 id = driver->registerAsmShader(VERTEX_ASM, PIXEL_ASM, callback, EMT_SOLID, 77);
    // The renderer holds a reference of its own, so the test can drop the one from new and still
    // use the pointer while the driver lives.
    callback->releaseReference();
    ASSERT_EQ(id, 26);

    // Another vertex shader is bound before: the material puts it back.
    IDirect3DDevice9* device = driver->d3dDevice();
    // Only a token stream that gives a second shader object; it is never drawn with on its own
    // account.
    const u32 code[] = {0xFFFE0101u, 0x0000FFFFu};
    IDirect3DVertexShader9* other = nullptr;
    ASSERT_EQ(device->CreateVertexShader(code, &other), RES_OK);
    // Set on the device directly, past the driver's methods, so the material has to find out from
    // the device what was bound.
    device->SetVertexShader(other);
    draw(id, EVT_STANDARD);
    draw(id, EVT_STANDARD);
    ASSERT_EQ(draws().size(), 2u);
    EXPECT_EQ(draws()[0].state.vertexShader, shaderRenderer(26)->vertexShaderObject());
    expectRegister(draws()[0].state.vertexConstants[4], 0.25f, 0.5f, 0.75f, 1.0f);
    expectRegister(draws()[0].state.pixelConstants[2], 0.25f, 0.5f, 0.75f, 1.0f);
    // Constants are asked for at both draws, even though the material did not change between them.
    EXPECT_EQ(callback->users, (std::vector<s32>{77, 77}));
    EXPECT_EQ(callback->changed.size(), 1u) << "the same material is not applied again";
    // Two refused calls by name in each of two draws.
    EXPECT_EQ(logged("Invalid material to set variable in."), 4u);
    // The material gives back what it found only when another one takes its place.
    draw(EMT_SOLID, EVT_STANDARD);
    EXPECT_EQ(state().vertexShader, other);
    EXPECT_EQ(state().pixelShader, nullptr);
    // A device holds a reference to the shader that is bound, so it is unbound before the test
    // releases its own; otherwise TearDown() would find it alive.
    device->SetVertexShader(nullptr);
    other->Release();
}

// ---- high-level shaders -----------------------------------------------------------

TEST_F(D3D9Shaders, HighLevelTargetsByNumber)
{
    d3dx.emplace();
    make();
    log.lines.clear();
    log.levels.clear();
    // 5 lies past the last vertex target, 4, and is refused with a message before the source is
    // looked at.
    EXPECT_EQ(driver->registerHighLevelShader(HLSL, "vertexMain", static_cast<EVertexShaderType>(5), nullptr, nullptr,
                                              EPST_PS_2_0, nullptr, EMT_SOLID, 0),
              -1);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Invalid HLSL vertex shader compilation target"});
    log.lines.clear();
    // 9 lies past the last pixel target, 8. The registration fails as well, but the expected log
    // stays empty.
    EXPECT_EQ(driver->registerHighLevelShader(nullptr, nullptr, EVST_VS_1_1, HLSL, "pixelMain",
                                              static_cast<EPixelShaderType>(9), nullptr, EMT_SOLID, 0),
              -1);
    EXPECT_EQ(log.lines, std::vector<std::string>());
    // Neither of the two bad targets got as far as the compiler.
    EXPECT_EQ(d3dx->state().compileCalls, 0u);

    // "None" (vertex 4, pixel 8) compiles without a target and fails.
    EXPECT_EQ(driver->registerHighLevelShader(HLSL, "vertexMain", static_cast<EVertexShaderType>(4), nullptr, nullptr,
                                              EPST_PS_2_0, nullptr, EMT_SOLID, 0),
              -1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"HLSL vertex shader compilation failed:",
                                                   "error X3501: no compilation target given\n"}));
    log.lines.clear();
    EXPECT_EQ(driver->registerHighLevelShader(nullptr, nullptr, EVST_VS_1_1, HLSL, "pixelMain",
                                              static_cast<EPixelShaderType>(8), nullptr, EMT_SOLID, 0),
              -1);
    EXPECT_EQ(log.lines[0], "HLSL pixel shader compilation failed:");

    // The two enums count differently, so each row pairs numbers with profiles: vertex 2 is
    // vs_2_a, while ps_2_b is pixel 6.
    const struct
    {
        s32 vertex, pixel;
        const char* vertexProfile;
        const char* pixelProfile;
    } targets[] = {{0, 0, "vs_1_1", "ps_1_1"}, {1, 3, "vs_2_0", "ps_1_4"}, {2, 6, "vs_2_a", "ps_2_b"},
                   {3, 7, "vs_3_0", "ps_3_0"}};
    for (const auto& t : targets) {
        SCOPED_TRACE(t.vertexProfile);
        const s32 id = driver->registerHighLevelShader(HLSL, "vertexMain", static_cast<EVertexShaderType>(t.vertex),
                                                       nullptr, nullptr, EPST_PS_1_1, nullptr, EMT_SOLID, 0);
        // Each success takes a new id, so later rows get numbers above 26.
        EXPECT_GE(id, 26);
        // Each compile overwrites the last profile, so it is read before the pixel shader is
        // registered.
        EXPECT_EQ(d3dx->state().lastProfile, t.vertexProfile);
        driver->registerHighLevelShader(nullptr, nullptr, EVST_VS_1_1, HLSL, "pixelMain",
                                        static_cast<EPixelShaderType>(t.pixel), nullptr, EMT_SOLID, 0);
        EXPECT_EQ(d3dx->state().lastProfile, t.pixelProfile);
    }
    // A missing entry function and a refused device object.
    log.lines.clear();
    // The profile is valid here, so the compiler does run and the error comes from the unknown
    // entry name.
    EXPECT_EQ(driver->registerHighLevelShader(HLSL, "nowhere", EVST_VS_1_1, nullptr, nullptr, EPST_PS_1_1, nullptr,
                                              EMT_SOLID, 0),
              -1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"HLSL vertex shader compilation failed:",
                                                   "error X3501: 'nowhere': entrypoint not found\n"}));
    log.lines.clear();
    // The source compiles and only the device refuses. The failure stays set because this is the
    // last registration of the test.
    standin.config().failures["CreatePixelShader"] = RES_INVALIDCALL;
    EXPECT_EQ(driver->registerHighLevelShader(nullptr, nullptr, EVST_VS_1_1, HLSL, "pixelMain", EPST_PS_2_0, nullptr,
                                              EMT_SOLID, 0),
              -1);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Could not create hlsl pixel shader."});
}

TEST_F(D3D9Shaders, NamedConstantsGoThroughTheConstantTable)
{
    d3dx.emplace();
    make();
    auto* callback = new CRecordingCallback;
    // Six floats for two float3 elements. They fill registers four at a time, so c5 gets 1 to 4
    // and c6 gets 5, 6 and two zeros.
    const f32 lights[6] = {1, 2, 3, 4, 5, 6};
    // Each flag starts as the opposite of what is expected, so a callback that never runs fails
    // the test.
    bool found = false, missing = true, pixelMissing = true;
    callback->action = [&](IMaterialRendererServices* services) {
        found = services->setVertexShaderConstant("lights", lights, 6);
        missing = services->setVertexShaderConstant("colour", lights, 4);
        // The material has no pixel program, hence no pixel constants to search. The answer is
        // false, and the expected log below has no line for it.
        pixelMissing = services->setPixelShaderConstant("tint", lights, 4);
    };
    const s32 id = driver->registerHighLevelShader(HLSL, "vertexMain", EVST_VS_2_0, nullptr, nullptr, EPST_PS_2_0,
                                                   callback, EMT_SOLID, 5);
    callback->releaseReference();
    ASSERT_EQ(id, 26);
    // Drops the lines of creation and registration, so the comparison below sees the draw alone.
    log.lines.clear();
    log.levels.clear();
    draw(id, EVT_STANDARD);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_TRUE(found);
    EXPECT_FALSE(missing);
    EXPECT_FALSE(pixelMissing);
    // mWorldViewProj c0-c3, tint c4 (its default written at the draw), lights c5-c6.
    expectRegister(draws()[0].state.vertexConstants[5], 1, 2, 3, 4);
    expectRegister(draws()[0].state.vertexConstants[6], 5, 6, 0, 0);
    expectRegister(draws()[0].state.vertexConstants[4], 1, 0.5f, 0.25f, 1);
    // One draw, one writing of the defaults; tint is in c4 although the callback never set it.
    EXPECT_EQ(d3dx->state().setDefaultsCalls, 1u);
    // The missing name is a warning, followed by one information line for each constant in the
    // table, in register order. Begin and count give the range: lights begins at 5 and takes 2.
    const std::vector<std::string> expected = {"HLSL Variable to set not found: 'colour'. Available variables are:",
                                               "  'mWorldViewProj' Registers:[begin:0, count:4]",
                                               "  'tint' Registers:[begin:4, count:1]",
                                               "  'lights' Registers:[begin:5, count:2]"};
    EXPECT_EQ(log.lines, expected);
    EXPECT_EQ(log.levels[0], ELL_WARNING);
    EXPECT_EQ(log.levels[1], ELL_INFORMATION);

    // Without reporting, a missing name answers false in silence.
    auto* hlsl = dynamic_cast<CD3D9MaterialRenderer*>(driver->materialRendererAt(26));
    ASSERT_NE(hlsl, nullptr);
    log.lines.clear();
    EXPECT_FALSE(hlsl->setNamedValue(true, "colour", lights, 4, false));
    // A null name counts as not found instead of being searched for.
    EXPECT_FALSE(hlsl->setNamedValue(true, nullptr, lights, 4, false));
    EXPECT_TRUE(log.lines.empty());
}

// ---- normal and parallax maps ------------------------------------------------------

class D3D9BuiltInShaders : public D3D9Shaders
{
protected:
    void SetUp() override
    {
        // The base clears the remembered lookup before the module appears, so make() finds D3DX in
        // each test of this fixture.
        D3D9Shaders::SetUp();
        d3dx.emplace();
    }
    void setMatrices()
    {
        // The matrices differ from one another and from the identity, so a wrong order or a
        // forgotten transpose shows in the registers. Elements 12 to 14 hold the translation.
        world.setTranslation(core::vector3df(1, 2, 3));
        view[0] = 2.0f;
        view[14] = 5.0f;
        projection[0] = 0.5f;
        // With element 11 at one and element 15 at zero, the projected w is the depth in view
        // space.
        projection[11] = 1.0f;
        projection[15] = 0.0f;
        driver->setMatrix(ETS_WORLD, world);
        driver->setMatrix(ETS_VIEW, view);
        driver->setMatrix(ETS_PROJECTION, projection);
    }
    static SLight light(ELightType type, core::vector3df at, f32 radius, SColorf colour)
    {
        SLight l;
        l.LightType = type;
        l.Position = at;
        l.Radius = radius;
        l.DiffuseColor = colour;
        return l;
    }
    void expectMatrices(const standin::SDeviceState& s)
    {
        // The assembler's m4x4 takes the dot product of the vector with each register, so each
        // register must hold a column. With the translation (1, 2, 3), c0 becomes (1, 0, 0, 1) and
        // c2 becomes (0, 0, 1, 3).
        const core::matrix4 w = world.transposed();
        // Multiplied from the projection inwards, so that the world matrix acts on a vertex first.
        // For x this gives 0.5 * 2 * (x + 1) = x + 1, so c8 holds (1, 0, 0, 1); w is z + 3 + 5, so
        // c11 holds (0, 0, 1, 8).
        core::matrix4 wvp = projection;
        wvp *= view;
        wvp *= world;
        const core::matrix4 t = wvp.transposed();
        for (u32 r = 0; r < 4; ++r) {
            expectRegister(s.vertexConstants[r], w[4 * r], w[4 * r + 1], w[4 * r + 2], w[4 * r + 3]);
            expectRegister(s.vertexConstants[8 + r], t[4 * r], t[4 * r + 1], t[4 * r + 2], t[4 * r + 3]);
        }
        // Both kinds of renderer load this constant, so it is checked together with the matrices.
        expectRegister(s.vertexConstants[95], 0.5f, 0.5f, 0.5f, 0.5f);
    }
    core::matrix4 world, view, projection;
};

TEST_F(D3D9BuiltInShaders, NormalMapsChoosePointLightsAndUseFourOnPixelShaderTwo)
{
    // Each round builds a fresh driver with no lights and a new device, so neither lights nor draw
    // records carry over.
    const struct
    {
        const char* name;
        u32 pixelShaderVersion;
        bool fourLights;
    } devices[] = {{"pixel shader 2.0", shaderVersion(2, 0), true}, {"pixel shader 1.1", shaderVersion(1, 1), false}};
    for (const auto& d : devices) {
        SCOPED_TRACE(d.name);
        // Has to be set before make(), since the renderer picks its two-light or four-light
        // programs when it is created.
        standin.config().caps.pixelShaderVersion = d.pixelShaderVersion;
        make();
        auto* normal = dynamic_cast<CD3D9NormalMapRenderer*>(driver->materialRendererAt(EMT_NORMALMAP_SOLID));
        ASSERT_NE(normal, nullptr);
        EXPECT_EQ(normal->usesFourLights(), d.fourLights);
        EXPECT_EQ(normal->renderSupport(), 0);
        setMatrices();
        driver->setAmbient(SColorf(0.1f, 0.2f, 0.3f, 0.4f));
        // The spot and the directional light are put before and between the point lights, to show
        // that they are skipped and leave no gap.
        driver->addLight(light(ELT_SPOT, {9, 9, 9}, 1, SColorf(1, 1, 1)));
        driver->addLight(light(ELT_POINT, {1, 2, 3}, 2, SColorf(0.5f, 0.25f, 1)));
        driver->addLight(light(ELT_DIRECTIONAL, {8, 8, 8}, 1, SColorf(1, 1, 1)));
        driver->addLight(light(ELT_POINT, {4, 5, 6}, 4, SColorf(0.1f, 0.2f, 0.3f)));
        draw(EMT_NORMALMAP_SOLID);
        ASSERT_EQ(draws().size(), 1u);
        const standin::SDeviceState& s = draws()[0].state;
        EXPECT_EQ(s.vertexShader, normal->vertexShaderObject());
        EXPECT_EQ(s.pixelShader, normal->pixelShaderObject());
        expectMatrices(s);
        expectRegister(s.vertexConstants[12], 1, 2, 3, 1);
        // Each light takes two registers, position and colour. The w of the colour is one over the
        // radius squared: 1 / (2 * 2) = 0.25 here and 1 / (4 * 4) for the second light.
        expectRegister(s.vertexConstants[13], 0.5f, 0.25f, 1, 0.25f);
        expectRegister(s.vertexConstants[14], 4, 5, 6, 1);
        expectRegister(s.vertexConstants[15], 0.1f, 0.2f, 0.3f, 1.0f / 16);
        expectRegister(s.vertexConstants[96], 1, 1, 1, 1);
        if (d.fourLights) {
            // Missing lights: position 0, colour 0, radius 1.
            expectRegister(s.vertexConstants[16], 0, 0, 0, 1);
            expectRegister(s.vertexConstants[17], 0, 0, 0, 1);
            expectRegister(s.vertexConstants[19], 0, 0, 0, 1);
            // The ambient colour goes to the pixel shader with w set to 1; the 0.4 given to
            // setAmbient() is not passed on.
            expectRegister(s.pixelConstants[4], 0.1f, 0.2f, 0.3f, 1);
        } else {
            // With two lights the registers of the third and the ambient register are not written
            // and stay zero.
            expectRegister(s.vertexConstants[16], 0, 0, 0, 0);
            expectRegister(s.pixelConstants[4], 0, 0, 0, 0);
        }
    }
}

TEST_F(D3D9BuiltInShaders, ParallaxMapsTakeTheFirstTwoLightsTheEyeAndTheScale)
{
    make();
    setMatrices();
    // Unlike the normal maps, the parallax maps do not ask for the light type, so a spot light is
    // used. It is also the only one, which leaves the second slot to the defaults.
    driver->addLight(light(ELT_SPOT, {9, 8, 7}, 1, SColorf(1, 0, 0)));
    draw(EMT_PARALLAXMAP_SOLID, EVT_TANGENTS, 0.0f);
    // A second material with a scale of its own; the first draw passes zero and gets 0.02 instead.
    draw(EMT_PARALLAXMAP_TRANS_ADD, EVT_TANGENTS, 0.05f);
    ASSERT_EQ(draws().size(), 2u);
    const standin::SDeviceState& s = draws()[0].state;
    expectMatrices(s);
    // The view scales x by 2 and moves z by 5: the eye sits at z = -5.
    expectRegister(s.vertexConstants[4], 0, 0, -5, 1);
    // Position and colour of the spot light, whose radius of 1 gives a w of 1.
    expectRegister(s.vertexConstants[12], 9, 8, 7, 1);
    expectRegister(s.vertexConstants[13], 1, 0, 0, 1);
    // The missing second light has position 0, colour 0 and radius 1, as with the normal maps.
    expectRegister(s.vertexConstants[14], 0, 0, 0, 1);
    expectRegister(s.vertexConstants[15], 0, 0, 0, 1);
    // The x of this register is negative, where the normal-map renderer loads 1.
    expectRegister(s.vertexConstants[96], -1, 1, 1, 1);
    expectRegister(s.pixelConstants[6], 0.02f, 0.02f, 0.02f, 0);
    // A scale other than zero is passed on as it is, in x, y and z.
    expectRegister(draws()[1].state.pixelConstants[6], 0.05f, 0.05f, 0.05f, 0);

    // A view without an inverse: the view itself gives the eye.
    core::matrix4 flat;
    // A zero diagonal leaves the matrix with no inverse.
    flat[0] = flat[5] = flat[10] = 0.0f;
    // The translation (3, 4, 0) is what should be read as the eye when inverting fails.
    flat[12] = 3.0f;
    flat[13] = 4.0f;
    driver->setMatrix(ETS_VIEW, flat);
    draw(EMT_PARALLAXMAP_SOLID, EVT_TANGENTS, 0.0f);
    expectRegister(draws().back().state.vertexConstants[4], 3, 4, 0, 1);
}

TEST_F(D3D9BuiltInShaders, StandardVerticesWithANormalOrParallaxMapDrawNothing)
{
    make();
    const struct
    {
        s32 type;
        const char* message;
    } cases[] = {{EMT_NORMALMAP_TRANS_ADD, "Error: Normal map renderer only supports vertices of type EVT_TANGENTS"},
                 {EMT_PARALLAXMAP_SOLID, "Error: Parallax map renderer only supports vertices of type EVT_TANGENTS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Drops the record of the previous row, so the counts below belong to this one.
        standin.device()->clearDraws();
        draw(c.type, EVT_STANDARD);
        EXPECT_TRUE(draws().empty());
        EXPECT_TRUE(log.has(c.message, ELL_ERROR));
        // The same material draws once its vertices carry tangents, so the refusal does not
        // outlast the draw it belongs to.
        draw(c.type, EVT_TANGENTS);
        EXPECT_EQ(draws().size(), 1u);
    }
}

TEST_F(D3D9BuiltInShaders, LaterIdsShareTheShadersOfTheFirstOfTheirKind)
{
    make();
    // EMT_NORMALMAP_SOLID and EMT_PARALLAXMAP_SOLID are the first ids of their kinds, and their
    // objects are the ones the later ids are compared with.
    CD3D9ShaderMaterialRenderer* normal = shaderRenderer(EMT_NORMALMAP_SOLID);
    CD3D9ShaderMaterialRenderer* parallax = shaderRenderer(EMT_PARALLAXMAP_SOLID);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(parallax, nullptr);
    // Without this check the comparisons below would also pass if no shader had been made and all
    // pointers were null.
    ASSERT_NE(normal->vertexShaderObject(), nullptr);
    EXPECT_NE(normal->vertexShaderObject(), parallax->vertexShaderObject());
    EXPECT_NE(normal->pixelShaderObject(), parallax->pixelShaderObject());
    for (u32 id : {EMT_NORMALMAP_TRANS_ADD, EMT_NORMALMAP_TRANS_VERTEXALPHA}) {
        EXPECT_EQ(shaderRenderer(id)->vertexShaderObject(), normal->vertexShaderObject());
        EXPECT_EQ(shaderRenderer(id)->pixelShaderObject(), normal->pixelShaderObject());
    }
    for (u32 id : {EMT_PARALLAXMAP_TRANS_ADD, EMT_PARALLAXMAP_TRANS_VERTEXALPHA}) {
        EXPECT_EQ(shaderRenderer(id)->vertexShaderObject(), parallax->vertexShaderObject());
        EXPECT_EQ(shaderRenderer(id)->pixelShaderObject(), parallax->pixelShaderObject());
    }
    EXPECT_TRUE(driver->materialRendererAt(EMT_NORMALMAP_TRANS_ADD)->isTransparent());
    EXPECT_FALSE(driver->materialRendererAt(EMT_PARALLAXMAP_SOLID)->isTransparent());
    // One pair of objects per kind.
    EXPECT_EQ(standin.alive(standin::KIND_VERTEXSHADER), 2u);
    // Six renderers use these two pairs, so an object must live until its last user is gone.
    EXPECT_EQ(standin.alive(standin::KIND_PIXELSHADER), 2u);
    // Named constants are not theirs.
    driver->setCurrentMaterial([] {
        // Making the material current is enough for the refusal below; no draw is needed.
        SMaterial m;
        m.Type = EMT_NORMALMAP_SOLID;
        return m;
    }());
    const f32 v[4] = {};
    EXPECT_FALSE(driver->setVertexShaderConstant("anything", v, 4));
    EXPECT_TRUE(log.has("Invalid material to set variable in.", ELL_INFORMATION));
}

TEST_F(D3D9BuiltInShaders, FeatureChecksDecideThePrograms)
{
    // Both kinds need a vertex shader and a pixel shader. Version 1.1 of each is enough for normal
    // maps, while parallax maps want pixel shader 1.4, so the second row makes one kind and not
    // the other.
    const struct
    {
        const char* name;
        u32 vertex, pixel;
        bool normal, parallax;
    } cases[] = {{"no vertex shaders", 0, shaderVersion(3, 0), false, false},
                 {"pixel shader 1.1", shaderVersion(1, 1), shaderVersion(1, 1), true, false},
                 {"pixel shader 1.4", shaderVersion(1, 1), shaderVersion(1, 4), true, true},
                 {"no pixel shaders", shaderVersion(3, 0), 0, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The caps are read while the driver is created, so both versions are set before make()
        // replaces the driver of the previous row.
        standin.config().caps.vertexShaderVersion = c.vertex;
        standin.config().caps.pixelShaderVersion = c.pixel;
        make();
        EXPECT_EQ(driver->materialRendererCount(), 26u);
        // Relies on the enum order: the normal-map ids come directly before the parallax ids, so
        // one comparison tells the kinds apart.
        for (u32 id = EMT_NORMALMAP_SOLID; id <= EMT_PARALLAXMAP_TRANS_VERTEXALPHA; ++id) {
            const bool made = id < EMT_PARALLAXMAP_SOLID ? c.normal : c.parallax;
            EXPECT_EQ(driver->materialRendererAt(id)->renderSupport(), made ? 0 : 1) << id;
            // Support and shader object have to agree: a renderer that answers 1 must not hold a
            // vertex shader.
            EXPECT_EQ(shaderRenderer(id)->vertexShaderObject() != nullptr, made) << id;
        }
        // Without shaders the material still draws, with its base states.
        standin.device()->clearDraws();
        draw(EMT_NORMALMAP_SOLID);
        ASSERT_EQ(draws().size(), 1u);
        // The draw goes through in each row; only the shader bound with it differs.
        EXPECT_EQ(draws()[0].state.vertexShader != nullptr, c.normal);
    }
}

// Works on the program texts alone and needs neither a driver nor a device, so it uses no fixture.
TEST(D3D9ShaderPrograms, TheBuiltInTextsPassTheAssemblerCheck)
{
    const struct
    {
        const char* name;
        const char* text;
        // The upper half of the token tells vertex (FFFE) from pixel shaders (FFFF), the lower
        // half is the major and minor version: 0200 is 2.0 and 0104 is 1.4.
        u32 version;
    } programs[] = {{"normal map, two lights", d3d9programs::NORMAL_MAP_VS_2_LIGHTS, 0xFFFE0101u},
                    {"normal map, four lights", d3d9programs::NORMAL_MAP_VS_4_LIGHTS, 0xFFFE0101u},
                    {"normal map, ps 1.1", d3d9programs::NORMAL_MAP_PS_1_1, 0xFFFF0101u},
                    {"normal map, ps 2.0", d3d9programs::NORMAL_MAP_PS_2_0, 0xFFFF0200u},
                    {"parallax map, vertex", d3d9programs::PARALLAX_MAP_VS, 0xFFFE0101u},
                    {"parallax map, ps 1.4", d3d9programs::PARALLAX_MAP_PS_1_4, 0xFFFF0104u}};
    for (const auto& p : programs) {
        SCOPED_TRACE(p.name);
        // Zero matches no row, so a text whose version is not recognised cannot pass with a value
        // from the row before.
        u32 version = 0;
        EXPECT_EQ(d3dx9::standin::assemblerErrors(p.text, static_cast<u32>(std::strlen(p.text)), &version), "");
        EXPECT_EQ(version, p.version);
    }
}

} // namespace
} // namespace ulx::video
