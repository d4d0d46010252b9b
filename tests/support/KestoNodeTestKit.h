#pragma once
// What the tests of the program's node kinds share: a windowless device
// over the recording null driver with a real scene manager, where a node is
// written by the real scene writer into its record and read back by the
// real reader into a fresh scene manager; the keys an attribute exchange
// writes, in order; and scene stream bytes compared with a readable report
// of the first difference.

#include "foundation/io/CAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/IKestoSerializationSupport.h"
#include "player/KestoCreatorHooks.h"
#include "player/PlayerCreatorHooks.h"
#include "player/nodes/KestoNodeKinds.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/CSceneManager.h"
#include "scene/ISceneNode.h"
#include "scene/SceneVideoHooks.h"
#include "tests/support/HeadlessDeviceStub.h"
#include "tests/support/InMemoryWriteFile.h"
#include "tests/support/RecordingNullDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ulx::test {

// A device without a window: the recording null driver (OpenGL's
// transparent material types) and a real scene manager over it.
class NodeTestDevice : public HeadlessDeviceStub
{
public:
    explicit NodeTestDevice(const core::size2du& screen = core::size2du(800, 600))
        : HeadlessDeviceStub(SDeviceCreationRecord())
    {
        // Clones and the collision set-up copy and count through it.
        scene::installMeshManipulatorCreator();
        Driver = new RecordingNullDriver(FileSystem, screen);
        Driver->useOpenGLTransparency();
        VideoDriver = Driver;
        SceneManager = scene::createSceneManager(VideoDriver, FileSystem, nullptr, nullptr);
    }

    // The same object as videoDriver(); the device holds it.
    RecordingNullDriver* Driver;
};

// The program's node kinds in the scene reader's rows and the default
// camera in the player's hook while it lives; what was there before comes
// back afterwards.
class ProgramNodeKindsInstalled
{
public:
    ProgramNodeKindsInstalled()
    {
        for (const u32 id : {scene::EKNT_CAMERA, scene::EKNT_MESH, scene::EKNT_PATH, scene::EKNT_DUMMY_TRANSFORMATION,
                             scene::EKNT_ANIMATED_MESH, scene::EKNT_SKY_BOX, scene::EKNT_BILLBOARD, scene::EKNT_LIGHT,
                             scene::EKNT_3D_SOUND, scene::EKNT_TERRAIN, scene::EKNT_WATER,
                             scene::EKNT_PARTICLE_SYSTEM, scene::EKNT_2D_OVERLAY,
                             scene::EKNT_2D_MOBILE_INPUT, scene::EKNT_HOTSPOT}) {
            const SKestoNodeKind* kind = kestoNodeKind(id);
            Previous.push_back({id, kind ? *kind : SKestoNodeKind{}});
            registerKestoNodeKind(id, SKestoNodeKind{});
        }
        PreviousCamera = setDefaultCameraCreator(nullptr);
        installKestoNodeKinds();
    }
    ~ProgramNodeKindsInstalled()
    {
        for (const auto& p : Previous)
            registerKestoNodeKind(p.first, p.second);
        setDefaultCameraCreator(PreviousCamera);
    }
    ProgramNodeKindsInstalled(const ProgramNodeKindsInstalled&) = delete;
    ProgramNodeKindsInstalled& operator=(const ProgramNodeKindsInstalled&) = delete;

private:
    std::vector<std::pair<u32, SKestoNodeKind>> Previous;
    DefaultCameraCreator PreviousCamera = nullptr;
};

// The device, its scene manager and a second, fresh one over the same
// driver, where records read back land; the program's node kinds are
// installed meanwhile.
class KestoNodeWorld
{
public:
    explicit KestoNodeWorld(const core::size2du& screen = core::size2du(800, 600))
        : device(new NodeTestDevice(screen)), driver(device->Driver), manager(device->sceneManager()),
          fresh(manager->createNewSceneManager(false))
    {
    }
    ~KestoNodeWorld()
    {
        fresh->releaseReference();
        device->releaseReference();
    }
    KestoNodeWorld(const KestoNodeWorld&) = delete;
    KestoNodeWorld& operator=(const KestoNodeWorld&) = delete;

    // The node's record (chunk 9 with all it holds), from the scene writer.
    std::vector<u8> writeRecord(scene::ISceneNode* node, bool withMetaData = true) const
    {
        auto* file = new InMemoryWriteFile("scene.ksto");
        {
            CKestoSerializer writer(file);
            writer.setWriteMetaData(withMetaData);
            writer.setVideoDriver(driver);
            // Skinned meshes are referred to by their names in the cache.
            writer.setMeshCache(node && node->sceneManager() ? node->sceneManager()->meshCache() : nullptr);
            writer.writeSceneNode(node, node ? node->sceneManager() : nullptr);
            EXPECT_EQ(writer.openChunkCount(), 0u);
        }
        std::vector<u8> bytes = file->bytes;
        file->releaseReference();
        return bytes;
    }

    // Reads a record below the root of `into` with the real reader (which
    // knows the device); the node it made, held by the root, or null.
    scene::ISceneNode* readRecord(const std::vector<u8>& record, scene::ISceneManager* into) const
    {
        u8* copy = new u8[record.size() + 1];
        if (!record.empty())
            std::memcpy(copy, record.data(), record.size());
        io::IReadFile* file = io::makeMemoryReadFile(copy, static_cast<s32>(record.size()), "folder/scene.ksto", true);
        auto* reader = new CKestoDeserializer(file, device, nullptr);
        file->releaseReference();
        scene::ISceneNode* root = into->rootNode();
        const u32 before = root->children().getSize();
        scene::ISceneNode* made = nullptr;
        if (reader->readChunkHeader() == 9) {
            reader->readSceneNode(root, into, 1);
            if (root->children().getSize() > before)
                made = root->children().getLast()->element;
        }
        reader->releaseReference();
        return made;
    }

    // The node written and read back into the fresh scene manager, as its
    // own class, or null.
    template <class Node>
    Node* roundTrip(scene::ISceneNode* node, bool withMetaData = true) const
    {
        return dynamic_cast<Node*>(readRecord(writeRecord(node, withMetaData), fresh));
    }

    ProgramNodeKindsInstalled kinds;
    NodeTestDevice* device;
    RecordingNullDriver* driver;
    scene::ISceneManager* manager;
    scene::ISceneManager* fresh;
};

// An attribute bag the holder releases.
struct Attributes
{
    Attributes() : bag(new io::CAttributes()) {}
    ~Attributes() { bag->releaseReference(); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    io::IAttributes* operator->() const { return bag; }
    io::IAttributes* get() const { return bag; }

    std::vector<std::string> keys() const
    {
        std::vector<std::string> out;
        for (u32 i = 0; i < bag->count(); ++i)
            out.emplace_back(bag->nameAt(static_cast<s32>(i)));
        return out;
    }

    io::CAttributes* bag;
};

// The options record of the full attribute set (flag 8).
inline io::SAttributeReadWriteOptions fullAttributeSet()
{
    io::SAttributeReadWriteOptions options;
    options.Flags = 8;
    return options;
}

// What `from` writes, read into `into`; the bag is returned for a look.
inline void exchangeAttributes(const io::IAttributeExchangingObject* from, io::IAttributeExchangingObject* into,
                               Attributes& bag, io::SAttributeReadWriteOptions* options = nullptr)
{
    from->writeAttributes(bag.get(), options);
    into->readAttributes(bag.get(), options);
}

// The block an object (a node's block part, a metadata entry) writes,
// alone, by the real writer.
template <class Block>
std::vector<u8> blockBytes(Block* object, video::IVideoDriver* driver = nullptr)
{
    auto* file = new InMemoryWriteFile("block.ksto");
    {
        CKestoSerializer writer(file);
        writer.setVideoDriver(driver);
        object->writeBlock(&writer);
    }
    std::vector<u8> bytes = file->bytes;
    file->releaseReference();
    return bytes;
}

// Equal bytes, or the offset of the first difference with the bytes
// around it on both sides.
inline ::testing::AssertionResult sameBytes(const std::vector<u8>& actual, const std::vector<u8>& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    const auto around = [at](const std::vector<u8>& b) {
        std::string text;
        const size_t from = at >= 8 ? at - 8 : 0;
        for (size_t i = from; i < b.size() && i < at + 8; ++i) {
            char hex[8];
            std::snprintf(hex, sizeof hex, i == at ? "[%02x]" : "%02x ", b[i]);
            text += hex;
        }
        return text;
    };
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at byte " << at << "\n  actual:   " << around(actual)
                                         << "\n  expected: " << around(expected);
}

} // namespace ulx::test
