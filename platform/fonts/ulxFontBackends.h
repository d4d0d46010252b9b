#pragma once
// What the GDI stand-in (ulxGdiFonts.h) stands on: a rasteriser that opens
// faces and renders glyphs, and a file sink that owns the folder and files
// the fonts are written into. The process has one of each in use: FreeType
// over fontconfig and a private folder, unless a test or a fuzz target
// installs others. Main thread only.

#include "foundation/core/ulxTypes.h"

#include <map>
#include <string>
#include <vector>

namespace ulx {
namespace gdi {

// One glyph's coverage, 0 (none) to 255 (full), row by row from the top.
struct SGlyphImage
{
    // Offset of the first column from the pen position.
    s32 left = 0;
    // Rows above the baseline of the first row.
    s32 top = 0;
    s32 width = 0;
    s32 rows = 0;
    std::vector<u8> coverage;
};

// A face at one size.
class IGlyphFace
{
public:
    virtual ~IGlyphFace() = default;
    // Pixels above and below the baseline; their sum is the cell height.
    virtual s32 ascent() const = 0;
    virtual s32 descent() const = 0;
    // Advance width of one character in pixels.
    virtual s32 advance(wchar character) = 0;
    // False when the character cannot be rendered; an empty image (a blank)
    // is a success.
    virtual bool render(wchar character, SGlyphImage& out) = 0;
};

class IGlyphRasterizer
{
public:
    virtual ~IGlyphRasterizer() = default;
    // A face of the family at the height, GDI's way (negative: character
    // height, positive: cell height, 0: a default), caller-owned; null when
    // none can be had. The family is Latin-1 text of any bytes.
    virtual IGlyphFace* openFace(const char* family, s32 height, bool bold, bool italic) = 0;
};

// The rasteriser in use, and a replacement (not owned; null restores
// FreeType's). The setter answers the one replaced, null for FreeType's.
IGlyphRasterizer& glyphRasterizer();
IGlyphRasterizer* setGlyphRasterizer(IGlyphRasterizer* rasterizer);

class IFontFileSink
{
public:
    virtual ~IFontFileSink() = default;
    // The folder the files go into, ending in '/'; empty when there is none.
    virtual std::string folder() = 0;
    // Creates or truncates the file; -1 when it is refused or fails.
    virtual s32 create(const char* path) = 0;
    virtual bool write(s32 file, const void* data, u32 bytes) = 0;
    virtual void close(s32 file) = 0;
};

// The sink in use, and a replacement (not owned; null restores the
// process's private folder). The setter answers the one replaced.
IFontFileSink& fontFileSink();
IFontFileSink* setFontFileSink(IFontFileSink* sink);

// A folder of its own, made with mkdtemp (mode 0700) inside a parent folder
// the first time it is asked for, where files are created only by a plain
// name directly inside it, never through a symbolic link (O_NOFOLLOW). The
// process's sink keeps its folder, inside the platform's temporary folder,
// until normal exit; any other instance removes its folder and the files in
// it when it is destroyed.
class CPrivateFolderFileSink : public IFontFileSink
{
public:
    // An empty parent means the platform's temporary folder, asked when the
    // folder is first made.
    explicit CPrivateFolderFileSink(std::string parent = std::string());
    ~CPrivateFolderFileSink() override;
    CPrivateFolderFileSink(const CPrivateFolderFileSink&) = delete;
    CPrivateFolderFileSink& operator=(const CPrivateFolderFileSink&) = delete;

    std::string folder() override;
    s32 create(const char* path) override;
    bool write(s32 file, const void* data, u32 bytes) override;
    void close(s32 file) override;

    // Removes the files in the folder and the folder; the next folder()
    // makes a new one.
    void removeFolder();

private:
    std::string Parent;
    std::string Folder;
    bool Failed = false;
};

// Files kept in memory by their full names, for tests and fuzzing; nothing
// reaches the disk. Its folder is "/memory/fonts/".
class CMemoryFontFileSink : public IFontFileSink
{
public:
    std::string folder() override { return FolderName; }
    s32 create(const char* path) override;
    bool write(s32 file, const void* data, u32 bytes) override;
    void close(s32 file) override;

    std::string FolderName = "/memory/fonts/";
    // Set to make every create fail.
    bool Refuse = false;
    std::map<std::string, std::vector<u8>> Files;

private:
    std::map<s32, std::string> Open;
    s32 Next = 1;
};

} // namespace gdi
} // namespace ulx
