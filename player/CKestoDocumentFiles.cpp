// The embedded files of a document (chunk 12): textures into the video
// driver, sounds into the sound engine, skinned meshes into the mesh cache,
// scripts into the warning receiver and, for an editing host, a folder.

#include "player/CKestoDocument.h"

#include "foundation/device/OstriluxDevice.h"
#include "foundation/io/CLimitReadFile.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/io/IWriteFile.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoWarningAndErrorReceiver.h"
#include "player/KestoChunks.h"
#include "scene/CSkinnedMesh.h"
#include "scene/IMeshCache.h"
#include "scene/ISceneManager.h"
#include "sound/ISoundEngine.h"
#include "video/IVideoDriver.h"

#include <new>

using namespace ulx;

namespace {

// Bits, not plain numbers: one entry may carry more than one, and loadEmbeddedFile tries them in
// the order listed here.
enum : s32 {
    EMBEDDED_TEXTURE = 1,
    EMBEDDED_SOUND = 2,
    EMBEDDED_MESH = 4,
    EMBEDDED_SCRIPT = 8
};

// A name that stays inside the folder it is joined to.
bool isPlainFileName(const core::stringc& name)
{
    // "menu" passes; "..", "a/b", "a\b" and "c:menu" do not. The colon is refused because on
    // Windows it can name a drive.
    if (name.empty() || name == "..")
        return false;
    for (u32 i = 0; i < name.length(); ++i)
        if (name[i] == '/' || name[i] == '\\' || name[i] == ':')
            return false;
    return true;
}

} // namespace

void CKestoDocument::loadEmbeddedFiles(CKestoDeserializer* reader, const char* scriptFolder)
{
    const s32 end = reader->currentChunkEnd();
    u16 tag;
    while (reader->nextSubChunk(end, tag)) {
        const s32 entryEnd = reader->currentChunkEnd();
        const s32 outerLimit = reader->limitReads(entryEnd);
        if (tag == CHUNK_EMBEDDED_FILE)
            loadEmbeddedFile(reader, entryEnd, scriptFolder);
        reader->restoreReadLimit(outerLimit);
        // The loaders leave the reader at different places: a script is read through, while a
        // texture found on disk leaves its bytes unread. This brings each entry to the same end.
        reader->skipTo(entryEnd);
    }
}

// An entry is its kinds, its name, its length and then the bytes. When a loader is called the
// reader stands at the first byte.
void CKestoDocument::loadEmbeddedFile(CKestoDeserializer* reader, s32 entryEnd, const char* scriptFolder)
{
    const s32 kinds = reader->readInt();
    core::stringc name;
    reader->readString(name);
    const s32 length = reader->readInt();
    // Also keeps negative lengths away from the loaders, where the cast to size_t would turn them
    // into huge sizes.
    if (length <= 0)
        return;
    // Nothing is allocated, read or windowed beyond the entry.
    if (length > entryEnd - reader->position()) {
        os::logMessageWithHint("Embedded file runs past its entry, skipped", name.c_str(), ELL_WARNING);
        return;
    }
    // True means the entry is dealt with, even if loading failed. False comes before any byte is
    // read, so the next kind still finds the data in place: with kinds 3 and a texture of that
    // name in the driver, the sound is tried.
    if ((kinds & EMBEDDED_TEXTURE) && loadEmbeddedTexture(reader, name, length))
        return;
    if ((kinds & EMBEDDED_SOUND) && loadEmbeddedSound(reader, name, length))
        return;
    if ((kinds & EMBEDDED_MESH) && loadEmbeddedMesh(reader, name, length))
        return;
    if (kinds & EMBEDDED_SCRIPT)
        loadEmbeddedScript(reader, name, length, scriptFolder);
}

bool CKestoDocument::loadEmbeddedTexture(CKestoDeserializer* reader, const core::stringc& name, s32 length)
{
    video::IVideoDriver* driver = Device ? Device->videoDriver() : nullptr;
    if (!driver || driver->findTextureByName(name.c_str()))
        return false;
    // A file on disk wins over the embedded copy, except for internal names.
    io::IFileSystem* fileSystem = Device->fileSystem();
    // A disk file that exists but does not load as a texture falls through to the embedded copy.
    // Names containing "#" skip the disk.
    if (name.findText("#", 0) < 0 && fileSystem && fileSystem->exists(name) && driver->findOrLoadTexture(name))
        return true;
    // The driver reads the image out of the document through this window, without a buffer in
    // between. The window bears the entry's name, not the document's.
    auto* window = new io::CLimitReadFile(reader->file(), length, name.c_str());
    driver->findOrLoadTexture(window);
    window->releaseReference();
    return true;
}

bool CKestoDocument::loadEmbeddedSound(CKestoDeserializer* reader, const core::stringc& name, s32 length)
{
    if (!SoundEngine || SoundEngine->findSource(name.c_str(), false))
        return false;
    u8* data = new (std::nothrow) u8[static_cast<size_t>(length)];
    if (!data) {
        os::logMessageWithHint("Could not load embedded sound: out of memory", name.c_str(), ELL_ERROR);
        // The entry counts as handled, so its bytes are not tried as another kind.
        return true;
    }
    const s32 got = reader->readData(data, length);
    // The size is what was really read, which may be less than the entry claims. The buffer is
    // freed right after this call, so the engine must not depend on it any longer.
    SoundEngine->addMemorySource(data, got, name.c_str(), true);
    delete[] data;
    return true;
}

bool CKestoDocument::loadEmbeddedMesh(CKestoDeserializer* reader, const core::stringc& name, s32 length)
{
    scene::ISceneManager* sceneManager = Device ? Device->sceneManager() : nullptr;
    scene::IMeshCache* cache = sceneManager ? sceneManager->meshCache() : nullptr;
    if (!cache || cache->meshByName(name.c_str()))
        return false;
    scene::CSkinnedMesh* mesh = reader->readSkinnedMesh(length);
    // Stored under the name tested above, so a later entry of the same name leaves this mesh in
    // place. The cache then holds it, and the reference from reading is given up.
    cache->addMesh(name.c_str(), mesh);
    mesh->releaseReference();
    return true;
}

void CKestoDocument::loadEmbeddedScript(CKestoDeserializer* reader, const core::stringc& name, s32 length,
                                        const char* scriptFolder)
{
    // One more for the closing zero. The length is widened before the addition, so the largest s32
    // does not overflow.
    char* text = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (!text) {
        os::logMessageWithHint("Could not load embedded script: out of memory", name.c_str(), ELL_ERROR);
        return;
    }
    const s32 got = reader->readData(text, length);
    // Set behind the bytes really read, so a short read leaves no uninitialised characters in the
    // text.
    text[got] = 0;

    // An empty folder would put the files at the root.
    if (scriptFolder && *scriptFolder) {
        if (!isPlainFileName(name)) {
            // Joined to the folder, such a name would write elsewhere.
            os::logMessageWithHint("Embedded script name is no plain file name, not written", name.c_str(),
                                   ELL_WARNING);
        } else if (io::IFileSystem* fileSystem = Device ? Device->fileSystem() : nullptr) {
            core::stringc path(scriptFolder);
            // The folders "out" and "out/" both lead to "out/menu.js" for a script named "menu".
            if (path[path.length() - 1] != '/' && path[path.length() - 1] != '\\')
                path.appendText("/");
            path.appendString(name);
            path.appendText(".js");
            // A script already in the folder is kept, so changes made to it there survive another
            // load.
            if (!fileSystem->exists(path)) {
                if (io::IWriteFile* out = fileSystem->createWriteFile(path.c_str(), false)) {
                    if (out->write(text, got) != got)
                        os::logMessageWithHint("Could not write embedded script", path.c_str(), ELL_ERROR);
                    out->releaseReference();
                } else {
                    os::logMessageWithHint("Could not write embedded script", path.c_str(), ELL_ERROR);
                }
            }
        }
    }
    // The receiver gets the script whether or not a file was written. It must not keep the text
    // pointer, which is freed next.
    if (WarningReceiver)
        WarningReceiver->add(0, CKestoWarningData::TYPE_EMBEDDED_SCRIPT, name.c_str(), text);
    delete[] text;
}
