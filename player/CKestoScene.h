#pragma once
// A scene of a document: a name and the scene manager whose node tree the
// document stores for it. The 3D scene adds its default camera, its stored
// values, gravity, fog and the node tree. The player asks a scene it enters
// for its collision world and its start camera. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxString.h"
#include "foundation/core/vector3d.h"
#include "video/SColor.h"

namespace ulx::scene {
class ISceneManager;
class IMetaTriangleSelector;
} // namespace ulx::scene

class CKestoCameraSceneNode;
class CKestoDeserializer;
class CKestoSerializer;

class CKestoScene : public ulx::IReferenceCounted
{
public:
    enum EKind : ulx::s32 {
        KIND_3D = 0,
        KIND_PANORAMA = 1
    };

    // Takes a reference to the scene manager, which may be null.
    explicit CKestoScene(ulx::scene::ISceneManager* sceneManager);
    ~CKestoScene() override;

    virtual ulx::s32 kind() const { return KIND_3D; }
    // Clears the scene manager.
    virtual void rebuild();
    // The scene's chunks, inside the scene chunk after its kind.
    virtual void write(CKestoSerializer* writer);
    // The scene's chunks; the scene chunk's header and kind were just read.
    virtual void read(CKestoDeserializer* reader, bool reload);

    const ulx::core::stringc& getName() const { return Name; }
    void setName(const ulx::core::stringc& name) { Name = name; }
    ulx::scene::ISceneManager* getSceneManager() const { return SceneManager; }
    // Takes a reference to the new one and releases the old.
    void setSceneManager(ulx::scene::ISceneManager* sceneManager);
    // The scene manager's clear colour; 0 without a scene manager.
    void getBackgroundColour(ulx::video::SColor& colour) const;

    // The world selector of every colliding mesh node and every static
    // skinned mesh node, one reference for the caller; null without a scene
    // manager. With assignToNodes each such node without a selector of its
    // own gets its one.
    ulx::scene::IMetaTriangleSelector* buildCollisionWorld(bool assignToNodes);
    // The first active "kcam" node in tree order, or null; no reference.
    CKestoCameraSceneNode* findStartCamera() const;

protected:
    // Chunk 26, name and background colour. Another first chunk is given
    // back. With reload both are read and dropped.
    void readHeader(CKestoDeserializer* reader, bool reload);
    void writeHeader(CKestoSerializer* writer) const;

    ulx::core::stringc Name;
    ulx::scene::ISceneManager* SceneManager;
};

class CKesto3DScene : public CKestoScene
{
public:
    explicit CKesto3DScene(ulx::scene::ISceneManager* sceneManager) : CKestoScene(sceneManager) {}

    void write(CKestoSerializer* writer) override;
    void read(CKestoDeserializer* reader, bool reload) override;

    // Where the player's default camera stands and looks when the scene has
    // no active camera node.
    const ulx::core::vector3df& defaultCameraPosition() const { return DefaultCameraPosition; }
    const ulx::core::vector3df& defaultCameraTarget() const { return DefaultCameraTarget; }
    // For documents made by a program rather than read.
    void setDefaultCamera(const ulx::core::vector3df& position, const ulx::core::vector3df& target)
    {
        DefaultCameraPosition = position;
        DefaultCameraTarget = target;
    }

    // Chunk 24's values, kept as read.
    struct SValues
    {
        ulx::s32 first = 4;
        ulx::s32 second = 256;
        ulx::s32 third = 1000;
        ulx::f32 fourth = 0.8f;
        ulx::s32 fifth = 1;
        bool firstFlag = false;
        bool secondFlag = true;
        // Not stored.
        bool thirdFlag = true;
    };
    const SValues& values() const { return Values; }

private:
    ulx::core::vector3df DefaultCameraPosition{0, 0, 0};
    ulx::core::vector3df DefaultCameraTarget{0, 0, 0};
    SValues Values;
};
