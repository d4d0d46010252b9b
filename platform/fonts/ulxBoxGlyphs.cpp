/*
 * Makes glyph images by arithmetic alone, so equal requests give equal pixels with no font file
 * behind them. openFace logs the request and hands the caller a new face whose metrics are fixed
 * in its constructor. The faces add to one render counter kept in the rasteriser that opened them.
 */
#include "platform/fonts/ulxBoxGlyphs.h"

namespace ulx {
namespace gdi {

namespace {

class CBoxFace : public IGlyphFace
{
public:
    // Height 20 gives descent 4, ascent 16 and advance 9; height -13 gives ascent 13, descent 4
    // and advance 7.
    CBoxFace(s32 height, bool bold, u32& rendered) : Bold(bold), Rendered(rendered)
    {
        if (height > 0) {
            Descent = height / 5;
            Ascent = height - Descent;
            Advance = Ascent / 2 + 1;
        } else {
            const s32 c = height < 0 ? -height : 16;
            Ascent = c;
            Descent = (c + 3) / 4;
            Advance = c / 2 + 1;
        }
        if (Bold)
            ++Advance;
    }

    s32 ascent() const override { return Ascent; }
    s32 descent() const override { return Descent; }
    s32 advance(wchar) override { return Advance; }

    bool render(wchar character, SGlyphImage& out) override
    {
        ++Rendered;
        out.left = 0;
        out.top = Ascent;
        out.coverage.clear();
        // A cell too small for a box, such as height 1 with its advance of 1, counts as a blank.
        if (character == u' ' || Advance < 2 || Ascent < 1) {
            out.width = 0;
            out.rows = 0;
            return true;
        }
        out.width = Advance - 1;
        out.rows = Ascent;
        out.coverage.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.rows), 0);
        const s32 edge = Bold ? 2 : 1;
        for (s32 y = 0; y < out.rows; ++y)
            for (s32 x = 0; x < out.width; ++x)
                if (x < edge || y < edge || x >= out.width - edge || y >= out.rows - edge)
                    out.coverage[static_cast<size_t>(y) * out.width + x] = 255;
        return true;
    }

private:
    bool Bold;
    // Refers to the rasteriser's own counter, so the rasteriser must outlive its faces.
    u32& Rendered;
    s32 Ascent = 0;
    s32 Descent = 0;
    s32 Advance = 0;
};

} // namespace

IGlyphFace* CBoxGlyphRasterizer::openFace(const char* family, s32 height, bool bold, bool italic)
{
    Requests.push_back({family ? family : "", height, bold, italic});
    return new CBoxFace(height, bold, Rendered);
}

} // namespace gdi
} // namespace ulx
