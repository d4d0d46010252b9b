#pragma once
// The sprite bank the environment hands out through addEmptySpriteBank.

#include "gui/IGUISpriteBank.h"

namespace ulx::video {
class IVideoDriver;
}

namespace ulx::gui {

class IGUIEnvironment;

class CGUISpriteBank : public IGUISpriteBank
{
public:
    // Draws through the environment's driver, which it references; the
    // environment is not referenced and may be null (nothing is drawn then).
    explicit CGUISpriteBank(IGUIEnvironment* environment);
    // Releases every texture and the driver.
    ~CGUISpriteBank() override;

    core::array<core::recti>& rectangles() override { return Rectangles; }
    core::array<SGUISprite>& sprites() override { return Sprites; }
    u32 textureCount() const override { return Textures.size(); }
    video::ITexture* texture(u32 index) const override;
    void addTexture(video::ITexture* texture) override;
    void setTexture(u32 index, video::ITexture* texture) override;
    void drawSprite(u32 index, const core::position2di& position, const core::recti* clip, video::SColor color,
                    u32 startTimeMs, u32 currentTimeMs, bool loop, bool center) override;

private:
    core::array<SGUISprite> Sprites;
    core::array<core::recti> Rectangles;
    core::array<video::ITexture*> Textures;
    IGUIEnvironment* Environment;
    video::IVideoDriver* Driver = nullptr;
};

} // namespace ulx::gui
