/*
 * Keeps display modes in one sorted array and answers size queries from it. Modes enter through
 * addMode, which drops repeats and restores the order; closestResolution relies on that order to
 * meet the wider modes first when it walks from the end. The desktop's mode is stored apart and
 * takes no part in that search.
 */
#include "foundation/device/CVideoModeList.h"

namespace ulx::video {

namespace {

// Areas of 32-bit sides need 64 bits; their difference still fits.
u64 areaDistance(const core::size2di& bound, const core::size2di& size)
{
    const s64 difference = static_cast<s64>(bound.Width) * bound.Height - static_cast<s64>(size.Width) * size.Height;
    return difference < 0 ? static_cast<u64>(-difference) : static_cast<u64>(difference);
}

} // namespace

CVideoModeList::CVideoModeList() = default;

s32 CVideoModeList::modeCount() const
{
    return static_cast<s32>(Modes.size());
}

void CVideoModeList::addMode(const core::size2di& size, s32 depth)
{
    SVideoMode mode;
    mode.size = size;
    mode.depth = depth;
    // The search needs a sorted array, so the sort after the append must stay: the next call
    // depends on it. Size and depth together decide what is a repeat, so 800x600 can be listed at
    // both 16 and 32 bits.
    if (Modes.searchSorted(mode) != -1)
        return;
    // The count is answered as a signed 32-bit number.
    if (Modes.size() >= static_cast<u32>(INT32_MAX))
        return;
    Modes.append(mode);
    Modes.sort();
}

void CVideoModeList::setDesktopMode(s32 depth, const core::size2di& size)
{
    DesktopDepth = depth;
    DesktopSize = size;
}

core::size2di CVideoModeList::modeResolution(s32 index) const
{
    if (index < 0 || static_cast<u32>(index) >= Modes.size())
        return core::size2di(0, 0);
    return Modes[static_cast<u32>(index)].size;
}

s32 CVideoModeList::modeDepth(s32 index) const
{
    if (index < 0 || static_cast<u32>(index) >= Modes.size())
        return 0;
    return Modes[static_cast<u32>(index)].depth;
}

const core::size2di& CVideoModeList::desktopResolution() const
{
    return DesktopSize;
}

s32 CVideoModeList::desktopDepth() const
{
    return DesktopDepth;
}

core::size2di CVideoModeList::closestResolution(const core::size2di& minimum, const core::size2di& maximum) const
{
    if (Modes.size() < 2)
        return modeResolution(0);

    for (u32 i = Modes.size(); i-- > 0;) {
        const core::size2di& s = Modes[i].size;
        if (s.Width >= minimum.Width && s.Height >= minimum.Height && s.Width <= maximum.Width &&
            s.Height <= maximum.Height)
            return s;
    }

    u32 best = 0;
    u64 bestDistance = UINT64_MAX;
    for (u32 i = 0; i < Modes.size(); ++i) {
        const u64 toMinimum = areaDistance(minimum, Modes[i].size);
        const u64 toMaximum = areaDistance(maximum, Modes[i].size);
        const u64 distance = toMinimum < toMaximum ? toMinimum : toMaximum;
        // On a tie the mode sorted first stays, as only a strictly nearer area replaces it.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return Modes[best].size;
}

} // namespace ulx::video
