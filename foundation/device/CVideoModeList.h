#pragma once
// The display-mode list of a device: modes kept sorted ascending by width,
// then height, then depth, each listed once.

#include "foundation/core/ulxArray.h"
#include "foundation/device/IVideoModeList.h"

namespace ulx::video {

class CVideoModeList : public IVideoModeList
{
public:
    CVideoModeList();

    s32 modeCount() const override;
    core::size2di closestResolution(const core::size2di& minimum, const core::size2di& maximum) const override;
    core::size2di modeResolution(s32 index) const override;
    s32 modeDepth(s32 index) const override;
    const core::size2di& desktopResolution() const override;
    s32 desktopDepth() const override;

    // Lists the mode unless an equal one is listed.
    void addMode(const core::size2di& size, s32 depth);
    void setDesktopMode(s32 depth, const core::size2di& size);

private:
    struct SVideoMode
    {
        core::size2di size;
        s32 depth = 0;

        bool operator==(const SVideoMode& other) const { return size == other.size && depth == other.depth; }
        bool operator<(const SVideoMode& other) const
        {
            if (size.Width != other.size.Width)
                return size.Width < other.size.Width;
            if (size.Height != other.size.Height)
                return size.Height < other.size.Height;
            return depth < other.depth;
        }
    };

    core::array<SVideoMode> Modes;
    core::size2di DesktopSize;
    s32 DesktopDepth = 0;
};

} // namespace ulx::video
