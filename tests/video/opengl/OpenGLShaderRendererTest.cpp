// Shader materials registered at run time on Mesa llvmpipe: ARB assembly
// programs, GLSL programs with their uniform table, the failure reports and
// the file forms that end in the text forms.

#include "GLDrawingFixture.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "video/IMaterialRenderer.h"
#include "video/IMaterialRendererServices.h"
#include "video/IShaderConstantSetCallBack.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"
#include "video/opengl/COpenGLSLMaterialRenderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ulx::video {
namespace {

using gltest::GLDrawingTest;

// Counts what the renderer tells it and runs a step while constants are due.
class ConstantsCallback : public IShaderConstantSetCallBack
{
public:
    void materialChanged(const SMaterial&) override { ++materials; }
    // Counts the call before running the step, so sets rises even when no step is given. The
    // services pointer is handed on for use during the call and is not kept.
    void setConstants(IMaterialRendererServices* services, s32 userData) override
    {
        ++sets;
        lastUserData = userData;
        if (onSet)
            onSet(services);
    }

    // The tests store lambdas that capture their locals by reference, so those locals must outlive
    // the last draw that uses the material.
    std::function<void(IMaterialRendererServices*)> onSet;
    int materials = 0;
    int sets = 0;
    // Starts at -1, a value no test registers, so a callback that was not called can be told from
    // one that was given 0.
    s32 lastUserData = -1;
};

// Multiplies the position by the rows of the combined matrix, one DP4 for each component, and
// passes the vertex colour on. With the identity matrices of drawQuad the position stays as it is.
const char* const passVertexProgram = "!!ARBvp1.0\n"
                                      "DP4 result.position.x, state.matrix.mvp.row[0], vertex.position;\n"
                                      "DP4 result.position.y, state.matrix.mvp.row[1], vertex.position;\n"
                                      "DP4 result.position.z, state.matrix.mvp.row[2], vertex.position;\n"
                                      "DP4 result.position.w, state.matrix.mvp.row[3], vertex.position;\n"
                                      "MOV result.color, vertex.color;\n"
                                      "END\n";
// Local parameter 0 is the register that the callbacks fill through setPixelShaderConstant(tint,
// 0, 1). Without that call the colour would be multiplied by whatever the parameter holds.
const char* const tintFragmentProgram = "!!ARBfp1.0\n"
                                        "MUL result.color, fragment.color, program.local[0];\n"
                                        "END\n";
// The first instruction is valid and BOGUS is no opcode, so the program fails inside its text and
// GL reports a position beyond the start.
const char* const badVertexProgram = "!!ARBvp1.0\n"
                                     "MOV result.position, vertex.position;\n"
                                     "BOGUS result.color, vertex.color;\n"
                                     "END\n";
// The fragment has no attribute called nowhere, so the load fails although the opcode is valid.
const char* const badFragmentProgram = "!!ARBfp1.0\n"
                                       "MOV result.color, fragment.nowhere;\n"
                                       "END\n";

// Hands on the position, colour and first texture coordinate through the built-in variables, so it
// pairs with a fragment shader or with the fixed pipeline behind it.
const char* const plainVertexShader = "void main() { gl_Position = ftransform(); gl_FrontColor = gl_Color;"
                                      " gl_TexCoord[0] = gl_MultiTexCoord0; }\n";

// With the tint (0.5, 1, 0.25) the channels become 200 * 0.5 = 100, 160 * 1 = 160 and 80 * 0.25 =
// 20, whole numbers that need no rounding.
const SColor quadColour(255, 200, 160, 80);
const SColor backdrop(255, 40, 80, 120);

class GLShaderTest : public GLDrawingTest
{
protected:
    // Asks the driver's context for an entry point that the test calls itself. The caller names
    // the function type F, which must match the entry point because the cast checks nothing.
    template <class F>
    F entry(const char* name)
    {
        return reinterpret_cast<F>(driver->Context->procAddress(name));
    }

    // A screen-filling quad of the material type over the backdrop.
    IImage* drawQuad(s32 type, ITexture* texture = nullptr)
    {
        const S3DVertex quad[4] = {S3DVertex(-1, -1, 0, 0, 0, -1, quadColour, 0, 1),
                                   S3DVertex(-1, 1, 0, 0, 0, -1, quadColour, 0, 0),
                                   S3DVertex(1, 1, 0, 0, 0, -1, quadColour, 1, 0),
                                   S3DVertex(1, -1, 0, 0, 0, -1, quadColour, 1, 1)};
        const u16 indices[6] = {0, 1, 2, 0, 2, 3};
        // A registered id is used as a material type like a built-in one, so the same quad can
        // compare a shader material with its base.
        SMaterial m;
        m.Type = static_cast<EMaterialType>(type);
        m.Lighting = false;
        m.BackfaceCulling = false;
        m.setLayerTexture(0, texture);
        beginFrame(backdrop);
        for (ETransformationState s : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD})
            driver->setMatrix(s, core::matrix4());
        driver->setCurrentMaterial(m);
        driver->drawPrimitives(quad, 4, indices, 2, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
        // The caller owns the returned image and has to release it. It can be null, which most
        // callers check before reading pixels.
        IImage* shot = capture();
        driver->endFrame();
        return shot;
    }

    // Pixels where the two frames differ.
    static u32 differences(IImage* a, IImage* b)
    {
        // Compares the packed colour exactly, alpha included, with no tolerance. Both frames must
        // be at least W by H.
        u32 off = 0;
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x)
                if (a->getPixel(x, y).color != b->getPixel(x, y).color)
                    ++off;
        return off;
    }

    // The message GL itself gives for the program text.
    std::string arbFailure(GLenum target, const char* text, const char* format)
    {
        // Loads the text past the driver's registration code, so the expected message is built
        // from GL's own answer and not from a fixed wording that depends on the Mesa build. Call
        // it before recording hooks are installed, or its own program is recorded too.
        GLuint program = 0;
        driver->pGlGenProgramsARB(1, &program);
        driver->pGlBindProgramARB(target, program);
        // Clears errors left by earlier calls, because the check after the load has to see the
        // error of that load alone.
        while (glGetError() != GL_NO_ERROR) {
        }
        driver->pGlProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(text)),
                                    text);
        EXPECT_NE(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "GL takes the bad program";
        // GL gives the byte offset of the error in the program text. The format string passed in
        // takes this number first and the reason second.
        GLint position = -1;
        glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
        const char* reason = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
        std::string message(4096, '\0');
        // snprintf returns the length of the text, so resize drops the unused rest of the buffer,
        // which would otherwise make the comparison with the log fail.
        message.resize(static_cast<size_t>(std::snprintf(message.data(), message.size(), format, position,
                                                         reason ? reason : "")));
        driver->pGlDeleteProgramsARB(1, &program);
        return message;
    }

    // The info log GL gives for the shader text.
    std::string compileLog(GLenum kind, const char* text)
    {
        // Compiles the text in a shader object of its own, so a test can compare the driver's log
        // entry with what GL says about the same text.
        const GLhandleARB shader = driver->pGlCreateShaderObjectARB(kind);
        driver->pGlShaderSourceARB(shader, 1, &text, nullptr);
        driver->pGlCompileShaderARB(shader);
        GLint length = 0;
        driver->pGlGetObjectParameterivARB(shader, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
        // One byte more than reported, so the buffer has room and stays terminated even when the
        // length is 0.
        std::string log(static_cast<size_t>(length) + 1, '\0');
        driver->pGlGetInfoLogARB(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
        driver->pGlDeleteObjectARB(shader);
        // Goes through c_str so that the string ends at the terminator; the zero bytes behind it
        // would make it unequal to the logged text.
        return log.c_str();
    }

    // The log entry right after the one with that text, or "(none)".
    std::string entryAfter(const std::string& text) const
    {
        // Writing i + 1 < size keeps an empty log out of the loop, where size - 1 would wrap
        // around. The first match counts, and a match in the last entry has no successor and gives
        // "(none)".
        for (size_t i = 0; i + 1 < logger.entries.size(); ++i)
            if (logger.entries[i].text == text)
                return logger.entries[i + 1].text;
        return "(none)";
    }

    bool logsPrefix(const std::string& prefix) const { return logger.hasPrefix(prefix); }
};

// ---- entry points the tests put between the driver and GL -----------------------------

std::vector<GLenum> loadedTargets;
// The hooks are plain function pointers and cannot carry state, so the real entry point is kept
// here. It must be set before the hook is installed, since the hook calls through it unchecked.
PFNGLPROGRAMSTRINGARBPROC realProgramString = nullptr;
// Notes the target and passes the load on unchanged, so compilation still succeeds or fails as GL
// decides.
void APIENTRY recordProgramString(GLenum target, GLenum format, GLsizei length, const void* text)
{
    loadedTargets.push_back(target);
    realProgramString(target, format, length, text);
}

// This list and loadedTargets outlive a test, so a test clears both before it counts on them.
std::vector<GLuint> madePrograms;
PFNGLGENPROGRAMSARBPROC realGenPrograms = nullptr;
// The real call has to come first, because it is what fills in the names that are recorded.
void APIENTRY recordGenPrograms(GLsizei n, GLuint* names)
{
    realGenPrograms(n, names);
    for (GLsizei i = 0; i < n; ++i)
        madePrograms.push_back(names[i]);
}

// An error string far longer than any message buffer.
const std::string longReason(5000, 'x');
// Replaces only the program error text. Other strings, such as the version or the extension list,
// still come from GL.
const GLubyte* APIENTRY longErrorString(GLenum name)
{
    if (name == GL_PROGRAM_ERROR_STRING_ARB)
        return reinterpret_cast<const GLubyte*>(longReason.c_str());
    return glGetString(name);
}

// Answers 0 for the lengths named, as a driver that reports nothing does.
GLenum zeroLengthOf = 0;
PFNGLGETOBJECTPARAMETERIVARBPROC realObjectParameter = nullptr;
// Lets GL answer first and overwrites the value only for the parameter in zeroLengthOf, so compile
// and link status stay true to GL.
void APIENTRY zeroLengthParameter(GLhandleARB object, GLenum name, GLint* value)
{
    realObjectParameter(object, name, value);
    if (name == zeroLengthOf)
        *value = 0;
}

// ---- ARB programs ------------------------------------------------------------------------

TEST_F(GLShaderTest, GoodProgramPairRegistersAfterTheBuiltInTypesAndDraws)
{
    // The test holds the first reference to the callback and gives it up at the end; the
    // registered renderer takes one of its own.
    ConstantsCallback* callback = new ConstantsCallback;
    const f32 tint[4] = {0.5f, 1.0f, 0.25f, 1.0f};
    callback->onSet = [&](IMaterialRendererServices* services) { services->setPixelShaderConstant(tint, 0, 1); };
    const u32 before = driver->materialRendererCount();
    const s32 id = driver->registerAsmShader(passVertexProgram, tintFragmentProgram, callback, EMT_SOLID, 7);
    ASSERT_GE(id, 26);
    // Ids are handed out in order from the number of renderers, so a new material gets the old
    // count as its id.
    EXPECT_EQ(static_cast<u32>(id), before);
    EXPECT_EQ(driver->materialRendererCount(), before + 1);
    const s32 second = driver->registerAsmShader(passVertexProgram, tintFragmentProgram, nullptr, EMT_TRANS_ADD, 0);
    EXPECT_EQ(second, id + 1);
    // The transparency comes from the base material, not from the programs: the same pair is
    // opaque over EMT_SOLID and transparent over EMT_TRANS_ADD.
    EXPECT_FALSE(driver->materialRendererAt(static_cast<u32>(id))->isTransparent());
    EXPECT_TRUE(driver->materialRendererAt(static_cast<u32>(second))->isTransparent());
    EXPECT_EQ(driver->materialRendererAt(static_cast<u32>(id))->renderSupport(), 0);

    IImage* shot = drawQuad(id);
    ASSERT_NE(shot, nullptr);
    // The quad colour (200, 160, 80) times the tint (0.5, 1, 0.25). It shows that both programs
    // ran and that the constant reached register 0.
    const SColor expected(255, 100, 160, 20);
    EXPECT_EQ(countOff(shot, core::recti(0, 0, W, H), expected, 1), 0u) << std::hex << shot->getPixel(5, 5).color;
    shot->releaseReference();
    EXPECT_GE(callback->sets, 1);
    EXPECT_GE(callback->materials, 1);
    // The 7 given at registration has to come back unchanged with the constants call.
    EXPECT_EQ(callback->lastUserData, 7);

    // Reverted: a solid quad afterwards draws with the fixed pipeline.
    shot = drawQuad(EMT_SOLID);
    EXPECT_EQ(countOff(shot, core::recti(0, 0, W, H), quadColour, 1), 0u);
    shot->releaseReference();
    // The registry holds the callback now; the renderer lets it go.
    EXPECT_EQ(callback->getReferenceCount(), 2);
    callback->releaseReference();
}

TEST_F(GLShaderTest, FailedVertexProgramStillTriesTheFragmentProgramAndRegistersNothing)
{
    // Taken before the hooks go in, so the program that this helper creates does not appear in the
    // recorded lists.
    const std::string expected =
        arbFailure(GL_VERTEX_PROGRAM_ARB, badVertexProgram, "Vertex shader compilation failed at position %d:\n%s");
    realProgramString = driver->pGlProgramStringARB;
    driver->pGlProgramStringARB = &recordProgramString;
    realGenPrograms = driver->pGlGenProgramsARB;
    driver->pGlGenProgramsARB = &recordGenPrograms;
    loadedTargets.clear();
    madePrograms.clear();

    const u32 before = driver->materialRendererCount();
    EXPECT_EQ(driver->registerAsmShader(badVertexProgram, tintFragmentProgram, nullptr, EMT_SOLID, 0), -1);
    EXPECT_EQ(driver->materialRendererCount(), before);
    // The fragment load must follow although the vertex load has failed; stopping at the first
    // failure would leave one entry.
    EXPECT_EQ(loadedTargets, (std::vector<GLenum>{GL_VERTEX_PROGRAM_ARB, GL_FRAGMENT_PROGRAM_ARB}));
    EXPECT_EQ(logger.levelOf(expected), ELL_INFORMATION) << expected;
    // The fragment program is valid, so one failure gives one report even though both programs
    // were loaded.
    EXPECT_FALSE(logsPrefix("Pixel shader compilation failed"));
    // Neither program outlives the refused renderer.
    auto isProgram = entry<PFNGLISPROGRAMARBPROC>("glIsProgramARB");
    // The names were recorded as GL made them. The size check makes sure the loop below tests both
    // programs and does not pass on an empty list.
    ASSERT_EQ(madePrograms.size(), 2u);
    for (GLuint program : madePrograms)
        EXPECT_FALSE(isProgram(program)) << program;
}

TEST_F(GLShaderTest, FailedFragmentProgramGivesThePixelShaderReport)
{
    const std::string expected =
        arbFailure(GL_FRAGMENT_PROGRAM_ARB, badFragmentProgram, "Pixel shader compilation failed at position %d:\n%s");
    EXPECT_EQ(driver->registerAsmShader(passVertexProgram, badFragmentProgram, nullptr, EMT_SOLID, 0), -1);
    EXPECT_TRUE(logger.has(expected)) << expected;
    // Without vertex text the bad fragment program alone still refuses the material, so a missing
    // program does not hide the failure of the other.
    EXPECT_EQ(driver->registerAsmShader(nullptr, badFragmentProgram, nullptr, EMT_SOLID, 0), -1);
}

TEST_F(GLShaderTest, LongDriverErrorTextIsCutToTheMessageBuffer)
{
    // The driver reads the error string through this pointer, so swapping it feeds the 5000
    // characters into its report. The real function goes back right after the registration.
    driver->GL.GetString = &longErrorString;
    EXPECT_EQ(driver->registerAsmShader(badVertexProgram, nullptr, nullptr, EMT_SOLID, 0), -1);
    driver->GL.GetString = &glGetString;
    const std::string prefix = "Vertex shader compilation failed at position ";
    const gltest::RecordingLogger::SEntry* report = nullptr;
    for (const auto& e : logger.entries)
        if (e.text.compare(0, prefix.size(), prefix) == 0)
            report = &e;
    ASSERT_NE(report, nullptr);
    // The prefix, the position and 5000 characters are cut to 2047, which is what 2048 bytes hold
    // besides the terminator. The last character is an x, so the cut fell inside the reason.
    EXPECT_EQ(report->text.size(), 2047u);
    EXPECT_EQ(report->text.back(), 'x');
}

TEST_F(GLShaderTest, NoProgramTextDrawsLikeTheBaseMaterial)
{
    ConstantsCallback* callback = new ConstantsCallback;
    // registerAsmShader also has a form that takes read files, and two bare nullptr arguments
    // would fit both. The cast selects the text form.
    const s32 id = driver->registerAsmShader(static_cast<const char*>(nullptr), nullptr, callback, EMT_TRANS_ADD, 0);
    ASSERT_GE(id, 26);
    IImage* base = drawQuad(EMT_TRANS_ADD);
    IImage* shot = drawQuad(id);
    ASSERT_TRUE(base && shot);
    EXPECT_EQ(differences(base, shot), 0u);
    // Nothing to set constants for.
    EXPECT_EQ(callback->sets, 0);
    base->releaseReference();
    shot->releaseReference();
    callback->releaseReference();
}

// Hiding both extensions leaves the driver without assembly programs while the rest of the fixture
// works as before.
class GLShaderWithoutProgramsTest : public GLShaderTest
{
protected:
    const char* hiddenExtensions() const override { return "GL_ARB_vertex_program GL_ARB_fragment_program"; }
};

TEST_F(GLShaderWithoutProgramsTest, AsmMaterialGetsARendererWithoutProgramsThatDrawsLikeItsBase)
{
    ASSERT_FALSE(driver->supportsFeature(16));
    // Registration still succeeds, so a scene using the material can draw with its base. The texts
    // are valid but are not loaded, and the checks below expect no compile report.
    const s32 id = driver->registerAsmShader(passVertexProgram, tintFragmentProgram, nullptr, EMT_TRANS_ADD, 0);
    ASSERT_GE(id, 26);
    EXPECT_FALSE(logsPrefix("Vertex shader"));
    EXPECT_FALSE(logsPrefix("Pixel shader"));
    IImage* base = drawQuad(EMT_TRANS_ADD);
    IImage* shot = drawQuad(id);
    ASSERT_TRUE(base && shot);
    EXPECT_EQ(differences(base, shot), 0u);
    base->releaseReference();
    shot->releaseReference();
}

// ---- GLSL ------------------------------------------------------------------------------

TEST_F(GLShaderTest, GlslCompileErrorLogsTheMessageAndTheInfoLog)
{
    // The name is undeclared, so the shader already fails when compiled and linking is not
    // reached.
    const char* broken = "void main() { gl_Position = nothingOfThatName; }\n";
    // The log is fetched for the same text from the same GL, which avoids fixing Mesa's wording in
    // the test. It must not be empty, or the comparison below would prove little.
    const std::string infoLog = compileLog(GL_VERTEX_SHADER_ARB, broken);
    ASSERT_FALSE(infoLog.empty());
    const u32 before = driver->materialRendererCount();
    EXPECT_EQ(driver->registerHighLevelShader(broken, "main", EVST_VS_1_1, nullptr, "main", EPST_PS_1_1, nullptr,
                                              EMT_SOLID, 0),
              -1);
    EXPECT_EQ(driver->materialRendererCount(), before);
    EXPECT_EQ(logger.levelOf("GLSL shader failed to compile"), ELL_INFORMATION);
    // Message and info log are two entries in a row, so the log is looked up as the successor of
    // the message.
    EXPECT_EQ(entryAfter("GLSL shader failed to compile"), infoLog);
}

TEST_F(GLShaderTest, GlslLinkErrorLogsTheMessageAndTheProgramLog)
{
    // Compiles alone; the missing body only shows when linking.
    const char* unresolved = "void helper();\nvoid main() { helper(); gl_Position = ftransform(); }\n";
    EXPECT_EQ(driver->registerHighLevelShader(unresolved, "main", EVST_VS_1_1, nullptr, "main", EPST_PS_1_1, nullptr,
                                              EMT_SOLID, 0),
              -1);
    EXPECT_FALSE(logger.has("GLSL shader failed to compile"));
    EXPECT_EQ(logger.levelOf("GLSL shader program failed to link"), ELL_INFORMATION);
    const std::string log = entryAfter("GLSL shader program failed to link");
    EXPECT_NE(log, "(none)");
    // The wording of a link log belongs to the GL implementation, so only the name of the
    // unresolved function is looked for.
    EXPECT_NE(log.find("helper"), std::string::npos) << log;
}

TEST_F(GLShaderTest, GlslNeedsFeature18)
{
    driver->setFeatureDisabled(18, true);
    const u32 before = driver->materialRendererCount();
    EXPECT_EQ(driver->registerHighLevelShader(plainVertexShader, "main", EVST_VS_1_1, nullptr, "main", EPST_PS_1_1,
                                              nullptr, EMT_SOLID, 0),
              -1);
    EXPECT_EQ(driver->materialRendererCount(), before);
    driver->setFeatureDisabled(18, false);
    // The same call succeeds once the feature is back, which shows that the refusal came from the
    // feature and not from the shader text.
    EXPECT_GE(driver->registerHighLevelShader(plainVertexShader, "main", EVST_VS_1_1, nullptr, "main", EPST_PS_1_1,
                                              nullptr, EMT_SOLID, 0),
              26);
}

TEST_F(GLShaderTest, ShadersGoWithTheirProgram)
{
    const char* tinted = "uniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n";
    const s32 id = driver->registerHighLevelShader(plainVertexShader, "main", EVST_VS_1_1, tinted, "main",
                                                   EPST_PS_1_1, nullptr, EMT_SOLID, 0);
    ASSERT_GE(id, 26);
    auto* renderer = dynamic_cast<COpenGLSLMaterialRenderer*>(driver->materialRendererAt(static_cast<u32>(id)));
    ASSERT_NE(renderer, nullptr);
    // Room for more than the two expected shaders, so an extra attachment would show in count.
    GLhandleARB shaders[4] = {};
    GLsizei count = 0;
    entry<PFNGLGETATTACHEDOBJECTSARBPROC>("glGetAttachedObjectsARB")(renderer->program(), 4, &count, shaders);
    ASSERT_EQ(count, 2);
    for (GLsizei i = 0; i < count; ++i) {
        GLint deleting = 0;
        // GL keeps a shader marked for deletion as long as it is attached to a program. The mark
        // being set means that deleting the program also frees its shaders, with no handles to
        // track.
        driver->pGlGetObjectParameterivARB(shaders[i], GL_OBJECT_DELETE_STATUS_ARB, &deleting);
        EXPECT_EQ(deleting, GL_TRUE) << i;
    }
}

TEST_F(GLShaderTest, InfoLogOfNoReportedLengthIsStillTerminated)
{
    // The hook is active only around the registration. GL still finds the syntax error, but the
    // renderer is told that the log has length 0.
    zeroLengthOf = GL_OBJECT_INFO_LOG_LENGTH_ARB;
    realObjectParameter = driver->pGlGetObjectParameterivARB;
    driver->pGlGetObjectParameterivARB = &zeroLengthParameter;
    EXPECT_EQ(driver->registerHighLevelShader("void main() { oops }\n", "main", EVST_VS_1_1, nullptr, "main",
                                              EPST_PS_1_1, nullptr, EMT_SOLID, 0),
              -1);
    driver->pGlGetObjectParameterivARB = realObjectParameter;
    // An empty entry must really follow the message: a log that was skipped would give another
    // entry's text or "(none)".
    EXPECT_EQ(entryAfter("GLSL shader failed to compile"), "");
}

TEST_F(GLShaderTest, ProgramWithoutUniformNameLengthIsRefused)
{
    // The fragment shader has an active uniform, so a longest name of 0 contradicts the program.
    // The renderer then has no usable name table, and the material is refused with -1.
    zeroLengthOf = GL_OBJECT_ACTIVE_UNIFORM_MAX_LENGTH_ARB;
    realObjectParameter = driver->pGlGetObjectParameterivARB;
    driver->pGlGetObjectParameterivARB = &zeroLengthParameter;
    const char* tinted = "uniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n";
    EXPECT_EQ(driver->registerHighLevelShader(plainVertexShader, "main", EVST_VS_1_1, tinted, "main", EPST_PS_1_1,
                                              nullptr, EMT_SOLID, 0),
              -1);
    driver->pGlGetObjectParameterivARB = realObjectParameter;
    EXPECT_EQ(logger.levelOf("GLSL: failed to retrieve uniform information"), ELL_INFORMATION);
}

// One uniform of each kind the by-name operation tells apart; every one
// reaches the colour so none is optimised away.
const char* const everyKindShader =
    "uniform float f1;\n uniform vec2 f2;\n uniform vec3 f3;\n uniform vec4 f4;\n"
    "uniform mat2 m2;\n uniform mat3 m3;\n uniform mat4 m4;\n"
    "uniform int i1;\n uniform ivec2 i2;\n uniform ivec3 i3;\n uniform ivec4 i4;\n"
    "uniform bool flag;\n uniform sampler2D tex;\n"
    "void main() {\n"
    "  vec4 s = vec4(f1) + vec4(f2, 0.0, 0.0) + vec4(f3, 0.0) + f4 + vec4(m2[0], m2[1]);\n"
    "  s += vec4(m3[0] + m3[1] + m3[2], 0.0) + m4[0] + m4[1] + m4[2] + m4[3];\n"
    "  s += vec4(float(i1)) + vec4(vec2(i2), 0.0, 0.0) + vec4(vec3(i3), 0.0) + vec4(i4);\n"
    "  s += (flag ? vec4(1.0) : vec4(0.0)) + texture2D(tex, gl_TexCoord[0].xy);\n"
    "  gl_FragColor = s * 0.001;\n"
    "}\n";

// The constant calls take f32 only, so an integer travels as its bit pattern: 1 arrives as the
// bits of 1, not as 1.0f. memcpy copies the bits without a conversion. Patterns such as that of -7
// are no ordinary number, so these floats are not for arithmetic or comparison.
f32 bitsOf(s32 value)
{
    f32 f;
    std::memcpy(&f, &value, sizeof(f));
    return f;
}

TEST_F(GLShaderTest, UniformsAreSetByNameAccordingToTheirTypes)
{
    ConstantsCallback* callback = new ConstantsCallback;
    const s32 id = driver->registerHighLevelShader(plainVertexShader, "main", EVST_VS_1_1, everyKindShader, "main",
                                                   EPST_PS_1_1, callback, EMT_SOLID, 0);
    ASSERT_GE(id, 26);
    auto* renderer = dynamic_cast<COpenGLSLMaterialRenderer*>(driver->materialRendererAt(static_cast<u32>(id)));
    ASSERT_NE(renderer, nullptr);
    std::vector<std::string> names;
    // Built-in state the program reads may be listed too.
    for (const auto& u : renderer->uniforms())
        if (std::strncmp(u.name.c_str(), "gl_", 3) != 0)
            names.push_back(u.name.c_str());
    // GL does not promise an order for active uniforms, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"f1", "f2", "f3", "f4", "flag", "i1", "i2", "i3", "i4", "m2", "m3",
                                               "m4", "tex"}));

    struct SCase
    {
        const char* name;
        // Selects the integer read-back below. For these uniforms given holds bit patterns, while
        // stored holds the values themselves.
        bool integers;
        std::vector<f32> given;
        // What reads back; fewer values than given when the count is cut.
        std::vector<f32> stored;
    };
    // The matrix values differ from one another, 0.5 to 15.5 and -1 to -9, so a transposed or
    // shifted matrix would not read back the same.
    std::vector<f32> sixteen, nine;
    for (int i = 0; i < 16; ++i)
        sixteen.push_back(0.5f + static_cast<f32>(i));
    for (int i = 0; i < 9; ++i)
        nine.push_back(-1.0f - static_cast<f32>(i));
    const std::vector<SCase> cases = {
        {"f1", false, {2.5f}, {2.5f}},
        {"f2", false, {1, 2}, {1, 2}},
        {"f3", false, {1, 2, 3}, {1, 2, 3}},
        {"f4", false, {4, 3, 2, 1}, {4, 3, 2, 1}},
        {"m2", false, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"m3", false, nine, nine},
        {"m4", false, sixteen, sixteen},
        {"i1", true, {bitsOf(-7)}, {-7}},
        {"i2", true, {bitsOf(3), bitsOf(4)}, {3, 4}},
        {"i3", true, {bitsOf(5), bitsOf(6), bitsOf(7)}, {5, 6, 7}},
        {"i4", true, {bitsOf(8), bitsOf(9), bitsOf(10), bitsOf(11)}, {8, 9, 10, 11}},
        {"flag", true, {bitsOf(1)}, {1}},
        // Samplers take the bit pattern of the unit number.
        {"tex", true, {bitsOf(1)}, {1}},
    };
    // 99 appears in no expected value, so a write that should have had no effect shows in the
    // read-back.
    const std::vector<f32> fifteen(15, 99.0f);
    // Starts as true, so the check for false after the draw also fails if the step did not run.
    bool missing = true;
    callback->onSet = [&](IMaterialRendererServices* services) {
        for (const SCase& c : cases)
            EXPECT_TRUE(services->setPixelShaderConstant(c.name, c.given.data(), static_cast<s32>(c.given.size())))
                << c.name;
        // Fifteen floats are no whole matrix: m4 keeps what it had.
        EXPECT_TRUE(services->setVertexShaderConstant("m4", fifteen.data(), 15));
        missing = services->setPixelShaderConstant("absent", fifteen.data(), 1);
        EXPECT_FALSE(services->setPixelShaderConstant(nullptr, fifteen.data(), 1));
        // Exact names only.
        EXPECT_FALSE(services->setPixelShaderConstant("F1", fifteen.data(), 1));
        // The register-numbered forms do not apply to GLSL, where uniforms have names. The calls
        // leave the two messages that are looked up in the log after the draw.
        services->setVertexShaderConstant(fifteen.data(), 0, 1);
        services->setPixelShaderConstant(fifteen.data(), 0, 1);
        EXPECT_EQ(services->videoDriver(), static_cast<IVideoDriver*>(driver));
    };
    // Clears older errors so that the check after the draw reports only what the draw and its
    // constant calls caused.
    while (glGetError() != GL_NO_ERROR) {
    }
    IImage* shot = drawQuad(id);
    ASSERT_NE(shot, nullptr);
    shot->releaseReference();
    // One draw must ask for the constants once.
    EXPECT_EQ(callback->sets, 1);
    EXPECT_FALSE(missing);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(logger.levelOf("Cannot set constant, please use high level shader call instead."), ELL_INFORMATION);
    EXPECT_EQ(logger.levelOf("Cannot set constant, use high level shader call."), ELL_INFORMATION);

    // Uniform values stay with the program object, so they can be read by handle after the draw,
    // when the material is no longer in use.
    auto getFloats = entry<PFNGLGETUNIFORMFVARBPROC>("glGetUniformfvARB");
    auto getInts = entry<PFNGLGETUNIFORMIVARBPROC>("glGetUniformivARB");
    const GLhandleARB program = renderer->program();
    for (const SCase& c : cases) {
        const GLint location = driver->pGlGetUniformLocationARB(program, c.name);
        ASSERT_GE(location, 0) << c.name;
        // Sized for the largest uniform, a 4 by 4 matrix, since GL writes as many values as the
        // uniform has. The -100 marks places that GL did not fill.
        std::vector<f32> got(16, -100.0f);
        if (c.integers) {
            GLint ints[16];
            getInts(program, location, ints);
            for (size_t i = 0; i < c.stored.size(); ++i)
                got[i] = static_cast<f32>(ints[i]);
        } else {
            getFloats(program, location, got.data());
        }
        // Cuts the buffer to the number of expected values; the marker values behind them would
        // make the vectors unequal.
        got.resize(c.stored.size());
        EXPECT_EQ(got, c.stored) << c.name;
    }
    callback->releaseReference();
}

// ---- file forms ----------------------------------------------------------------------------

class GLShaderFilesTest : public GLShaderTest
{
protected:
    // The driver goes first, because it was set up with this file system and may use it until it
    // is destroyed.
    void TearDown() override
    {
        GLShaderTest::TearDown();
        if (fs)
            fs->releaseReference();
    }
    // Created on the first request and kept, so the driver and the test work with the same object
    // and TearDown has one reference to release.
    io::IFileSystem* fileSystem() override
    {
        if (!fs)
            fs = io::createFileSystem();
        return fs;
    }
    io::IFileSystem* fs = nullptr;
};

TEST_F(GLShaderFilesTest, ProgramFilesRegisterLikeTheirTexts)
{
    const auto dir = std::filesystem::path(ULX_BINARY_DIR) / "gl_shader_files";
    std::filesystem::create_directories(dir);
    const std::string vertexFile = (dir / "pass.vp").string();
    const std::string pixelFile = (dir / "tint.fp").string();
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the driver opens the file. Binary mode keeps the line ends as they are.
    std::ofstream(vertexFile, std::ios::binary) << passVertexProgram;
    std::ofstream(pixelFile, std::ios::binary) << tintFragmentProgram;

    ConstantsCallback* callback = new ConstantsCallback;
    const f32 tint[4] = {0.5f, 1.0f, 0.25f, 1.0f};
    callback->onSet = [&](IMaterialRendererServices* services) { services->setPixelShaderConstant(tint, 0, 1); };
    const s32 byName = driver->registerAsmShaderFromFiles(vertexFile.c_str(), pixelFile.c_str(), callback,
                                                          EMT_SOLID, 0);
    ASSERT_GE(byName, 26);
    // The second form takes files that are already open. The test owns them and drops its
    // references right after the registration, well before the first draw.
    io::IReadFile* vertex = fs->createReadFile(vertexFile.c_str());
    io::IReadFile* pixel = fs->createReadFile(pixelFile.c_str());
    ASSERT_TRUE(vertex && pixel);
    const s32 byFile = driver->registerAsmShader(vertex, pixel, callback, EMT_SOLID, 0);
    vertex->releaseReference();
    pixel->releaseReference();
    // Both forms go through the same registry, so the second material gets the next id.
    EXPECT_EQ(byFile, byName + 1);

    const SColor expected(255, 100, 160, 20);
    // Drawing with each id shows that the file contents reached GL complete, since the tint
    // changes each colour channel except green.
    for (s32 id : {byName, byFile}) {
        IImage* shot = drawQuad(id);
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(countOff(shot, core::recti(0, 0, W, H), expected, 1), 0u) << id;
        shot->releaseReference();
    }

    // GLSL through the same forms, and a file that is not there.
    const std::string glslFile = (dir / "plain.vert").string();
    std::ofstream(glslFile, std::ios::binary) << plainVertexShader;
    // A null name stands for a shader that is not given, so a vertex shader alone is enough here.
    EXPECT_GE(driver->registerHighLevelShaderFromFiles(glslFile.c_str(), "main", EVST_VS_1_1, nullptr, "main",
                                                       EPST_PS_1_1, nullptr, EMT_SOLID, 0),
              26);
    // A name whose file cannot be opened is an error and gives -1, unlike missing program text,
    // which registers a material that draws like its base.
    EXPECT_EQ(driver->registerAsmShaderFromFiles((dir / "missing.vp").string().c_str(), nullptr, nullptr, EMT_SOLID,
                                                 0),
              -1);
    callback->releaseReference();
}

} // namespace
} // namespace ulx::video
