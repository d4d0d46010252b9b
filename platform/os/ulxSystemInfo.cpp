/*
 * Reports processor count and speed, memory and the OS version from /proc files and system calls.
 * The /proc queries load the file with readProcFile and hand it to a parser that works on text
 * alone, so the parsers need no file. The parsers walk the lines through forEachField, whose
 * visitor decides when to stop. Speed and memory parsing write their output parameters only on
 * success.
 */
#include "platform/os/ulxSystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>

namespace ulx {
namespace os {

namespace {

// /proc files report size 0 and are read until their end; nothing of
// interest lies this far in, and a runaway file cannot hold us.
constexpr size_t maxProcFileBytes = 4u << 20;

// Reaching the size cap counts as success with the text cut there; a read error gives false,
// though text may hold the part already read.
bool readProcFile(const char* path, std::string& text)
{
    text.clear();
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    char block[4096];
    while (text.size() < maxProcFileBytes) {
        const size_t got = std::fread(block, 1, sizeof(block), file);
        if (got == 0)
            break;
        text.append(block, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Calls visit(key, value) for each "key : value" line until it answers true.
template <typename Visit>
void forEachField(std::string_view text, Visit visit)
{
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline gives npos, and npos + 1 wraps to 0: nothing would be
        // removed and the loop would never end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        if (visit(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1))))
            return;
    }
}

// Leading decimal digits as an unsigned number; false on none or overflow.
bool parseDigits(std::string_view& s, u64& value)
{
    value = 0;
    size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const u64 digit = static_cast<u64>(s[i] - '0');
        // Tests value * 10 + digit against the limit without computing it, since the sum itself
        // would wrap. With value 1844674407370955161 a digit of 5 still fits and a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    s.remove_prefix(i);
    return i > 0;
}

// "<digits> kB" or "<digits>".
bool parseKB(std::string_view value, u64& kb)
{
    if (!parseDigits(value, kb))
        return false;
    // parseDigits has taken the digits off the front, so "512 kB" leaves " kB" here; another unit
    // such as "MB" is refused rather than misread as kB.
    value = trimmed(value);
    return value.empty() || value == "kB";
}

} // namespace

// The first "cpu MHz" line decides alone: the visitor answers true for it even when its value is
// malformed, so later processors are not tried. The value is rounded to the nearest whole number.
bool parseProcessorSpeedMHz(std::string_view cpuinfo, u32& mhz)
{
    bool found = false;
    bool usable = false;
    forEachField(cpuinfo, [&](std::string_view key, std::string_view value) {
        if (key != "cpu MHz")
            return false;
        found = true;
        u64 whole = 0;
        if (!parseDigits(value, whole) || whole > UINT32_MAX)
            return true;
        bool roundUp = false;
        if (!value.empty() && value.front() == '.') {
            value.remove_prefix(1);
            // The first fractional digit settles the rounding: 2399.500 becomes 2400 and 2399.499
            // stays 2399. The other digits are only skipped, so that trailing text can be
            // detected.
            roundUp = !value.empty() && value.front() >= '5' && value.front() <= '9';
            while (!value.empty() && value.front() >= '0' && value.front() <= '9')
                value.remove_prefix(1);
        }
        if (!trimmed(value).empty())
            return true;
        if (roundUp)
            ++whole;
        // Checked again because rounding can pass the range: 4294967295.5 becomes 4294967296,
        // which the 64-bit whole still holds.
        if (whole > UINT32_MAX)
            return true;
        mhz = static_cast<u32>(whole);
        usable = true;
        return true;
    });
    return found && usable;
}

u32 parseProcessorCount(std::string_view cpuinfo)
{
    u32 count = 0;
    forEachField(cpuinfo, [&](std::string_view key, std::string_view) {
        if (key == "processor" && count < UINT32_MAX)
            ++count;
        // Answering false keeps the walk going, as each processor has its own entry.
        return false;
    });
    return count;
}

bool parseMemoryKB(std::string_view meminfo, u64& totalKB, u64& availableKB)
{
    bool haveTotal = false, haveAvailable = false, haveFree = false;
    u64 total = 0, available = 0, free = 0;
    bool malformed = false;
    // A malformed total or available figure stops the walk and fails the parse, even if MemFree is
    // readable. A malformed MemFree only leaves haveFree false, because it matters just as the
    // substitute when MemAvailable is absent.
    forEachField(meminfo, [&](std::string_view key, std::string_view value) {
        if (key == "MemTotal")
            malformed |= !(haveTotal = parseKB(value, total));
        else if (key == "MemAvailable")
            malformed |= !(haveAvailable = parseKB(value, available));
        else if (key == "MemFree")
            haveFree = parseKB(value, free);
        return malformed;
    });
    if (malformed || !haveTotal || !(haveAvailable || haveFree))
        return false;
    totalKB = total;
    availableKB = haveAvailable ? available : free;
    return true;
}

u32 processorCount()
{
    std::string text;
    if (readProcFile("/proc/cpuinfo", text)) {
        const u32 listed = parseProcessorCount(text);
        if (listed > 0)
            return listed;
    }
    // Some architectures list no "processor" entries.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, so callers get at least 1 and can divide by the count.
    if (online < 1)
        return 1;
    return online > static_cast<long>(UINT32_MAX) ? UINT32_MAX : static_cast<u32>(online);
}

bool processorSpeedMHz(u32& mhz)
{
    std::string text;
    return readProcFile("/proc/cpuinfo", text) && parseProcessorSpeedMHz(text, mhz);
}

bool systemMemoryKB(u64& totalKB, u64& availableKB)
{
    std::string text;
    return readProcFile("/proc/meminfo", text) && parseMemoryKB(text, totalKB, availableKB);
}

std::string osVersionText()
{
    struct utsname names;
    if (uname(&names) != 0)
        return std::string();
    std::string text = names.sysname;
    for (const char* part : {names.release, names.version, names.machine}) {
        // Empty parts are skipped so that no doubled or trailing space appears.
        if (*part) {
            text += ' ';
            text += part;
        }
    }
    return text;
}

} // namespace os
} // namespace ulx
