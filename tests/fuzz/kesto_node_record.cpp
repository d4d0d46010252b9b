// Fuzz target: one node record of a program node kind. Byte 0 picks the kind
// (its high bit turns editor mode on), byte 1 is how many of the last bytes
// become a metadata chunk 31 after the kind's chunk 10, and the rest is the
// content of chunk 10. The record is read by the real reader below the root
// of a scene manager on the null driver, drawn once, cloned, and both nodes
// are written back; the writer must close every chunk it opens. The reader
// carries the fake sound engine (nothing is heard; "missing.wav" gives no
// sound), and the device's mesh cache holds a skinned mesh under
// "c:/fixture.x" for an animated mesh block to name. Animated mesh, sound
// and light nodes also run frames with huge time steps. Overlays render
// their fonts with the box glyphs into a memory sink (no file is written)
// and load them into the fake font environment of the device; the cursor
// rests inside their default rectangle. A mobile input pad gets a press
// and moves over its rectangle and past it before the frames; a hotspot is
// projected at its own and at extreme points.

#include "foundation/io/IReadFile.h"
#include "foundation/os/ILogger.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "platform/fonts/ulxBoxGlyphs.h"
#include "platform/fonts/ulxFontBackends.h"
#include "player/nodes/CKesto2DMobileInputNode.h"
#include "player/nodes/CKesto2DOverlayNode.h"
#include "player/nodes/CKestoHotspotNode.h"
#include "player/nodes/CKestoAnimatedMeshSceneNode.h"
#include "player/nodes/CKestoPathSceneNode.h"
#include "player/nodes/CKestoTerrainSceneNode.h"
#include "player/nodes/KestoNodeKinds.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/CCameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "tests/player/KestoDocumentTestSupport.h"
#include "scene/IMeshCache.h"
#include "tests/support/FakeCursorControl.h"
#include "tests/support/FakeFontEnvironment.h"
#include "tests/support/InMemoryWriteFile.h"
#include "tests/support/KestoSkinnedFixture.h"
#include "tests/support/sound/FakeSoundEngine.h"
#include "video/IVideoDriver.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using namespace ulx;

namespace {

// The program kinds that exist; later kinds join the list.
const u32 kinds[] = {scene::EKNT_CAMERA,  scene::EKNT_MESH,  scene::EKNT_PATH, scene::EKNT_DUMMY_TRANSFORMATION,
                     scene::EKNT_TERRAIN, scene::EKNT_WATER, scene::EKNT_PARTICLE_SYSTEM,
                     scene::EKNT_ANIMATED_MESH, scene::EKNT_SKY_BOX, scene::EKNT_BILLBOARD, scene::EKNT_LIGHT,
                     scene::EKNT_3D_SOUND, scene::EKNT_2D_OVERLAY, scene::EKNT_2D_MOBILE_INPUT,
                     scene::EKNT_HOTSPOT};

class SilentLogger : public ILogger
{
public:
    ELogLevel logLevel() const override { return ELL_NONE; }
    void setLogLevel(ELogLevel) override {}
    void log(const wchar*, ELogLevel) override {}
    void log(const wchar*, const wchar*, ELogLevel) override {}
    void log(const char*, const char*, ELogLevel) override {}
    void log(const char*, ELogLevel) override {}
};

void put32(std::vector<u8>& b, u32 v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<u8>(v >> (8 * i)));
}

void putChunk(std::vector<u8>& b, u16 tag, const u8* data, size_t size)
{
    b.push_back(static_cast<u8>(tag));
    b.push_back(static_cast<u8>(tag >> 8));
    put32(b, static_cast<u32>(size));
    b.insert(b.end(), data, data + size);
}

// Chunk 9: the fixed fields, then chunk 10 and, when given, chunk 31.
std::vector<u8> recordOf(u32 typeId, const u8* block, size_t blockSize, const u8* meta, size_t metaSize)
{
    std::vector<u8> content;
    put32(content, typeId);
    put32(content, 17);
    put32(content, 4);
    content.insert(content.end(), {'n', 'o', 'd', 'e'});
    const f32 fields[9] = {0, 0, 10, 0, 0, 0, 1, 1, 1};
    for (f32 f : fields) {
        u32 bits;
        std::memcpy(&bits, &f, 4);
        put32(content, bits);
    }
    content.push_back(1);
    put32(content, 1);
    putChunk(content, 10, block, blockSize);
    if (meta)
        putChunk(content, 31, meta, metaSize);
    std::vector<u8> record;
    putChunk(record, 9, content.data(), content.size());
    return record;
}

// The document device with the fake font environment and a cursor.
class FuzzDevice : public test::DocumentTestDevice
{
public:
    FuzzDevice(gui::IGUIEnvironment* environment, gui::ICursorControl* cursor)
    {
        GUIEnvironment = environment;
        CursorControl = cursor;
    }
};

struct Setup
{
    Setup()
    {
        logger = new SilentLogger();
        os::setProcessLogger(logger);
        gdi::setGlyphRasterizer(&glyphs);
        gdi::setFontFileSink(&files);
        auto* cursor = new test::FakeCursorControl();
        cursor->Relative = core::vector2df(0.55f, 0.55f);
        device = new FuzzDevice(new test::FakeFontEnvironment(true, &files), cursor);
        installKestoNodeKinds();
        scene::CSkinnedMesh* fixture = test::makeStandWalkMesh();
        device->sceneManager()->meshCache()->addMesh("c:/fixture.x", fixture);
        fixture->releaseReference();
    }
    SilentLogger* logger;
    gdi::CBoxGlyphRasterizer glyphs;
    gdi::CMemoryFontFileSink files;
    test::DocumentTestDevice* device;
};

void writeBack(scene::ISceneNode* node)
{
    auto* out = new test::InMemoryWriteFile("out/scene.ksto");
    {
        CKestoSerializer writer(out);
        writer.setWriteMetaData(true);
        writer.writeSceneNode(node, node->sceneManager());
        if (writer.openChunkCount() != 0)
            std::abort();
    }
    out->releaseReference();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size < 2 || size > (1u << 20))
        return 0;
    const u32 typeId = kinds[(data[0] & 0x7f) % (sizeof kinds / sizeof kinds[0])];
    const bool editor = (data[0] & 0x80) != 0;
    const size_t rest = size - 2;
    const size_t metaSize = data[1] < rest ? data[1] : rest;
    const std::vector<u8> record =
        recordOf(typeId, data + 2, rest - metaSize, data[1] ? data + size - metaSize : nullptr, metaSize);

    scene::ISceneManager* manager = setup.device->sceneManager()->createNewSceneManager(false);
    manager->parameters()->storeBool("ULX_Editor", editor);
    auto* eye = new scene::CCameraSceneNode(manager->rootNode(), manager, -1, core::vector3df(0, 0, -50),
                                            core::vector3df(0, 0, 0));
    manager->setActiveCamera(eye);
    eye->releaseReference();

    u8* copy = new u8[record.size()];
    std::memcpy(copy, record.data(), record.size());
    io::IReadFile* file = io::makeMemoryReadFile(copy, static_cast<s32>(record.size()), "folder/scene.ksto", true);
    auto* engine = new sonavert::test::FakeSoundEngine();
    engine->Unplayable.insert("missing.wav");
    auto* reader = new CKestoDeserializer(file, setup.device, engine);
    file->releaseReference();
    reader->readChunkHeader();
    reader->readSceneNode(manager->rootNode(), manager, 1);
    reader->releaseReference();

    scene::ISceneNode* node = manager->nodeByType(typeId);
    if (auto* path = dynamic_cast<CKestoPathSceneNode*>(node)) {
        // Its curve is drawn only with debug data on; and any t, however
        // large or not finite, must give an answer.
        path->setDebugDataVisible(1);
        for (const f32 t : {0.0f, 0.4f, 1.0f, -3.5f, 1e10f, -1e30f, std::numeric_limits<f32>::quiet_NaN(),
                            std::numeric_limits<f32>::infinity()})
            (void)path->getPositionAt(t);
    }
    if (auto* terrain = dynamic_cast<CKestoTerrainSceneNode*>(node))
        terrain->rebuildMeshes(0, 0, terrain->grid().width, terrain->grid().depth);
    if (auto* animated = dynamic_cast<scene::CKestoAnimatedMeshSceneNode*>(node)) {
        // Joint children on a joint of the mesh and on none.
        animated->setDebugDataVisible(4);
        animated->createJointChild(1, nullptr);
        animated->createJointChild(99, nullptr);
    }
    if (auto* overlay = dynamic_cast<CKesto2DOverlayNode*>(node)) {
        overlay->setHoverAnimate(true);
        for (const s32 width : {0, 7, 300, -5})
            overlay->layoutLines(width);
    }
    if (auto* pad = dynamic_cast<CKesto2DMobileInputNode*>(node)) {
        const core::recti r = pad->getScreenRect(false);
        SEngineEvent event{};
        event.kind = EEK_MOUSE;
        event.mouse.mouseKind = EMK_LEFT_PRESSED;
        manager->postEvent(event);
        event.mouse.mouseKind = EMK_MOVED;
        for (const core::position2di& at : {r.UpperLeftCorner, r.LowerRightCorner, core::position2di(32, 32)}) {
            event.mouse.x = at.X;
            event.mouse.y = at.Y;
            manager->postEvent(event);
        }
    }
    if (auto* hotspot = dynamic_cast<CKestoHotspotNode*>(node)) {
        const f32 inf = std::numeric_limits<f32>::infinity();
        for (const core::vector3df& p : {hotspot->worldPosition(), core::vector3df(1e30f, -1e30f, 0),
                                         core::vector3df(inf, 0, 1), core::vector3df(0, 0, -50)})
            (void)hotspot->getScreenPosition(p);
    }
    if (node) {
        video::IVideoDriver* driver = manager->videoDriver();
        // A few frames, so that the particle and water clocks move.
        for (u32 frame = 0; frame < 3; ++frame) {
            os::setVirtualTime(1000 + 40 * frame);
            driver->beginFrame(true, true, video::SColor(0), nullptr, nullptr);
            manager->drawAll(nullptr, nullptr);
            driver->endFrame();
        }
        // Time steps a frame never takes, past the 32-bit wrap; each sound
        // made ends before the next step.
        u32 t = 1080;
        for (const u32 step : {1u, 60000u, 0x7fffffffu, 0x90000000u}) {
            t += step;
            os::setVirtualTime(t);
            driver->beginFrame(true, true, video::SColor(0), nullptr, nullptr);
            manager->drawAll(nullptr, nullptr);
            driver->endFrame();
            for (sonavert::test::FakeSound* sound : engine->Sounds)
                sound->finish();
        }
        scene::ISceneNode* clone = node->clone(nullptr, nullptr, nullptr);
        writeBack(node);
        if (clone)
            writeBack(clone);
    }
    manager->releaseReference();
    engine->drop();
    setup.device->videoDriver()->clearTextures();
    // Fonts rendered for this input are not kept for the next.
    setup.glyphs.Requests.clear();
    setup.files.Files.clear();
    return 0;
}
