/*
 * Translates between registry terms and bytes on disk: key paths become file names, and lists of
 * values become file contents and back. The parser reads through a bounds-checked cursor and
 * rejects the whole file at the first fault, so a caller gets a complete list or an empty one.
 * Lowering of ASCII letters is shared by the file names, the parser's duplicate check and the name
 * comparison, and these must stay in agreement for a name to mean one value everywhere.
 */
#include "platform/registry/ulxRegistryKeyFile.h"

#include <cstring>
#include <unordered_set>

namespace ulx {
namespace os {

namespace {

const char keyFileMagic[8] = {'Q', 'B', 'X', 'K', 'E', 'Y', '0', '1'};

// Unlike tolower this does not depend on the locale, so file names and matches stay the same under
// any setting.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

std::string loweredName(const std::string& name)
{
    std::string out(name);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

// A '.' inside a component becomes "%2E", so it cannot be mistaken for the '.' that joins
// components: "a.b" gives "a%2Eb", while "a\b" gives "a.b".
void appendEncoded(std::string& out, char c)
{
    static const char hex[] = "0123456789ABCDEF";
    c = lowerAscii(c);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
        out += c;
        return;
    }
    // char may be signed; without the cast a byte such as 0xC3 could shift to a negative index
    // into hex.
    const auto b = static_cast<unsigned char>(c);
    out += '%';
    out += hex[b >> 4];
    out += hex[b & 0x0F];
}

// Lowest byte first, whatever the machine's order: 258 is written as 02 01 00 00.
void appendU32(std::string& out, u32 value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads from a byte range, refusing anything that runs past its end.
class CByteReader
{
public:
    CByteReader(const unsigned char* bytes, size_t size) : bytes(bytes), remaining(size) {}

    bool readU32(u32& value)
    {
        if (remaining < 4)
            return false;
        // Each byte is widened to u32 first, since shifting a promoted int by 24 could run into
        // its sign bit.
        value = static_cast<u32>(bytes[0]) | (static_cast<u32>(bytes[1]) << 8) |
                (static_cast<u32>(bytes[2]) << 16) | (static_cast<u32>(bytes[3]) << 24);
        skip(4);
        return true;
    }

    bool readBytes(std::string& out, u32 length)
    {
        // Compares with what is left instead of adding to a position, so a huge length cannot
        // overflow the test.
        if (length > remaining)
            return false;
        out.assign(reinterpret_cast<const char*>(bytes), length);
        skip(length);
        return true;
    }

    size_t left() const { return remaining; }

private:
    void skip(size_t n)
    {
        bytes += n;
        remaining -= n;
    }

    const unsigned char* bytes;
    size_t remaining;
};

bool fail(std::vector<SRegistryValue>& values, const char** error, const char* reason)
{
    values.clear();
    if (error)
        *error = reason;
    return false;
}

} // namespace

std::string registryKeyFileName(const char* keyPath)
{
    if (!keyPath)
        return std::string();
    std::string name;
    bool componentOpen = false;
    for (const char* p = keyPath; *p; ++p) {
        if (*p == '\\') {
            componentOpen = false;
            continue;
        }
        // The '.' is added only when a new component gets its first byte, so leading, doubled and
        // trailing backslashes leave no trace: "\a\\b\" gives "a.b".
        if (!componentOpen && !name.empty())
            name += '.';
        componentOpen = true;
        appendEncoded(name, *p);
        if (name.size() > REGISTRY_MAX_FILE_NAME_LENGTH)
            return std::string();
    }
    // '@' in a key path is always written as "%40", so no other key can get this name.
    if (name.empty())
        name = "@root";
    return name + ".key";
}

bool parseRegistryKeyFile(const void* bytes, size_t size, std::vector<SRegistryValue>& values,
                          const char** error)
{
    values.clear();
    if (size > REGISTRY_MAX_KEY_FILE_SIZE)
        return fail(values, error, "file too large");
    // The size test comes first to keep memcmp within the bytes. It also covers the count's 4
    // bytes, so reading the count below cannot fail.
    if (size < sizeof(keyFileMagic) + 4 || std::memcmp(bytes, keyFileMagic, sizeof(keyFileMagic)) != 0)
        return fail(values, error, "not a key file");
    CByteReader reader(static_cast<const unsigned char*>(bytes) + sizeof(keyFileMagic),
                       size - sizeof(keyFileMagic));
    u32 count = 0;
    reader.readU32(count);
    // Every value takes at least its three length and type words.
    if (count > reader.left() / 12)
        return fail(values, error, "value count larger than the file");
    // The check above bounds this allocation: a 48-byte file has 36 bytes after its count, so at
    // most 3 values are reserved.
    values.reserve(count);
    std::unordered_set<std::string> seen;
    for (u32 i = 0; i < count; ++i) {
        SRegistryValue value;
        u32 nameLength = 0;
        u32 type = 0;
        u32 dataLength = 0;
        if (!reader.readU32(nameLength) || nameLength > REGISTRY_MAX_NAME_LENGTH ||
            !reader.readBytes(value.name, nameLength))
            return fail(values, error, "bad value name");
        // Names are asked for as zero-terminated strings, so a name holding a zero could never be
        // matched.
        if (value.name.find('\0') != std::string::npos)
            return fail(values, error, "value name holds a zero byte");
        if (!reader.readU32(type) || (type != ERVT_STRING && type != ERVT_DWORD))
            return fail(values, error, "bad value type");
        value.type = static_cast<ERegistryValueType>(type);
        if (!reader.readU32(dataLength) || (value.type == ERVT_DWORD && dataLength != 4) ||
            !reader.readBytes(value.data, dataLength))
            return fail(values, error, "bad value data");
        // Compared in lower case, as lookups are: with both "Volume" and "volume" in a file, the
        // second could never be reached.
        if (!seen.insert(loweredName(value.name)).second)
            return fail(values, error, "value name given twice");
        values.push_back(std::move(value));
    }
    if (reader.left() != 0)
        return fail(values, error, "bytes after the last value");
    return true;
}

// Writes the fields in the order the parser reads them but checks no limits; keeping names, types,
// dword sizes and the total within them is up to the caller.
std::string serializeRegistryKeyFile(const std::vector<SRegistryValue>& values)
{
    std::string out(keyFileMagic, sizeof(keyFileMagic));
    appendU32(out, static_cast<u32>(values.size()));
    for (const SRegistryValue& value : values) {
        appendU32(out, static_cast<u32>(value.name.size()));
        out += value.name;
        appendU32(out, value.type);
        appendU32(out, static_cast<u32>(value.data.size()));
        out += value.data;
    }
    return out;
}

bool sameRegistryName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

} // namespace os
} // namespace ulx
