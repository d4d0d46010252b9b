#pragma once
// The program's particle system ("kptc"): one emitter with its fade-out,
// gravity and growth built in, all parameters plain fields. Particles live
// in world space, are stepped once a frame at registration on the virtual
// clock (velocities per millisecond) and drawn as camera-facing quads from
// one 16-bit-indexed buffer. Main thread only.

#include "foundation/core/size2d.h"
#include "foundation/core/ulxArray.h"
#include "player/IKestoSerializationSupport.h"
#include "scene/CMeshBuffer.h"
#include "scene/ISceneNode.h"
#include "scene/SParticle.h"

class CKestoParticleSystemSceneNode : public ulx::scene::ISceneNode, public IKestoSerializationSupport
{
public:
    // The most particles a node holds at once: four vertices each must stay
    // below 65,536 under 16-bit indices. "MaxParticles" is clamped to it;
    // a larger value from a block is kept (and written back) but capped
    // where it is used.
    static constexpr ulx::s32 particleLimit = 16250;

    CKestoParticleSystemSceneNode(ulx::scene::ISceneNodeChangeNotifier* notifier, ulx::scene::ISceneNode* parent,
                                  ulx::scene::ISceneManager* sceneManager, ulx::s32 id,
                                  const ulx::core::vector3df& position);
    ~CKestoParticleSystemSceneNode() override;

    // While visible: the update at the virtual time, the automatic pass
    // when particles exist; then the children.
    void registerForDrawing() override;
    void draw() override;
    const ulx::core::aabbox3df& localBoundingBox() const override;
    ulx::video::SMaterial* material(ulx::u32 i) override;
    ulx::u32 materialCount() const override { return 1; }
    ulx::u32 typeId() const override;
    // Parameters and material; no particles. Made without any parent, the
    // clone carries one reference for the caller.
    ulx::scene::ISceneNode* clone(ulx::scene::ISceneNode* newParent, ulx::scene::ISceneManager* newSceneManager,
                                  void* changeNotifier) override;

    // One simulation step at `now` (ms). The first call only records the
    // time; nothing but the clock moves while the node is invisible.
    void update(ulx::u32 now);

    // Newest first, positions in world space.
    const ulx::core::array<ulx::scene::SParticle>& particles() const { return Particles; }
    // As stored (a block's value is not clamped).
    ulx::s32 maxParticles() const { return MaxParticles; }

    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    void writeAttributes(ulx::io::IAttributes* out, ulx::io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(ulx::io::IAttributes* in, ulx::io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    void emit(ulx::u32 now, ulx::u32 dt);
    void affect(ulx::u32 now);
    // The maximum particle count as used: 0 .. particleLimit.
    ulx::u32 particleCap() const;

    ulx::core::array<ulx::scene::SParticle> Particles;
    ulx::u32 LastTime = 0;
    ulx::u32 EmissionTime = 0;
    ulx::scene::CMeshBuffer<ulx::video::S3DVertex>* Buffer;
    ulx::core::vector3df Direction{0, 0.03f, 0};
    ulx::s32 MaxParticles = 200;
    ulx::s32 MinPerSecond = 10;
    ulx::s32 MaxPerSecond = 20;
    ulx::core::vector3df EmitArea{0, 0, 0};
    ulx::s32 MaxAngleDegrees = 0;
    ulx::s32 MinLifeTime = 1000;
    ulx::s32 MaxLifeTime = 1200;
    ulx::video::SColor MinStartColor{0xffffffff};
    ulx::video::SColor MaxStartColor{0xffffffff};
    ulx::core::size2df MinStartSize{5, 5};
    ulx::core::size2df MaxStartSize{5, 5};
    bool FadeOut = false;
    ulx::s32 FadeTime = 1000;
    ulx::video::SColor FadeTargetColor{0x00000000};
    bool Gravity = false;
    ulx::s32 GravityAffectingTime = 1000;
    ulx::core::vector3df GravityForce{0, -0.03f, 0};
    bool ChangeScale = false;
    ulx::core::size2df ScaleTo{10, 10};
    // The particles made in one emission, before they go to the front.
    ulx::core::array<ulx::scene::SParticle> Born;
};
