// Colour, vertex, material and light records.

#include "video/EMaterialTypes.h"
#include "video/S3DVertex.h"
#include "video/SColor.h"
#include "video/SLight.h"
#include "video/SMaterial.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace ulx;
using namespace ulx::video;

namespace {

// A texture that only counts: enough for the layers' reference rules.
class CountedTexture : public ITexture
{
public:
    // The counter is optional and belongs to the test, so it must outlive the texture. A new
    // texture starts with one reference, owned by whoever created it.
    explicit CountedTexture(const char* name, int* destroyed = nullptr) : ITexture(name), destroyed(destroyed) {}
    ~CountedTexture() override
    {
        // Counting in the destructor lets a test see the moment the last reference goes. Textures
        // made without a counter skip this.
        if (destroyed)
            ++*destroyed;
    }
    // There are no pixels behind this texture, so a caller must not write through the result.
    void* lock(bool) override { return nullptr; }
    void unlock() override {}
    // The size is returned by reference, so it has to be a member and not a temporary.
    const core::size2du& requestedSize() const override { return noSize; }
    const core::size2du& size() const override { return noSize; }
    EDriverType driverType() const override { return EDT_NULL; }
    EColorFormat format() const override { return ECF_A8R8G8B8; }
    u32 pitch() const override { return 0; }

private:
    core::size2du noSize;
    int* destroyed;
};

} // namespace

TEST(ColorfTest, ToColorTruncatesAndWrapsWithoutClamping)
{
    // Each channel is multiplied by 255, cut to an integer and masked to 8 bits. For example 0.5
    // gives 127.5, then 127 or 0x7f; 1.5 gives 382, and 382 & 255 is 126 or 0x7e; -0.5 gives -127,
    // which masks to 129 or 0x81.
    struct Case {
        SColorf in;
        u32 expected;
    } cases[] = {
        {{1.0f, 1.0f, 1.0f, 1.0f}, 0xffffffff},
        {{0.5f, 0.5f, 0.5f, 1.0f}, 0xff7f7f7f},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0x00000000},
        {{1.5f, 0.0f, 0.0f, 1.0f}, 0xff7e0000},   // 382 & 255
        {{-0.5f, 0.0f, 0.0f, 1.0f}, 0xff810000},  // -127 & 255
        {{0.0f, 0.0f, 1.0f, 1.5f}, 0x7e0000ff},   // alpha wraps too
        {{0.0f, 0.0f, 0.0f, -0.5f}, 0x81000000},
        {{0.999f, 0.0f, 0.0f, 1.0f}, 0xfffe0000}, // 254.745 truncates
        {{1e20f, 0.0f, 0.0f, 1.0f}, 0xff000000},  // beyond int: no undefined cast
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.in.toColor().color, c.expected) << c.in.r << " " << c.in.g << " " << c.in.b << " " << c.in.a;
}

TEST(ColorfTest, FromColorUsesTheFloatReciprocalOf255AndRoundTrips)
{
    const SColorf f(SColor(0x80ff4001));
    // The comparison is exact on purpose. Multiplying by the rounded reciprocal and dividing by
    // 255 can differ in the last bit, so replacing one by the other may break this check.
    EXPECT_EQ(f.a, 128.0f * (1.0f / 255.0f));
    EXPECT_EQ(f.r, 1.0f);
    EXPECT_EQ(f.g, 64.0f * 0.003921569f);
    EXPECT_EQ(f.b, 1.0f / 255.0f);
    // Every 8-bit value survives the trip through floats.
    for (u32 v = 0; v < 256; ++v) {
        // The channels run through different values: alpha and green go up, red goes down, and
        // blue steps by 7. As 7 is odd, blue also takes all 256 values. Since toColor truncates, a
        // product even slightly below v would come back as v - 1.
        const SColor c(v, 255 - v, v, (v * 7) & 255);
        EXPECT_EQ(SColorf(c).toColor().color, c.color) << v;
    }
}

TEST(ColorTest, ChannelsAndInterpolation)
{
    SColor c(0x11223344);
    EXPECT_EQ(c.alpha(), 0x11u);
    EXPECT_EQ(c.red(), 0x22u);
    EXPECT_EQ(c.green(), 0x33u);
    EXPECT_EQ(c.blue(), 0x44u);
    c.setRed(0x1ff); // masked to 8 bits
    // Only the red byte changes; the bits of 0x1ff above the eighth must not spill into alpha.
    EXPECT_EQ(c.color, 0x11ff3344u);
    EXPECT_EQ(SColor(1, 2, 3, 4).color, 0x01020304u);

    const SColor white(0xffffffff), black(0x00000000);
    // The factor is the weight of the object the method is called on: 1 returns white itself and 0
    // returns the argument.
    EXPECT_EQ(white.getInterpolated(black, 1.0f).color, 0xffffffffu);
    EXPECT_EQ(white.getInterpolated(black, 0.0f).color, 0x00000000u);
    EXPECT_EQ(white.getInterpolated(black, 0.5f).color, 0x7f7f7f7fu); // 127.5 truncated
    EXPECT_EQ(white.getInterpolated(black, 2.0f).color, 0xffffffffu); // clamped
    EXPECT_EQ(white.getInterpolated(black, -1.0f).color, 0x00000000u);
    // A NaN fails every ordered comparison, so a clamp written with plain tests could let it
    // through to the integer conversion. It has to count as weight 0, whichever sign it carries.
    EXPECT_EQ(white.getInterpolated(black, std::numeric_limits<f32>::quiet_NaN()).color, 0x00000000u);
    EXPECT_EQ(white.getInterpolated(black, -std::numeric_limits<f32>::quiet_NaN()).color, 0x00000000u);

    const SColorf a(1.0f, 0.0f, 0.5f, 1.0f), b(0.0f, 1.0f, 0.5f, 0.0f);
    // Here a weighs 0.25 and b 0.75, so red is 1 * 0.25 + 0 * 0.75 = 0.25 and green is 0.75.
    const SColorf m = a.getInterpolated(b, 0.25f);
    EXPECT_FLOAT_EQ(m.r, 0.25f);
    EXPECT_FLOAT_EQ(m.g, 0.75f);
    EXPECT_FLOAT_EQ(m.b, 0.5f);
    EXPECT_FLOAT_EQ(m.a, 0.25f);
    // The float version clamps its weight too: 5 counts as 1 and returns a unchanged.
    EXPECT_FLOAT_EQ(a.getInterpolated(b, 5.0f).r, 1.0f);
}

TEST(VertexTest, LayoutsShareTheirFirst36Bytes)
{
    // Sizes and offsets are static_asserts in the header; this checks that a
    // derived vertex seen as S3DVertex reads the same bytes.
    S3DVertexTangents t(core::vector3df(1, 2, 3), core::vector3df(0, 1, 0), SColor(0xff102030),
                        core::vector2df(0.25f, 0.75f), core::vector3df(1, 0, 0), core::vector3df(0, 0, 1));
    S3DVertex plain;
    // Copying raw bytes avoids any conversion from derived to base, so the comparison rests on the
    // memory layout alone.
    std::memcpy(static_cast<void*>(&plain), static_cast<const void*>(&t), sizeof(S3DVertex));
    EXPECT_EQ(plain, static_cast<const S3DVertex&>(t));
    // Fifteen floats are 60 bytes, the whole tangent vertex: position at 0, normal at 3, colour at
    // 6, texture coordinates at 7, tangent at 9 and binormal at 12. Slot 6 holds colour bits and
    // is not read as a number.
    float raw[15];
    std::memcpy(raw, static_cast<const void*>(&t), sizeof(raw));
    EXPECT_EQ(raw[0], 1.0f);
    EXPECT_EQ(raw[4], 1.0f); // normal.Y
    EXPECT_EQ(raw[7], 0.25f);
    EXPECT_EQ(raw[9], 1.0f);  // tangent.X
    EXPECT_EQ(raw[14], 1.0f); // binormal.Z
    // The sizes follow from the shared 36 bytes: a second pair of coordinates adds 8 and makes 44,
    // and two more vectors add 24 and make 60.
    EXPECT_EQ(vertexPitchOf(EVT_STANDARD), 36u);
    EXPECT_EQ(vertexPitchOf(EVT_2TCOORDS), 44u);
    EXPECT_EQ(vertexPitchOf(EVT_TANGENTS), 60u);
}

TEST(VertexTest, EqualityToleratesOneMillionthButNotColourChanges)
{
    const S3DVertex a(0, 0, 0, 0, 1, 0, SColor(0xffffffff), 0.5f, 0.5f);
    S3DVertex b = a;
    // Both shifts are half of the tolerance, so two fields being slightly off at once still
    // compares equal.
    b.position.X += 5e-7f;
    b.texCoords.Y += 5e-7f;
    EXPECT_EQ(a, b);
    // Ten times the tolerance on a single coordinate is enough to make the vertices differ.
    b.position.X = 1e-5f;
    EXPECT_NE(a, b);
    // Starts again from an exact copy, so that the colour is the only difference in the next
    // check.
    b = a;
    // Alpha goes from 0xff to 0xfe. Colours are compared exactly, with no tolerance even for one
    // step.
    b.color = SColor(0xfeffffff);
    EXPECT_NE(a, b);

    // Both start from the same plain vertex, so the second coordinates are the only thing that can
    // tell them apart. The derived comparison must look beyond the shared part.
    S3DVertex2TCoords c(a), d(a);
    d.texCoords2.X = 1.0f;
    EXPECT_NE(c, d);
}

TEST(MaterialTest, DefaultsAndNameTables)
{
    const SMaterial m;
    EXPECT_EQ(m.Type, EMT_SOLID);
    EXPECT_EQ(m.Ambient.color, 0xffffffffu);
    EXPECT_EQ(m.Diffuse.color, 0xffffffffu);
    EXPECT_EQ(m.Emissive.color, 0u);
    EXPECT_EQ(m.Specular.color, 0xffffffffu);
    EXPECT_EQ(m.Shininess, 0.0f);
    EXPECT_EQ(m.StrokeWidth, 1.0f);
    EXPECT_EQ(m.ZBuffer, 1);
    EXPECT_TRUE(m.GouraudShading && m.Lighting && m.ZWriteEnable && m.BackfaceCulling);
    EXPECT_FALSE(m.Wireframe || m.DrawAsPoints || m.FrontfaceCulling || m.FogEnable || m.NormalizeNormals);
    for (const SMaterialLayer& l : m.Layers) {
        EXPECT_EQ(l.Texture, nullptr);
        EXPECT_EQ(l.TextureWrap, ETW_REPEAT);
        EXPECT_TRUE(l.BilinearFilter);
        EXPECT_FALSE(l.TrilinearFilter);
        EXPECT_EQ(l.AnisotropicFilter, 0);
        EXPECT_EQ(l.UVTransform, nullptr);
    }
    // The ten flag bytes sit together, in order, from Wireframe to ZBuffer.
    EXPECT_EQ(reinterpret_cast<const char*>(&m.ZBuffer) - reinterpret_cast<const char*>(&m.Wireframe), 9);

    // The tables are indexed by the enum value, so a new enumerator needs its name inserted at the
    // same place.
    EXPECT_STREQ(materialTypeNames[EMT_SOLID], "solid");
    EXPECT_STREQ(materialTypeNames[EMT_TRANS_ALPHACH], "trans_alphach");
    EXPECT_STREQ(materialTypeNames[EMT_PARALLAXMAP_SOLID], "parallaxmap_solid");
    EXPECT_STREQ(materialTypeNames[EMT_VERTEX_ALPHA_TWO_TEXTURE_BLEND], "vertex_alpha_two_texture_blend");
    // A null entry follows the last name, so a loop over the table can stop without knowing its
    // length.
    EXPECT_EQ(materialTypeNames[builtInMaterialTypeCount], nullptr);
    EXPECT_STREQ(textureWrapNames[ETW_CLAMP_TO_EDGE], "texture_clamp_clamp_to_edge");
    EXPECT_STREQ(textureWrapNames[ETW_MIRROR], "texture_clamp_mirror");
    EXPECT_EQ(textureWrapNames[5], nullptr);
    EXPECT_STREQ(lightTypeNames[ELT_DIRECTIONAL], "Directional");
}

TEST(MaterialTest, LayerTexturesAreCountedThroughEveryCopy)
{
    int destroyed = 0;
    // The test keeps the first reference to each texture throughout, so the counts below are one
    // more than the number of layers holding it.
    auto* t1 = new CountedTexture("One", &destroyed);
    auto* t2 = new CountedTexture("Two", &destroyed);
    EXPECT_STREQ(t1->name().c_str(), "one"); // names are lower-cased
    {
        // The scope ends m, copy and other together, and the counts checked after it show what
        // their destructors gave back.
        SMaterial m;
        m.setLayerTexture(0, t1);
        EXPECT_EQ(t1->getReferenceCount(), 2);
        m.setLayerTexture(0, t1); // the same pointer again: no change
        EXPECT_EQ(t1->getReferenceCount(), 2);
        // Layers run from 0 to 3. An index beyond them is ignored and must not take a reference,
        // since no layer would ever give it back.
        m.setLayerTexture(4, t2); // no such layer
        m.setLayerTexture(100, t2);
        EXPECT_EQ(t2->getReferenceCount(), 1);
        m.setLayerTexture(3, t2);
        EXPECT_EQ(m.layerTexture(3), t2);
        EXPECT_EQ(m.layerTexture(4), nullptr);

        SMaterial copy(m); // copy construction references
        EXPECT_EQ(t1->getReferenceCount(), 3);
        EXPECT_EQ(t2->getReferenceCount(), 3);

        SMaterial other;
        other.setLayerTexture(0, t2);
        EXPECT_EQ(t2->getReferenceCount(), 4);
        // The counts follow from that: t1 goes from 3 to 4, and t2 loses one and gains one,
        // staying at 4.
        other = m; // t2 leaves layer 0, t1 comes in; t2 arrives in layer 3
        EXPECT_EQ(t1->getReferenceCount(), 4);
        EXPECT_EQ(t2->getReferenceCount(), 4);

        // Releasing the old texture before referencing the new one would be dangerous here,
        // because in self-assignment both are the same object.
        other = other; // self-assignment changes nothing
        other.assign(other);
        EXPECT_EQ(t1->getReferenceCount(), 4);
        EXPECT_EQ(t2->getReferenceCount(), 4);

        // Setting null empties the layer and gives back its reference, taking t1 from 4 to 3.
        m.setLayerTexture(0, nullptr);
        EXPECT_EQ(t1->getReferenceCount(), 3);
    }
    // Every material released its layers.
    EXPECT_EQ(t1->getReferenceCount(), 1);
    // t2 was still in layer 3 of m, copy and other, so their destruction takes it from 4 to 1.
    EXPECT_EQ(t2->getReferenceCount(), 1);
    t1->releaseReference();
    // The test's own reference was the last one, so releasing it destroys the texture at once.
    EXPECT_EQ(destroyed, 1);
    t2->releaseReference();
    EXPECT_EQ(destroyed, 2);
}

TEST(MaterialTest, LayerAssignmentCopiesOrDropsTheTransform)
{
    core::CMatrix4<f32> scale;
    scale.M[0] = 2.0f;
    // Writing to M directly does not update this flag, so it has to be cleared by hand.
    // Comparisons believe it, and a flag left set would make the scaling count as identity.
    scale.knownIdentity = false;

    SMaterialLayer a, b;
    a.setTextureMatrix(scale);
    a.TextureWrap = ETW_MIRROR;
    a.AnisotropicFilter = 8;
    b = a; // b had none: gets a block of its own
    ASSERT_NE(b.UVTransform, nullptr);
    // Each layer must own its block. With a shared one, a change to a would show in b, and both
    // layers would free the same memory.
    EXPECT_NE(b.UVTransform, a.UVTransform);
    EXPECT_EQ(b.UVTransform->M[0], 2.0f);
    EXPECT_FALSE(b.UVTransform->knownIdentity);
    EXPECT_EQ(b.TextureWrap, ETW_MIRROR);
    EXPECT_EQ(b.AnisotropicFilter, 8);

    a.UVTransform->M[5] = 3.0f;
    // Remembers the address so the next check can tell reuse of the block from a new allocation
    // holding the same values.
    core::CMatrix4<f32>* kept = b.UVTransform;
    b = a; // both have one: copied into the existing block
    EXPECT_EQ(b.UVTransform, kept);
    EXPECT_EQ(b.UVTransform->M[5], 3.0f);

    SMaterialLayer none;
    b = none; // the source has none: freed
    EXPECT_EQ(b.UVTransform, nullptr);
    EXPECT_EQ(b.textureMatrix().M[0], 1.0f); // reads as the identity

    // Copy construction has no earlier block to reuse, so it must allocate one and still carry
    // over the changed element.
    SMaterialLayer copied(a);
    ASSERT_NE(copied.UVTransform, nullptr);
    EXPECT_EQ(copied.UVTransform->M[5], 3.0f);
}

TEST(MaterialTest, InequalityFollowsEveryFieldButLooseTransforms)
{
    CountedTexture texture("t");
    texture.addReference(); // lives on the stack; the layers must never free it

    // The functions are plain pointers, so the lambdas cannot capture the texture and receive it
    // as an argument. A new field in the material needs a row here, or its comparison goes
    // untested.
    struct Change {
        const char* what;
        void (*apply)(SMaterial&, ITexture*);
    } changes[] = {
        {"type", [](SMaterial& m, ITexture*) { m.Type = EMT_LIGHTMAP; }},
        {"ambient", [](SMaterial& m, ITexture*) { m.Ambient = 0xfffffffe; }},
        {"diffuse", [](SMaterial& m, ITexture*) { m.Diffuse = 0; }},
        {"emissive", [](SMaterial& m, ITexture*) { m.Emissive = 1; }},
        {"specular", [](SMaterial& m, ITexture*) { m.Specular = 0; }},
        {"shininess", [](SMaterial& m, ITexture*) { m.Shininess = 1e-30f; }},
        {"param1", [](SMaterial& m, ITexture*) { m.Param1 = 0.035f; }},
        {"param2", [](SMaterial& m, ITexture*) { m.Param2 = -1.0f; }},
        {"stroke", [](SMaterial& m, ITexture*) { m.StrokeWidth = 2.0f; }},
        {"wireframe", [](SMaterial& m, ITexture*) { m.Wireframe = true; }},
        {"points", [](SMaterial& m, ITexture*) { m.DrawAsPoints = true; }},
        {"gouraud", [](SMaterial& m, ITexture*) { m.GouraudShading = false; }},
        {"lighting", [](SMaterial& m, ITexture*) { m.Lighting = false; }},
        {"zwrite", [](SMaterial& m, ITexture*) { m.ZWriteEnable = false; }},
        {"backface", [](SMaterial& m, ITexture*) { m.BackfaceCulling = false; }},
        {"frontface", [](SMaterial& m, ITexture*) { m.FrontfaceCulling = true; }},
        {"fog", [](SMaterial& m, ITexture*) { m.FogEnable = true; }},
        {"normalize", [](SMaterial& m, ITexture*) { m.NormalizeNormals = true; }},
        {"zbuffer", [](SMaterial& m, ITexture*) { m.ZBuffer = 2; }},
        {"texture", [](SMaterial& m, ITexture* t) { m.setLayerTexture(2, t); }},
        {"wrap", [](SMaterial& m, ITexture*) { m.Layers[3].TextureWrap = ETW_CLAMP; }},
        {"bilinear", [](SMaterial& m, ITexture*) { m.Layers[1].BilinearFilter = false; }},
        {"trilinear", [](SMaterial& m, ITexture*) { m.Layers[0].TrilinearFilter = true; }},
        {"anisotropic", [](SMaterial& m, ITexture*) { m.Layers[0].AnisotropicFilter = 16; }},
    };
    const SMaterial base;
    for (const Change& c : changes) {
        // Every change is applied to a new default material, so exactly one field differs from
        // base. Even a shininess of 1e-30 must count, which rules out a tolerance.
        SMaterial m;
        c.apply(m, &texture);
        EXPECT_TRUE(m != base) << c.what;
        // The comparison is made both ways round, since it has to give the same answer from either
        // side.
        EXPECT_TRUE(base != m) << c.what;
        SMaterial copy = m;
        EXPECT_FALSE(copy != m) << c.what; // assignment copies that field
    }

    // Transforms: one side without counts as equal; identity blocks equal;
    // different non-identity blocks differ.
    SMaterial withIdentity, without;
    // Layer 0 has a block on one side and none on the other.
    withIdentity.Layers[0].setTextureMatrix(core::CMatrix4<f32>());
    EXPECT_FALSE(withIdentity != without);
    SMaterial s1, s2;
    // The two matrices differ only in element 12, and both flags are cleared so that the elements
    // are really compared.
    core::CMatrix4<f32> m1, m2;
    m1.M[12] = 0.5f;
    m1.knownIdentity = false;
    m2.M[12] = 0.25f;
    m2.knownIdentity = false;
    s1.Layers[1].setTextureMatrix(m1);
    s2.Layers[1].setTextureMatrix(m2);
    EXPECT_TRUE(s1 != s2);
    // A missing transform equals even one that is not the identity. Equality therefore does not
    // carry over: s1 equals without, and yet s1 and s2 differ, although the only thing between
    // them is a transform.
    EXPECT_FALSE(s1 != without);
    s2.Layers[1].setTextureMatrix(m1);
    EXPECT_FALSE(s1 != s2); // equal elements in different blocks
    // Both flagged identity: equal whatever the elements say.
    s1.Layers[1].UVTransform->knownIdentity = true;
    s2.Layers[1].UVTransform->knownIdentity = true;
    // With 7 in element 0 this is no identity any more, but the flag is trusted and the elements
    // are not looked at.
    s2.Layers[1].UVTransform->M[0] = 7.0f;
    EXPECT_FALSE(s1 != s2);
}

TEST(MaterialTest, SetFlagReachesTheRightFields)
{
    SMaterial m;
    // Turning the wrap flag on selects clamping, and turning it off selects repeating, in all the
    // layers at once.
    m.setFlag(EMF_TEXTURE_WRAP, true);
    for (const SMaterialLayer& l : m.Layers)
        EXPECT_EQ(l.TextureWrap, ETW_CLAMP);
    m.setFlag(EMF_TEXTURE_WRAP, false);
    for (const SMaterialLayer& l : m.Layers)
        EXPECT_EQ(l.TextureWrap, ETW_REPEAT);

    // Bilinear filtering is on by default and the other two are off, so each call moves its field
    // away from the default and a call without effect would be noticed.
    m.setFlag(EMF_BILINEAR_FILTER, false);
    m.setFlag(EMF_TRILINEAR_FILTER, true);
    m.setFlag(EMF_ANISOTROPIC_FILTER, true);
    for (const SMaterialLayer& l : m.Layers) {
        EXPECT_FALSE(l.BilinearFilter);
        EXPECT_TRUE(l.TrilinearFilter);
        // Only a value other than zero is required; the test does not fix the level that the flag
        // selects.
        EXPECT_NE(l.AnisotropicFilter, 0);
    }

    struct Flag {
        EMaterialFlag flag;
        // A pointer to the member lets one loop write any of these fields directly, without going
        // through setFlag.
        bool SMaterial::*field;
    } flags[] = {
        {EMF_WIREFRAME, &SMaterial::Wireframe},
        {EMF_DRAW_AS_POINTS, &SMaterial::DrawAsPoints},
        {EMF_GOURAUD_SHADING, &SMaterial::GouraudShading},
        {EMF_LIGHTING, &SMaterial::Lighting},
        {EMF_ZWRITE_ENABLE, &SMaterial::ZWriteEnable},
        {EMF_BACKFACE_CULLING, &SMaterial::BackfaceCulling},
        {EMF_FRONTFACE_CULLING, &SMaterial::FrontfaceCulling},
        {EMF_FOG_ENABLE, &SMaterial::FogEnable},
        {EMF_NORMALIZE_NORMALS, &SMaterial::NormalizeNormals},
    };
    for (const Flag& f : flags) {
        // Both values are tried because one of them equals the default and would pass even if
        // setFlag did nothing.
        for (bool value : {true, false}) {
            SMaterial n;
            SMaterial expected;
            n.setFlag(f.flag, value);
            expected.*f.field = value;
            // Comparing whole materials catches a flag that reaches the wrong field as well as one
            // that also changes a neighbour.
            EXPECT_FALSE(n != expected) << f.flag << " " << value;
        }
    }
    SMaterial z;
    // ZBuffer is a number with the default 1, not a bool, so it cannot join the table above; false
    // stores 0.
    z.setFlag(EMF_ZBUFFER, false);
    EXPECT_EQ(z.ZBuffer, 0);

    SMaterial untouched;
    // These values lie just outside the known flags on either side and must leave every field
    // alone.
    untouched.setFlag(static_cast<EMaterialFlag>(14), true);
    untouched.setFlag(static_cast<EMaterialFlag>(-1), false);
    EXPECT_FALSE(untouched != SMaterial());
}

TEST(LightTest, DefaultsAndCopies)
{
    SLight l;
    // The ambient colour is black but opaque: its alpha is 1, not 0.
    EXPECT_EQ(l.AmbientColor.toColor().color, 0xff000000u);
    EXPECT_EQ(l.DiffuseColor.toColor().color, 0xffffffffu);
    EXPECT_EQ(l.SpecularColor.toColor().color, 0xffffffffu);
    EXPECT_EQ(l.Attenuation, core::vector3df(1, 0, 0));
    EXPECT_EQ(l.OuterCone, 45.0f);
    EXPECT_EQ(l.InnerCone, 0.0f);
    EXPECT_EQ(l.Falloff, 2.0f);
    EXPECT_EQ(l.Direction, core::vector3df(0, 0, 1));
    EXPECT_EQ(l.Radius, 100.0f);
    EXPECT_EQ(l.LightType, ELT_POINT);
    EXPECT_TRUE(l.CastShadows);

    // The three fields set here all differ from the defaults checked above, so each of them shows
    // whether it was copied.
    SLight other;
    other.Radius = 5.0f;
    other.LightType = ELT_SPOT;
    other.CastShadows = false;
    // Assign returns the object itself and not a copy, so calls can be chained.
    EXPECT_EQ(&l.assign(other), &l);
    EXPECT_EQ(l.Radius, 5.0f);
    EXPECT_EQ(l.LightType, ELT_SPOT);
    EXPECT_FALSE(l.CastShadows);
}
