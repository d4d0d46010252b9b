// XML reading: every element with its attributes visited, ours (both widths)
// against libxml2's text reader and pugixml on the same bytes in memory. Two
// inputs: a large real file from /usr/share (skipped when none is installed)
// and a generated scene-like file of 100,000 elements.
#include "foundation/io/CXMLReaderImpl.h"

#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>
#include <pugixml.hpp>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using namespace ulx;

namespace {

// Serves a string to the XML reader as if it were a file, so disk access stays out of the timing.
// Each instance starts at position 0 and can't be rewound, which is why the loop below makes a new
// one for every pass.
class MemoryCallBack : public io::IFileReadCallBack
{
public:
    explicit MemoryCallBack(const std::string& d) : data(d) {}
    // Hands out at most what is left and moves the position by that amount. With 10 bytes in all
    // and the position at 8, a request for 4 copies 2 and returns 2, and the next request returns
    // 0.
    s32 read(void* buffer, s32 n) override
    {
        const s32 left = static_cast<s32>(data.size()) - position;
        if (n > left)
            n = left;
        // Covers the end of the data as well as a zero or negative request, before the count is
        // cast to an unsigned size.
        if (n <= 0)
            return 0;
        std::memcpy(buffer, data.data() + position, static_cast<size_t>(n));
        position += n;
        return n;
    }
    s32 size() override { return static_cast<s32>(data.size()); }

private:
    // A reference, not a copy: the string must outlive the call-back. The inputs used here are
    // function-local statics, which last for the whole run.
    const std::string& data;
    s32 position = 0;
};

// Loads the first candidate with more than 100,000 bytes and keeps it for later calls. A file that
// is missing reads as an empty string and fails the same size test, so the search just moves on.
// An empty result makes the benchmarks skip.
const std::string& realFile()
{
    static const std::string bytes = [] {
        for (const char* path : {"/usr/share/mime/packages/freedesktop.org.xml", "/usr/share/X11/xkb/rules/xorg.xml",
                                 "/usr/share/xml/iso-codes/iso_639_3.xml"}) {
            std::ifstream in(path, std::ios::binary);
            std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (s.size() > 100000)
                return s;
        }
        return std::string();
    }();
    return bytes;
}

// The shape of a scene file: nodes with attribute lists of typed values.
const std::string& sceneFile()
{
    static const std::string bytes = [] {
        std::string s = "<?xml version=\"1.0\"?>\n<ulx_scene>\n";
        // Each pass writes five elements: node, attributes, string, int and vector3d. 20,000
        // passes make 100,000, and the root element adds one more to the count.
        for (int i = 0; i < 20000; ++i) {
            const std::string n = std::to_string(i);
            s += "\t<node type=\"mesh\">\n\t\t<attributes>\n";
            s += "\t\t\t<string name=\"Name\" value=\"node" + n + "\" />\n";
            s += "\t\t\t<int name=\"Id\" value=\"" + n + "\" />\n";
            // For i = 3 the value is "3.500000, 0.000000, -3.250000", so the text lengths vary
            // with the index as they would in real data.
            s += "\t\t\t<vector3d name=\"Position\" value=\"" + n + ".500000, 0.000000, -" + n + ".250000\" />\n";
            s += "\t\t</attributes>\n\t</node>\n";
        }
        return s + "</ulx_scene>\n";
    }();
    return bytes;
}

// Works for both character widths, which strlen does not. It walks the whole string, so every
// character handed out by the reader is touched, as strlen does for the peers.
template <typename char_type>
size_t length(const char_type* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

template <typename char_type>
void readUlx(benchmark::State& state, const std::string& bytes)
{
    if (bytes.empty()) {
        state.SkipWithError("no large XML file installed under /usr/share");
        return;
    }
    size_t elements = 0;
    for (auto _ : state) {
        // The reader is built inside the timed loop, so whatever it does to load and convert its
        // input is part of the result. The peers likewise set up their parser in every iteration.
        io::CXMLReaderImpl<char_type, IReferenceCounted> reader(new MemoryCallBack(bytes));
        size_t sum = 0;
        while (reader.read()) {
            // Closing tags, text and comments are passed over. All three parsers filter in this
            // way, so they sum the same kind of strings.
            if (reader.nodeType() != io::EXNK_ELEMENT)
                continue;
            ++elements;
            sum += length(reader.nodeName());
            for (s32 i = 0; i < reader.attributeCount(); ++i)
                sum += length(reader.attributeName(i)) + length(reader.attributeValue(i));
        }
        // The sum exists only to make the strings matter. Without this use the compiler could drop
        // the work that produces it.
        benchmark::DoNotOptimize(sum);
    }
    // Counts the bytes of the source text, for the wide reader too, so the throughput figures of
    // all variants can be compared directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    // The counter has been running over all iterations, so it is divided back to elements per
    // pass. The inner test avoids a division by zero when no iteration ran.
    state.counters["elements"] = static_cast<double>(elements / (state.iterations() ? state.iterations() : 1));
}

void readLibxml2(benchmark::State& state, const std::string& bytes)
{
    if (bytes.empty()) {
        state.SkipWithError("no large XML file installed under /usr/share");
        return;
    }
    for (auto _ : state) {
        // The options forbid network access while parsing and suppress error reports, which would
        // otherwise disturb the timing.
        xmlTextReaderPtr reader = xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), "bench.xml",
                                                     nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR);
        size_t sum = 0;
        // The call returns 1 while there is a node, 0 at the end and -1 on a parse error, so a
        // broken document ends the loop as well.
        while (xmlTextReaderRead(reader) == 1) {
            if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT)
                continue;
            sum += std::strlen(reinterpret_cast<const char*>(xmlTextReaderConstName(reader)));
            // The first call steps from the element to its first attribute, and later ones go on
            // from there. The name and value calls return strings owned by the reader, so there is
            // nothing to free for each one.
            while (xmlTextReaderMoveToNextAttribute(reader) == 1)
                sum += std::strlen(reinterpret_cast<const char*>(xmlTextReaderConstName(reader))) +
                       std::strlen(reinterpret_cast<const char*>(xmlTextReaderConstValue(reader)));
        }
        xmlFreeTextReader(reader);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Goes depth first through the children of the given node and adds up their name and attribute
// lengths. The node itself is not counted, which suits the document root, as it has no name. The
// recursion goes as deep as the elements are nested.
size_t visit(const pugi::xml_node& node)
{
    size_t sum = 0;
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        sum += std::strlen(child.name());
        for (pugi::xml_attribute a : child.attributes())
            sum += std::strlen(a.name()) + std::strlen(a.value());
        sum += visit(child);
    }
    return sum;
}

void readPugixml(benchmark::State& state, const std::string& bytes)
{
    if (bytes.empty()) {
        state.SkipWithError("no large XML file installed under /usr/share");
        return;
    }
    for (auto _ : state) {
        // Declared inside the loop so that building and freeing the tree are both timed. Unlike
        // the two readers, this parser holds the complete document before the first element is
        // visited.
        pugi::xml_document doc;
        // This form of loading parses a private copy and leaves the input unchanged, so every
        // iteration sees the same bytes.
        doc.load_buffer(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(visit(doc));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_XMLReadRealFile_ulx(benchmark::State& state) { readUlx<char>(state, realFile()); }
void BM_XMLReadRealFile_libxml2(benchmark::State& state) { readLibxml2(state, realFile()); }
void BM_XMLReadRealFile_pugixml(benchmark::State& state) { readPugixml(state, realFile()); }
// The input bytes are the same as in the narrow run; only the character type of the strings handed
// out changes.
void BM_XMLReadRealFileWide_ulx(benchmark::State& state) { readUlx<wchar>(state, realFile()); }
// The peers have no wide mode here and repeat their narrow run, so that each wide result has its
// comparison next to it.
void BM_XMLReadRealFileWide_libxml2(benchmark::State& state) { readLibxml2(state, realFile()); }
void BM_XMLReadRealFileWide_pugixml(benchmark::State& state) { readPugixml(state, realFile()); }
// The generated input is never empty, so this group runs even on a machine where the real-file
// group is skipped.
void BM_XMLReadScene_ulx(benchmark::State& state) { readUlx<char>(state, sceneFile()); }
void BM_XMLReadScene_libxml2(benchmark::State& state) { readLibxml2(state, sceneFile()); }
void BM_XMLReadScene_pugixml(benchmark::State& state) { readPugixml(state, sceneFile()); }
void BM_XMLReadSceneWide_ulx(benchmark::State& state) { readUlx<wchar>(state, sceneFile()); }
void BM_XMLReadSceneWide_libxml2(benchmark::State& state) { readLibxml2(state, sceneFile()); }
void BM_XMLReadSceneWide_pugixml(benchmark::State& state) { readPugixml(state, sceneFile()); }

} // namespace

// Registration order is also the running order, so each of our results is followed directly by its
// two peers.
BENCHMARK(BM_XMLReadRealFile_ulx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLReadRealFile_libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLReadRealFile_pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLReadRealFileWide_ulx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLReadRealFileWide_libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLReadRealFileWide_pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLReadScene_ulx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLReadScene_libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLReadScene_pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLReadSceneWide_ulx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLReadSceneWide_libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLReadSceneWide_pugixml)->Unit(benchmark::kMillisecond);
