// The D3DX 9 stand-in: what its assembler and compiler accept and refuse,
// the buffers they hand out, the constant table and the module's entries.

#include "platform/d3dx9/standin/StandinD3DX.h"
#include "platform/modules/ulxModules.h"
#include "tests/support/D3D9Standin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ulx::d3dx9 {
namespace {

using standin::assemblerErrors;
using standin::compilerErrors;
using standin::SUniform;

// An empty result means the text was accepted; otherwise it holds one line for each error. The
// size passed leaves out the terminating zero, so the assembler has to work from the length.
std::string check(const std::string& text, u32* version = nullptr)
{
    return assemblerErrors(text.c_str(), static_cast<u32>(text.size()), version);
}

TEST(D3DX9Standin, TheAssemblerTakesTheTargetsOfTheDriver)
{
    const struct
    {
        const char* line;
        // The high half tells the shader kind, 0xFFFE for vertex and 0xFFFF for pixel, and the low
        // half holds major and minor version: vs_2_0 gives 0xFFFE0200. A letter in the minor place
        // counts as 1, so PS_2_B gives 0201. Dots, underscores and either letter case are taken.
        u32 token; // 0: refused
    } cases[] = {{"vs.1.1", 0xFFFE0101u}, {"vs_2_0", 0xFFFE0200u}, {"vs.3.0", 0xFFFE0300u}, {"ps.1.1", 0xFFFF0101u},
                 {"ps.1.2", 0xFFFF0102u}, {"ps.1.3", 0xFFFF0103u}, {"ps.1.4", 0xFFFF0104u}, {"ps.2.0", 0xFFFF0200u},
                 {"PS_2_B", 0xFFFF0201u}, {"ps.3.0", 0xFFFF0300u}, {"vs.1.4", 0},           {"ps.1.5", 0},
                 {"xs.1.1", 0},           {"vs11", 0},            {"vs.1.1.1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        u32 token = 0;
        const std::string errors = check(std::string("; a comment first\n\n") + c.line + "\nmov r0, v0\n", &token);
        if (c.token) {
            EXPECT_EQ(errors, "");
            EXPECT_EQ(token, c.token);
        } else {
            // The message quotes the version text as it was written, so a changed spelling or case
            // in the echo fails here too.
            EXPECT_EQ(errors, std::string("line 3: error: unknown shader version '") + c.line + "'\n");
        }
    }
    EXPECT_EQ(check("; nothing\n"), "line 1: error: missing version line\n");
    EXPECT_EQ(assemblerErrors(nullptr, 0), "error: no shader text\n");
}

TEST(D3DX9Standin, EveryInstructionLineIsAKnownMnemonicOverRegisters)
{
    // The operand check does not depend on the target. Address registers, an indexed constant and
    // the position output pass here under ps.1.4, so an empty error string says that the lines are
    // well formed, not that real hardware would run them.
    const std::string good = "ps.1.4\n"
                             "def c0, 1.0, -0.5, 0, 2e-1\n"
                             "texld r1, t1   // comment\n"
                             "mul_sat r3.rgb, r1_bx2.a, 1-r1_bx2.b\n"
                             "phase\n"
                             "+mov r0.a, -v0.a\n"
                             "dcl_texcoord0 v3\n"
                             "mova a0.x, c[a0.x + 4]\n"
                             "mov oPos, c95\n";
    EXPECT_EQ(check(good), "");
    const struct
    {
        const char* line;
        const char* error;
    } cases[] = {
        {"frob r0, r1", "unknown instruction 'frob'"},
        {"mul_foo r0, r1, r2", "unknown instruction modifier in 'mul_foo'"},
        {"mov r0, q7", "invalid operand 'q7'"},
        {"mov r0, r", "invalid operand 'r'"},
        {"mov r0, r1.xyzwx", "invalid operand 'r1.xyzwx'"},
        {"mov r0, r1_foo", "invalid operand 'r1_foo'"},
        {"mov r0, 1.0", "invalid operand '1.0'"},
        {"def c0, 1, two, 3, 4", "invalid operand 'two'"},
        {"def c0, 1, 2, 3", "'def' needs a register and its values"},
        {"mov", "'mov' needs operands"},
        {"phase r0", "'phase' takes no operands"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(check(std::string("vs.1.1\nmov r0, v0\n") + c.line + "\n"), std::string("line 3: error: ") + c.error + "\n");
    }
    // Every faulty line is reported.
    EXPECT_EQ(check("vs.1.1\nfrob r0\nmov r0, v0\nzap\n"),
              "line 2: error: unknown instruction 'frob'\nline 4: error: unknown instruction 'zap'\n");
}

// vs_1_1 reads one constant and one input register per instruction, each
// as often as it likes; the driver's own vs_1_1 programs keep to that.
TEST(D3DX9Standin, Vs11InstructionsReadOneConstantAndOneInputRegister)
{
    // Different registers are counted, not operands. A negation, a swizzle or an address register
    // does not hide a read, so c[a0.x + 4] beside c1 makes two. The same register named twice, as
    // c95 is below, makes one, and so does the matrix operand of m4x4. The target of def is
    // written, not read.
    const std::string constants = "read port limit exceeded: more than one constant register read";
    const std::string inputs = "read port limit exceeded: more than one input register read";
    const struct
    {
        const char* line;
        std::string error; // empty: taken
    } cases[] = {
        {"mad oT0.xy, r5.xy, c8.xy, c9.xy", constants},
        {"add r0, -c1, c2.x", constants},
        {"add r0, c[a0.x + 4], c1", constants},
        {"add r0, v0, v1", inputs},
        {"mad r2, c4, v2.w, r1", ""},
        {"mad oT2.xyz, r8, c95, c95", ""},
        {"m4x4 oPos, v0, c8", ""},
        {"mul r0, v2, v2.w", ""},
        {"mov oD0, v2.x", ""},
        {"def c10, 1.0, 0.0, 0.0, 0.0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(check(std::string("vs.1.1\n") + c.line + "\n"),
                  c.error.empty() ? std::string() : "line 2: error: " + c.error + "\n");
    }
    // Pixel shaders have more ports.
    EXPECT_EQ(check("ps_2_0\nmad r0, r1, c1, c2\n"), "");
}

// Uniforms get registers in the order of their declaration. The matrix takes 0 to 3, tint 4, the
// three lights 5 to 7, offset 8 and scale 9. The register(c20) annotation does not move offset,
// and the static variable, the sampler, the struct members, the parameters and the locals take no
// register and are not listed.
TEST(D3DX9Standin, TheCompilerChecksProfileAndEntryAndListsTopLevelUniforms)
{
    const std::string program = "// constants\n"
                                "float4x4 mWorldViewProj;\n"
                                "uniform float4 tint = {1, 0.5, 0.25, 1};\n"
                                "static float hidden = 2;\n"
                                "const float3 lights[3];\n"
                                "float2 offset : register(c20);\n"
                                "float scale = 0.5;\n"
                                "sampler2D colourMap;\n"
                                "struct VS_OUTPUT { float4 Position : POSITION; float4 Colour : COLOR0; };\n"
                                "float helper(float x) { float local = x; return local; }\n"
                                "VS_OUTPUT vertexMain(float4 p : POSITION) {\n"
                                "  VS_OUTPUT o; float4 inner = p; o.Position = mul(p, mWorldViewProj); return o; }\n";
    std::vector<SUniform> uniforms;
    u32 token = 0;
    EXPECT_EQ(compilerErrors(program.c_str(), static_cast<u32>(program.size()), "vertexMain", "vs_2_a", uniforms, &token),
              "");
    // The letter in vs_2_a becomes minor version 1, the same rule the assembler follows for
    // PS_2_B.
    EXPECT_EQ(token, 0xFFFE0201u);
    const struct
    {
        const char* name;
        u32 index, count;
    } expected[] = {{"mWorldViewProj", 0, 4}, {"tint", 4, 1}, {"lights", 5, 3}, {"offset", 8, 1}, {"scale", 9, 1}};
    // The loop and the default checks below index five entries, so a wrong count has to end the
    // test here.
    ASSERT_EQ(uniforms.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(uniforms[i].name, expected[i].name);
        EXPECT_EQ(uniforms[i].registerIndex, expected[i].index);
        EXPECT_EQ(uniforms[i].registerCount, expected[i].count);
    }
    // Defaults keep just the values written in the initialiser: four for tint and a single one for
    // scale, not padded to a full register.
    EXPECT_EQ(uniforms[1].defaults, (std::vector<f32>{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(uniforms[4].defaults, (std::vector<f32>{0.5f}));

    // An entry point has to be a function at the top level, matched by its whole name. The
    // existing helper does not satisfy helper2, and inner appears in the text but is a local
    // variable. The null rows show that a missing profile or entry gives an error text of its own.
    const struct
    {
        const char* entry;
        const char* profile;
        const char* error;
    } cases[] = {
        {"vertexMain", nullptr, "error X3501: no compilation target given\n"},
        {"vertexMain", "vs_4_0", "error X3523: unknown compilation target 'vs_4_0'\n"},
        {"pixelMain", "ps_2_0", "error X3501: 'pixelMain': entrypoint not found\n"},
        {"helper2", "ps_2_0", "error X3501: 'helper2': entrypoint not found\n"},
        {"inner", "ps_2_0", "error X3501: 'inner': entrypoint not found\n"},
        {nullptr, "ps_2_0", "error X3501: no entry point given\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(compilerErrors(program.c_str(), static_cast<u32>(program.size()), c.entry, c.profile, uniforms), c.error);
    }
    // One brace is opened and none closed. The function name and the profile are valid, so the
    // brace count is the sole reason for the refusal.
    const std::string open = "float4 main() { return 1;";
    EXPECT_EQ(compilerErrors(open.c_str(), static_cast<u32>(open.size()), "main", "ps_2_0", uniforms),
              "error X3000: unbalanced braces\n");
}

class D3DX9Module : public testing::Test
{
protected:
    void TearDown() override
    {
        standin::remove();
        EXPECT_EQ(standin::state().alive, 0u);
    }
    // Gives null both when the module cannot be loaded and when it lacks the entry. F must be the
    // exact function type of the name, because the cast checks nothing.
    template <class F> F entry(const char* name)
    {
        os::ModuleHandle m = os::loadModule(moduleName().c_str());
        return m ? reinterpret_cast<F>(os::findModuleEntry(m, name)) : nullptr;
    }
};

TEST_F(D3DX9Module, EachEntryCanBeLeftOut)
{
    EXPECT_EQ(moduleName(), "d3dx9_42.dll");
    // The first flag offers the assembler and the second the compiler. Installing again replaces
    // the earlier choice without a remove in between.
    standin::install(true, false);
    EXPECT_NE(entry<AssembleShaderFunction>(ASSEMBLE_ENTRY), nullptr);
    EXPECT_EQ(entry<CompileShaderFunction>(COMPILE_ENTRY), nullptr);
    standin::install(false, true);
    EXPECT_EQ(entry<AssembleShaderFunction>(ASSEMBLE_ENTRY), nullptr);
    EXPECT_NE(entry<CompileShaderFunction>(COMPILE_ENTRY), nullptr);
    standin::remove();
    EXPECT_EQ(os::loadModule(moduleName().c_str()), nullptr);
}

TEST_F(D3DX9Module, AssemblyGivesATokenStreamOrAnErrorBuffer)
{
    standin::install();
    auto assemble = entry<AssembleShaderFunction>(ASSEMBLE_ENTRY);
    ASSERT_NE(assemble, nullptr);
    const char* text = "ps.2.0\nmov oC0, c0\n";
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    ASSERT_EQ(assemble(text, static_cast<u32>(std::strlen(text)), nullptr, nullptr, 0, &code, &errors), d3d9::RES_OK);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(errors, nullptr);
    const u32* tokens = static_cast<const u32*>(code->GetBufferPointer());
    // The size is in bytes and a token has four of them. At least two tokens must exist, the
    // version and the end mark, or the index count - 1 below could leave the stream.
    const u32 count = code->GetBufferSize() / 4;
    ASSERT_GE(count, 2u);
    EXPECT_EQ(tokens[0], 0xFFFF0200u);
    EXPECT_EQ(tokens[count - 1], 0x0000FFFFu);
    // One object is alive, the code buffer: success creates no error buffer.
    EXPECT_EQ(standin::state().alive, 1u);
    code->Release();

    const char* bad = "ps.2.0\nmove oC0, c0\n";
    EXPECT_EQ(assemble(bad, static_cast<u32>(std::strlen(bad)), nullptr, nullptr, 0, &code, &errors),
              RES_COMPILEFAILED);
    // The variable still held the buffer released above, so null here proves that a failing call
    // clears the output instead of leaving it alone.
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_STREQ(static_cast<const char*>(errors->GetBufferPointer()), "line 2: error: unknown instruction 'move'\n");
    errors->Release();
    // The refused text counts as a call too.
    EXPECT_EQ(standin::state().assembleCalls, 2u);
}

TEST_F(D3DX9Module, ConstantTablesWriteIntoTheDeviceRegisters)
{
    test::D3D9Standin d3d;
    standin::install();
    d3d9::IDirect3D9* object = test::D3D9Standin::create();
    ASSERT_NE(object, nullptr);
    d3d9::SPresentParameters p = test::D3D9Standin::windowedParameters();
    d3d9::IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(object->CreateDevice(0, d3d9::DEVTYPE_HAL, test::D3D9Standin::window(),
                                   d3d9::CREATE_HARDWARE_VERTEXPROCESSING, p, &device),
              d3d9::RES_OK);

    auto compile = entry<CompileShaderFunction>(COMPILE_ENTRY);
    const char* text = "float4x4 m; float4 tint = {1, 2, 3, 4}; float3 arr[2];\nfloat4 main() : COLOR { return tint; }\n";
    // The same source is compiled for both shader kinds, since the table has to write into the
    // register set that belongs to its profile.
    for (const char* profile : {"vs_1_1", "ps_2_0"}) {
        SCOPED_TRACE(profile);
        const bool vertex = profile[0] == 'v';
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        ID3DXConstantTable* table = nullptr;
        ASSERT_EQ(compile(text, static_cast<u32>(std::strlen(text)), nullptr, nullptr, "main", profile, 0, &code, &errors,
                          &table),
                  d3d9::RES_OK);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(standin::state().lastProfile, profile);
        SConstantTableDesc desc;
        ASSERT_EQ(table->GetDesc(desc), d3d9::RES_OK);
        EXPECT_EQ(desc.constants, 3u);
        SConstantDesc d;
        u32 n = 1;
        // Index 2 is the third declaration. The matrix takes registers 0 to 3 and tint register 4,
        // so the array of two float3 starts at 5 and fills 5 and 6.
        ASSERT_EQ(table->GetConstantDesc(table->GetConstant(nullptr, 2), &d, &n), d3d9::RES_OK);
        EXPECT_STREQ(d.name, "arr");
        EXPECT_EQ(d.registerIndex, 5u);
        EXPECT_EQ(d.registerCount, 2u);
        // One past the last index, an unknown name and a null handle each fail softly, with a null
        // handle or an error code.
        EXPECT_EQ(table->GetConstant(nullptr, 3), nullptr);
        EXPECT_EQ(table->GetConstantByName(nullptr, "missing"), nullptr);
        EXPECT_NE(table->GetConstantDesc(nullptr, &d, &n), d3d9::RES_OK);

        // Returns a reference to the device's own register array and fetches it anew on each call,
        // so the checks after each write see the current values.
        const auto& regs = [&]() -> const f32(&)[d3d9::SHADER_CONSTANTS][4] {
            return vertex ? d3d.device()->state().vertexConstants : d3d.device()->state().pixelConstants;
        };
        // Five floats fill a register and a quarter; ten are cut at the constant's eight.
        const f32 data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        // Floats are packed four to a register even though the elements are float3: the fourth
        // value lands in the w of register 5 and the fifth in the x of register 6.
        ASSERT_EQ(table->SetFloatArray(device, table->GetConstantByName(nullptr, "arr"), data, 5), d3d9::RES_OK);
        EXPECT_EQ(regs()[5][3], 4.0f);
        EXPECT_EQ(regs()[6][0], 5.0f);
        EXPECT_EQ(regs()[6][1], 0.0f);
        ASSERT_EQ(table->SetFloatArray(device, table->GetConstantByName(nullptr, "arr"), data, 10), d3d9::RES_OK);
        EXPECT_EQ(regs()[6][3], 8.0f);
        // The array owns two registers, which is eight floats. The ninth value would land here, in
        // a register that is not the constant's.
        EXPECT_EQ(regs()[7][0], 0.0f);
        EXPECT_NE(table->SetFloatArray(device, table->GetConstantByName(nullptr, "arr"), nullptr, 4), d3d9::RES_OK);
        EXPECT_NE(table->SetFloatArray(device, nullptr, data, 4), d3d9::RES_OK);
        // Tint sits in register 4 with the defaults 1, 2, 3, 4, so its third component reads 3.
        ASSERT_EQ(table->SetDefaults(device), d3d9::RES_OK);
        EXPECT_EQ(regs()[4][2], 3.0f);
        // Both go before the next profile overwrites the pointers; what is lost here would show up
        // in the live count at teardown.
        code->Release();
        table->Release();
    }
    device->Release();
    object->Release();
}

} // namespace
} // namespace ulx::d3dx9
