/*
 * Shows a list of textures on a node one after another, chosen from the time since StartTime.
 * Textures holds one reference for each entry, taken when it is added and given back by
 * releaseTextures. EndTime follows from the start, the frame time and the number of textures, so
 * it is worked out again after these are read.
 */
#include "scene/nodes/CSceneNodeAnimatorTexture.h"

#include "foundation/core/ulxString.h"
#include "foundation/io/IAttributes.h"
#include "scene/ISceneNode.h"
#include "video/ITexture.h"

namespace ulx::scene {

namespace {

core::stringc textureKey(const u32 number)
{
    return core::stringc("Texture") + core::stringc::fromUnsigned(number);
}

} // namespace

CSceneNodeAnimatorTexture::CSceneNodeAnimatorTexture(const core::array<video::ITexture*>& textures,
                                                     const s32 timePerFrameMs, const bool loop,
                                                     const u32 startTimeMs)
    : TimePerFrame(static_cast<u32>(timePerFrameMs)), StartTime(startTimeMs), Loop(loop)
{
    setDebugName("CSceneNodeAnimatorTexture");
    // Null entries are left out, so they take up no frame time and animateNode can rely on each
    // entry.
    for (video::ITexture* texture : textures) {
        if (texture) {
            texture->addReference();
            Textures.append(texture);
        }
    }
    EndTime = StartTime + TimePerFrame * Textures.size();
}

CSceneNodeAnimatorTexture::~CSceneNodeAnimatorTexture()
{
    releaseTextures();
}

// Clearing the list along with the references keeps a second call from releasing them twice.
void CSceneNodeAnimatorTexture::releaseTextures()
{
    for (video::ITexture* texture : Textures)
        texture->releaseReference();
    Textures.clearAll();
}

void CSceneNodeAnimatorTexture::animateNode(ISceneNode* node, const u32 timeMs)
{
    if (!node || Textures.empty())
        return;
    const u32 count = Textures.size();
    // The last texture stays once a list that does not loop has run out.
    u32 index = count - 1;
    // With 3 textures of 100 ms each, starting at 0, time 250 gives index 2. At 350 a looping list
    // is back at index 0, while one that does not loop has passed its EndTime of 300.
    if (Loop || timeMs < EndTime)
        // No time per frame would divide by zero: the first texture shows.
        index = TimePerFrame ? ((timeMs - StartTime) / TimePerFrame) % count : 0;
    node->setTextureInAllMaterials(0, Textures[index]);
}

ISceneNodeAnimator* CSceneNodeAnimatorTexture::clone(ISceneNode*, ISceneManager*, void*)
{
    // The constructor takes the copy's own references, so either animator can be destroyed first.
    return new CSceneNodeAnimatorTexture(Textures, static_cast<s32>(TimePerFrame), Loop, StartTime);
}

void CSceneNodeAnimatorTexture::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    out->appendInt("TimePerFrame", static_cast<s32>(TimePerFrame));
    out->appendBool("Loop", Loop);
    u32 count = Textures.size();
    // Flag 2 adds one empty slot at the end, for a further texture to be filled in; reading skips
    // it if it is still null.
    if (options && (options->Flags & 2))
        ++count;
    for (u32 i = 0; i < count; ++i)
        out->appendTexture(textureKey(i + 1).c_str(), i < Textures.size() ? Textures[i] : nullptr);
}

void CSceneNodeAnimatorTexture::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    TimePerFrame = static_cast<u32>(in->fetchInt("TimePerFrame"));
    Loop = in->fetchBool("Loop");
    releaseTextures();
    // Reading ends at the first missing number, whereas a key that is present but holds no texture
    // is passed over and the search goes on.
    for (u32 number = 1;; ++number) {
        const core::stringc key = textureKey(number);
        if (!in->contains(key.c_str()))
            break;
        if (video::ITexture* texture = in->fetchTexture(key.c_str())) {
            texture->addReference();
            Textures.append(texture);
        }
    }
    // StartTime is kept, so the new list is shown as if it had been running since then.
    EndTime = StartTime + TimePerFrame * Textures.size();
}

} // namespace ulx::scene
