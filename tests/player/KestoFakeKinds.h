#pragma once
// Fake program node kinds and a fake behaviour factory for the scene, node
// tree and panorama tests and the document fuzz target. Each fake kind has
// a small block: an int value and the number of materials the node holds.
// The mesh node fakes also carry a metadata container, the camera an
// "Active" flag, the animated mesh a mesh and a static flag.

#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/IKestoSerializationSupport.h"
#include "player/KestoChunks.h"
#include "player/KestoCreatorHooks.h"
#include "player/nodes/CKestoAnimatedMeshSceneNode.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/IKestoMetaDataContainer.h"
#include "scene/IAnimatedMesh.h"
#include "scene/ISceneNodeAnimator.h"
#include "scene/SMesh.h"
#include "video/SMaterial.h"

#include <vector>

namespace ulx::test {

// The parameter takes an array of exactly five chars, four letters and the terminator, so a
// literal of another length does not compile. Being constexpr, the result can serve as a template
// argument and as a case label further down.
inline constexpr u32 kindId(const char (&name)[5])
{
    return scene::makeNodeTypeId(name[0], name[1], name[2], name[3]);
}

// The same for a name of at least four characters.
inline u32 kindIdOf(const char* name)
{
    // Four characters are read without a length check and the rest are ignored, so "kmsh" and
    // "kmshX" give the same id.
    return scene::makeNodeTypeId(name[0], name[1], name[2], name[3]);
}

// The block every fake kind reads and writes.
struct FakeKindBlock : IKestoSerializationSupport
{
    s32 value = 0;
    core::array<video::SMaterial> materials;

    // Stores how many materials there are but nothing of their contents. The two ints must stay in
    // the order in which readBlock takes them.
    void writeBlock(CKestoSerializer* writer) override
    {
        writer->writeInt(value);
        writer->writeInt(static_cast<s32>(materials.size()));
    }
    void readBlock(CKestoDeserializer* reader) override
    {
        value = reader->readInt();
        const s32 count = reader->readInt();
        // Reading replaces the old list, so a second read does not add to the first.
        materials.clearAll();
        // The cap keeps a wild count in a damaged or fuzzed document from growing the array: a
        // count of 1000 gives 16 default materials, and zero or a negative one gives none. A block
        // with more than 16 materials therefore does not come back whole.
        for (s32 i = 0; i < count && i < 16; ++i)
            materials.append(video::SMaterial());
    }
};

// One class serves all the kinds that need no special interface, which is why the type id is
// handed in and stored and not fixed by the class.
class FakeKindNode : public scene::ISceneNode
{
public:
    FakeKindNode(u32 type, const SKestoNodeArguments& a)
        : ISceneNode(a.parent, a.sceneManager, a.id, a.position, a.rotation, a.scale, a.notifier), Type(type)
    {
    }
    void draw() override {}
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    u32 typeId() const override { return Type; }
    // An index past the end gives null. The pointer leads into the block's own array, so it should
    // not be kept across another read of the block.
    video::SMaterial* material(u32 i) override { return i < Block.materials.size() ? &Block.materials[i] : nullptr; }
    u32 materialCount() const override { return Block.materials.size(); }
    // Only counts its calls, so that a test can tell whether and how often the hook was reached.
    void reservedHook() override { ++Hooks; }

    u32 Type;
    FakeKindBlock Block;
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    s32 Hooks = 0;
};

// Entries of chunk 32 holding one int each.
class FakeMetaData : public IKestoMetaDataContainer
{
public:
    s32 count() const override { return static_cast<s32>(Entries.size()); }
    // The tree tests look only at the int entries.
    IKestoMetaDataEntry* get(s32) const override { return nullptr; }
    void add(IKestoMetaDataEntry*) override {}
    void remove(IKestoMetaDataEntry*) override {}
    IKestoMetaDataEntry* createEntry(s32) override { return nullptr; }
    void copyFrom(const IKestoMetaDataContainer*) override {}
    // Each entry becomes a chunk 32 of its own with a leading 0 before the value: the entry 7 is
    // written as the ints 0 and 7. The reader accepts just the entries that start with that 0.
    void writeBlock(CKestoSerializer* writer) override
    {
        writer->beginChunk(CHUNK_METADATA);
        for (s32 entry : Entries) {
            writer->beginChunk(32);
            writer->writeInt(0);
            writer->writeInt(entry);
            writer->endChunk(32);
        }
        writer->endChunk(CHUNK_METADATA);
    }
    void readBlock(CKestoDeserializer* reader) override
    {
        // The caller has already entered the metadata chunk, so this is the end of the whole
        // container. It must be taken before the loop, because nextSubChunk makes the sub-chunk
        // the current one.
        const s32 end = reader->currentChunkEnd();
        u16 tag;
        while (reader->nextSubChunk(end, tag)) {
            const s32 chunkEnd = reader->currentChunkEnd();
            // The tag is tested first, so nothing is read from a chunk of another kind. The value
            // is read only when the leading int is 0, and it is appended to the entries already
            // held.
            if (tag == 32 && reader->readInt() == 0)
                Entries.push_back(reader->readInt());
            // Moves to the end of the sub-chunk however much of it was read, so foreign tags and
            // longer entries do not throw the next step off.
            reader->skipTo(chunkEnd);
        }
    }
    std::vector<s32> Entries;
};

// A mesh node whose answers come from public fields, so a test can set the collision and material
// flags directly and look at the mesh and metadata that a load has left.
class FakeMeshNode : public CKestoMeshSceneNode
{
public:
    FakeMeshNode(u32 type, const SKestoNodeArguments& a)
        : CKestoMeshSceneNode(a.parent, a.sceneManager, a.id, a.position, a.rotation, a.scale, a.notifier), Type(type)
    {
    }
    // Setting null drops the reference to the mesh still held. In a destructor the call resolves
    // to this class's own setMesh.
    ~FakeMeshNode() override { setMesh(nullptr); }

    void draw() override {}
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    u32 typeId() const override { return Type; }
    video::SMaterial* material(u32 i) override { return i < Block.materials.size() ? &Block.materials[i] : nullptr; }
    u32 materialCount() const override { return Block.materials.size(); }

    scene::IMesh* getMesh() override { return Mesh; }
    bool isCollisionEnabled() const override { return Collision; }
    IKestoMetaDataContainer* metaDataContainer() override { return &MetaData; }
    bool shouldWriteMaterials() const override { return WriteMaterials; }
    // Makes an empty mesh on the first call with true. Later calls keep that mesh as long as no
    // other has been set, and false changes nothing.
    void setUseOwnMesh(bool on) override
    {
        if (on && !OwnMesh) {
            auto* own = new scene::SMesh();
            // The new mesh starts with one reference and setMesh adds a second; the release below
            // gives up the first, so the node is left as the sole holder.
            setMesh(own);
            own->releaseReference();
            // Has to come after setMesh, which resets the flag for whatever mesh it is given.
            OwnMesh = true;
        }
    }
    // Holds a reference to the mesh.
    void setMesh(scene::IMesh* mesh) override
    {
        // The new mesh is referenced before the old one is released, so setting the mesh already
        // held cannot destroy it on the way.
        if (mesh)
            mesh->addReference();
        if (Mesh)
            Mesh->releaseReference();
        Mesh = mesh;
        OwnMesh = false;
    }

    u32 Type;
    FakeKindBlock Block;
    FakeMetaData MetaData;
    scene::IMesh* Mesh = nullptr;
    bool OwnMesh = false;
    bool Collision = true;
    bool WriteMaterials = true;
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
};

// The camera's own block part is replaced by a one-flag block.
class FakeCameraNode : public CKestoCameraSceneNode
{
public:
    // Hands the base a look-at point from the arguments where the other fakes pass rotation and
    // scale.
    explicit FakeCameraNode(const SKestoNodeArguments& a)
        : CKestoCameraSceneNode(a.parent, a.sceneManager, a.id, a.position, a.lookAt, a.notifier)
    {
    }
    u32 typeId() const override { return kindId("kcam"); }
    bool isActive() const override { return Active; }
    // One bool is the whole block: there is no value and no material count as in FakeKindBlock, so
    // the camera's data cannot be read by the other fakes' block code.
    void writeBlock(CKestoSerializer* writer) override { writer->writeBool(Active); }
    void readBlock(CKestoDeserializer* reader) override { Active = reader->readBool(); }
    bool Active = false;
};

class FakeAnimatedMeshNode : public scene::CKestoAnimatedMeshSceneNode
{
public:
    explicit FakeAnimatedMeshNode(const SKestoNodeArguments& a)
        : CKestoAnimatedMeshSceneNode(a.parent, a.sceneManager, a.id, a.position, a.rotation, a.scale, a.notifier)
    {
    }
    // Balances the reference taken in setMesh.
    ~FakeAnimatedMeshNode() override
    {
        if (Mesh)
            Mesh->releaseReference();
    }
    void draw() override {}
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    u32 typeId() const override { return scene::makeNodeTypeId('k', 'a', 'n', 'm'); }
    video::SMaterial* material(u32 i) override { return i < Block.materials.size() ? &Block.materials[i] : nullptr; }
    u32 materialCount() const override { return Block.materials.size(); }
    scene::IAnimatedMesh* getMesh() override { return Mesh; }
    bool hasStaticSkinnedMesh() const override { return StaticMesh; }
    void setMesh(scene::IAnimatedMesh* mesh) override
    {
        // References the new mesh first, for the same reason as in FakeMeshNode: with the same
        // mesh given twice, releasing first could drop its last reference.
        if (mesh)
            mesh->addReference();
        if (Mesh)
            Mesh->releaseReference();
        Mesh = mesh;
    }

    FakeKindBlock Block;
    scene::IAnimatedMesh* Mesh = nullptr;
    bool StaticMesh = false;
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
};

// A behaviour of any type id with an int block.
class FakeBehaviour : public scene::ISceneNodeAnimator, public IKestoSerializationSupport
{
public:
    // Takes any id as it is; the range of ids is enforced by the factory in FakeKindsRegistered.
    explicit FakeBehaviour(s32 type) : Type(type) {}
    void animateNode(scene::ISceneNode*, u32) override {}
    // Gives no copy, so a node that clones its behaviours gets null from this one.
    scene::ISceneNodeAnimator* clone(scene::ISceneNode*, scene::ISceneManager*, void*) override { return nullptr; }
    s32 typeId() const override { return Type; }
    void writeBlock(CKestoSerializer* writer) override { writer->writeInt(Value); }
    void readBlock(CKestoDeserializer* reader) override { Value = reader->readInt(); }
    s32 Type;
    s32 Value = 0;
};

// Registers the fake kinds while it lives: "kmsh", "kwtr" and "ksky" as
// mesh nodes, "kcam", "kanm", and every other kind of the format as a plain
// fake node. The behaviour factory makes behaviours of 100 to 118.
class FakeKindsRegistered
{
public:
    // Registering a kind returns the one it replaces, and that is stored with its id for the
    // destructor. Objects of this class may be nested if they are destroyed in reverse order, as
    // locals are.
    FakeKindsRegistered()
    {
        for (u32 id : allKinds())
            Previous.push_back({id, registerKestoNodeKind(id, kindFor(id))});
        PreviousCreator = scene::setKestoAnimatorCreator(&createBehaviour);
    }
    ~FakeKindsRegistered()
    {
        for (const auto& p : Previous)
            registerKestoNodeKind(p.first, p.second);
        scene::setKestoAnimatorCreator(PreviousCreator);
    }
    // A copy would put the former hooks back a second time, perhaps while the original is still in
    // use.
    FakeKindsRegistered(const FakeKindsRegistered&) = delete;
    FakeKindsRegistered& operator=(const FakeKindsRegistered&) = delete;

    // The ids that are replaced and later restored. One added here also needs a branch in kindFor
    // or a case in plainCreator, or it is registered with a null creator.
    static std::vector<u32> allKinds()
    {
        return {kindId("kmsh"), kindId("klgh"), kindId("kptc"), kindId("kpth"), kindId("kbll"),
                kindId("kcam"), kindId("k2dm"), kindId("k2do"), kindId("kanm"), kindId("k3ds"),
                kindId("ktrr"), kindId("kwtr"), kindId("hspt"), kindId("ksky"), kindId("kdyt")};
    }

    static scene::ISceneNodeAnimator* createBehaviour(s32 typeId, scene::ISceneManager*, gui::ICursorControl*,
                                                      IKestoSerializationSupport** block)
    {
        // Both ends are included: 100 and 118 give a behaviour, 99 and 119 give null and leave the
        // block pointer untouched.
        if (typeId < 100 || typeId > 118)
            return nullptr;
        auto* behaviour = new FakeBehaviour(typeId);
        // The block is the behaviour itself seen through its second base, so the two pointers may
        // differ in address. No extra reference is taken: the block lives just as long as the
        // returned behaviour.
        if (block)
            *block = behaviour;
        return behaviour;
    }

private:
    static SKestoNodeKind kindFor(u32 id)
    {
        SKestoNodeKind kind;
        if (id == kindId("kmsh") || id == kindId("kwtr") || id == kindId("ksky")) {
            // The id is known only at run time but the creator needs it as a template argument, so
            // the comparison picks among ready-made instances.
            kind.create = id == kindId("kwtr")   ? &mesh<kindId("kwtr")>
                          : id == kindId("ksky") ? &mesh<kindId("ksky")>
                                                 : &mesh<kindId("kmsh")>;
            kind.serialization = [](scene::ISceneNode* n) -> IKestoSerializationSupport* {
                return &static_cast<FakeMeshNode*>(n)->Block;
            };
        } else if (id == kindId("kcam")) {
            kind.create = [](const SKestoNodeArguments& a) -> scene::ISceneNode* { return new FakeCameraNode(a); };
            // The camera is its own serialization object, unlike the other fakes, which hand out
            // their Block member. This is how its one-flag overrides come into play.
            kind.serialization = [](scene::ISceneNode* n) -> IKestoSerializationSupport* {
                return static_cast<FakeCameraNode*>(n);
            };
        } else if (id == kindId("kanm")) {
            kind.create = [](const SKestoNodeArguments& a) -> scene::ISceneNode* {
                return new FakeAnimatedMeshNode(a);
            };
            kind.serialization = [](scene::ISceneNode* n) -> IKestoSerializationSupport* {
                return &static_cast<FakeAnimatedMeshNode*>(n)->Block;
            };
        } else {
            // Together with the branches above, the ten cases of plainCreator cover all fifteen
            // ids of allKinds.
            kind.create = plainCreator(id);
            kind.serialization = [](scene::ISceneNode* n) -> IKestoSerializationSupport* {
                return &static_cast<FakeKindNode*>(n)->Block;
            };
        }
        return kind;
    }

    // One creator per kind, so that the node knows its id.
    template <u32 Id>
    static scene::ISceneNode* mesh(const SKestoNodeArguments& a)
    {
        return new FakeMeshNode(Id, a);
    }
    template <u32 Id>
    static scene::ISceneNode* plain(const SKestoNodeArguments& a)
    {
        return new FakeKindNode(Id, a);
    }
    // Maps a run-time id to the instance compiled for it. An id without a case gives null.
    static SKestoNodeKind::Creator plainCreator(u32 id)
    {
        switch (id) {
        case kindId("klgh"): return &plain<kindId("klgh")>;
        case kindId("kptc"): return &plain<kindId("kptc")>;
        case kindId("kpth"): return &plain<kindId("kpth")>;
        case kindId("kbll"): return &plain<kindId("kbll")>;
        case kindId("k2dm"): return &plain<kindId("k2dm")>;
        case kindId("k2do"): return &plain<kindId("k2do")>;
        case kindId("k3ds"): return &plain<kindId("k3ds")>;
        case kindId("ktrr"): return &plain<kindId("ktrr")>;
        case kindId("hspt"): return &plain<kindId("hspt")>;
        case kindId("kdyt"): return &plain<kindId("kdyt")>;
        default: return nullptr;
        }
    }

    // Ids with the kinds they had before, in the order of registration.
    std::vector<std::pair<u32, SKestoNodeKind>> Previous;
    scene::KestoAnimatorCreator PreviousCreator = nullptr;
};

} // namespace ulx::test
