// The text and billboard text nodes over a hand-made bitmap font whose
// sprite bank has two pages: one buffer per page, the half-texel UVs, the
// layout across the node's width, the colours, the box, the screen point of
// the text node, and glyphs the bank does not have.

#include "scene/nodes/CBillboardTextSceneNode.h"
#include "scene/nodes/CTextSceneNode.h"

#include "gui/IGUIFontBitmap.h"
#include "gui/IGUISpriteBank.h"
#include "scene/ISceneCollisionManager.h"
#include "video/ITexture.h"

#include "StockNodeTestSupport.h"
#include "support/RecordingLogger.h"

#include <cmath>
#include <map>

namespace ulx::scene::test {
namespace {

// A sprite bank whose lists are public, so that a test can plant broken entries in them. It holds
// a reference to each non-null texture and gives it back in its destructor.
class FakeSpriteBank final : public gui::IGUISpriteBank
{
public:
    ~FakeSpriteBank() override
    {
        for (video::ITexture* t : Textures)
            if (t)
                t->releaseReference();
    }
    core::array<core::recti>& rectangles() override { return Rectangles; }
    core::array<gui::SGUISprite>& sprites() override { return Sprites; }
    u32 textureCount() const override { return static_cast<u32>(Textures.size()); }
    // A page outside the list answers null instead of reading past the end.
    video::ITexture* texture(u32 index) const override { return index < Textures.size() ? Textures[index] : nullptr; }
    void addTexture(video::ITexture* texture) override
    {
        if (texture)
            texture->addReference();
        // A null texture still takes a slot, so later pages keep their numbers.
        Textures.push_back(texture);
    }
    void setTexture(u32, video::ITexture*) override {}
    void drawSprite(u32, const core::position2di&, const core::recti*, video::SColor, u32, u32, bool, bool) override {}

    // A sprite of one frame; answers its number.
    s32 addGlyph(u32 page, const core::recti& rect)
    {
        Rectangles.append(rect);
        gui::SGUISprite sprite;
        // The frame names its page first and then the rectangle just appended. The page is not
        // checked, which lets a test make a glyph on a page that does not exist.
        sprite.frames.append({page, Rectangles.size() - 1});
        Sprites.append(sprite);
        return static_cast<s32>(Sprites.size() - 1);
    }

    core::array<core::recti> Rectangles;
    core::array<gui::SGUISprite> Sprites;
    std::vector<video::ITexture*> Textures;
};

// A font that maps characters to sprites through a table and records its draw calls instead of
// drawing. It owns the bank through the reference that comes with creating it.
class FakeBitmapFont final : public gui::IGUIFontBitmap
{
public:
    struct Draw
    {
        core::stringw text;
        core::recti rect;
        video::SColor colour;
        bool centreHorizontally, centreVertically, clipped;
    };

    FakeBitmapFont() { Bank = new FakeSpriteBank(); }
    ~FakeBitmapFont() override { Bank->releaseReference(); }

    void draw(const wchar* text, const core::recti& rect, video::SColor colour, bool centreHorizontally,
              bool centreVertically, const core::recti* clip) override
    {
        // The clip pointer is reduced to whether there was one, as the rectangle behind it may be
        // gone when the test looks.
        Draws.push_back({text, rect, colour, centreHorizontally, centreVertically, clip != nullptr});
    }
    core::size2du dimension(const wchar*) const override { return {0, 0}; }
    s32 characterAt(const wchar*, s32) const override { return -1; }
    gui::EGUIFontType fontType() const override { return Type; }
    void setCharacterSpacing(s32) override {}
    void setLineSpacing(s32) override {}
    s32 pairSpacing(const wchar* character, const wchar* previous) const override
    {
        // Spacing exists only between two characters. The first one of a text, which has no
        // predecessor, adds nothing.
        return character && previous ? Kerning : 0;
    }
    s32 lineSpacing() const override { return 0; }
    gui::IGUISpriteBank* spriteBank() const override { return Bank; }
    s32 spriteNumber(wchar character) const override
    {
        const auto found = Glyphs.find(character);
        // Characters missing from the table answer -1, the same as a font without that glyph.
        return found == Glyphs.end() ? -1 : found->second;
    }

    FakeSpriteBank* Bank;
    std::map<wchar, s32> Glyphs;
    s32 Kerning = 0;
    gui::EGUIFontType Type = gui::EGFT_BITMAP;
    std::vector<Draw> Draws;
};

// Sets up a font with three glyphs on two pages of different sizes. Glyphs a and c are 10 pixels
// wide on page 0, and b is 30 wide on page 1, so a text such as abc has to switch buffers and come
// back.
class TextSceneNodeTest : public StockNodeTest
{
protected:
    void SetUp() override
    {
        // The base comes first, because the textures below need its driver.
        StockNodeTest::SetUp();
        font = new FakeBitmapFont();
        page0 = driver->addBlankTexture(core::size2du(64, 32), "page0", video::ECF_A8R8G8B8);
        page1 = driver->addBlankTexture(core::size2du(128, 128), "page1", video::ECF_A8R8G8B8);
        font->Bank->addTexture(page0);
        font->Bank->addTexture(page1);
        font->Glyphs[u'a'] = font->Bank->addGlyph(0, core::recti(2, 4, 12, 20));
        font->Glyphs[u'b'] = font->Bank->addGlyph(1, core::recti(0, 0, 30, 16));
        font->Glyphs[u'c'] = font->Bank->addGlyph(0, core::recti(20, 0, 30, 16));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the font's own reference goes while the driver and the scene
        // still exist.
        font->releaseReference();
        StockNodeTest::TearDown();
    }
    CBillboardTextSceneNode* addBillboardText(const wchar* text, const core::size2df& size = {4, 1})
    {
        // The first colour is the top one, blue, and the second the bottom one, red. A node of
        // another type would make the cast null, which is reported here but not stopped, so the
        // caller would still get the null.
        auto* node = dynamic_cast<CBillboardTextSceneNode*>(manager->addBillboardTextNode(
            font, text, nullptr, size, core::vector3df(0, 0, 0), -1, video::SColor(0xff0000ff),
            video::SColor(0xffff0000)));
        EXPECT_NE(nullptr, node);
        return node;
    }
    const CMeshBuffer<video::S3DVertex>* page(const CBillboardTextSceneNode* node, u32 k)
    {
        // An unchecked cast: it relies on the billboard text node using buffers of standard
        // vertices.
        return static_cast<const CMeshBuffer<video::S3DVertex>*>(node->mesh()->meshBuffer(k));
    }
    const video::S3DVertex* quad(const CBillboardTextSceneNode* node, u32 symbol)
    {
        // A symbol's first vertex counts within its own page's buffer, not over the whole text.
        // The result points at four vertices in a row and should be fetched again after the text
        // changes.
        const auto& s = node->symbols()[symbol];
        return &page(node, s.bufferNumber)->Vertices[s.firstVertex];
    }

    FakeBitmapFont* font = nullptr;
    video::ITexture* page0 = nullptr;
    video::ITexture* page1 = nullptr;
};

TEST_F(TextSceneNodeTest, EmptyTextHasNoSymbolsAndDrawsNothing)
{
    CBillboardTextSceneNode* node = addBillboardText(u"");
    EXPECT_TRUE(node->symbols().empty());
    ASSERT_NE(nullptr, node->mesh());
    // The buffers and materials follow the font's pages, not the text, so both are there even when
    // no character uses them.
    EXPECT_EQ(2u, node->materialCount());
    drawFrame();
    EXPECT_TRUE(driver->meshBuffers.empty());
    EXPECT_EQ(ESNT_TEXT, node->typeId());
}

TEST_F(TextSceneNodeTest, CharactersGoIntoTheBufferOfTheirPageDrawnWithItsTexture)
{
    CBillboardTextSceneNode* node = addBillboardText(u"abc");
    ASSERT_EQ(3u, node->symbols().size());
    EXPECT_EQ(0u, node->symbols()[0].bufferNumber);
    EXPECT_EQ(1u, node->symbols()[1].bufferNumber);
    EXPECT_EQ(0u, node->symbols()[2].bufferNumber);
    // The c is the second glyph on page 0, so it starts after the four vertices and six indices of
    // the a. The b between them in the text lies in the other buffer and does not count.
    EXPECT_EQ(4u, node->symbols()[2].firstVertex);
    EXPECT_EQ(6u, node->symbols()[2].firstIndex);
    EXPECT_EQ(8u, page(node, 0)->Vertices.size());
    EXPECT_EQ(12u, page(node, 0)->Indices.size());
    EXPECT_EQ(4u, page(node, 1)->Vertices.size());
    // Two triangles over one quad, 0 2 1 and 0 3 2, moved up by the 4 vertices already in the
    // buffer.
    const u16 expected[6] = {4, 6, 5, 4, 7, 6};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], page(node, 0)->Indices[6 + i]);

    drawFrame();
    ASSERT_EQ(2u, driver->meshBuffers.size());
    // Draws come in page order, not in text order: a and c go out together before b.
    for (u32 k = 0; k < 2; ++k) {
        const auto& draw = driver->meshBuffers[k];
        EXPECT_EQ(node->mesh()->meshBuffer(k), draw.buffer);
        EXPECT_EQ(k == 0 ? page0 : page1, draw.material.layerTexture(0));
        EXPECT_EQ(ESNRP_TRANSPARENT, draw.pass);
        EXPECT_EQ(video::EMT_TRANS_ALPHACH, draw.material.Type);
        EXPECT_FLOAT_EQ(1.0f / 255.0f, draw.material.Param1);
        EXPECT_FALSE(draw.material.BackfaceCulling);
        // The vertices are already in world space, so a node transform here would move the text
        // twice.
        EXPECT_TRUE(draw.world.checkIdentity());
    }
}

TEST_F(TextSceneNodeTest, TextureCoordinatesReachHalfATexelPastTheGlyph)
{
    CBillboardTextSceneNode* node = addBillboardText(u"a");
    const video::S3DVertex* v = quad(node, 0);
    // The glyph covers 2 to 12 across and 4 to 20 down on a 64 by 32 page. Widened by half a texel
    // on all sides, that is 1.5 to 12.5 and 3.5 to 20.5. The order is lower right, upper right,
    // upper left, lower left.
    EXPECT_EQ(core::vector2df(12.5f / 64, 20.5f / 32), v[0].texCoords);
    EXPECT_EQ(core::vector2df(12.5f / 64, 3.5f / 32), v[1].texCoords);
    EXPECT_EQ(core::vector2df(1.5f / 64, 3.5f / 32), v[2].texCoords);
    EXPECT_EQ(core::vector2df(1.5f / 64, 20.5f / 32), v[3].texCoords);
    // Vertex 0 is on the bottom edge and takes the second colour given to the node, while vertex 1
    // is on the top edge and takes the first.
    EXPECT_EQ(video::SColor(0xffff0000), v[0].color);
    EXPECT_EQ(video::SColor(0xff0000ff), v[1].color);
}

TEST_F(TextSceneNodeTest, GlyphsShareTheWidthByTheirPixelWidthsFacingTheCamera)
{
    // Widths 10 and 30 on a strip 4 wide, the camera on -Z looking at +Z.
    CBillboardTextSceneNode* node = addBillboardText(u"ab", {4, 2});
    // Positions are read after a frame, since the quads are turned towards the camera of the
    // scene.
    drawFrame();
    const video::S3DVertex* first = quad(node, 0);
    const video::S3DVertex* second = quad(node, 1);
    // The pixel widths add up to 40 for 4 units, so a takes 1 unit from -2 to -1 and b takes 3
    // units from -1 to 2.
    EXPECT_FLOAT_EQ(-1.0f, first[0].position.X);
    EXPECT_FLOAT_EQ(-2.0f, first[2].position.X);
    EXPECT_FLOAT_EQ(-1.0f, second[2].position.X);
    EXPECT_FLOAT_EQ(2.0f, second[0].position.X);
    // Vertices 1 and 2 make the top edge, as on the billboard node.
    EXPECT_FLOAT_EQ(2.0f, first[2].position.Y - first[3].position.Y);
    EXPECT_FLOAT_EQ(-1.0f, first[0].position.Y);
    // The normal points back along -Z, to where the camera stands.
    EXPECT_EQ(core::vector3df(0, 0, -1), first[0].normal);
    EXPECT_EQ(0.0f, second[1].position.Z);

    // Kerning counts in the length; a character's space after its
    // predecessor is laid out after the character.
    font->Kerning = 10;
    // The quads are looked up afresh below, because the pointers taken before belong to the old
    // text.
    node->setText(u"aa");
    drawFrame();
    EXPECT_FLOAT_EQ(10.0f, node->symbols()[1].kerning);
    EXPECT_FLOAT_EQ(-2.0f, quad(node, 0)[2].position.X);
    // The length is now 10 + 10 + 10 = 30 pixels for 4 units, so a glyph is 4/3 wide. The first
    // ends at -2/3, the second at 2/3, and the last 4/3 of the strip is the kerning.
    EXPECT_FLOAT_EQ(-2.0f / 3.0f, quad(node, 0)[0].position.X);
    EXPECT_FLOAT_EQ(-2.0f / 3.0f, quad(node, 1)[2].position.X);
    EXPECT_FLOAT_EQ(2.0f / 3.0f, quad(node, 1)[0].position.X);
}

TEST_F(TextSceneNodeTest, ColoursOfAllCharacters)
{
    CBillboardTextSceneNode* node = addBillboardText(u"abc");
    const video::SColor white(0xffffffff);
    // Recolouring reaches the vertices at once, without a frame in between, and covers both pages.
    node->setColor(white);
    for (u32 s = 0; s < 3; ++s)
        for (u32 n = 0; n < 4; ++n)
            EXPECT_EQ(white, quad(node, s)[n].color);
    const video::SColor top(0xff112233);
    const video::SColor bottom(0xff445566);
    node->setColors(top, bottom);
    for (u32 s = 0; s < 3; ++s) {
        // Vertices 0 and 3 form the bottom edge and 1 and 2 the top edge, so a mix-up of the order
        // would show as swapped colours.
        EXPECT_EQ(bottom, quad(node, s)[0].color);
        EXPECT_EQ(top, quad(node, s)[1].color);
        EXPECT_EQ(top, quad(node, s)[2].color);
        EXPECT_EQ(bottom, quad(node, s)[3].color);
    }
    video::SColor gotTop, gotBottom;
    // Painting all vertices in one colour leaves the stored top and bottom colours alone, so the
    // getter still answers the pair set before.
    node->setColor(white);
    node->getColors(gotTop, gotBottom);
    EXPECT_EQ(top, gotTop);
    EXPECT_EQ(bottom, gotBottom);
}

TEST_F(TextSceneNodeTest, NodeBoxIsTheQuadsInTheNodesOwnSpace)
{
    CBillboardTextSceneNode* node = addBillboardText(u"ab", {4, 2});
    node->setPosition(core::vector3df(10, 0, 0));
    // Turns on the debug drawing that puts the node's box into the driver's record.
    node->setDebugDataVisible(1);
    drawFrame();
    // The strip reaches from -2 to 2 around a node at 10, so its left edge is at 8 in world space.
    // The box below must stay at -2 to 2, or the node's transform would be applied to it a second
    // time.
    EXPECT_FLOAT_EQ(8.0f, quad(node, 0)[2].position.X);
    const core::aabbox3df& box = node->localBoundingBox();
    EXPECT_FLOAT_EQ(-2.0f, box.Minimum.X);
    EXPECT_FLOAT_EQ(2.0f, box.Maximum.X);
    EXPECT_FLOAT_EQ(-1.0f, box.Minimum.Y);
    ASSERT_EQ(1u, driver->boxes3D.size());
    EXPECT_EQ(video::SColor(0x00d0c398), driver->boxes3D[0].color);
    EXPECT_EQ(core::vector3df(10, 0, 0), driver->boxes3D[0].world.translation());
}

TEST_F(TextSceneNodeTest, TextNodeDrawsOnePixelRectangleAtTheScreenPointAtAnyDistance)
{
    ISceneNode* node = manager->addTextNode(font, u"hello", video::SColor(0xff00ff00), nullptr,
                                            core::vector3df(5, 5, 0), -1);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(ESNT_TEXT, node->typeId());
    for (const f32 z : {0.0f, 500.0f}) {
        node->setPosition(core::vector3df(5, 5, z));
        // Emptied on each pass, so that the count of one below belongs to this frame alone.
        font->Draws.clear();
        drawFrame();
        ASSERT_EQ(1u, font->Draws.size());
        const auto& d = font->Draws[0];
        // Computed after the frame, when the node's world position has taken in the new distance.
        const core::position2di p = manager->collisionManager()->screenPointOf(node->worldPosition(), camera);
        EXPECT_EQ(core::recti(p.X, p.Y, p.X + 1, p.Y + 1), d.rect) << z;
        EXPECT_EQ(core::stringw(u"hello"), d.text);
        EXPECT_EQ(video::SColor(0xff00ff00), d.colour);
        // With both centring flags, a rectangle of one pixel serves as an anchor: the text is
        // spread around the point, whatever its length.
        EXPECT_TRUE(d.centreHorizontally);
        EXPECT_TRUE(d.centreVertically);
        EXPECT_FALSE(d.clipped);
    }
    EXPECT_NE(400, font->Draws[0].rect.UpperLeftCorner.X);
    // Neither kind of text node can be cloned, and both answer null.
    EXPECT_EQ(nullptr, node->clone(nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, addBillboardText(u"ab")->clone(nullptr, nullptr, nullptr));
}

TEST_F(TextSceneNodeTest, FontThatIsNoBitmapFontIsRefusedAndNothingIsDrawn)
{
    // Set before the node is made, since the refusal happens while it is being built.
    font->Type = gui::EGFT_CUSTOM;
    ulx::test::RecordingLogger logger;
    CBillboardTextSceneNode* node = addBillboardText(u"ab");
    EXPECT_TRUE(logger.has("Sorry, CBillboardTextSceneNode does not support this font type", ELL_INFORMATION));
    EXPECT_EQ(nullptr, node->mesh());
    EXPECT_EQ(0u, node->materialCount());
    // A material can still be asked for although the count is 0, so a caller that skips the count
    // does not get a null pointer.
    EXPECT_NE(nullptr, node->material(0));
    EXPECT_TRUE(node->symbols().empty());
    drawFrame();
    EXPECT_TRUE(driver->meshBuffers.empty());
}

// Fonts come from files: glyphs naming what the bank does not have used to
// be read past its lists, and a text of zero-width glyphs divided by zero.
TEST_F(TextSceneNodeTest, GlyphsTheBankDoesNotHaveAreSkipped)
{
    // Each broken glyph fails at a different step on the way from character to sprite, frame, page
    // and rectangle, so each needs its own check in the node.
    FakeSpriteBank* bank = font->Bank;
    font->Glyphs[u'1'] = 99;                                            // no such sprite
    bank->Sprites.append(gui::SGUISprite());                            // a sprite without frames
    font->Glyphs[u'2'] = static_cast<s32>(bank->Sprites.size() - 1);
    font->Glyphs[u'3'] = bank->addGlyph(5, core::recti(0, 0, 4, 4));   // no such page
    font->Glyphs[u'4'] = bank->addGlyph(0, core::recti(0, 0, 4, 4));
    bank->Sprites[static_cast<u32>(font->Glyphs[u'4'])].frames[0].rectIndex = 77; // no such rectangle
    // Not the usual -1, so a test for that one value would let it through to a list index.
    font->Glyphs[u'5'] = -4;

    // Each text pairs one bad character with a good a. Exactly one symbol on page 0 must remain,
    // whether the bad one comes first or last.
    for (const wchar* text : {u"1a", u"2a", u"3a", u"4a", u"5a", u"a?"}) {
        CBillboardTextSceneNode* node = addBillboardText(text);
        ASSERT_EQ(1u, node->symbols().size()) << static_cast<char>(text[0]);
        EXPECT_EQ(0u, node->symbols()[0].bufferNumber);
        EXPECT_EQ(4u, page(node, 0)->Vertices.size());
        node->removeFromParent();
    }

    // The rectangle runs from 7 to 7. With no kerning either, the text is 0 pixels long, and
    // sharing the strip by width would be 0 / 0.
    font->Glyphs[u'z'] = bank->addGlyph(1, core::recti(7, 0, 7, 16));
    CBillboardTextSceneNode* thin = addBillboardText(u"zz");
    drawFrame();
    // A glyph without width is still a valid one: it keeps its symbol and its quad, unlike the
    // broken ones above.
    ASSERT_EQ(2u, thin->symbols().size());
    for (u32 n = 0; n < 4; ++n) {
        const core::vector3df& p = quad(thin, 1)[n].position;
        EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z));
    }
    const core::aabbox3df& box = thin->localBoundingBox();
    EXPECT_TRUE(std::isfinite(box.Minimum.X) && std::isfinite(box.Maximum.X));
}

} // namespace
} // namespace ulx::scene::test
