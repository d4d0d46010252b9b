// The font manager on the real layer: FreeType glyphs of the face
// fontconfig matches for Tahoma (DejaVu Sans), a sheet in a private folder
// of the test's own, read back by the image loaders and by the real GUI
// environment.

#include "player/nodes/CKestoWin32FontManager.h"

#include "foundation/io/IFileSystem.h"
#include "gui/CGUIEnvironment.h"
#include "gui/IGUIFont.h"
#include "platform/fonts/ulxFontBackends.h"
#include "platform/fonts/ulxGdiFonts.h"
#include "support/KestoNodeTestKit.h"
#include "support/ScratchFolder.h"
#include "video/IImage.h"
#include "video/ITexture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ulx;

namespace {

// One cell as the sheet lays it out. The width includes the one-pixel gap to the next cell and the
// height does not, so the lower-right marker lies at x + width - 1, y + height, just outside the
// glyph.
struct SPlaced
{
    wchar character;
    s32 x, y, width, height;
};

// The sheet's layout, measured again through the layer.
std::vector<SPlaced> layoutOf(s32 height, const char* face)
{
    std::vector<SPlaced> placed;
    gdi::HDC screen = gdi::GetDC(nullptr);
    gdi::HFONT font = gdi::CreateFontA(height, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, face);
    // Without a font the screen DC still has to go back. The empty result then fails the caller's
    // check for 1480 cells.
    if (!font) {
        gdi::ReleaseDC(nullptr, screen);
        return placed;
    }
    // The old object is kept because a font must be selected out of its DC before it is deleted.
    gdi::HGDIOBJ old = gdi::SelectObject(screen, font);
    s32 x = 0;
    s32 y = 0;
    for (wchar c = 32; c <= 1511; ++c) {
        gdi::SIZE size;
        gdi::GetTextExtentPoint32W(screen, &c, 1, &size);
        // A cell that ends exactly at 1024 still fits; only one pixel more starts a new row, one
        // gap below the last.
        if (x + size.cx + 1 > 1024) {
            y += size.cy + 1;
            x = 0;
        }
        if (y + size.cy + 1 > 1024)
            break;
        placed.push_back({c, x, y, size.cx + 1, size.cy});
        x += size.cx + 1;
    }
    gdi::SelectObject(screen, old);
    gdi::DeleteObject(font);
    gdi::ReleaseDC(nullptr, screen);
    return placed;
}

TEST(KestoFontManagerOnFreeType, ATwelvePointSheetLoadsAsImageAndAsAFontOfTheEnvironment)
{
    test::KestoNodeWorld world;
    gdi::CPrivateFolderFileSink sink(test::scratchFolder().string());
    gdi::IFontFileSink* previous = gdi::setFontFileSink(&sink);
    // Counted before the manager exists, so that the count after its release shows whether it gave
    // back each handle it took.
    const u32 handles = gdi::liveGdiHandleCount();
    gui::IGUIEnvironment* environment = gui::createGUIEnvironment(world.device->fileSystem(), world.driver, nullptr);
    ASSERT_NE(environment, nullptr);
    auto* manager = new CKestoWin32FontManager(world.driver, environment);

    gui::IGUIFont* font = manager->getFont("#fnt_12;Default;Tahoma;Normal;Normal;False");
    ASSERT_NE(font, nullptr) << "fontconfig found no face for Tahoma";
    EXPECT_GT(font->dimension(u"Score").Width, 0u);
    EXPECT_GT(font->dimension(u"Score").Height, 0u);
    const char* name = "#fnt_12;default;tahoma;normal;normal;false";
    EXPECT_EQ(environment->font(name, false), font);
    video::ITexture* texture = world.driver->findTextureByName(name);
    ASSERT_NE(texture, nullptr) << "the sheet's texture takes the font's name";
    EXPECT_EQ(texture->size().Width, 1024u);
    // Released before the sheet is loaded below, so the file has to outlive the manager.
    manager->releaseReference();
    EXPECT_EQ(gdi::liveGdiHandleCount(), handles);

    video::IImage* sheet = world.driver->loadImage((sink.folder() + "quindlebox_Tahoma_12_f_f.bmp").c_str());
    ASSERT_NE(sheet, nullptr);
    // Twelve points at 96 dots per inch are 12 * 96 / 72 = 16 pixels; the minus sign asks for
    // character height instead of cell height.
    const std::vector<SPlaced> placed = layoutOf(-16, "Tahoma");
    ASSERT_EQ(placed.size(), 1480u);
    const u32 height = sheet->size().Height;
    EXPECT_EQ(sheet->size().Width, 1024u);
    EXPECT_EQ(height & (height - 1), 0u) << "a power of two";
    // The last lower marker is on row y + height, so the sheet needs at least one row more than
    // that.
    EXPECT_GE(height, static_cast<u32>(placed.back().y + placed.back().height + 1));

    const auto rgb = [&](s32 x, s32 y) { return sheet->getPixel(static_cast<u32>(x), static_cast<u32>(y)).color & 0xFFFFFF; };
    u32 upperLeft = 0;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < 1024; ++x)
            upperLeft += rgb(static_cast<s32>(x), static_cast<s32>(y)) == 0xFFFF00u ? 1 : 0;
    // The total rules out stray yellow pixels; the loop below then ties each one to its cell.
    EXPECT_EQ(upperLeft, placed.size());
    for (const SPlaced& p : placed) {
        EXPECT_EQ(rgb(p.x, p.y), 0xFFFF00u) << static_cast<int>(p.character);
        EXPECT_EQ(rgb(p.x + p.width - 1, p.y + p.height), 0xFF0000u) << static_cast<int>(p.character);
    }
    // Glyph 'A' is drawn in grey levels inside its cell.
    const SPlaced& a = placed[u'A' - 32];
    u32 covered = 0;
    bool grey = false;
    // These bounds leave out the marker row and the gap column. Marker red has equal green and
    // blue bytes and would pass the grey test below.
    for (s32 y = a.y + 1; y < a.y + a.height; ++y)
        for (s32 x = a.x; x < a.x + a.width - 1; ++x) {
            const u32 c = rgb(x, y);
            covered += c != 0 ? 1 : 0;
            grey = grey || (c != 0 && c != 0xFFFFFFu && (c & 0xFF) == ((c >> 8) & 0xFF));
        }
    EXPECT_GT(covered, 10u);
    EXPECT_TRUE(grey) << "anti-aliased edges";
    sheet->releaseReference();
    environment->releaseReference();
    // The sink is a local object, so the layer must stop pointing at it before the test returns.
    gdi::setFontFileSink(previous);
}

} // namespace
