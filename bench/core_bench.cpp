// Core strings and arrays beside std::string and std::vector.
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Pairs each engine string or array operation with its standard counterpart under the same load.
// Append benchmarks start from an empty container in every iteration, so growth and destruction
// are part of the time. The search and sort pairs take their input from haystack and randomInts,
// which give the same data on each call, and the sorts refill their container while the timer is
// paused.
constexpr int kAppendChars = 1000;
constexpr int kInts = 100000;

std::vector<int> randomInts()
{
    // The fixed seed gives both sorts the same numbers; the cast brings in negative values too.
    std::mt19937 rng(5);
    std::vector<int> v(kInts);
    for (int& x : v)
        x = static_cast<int>(rng());
    return v;
}

std::string haystack()
{
    // The 4,000 leading characters run from a to g and hold no n, so the match lies at index 4,000
    // and a search has to pass all of them.
    std::string s;
    for (int i = 0; i < 4000; ++i)
        s += static_cast<char>('a' + i % 7);
    return s + "needle";
}

// Exact growth means one reallocation per character: this shows its price.
void BM_StringAppendChar_ulx(benchmark::State& state)
{
    for (auto _ : state) {
        ulx::core::stringc s;
        for (int i = 0; i < kAppendChars; ++i)
            s.appendChar('x');
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(BM_StringAppendChar_ulx);

void BM_StringAppendChar_std(benchmark::State& state)
{
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < kAppendChars; ++i)
            s += 'x';
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(BM_StringAppendChar_std);

void BM_StringAppendText_ulx(benchmark::State& state)
{
    for (auto _ : state) {
        ulx::core::stringc s;
        // Each piece has 15 characters, so the string ends at 1,500 after 100 appends.
        for (int i = 0; i < 100; ++i)
            s.appendText("some file name/");
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(BM_StringAppendText_ulx);

void BM_StringAppendText_std(benchmark::State& state)
{
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < 100; ++i)
            s += "some file name/";
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(BM_StringAppendText_std);

void BM_StringFindText_ulx(benchmark::State& state)
{
    const std::string text = haystack();
    // Copied from the standard string once, outside the loop, so the search alone is timed.
    const ulx::core::stringc s(text.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(s.findText("needle", 0));
}
BENCHMARK(BM_StringFindText_ulx);

void BM_StringFindText_std(benchmark::State& state)
{
    const std::string s = haystack();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.find("needle", 0));
}
BENCHMARK(BM_StringFindText_std);

void BM_ArrayAppend_ulx(benchmark::State& state)
{
    for (auto _ : state) {
        ulx::core::array<int> a;
        for (int i = 0; i < kInts; ++i)
            a.append(i);
        benchmark::DoNotOptimize(a.pointer());
    }
}
BENCHMARK(BM_ArrayAppend_ulx);

void BM_ArrayAppend_std(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<int> v;
        for (int i = 0; i < kInts; ++i)
            v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_ArrayAppend_std);

void BM_ArraySort_ulx(benchmark::State& state)
{
    const std::vector<int> data = randomInts();
    for (auto _ : state) {
        state.PauseTiming();
        ulx::core::array<int> a;
        // Room is made before the appends; this happens while the timer is paused.
        a.resizeBuffer(kInts);
        for (int x : data)
            a.append(x);
        state.ResumeTiming();
        a.sort();
        benchmark::DoNotOptimize(a.pointer());
    }
}
BENCHMARK(BM_ArraySort_ulx);

void BM_ArraySort_std(benchmark::State& state)
{
    const std::vector<int> data = randomInts();
    for (auto _ : state) {
        state.PauseTiming();
        // Sorting works in place, so each iteration needs a fresh unsorted copy; from the second
        // one on it would otherwise sort sorted data.
        std::vector<int> v = data;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_ArraySort_std);

} // namespace
