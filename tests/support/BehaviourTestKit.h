#pragma once
// What the behaviour and action tests share: a windowless device over the
// recording null driver with a real scene manager and a cursor control whose
// position the test sets; engine events posted through the device as the
// window would post them; frames on the scene's virtual time; and round
// trips of behaviour records (chunk 25) and action lists (chunk 29) through
// the real writer and reader.

#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/IKestoSerializationSupport.h"
#include "player/KestoChunks.h"
#include "player/behaviours/CQBActionHandler.h"
#include "scene/CSceneManager.h"
#include "scene/SceneVideoHooks.h"
#include "scene/ISceneNode.h"
#include "scene/ISceneNodeAnimator.h"
#include "scene/device/SEngineEvent.h"
#include "tests/support/FakeCursorControl.h"
#include "tests/support/HeadlessDeviceStub.h"
#include "tests/support/InMemoryWriteFile.h"
#include "tests/support/RecordingNullDriver.h"

#include <cstring>
#include <vector>

namespace ulx::test {

inline SEngineEvent mouseEvent(EMouseEventKind kind, s32 x, s32 y, f32 wheel = 0)
{
    SEngineEvent event{};
    event.kind = EEK_MOUSE;
    event.mouse.x = x;
    event.mouse.y = y;
    event.mouse.wheel = kind == EMK_WHEEL ? wheel : 0;
    event.mouse.mouseKind = kind;
    return event;
}

inline SEngineEvent keyEvent(s32 keyCode, bool pressed, wchar character = 0, bool shift = false, bool control = false)
{
    SEngineEvent event{};
    event.kind = EEK_KEY;
    event.key.character = character;
    event.key.keyCode = keyCode;
    event.key.pressed = pressed;
    event.key.shift = shift;
    event.key.control = control;
    return event;
}

// A device without a window whose cursor control is a FakeCursorControl: a
// device made with the null driver has no window, and its own cursor would
// answer (-1, -1).
class BehaviourTestDevice : public HeadlessDeviceStub
{
public:
    explicit BehaviourTestDevice(const core::size2du& screen = core::size2du(800, 600))
        : HeadlessDeviceStub(SDeviceCreationRecord())
    {
        scene::installMeshManipulatorCreator();
        Cursor = new FakeCursorControl();
        CursorControl = Cursor;
        Driver = new RecordingNullDriver(FileSystem, screen);
        VideoDriver = Driver;
        SceneManager = scene::createSceneManager(VideoDriver, FileSystem, CursorControl, nullptr);
    }

    // Puts the cursor at (x, y), then posts the mouse event there.
    bool mouse(EMouseEventKind kind, s32 x, s32 y, f32 wheel = 0)
    {
        Cursor->Position = core::position2d<s32>(x, y);
        const core::size2du screen = Driver->screenSize();
        if (screen.Width && screen.Height)
            Cursor->Relative = core::vector2d<f32>(f32(x) / f32(screen.Width), f32(y) / f32(screen.Height));
        return postEvent(mouseEvent(kind, x, y, wheel));
    }
    // A press and a release of the left button at (x, y).
    void click(s32 x, s32 y)
    {
        mouse(EMK_LEFT_PRESSED, x, y);
        mouse(EMK_LEFT_RELEASED, x, y);
    }
    bool key(s32 keyCode, bool pressed, wchar character = 0)
    {
        return postEvent(keyEvent(keyCode, pressed, character));
    }

    // Both are held by the device.
    RecordingNullDriver* Driver;
    FakeCursorControl* Cursor;
};

// The scene's clock stopped at a time the test moves: each frame sets the
// virtual time and animates the scene manager's tree, as the main loop
// does. The timer runs again when it goes.
class VirtualFrames
{
public:
    explicit VirtualFrames(scene::ISceneManager* manager, u32 startMs = 1000) : Manager(manager), Now(startMs)
    {
        os::stopTimer();
        os::setVirtualTime(Now);
    }
    ~VirtualFrames() { os::startTimer(); }
    VirtualFrames(const VirtualFrames&) = delete;
    VirtualFrames& operator=(const VirtualFrames&) = delete;

    // `count` frames, each `stepMs` after the one before.
    void run(u32 count = 1, u32 stepMs = 16)
    {
        for (u32 i = 0; i < count; ++i) {
            Now += stepMs;
            os::setVirtualTime(Now);
            Manager->rootNode()->animate(Now);
        }
    }
    u32 now() const { return Now; }

private:
    scene::ISceneManager* Manager;
    u32 Now;
};

// ---- stream round trips -----------------------------------------------------------

// A reader over a copy of the bytes, with the device and sound engine given.
inline CKestoDeserializer* readerOver(const std::vector<u8>& bytes, OstriluxDevice* device = nullptr,
                                      sonavert::ISoundEngine* soundEngine = nullptr)
{
    u8* copy = new u8[bytes.size() + 1];
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    io::IReadFile* file = io::makeMemoryReadFile(copy, static_cast<s32>(bytes.size()), "behaviours.ksto", true);
    auto* reader = new CKestoDeserializer(file, device, soundEngine);
    file->releaseReference();
    return reader;
}

// What `write` writes through the real writer.
template <class Write>
std::vector<u8> writtenBytes(Write&& write)
{
    auto* file = new InMemoryWriteFile("behaviours.ksto");
    {
        CKestoSerializer writer(file);
        write(writer);
    }
    std::vector<u8> bytes = file->bytes;
    file->releaseReference();
    return bytes;
}

// The list's chunk 29.
inline std::vector<u8> actionListBytes(IQBActionHandler* list)
{
    return writtenBytes([list](CKestoSerializer& w) { list->writeBlock(&w); });
}

// A new list (one reference for the caller) read from a chunk 29.
inline CQBActionHandler* readActionList(const std::vector<u8>& bytes, OstriluxDevice* device = nullptr,
                                        sonavert::ISoundEngine* soundEngine = nullptr)
{
    CKestoDeserializer* reader = readerOver(bytes, device, soundEngine);
    auto* list = new CQBActionHandler(nullptr, nullptr);
    list->readBlock(reader);
    reader->releaseReference();
    return list;
}

inline CQBActionHandler* roundTripActionList(IQBActionHandler* list, OstriluxDevice* device = nullptr)
{
    return readActionList(actionListBytes(list), device);
}

// The behaviour's record as the scene writer writes it for its node.
inline std::vector<u8> behaviourRecordBytes(scene::ISceneNodeAnimator* behaviour)
{
    return writtenBytes([behaviour](CKestoSerializer& w) {
        w.beginChunk(CHUNK_BEHAVIOUR);
        w.writeInt(behaviour->typeId());
        if (auto* block = dynamic_cast<IKestoSerializationSupport*>(behaviour))
            block->writeBlock(&w);
        w.endChunk(CHUNK_BEHAVIOUR);
    });
}

// Reads a chunk 25 onto the node with the real reader (which knows the
// device); the behaviour it added (held by the node) or null.
inline scene::ISceneNodeAnimator* readBehaviourRecord(const std::vector<u8>& bytes, scene::ISceneNode* node,
                                                      scene::ISceneManager* sceneManager, OstriluxDevice* device)
{
    CKestoDeserializer* reader = readerOver(bytes, device);
    const u32 before = node ? node->animators().getSize() : 0;
    scene::ISceneNodeAnimator* made = nullptr;
    if (reader->readChunkHeader() == CHUNK_BEHAVIOUR) {
        reader->readAnimator(node, sceneManager);
        if (node && node->animators().getSize() > before)
            made = node->animators().getLast()->element;
    }
    reader->releaseReference();
    return made;
}

} // namespace ulx::test
