#pragma once
// Turns an overlay's font description into a GUI font. A font the GUI
// environment knows under the description's lower-cased name is answered at
// once; otherwise the Windows font is rendered through the GDI layer into a
// sheet in the environment's marker-pixel format, written as a BMP file
// into the layer's temporary folder, loaded by the environment as a bitmap
// font and renamed (font and texture) to the description's name, so later
// requests find it. Made for one request and released after it. Main
// thread only.
//
// Descriptions: stored as "#fnt_" then six fields separated by ";": size;
// unused; face name; style ("italic" or regular); weight ("bold" or
// regular); unused. The attribute form is the same without the prefix.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxString.h"

namespace ulx::gdi {
struct SGdiContext;
struct SGdiObject;
} // namespace ulx::gdi
namespace ulx::gui {
class IGUIEnvironment;
class IGUIFont;
} // namespace ulx::gui
namespace ulx::video {
class IVideoDriver;
}

// The prefix of the stored form.
inline constexpr const char* kestoFontPrefix = "#fnt_";
// The overlay's default, stored form.
inline constexpr const char* kestoDefaultFontDescription = "#fnt_10;Default;Arial;Normal;Normal;False";

// Trimmed of blanks, tabs, CR and LF at both ends, then without a leading
// "#fnt_".
ulx::core::stringc fontDescriptionToAttribute(const ulx::core::stringc& description);
// "#fnt_" and the value, the whole then trimmed as above.
ulx::core::stringc fontAttributeToDescription(const ulx::core::stringc& attribute);

struct SKestoFontDescription
{
    ulx::s32 size = 0;
    ulx::core::stringc second;
    ulx::core::stringc face;
    bool italic = false;
    bool bold = false;
    bool last = false;
};

// Parses either form; false (with the fields reached so far filled) when it
// holds fewer than five ";". The size is the number the field starts with,
// truncated toward zero and held to the int range.
bool parseFontDescription(const ulx::core::stringc& description, SKestoFontDescription& out);

// The face as it may stand in a file name: letters, digits, blank, '-' and
// '_' kept, every other byte '_'.
ulx::core::stringc fontFileFace(const ulx::core::stringc& face);

class CKestoWin32FontManager : public virtual ulx::IReferenceCounted
{
public:
    // References each of the two that is given.
    CKestoWin32FontManager(ulx::video::IVideoDriver* driver, ulx::gui::IGUIEnvironment* environment);
    ~CKestoWin32FontManager() override;
    CKestoWin32FontManager(const CKestoWin32FontManager&) = delete;
    CKestoWin32FontManager& operator=(const CKestoWin32FontManager&) = delete;

    // The environment's font (no reference for the caller), or null.
    ulx::gui::IGUIFont* getFont(const ulx::core::stringc& description);
    // Renders codes 32 to 1511 of the face at the size (points) and loads
    // the sheet as the font named fontName; null when any step fails, or
    // when not even the first glyph fits the sheet.
    ulx::gui::IGUIFont* createFont(ulx::s32 size, const ulx::core::stringc& face, bool bold, bool italic,
                                   const ulx::core::stringc& fontName);
    // The bitmap selected into the context, as a BMP file.
    bool saveBitmap(ulx::gdi::SGdiObject* bitmap, ulx::gdi::SGdiContext* context, const char* fileName);

private:
    ulx::video::IVideoDriver* Driver;
    ulx::gui::IGUIEnvironment* Environment;
};
