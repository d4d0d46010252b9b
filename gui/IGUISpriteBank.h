#pragma once
// A set of textures, source rectangles on them and sprites whose frames each
// name one texture and one rectangle. Bitmap fonts keep their glyphs in one,
// the skin its icons and list boxes their item icons. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/position2d.h"
#include "foundation/core/rect.h"
#include "foundation/core/ulxArray.h"
#include "video/SColor.h"

namespace ulx::video {
class ITexture;
}

namespace ulx::gui {

struct SGUISpriteFrame
{
    u32 textureIndex = 0; // into the bank's textures
    u32 rectIndex = 0;    // into the bank's rectangles
};

struct SGUISprite
{
    core::array<SGUISpriteFrame> frames;
    // Milliseconds per frame; 0 shows the first frame only.
    u32 frameDuration = 0;
};

class IGUISpriteBank : public virtual IReferenceCounted
{
public:
    // Source rectangles in texture pixels, for the owner to fill.
    virtual core::array<core::recti>& rectangles() = 0;
    // The sprites, for the owner to fill.
    virtual core::array<SGUISprite>& sprites() = 0;

    virtual u32 textureCount() const = 0;
    // Null out of range; not referenced for the caller.
    virtual video::ITexture* texture(u32 index) const = 0;
    // The bank references the texture; a null entry is kept as one.
    virtual void addTexture(video::ITexture* texture) = 0;
    // Pads the list with null entries up to the index; the bank references
    // the new texture and releases the one it replaces.
    virtual void setTexture(u32 index, video::ITexture* texture) = 0;

    // Draws the sprite's frame for the time that passed since startTimeMs,
    // with its upper-left corner or, centred, its middle at the position.
    // A sprite, frame texture or rectangle that does not exist draws nothing.
    virtual void drawSprite(u32 index, const core::position2di& position, const core::recti* clip = nullptr,
                            video::SColor color = video::SColor(255, 255, 255, 255), u32 startTimeMs = 0,
                            u32 currentTimeMs = 0, bool loop = true, bool center = false) = 0;
};

} // namespace ulx::gui
