// Fuzz target: attribute XML read into a bag, every attribute read as every
// exchanged type, the bag written again, and the raw bytes as the text of
// every kind that parses text.
#include "foundation/io/CAttributes.h"
#include "foundation/io/CXMLWriter.h"
#include "foundation/io/IReadFile.h"
#include "tests/support/InMemoryWriteFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace ulx;
using namespace ulx::io;

namespace {

volatile size_t sink = 0;

// Equal texts; floats and number lists may differ in the last bits of a
// value, since the engine's fast float parser accumulates long integer parts
// in float arithmetic and does not round every long text exactly.
bool sameText(EAttributeKind kind, const core::stringc& a, const core::stringc& b)
{
    if (a == b)
        return true;
    if (kind != EAK_FLOAT && (kind < EAK_COLORF || kind > EAK_LINE3D))
        return false;
    const char* p = a.c_str();
    const char* q = b.c_str();
    while (*p || *q) {
        char* pe = nullptr;
        char* qe = nullptr;
        const double x = std::strtod(p, &pe);
        const double y = std::strtod(q, &qe);
        if (pe == p || qe == q)
            return false;
        if (std::fabs(x - y) > 1e-6 * std::fmax(std::fabs(x), std::fabs(y)))
            return false;
        p = *pe ? pe + 1 : pe;
        q = *qe ? qe + 1 : qe;
    }
    return true;
}

// Narrow storage holds the surrogate in its three-byte form ED A0..BF xx.
bool hasSurrogate(const core::stringc& text)
{
    for (u32 i = 0; i + 1 < text.length(); ++i)
        if (static_cast<u8>(text[i]) == 0xed && (static_cast<u8>(text[i + 1]) & 0xe0) == 0xa0)
            return true;
    return false;
}

// What was read, written again and read back, is the same bag.
void checkRoundTrip(CAttributes* bag)
{
    auto* out = new test::InMemoryWriteFile("again.xml");
    CXMLWriter* writer = new CXMLWriter(out);
    bag->writeXml(writer, true);
    writer->releaseReference();
    IReadFile* in = makeMemoryReadFile(out->bytes.data(), static_cast<s32>(out->bytes.size()), "again.xml", false);
    IXMLReader* reader = makeXMLReader(in);
    in->releaseReference();
    CAttributes* again = new CAttributes(nullptr);
    again->readXml(reader);
    reader->releaseReference();
    if (again->count() != bag->count())
        std::abort();
    for (u32 i = 0; i < bag->count(); ++i) {
        const s32 k = static_cast<s32>(i);
        if (again->kindIdAt(k) != bag->kindIdAt(k) || !(core::stringc(again->nameAt(k)) == bag->nameAt(k)))
            std::abort();
        // Text holding a surrogate that is not part of a pair is not UTF-16;
        // its UTF-8 form ends there and so may its round trip.
        if (bag->kindIdAt(k) == EAK_STRING && hasSurrogate(bag->fetchStringAt(k)))
            continue;
        if (!sameText(bag->kindIdAt(k), bag->fetchStringAt(k), again->fetchStringAt(k)))
            std::abort();
    }
    again->releaseReference();
    out->releaseReference();
}

void touch(const void* p, size_t n)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        sink = sink + b[i];
}

void readEverything(IAttributes* bag)
{
    for (u32 i = 0; i < bag->count(); ++i) {
        const s32 k = static_cast<s32>(i);
        sink = sink + static_cast<size_t>(bag->fetchIntAt(k));
        touch(bag->fetchStringAt(k).c_str(), 1);
        touch(bag->fetchWideStringAt(k).c_str(), 2);
        sink = sink + bag->fetchStringArrayAt(k).size();
        sink = sink + bag->fetchBoolAt(k);
        sink = sink + bag->fetchColorAt(k).color;
        const core::matrix4 m = bag->fetchMatrixAt(k);
        touch(m.M, sizeof m.M);
        const core::quaternion q = bag->fetchQuaternionAt(k);
        touch(&q, sizeof q);
        const core::recti r = bag->fetchRectAt(k);
        touch(&r, sizeof r);
        const core::plane3df p = bag->fetchPlaneAt(k);
        touch(&p, sizeof p);
        const f32 f = bag->fetchFloatAt(k);
        touch(&f, sizeof f);
        u8 bytes[8];
        bag->fetchBinaryAt(k, bytes, sizeof bytes);
        const char* text = bag->fetchEnumAt(k);
        if (text)
            touch(text, 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    IReadFile* file = makeMemoryReadFile(data, static_cast<s32>(size), "fuzz.xml", false);
    IXMLReader* reader = makeXMLReader(file);
    file->releaseReference();
    CAttributes* bag = new CAttributes(nullptr);
    if (reader) {
        bag->readXml(reader);
        reader->releaseReference();
    }
    readEverything(bag);
    checkRoundTrip(bag);
    CXMLWriter* writer = new CXMLWriter(nullptr);
    bag->writeXml(writer, true);
    writer->releaseReference();

    // The bytes as text for every kind that reads text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    CAttributes* kinds = new CAttributes(nullptr);
    kinds->appendInt("i", 0);
    kinds->appendFloat("f", 0);
    kinds->appendBool("b", false);
    kinds->appendString("s", "");
    kinds->appendWideString("w", u"");
    kinds->appendColor("c", 0u);
    kinds->appendColorf("cf", video::SColorf());
    kinds->appendMatrix("m", core::matrix4());
    kinds->appendPosition2d("p", core::position2di());
    kinds->appendRect("r", core::recti());
    kinds->appendUserPointer("u", nullptr);
    const char* literals[] = {"a", "b", nullptr};
    kinds->appendEnum("e", "", literals);
    for (u32 i = 0; i < kinds->count(); ++i)
        kinds->storeStringAt(static_cast<s32>(i), text.c_str());
    readEverything(kinds);
    kinds->releaseReference();
    bag->releaseReference();
    return 0;
}
