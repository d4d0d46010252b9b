#pragma once
// Helpers of the XML tests: in-memory input, fixtures, and a readable dump of
// the node sequence that both reader widths share.

#include "foundation/io/IFileReadCallBack.h"
#include "foundation/io/IUlxXMLReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ulx::test {

class MemoryReadCallBack : public io::IFileReadCallBack
{
public:
    explicit MemoryReadCallBack(std::string bytes) : data(std::move(bytes)) {}
    s32 read(void* buffer, s32 sizeToRead) override
    {
        const s32 n = std::min<s32>(sizeToRead, static_cast<s32>(data.size() - position));
        if (n <= 0)
            return 0;
        std::memcpy(buffer, data.data() + position, static_cast<size_t>(n));
        position += static_cast<size_t>(n);
        return n;
    }
    s32 size() override { return static_cast<s32>(data.size()); }

private:
    std::string data;
    size_t position = 0;
};

inline std::string readFixture(const std::string& relative)
{
    std::ifstream in(std::string(ULX_FIXTURES_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ASCII as it is; other 16-bit units as \uXXXX and other bytes as \xXX.
inline std::string show(const char16_t* s)
{
    std::string out;
    for (; s && *s; ++s) {
        if (*s < 0x80) {
            out += static_cast<char>(*s);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(*s));
            out += buf;
        }
    }
    return out;
}

inline std::string show(const char* s)
{
    std::string out;
    for (; s && *s; ++s) {
        const unsigned char c = static_cast<unsigned char>(*s);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// One line per node: "E name a=v ... (empty)", "/ name", "T text",
// "C comment", "D cdata", "O".
template <typename char_type, typename super_class>
std::vector<std::string> dumpNodes(io::IUlxXMLReader<char_type, super_class>& reader)
{
    std::vector<std::string> nodes;
    while (reader.read()) {
        std::string line;
        switch (reader.nodeType()) {
        case io::EXNK_ELEMENT:
            line = "E " + show(reader.nodeName());
            for (s32 i = 0; i < reader.attributeCount(); ++i)
                line += " " + show(reader.attributeName(i)) + "=" + show(reader.attributeValue(i));
            if (reader.isEmptyElement())
                line += " (empty)";
            break;
        case io::EXNK_ELEMENT_END:
            line = "/ " + show(reader.nodeName());
            break;
        case io::EXNK_TEXT:
            line = "T " + show(reader.nodeData());
            break;
        case io::EXNK_COMMENT:
            line = "C " + show(reader.nodeData());
            break;
        case io::EXNK_CDATA:
            line = "D " + show(reader.nodeData());
            break;
        case io::EXNK_OTHER:
            line = "O";
            break;
        default:
            line = "?";
            break;
        }
        nodes.push_back(line);
        if (nodes.size() > 1000000)
            break; // a reader that never ends fails the test instead of hanging
    }
    return nodes;
}

} // namespace ulx::test
