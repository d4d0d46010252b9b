#pragma once
// The texture animation (109): shows its textures one after the other in
// texture layer 0 of one material or of all materials of its node, once or
// looping, from the scene's first drawn frame or from its last restart.

#include "foundation/core/ulxArray.h"
#include "player/behaviours/CKestoAnimatorBase.h"

namespace ulx::video {
class ITexture;
}

namespace ulx::scene {

class CKestoAnimatorAnimateTextures : public CKestoAnimatorBase
{
public:
    enum EWhichMaterial : s32 {
        CHANGE_ALL_MATERIALS = 0,
        CHANGE_MATERIAL_WITH_INDEX = 1
    };

    explicit CKestoAnimatorAnimateTextures(ISceneManager* sceneManager = nullptr);
    ~CKestoAnimatorAnimateTextures() override;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override;
    // Starts again from the first texture at the virtual time now.
    void restart() override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // A reference is taken on a non-null texture; null entries stay.
    void addTexture(video::ITexture* texture);
    void clearTextures();
    const core::array<video::ITexture*>& textures() const { return Textures; }

    bool loop() const { return Loop; }
    void setLoop(bool on) { Loop = on; }
    s32 timePerFrame() const { return TimePerFrameMs; }
    void setTimePerFrame(s32 ms) { TimePerFrameMs = ms; }
    s32 whichMaterial() const { return WhichMaterial; }
    void setWhichMaterial(s32 which) { WhichMaterial = which; }
    s32 materialIndex() const { return MaterialIndex; }
    void setMaterialIndex(s32 index) { MaterialIndex = index; }
    u32 startTime() const { return StartMs; }

private:
    core::array<video::ITexture*> Textures;
    bool Loop = true;
    s32 TimePerFrameMs = 200;
    s32 WhichMaterial = CHANGE_MATERIAL_WITH_INDEX;
    s32 MaterialIndex = 0;
    // 0: the scene's first drawn frame.
    u32 StartMs = 0;
};

} // namespace ulx::scene
