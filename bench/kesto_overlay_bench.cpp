// The font layer and the 2D overlay. One description's sheet (codes 32 to
// 1511 of DejaVu Sans at 12 points) rendered through the GDI layer into a
// 1024-pixel sheet, against the floor: FreeType rendering the same glyphs
// of the same file into a plain 8-bit buffer directly. Then a multiline
// overlay of 10 KB of text drawn per frame with its cached layout, with the
// heap allocations of a steady frame (the goal is none).

#include "CountingAllocator.h"
#include "foundation/os/ulxOs.h"
#include "gui/IGUIFont.h"
#include "platform/fonts/ulxFontBackends.h"
#include "platform/fonts/ulxGdiFonts.h"
#include "player/nodes/CKesto2DOverlayNode.h"
#include "scene/CSceneManager.h"
#include "tests/support/GUIEnvironmentDoubles.h"
#include "video/CNullDriver.h"

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::gdi;

namespace {

// Three benchmarks that do not depend on each other. The two sheet runs walk the same codes with
// the same wrapping rule over a 1024 x 512 area, one through GDI calls and one straight from the
// font file that Fontconfig matches, so their glyph counters show whether they did comparable
// work. The overlay run gives the node a font and a GUI environment that do almost nothing, which
// leaves the node's own work to be timed. It draws once before counting, so the first draw's
// allocations stay out of the result.
constexpr s32 heightOf12Points = -16;

// The sheet the font manager renders, without the file and the markers.
u32 renderSheet()
{
    HDC screen = GetDC(nullptr);
    HFONT font = CreateFontA(heightOf12Points, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ oldScreen = SelectObject(screen, font);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP sheet = CreateCompatibleBitmap(screen, 1024, 512);
    HGDIOBJ oldBitmap = SelectObject(memory, sheet);
    // The font is selected into both contexts: the screen one measures each glyph and the memory
    // one draws it, and the cells fit only if both use the same font.
    HGDIOBJ oldFont = SelectObject(memory, font);
    SetTextColor(memory, RGB(255, 255, 255));
    SetBkMode(memory, TRANSPARENT);
    s32 x = 0;
    s32 y = 0;
    u32 placed = 0;
    for (wchar c = 32; c <= 1511; ++c) {
        SIZE size;
        GetTextExtentPoint32W(screen, &c, 1, &size);
        // The extra pixel keeps a gap between cells. A glyph 9 wide still fits at x = 1014 (1014 +
        // 9 + 1 = 1024) but wraps at 1015.
        if (x + size.cx + 1 > 1024) {
            y += size.cy + 1;
            x = 0;
        }
        // A full sheet ends the run early, so the count can be below the 1480 codes. With cells 19
        // high a row takes 20 pixels and 25 rows fit.
        if (y + size.cy + 1 > 512)
            break;
        TextOutW(memory, x, y, &c, 1);
        x += size.cx + 1;
        ++placed;
    }
    // GDI objects must be out of every context before they are deleted, so the old ones go back
    // first.
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    SelectObject(screen, oldScreen);
    DeleteObject(sheet);
    DeleteDC(memory);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    return placed;
}

// Asks Fontconfig for the best match, which may be a file of another family when Tahoma is not
// installed. The path is empty if nothing matched.
std::string fileOfTahoma()
{
    FcInit();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Tahoma"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    std::string path;
    // The string belongs to the matched pattern, so it is copied before that pattern is destroyed.
    if (found && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<const char*>(file);
    if (found)
        FcPatternDestroy(found);
    FcPatternDestroy(pattern);
    return path;
}

} // namespace

static void BM_FontSheet1480Glyphs_layer(benchmark::State& state)
{
    u32 placed = 0;
    for (auto _ : state)
        placed = renderSheet();
    state.counters["glyphs"] = placed;
}
BENCHMARK(BM_FontSheet1480Glyphs_layer)->Unit(benchmark::kMillisecond);

static void BM_FontSheet1480Glyphs_freetype(benchmark::State& state)
{
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    // No face exists on this path, so only the library is released.
    if (FT_New_Face(library, fileOfTahoma().c_str(), 0, &face) != 0) {
        state.SkipWithError("no face for Tahoma");
        FT_Done_FreeType(library);
        return;
    }
    // A width of 0 means the same as the height. 12 points at 96 dpi are 12 * 96 / 72 = 16 pixels,
    // the em height that the layer's -16 asks for.
    FT_Set_Pixel_Sizes(face, 0, 16);
    std::vector<u8> sheet(1024 * 512);
    u32 placed = 0;
    for (auto _ : state) {
        std::fill(sheet.begin(), sheet.end(), 0);
        // FreeType metrics are in 1/64 pixel and the descender is negative: 960 - (-256) = 1216,
        // and 1216 >> 6 gives a 19-pixel cell.
        const s32 cell = static_cast<s32>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
        const s32 ascent = static_cast<s32>(face->size->metrics.ascender >> 6);
        s32 x = 0;
        s32 y = 0;
        placed = 0;
        for (FT_ULong c = 32; c <= 1511; ++c) {
            // A code that fails to load takes no room and is not counted.
            if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot g = face->glyph;
            const s32 advance = static_cast<s32>(g->advance.x >> 6);
            if (x + advance + 1 > 1024) {
                y += cell + 1;
                x = 0;
            }
            if (y + cell + 1 > 512)
                break;
            for (u32 row = 0; row < g->bitmap.rows; ++row)
                for (u32 col = 0; col < g->bitmap.width; ++col) {
                    // The bearings can push a bitmap outside its cell, even to a negative x.
                    // Unchecked, px = -1 would land at the end of the row above.
                    const s32 px = x + g->bitmap_left + static_cast<s32>(col);
                    const s32 py = y + ascent - g->bitmap_top + static_cast<s32>(row);
                    if (px >= 0 && px < 1024 && py >= 0 && py < 512)
                        sheet[static_cast<size_t>(py) * 1024 + px] = g->bitmap.buffer[row * g->bitmap.pitch + col];
                }
            x += advance + 1;
            ++placed;
        }
        benchmark::DoNotOptimize(sheet.data());
    }
    state.counters["glyphs"] = placed;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FontSheet1480Glyphs_freetype)->Unit(benchmark::kMillisecond);

namespace {

// A font of fixed metrics that draws nothing, so the frame is the node's.
class MeasuringFont : public gui::IGUIFont
{
public:
    void draw(const wchar*, const core::recti&, video::SColor, bool, bool, const core::recti*) override { ++Draws; }
    core::size2du dimension(const wchar* text) const override
    {
        // Seven pixels a character, so "overlay " measures 56. A null text measures 0 wide.
        u32 n = 0;
        while (text && text[n])
            ++n;
        return core::size2du(7 * n, 14);
    }
    s32 characterAt(const wchar*, s32) const override { return -1; }
    void setCharacterSpacing(s32) override {}
    void setLineSpacing(s32) override {}
    s32 pairSpacing(const wchar*, const wchar*) const override { return 0; }
    s32 lineSpacing() const override { return 0; }
    u64 Draws = 0;
};

// Keeps a bare pointer to the font and takes no reference, so the font has to outlive it.
class FontOnlyEnvironment : public test::NullGUIEnvironment
{
public:
    explicit FontOnlyEnvironment(gui::IGUIFont* font) : Font(font) {}
    gui::IGUIFont* builtInFont() const override { return Font; }
    gui::IGUIFont* Font;
};

} // namespace

static void BM_MultilineOverlayFrame10KB(benchmark::State& state)
{
    video::IVideoDriver* driver = video::makeNullDriver(nullptr, core::size2du(800, 600));
    auto* manager = new scene::CSceneManager(driver, nullptr, nullptr);
    auto* font = new MeasuringFont();
    auto* environment = new FontOnlyEnvironment(font);
    auto* overlay = new CKesto2DOverlayNode(nullptr, manager->rootNode(), manager, 1, environment, nullptr, {});
    std::string text;
    const char* words[] = {"overlay ", "text ", "of ", "many ", "words\r\n", "laid ", "out "};
    // One round of the seven words is 37 characters. 276 rounds and five more words give exactly
    // 10,240, with 277 line breaks.
    for (u32 i = 0; text.size() < 10240; ++i)
        text += words[i % 7];
    overlay->setText(text.c_str());
    overlay->setDrawText(true);
    overlay->setAlignment(CKesto2DOverlayNode::ALIGN_MULTILINE);
    overlay->setAbsolutePosition(true);
    overlay->setPixelRect(0, 0, 600, 600);
    overlay->draw();
    const long long before = bench::allocations.load();
    long long frames = 0;
    for (auto _ : state) {
        overlay->draw();
        ++frames;
    }
    const long long allocated = bench::allocations.load() - before;
    // With no iterations there is nothing to divide by, and 0 is reported.
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocated) / static_cast<double>(frames) : 0.0;
    state.counters["lines"] = static_cast<double>(overlay->lines().size());
    overlay->releaseReference();
    environment->releaseReference();
    font->releaseReference();
    manager->releaseReference();
    driver->releaseReference();
}
BENCHMARK(BM_MultilineOverlayFrame10KB)->Unit(benchmark::kMicrosecond);

// Supplies main(), which runs the benchmarks that static initialisation has registered in this
// executable.
BENCHMARK_MAIN();
