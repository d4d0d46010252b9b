#pragma once
// The display modes the screen offers and the desktop's own mode, as the
// device lists them. Sizes are in pixels, depths in bits per pixel. The
// list is part of its device and lives as long as the device: it is not
// reference counted.

#include "foundation/core/size2d.h"
#include "foundation/core/ulxTypes.h"

namespace ulx::video {

class IVideoModeList
{
public:
    virtual ~IVideoModeList() = default;

    virtual s32 modeCount() const = 0;

    // The largest listed mode whose width and height both lie within
    // [minimum, maximum]; without one, the mode whose area is nearest to
    // either bound's area. (0, 0) with no modes.
    virtual core::size2di closestResolution(const core::size2di& minimum, const core::size2di& maximum) const = 0;

    // (0, 0) and 0 for an index out of range.
    virtual core::size2di modeResolution(s32 index) const = 0;
    virtual s32 modeDepth(s32 index) const = 0;

    virtual const core::size2di& desktopResolution() const = 0;
    virtual s32 desktopDepth() const = 0;
};

} // namespace ulx::video
