// Fuzz target: bytes loaded as a whole scene document on the null driver,
// with fake node kinds and a fake behaviour factory registered, scene 0
// reloaded from the same bytes, every scene's collision world and start
// camera asked for, and scene 0 written out again. Besides not crashing,
// the writer must close every chunk it opens.

#include "foundation/io/IReadFile.h"
#include "foundation/os/ILogger.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDocument.h"
#include "player/CKestoScene.h"
#include "player/CKestoSerializer.h"
#include "player/CKestoWarningAndErrorReceiver.h"
#include "scene/IMeshCache.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/ISceneManager.h"
#include "tests/player/KestoDocumentTestSupport.h"
#include "tests/player/KestoFakeKinds.h"
#include "tests/support/InMemoryWriteFile.h"
#include "video/IVideoDriver.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace ulx;

namespace {

// The documents are hostile: every input logs, and nobody reads it.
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

io::IReadFile* fileOver(const uint8_t* data, size_t size)
{
    u8* copy = new u8[size + 1];
    if (size)
        std::memcpy(copy, data, size);
    return io::makeMemoryReadFile(copy, static_cast<s32>(size), "folder/archive", true);
}

struct Setup
{
    Setup()
    {
        logger = new SilentLogger();
        os::setProcessLogger(logger);
        device = new test::DocumentTestDevice();
    }
    SilentLogger* logger;
    test::DocumentTestDevice* device;
    test::FakeKindsRegistered kinds;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size > (1u << 20))
        return 0;

    test::FakeSoundEngine sound;
    auto* receiver = new CKestoWarningAndErrorReceiver();
    auto* document = new CKestoDocument(setup.device, &sound);
    document->setWarningReceiver(receiver);
    io::IReadFile* file = fileOver(data, size);
    document->load(file, nullptr);
    file->releaseReference();

    if (CKestoScene* first = document->getScene(0)) {
        file = fileOver(data, size);
        document->reloadScene(file, first);
        file->releaseReference();
    }
    for (s32 i = 0; i < document->sceneCount(); ++i) {
        CKestoScene* scene = document->getScene(i);
        if (scene::IMetaTriangleSelector* world = scene->buildCollisionWorld(true))
            world->releaseReference();
        scene->findStartCamera();
    }
    if (CKestoScene* first = document->getScene(0)) {
        auto* out = new test::InMemoryWriteFile("out/scene.ksto");
        {
            CKestoSerializer writer(out);
            writer.setWriteMetaData(true);
            writer.beginChunk(2);
            writer.writeInt(first->kind());
            first->write(&writer);
            writer.endChunk(2);
            if (writer.openChunkCount() != 0)
                std::abort();
        }
        out->releaseReference();
    }

    document->releaseReference();
    receiver->releaseReference();
    // What one document left behind is not the next one's.
    setup.device->videoDriver()->clearTextures();
    setup.device->sceneManager()->meshCache()->clear();
    return 0;
}
