// Variables and variable actions: the engine's float parser and a
// variable's text of a float beside libstdc++'s from_chars and to_chars,
// and one run of a 64-action list of set-or-change actions over 1,000
// variables of the player's own store.

#include "foundation/core/parseFloat.h"
#include "player/CKestoVariable.h"
#include "player/CPlayer.h"
#include "player/IQBVariable.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/behaviours/CQBActionSetOrChangeAVariable.h"
#include "tests/support/FakeControlInterface.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <vector>

using namespace ulx;

namespace {

// Compares the engine's conversions between floats and text with the standard ones, and times a
// list of variable actions. floatTexts feeds both parsers and floatValues feeds both formatters,
// so each pair works on identical input made before the timed loop. The action benchmark fills a
// player with variables first and then runs one list over them again and again, so the variables
// keep their values from one run to the next.
std::vector<std::string> floatTexts()
{
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i) {
        char buffer[64];
        // Runs from -685 at i = 0, written "-685.000000", through 0.5 at i = 500 to 684.629 at i =
        // 999.
        const f64 value = (i - 500) * 1.37 + i * 0.001;
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
        // to_chars writes no terminating zero, so the string is built from the range; parseFloat
        // later needs the zero that c_str() supplies.
        texts.emplace_back(buffer, r.ptr);
    }
    return texts;
}

std::vector<f32> floatValues()
{
    // The mix holds whole and fractional values, so both text forms occur: i = 0 gives -685, i =
    // 502 gives 2.74 + 0.25 = 2.99.
    std::vector<f32> values;
    for (int i = 0; i < 1000; ++i)
        values.push_back(static_cast<f32>((i - 500) * 1.37 + (i % 3 ? 0.25 : 0.0)));
    return values;
}

void BM_ParseFloat(benchmark::State& state)
{
    const std::vector<std::string> texts = floatTexts();
    for (auto _ : state)
        for (const std::string& t : texts) {
            f32 value = 0;
            core::parseFloat(t.c_str(), value);
            benchmark::DoNotOptimize(value);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_ParseFloat);

void BM_FromChars(benchmark::State& state)
{
    const std::vector<std::string> texts = floatTexts();
    for (auto _ : state)
        for (const std::string& t : texts) {
            f32 value = 0;
            std::from_chars(t.data(), t.data() + t.size(), value);
            benchmark::DoNotOptimize(value);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_FromChars);

void BM_ValueAsText(benchmark::State& state)
{
    const std::vector<f32> values = floatValues();
    CKestoVariable variable;
    for (auto _ : state)
        for (f32 v : values) {
            // One variable is reused for all values, so the time covers storing the float as well
            // as making its text.
            variable.setFloat(v);
            benchmark::DoNotOptimize(variable.valueAsText());
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_ValueAsText);

// The same texts: the whole part alone when integral, else six decimals.
void BM_ToChars(benchmark::State& state)
{
    const std::vector<f32> values = floatValues();
    char buffer[64];
    for (auto _ : state)
        for (f32 v : values) {
            // The cast cuts towards zero, so equality means there is no fraction: -685 becomes
            // "-685", while 2.99 is cut to 2, differs and becomes "2.990000". The inputs stay far
            // inside the s64 range.
            const f64 whole = static_cast<f64>(static_cast<s64>(v));
            const bool integral = whole == static_cast<f64>(v);
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, integral ? whole : static_cast<f64>(v),
                                         std::chars_format::fixed, integral ? 0 : 6);
            benchmark::DoNotOptimize(r.ptr);
            benchmark::DoNotOptimize(buffer[0]);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_ToChars);

void BM_RunAllSetOrChange(benchmark::State& state)
{
    CPlayer player;
    test::ControlInterfaceInstalled installed(&player);
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "variable" + std::to_string(i);
        IQBVariable* v = player.getVariable(name.c_str(), true);
        v->setInt(i);
        v->releaseReference();
    }
    auto* list = new CQBActionHandler(nullptr, nullptr);
    for (int i = 0; i < 64; ++i) {
        auto* action = new CQBActionSetOrChangeAVariable();
        // 997 shares no factor with 1000, so the 64 actions name 64 different variables: 0, 997,
        // 994 and so on down to 811. The capitals make the lookup ask in another case than the one
        // used at creation.
        action->VariableName = ("VARIABLE" + std::to_string((i * 997) % 1000)).c_str();
        // Cycles through operations 1 to 6; over 64 actions, 1 to 4 come up eleven times and 5 and
        // 6 ten times.
        action->Operation = 1 + i % 6;
        action->Value = "3";
        list->add(action);
        action->releaseReference();
    }
    for (auto _ : state)
        list->runAll(nullptr, nullptr);
    state.SetItemsProcessed(state.iterations() * 64);
    list->releaseReference();
}
BENCHMARK(BM_RunAllSetOrChange);

} // namespace
