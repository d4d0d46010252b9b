#pragma once
// Shows a list of textures one after the other in texture layer 0 of every
// material of its node, a fixed time each, once (the last one stays) or over
// and over.

#include "foundation/core/ulxArray.h"
#include "scene/ISceneNodeAnimator.h"

namespace ulx::video {
class ITexture;
}

namespace ulx::scene {

class CSceneNodeAnimatorTexture : public ISceneNodeAnimator
{
public:
    // Null entries are left out; the animator references the others.
    CSceneNodeAnimatorTexture(const core::array<video::ITexture*>& textures, s32 timePerFrameMs, bool loop,
                              u32 startTimeMs);
    ~CSceneNodeAnimatorTexture() override;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override { return ESNAT_TEXTURE; }

    // "Texture1", "Texture2", ... after the timing; options with flag 2 add
    // an empty slot for an editor. Reading takes the numbered textures up to
    // the first number missing.
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    void releaseTextures();

    core::array<video::ITexture*> Textures;
    u32 TimePerFrame;
    u32 StartTime;
    u32 EndTime;
    bool Loop;
};

} // namespace ulx::scene
