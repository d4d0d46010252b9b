#pragma once
// Shows a finished software frame in a window. The device implements it and
// hands it to the software drivers at creation; they present their back
// buffer through it at the end of every frame. Not reference counted: the
// device outlives its driver. Main thread only.

#include "foundation/core/rect.h"
#include "video/IImage.h"

namespace ulx {
struct SOpaqueWindow;
using WindowHandle = SOpaqueWindow*;
} // namespace ulx

namespace ulx::video {

class IImagePresenter
{
public:
    virtual ~IImagePresenter() = default;

    // Stretches the source rectangle of the image (the whole image when null)
    // onto the client area of the window (the device's own when null).
    virtual bool present(IImage* image, WindowHandle window, const core::recti* sourceRect) = 0;
};

} // namespace ulx::video
