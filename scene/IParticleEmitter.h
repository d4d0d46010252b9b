#pragma once
// Particle emitters: each step of a particle system the node's emitter says
// how many particles are born and how each starts. All kinds share the rate,
// angle, life, colour and size rules and differ in where a particle starts.
// Emitters draw from the engine's one random sequence; the order of the
// draws is part of their behaviour. Main thread only.

#include "foundation/core/aabbox3d.h"
#include "foundation/io/IAttributeExchangingObject.h"
#include "scene/SParticle.h"

namespace ulx::io {
class IAttributes;
}

namespace ulx::scene {

class IAnimatedMeshSceneNode;
class IMesh;

enum EParticleEmitterType : s32 {
    EPET_POINT = 0,
    EPET_ANIMATED_MESH = 1,
    EPET_BOX = 2,
    EPET_CYLINDER = 3,
    EPET_MESH = 4,
    EPET_RING = 5,
    EPET_SPHERE = 6,
    EPET_COUNT = 7
};

// Literal list of the particle node's "Emitter" attribute, by type id.
inline constexpr const char* particleEmitterTypeNames[] = {"Point", "AnimatedMesh", "Box",    "Cylinder",
                                                           "Mesh",  "Ring",         "Sphere", nullptr};

class IParticleEmitter : public virtual io::IAttributeExchangingObject
{
public:
    // Births for a step at now, elapsedMs after the last call. out points at
    // the first new particle and stays valid until the next call; it is left
    // alone when the result is 0.
    virtual s32 emit(u32 now, u32 elapsedMs, SParticle*& out) = 0;

    virtual void setDirection(const core::vector3df& direction) = 0;
    virtual void setMinParticlesPerSecond(u32 rate) = 0;
    virtual void setMaxParticlesPerSecond(u32 rate) = 0;
    virtual void setMinStartColor(video::SColor colour) = 0;
    virtual void setMaxStartColor(video::SColor colour) = 0;
    virtual void setMaxStartSize(const core::size2df& size) = 0;
    virtual void setMinStartSize(const core::size2df& size) = 0;

    virtual const core::vector3df& getDirection() const = 0;
    virtual u32 getMinParticlesPerSecond() const = 0;
    virtual u32 getMaxParticlesPerSecond() const = 0;
    virtual video::SColor getMinStartColor() const = 0;
    virtual video::SColor getMaxStartColor() const = 0;
    virtual const core::size2df& getMaxStartSize() const = 0;
    virtual const core::size2df& getMinStartSize() const = 0;

    // Reads the emitter's attribute form; the result tells the node where
    // the attributes after the emitter's begin. Kinds without a form read
    // nothing and answer 0.
    virtual s32 readAttributesFrom(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options)
    {
        (void)startIndex;
        (void)in;
        (void)options;
        return 0;
    }

    virtual EParticleEmitterType typeId() const { return EPET_POINT; }
};

// The mesh and node emitters keep plain pointers: the caller keeps the mesh
// or node alive as long as the emitter.

class IParticleAnimatedMeshSceneNodeEmitter : public IParticleEmitter
{
public:
    virtual void setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node) = 0;
    virtual void setUseNormalDirection(bool use) = 0;
    virtual void setNormalDirectionModifier(f32 modifier) = 0;
    virtual void setEveryMeshVertex(bool every) = 0;
    virtual IAnimatedMeshSceneNode* getAnimatedMeshSceneNode() const = 0;
    virtual bool isUsingNormalDirection() const = 0;
    virtual f32 getNormalDirectionModifier() const = 0;
    virtual bool getEveryMeshVertex() const = 0;
};

class IParticleBoxEmitter : public IParticleEmitter
{
public:
    virtual void setBox(const core::aabbox3df& box) = 0;
    virtual const core::aabbox3df& getBox() const = 0;
};

// The circle lies in the XZ plane about the centre; the normal only gives
// the direction and length scale of the extrusion.
class IParticleCylinderEmitter : public IParticleEmitter
{
public:
    virtual void setCenter(const core::vector3df& centre) = 0;
    virtual void setNormal(const core::vector3df& normal) = 0;
    virtual void setRadius(f32 radius) = 0;
    virtual void setLength(f32 length) = 0;
    virtual void setOutlineOnly(bool outlineOnly) = 0;
    virtual const core::vector3df& getCenter() const = 0;
    virtual const core::vector3df& getNormal() const = 0;
    virtual f32 getRadius() const = 0;
    virtual f32 getLength() const = 0;
    virtual bool getOutlineOnly() const = 0;
};

class IParticleMeshEmitter : public IParticleEmitter
{
public:
    virtual void setMesh(IMesh* mesh) = 0;
    virtual void setUseNormalDirection(bool use) = 0;
    virtual void setNormalDirectionModifier(f32 modifier) = 0;
    virtual void setEveryMeshVertex(bool every) = 0;
    virtual const IMesh* getMesh() const = 0;
    virtual bool isUsingNormalDirection() const = 0;
    virtual f32 getNormalDirectionModifier() const = 0;
    virtual bool getEveryMeshVertex() const = 0;
};

class IParticleRingEmitter : public IParticleEmitter
{
public:
    virtual void setCenter(const core::vector3df& centre) = 0;
    virtual void setRadius(f32 radius) = 0;
    virtual void setRingThickness(f32 thickness) = 0;
    virtual const core::vector3df& getCenter() const = 0;
    virtual f32 getRadius() const = 0;
    virtual f32 getRingThickness() const = 0;
};

class IParticleSphereEmitter : public IParticleEmitter
{
public:
    virtual void setCenter(const core::vector3df& centre) = 0;
    virtual void setRadius(f32 radius) = 0;
    virtual const core::vector3df& getCenter() const = 0;
    virtual f32 getRadius() const = 0;
};

} // namespace ulx::scene
