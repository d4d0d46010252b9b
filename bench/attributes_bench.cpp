// Attribute bags: fetches by name from a 50-attribute bag against a
// std::unordered_map, and the XML round trip of 10,000 bags against writing
// and reading the same numbers with std::to_chars / std::from_chars.

#include "foundation/io/CAttributes.h"
#include "foundation/io/CXMLWriter.h"
#include "foundation/io/IReadFile.h"
#include "tests/support/InMemoryWriteFile.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <unordered_map>
#include <vector>

using namespace ulx;
using namespace ulx::io;

namespace {

// Times the engine's attribute bag and plain standard-library code on equal input, in pairs. Both
// lookup benchmarks take their keys from attributeNames and ask for them in the same rotation. The
// XML run fills its bags through fillBag, while its counterpart derives the same numbers from the
// bag's index. Names, map and bags are prepared before the timed loops, and results go through
// DoNotOptimize so that the compiler cannot drop the work that made them.
constexpr int bagSize = 50;
constexpr int fetchesPerIteration = 1000;  // 1000 iterations make 10^6 fetches
constexpr int bagCount = 10000;

std::vector<std::string> attributeNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < bagSize; ++i)
        names.push_back("Property" + std::to_string(i));
    return names;
}

void BM_FetchByName_ulx(benchmark::State& state)
{
    const std::vector<std::string> names = attributeNames();
    CAttributes* bag = new CAttributes(nullptr);
    for (int i = 0; i < bagSize; ++i)
        bag->appendInt(names[static_cast<size_t>(i)].c_str(), i);
    // The index wraps at bagSize, so 1,000 fetches ask for each of the 50 names 20 times, and one
    // pass sums 20 * (0 + ... + 49) = 24,500.
    for (auto _ : state) {
        s32 sum = 0;
        for (int i = 0; i < fetchesPerIteration; ++i)
            sum += bag->fetchInt(names[static_cast<size_t>(i % bagSize)].c_str());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * fetchesPerIteration);
    bag->releaseReference();
}
BENCHMARK(BM_FetchByName_ulx)->Iterations(1000);

void BM_FetchByName_unorderedmap(benchmark::State& state)
{
    const std::vector<std::string> names = attributeNames();
    std::unordered_map<std::string, int> bag;
    for (int i = 0; i < bagSize; ++i)
        bag.emplace(names[static_cast<size_t>(i)], i);
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < fetchesPerIteration; ++i) {
            // The bag is asked with a plain text each time, so the map is too.
            const auto found = bag.find(names[static_cast<size_t>(i % bagSize)].c_str());
            // A name that is not found adds 0, so end() is never dereferenced.
            sum += found == bag.end() ? 0 : found->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * fetchesPerIteration);
}
BENCHMARK(BM_FetchByName_unorderedmap)->Iterations(1000);

// A typical node's properties.
void fillBag(IAttributes* bag, int n)
{
    // A quarter of an integer below 10,000 is exact in a float: n = 3 gives 0.75, so Position is
    // (0.75, -0.75, 1.5) and Rotation is (0, 90, 0.75).
    const f32 x = static_cast<f32>(n) * 0.25f;
    bag->appendString("Name", "node");
    bag->appendInt("Id", n);
    bag->appendVector3d("Position", core::vector3df(x, -x, 1.5f));
    bag->appendVector3d("Rotation", core::vector3df(0, 90, x));
    bag->appendVector3d("Scale", core::vector3df(1, 1, 1));
    bag->appendBool("Visible", true);
    bag->appendFloat("Radius", x);
    bag->appendColor("Colour", video::SColor(0xff808080u));
}

void BM_XmlRoundTrip_ulx(benchmark::State& state)
{
    // The bags are filled once and then only written, so building them stays out of the measured
    // time.
    std::vector<CAttributes*> bags;
    for (int i = 0; i < bagCount; ++i) {
        bags.push_back(new CAttributes(nullptr));
        fillBag(bags.back(), i);
    }
    CAttributes* into = new CAttributes(nullptr);
    for (auto _ : state) {
        auto* file = new test::InMemoryWriteFile("bench.xml");
        CXMLWriter* writer = new CXMLWriter(file);
        writer->writeXMLHeader();
        // The root element stays open while the bags write themselves inside it; its closing tag
        // has to follow the last bag.
        writer->writeElement(u"bags", false);
        for (CAttributes* bag : bags)
            bag->writeXml(writer);
        writer->writeClosingTag(u"bags");
        writer->releaseReference();

        // The reader works on the bytes just written, passed as pointer and size, so the file is
        // released last in the iteration, after the reader.
        IReadFile* in = makeMemoryReadFile(file->bytes.data(), static_cast<s32>(file->bytes.size()), "bench.xml",
                                           false);
        IXMLReader* reader = makeXMLReader(in);
        in->releaseReference();
        s32 sum = 0;
        // One readXml call per bag moves the same reader forward through the document. The Ids 0
        // to 9,999 add up to 49,995,000, which fits an s32.
        for (int i = 0; i < bagCount; ++i) {
            into->readXml(reader);
            sum += into->fetchInt("Id");
        }
        benchmark::DoNotOptimize(sum);
        reader->releaseReference();
        file->releaseReference();
    }
    state.SetItemsProcessed(state.iterations() * bagCount);
    into->releaseReference();
    for (CAttributes* bag : bags)
        bag->releaseReference();
}
BENCHMARK(BM_XmlRoundTrip_ulx)->Unit(benchmark::kMillisecond);

// The number work of the same round trip alone: the eleven floats and the
// integer of each bag written as text and read back.
void BM_XmlRoundTrip_tochars(benchmark::State& state)
{
    for (auto _ : state) {
        std::string text;
        // The longest entry, with a four-digit n, takes 109 characters including its spaces, so
        // 128 per bag keeps the string from growing again while it is filled.
        text.reserve(static_cast<size_t>(bagCount) * 128);
        char work[64];
        for (int n = 0; n < bagCount; ++n) {
            const f32 x = static_cast<f32>(n) * 0.25f;
            // Position, Rotation, Scale and Radius in the order fillBag appends them; name, flag
            // and colour have no counterpart here.
            const f32 values[] = {x, -x, 1.5f, 0, 90, x, 1, 1, 1, x};
            auto r = std::to_chars(work, work + sizeof work, n);
            text.append(work, r.ptr);
            text += ' ';
            for (f32 v : values) {
                r = std::to_chars(work, work + sizeof work, static_cast<double>(v), std::chars_format::fixed, 6);
                text.append(work, r.ptr);
                text += ' ';
            }
        }
        const char* p = text.data();
        const char* end = p + text.size();
        double sum = 0;
        // One space follows each number, the last one included, so stepping one past r.ptr lands
        // on the next number and finally exactly on end. The integer is read back as a double like
        // the rest.
        while (p < end) {
            double v = 0;
            const auto r = std::from_chars(p, end, v);
            sum += v;
            p = r.ptr + 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * bagCount);
}
BENCHMARK(BM_XmlRoundTrip_tochars)->Unit(benchmark::kMillisecond);

// One vector's list text written and parsed, against the standard calls.
void BM_NumberText_ulx(benchmark::State& state)
{
    CAttributes* bag = new CAttributes(nullptr);
    bag->appendVector3d("v", core::vector3df(1.25f, -300.5f, 0.001f));
    for (auto _ : state) {
        // Each pass starts from the vector that the previous pass stored.
        const core::stringc text = bag->fetchString("v");
        bag->storeString("v", text.c_str());
        benchmark::DoNotOptimize(bag->fetchVector3d("v"));
    }
    bag->releaseReference();
}
BENCHMARK(BM_NumberText_ulx);

void BM_NumberText_tochars(benchmark::State& state)
{
    f32 values[3] = {1.25f, -300.5f, 0.001f};
    for (auto _ : state) {
        char text[128];
        char* p = text;
        for (f32 v : values) {
            p = std::to_chars(p, text + sizeof text, static_cast<double>(v), std::chars_format::fixed, 6).ptr;
            *p++ = ',';
            *p++ = ' ';
        }
        const char* q = text;
        // The skip of 2 matches the comma and space written after each value, the last included.
        // The parsed values replace the inputs of the next pass.
        for (f32& v : values) {
            q = std::from_chars(q, p, v).ptr + 2;
        }
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(BM_NumberText_tochars);

} // namespace
