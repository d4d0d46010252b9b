#pragma once
// The stand-in's call log. Every call is kept as made, with its arguments as
// text; set calls also say whether they changed the value held. Markers cut
// the log around one driver operation. Per-method counters run always; with
// recording off (benchmarks) only they are kept.

#include "foundation/core/ulxTypes.h"

#include <map>
#include <string>
#include <vector>

namespace ulx {
namespace d3d9 {
namespace standin {

struct SCall
{
    std::string method;
    std::string arguments; // "0 1 2.5", numbers in decimal, objects by id
    bool changed = false;  // a set call that changed what was held
    bool isSet = false;

    std::string text() const { return arguments.empty() ? method : method + " " + arguments; }
};

class CCallLog
{
public:
    void record(const char* method, std::string arguments, bool isSet = false, bool changed = false);

    void setRecording(bool on) { recording = on; }
    // While muted nothing is recorded or counted: a face that forwards to
    // another logs its own call once.
    void mute() { ++muted; }
    void unmute() { --muted; }
    bool isRecording() const { return recording; }

    // Every call, as made.
    const std::vector<SCall>& calls() const { return entries; }
    // The texts of the calls from `from` on (a marker) to `to` (a marker, or
    // the end).
    std::vector<std::string> callsText(size_t from = 0, size_t to = SIZE_MAX) const;
    // Only the set calls that changed a value, in the same range.
    std::vector<std::string> changesText(size_t from = 0, size_t to = SIZE_MAX) const;

    // A position to cut at: the calls after it belong to what follows.
    size_t mark() const { return entries.size(); }

    // Calls made of a method (also with recording off).
    u32 count(const std::string& method) const;
    u32 totalCount() const { return total; }

    void clear();

private:
    std::vector<SCall> entries;
    std::map<std::string, u32> counters;
    u32 total = 0;
    bool recording = true;
    u32 muted = 0;
};

} // namespace standin
} // namespace d3d9
} // namespace ulx
