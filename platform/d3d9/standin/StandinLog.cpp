/*
 * Stores calls and turns ranges of them into text. Positions from mark() are plain indices into
 * the entries, which is what callsText and changesText cut by.
 */
#include "platform/d3d9/standin/StandinLog.h"

#include <algorithm>

namespace ulx {
namespace d3d9 {
namespace standin {

void CCallLog::record(const char* method, std::string arguments, bool isSet, bool changed)
{
    // `muted` is a depth, not a switch: after two mutes, one unmute still leaves the log silent.
    if (muted)
        return;
    ++counters[method];
    ++total;
    if (!recording)
        return;
    SCall call;
    call.method = method;
    call.arguments = std::move(arguments);
    call.isSet = isSet;
    call.changed = changed;
    entries.push_back(std::move(call));
}

std::vector<std::string> CCallLog::callsText(size_t from, size_t to) const
{
    std::vector<std::string> texts;
    // The clamp lets the default SIZE_MAX mean the end, and a start past the end yields an empty
    // list.
    for (size_t i = from; i < std::min(to, entries.size()); ++i)
        texts.push_back(entries[i].text());
    return texts;
}

std::vector<std::string> CCallLog::changesText(size_t from, size_t to) const
{
    std::vector<std::string> texts;
    for (size_t i = from; i < std::min(to, entries.size()); ++i)
        if (entries[i].isSet && entries[i].changed)
            texts.push_back(entries[i].text());
    return texts;
}

u32 CCallLog::count(const std::string& method) const
{
    const auto it = counters.find(method);
    return it == counters.end() ? 0 : it->second;
}

// Earlier marks lose their meaning here, while the recording and mute settings stay as they were.
void CCallLog::clear()
{
    entries.clear();
    counters.clear();
    total = 0;
}

} // namespace standin
} // namespace d3d9
} // namespace ulx
