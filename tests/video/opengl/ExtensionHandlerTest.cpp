// The extension handler on injected version and extension strings, limits
// and an entry-point lookup that, like Mesa's, answers every name.

#include "video/opengl/COpenGLExtensionHandler.h"

#include "GLTestSupport.h"
#include "platform/window/IGLContext.h"
#include "video/opengl/OpenGLContextHooks.h"
#include "video/opengl/OpenGLEnumConversions.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace ulx::video {
namespace {

// What the fake GL answers.
struct SFakeGL
{
    std::string version = "1.5";
    std::string extensions;
    std::string shadingVersion = "1.10";
    bool shadingRefused = false;
    // Limits by enum. A name that is missing here is not answered at all, so the caller's variable
    // keeps its value.
    std::map<GLenum, GLint> integers;
    GLfloat anisotropy = 16.0f;
    // Holds one error until fakeGetError reads it.
    GLenum pendingError = GL_NO_ERROR;
};
// Global because the fake functions are plain function pointers without a context argument. SetUp
// puts the defaults back before a test starts.
SFakeGL fake;

// The pointers lead into the strings of fake and stay valid only until those strings are assigned
// again.
const GLubyte* APIENTRY fakeGetString(GLenum name)
{
    switch (name) {
    case GL_VERSION: return reinterpret_cast<const GLubyte*>(fake.version.c_str());
    case GL_EXTENSIONS: return reinterpret_cast<const GLubyte*>(fake.extensions.c_str());
    case GL_SHADING_LANGUAGE_VERSION_ARB:
        // Behaves like an OpenGL that does not know the enum: no string, and an error left behind
        // for the next glGetError.
        if (fake.shadingRefused) {
            fake.pendingError = GL_INVALID_ENUM;
            return nullptr;
        }
        return reinterpret_cast<const GLubyte*>(fake.shadingVersion.c_str());
    default: return nullptr;
    }
}

void APIENTRY fakeGetIntegerv(GLenum name, GLint* value)
{
    auto it = fake.integers.find(name);
    if (it != fake.integers.end())
        *value = it->second;
}

void APIENTRY fakeGetFloatv(GLenum name, GLfloat* value)
{
    if (name == GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT)
        *value = fake.anisotropy;
}

// Reading clears the error, as glGetError does, so a second read reports GL_NO_ERROR.
GLenum APIENTRY fakeGetError()
{
    const GLenum e = fake.pendingError;
    fake.pendingError = GL_NO_ERROR;
    return e;
}

// Answers a pointer for any name, as Mesa does, and keeps the names asked.
class AnyNameContext : public os::IGLContext
{
public:
    // A set, so count() gives 1 for a name however often it was looked up, and 0 proves it was
    // never asked for.
    std::set<std::string> asked;
    bool makeCurrent() override { return true; }
    void swapBuffers() override {}
    bool setSwapInterval(s32) override { return true; }
    void* procAddress(const char* name) override
    {
        asked.insert(name);
        // Any non-null address will do. The tests only compare these pointers with null, and
        // calling one would crash.
        static char anything;
        return &anything;
    }
    os::SGLPixelFormat pixelFormat() const override { return {}; }
};

class ExtensionHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake = SFakeGL();
        // Deliberately more than the 4 units the handler will use, so the clamp is exercised by
        // default.
        fake.integers[GL_MAX_TEXTURE_UNITS_ARB] = 8;
        fake.integers[GL_MAX_LIGHTS] = 8;
        fake.integers[GL_MAX_CLIP_PLANES] = 6;
        fake.integers[GL_MAX_ELEMENTS_INDICES] = 3000;
        // The hidden list is process-wide, so it is cleared before a test as well as after.
        setHiddenGLExtensions(nullptr);
    }
    void TearDown() override { setHiddenGLExtensions(nullptr); }

    // A handler initialised on the fake with these strings.
    COpenGLExtensionHandler& init(const std::string& version, const std::string& extensions, bool stencil = true)
    {
        fake.version = version;
        fake.extensions = extensions;
        // The fakes must be in the table before initExtensions, which reads version, extensions
        // and limits through it. Tests may call init again on the same handler to try other
        // strings; the new results replace the old ones.
        handler.GL.GetString = &fakeGetString;
        handler.GL.GetIntegerv = &fakeGetIntegerv;
        handler.GL.GetFloatv = &fakeGetFloatv;
        handler.GL.GetError = &fakeGetError;
        handler.Context = &context;
        handler.initExtensions(stencil);
        return handler;
    }

    gltest::RecordingLogger logger;
    AnyNameContext context;
    COpenGLExtensionHandler handler;
};

// The literals are joined by the compiler, so the space at the end of a piece keeps two names from
// running together.
const char* const allExtensions =
    "GL_ARB_multitexture GL_ARB_multisample GL_EXT_texture_filter_anisotropic GL_ARB_texture_compression "
    "GL_EXT_separate_specular_color GL_ARB_vertex_program GL_ARB_fragment_program GL_ARB_shading_language_100 "
    "GL_ARB_shader_objects GL_ARB_texture_non_power_of_two GL_EXT_framebuffer_object GL_ARB_vertex_buffer_object "
    "GL_SGIS_generate_mipmap GL_MESA_pack_invert";

// The number is the integer part times 100 plus the first decimal digit. "2.1.2" gives 2 * 100 + 1
// = 201, and "1.10" gives 101, not 110, because the second decimal is ignored. Text that does not
// start with a number gives 0, as do an empty string and null.
TEST(OpenGLVersionNumber, TakesTheIntegerPartAndTheFirstDecimal)
{
    const struct
    {
        const char* text;
        u32 number;
    } cases[] = {
        {"1.1", 101},
        {"1.2", 102},
        {"1.2.1 Vendor", 102},
        {"2.1.2 NVIDIA 313.30", 201},
        {"2.0", 200},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 405},
        {"1.10", 101},
        {"", 0},
        {"OpenGL ES 2.0", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(openGLVersionNumber(c.text), c.number) << (c.text ? c.text : "(null)");
}

TEST_F(ExtensionHandlerTest, VersionLineSaysWhetherItIsOnePointTwoOrBetter)
{
    init("1.1", "");
    EXPECT_EQ(handler.openGLVersion(), 101u);
    EXPECT_EQ(logger.levelOf("OpenGL driver version is not 1.2 or better."), ELL_WARNING);

    // Without this the line logged by the first init would still be in the list.
    logger.entries.clear();
    init("2.1.2 NVIDIA", "");
    EXPECT_EQ(handler.openGLVersion(), 201u);
    EXPECT_EQ(logger.levelOf("OpenGL driver version is 1.2 or better."), ELL_INFORMATION);
}

TEST_F(ExtensionHandlerTest, ExtensionWordsMatchWholeNamesOnly)
{
    // The leading and doubled spaces must not produce empty words, and the last name has no space
    // after it. GL_EXT_framebuffer_object_extra begins with a known name, so a plain substring
    // search would wrongly find that extension.
    init("1.5", "  GL_ARB_multitexture GL_EXT_framebuffer_object_extra GL_ARB_vertex_program  GL_MESA_pack_invert");
    EXPECT_TRUE(handler.queryExtension(EOE_ARB_multitexture));
    EXPECT_TRUE(handler.queryExtension(EOE_ARB_vertex_program));
    EXPECT_TRUE(handler.queryExtension(EOE_MESA_pack_invert));
    EXPECT_FALSE(handler.queryExtension(EOE_EXT_framebuffer_object));
    // EOE_COUNT is one past the last extension and must be refused, not used as an index.
    EXPECT_FALSE(handler.queryExtension(EOE_COUNT));
}

// Mesa answers any name: an entry point counts only when advertised.
TEST_F(ExtensionHandlerTest, EntryPointsOfUnadvertisedExtensionsStayNull)
{
    init("1.2", "GL_ARB_multitexture");
    EXPECT_NE(handler.pGlActiveTextureARB, nullptr);
    EXPECT_NE(handler.pGlClientActiveTextureARB, nullptr);
    EXPECT_EQ(handler.pGlBindFramebufferEXT, nullptr);
    EXPECT_EQ(handler.pGlGenProgramsARB, nullptr);
    EXPECT_EQ(handler.pGlCreateShaderObjectARB, nullptr);
    for (void* integerVectors : {reinterpret_cast<void*>(handler.pGlUniform2ivARB),
                                 reinterpret_cast<void*>(handler.pGlUniform3ivARB),
                                 reinterpret_cast<void*>(handler.pGlUniform4ivARB)})
        EXPECT_EQ(integerVectors, nullptr);
    // The name was not even looked up. A null pointer alone would not show whether the lookup was
    // skipped or its answer thrown away.
    EXPECT_EQ(context.asked.count("glUniform3ivARB"), 0u);
    EXPECT_EQ(handler.pGlGenBuffersARB, nullptr);
    // These three came into core OpenGL after 1.2: separate stencil functions with 2.0, point
    // parameters with 1.4 and compressed textures with 1.3. No extension is advertised for them
    // here either.
    EXPECT_EQ(handler.pGlStencilFuncSeparate, nullptr);
    EXPECT_EQ(handler.pGlPointParameterfARB, nullptr);
    EXPECT_EQ(handler.pGlCompressedTexImage2D, nullptr);
    EXPECT_EQ(context.asked.count("glBindFramebufferEXT"), 0u);
    EXPECT_EQ(context.asked.count("glGenBuffersARB"), 0u);
}

TEST_F(ExtensionHandlerTest, CoreVersionsProvideTheirEntryPoints)
{
    init("2.0", "GL_ARB_multitexture");
    EXPECT_NE(handler.pGlStencilFuncSeparate, nullptr);
    EXPECT_NE(handler.pGlGenBuffersARB, nullptr);
    EXPECT_NE(handler.pGlPointParameterfvARB, nullptr);
    EXPECT_NE(handler.pGlCompressedTexImage2D, nullptr);
    EXPECT_EQ(context.asked.count("glGenBuffers"), 1u); // the core name, not the ARB one
    // The EXT framebuffer functions are not part of core 2.0, so a high version does not stand in
    // for the extension.
    EXPECT_EQ(handler.pGlBindFramebufferEXT, nullptr);
}

TEST_F(ExtensionHandlerTest, AdvertisedExtensionsProvideTheirEntryPoints)
{
    init("1.2", allExtensions);
    EXPECT_NE(handler.pGlBindFramebufferEXT, nullptr);
    EXPECT_NE(handler.pGlFramebufferRenderbufferEXT, nullptr);
    EXPECT_NE(handler.pGlProgramLocalParameter4fvARB, nullptr);
    EXPECT_NE(handler.pGlUniformMatrix4fvARB, nullptr);
    EXPECT_NE(handler.pGlUniform2ivARB, nullptr);
    EXPECT_NE(handler.pGlUniform3ivARB, nullptr);
    EXPECT_NE(handler.pGlUniform4ivARB, nullptr);
    EXPECT_NE(handler.pGlGetBufferPointervARB, nullptr);
    // At version 1.2 buffers come from the extension, so the name with the ARB suffix is the one
    // asked for.
    EXPECT_EQ(context.asked.count("glGenBuffersARB"), 1u);
}

TEST_F(ExtensionHandlerTest, HiddenExtensionsAreAbsentWithTheirEntryPoints)
{
    // Names are separated by spaces, and the list has to be set before init, where the extensions
    // are looked at.
    setHiddenGLExtensions("GL_EXT_framebuffer_object GL_ARB_vertex_program GL_ARB_fragment_program");
    init("1.2", allExtensions);
    EXPECT_FALSE(handler.queryExtension(EOE_EXT_framebuffer_object));
    EXPECT_EQ(handler.pGlBindFramebufferEXT, nullptr);
    EXPECT_EQ(handler.pGlGenProgramsARB, nullptr);
    // Features 22 and 16 rest on the framebuffer and vertex program extensions, so they vanish
    // along with the entry points.
    EXPECT_FALSE(handler.extensionFeatureSupported(22));
    EXPECT_FALSE(handler.extensionFeatureSupported(16));
    EXPECT_TRUE(handler.queryExtension(EOE_ARB_multitexture));
}

TEST_F(ExtensionHandlerTest, MultitextureNeedsItsEntryPointsAndTwoUnits)
{
    init("1.2", "GL_ARB_vertex_program");
    EXPECT_FALSE(handler.hasMultitexture());
    EXPECT_EQ(logger.levelOf("Failed to load OpenGL's multitexture extension, proceeding without."), ELL_WARNING);

    logger.entries.clear();
    // The extension is advertised and its functions are found, yet one unit is not enough to
    // multitexture.
    fake.integers[GL_MAX_TEXTURE_UNITS_ARB] = 1;
    // The returned reference is the fixture's own handler, initialised a second time.
    COpenGLExtensionHandler& oneUnit = init("1.2", "GL_ARB_multitexture");
    EXPECT_FALSE(oneUnit.hasMultitexture());
    EXPECT_EQ(oneUnit.maxTextureUnits(), 1u);
    EXPECT_EQ(logger.levelOf("Warning: OpenGL device only has one texture unit. Disabling multitexturing."),
              ELL_WARNING);
    EXPECT_FALSE(oneUnit.extensionFeatureSupported(2));
}

TEST_F(ExtensionHandlerTest, LimitsAreReadUnderTheirConditionsAndClamped)
{
    // Texture units above 4 are clamped; the others come as reported.
    init("1.5", allExtensions);
    EXPECT_TRUE(handler.hasMultitexture());
    // Reported as 8 by the fake, cut to 4.
    EXPECT_EQ(handler.maxTextureUnits(), 4u);
    EXPECT_EQ(handler.MaxLights, 8u);
    EXPECT_EQ(handler.maxUserClipPlanes(), 6u);
    EXPECT_EQ(handler.maxIndices(), 3000u);
    EXPECT_FLOAT_EQ(handler.maxAnisotropy(), 16.0f);

    // Version 1.1: no element-index limit, no unit count without the
    // extension, no anisotropy without its extension; a negative answer
    // keeps the default.
    COpenGLExtensionHandler old;
    fake.integers[GL_MAX_LIGHTS] = -3;
    fake.version = "1.1";
    fake.extensions = "";
    // Takes over the fake functions already set by init, as this handler is initialised by hand.
    old.GL = handler.GL;
    old.Context = &context;
    old.initExtensions(false);
    EXPECT_EQ(old.maxTextureUnits(), 1u);
    EXPECT_EQ(old.maxIndices(), 65535u);
    EXPECT_FLOAT_EQ(old.maxAnisotropy(), 1.0f);
    // The fake answered -3, which is thrown away, so the default of 1 stays.
    EXPECT_EQ(old.MaxLights, 1u);
}

TEST_F(ExtensionHandlerTest, ShadingLanguageVersionComesFromItsQuery)
{
    init("1.5", "GL_ARB_multitexture");
    // 0 stands for no shading language: version 1.5 does not bring one and the extension is
    // missing.
    EXPECT_EQ(handler.shadingLanguageVersion(), 0u);
    EXPECT_FALSE(handler.extensionFeatureSupported(18));

    // Version 2.0 without the extension: GLSL is there and its version read.
    fake.shadingVersion = "1.20";
    init("2.0", "GL_ARB_multitexture");
    EXPECT_TRUE(handler.extensionFeatureSupported(18));
    // Read with the same rule as the OpenGL version, so "1.20" is 1 * 100 + 2 = 102.
    EXPECT_EQ(handler.shadingLanguageVersion(), 102u);

    // A system that refuses the query has version 1.00.
    fake.shadingRefused = true;
    init("1.5", "GL_ARB_multitexture GL_ARB_shading_language_100");
    EXPECT_EQ(handler.shadingLanguageVersion(), 100u);
}

// Rows come in pairs where a feature depends on something: 5 is on with its extension and off
// without, and 6 follows the stencil flag whatever is advertised. Features that are false with
// allExtensions, such as 1, 7 and 19, are turned on by no extension in that list. The numbers 24
// and -1 lie outside the table and give false.
TEST_F(ExtensionHandlerTest, FeatureTable)
{
    const struct
    {
        const char* extensions;
        bool stencil;
        s32 feature;
        bool expected;
    } cases[] = {
        {"", false, 0, true},
        {allExtensions, true, 1, false},
        {allExtensions, true, 2, true},
        {"", false, 2, false},
        {"", false, 3, true},
        {"", false, 4, true},
        {"GL_SGIS_generate_mipmap", false, 5, true},
        {"", false, 5, false},
        {"", true, 6, true},
        {allExtensions, false, 6, false},
        {allExtensions, true, 7, false},
        {allExtensions, true, 11, false},
        {allExtensions, true, 15, false},
        {"GL_ARB_vertex_program", false, 16, true},
        {"GL_ARB_fragment_program", false, 16, false},
        {"GL_ARB_fragment_program", false, 17, true},
        {"GL_ARB_shading_language_100", false, 18, true},
        {allExtensions, true, 19, false},
        {"", false, 20, true},
        {"GL_ARB_texture_non_power_of_two", false, 21, true},
        {"", false, 21, false},
        {"GL_EXT_framebuffer_object", false, 22, true},
        {"", false, 22, false},
        {"GL_ARB_vertex_buffer_object", false, 23, true},
        {"", false, 23, false},
        {allExtensions, true, 24, false},
        {allExtensions, true, -1, false},
    };
    for (const auto& c : cases) {
        // Initialises the same handler again for each row, so a result kept from the row before
        // would show up as a failure.
        init("1.5", c.extensions, c.stencil);
        EXPECT_EQ(handler.extensionFeatureSupported(c.feature), c.expected)
            << "feature " << c.feature << " with \"" << c.extensions << "\"";
    }
}

TEST(OpenGLEnumConversions, WrapModesFallBackWithoutTheirVersionOrExtension)
{
    using namespace gl;
    // The version comes first, then the extension flags that can stand in for it. The functions
    // are constexpr, so the checks below are made by the compiler and a wrong mapping stops the
    // build.
    constexpr SWrapSupport v101 = wrapSupport(101, false, false, false, false);
    constexpr SWrapSupport v101Sgis = wrapSupport(101, true, false, true, false);
    constexpr SWrapSupport v102 = wrapSupport(102, false, false, false, false);
    constexpr SWrapSupport v104 = wrapSupport(104, false, false, false, false);
    static_assert(textureWrapMode(ETW_CLAMP_TO_EDGE, v101) == GL_CLAMP);
    // Version 101 is too low for edge clamping, but the first flag supplies it; the third does the
    // same for border clamping. Without them both fall back to GL_CLAMP.
    static_assert(textureWrapMode(ETW_CLAMP_TO_EDGE, v101Sgis) == GL_CLAMP_TO_EDGE);
    static_assert(textureWrapMode(ETW_CLAMP_TO_EDGE, v102) == GL_CLAMP_TO_EDGE);
    static_assert(textureWrapMode(ETW_CLAMP_TO_BORDER, v102) == GL_CLAMP);
    static_assert(textureWrapMode(ETW_CLAMP_TO_BORDER, v101Sgis) == GL_CLAMP_TO_BORDER);
    static_assert(textureWrapMode(ETW_MIRROR, v102) == GL_REPEAT);
    static_assert(textureWrapMode(ETW_MIRROR, v104) == GL_MIRRORED_REPEAT);
    // A mode outside the enumeration falls back to repeating.
    static_assert(textureWrapMode(17, v104) == GL_REPEAT);
    // The last argument swaps the two sides, so back faces become GL_FRONT. With both sides culled
    // a swap would change nothing, and with neither the result is 0, meaning culling is off.
    static_assert(cullFaces(true, false, true) == GL_FRONT);
    static_assert(cullFaces(false, true, true) == GL_BACK);
    static_assert(cullFaces(true, true, false) == GL_FRONT_AND_BACK);
    static_assert(cullFaces(false, false, false) == 0);
    static_assert(depthFunction(1, true) == GL_GREATER);
    // 0 is returned for a value that is no known depth test, so the caller can tell it from a real
    // OpenGL function.
    static_assert(depthFunction(7, false) == 0);
    static_assert(minificationFilter(true, true, true) == GL_LINEAR_MIPMAP_LINEAR);
    static_assert(minificationFilter(true, false, false) == GL_NEAREST_MIPMAP_NEAREST);
    // Without mipmaps the filter must not be one of the MIPMAP kinds, since a texture lacking its
    // levels would be incomplete and not be sampled.
    static_assert(minificationFilter(false, false, true) == GL_LINEAR);
    SUCCEED();
}

} // namespace
} // namespace ulx::video
