// The material renderer registry, the attribute form of materials and the
// GPU program services as the null driver answers them.

#include "foundation/io/CAttributes.h"
#include "foundation/io/CFileSystem.h"
#include "foundation/io/IAttribute.h"
#include "foundation/io/IReadFile.h"
#include "support/RecordingNullDriver.h"
#include "tests/foundation/io/FileTestSupport.h"
#include "video/CNullDriver.h"
#include "video/EMaterialTypes.h"
#include "video/IMaterialRenderer.h"
#include "video/SMaterial.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::video;
using ulx::test::RecordingLogger;
using ulx::test::RecordingNullDriver;

// Pins down how a null driver numbers and names material renderers, turns materials into
// attributes and back, and takes in shader programs. The tests build their own drivers, so a
// registration in one cannot shift the ids in another. The attribute tests lean on the registry,
// because the text under Type is matched against renderer names before it is tried as a number.
// The shader tests enter through the file forms and watch what reaches the text forms, which a
// recording subclass overrides. Reference counts are checked along the way, since the tests
// release by hand what they own.
TEST(NullDriverMaterialRenderers, BuiltInsAreNamedAfterTheirIds)
{
    IVideoDriver* driver = makeNullDriver(nullptr, core::size2du(8, 8));
    ASSERT_EQ(driver->materialRendererCount(), 26u);
    for (u32 id = 0; id < 26; ++id) {
        EXPECT_STREQ(driver->materialRendererName(id), materialTypeNames[id]);
        // An assertion, not an expectation, because the next checks dereference this pointer.
        ASSERT_NE(driver->materialRendererAt(id), nullptr);
        // The registry holds the only reference.
        EXPECT_EQ(driver->materialRendererAt(id)->getReferenceCount(), 1);
        EXPECT_TRUE(driver->materialRendererAt(id)->prepareDraw(nullptr, EVT_STANDARD));
    }
    EXPECT_STREQ(driver->materialRendererName(3), "lightmap_add");
    // Ids run from 0 to 25, so 26 is the first one past the end. Both lookups must answer null
    // there.
    EXPECT_EQ(driver->materialRendererAt(26), nullptr);
    EXPECT_EQ(driver->materialRendererName(26), nullptr);
    driver->releaseReference();
}

TEST(NullDriverMaterialRenderers, RegistrationNamesAndRenames)
{
    RecordingNullDriver driver;
    // A null renderer is refused with -1 and uses up no id, so the count stays at 26 and the next
    // registration still gets 26.
    EXPECT_EQ(driver.registerMaterialRenderer(nullptr, "none"), -1);
    EXPECT_EQ(driver.materialRendererCount(), 26u);

    IMaterialRenderer* water = new IMaterialRenderer();
    // The new id is the count before the call. The null name is stored as an empty string, so the
    // name lookup for 26 gives "" and not the null that marks an unknown id.
    EXPECT_EQ(driver.registerMaterialRenderer(water, nullptr), 26);
    // One reference is the test's from new, the other was added by the registry. The test
    // therefore has to give up its own at the end.
    EXPECT_EQ(water->getReferenceCount(), 2);
    EXPECT_STREQ(driver.materialRendererName(26), "");
    driver.setMaterialRendererName(26, "water");
    EXPECT_STREQ(driver.materialRendererName(26), "water");

    // Built-in names stay; ids beyond the count are ignored.
    driver.setMaterialRendererName(3, "x");
    driver.setMaterialRendererName(25, "x");
    // The count is 27 by now, which makes 27 the first unused id, while 25 and 26 sit on either
    // side of the line between fixed and changeable names.
    driver.setMaterialRendererName(27, "x");
    driver.setMaterialRendererName(-1, "x");
    EXPECT_STREQ(driver.materialRendererName(3), "lightmap_add");
    EXPECT_STREQ(driver.materialRendererName(25), materialTypeNames[25]);

    IMaterialRenderer* named = new IMaterialRenderer();
    // This form takes over the caller's reference, leaving the registry's as the last one. The
    // pointer must not be used once the registry has let go of it.
    EXPECT_EQ(driver.registerAndReleaseMaterialRenderer(named), 27);
    EXPECT_EQ(named->getReferenceCount(), 1);

    // Built-in renderers go as well, so the count drops to 0, not back to 26. The water renderer
    // outlives the call through the test's own reference.
    driver.releaseMaterialRenderers();
    EXPECT_EQ(driver.materialRendererCount(), 0u);
    EXPECT_EQ(water->getReferenceCount(), 1);
    water->releaseReference();
}

namespace {

// A material with every field away from its default.
SMaterial unusualMaterial(EMaterialType type, ITexture* texture)
{
    SMaterial m;
    m.Type = type;
    m.Ambient = 0x11223344;
    m.Diffuse = 0x55667788;
    m.Emissive = 0x99aabbcc;
    m.Specular = 0xddeeff00;
    // These three floats are exact in binary, so the later comparison with == does not have to
    // cope with rounded literals.
    m.Shininess = 12.5f;
    m.Param1 = -0.25f;
    m.Param2 = 3.0f;
    // One layer out of four gets the texture, and the filters and wraps below also differ between
    // layers, so a round trip that mixed up layer numbers would show.
    m.setLayerTexture(2, texture);
    m.Wireframe = true;
    m.GouraudShading = false;
    m.Lighting = false;
    m.ZWriteEnable = false;
    m.ZBuffer = EZB_EQUAL;
    m.BackfaceCulling = false;
    m.FrontfaceCulling = true;
    m.FogEnable = true;
    m.NormalizeNormals = true;
    m.Layers[0].BilinearFilter = false;
    m.Layers[1].TrilinearFilter = true;
    m.Layers[3].AnisotropicFilter = 1;
    m.Layers[0].TextureWrap = ETW_CLAMP;
    m.Layers[3].TextureWrap = ETW_MIRROR;
    return m;
}

} // namespace

TEST(NullDriverMaterialAttributes, RoundTripKeepsEveryWrittenField)
{
    RecordingNullDriver driver;
    // The texture is made by the same driver that later reads the attributes, and the test expects
    // this very pointer back in layer 2, not a copy.
    ITexture* texture = driver.addBlankTexture(core::size2du(2, 2), "rock.bmp", ECF_A8R8G8B8);

    struct Case
    {
        EMaterialType type;
        io::EAttributeKind typeKind;
        const char* typeText;
    };
    // Ids 3 and 24 are written by name as an enum. Id 25 is the edge: it has a registered renderer
    // with a name, yet is written as the integer 25. Id 31 has no renderer here and is written as
    // a number too.
    const Case cases[] = {
        {EMT_LIGHTMAP_ADD, io::EAK_ENUM, "lightmap_add"},
        {EMT_TRANS_VERTEX_ALPHA_AND_CHANNEL, io::EAK_ENUM, materialTypeNames[24]},
        {EMT_VERTEX_ALPHA_TWO_TEXTURE_BLEND, io::EAK_INT, "25"},
        {static_cast<EMaterialType>(31), io::EAK_INT, "31"},
    };
    for (const Case& c : cases) {
        const SMaterial written = unusualMaterial(c.type, texture);
        io::IAttributes* attributes = driver.materialToAttributes(written);
        EXPECT_EQ(attributes->getReferenceCount(), 1);
        EXPECT_EQ(attributes->kindIdOf("Type"), c.typeKind) << c.typeText;
        EXPECT_STREQ(attributes->fetchString("Type").c_str(), c.typeText);
        // Not part of the form.
        EXPECT_FALSE(attributes->contains("StrokeWidth"));
        // Type, 4 colours, 3 floats, 4 textures, 9 flags, 12 filters, 4 wraps.
        EXPECT_EQ(attributes->count(), 37u);

        // Starts from the defaults, so a field the reader skipped would keep its default and
        // differ from the written material.
        SMaterial read;
        driver.materialFromAttributes(read, attributes);
        EXPECT_TRUE(read == written) << c.typeText;
        EXPECT_EQ(read.Type, c.type);
        EXPECT_EQ(read.layerTexture(2), texture);
        // materialToAttributes hands over the one reference, so it is released in each round of
        // the loop.
        attributes->releaseReference();
    }
}

TEST(NullDriverMaterialAttributes, TypeFromTextNamesOrDigits)
{
    RecordingNullDriver driver;
    struct Case
    {
        std::optional<std::string> text;  // none: no "Type" attribute
        EMaterialType expected;
    };
    // A renderer's name wins. Other text is read as a number from its leading digits, so "7abc"
    // counts as 7, while a negative number, a word without digits or a missing attribute ends as
    // EMT_SOLID.
    const Case cases[] = {
        {"lightmap_add", EMT_LIGHTMAP_ADD},
        {"trans_alphach", EMT_TRANS_ALPHACH},
        {"7abc", EMT_LIGHTMAP_LIGHT_M2},
        {"-4", EMT_SOLID},
        {"unknown", EMT_SOLID},
        {std::nullopt, EMT_SOLID},
    };
    for (const Case& c : cases) {
        io::CAttributes bag(&driver);
        if (c.text)
            bag.appendString("Type", c.text->c_str());
        SMaterial m;
        // No case expects this type, so an EMT_SOLID result must have been written by the call and
        // cannot be a leftover.
        m.Type = EMT_DETAIL_MAP;
        driver.materialFromAttributes(m, &bag);
        EXPECT_EQ(m.Type, c.expected) << c.text.value_or("(none)");
    }

    // A renderer with an empty name matches a missing "Type".
    driver.registerAndReleaseMaterialRenderer(new IMaterialRenderer());
    io::CAttributes empty(&driver);
    SMaterial m;
    driver.materialFromAttributes(m, &empty);
    // The 26 built-ins come first, so the unnamed renderer has id 26. The same missing "Type" gave
    // EMT_SOLID in the last case above, before that renderer was registered.
    EXPECT_EQ(m.Type, 26);
}

TEST(NullDriverMaterialAttributes, FiltersWithoutLayerNumbersSetAllLayers)
{
    RecordingNullDriver driver;
    io::CAttributes bag(&driver);
    bag.appendBool("BilinearFilter", false);
    // Loses to the key without a number: layer index 1 must still read false below.
    bag.appendBool("BilinearFilter2", true);
    // Numbers in the keys count from 1, so this one reaches Layers[2]. With no unnumbered
    // trilinear key in the bag, the numbered one decides.
    bag.appendBool("TrilinearFilter3", true);
    bag.appendBool("AnisotropicFilter", true);
    bag.appendString("TextureWrap1", "texture_clamp_mirror");
    bag.appendString("TextureWrap2", "no such wrap");
    SMaterial m;
    driver.materialFromAttributes(m, &bag);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_FALSE(m.Layers[i].BilinearFilter) << i;
        EXPECT_EQ(m.Layers[i].TrilinearFilter, i == 2) << i;
        EXPECT_EQ(m.Layers[i].AnisotropicFilter, 1) << i;
    }
    EXPECT_EQ(m.Layers[0].TextureWrap, ETW_MIRROR);
    // An unknown wrap name becomes -1, which is not a clamp mode, and a missing key gives the
    // same. Code that uses the wrap after reading has to expect it.
    EXPECT_EQ(static_cast<s32>(m.Layers[1].TextureWrap), -1);
    EXPECT_EQ(static_cast<s32>(m.Layers[2].TextureWrap), -1);  // missing
    // Missing keys read as the bag's defaults.
    EXPECT_FALSE(m.Lighting);
    EXPECT_EQ(m.ZBuffer, 0);
    EXPECT_EQ(m.layerTexture(0), nullptr);
}

namespace {

// Records the program texts the file forms hand to the text forms.
class ShaderRecordingDriver final : public RecordingNullDriver
{
public:
    using RecordingNullDriver::RecordingNullDriver;
    using CNullDriver::registerAsmShader;
    using CNullDriver::registerHighLevelShader;

    // Grows by two entries per call, vertex program first, and keeps them until the test clears
    // it.
    std::vector<std::string> texts;

    // Overriding one overload hides the base class's others of the same name, so the
    // using-declarations above are needed to keep the file forms callable. The result 40 differs
    // from the 41 of the assembler form and from the failure value -1, which shows which path was
    // taken.
    s32 registerHighLevelShader(const char* vertexProgram, const char*, EVertexShaderType,
                                const char* pixelProgram, const char*, EPixelShaderType, IShaderConstantSetCallBack*,
                                EMaterialType, s32) override
    {
        texts.push_back(vertexProgram ? vertexProgram : "(null)");
        texts.push_back(pixelProgram ? pixelProgram : "(null)");
        return 40;
    }
    s32 registerAsmShader(const char* vertexProgram, const char* pixelProgram, IShaderConstantSetCallBack*,
                          EMaterialType, s32) override
    {
        texts.push_back(vertexProgram ? vertexProgram : "(null)");
        texts.push_back(pixelProgram ? pixelProgram : "(null)");
        return 41;
    }
};

} // namespace

TEST(NullDriverGpuPrograms, TextFormsRefuseWithTheirMessages)
{
    // Nothing hands this to the driver; constructing it is enough to catch the messages, so it has
    // to come before the calls.
    RecordingLogger log;
    RecordingNullDriver driver;
    EXPECT_EQ(driver.registerHighLevelShader("v", "main", EVST_VS_1_1, "p", "main", EPST_PS_1_1, nullptr,
                                             EMT_SOLID, 0),
              -1);
    EXPECT_EQ(driver.registerAsmShader("v", "p", nullptr, EMT_SOLID, 0), -1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"High level shader materials not available in this driver, sorry",
                                                   "Shader materials not implemented yet in this driver, sorry."}));
}

TEST(NullDriverGpuPrograms, FileFormsReadWholeFilesAndReportMissingOnes)
{
    const auto dir = test::scratchFolder();
    test::writeBytes(dir / "v.txt", {'V', 'S', '1'});
    test::writeBytes(dir / "p.txt", {'P', 'S'});
    test::writeBytes(dir / "empty.txt", {});
    const std::string v = (dir / "v.txt").string(), p = (dir / "p.txt").string();
    const std::string empty = (dir / "empty.txt").string(), missing = (dir / "missing.txt").string();

    RecordingLogger log;
    io::IFileSystem* fs = io::createFileSystem();
    ShaderRecordingDriver driver(fs);

    EXPECT_EQ(driver.registerHighLevelShaderFromFiles(v.c_str(), "vs", EVST_VS_2_0, p.c_str(), "ps", EPST_PS_2_0,
                                                      nullptr, EMT_SOLID, 0),
              40);
    // A null path and an empty file both arrive as a null program, and neither counts as an error.
    EXPECT_EQ(driver.registerAsmShaderFromFiles(nullptr, empty.c_str(), nullptr, EMT_SOLID, 0), 41);
    EXPECT_EQ(driver.texts, (std::vector<std::string>{"VS1", "PS", "(null)", "(null)"}));

    // One file object serving both programs gives both the whole text.
    driver.texts.clear();
    // The one object is read four times across the two calls. Each read must start from the
    // beginning of the file, or the later programs would come out empty.
    io::IReadFile* both = fs->createReadFile(v.c_str());
    EXPECT_EQ(driver.registerHighLevelShader(both, "vs", EVST_VS_1_1, both, "ps", EPST_PS_1_1, nullptr, EMT_SOLID, 0),
              40);
    EXPECT_EQ(driver.registerAsmShader(both, both, nullptr, EMT_SOLID, 0), 41);
    EXPECT_EQ(driver.texts, (std::vector<std::string>{"VS1", "VS1", "VS1", "VS1"}));
    both->releaseReference();

    driver.texts.clear();
    EXPECT_EQ(driver.registerHighLevelShaderFromFiles(missing.c_str(), "vs", EVST_VS_1_1, p.c_str(), "ps",
                                                      EPST_PS_1_1, nullptr, EMT_SOLID, 0),
              -1);
    EXPECT_EQ(driver.registerAsmShaderFromFiles(v.c_str(), missing.c_str(), nullptr, EMT_SOLID, 0), -1);
    // A file that cannot be opened stops the call before the text form, even when the other
    // program is readable.
    EXPECT_TRUE(driver.texts.empty());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Could not open vertex shader program file: " + missing,
                                                   "Could not open pixel shader program file: " + missing}));
    EXPECT_EQ(log.levels, std::vector<ELogLevel>(2, ELL_WARNING));
    // Gives up the test's reference while the driver is still alive, which works because the
    // driver holds its own.
    fs->releaseReference();
}
