#pragma once
// A text as one camera-facing quad per character, textured from the pages
// of a bitmap font: one mesh buffer per page of the font's sprite bank, laid
// out in world space at every registration.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "scene/IBillboardTextSceneNode.h"
#include "video/SMaterial.h"

namespace ulx::gui {
class IGUIFont;
class IGUIFontBitmap;
}

namespace ulx::scene {

class SMesh;

class CBillboardTextSceneNode : public IBillboardTextSceneNode
{
public:
    struct SSymbolInfo
    {
        u32 bufferNumber; // the glyph's page
        f32 width;        // glyph rectangle width in pixels
        f32 kerning;      // space after the previous character
        u32 firstIndex;
        u32 firstVertex;
    };

    // Only bitmap fonts are used; any other is refused with a message and
    // the node draws nothing.
    CBillboardTextSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id, gui::IGUIFont* font,
                            const wchar* text, const core::vector3df& position, const core::size2df& size,
                            video::SColor top, video::SColor bottom);
    ~CBillboardTextSceneNode() override;

    void registerForDrawing() override;
    void draw() override;
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    // Buffer i's material, or the page template past the buffers.
    video::SMaterial* material(u32 i) override;
    u32 materialCount() const override;
    u32 typeId() const override { return ESNT_TEXT; }

    void setSize(const core::size2df& size, ISceneNodeChangeNotifier* notifier = nullptr) override;
    const core::size2df& getSize() const override { return Size; }
    void setColors(video::SColor top, video::SColor bottom) override;
    void setColor(video::SColor colour) override;
    void getColors(video::SColor& top, video::SColor& bottom) const override;

    void setText(const wchar* text) override;
    void setTextColor(video::SColor colour) override { TextColour = colour; }

    const core::array<SSymbolInfo>& symbols() const { return Symbols; }
    // Null when the node has no bitmap font.
    const SMesh* mesh() const { return Mesh; }

private:
    core::stringw Text;
    video::SColor TextColour;
    gui::IGUIFontBitmap* Font = nullptr;
    core::size2df Size;
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    video::SMaterial Material;
    video::SColor Top;
    video::SColor Bottom;
    core::array<SSymbolInfo> Symbols;
    SMesh* Mesh = nullptr;
};

} // namespace ulx::scene
