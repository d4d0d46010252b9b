// The image: drawn unscaled from the upper-left corner or stretched, tinted
// and clipped, a dark rectangle without a texture, the environment's two
// add operations and the attribute form.

#include "GUIEnvironmentTestSupport.h"

#include "foundation/io/CAttributes.h"
#include "gui/CGUIImage.h"
#include "video/IImage.h"
#include "video/ITexture.h"

namespace ulx::gui::test {
namespace {

// Draws image elements into a driver that records its calls and compares the recorded rectangles,
// colours and flags with the expected ones. The drawing tests clear the records just before
// draw(), so what is found afterwards comes from that one call. The last two tests draw nothing:
// they read the element's state after addImageAt() and after a trip through an attribute bag.
class GUIImageTest : public GUIEnvironmentTest
{
protected:
    // The driver makes the texture out of an image of the wanted size. Held gives the image up
    // when the helper returns; the texture comes back as a plain pointer that the tests use
    // without releasing it.
    video::ITexture* texture(const char* name, u32 width, u32 height)
    {
        Held<video::IImage> image(Driver->newImage(video::ECF_A8R8G8B8, core::size2du(width, height)));
        return Driver->addTextureFromImage(name, image.get());
    }
};

TEST_F(GUIImageTest, DrawsUnscaledFromTheUpperLeftCornerClippedByItsParent)
{
    ProbeElement* parent = addProbe(1, core::recti(0, 0, 100, 100));
    IGUIImage* image = Env->addImage(core::recti(50, 60, 150, 110), parent, 2, u"pic");
    EXPECT_EQ(image->type(), EGUIET_IMAGE);
    EXPECT_STREQ(image->typeName(), "image");
    EXPECT_EQ(std::u16string(image->text()), u"pic");
    video::ITexture* tex = texture("pic.png", 64, 32);
    image->setImage(tex);
    image->setColor(video::SColor(0x80FFFFFF));

    Driver->clearRecords();
    image->draw();
    ASSERT_EQ(Driver->images.size(), 1u);
    // This refers into the driver's own record, so it has to be read before the next
    // clearRecords().
    const auto& drawn = Driver->images[0];
    EXPECT_EQ(drawn.texture, tex);
    EXPECT_EQ(drawn.position, core::position2di(50, 60));
    // The source is the full 64 x 32 texture although the element is 100 x 50: unscaled drawing
    // takes its size from the texture.
    EXPECT_EQ(drawn.source, core::recti(0, 0, 64, 32));
    // The element ends at (150, 110) and its parent at (100, 100), so the clip is their overlap.
    EXPECT_EQ(drawn.clip, core::recti(50, 60, 100, 100));
    EXPECT_EQ(drawn.color, video::SColor(0x80FFFFFF));
    EXPECT_FALSE(drawn.useAlphaChannel);
    EXPECT_FALSE(drawn.linearFilter);
    EXPECT_TRUE(Driver->scaledImages.empty());

    // Stretched: the whole texture over the rectangle, one colour at each
    // corner.
    image->setScaleImage(true);
    image->setUseAlphaChannel(true);
    Driver->clearRecords();
    image->draw();
    EXPECT_TRUE(Driver->images.empty());
    ASSERT_EQ(Driver->scaledImages.size(), 1u);
    const auto& scaled = Driver->scaledImages[0];
    EXPECT_EQ(scaled.destination, core::recti(50, 60, 150, 110));
    EXPECT_EQ(scaled.source, core::recti(0, 0, 64, 32));
    EXPECT_EQ(scaled.clip, core::recti(50, 60, 100, 100));
    EXPECT_EQ(scaled.colors, std::vector<video::SColor>(4, video::SColor(0x80FFFFFF)));
    EXPECT_TRUE(scaled.useAlphaChannel);
    EXPECT_FALSE(scaled.linearFilter);

    // The image is still in stretched mode, so a draw would show up in scaledImages.
    image->setVisible(false);
    Driver->clearRecords();
    image->draw();
    EXPECT_TRUE(Driver->scaledImages.empty());
}

TEST_F(GUIImageTest, WithoutATextureADarkRectangleAndWithoutASkinNothing)
{
    IGUIImage* image = Env->addImage(core::recti(10, 10, 30, 40));
    Driver->clearRecords();
    image->draw();
    ASSERT_EQ(Driver->rects.size(), 1u);
    EXPECT_EQ(Driver->rects[0].area, core::recti(10, 10, 30, 40));
    EXPECT_EQ(Driver->rects[0].upperLeft, Env->skin()->color(EGSC_3D_DARK_SHADOW));
    EXPECT_EQ(Driver->rects[0].clip, core::recti(10, 10, 30, 40));

    // The rectangle's colour comes from the skin, so without one there is nothing to draw it with.
    Env->setSkin(nullptr);
    Driver->clearRecords();
    image->draw();
    EXPECT_TRUE(Driver->rects.empty());
}

TEST_F(GUIImageTest, AddImageAtTakesTheTexturesSize)
{
    video::ITexture* tex = texture("icon.png", 24, 16);
    IGUIImage* image = Env->addImageAt(tex, core::position2di(5, 7), true, nullptr, 4, u"icon");
    // The corner plus the texture's size: 5 + 24 = 29 and 7 + 16 = 23.
    EXPECT_EQ(image->relativeRect(), core::recti(5, 7, 29, 23));
    EXPECT_TRUE(image->isAlphaChannelUsed());
    EXPECT_FALSE(image->isImageScaled());
    EXPECT_EQ(static_cast<CGUIImage*>(image)->image(), tex);
    EXPECT_EQ(image->id(), 4);
    EXPECT_EQ(std::u16string(image->text()), u"icon");

    IGUIImage* empty = Env->addImageAt(nullptr, core::position2di(5, 7), false);
    // No texture counts as a size of 0 x 0, so both corners fall on the position.
    EXPECT_EQ(empty->relativeRect(), core::recti(5, 7, 5, 7));
    EXPECT_FALSE(empty->isAlphaChannelUsed());
}

TEST_F(GUIImageTest, AttributesRoundTripWithTheTexture)
{
    video::ITexture* tex = texture("wall.png", 8, 8);
    IGUIImage* image = Env->addImage(core::recti(1, 2, 3, 4));
    image->setImage(tex);
    // Setting the texture the image already has must not lose it; the checks below still find it
    // in place.
    image->setImage(tex);
    image->setColor(video::SColor(0xFF102030));
    image->setScaleImage(true);
    image->setUseAlphaChannel(true);
    Held<io::CAttributes> bag(new io::CAttributes(Driver.get()));
    image->writeAttributes(bag.get());
    EXPECT_EQ(bag->fetchTexture("Texture"), tex);

    // The copy starts with another rectangle and no texture set, so the values checked below must
    // come from the bag.
    auto* copy = static_cast<CGUIImage*>(Env->addImage(core::recti(0, 0, 1, 1)));
    copy->readAttributes(bag.get());
    EXPECT_EQ(copy->image(), tex);
    EXPECT_EQ(copy->color(), video::SColor(0xFF102030));
    EXPECT_TRUE(copy->isImageScaled());
    EXPECT_TRUE(copy->isAlphaChannelUsed());
    EXPECT_EQ(copy->relativeRect(), core::recti(1, 2, 3, 4));

    // A null texture lets the old one go.
    copy->setImage(nullptr);
    EXPECT_EQ(copy->image(), nullptr);
}

} // namespace
} // namespace ulx::gui::test
