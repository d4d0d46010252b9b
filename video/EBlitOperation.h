#pragma once
// The rectangle operations of the blitter.

#include "foundation/core/ulxTypes.h"

namespace ulx::video {

enum EBlitOperation : s32 {
    EBO_NONE = 0,
    // Fill with a colour.
    EBO_COLOR = 1,
    // Blend a colour over the pixels by its alpha.
    EBO_COLOR_ALPHA = 2,
    // Copy, converting the format.
    EBO_COPY = 3,
    // Copy blended by the source alpha.
    EBO_COPY_ALPHA = 4,
    // Copy modulated by a colour, blended by the resulting alpha.
    EBO_COPY_ALPHA_COLOR = 5
};

} // namespace ulx::video
