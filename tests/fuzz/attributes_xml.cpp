// Fuzz target: attribute XML read into a bag, every attribute read as every
// exchanged type, the bag written again, and the raw bytes as the text of
// every kind that parses text.
#include "foundation/io/CAttributes.h"
#include "foundation/io/CXMLWriter.h"
#include "foundation/io/IReadFile.h"

#include <cstdint>
#include <string>

using namespace ulx;
using namespace ulx::io;

namespace {

volatile size_t sink = 0;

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
