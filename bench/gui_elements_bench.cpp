// One drawAll of a representative screen through the null driver: a window
// with 20 buttons and labels and a scroll bar, beside a 30-line console of
// 80-character lines. The recording driver counts the driver calls per
// frame. The peer is Dear ImGui building the draw lists of an equivalent
// screen (a window with 20 widgets and a slider, and a child of 30 text
// lines). A second figure: resizing a window that holds 50 word-wrapped
// static texts, which wraps every text again.

#include "gui/CGUIEnvironment.h"
#include "gui/IGUIListBox.h"
#include "gui/IGUIStaticText.h"
#include "gui/IGUIWindow.h"
#include "tests/support/RecordingNullDriver.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>
#include <vector>

using namespace ulx;

namespace {

// Compares a retained GUI with an immediate one on screens of matching layout. Our elements are
// created once in OurScreen and only drawn in the timed loop, while ImGui declares its widgets
// anew in every frame before rendering them to draw lists. Both consoles show this same line, so
// the text load is equal. The resize benchmark builds on OurScreen too, adding a second window
// whose texts follow its width.
constexpr const char* consoleLine =
    "[scene] loaded 'level_02.irr' with 1,284 nodes, 37 textures and 12 sounds (okay)";
static_assert(std::char_traits<char>::length(consoleLine) == 80);

// Returns a temporary, so a c_str() taken from it is good only until the end of the calling
// expression; the callers here use it directly as an argument.
core::stringw wide(const std::string& text)
{
    return core::stringw(text.c_str());
}

struct OurScreen
{
    OurScreen()
    {
        gui::IGUIWindow* window = environment->addWindow(core::recti(20, 20, 420, 520), false, u"Settings");
        for (s32 i = 0; i < 10; ++i) {
            // Rows are 40 apart and 30 high: the last, i = 9, spans 390 to 420 and so ends above
            // the scroll bar's lower edge at 430.
            const s32 y = 30 + i * 40;
            environment->addButton(core::recti(10, y, 110, y + 30), window, i,
                                   wide("Button " + std::to_string(i)).c_str());
            environment->addStaticText(wide("Label number " + std::to_string(i)).c_str(),
                                       core::recti(120, y, 360, y + 30), false, false, window);
        }
        environment->addScrollBar(false, core::recti(370, 30, 390, 430), window);
        // Given no parent, the list box stands beside the window instead of inside it. Its 590 x
        // 740 area at (430, 20) is the one the ImGui console window uses.
        gui::IGUIListBox* console = environment->addListBox(core::recti(430, 20, 1020, 760), nullptr, -1, true);
        for (s32 i = 0; i < 30; ++i)
            console->addItem(wide(consoleLine).c_str());
        // Index 29 is the last of the 30 items, so this has to follow the loop that adds them.
        console->setSelected(29);
    }
    ~OurScreen()
    {
        // The environment was created on the driver, so it is let go first.
        environment->releaseReference();
        driver->releaseReference();
    }
    // Must stay declared above environment, whose initializer reads this pointer; members are
    // initialized in declaration order.
    test::RecordingNullDriver* driver = new test::RecordingNullDriver(nullptr, core::size2du(1024, 768));
    gui::IGUIEnvironment* environment = gui::createGUIEnvironment(nullptr, driver, nullptr);
};

void BM_OurDrawAll(benchmark::State& state)
{
    OurScreen screen;
    u64 calls = 0;
    for (auto _ : state) {
        // Without the clearing, the records would grow with each frame and earlier calls would be
        // counted again in the sum below.
        screen.driver->clearRecords();
        screen.environment->drawAll();
        calls += screen.driver->rects.size() + screen.driver->images.size() + screen.driver->lines2D.size();
    }
    state.counters["driver_calls_per_frame"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OurDrawAll);

// Owns an ImGui context that works with no window or renderer behind it. Display size and frame
// time, normally supplied by a platform backend, are fixed by hand, and a null ini name keeps
// ImGui from reading or writing a settings file.
struct ImGuiContextHolder
{
    ImGuiContextHolder()
    {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1024, 768);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        io.Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        // Called for its side effect: it builds the font atlas, which must exist before the first
        // frame. The returned pixels go unused because nothing is uploaded to a GPU.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~ImGuiContextHolder() { ImGui::DestroyContext(); }
};

void BM_ImGuiScreen(benchmark::State& state)
{
    ImGuiContextHolder context;
    // The label strings are made before the loop, so the frame time holds no string building.
    std::vector<std::string> labels;
    for (s32 i = 0; i < 10; ++i)
        labels.push_back("Label number " + std::to_string(i));
    int slider = 50;
    u64 commands = 0;
    u64 vertices = 0;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        ImGui::SetNextWindowSize(ImVec2(400, 500));
        ImGui::Begin("Settings");
        for (s32 i = 0; i < 10; ++i) {
            // All ten buttons share one label, and ImGui derives widget ids from labels; the
            // pushed index keeps the ids distinct.
            ImGui::PushID(i);
            ImGui::Button("Button");
            ImGui::SameLine();
            ImGui::TextUnformatted(labels[static_cast<size_t>(i)].c_str());
            ImGui::PopID();
        }
        ImGui::VSliderInt("##scroll", ImVec2(20, 200), &slider, 0, 100);
        ImGui::End();
        ImGui::SetNextWindowPos(ImVec2(430, 20));
        ImGui::SetNextWindowSize(ImVec2(590, 740));
        ImGui::Begin("Console");
        ImGui::BeginChild("lines");
        for (s32 i = 0; i < 30; ++i)
            ImGui::TextUnformatted(consoleLine);
        // EndChild and End are due whatever BeginChild and Begin returned, which is why those
        // results can be ignored.
        ImGui::EndChild();
        ImGui::End();
        ImGui::Render();
        // The draw data is valid only after Render and until the next NewFrame, so it is counted
        // here within the frame.
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; ++i)
            commands += static_cast<u64>(data->CmdLists[i]->CmdBuffer.Size);
        vertices += static_cast<u64>(data->TotalVtxCount);
    }
    state.counters["draw_commands_per_frame"] =
        benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kAvgIterations);
    state.counters["vertices_per_frame"] =
        benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ImGuiScreen);

// Times the layout work of a size change; nothing is drawn in the loop. The fifty texts sit in a
// window of their own, on top of the elements OurScreen already holds.
void BM_OurResizeWrappedTexts(benchmark::State& state)
{
    OurScreen screen;
    gui::IGUIWindow* window = screen.environment->addWindow(core::recti(0, 0, 600, 700));
    const std::string sentence = "The quick brown fox jumps over the lazy dog and keeps running far away. ";
    for (s32 i = 0; i < 50; ++i) {
        gui::IGUIStaticText* text = screen.environment->addStaticText(
            wide(sentence + sentence).c_str(), core::recti(10, 30 + i * 12, 590, 40 + i * 12), false, true, window);
        // The left edge stays tied to the window's left and the right edge to its right, so the
        // text width follows the window: 580 at a width of 600, 430 at 450.
        text->setAlignment(gui::EGUIA_UPPERLEFT, gui::EGUIA_LOWERRIGHT, gui::EGUIA_UPPERLEFT, gui::EGUIA_UPPERLEFT);
    }
    s32 width = 600;
    for (auto _ : state) {
        // Alternating between 600 and 450 makes every iteration a real change of width, starting
        // with the shrink to 450.
        width = width == 600 ? 450 : 600;
        window->setDesiredRect(core::recti(0, 0, width, 700));
    }
    // Counts texts, not resizes, so the reported rate is wrapped texts per second.
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_OurResizeWrappedTexts);

} // namespace
