// Writes the image of the GUI's built-in font: an uncompressed 8-bit BMP of
// 256 x 256 pixels whose glyph boxes are marked by a yellow upper-left and a
// red lower-right corner pixel on black, with white glyph pixels. Glyphs are
// numbered from the space in scan order, one per character code up to 380;
// characters 257 to 278 carry the skin's icons, drawn from the table below.
// The rest come from DejaVu Sans through FreeType, thresholded; the control
// codes 127 to 159 are drawn as hollow boxes.
//
//   make_builtin_font FONT.ttf OUT.cpp [OUT.bmp]
//
// OUT.cpp holds the image as a byte array for the gui library. See remake.sh.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int imageSize = 256;
constexpr int boxHeight = 15; // from the upper marker row to the lower one
constexpr int maxWidth = 12;
constexpr int firstCharacter = 32;
constexpr int lastCharacter = 380;
constexpr int baseline = 11; // glyph row of the baseline
constexpr int pixelSize = 11;

enum Colour : uint8_t { background = 0, glyph = 1, upperMarker = 2, lowerMarker = 3 };

// A glyph as rows of '#' (set) and '.' (clear), all rows as wide as the
// glyph, drawn from glyph row 1 and centred vertically within rows 1 to 14.
struct Art
{
    int character;
    std::vector<std::string> rows;
};

// clang-format off
const Art icons[] = {
    {257, {"#########", "#########", "#.......#", "#.......#", "#.......#", "#.......#", "#.......#", "#########"}}, // maximize
    {258, {"..#######", "..#######", "..#.....#", "#######.#", "#######.#", "#.....###", "#.....#..", "#.....#..", "#######.."}}, // restore
    {259, {"##.....##", ".##...##.", "..##.##..", "...###...", "..##.##..", ".##...##.", "##.....##"}}, // close
    {260, {".......", ".......", ".......", ".......", ".......", "#######", "#######"}}, // minimize
    {261, {"...#...", "..###..", ".#####.", "#######"}}, // cursor up
    {262, {"#######", ".#####.", "..###..", "...#..."}}, // cursor down
    {263, {"...#", "..##", ".###", "####", ".###", "..##", "...#"}}, // cursor left
    {264, {"#...", "##..", "###.", "####", "###.", "##..", "#..."}}, // cursor right
    {265, {"......#", ".....##", "#...##.", "##.##..", ".###...", "..#...."}}, // check box checked
    {266, {"#######", ".#####.", "..###..", "...#..."}}, // drop-down
    {267, {"..#..", ".###.", "#####"}}, // small cursor up
    {268, {"#####", ".###.", "..#.."}}, // small cursor down
    {269, {".###.", "#####", "#####", "#####", ".###."}}, // radio button checked
    {270, {"..#", ".##", "###", ".##", "..#"}}, // more left
    {271, {"#..", "##.", "###", "##.", "#.."}}, // more right
    {272, {"..#..", ".###.", "#####"}}, // more up
    {273, {"#####", ".###.", "..#.."}}, // more down
    {274, {"......#", ".....#.", "....#.#", "...#.#.", "..#.#.#", ".#.#.#.", "#.#.#.#"}}, // resize
    {275, {"#########", "#.......#", "#...#...#", "#...#...#", "#.#####.#", "#...#...#", "#...#...#", "#.......#", "#########"}}, // expand
    {276, {"#########", "#.......#", "#.......#", "#.......#", "#.#####.#", "#.......#", "#.......#", "#.......#", "#########"}}, // collapse
    {277, {"#####...", "#...##..", "#...#.#.", "#...####", "#......#", "#......#", "#......#", "#......#", "########"}}, // file
    {278, {".###.....", "#...#####", "#.......#", "#########", "#.......#", "#.......#", "#.......#", "#########"}}, // directory
};
// clang-format on

struct Glyph
{
    int width = 0;
    // boxHeight rows of width pixels; row 0 holds the upper marker.
    std::vector<uint8_t> pixels;
    void resize(int w)
    {
        width = w;
        pixels.assign(static_cast<size_t>(w) * boxHeight, 0);
    }
    void set(int x, int y)
    {
        if (x >= 0 && x < width && y >= 1 && y < boxHeight)
            pixels[static_cast<size_t>(y) * width + x] = 1;
    }
};

Glyph fromArt(const Art& art)
{
    Glyph g;
    g.resize(static_cast<int>(art.rows[0].size()) + 1);
    const int top = 1 + (boxHeight - 1 - static_cast<int>(art.rows.size())) / 2;
    for (size_t y = 0; y < art.rows.size(); ++y)
        for (size_t x = 0; x < art.rows[y].size(); ++x)
            if (art.rows[y][x] == '#')
                g.set(static_cast<int>(x), top + static_cast<int>(y));
    return g;
}

Glyph hollowBox()
{
    Glyph g;
    g.resize(6);
    for (int y = 3; y <= baseline; ++y)
        for (int x = 0; x < 5; ++x)
            if (y == 3 || y == baseline || x == 0 || x == 4)
                g.set(x, y);
    return g;
}

Glyph rendered(FT_Face face, int character)
{
    Glyph g;
    if (FT_Load_Char(face, static_cast<FT_ULong>(character), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
        return hollowBox();
    const FT_GlyphSlot slot = face->glyph;
    int advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (advance > maxWidth)
        advance = maxWidth;
    g.resize(advance < 0 ? 0 : advance);
    const FT_Bitmap& bitmap = slot->bitmap;
    // Glyphs wider than their advance are moved in rather than cut.
    int left = slot->bitmap_left;
    if (left + static_cast<int>(bitmap.width) > g.width)
        left = g.width - static_cast<int>(bitmap.width);
    if (left < 0)
        left = 0;
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const uint8_t coverage = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column];
            if (coverage >= 112)
                g.set(left + static_cast<int>(column), baseline - slot->bitmap_top + static_cast<int>(row));
        }
    return g;
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

std::vector<uint8_t> bmpFile(const std::vector<uint8_t>& indices)
{
    const uint32_t dataOffset = 14 + 40 + 256 * 4;
    const uint32_t fileSize = dataOffset + imageSize * imageSize;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, fileSize);
    put32(out, 0);
    put32(out, dataOffset);
    put32(out, 40);
    put32(out, imageSize);
    put32(out, imageSize); // positive: bottom-up rows
    put16(out, 1);
    put16(out, 8);
    put32(out, 0); // no compression
    put32(out, imageSize * imageSize);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 256);
    put32(out, 0);
    // Blue, green, red, unused.
    const uint32_t palette[4] = {0x000000, 0xFFFFFF, 0xFFFF00, 0xFF0000};
    for (int i = 0; i < 256; ++i)
        put32(out, i < 4 ? palette[i] : 0);
    for (int y = imageSize - 1; y >= 0; --y)
        out.insert(out.end(), indices.begin() + y * imageSize, indices.begin() + (y + 1) * imageSize);
    return out;
}

bool writeFile(const char* path, const std::string& bytes)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string sourceFile(const std::vector<uint8_t>& bmp)
{
    std::string s =
        "// Generated by tools/builtinfont/make_builtin_font.cpp (see remake.sh there); do not edit.\n"
        "// The image of the built-in font: an 8-bit BMP whose glyph boxes are marked by\n"
        "// corner pixels. Most glyphs are rendered from DejaVu Sans: Copyright (c) 2003 by\n"
        "// Bitstream, Inc. All Rights Reserved. Bitstream Vera is a trademark of Bitstream,\n"
        "// Inc. DejaVu changes are in public domain. Licence: tools/builtinfont/DEJAVU-LICENSE.\n\n"
        "#include \"gui/BuiltInFontImage.h\"\n\nnamespace ulx::gui {\n\n"
        "const u8 builtInFontImage[builtInFontImageSize] = {\n";
    std::string line;
    for (size_t i = 0; i < bmp.size(); ++i) {
        line += std::to_string(bmp[i]) + ",";
        if (line.size() >= 100 || i + 1 == bmp.size()) {
            s += line + "\n";
            line.clear();
        }
    }
    s += "};\n\n} // namespace ulx::gui\n";
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FONT.ttf OUT.cpp [OUT.bmp]\n", argv[0]);
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, pixelSize) != 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }

    std::vector<Glyph> glyphs;
    for (int c = firstCharacter; c <= lastCharacter; ++c) {
        const Art* art = nullptr;
        for (const Art& a : icons)
            if (a.character == c)
                art = &a;
        if (art)
            glyphs.push_back(fromArt(*art));
        else if (c >= 127 && c <= 159)
            glyphs.push_back(hollowBox());
        else
            glyphs.push_back(rendered(face, c));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // Rows of boxes 16 pixels apart; a box's lower marker sits one column
    // right of its last glyph column, and one column is left free after it.
    std::vector<uint8_t> indices(imageSize * imageSize, background);
    int x = 0, y = 0;
    for (const Glyph& g : glyphs) {
        if (x + g.width > imageSize - 1) {
            x = 0;
            y += boxHeight + 1;
        }
        if (y + boxHeight >= imageSize) {
            std::fprintf(stderr, "the glyphs do not fit the image\n");
            return 1;
        }
        for (int gy = 0; gy < boxHeight; ++gy)
            for (int gx = 0; gx < g.width; ++gx)
                if (g.pixels[static_cast<size_t>(gy) * g.width + gx])
                    indices[(y + gy) * imageSize + x + gx] = glyph;
        indices[y * imageSize + x] = upperMarker;
        indices[(y + boxHeight) * imageSize + x + g.width] = lowerMarker;
        x += g.width + 1;
    }
    // The key pixels: the first box's upper marker is (0, 0); the lower
    // marker colour and the background follow it.
    indices[1] = lowerMarker;
    indices[2] = background;

    const std::vector<uint8_t> bmp = bmpFile(indices);
    if (!writeFile(argv[2], sourceFile(bmp)) ||
        (argc > 3 && !writeFile(argv[3], std::string(bmp.begin(), bmp.end())))) {
        std::fprintf(stderr, "cannot write the output\n");
        return 1;
    }
    std::printf("%zu glyphs, %zu bytes, last box row at %d\n", glyphs.size(), bmp.size(), y);
    return 0;
}
