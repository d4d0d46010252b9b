// Fuzz target: the XML reader in both widths over arbitrary bytes. Every node
// is visited and every attribute asked for by index, by name and as numbers.
#include "foundation/io/CXMLReaderImpl.h"

#include <cstdint>
#include <cstring>

namespace {

// Serves a byte range as the reader's input without copying it, so the range must outlive the
// reader. Each instance keeps its own position, starting at 0.
class BytesCallBack : public ulx::io::IFileReadCallBack
{
public:
    BytesCallBack(const uint8_t* d, size_t n) : data(d), size_(static_cast<ulx::s32>(n)) {}
    ulx::s32 read(void* buffer, ulx::s32 sizeToRead) override
    {
        // Hands out no more than what is left: with 10 bytes and position 8, a request for 4
        // copies 2. At the end, or for a negative request, nothing is copied and the result is 0.
        const ulx::s32 n = sizeToRead < size_ - position ? sizeToRead : size_ - position;
        if (n <= 0)
            return 0;
        std::memcpy(buffer, data + position, static_cast<size_t>(n));
        position += n;
        return n;
    }
    ulx::s32 size() override { return size_; }

private:
    const uint8_t* data;
    ulx::s32 size_;
    ulx::s32 position = 0;
};

template <typename char_type>
void walk(const uint8_t* data, size_t size)
{
    ulx::io::CXMLReaderImpl<char_type, ulx::IReferenceCounted> reader(new BytesCallBack(data, size));
    // Being volatile, it keeps the compiler from dropping the reads that feed it.
    volatile size_t sink = 0;
    while (reader.read()) {
        const char_type* name = reader.nodeName();
        for (const char_type* p = name; *p; ++p)
            sink = sink + static_cast<size_t>(*p);
        // The bound is inclusive, so one index past the last attribute is asked too: a null name
        // is skipped there, but the float lookup below still runs for it.
        for (ulx::s32 i = 0; i <= reader.attributeCount(); ++i) {
            const char_type* attr = reader.attributeName(i);
            if (attr) {
                sink = sink + static_cast<size_t>(reader.attributeValueAsInt(attr));
                sink = sink + (reader.attributeValue(attr) != nullptr);
                sink = sink + static_cast<size_t>(*reader.attributeValueSafe(attr));
            }
            sink = sink + static_cast<size_t>(reader.attributeValueAsFloat(i) != 0.f);
        }
        sink = sink + reader.isEmptyElement();
    }
    (void)sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    walk<ulx::wchar>(data, size);
    walk<char>(data, size);
    return 0;
}
