/*
 * Keeps textures, source rectangles and sprites, and draws one frame of a sprite for a given
 * moment. A frame holds two indices, one into the rectangles and one into the textures; drawSprite
 * looks them up at draw time, so the lists can be filled in any order and a frame that points
 * outside them draws nothing. The bank owns one reference for each non-null texture slot and one
 * on the driver.
 */
#include "gui/CGUISpriteBank.h"

#include "gui/GUIClampedMath.h"
#include "gui/IGUIEnvironment.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

namespace ulx::gui {

namespace {

using clamped::saturated;

} // namespace

CGUISpriteBank::CGUISpriteBank(IGUIEnvironment* environment) : Environment(environment)
{
    if (Environment)
        Driver = Environment->videoDriver();
    if (Driver)
        Driver->addReference();
}

CGUISpriteBank::~CGUISpriteBank()
{
    for (video::ITexture* texture : Textures)
        if (texture)
            texture->releaseReference();
    if (Driver)
        Driver->releaseReference();
}

video::ITexture* CGUISpriteBank::texture(const u32 index) const
{
    return index < Textures.size() ? Textures[index] : nullptr;
}

void CGUISpriteBank::addTexture(video::ITexture* texture)
{
    if (texture)
        texture->addReference();
    Textures.append(texture);
}

void CGUISpriteBank::setTexture(const u32 index, video::ITexture* texture)
{
    // Null slots fill the gap: index 5 in an empty bank makes six slots, the first five null.
    while (Textures.size() <= index)
        Textures.append(nullptr);
    // Referenced before the old texture is released, so setting a slot to the texture it already
    // holds cannot destroy it in between.
    if (texture)
        texture->addReference();
    if (Textures[index])
        Textures[index]->releaseReference();
    Textures[index] = texture;
}

void CGUISpriteBank::drawSprite(const u32 index, const core::position2di& position, const core::recti* clip,
                                const video::SColor color, const u32 startTimeMs, const u32 currentTimeMs,
                                const bool loop, const bool center)
{
    if (index >= Sprites.size() || Sprites[index].frames.empty())
        return;
    const SGUISprite& sprite = Sprites[index];

    // Unsigned: a start just before the clock wraps still counts forward.
    u32 frame = 0;
    if (sprite.frameDuration != 0) {
        const u32 count = sprite.frames.size();
        const u32 elapsedFrames = (currentTimeMs - startTimeMs) / sprite.frameDuration;
        // With 4 frames of 100 ms, 950 ms give 9 elapsed frames: looping shows 9 % 4 = 1, a single
        // run stays on 3. The early return above keeps count from being zero.
        frame = loop ? elapsedFrames % count : (elapsedFrames < count - 1 ? elapsedFrames : count - 1);
    }

    const SGUISpriteFrame& chosen = sprite.frames[frame];
    if (chosen.textureIndex >= Textures.size() || !Textures[chosen.textureIndex])
        return;
    if (chosen.rectIndex >= Rectangles.size() || !Driver)
        return;
    const core::recti& source = Rectangles[chosen.rectIndex];

    core::position2di at = position;
    if (center) {
        // Integer halves round toward zero.
        const s64 halfWidth = (static_cast<s64>(source.LowerRightCorner.X) - source.UpperLeftCorner.X) / 2;
        const s64 halfHeight = (static_cast<s64>(source.LowerRightCorner.Y) - source.UpperLeftCorner.Y) / 2;
        at.X = saturated(position.X - halfWidth);
        at.Y = saturated(position.Y - halfHeight);
    }
    Driver->drawImage(Textures[chosen.textureIndex], at, source, clip, color, true, false);
}

} // namespace ulx::gui
