// Measuring and drawing 80-character lines with the built-in bitmap font
// (drawn through the null driver, so the cost is the font's and the sprite
// bank's), beside Dear ImGui measuring and laying out the same lines into a
// draw list with its own built-in font.

#include "foundation/io/IReadFile.h"
#include "gui/BuiltInFontImage.h"
#include "gui/CGUIFont.h"
#include "gui/CGUISpriteBank.h"
#include "tests/support/GUIEnvironmentDoubles.h"
#include "video/CNullDriver.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

using namespace ulx;

namespace {

constexpr const char* lines[] = {
    "The quick brown fox jumps over the lazy dog while 0123456789 counters spin. okay",
    "Settings: width=1024 height=768 bits=32 fullscreen=false vsync=true aa=16 ready.",
    "[scene] loaded 'level_02.irr' with 1,284 nodes, 37 textures and 12 sounds (okay)",
};
static_assert(sizeof(lines) / sizeof(lines[0]) == 3);
static_assert(std::char_traits<char>::length(lines[0]) == 80 && std::char_traits<char>::length(lines[1]) == 80 &&
              std::char_traits<char>::length(lines[2]) == 80);

class FontEnvironment : public test::NullGUIEnvironment
{
public:
    explicit FontEnvironment(video::IVideoDriver* driver) : Driver(driver) {}
    ~FontEnvironment() override
    {
        if (Bank)
            Bank->releaseReference();
    }
    video::IVideoDriver* videoDriver() const override { return Driver; }
    gui::IGUISpriteBank* addEmptySpriteBank(const char*) override
    {
        return Bank ? nullptr : (Bank = new gui::CGUISpriteBank(this));
    }

private:
    video::IVideoDriver* Driver;
    gui::IGUISpriteBank* Bank = nullptr;
};

// The built-in font loaded once, with the lines as wide text.
struct Ours
{
    Ours()
    {
        io::IReadFile* file =
            io::makeMemoryReadFile(const_cast<u8*>(gui::builtInFontImage), gui::builtInFontImageSize, "#DefaultFont", false);
        font->loadImageFile(file);
        file->releaseReference();
        for (const char* line : lines)
            wide.emplace_back(line, line + std::char_traits<char>::length(line));
    }
    video::CNullDriver* driver = new video::CNullDriver(nullptr, core::size2du(1024, 768));
    FontEnvironment environment{driver};
    gui::CGUIFont* font = new gui::CGUIFont(&environment, "#DefaultFont");
    std::vector<std::u16string> wide;
};

Ours& ours()
{
    static Ours* instance = new Ours; // kept to the end of the process
    return *instance;
}

// An ImGui context with its default font built and one frame begun.
struct Theirs
{
    Theirs()
    {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1024, 768);
        io.Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::NewFrame();
    }
};

Theirs& theirs()
{
    static Theirs instance;
    return instance;
}

void BM_OurDimension(benchmark::State& state)
{
    Ours& o = ours();
    u64 width = 0;
    for (auto _ : state)
        for (const std::u16string& line : o.wide)
            width += o.font->dimension(line.c_str()).Width;
    benchmark::DoNotOptimize(width);
    state.SetItemsProcessed(state.iterations() * 3 * 80);
}
BENCHMARK(BM_OurDimension);

void BM_ImGuiCalcTextSize(benchmark::State& state)
{
    theirs();
    float width = 0;
    for (auto _ : state)
        for (const char* line : lines)
            width += ImGui::CalcTextSize(line).x;
    benchmark::DoNotOptimize(width);
    state.SetItemsProcessed(state.iterations() * 3 * 80);
}
BENCHMARK(BM_ImGuiCalcTextSize);

void BM_OurDraw(benchmark::State& state)
{
    Ours& o = ours();
    const core::recti box(0, 0, 1024, 20);
    for (auto _ : state)
        for (const std::u16string& line : o.wide)
            o.font->draw(line.c_str(), box, video::SColor(0xFFFFFFFF), true, true, &box);
    state.SetItemsProcessed(state.iterations() * 3 * 80);
}
BENCHMARK(BM_OurDraw);

void BM_ImGuiAddText(benchmark::State& state)
{
    theirs();
    ImDrawList list(ImGui::GetDrawListSharedData());
    for (auto _ : state) {
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        list.PushTextureID(ImGui::GetIO().Fonts->TexID);
        // Centred as ours is: measured, then laid out.
        for (const char* line : lines) {
            const ImVec2 size = ImGui::CalcTextSize(line);
            list.AddText(ImVec2((1024 - size.x) / 2, (20 - size.y) / 2), 0xFFFFFFFF, line);
        }
        benchmark::DoNotOptimize(list.VtxBuffer.Data);
    }
    state.SetItemsProcessed(state.iterations() * 3 * 80);
}
BENCHMARK(BM_ImGuiAddText);

} // namespace
