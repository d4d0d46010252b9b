/*
 * Pins the byte layout of a registry key file from both sides, writing and reading. The expected
 * bytes are put together by hand with u32le and entry, so a mistake shared by the serializer and
 * the parser cannot hide behind a round trip. After the magic come a value count and then, per
 * value, a length-prefixed name, a type number and length-prefixed data.
 */
#include "platform/registry/ulxRegistryKeyFile.h"

#include <gtest/gtest.h>

using namespace ulx;

namespace {

std::string u32le(u32 v)
{
    // Shifting instead of copying memory fixes the order as low byte first on any host: 0x102
    // becomes 02 01 00 00.
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

std::string entry(const std::string& name, u32 type, const std::string& data)
{
    return u32le(static_cast<u32>(name.size())) + name + u32le(type) + u32le(static_cast<u32>(data.size())) + data;
}

const std::string magic = "QBXKEY01";

TEST(RegistryKeyFile, RoundTrip)
{
    // The empty name, the newline and the zero byte show that lengths, not separators or
    // terminators, delimit the fields.
    const std::vector<os::SRegistryValue> values = {
        {"", os::ERVT_STRING, ""},
        {"a\nb", os::ERVT_STRING, std::string("x\0y", 3)},
        {"n", os::ERVT_DWORD, std::string("\x01\x02\x03\x04", 4)},
    };
    const std::string bytes = os::serializeRegistryKeyFile(values);
    EXPECT_EQ(bytes, magic + u32le(3) + entry("", 1, "") + entry("a\nb", 1, std::string("x\0y", 3)) +
                         entry("n", 4, "\x01\x02\x03\x04"));
    std::vector<os::SRegistryValue> back;
    ASSERT_TRUE(os::parseRegistryKeyFile(bytes.data(), bytes.size(), back));
    ASSERT_EQ(back.size(), 3u);
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(back[i].name, values[i].name);
        EXPECT_EQ(back[i].type, values[i].type);
        EXPECT_EQ(back[i].data, values[i].data);
    }
}

TEST(RegistryKeyFile, MalformedFilesAreRefused)
{
    // Takes 26 bytes: magic 8, count 4, name length 4, name 1, type 4, data length 4, data 1.
    // Dropping the last byte leaves a declared data length of 1 with nothing behind it.
    const std::string good = magic + u32le(1) + entry("n", 1, "v");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"magic only", magic},
        {"wrong magic", "QBXKEY02" + u32le(0)},
        {"truncated entry", good.substr(0, good.size() - 1)},
        {"trailing byte", good + "x"},
        {"count past the end", magic + u32le(2) + entry("n", 1, "v")},
        {"huge count", magic + u32le(0xFFFFFFFFu) + entry("n", 1, "v")},
        {"name past the end", magic + u32le(1) + u32le(1000) + "n" + u32le(1) + u32le(0)},
        {"data past the end", magic + u32le(1) + u32le(1) + "n" + u32le(1) + u32le(0x7FFFFFFF) + "v"},
        {"unknown type", magic + u32le(1) + entry("n", 3, "v")},
        {"dword of 3 bytes", magic + u32le(1) + entry("n", 4, "abc")},
        {"zero in a name", magic + u32le(1) + entry(std::string("a\0b", 3), 1, "v")},
        {"name too long", magic + u32le(1) + entry(std::string(16384, 'n'), 1, "v")},
        {"same name twice", magic + u32le(2) + entry("Name", 1, "a") + entry("nAME", 1, "b")},
    };
    for (const auto& c : cases) {
        // The stale entry proves that a refused parse empties the output.
        std::vector<os::SRegistryValue> values = {{"stale", os::ERVT_STRING, "x"}};
        const char* error = nullptr;
        EXPECT_FALSE(os::parseRegistryKeyFile(c.bytes.data(), c.bytes.size(), values, &error)) << c.what;
        EXPECT_TRUE(values.empty()) << c.what;
        EXPECT_NE(error, nullptr) << c.what;
    }
    std::vector<os::SRegistryValue> values;
    EXPECT_TRUE(os::parseRegistryKeyFile(good.data(), good.size(), values));
    const std::string none = magic + u32le(0);
    EXPECT_TRUE(os::parseRegistryKeyFile(none.data(), none.size(), values));
    EXPECT_TRUE(values.empty());
}

} // namespace
