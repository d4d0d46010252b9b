#pragma once
// The program's 2D overlay ("k2do"): a rectangle drawn after every other
// pass, with an optional filled background, image and text, and an
// optional hover look while the cursor is over it. The rectangle is given
// in pixels or as fractions of the viewport. Text is widened byte by byte
// (sign-extending) and drawn with a font the font manager makes from the
// node's font description. The mobile input node derives from it. Main
// thread only.

#include "foundation/core/rect.h"
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "player/IKestoSerializationSupport.h"
#include "scene/ISceneNode.h"
#include "video/SColor.h"

#include <functional>

namespace ulx::gui {
class ICursorControl;
class IGUIEnvironment;
class IGUIFont;
} // namespace ulx::gui
namespace ulx::video {
class ITexture;
class IVideoDriver;
} // namespace ulx::video
namespace ulx::scene {
class ISceneNodeChangeNotifier;
}

class CKesto2DOverlayNode : public ulx::scene::ISceneNode, public IKestoSerializationSupport
{
public:
    enum EAlignment : ulx::s32 { ALIGN_TOP_LEFT = 0, ALIGN_CENTER = 1, ALIGN_MULTILINE = 2 };

    // Defaults of the kind, automatic culling off; references the cursor
    // control and, with an environment (not referenced), its built-in font.
    CKesto2DOverlayNode(ulx::scene::ISceneNodeChangeNotifier* notifier, ulx::scene::ISceneNode* parent,
                        ulx::scene::ISceneManager* sceneManager, ulx::s32 id, ulx::gui::IGUIEnvironment* environment,
                        ulx::gui::ICursorControl* cursorControl, const ulx::core::vector3df& position);
    ~CKesto2DOverlayNode() override;

    // Null is ignored; the font stays, draw lays the new text out.
    void setText(const char* text);
    // The same texture changes nothing; null is allowed.
    void setImage(ulx::video::ITexture* texture);
    void setHoverImage(ulx::video::ITexture* texture);

    // The rectangle in pixels of the viewport, or scaled by screen /
    // viewport size; every truncation saturates.
    ulx::core::recti getScreenRect(bool scaledToScreen) const;
    // With an environment and text drawing on: the font of the
    // description from a font manager made for this call; a null answer
    // keeps the current font.
    void updateFont();
    // The wide text in lines for width w (w - 6 usable); the cache draw
    // uses.
    void layoutLines(ulx::s32 width);

    // Pass 8 while visible, then the children.
    void registerForDrawing() override;
    void draw() override;
    const ulx::core::aabbox3df& localBoundingBox() const override { return Box; }
    ulx::u32 typeId() const override;
    // Made without any parent, the clone carries one reference for the
    // caller. The layout cache is not copied.
    ulx::scene::ISceneNode* clone(ulx::scene::ISceneNode* newParent, ulx::scene::ISceneManager* newSceneManager,
                                  void* changeNotifier) override;

    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // Nothing under the full-set option; the conditional list otherwise.
    void writeAttributes(ulx::io::IAttributes* out, ulx::io::SAttributeReadWriteOptions* options = nullptr) const override;
    // The conditional list, whatever the option.
    void readAttributes(ulx::io::IAttributes* in, ulx::io::SAttributeReadWriteOptions* options = nullptr) override;

    // ---- state, for its actions, its derived kind and tests ----------------
    bool isAbsolutePosition() const { return AbsolutePosition; }
    void setAbsolutePosition(bool absolute) { AbsolutePosition = absolute; }
    // X, Y, width, height.
    const ulx::s32* pixelRect() const { return Pixels; }
    const ulx::f32* fractionRect() const { return Fractions; }
    void setPixelRect(ulx::s32 x, ulx::s32 y, ulx::s32 width, ulx::s32 height);
    void setFractionRect(ulx::f32 x, ulx::f32 y, ulx::f32 width, ulx::f32 height);
    bool drawsBackground() const { return DrawBackground; }
    void setDrawBackground(bool draw) { DrawBackground = draw; }
    ulx::video::SColor backgroundColour() const { return BackgroundColour; }
    void setBackgroundColour(ulx::video::SColor colour) { BackgroundColour = colour; }
    ulx::video::ITexture* image() const { return Image; }
    ulx::video::ITexture* hoverImage() const { return HoverImage; }
    bool keepsAspectRatio() const { return KeepAspectRatio; }
    void setKeepAspectRatio(bool keep) { KeepAspectRatio = keep; }
    bool filteredImage() const { return FilteredImage; }
    bool drawsText() const { return DrawText; }
    void setDrawText(bool draw) { DrawText = draw; }
    ulx::s32 alignment() const { return Alignment; }
    void setAlignment(ulx::s32 alignment) { Alignment = alignment; }
    const ulx::core::stringc& text() const { return Text; }
    // The stored form, with its prefix.
    const ulx::core::stringc& fontDescription() const { return FontDescription; }
    void setFontDescription(const ulx::core::stringc& description) { FontDescription = description; }
    ulx::video::SColor textColour() const { return TextColour; }
    void setTextColour(ulx::video::SColor colour) { TextColour = colour; }
    ulx::gui::IGUIFont* font() const { return Font; }
    bool hoverAnimates() const { return HoverAnimate; }
    void setHoverAnimate(bool animate) { HoverAnimate = animate; }
    bool hoverSetsTextColour() const { return HoverSetsTextColour; }
    ulx::video::SColor hoverTextColour() const { return HoverTextColour; }
    bool hoverSetsBackgroundColour() const { return HoverSetsBackgroundColour; }
    void setHoverBackground(bool set, ulx::video::SColor colour)
    {
        HoverSetsBackgroundColour = set;
        HoverBackgroundColour = colour;
    }
    ulx::video::SColor hoverBackgroundColour() const { return HoverBackgroundColour; }
    bool hoverShowsImage() const { return HoverShowsImage; }
    void setHoverShowsImage(bool show) { HoverShowsImage = show; }
    const ulx::core::array<ulx::core::stringw>& lines() const { return Lines; }
    const ulx::core::stringw& wideText() const { return WideText; }

protected:
    // The members a clone of this kind or a derived kind copies.
    void copyOverlayInto(CKesto2DOverlayNode& copy) const;
    // The background into the scaled rectangle, then the image (the hover
    // image when hovered and shown) into it or, with keep aspect ratio,
    // fitted into `area`, which then becomes the fitted rectangle. True
    // with the rectangle the image was drawn into when one was drawn.
    bool drawBackgroundAndImage(ulx::video::IVideoDriver* driver, bool hovered, bool filtered,
                                ulx::core::recti& area, ulx::core::recti& drawnInto);
    // The block's fields both overlay kinds store after their leading
    // word: position, background, the two images and keep aspect ratio.
    // Each field is read only while `fits` grants its bytes.
    void writeBlockPlacement(CKestoSerializer* writer) const;
    void readBlockPlacement(CKestoDeserializer* reader, const std::function<bool(ulx::s32)>& fits);
    // "Position Mode" and the pixel or percent rectangle.
    void writePositionAttributes(ulx::io::IAttributes* out) const;
    // The mode with its conversion rule, and the values of an unchanged mode.
    void readPositionAttributes(ulx::io::IAttributes* in);
    // "Draw Background" and, when set, "Background Color" and "Alpha".
    void writeBackgroundAttributes(ulx::io::IAttributes* out) const;
    void readBackgroundAttributes(ulx::io::IAttributes* in);

    ulx::gui::IGUIEnvironment* Environment;
    ulx::gui::ICursorControl* CursorControl;

private:
    void convertText(bool& changed);
    void drawText(const ulx::core::recti& area, bool hovered);

protected:

    ulx::core::aabbox3df Box{0, 0, 0, 0, 0, 0};
    bool AbsolutePosition = false;
    ulx::s32 Pixels[4] = {100, 100, 128, 64};
    ulx::f32 Fractions[4] = {0.5f, 0.5f, 1.0f / 6.0f, 1.0f / 6.0f};
    bool DrawBackground = true;
    ulx::video::SColor BackgroundColour{0x80808080u};
    ulx::video::ITexture* Image = nullptr;
    ulx::video::ITexture* HoverImage = nullptr;
    bool KeepAspectRatio = false;
    bool FilteredImage = false;
    bool DrawText = false;
    ulx::s32 Alignment = ALIGN_CENTER;
    ulx::core::stringc Text;
    ulx::core::stringc FontDescription;
    ulx::video::SColor TextColour{0xffffffffu};
    ulx::gui::IGUIFont* Font = nullptr;
    bool HoverAnimate = false;
    bool HoverSetsTextColour = true;
    ulx::video::SColor HoverTextColour{0xff808080u};
    bool HoverSetsBackgroundColour = true;
    ulx::video::SColor HoverBackgroundColour{0x80c8c8c8u};
    bool HoverShowsImage = false;

private:
    // The layout cache of draw.
    ulx::core::stringc ConvertedText;
    ulx::core::stringw WideText;
    ulx::s32 LaidOutWidth = -1;
    ulx::gui::IGUIFont* LaidOutFont = nullptr;
    ulx::core::array<ulx::core::stringw> Lines;
};
