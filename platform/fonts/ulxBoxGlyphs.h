#pragma once
// A deterministic rasteriser for tests and fuzzing: every face exists, every
// character has the same metrics and is drawn as the outline of a box from
// the cell's top to the baseline (two pixels thick when bold); the blank is
// empty. For a character height c (a negative GDI height, or 16 for 0) the
// ascent is c and the descent (c + 3) / 4; for a cell height h the descent
// is h / 5 and the ascent the rest. The advance is c / 2 + 1, one more when
// bold. It notes every face it opens.

#include "platform/fonts/ulxFontBackends.h"

#include <string>
#include <vector>

namespace ulx {
namespace gdi {

class CBoxGlyphRasterizer : public IGlyphRasterizer
{
public:
    struct SRequest
    {
        std::string family;
        s32 height = 0;
        bool bold = false;
        bool italic = false;
    };

    IGlyphFace* openFace(const char* family, s32 height, bool bold, bool italic) override;

    std::vector<SRequest> Requests;
    // Glyphs rendered by every face this rasteriser opened.
    u32 Rendered = 0;
};

} // namespace gdi
} // namespace ulx
