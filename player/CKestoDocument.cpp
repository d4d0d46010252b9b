// The document level of the scene stream: header, root chunk 1 with its
// scenes, settings, global script and start scene, and reloading one scene.

#include "player/CKestoDocument.h"

#include "foundation/device/OstriluxDevice.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoPanoramaScene.h"
#include "player/CKestoScene.h"
#include "player/CKestoWarningAndErrorReceiver.h"
#include "player/KestoChunks.h"
#include "scene/ISceneManager.h"
#include "sound/ISoundEngine.h"
#include "video/ITexture.h"

#include <cstring>

using namespace ulx;

namespace {

// Log calls and load need a string even for a null file or one without a name; both give an empty
// string here, so callers need no check of their own.
const char* nameOf(io::IReadFile* file)
{
    return file && file->fileName() ? file->fileName() : "";
}

// The scene kinds a load turns into scenes; others are skipped.
bool isSceneKind(s32 kind)
{
    // load and reloadScene must share this test. Reloading finds a scene by counting the chunks
    // that pass it, so a kind accepted in one place and not in the other would shift the index of
    // the scenes after it.
    return kind == CKestoScene::KIND_3D || kind == CKestoScene::KIND_PANORAMA;
}

} // namespace

CKestoDocument::CKestoDocument(OstriluxDevice* device, sonavert::ISoundEngine* soundEngine)
    : Device(device), SoundEngine(soundEngine)
{
    setDebugName("CKestoDocument");
    if (Device)
        Device->addReference();
    // The sound engine counts its references with grab and drop, the device with addReference and
    // releaseReference; the destructor mirrors this pair by pair.
    if (SoundEngine)
        SoundEngine->grab();
}

CKestoDocument::~CKestoDocument()
{
    // The array holds plain pointers, so the references taken in addScene are given back by hand.
    // This comes first, so the document's hold on the sound engine and the device lasts until its
    // scenes are released.
    for (CKestoScene* scene : Scenes)
        scene->releaseReference();
    if (WarningReceiver)
        WarningReceiver->releaseReference();
    if (SoundEngine)
        SoundEngine->drop();
    if (Device)
        Device->releaseReference();
}

// ---- scenes -------------------------------------------------------------------

CKestoScene* CKestoDocument::getScene(s32 index) const
{
    // The negative check also serves getCurrentScene: StartSceneIndex is -1 until a load changes
    // it, and then there is no current scene.
    if (index < 0 || index >= sceneCount())
        return nullptr;
    return Scenes[static_cast<u32>(index)];
}

void CKestoDocument::addScene(CKestoScene* scene, s32 position, IKestoDocumentChangeListener* listener)
{
    if (!scene)
        return;
    scene->addReference();
    // Taken before the append, so it is both the position that means "at the end" and the slot the
    // new scene first lands in.
    const s32 count = sceneCount();
    Scenes.append(scene);
    if (position != -1 && position != count) {
        // Between the first and the last it goes there; anywhere else first.
        const s32 at = position >= 1 && position < count ? position : 0;
        // Runs downwards so that a pointer is copied before its slot is overwritten. With A, B, C
        // held and D added at position 1, the append gives A B C D, the loop moves C to slot 3 and
        // B to slot 2, and D goes into slot 1: A D B C.
        for (s32 i = count; i > at; --i)
            Scenes[static_cast<u32>(i)] = Scenes[static_cast<u32>(i - 1)];
        Scenes[static_cast<u32>(at)] = scene;
    }
    // The listener gets the position as it was passed in, not the slot that came of it: -1 for an
    // append, or 9 in a document of three scenes although the scene went first.
    if (listener)
        listener->documentChanged(IKestoDocumentChangeListener::CHANGE_SCENE_ADDED, this, scene, position);
}

void CKestoDocument::setWarningReceiver(CKestoWarningAndErrorReceiver* receiver)
{
    // The new receiver is counted before the old one is released, so setting the receiver already
    // held cannot destroy it in between.
    if (receiver)
        receiver->addReference();
    if (WarningReceiver)
        WarningReceiver->releaseReference();
    WarningReceiver = receiver;
}

scene::ISceneManager* CKestoDocument::createSceneManager() const
{
    scene::ISceneManager* own = Device ? Device->sceneManager() : nullptr;
    // The caller gets a reference of its own; load and reloadScene release it once the scene has
    // been given the manager.
    return own ? own->createNewSceneManager(false) : nullptr;
}

// ---- loading ----------------------------------------------------------------

s32 CKestoDocument::checkVersion(const char version[4])
{
    static const char current[4] = {'0', '5', '3', '0'};
    // The first differing byte decides. "0531" is newer by its last byte, while "0499" is not,
    // since '4' is below '5' and the nines after it are never looked at.
    for (int i = 0; i < 4; ++i) {
        // The signedness of plain char depends on the platform. Compared as signed, a byte of 0x80
        // or above counts as negative and thus as older everywhere.
        const signed char mine = static_cast<signed char>(version[i]);
        const signed char ours = static_cast<signed char>(current[i]);
        if (mine > ours)
            return 1;
        if (mine < ours)
            return 0;
    }
    return 0;
}

// On LOAD_OK the reader stands just behind the header of chunk 1, so currentChunkEnd gives the end
// of the root chunk; both callers rely on this. On failure they release the reader themselves.
s32 CKestoDocument::readDocumentStart(CKestoDeserializer* reader)
{
    s32 version = 0;
    if (!reader->readHeader(version)) {
        os::logMessageWithHint("Not a scene document", nameOf(reader->file()), ELL_ERROR);
        return LOAD_NOT_A_DOCUMENT;
    }
    char digits[4];
    // checkVersion compares characters, not a number, so the four bytes are taken from the int in
    // memory order.
    std::memcpy(digits, &version, sizeof digits);
    // Older versions and the current one both give 0 and are read on; nothing but a newer one is
    // refused.
    if (checkVersion(digits) != 0) {
        os::logMessageWithHint("The scene document was made by a newer version", nameOf(reader->file()),
                               ELL_ERROR);
        return LOAD_NEWER_VERSION;
    }
    if (reader->readChunkHeader() != CHUNK_DOCUMENT) {
        os::logMessageWithHint("Not a scene document: it does not start with its root chunk",
                               nameOf(reader->file()), ELL_ERROR);
        return LOAD_NOT_A_DOCUMENT;
    }
    return LOAD_OK;
}

void CKestoDocument::preloadEmbeddedFiles(CKestoDeserializer* reader, const char* scriptFolder)
{
    // Needs the header of chunk 1 to be the last one read, as readDocumentStart leaves it. The
    // scenes are passed over for now, so that the embedded files are in the driver, the sound
    // engine and the mesh cache before the scenes are read.
    reader->skipChunk();
    // A document without embedded files may end right behind chunk 1, so the end is tested before
    // another header is read.
    if (!reader->isEndOfFile() && reader->readChunkHeader() == CHUNK_EMBEDDED_FILES)
        loadEmbeddedFiles(reader, scriptFolder);
    // Back to chunk 1 whether embedded files followed or not: its scenes are
    // read next.
    reader->rewind();
    s32 version;
    // Repeats the reads of readDocumentStart to get to the same place. The results are ignored
    // because the same bytes were checked there.
    reader->readHeader(version);
    reader->readChunkHeader();
}

s32 CKestoDocument::load(io::IReadFile* file, const char* scriptFolder)
{
    if (!file) {
        os::logMessage("Could not load the scene document: no file given", ELL_ERROR);
        return LOAD_NO_FILE;
    }
    auto* reader = new CKestoDeserializer(file, Device, SoundEngine);
    // Nothing in the document has changed up to here, so a refused file leaves the scenes,
    // settings, script and name as they were.
    const s32 start = readDocumentStart(reader);
    if (start != LOAD_OK) {
        reader->releaseReference();
        return start;
    }
    preloadEmbeddedFiles(reader, scriptFolder);

    // Kept in a variable because currentChunkEnd answers for the sub-chunk once the loop has read
    // a sub-chunk's header.
    const s32 rootEnd = reader->currentChunkEnd();
    u16 tag;
    while (reader->nextSubChunk(rootEnd, tag)) {
        const s32 chunkEnd = reader->currentChunkEnd();
        const s32 outerLimit = reader->limitReads(chunkEnd);
        switch (tag) {
        case CHUNK_SCENE: {
            const s32 kind = reader->readInt();
            // Leaves the switch, not the loop; the skip at the end of the pass then steps over the
            // rest of the scene.
            if (!isSceneKind(kind))
                break;
            scene::ISceneManager* sceneManager = createSceneManager();
            CKestoScene* scene = kind == CKestoScene::KIND_3D ? static_cast<CKestoScene*>(new CKesto3DScene(sceneManager))
                                                              : new CKestoPanoramaScene(sceneManager);
            scene->read(reader, false);
            // The scene must hold its own reference to the manager by now, as this gives up the
            // one from createSceneManager. The scene's creation reference goes the same way after
            // addScene has taken its own.
            if (sceneManager)
                sceneManager->releaseReference();
            // Appending keeps the scenes in document order, which reloadScene needs to match a
            // scene with its chunk.
            addScene(scene, -1);
            scene->releaseReference();
            break;
        }
        case CHUNK_SETTINGS: {
            // Assigned whole: what the chunk leaves out goes back to its
            // default.
            SKestoDocumentSettings settings;
            readSettings(reader, settings);
            Settings = settings;
            break;
        }
        case CHUNK_GLOBAL_SCRIPT:
            // Not kept, but it stands before the script in the stream and has to be read to reach
            // it.
            reader->readInt();
            reader->readString(GlobalScript);
            break;
        case CHUNK_START_SCENE:
            // Stored unchecked, since scenes may still follow this chunk; the range is checked
            // after the loop.
            StartSceneIndex = reader->readInt();
            break;
        default:
            break;
        }
        reader->restoreReadLimit(outerLimit);
        // Goes to the end of the chunk whatever a case has read. Unknown tags and half-read chunks
        // therefore leave the next pass at a sub-chunk header.
        reader->skipTo(chunkEnd);
    }
    reader->releaseReference();

    // With three scenes a stored 5 becomes 0. A negative index stays, and getCurrentScene then
    // gives null.
    if (StartSceneIndex >= sceneCount())
        StartSceneIndex = 0;
    Name = nameOf(file);
    return LOAD_OK;
}

// Finds the scene in the file by its place in Scenes, so the array must be in the file's scene
// order. Settings, global script, start scene and embedded files are not read again.
s32 CKestoDocument::reloadScene(io::IReadFile* file, CKestoScene* scene)
{
    if (!file)
        return LOAD_NO_FILE;
    if (!scene || scene->kind() != CKestoScene::KIND_3D)
        return LOAD_NO_SUCH_SCENE;
    s32 index = -1;
    for (u32 i = 0; i < Scenes.size(); ++i)
        if (Scenes[i] == scene)
            index = static_cast<s32>(i);
    if (index < 0)
        return LOAD_NO_SUCH_SCENE;

    auto* reader = new CKestoDeserializer(file, Device, SoundEngine);
    const s32 start = readDocumentStart(reader);
    if (start != LOAD_OK) {
        reader->releaseReference();
        return start;
    }

    // Only now is the reload certain: a failed one keeps the scene as it was.
    scene::ISceneManager* previous = scene->getSceneManager();
    scene::ISceneManager* sceneManager = createSceneManager();
    // The stored colour is dropped on reload; the scene keeps the one it had.
    if (sceneManager && previous)
        sceneManager->setBackgroundColour(previous->backgroundColour());
    // The old manager must not be used after this call, as the scene may have been its last
    // holder; its colour has been copied by now.
    scene->setSceneManager(sceneManager);
    if (sceneManager)
        sceneManager->releaseReference();

    const s32 rootEnd = reader->currentChunkEnd();
    s32 scenesSeen = 0;
    u16 tag;
    bool found = false;
    while (!found && reader->nextSubChunk(rootEnd, tag)) {
        const s32 chunkEnd = reader->currentChunkEnd();
        const s32 outerLimit = reader->limitReads(chunkEnd);
        if (tag == CHUNK_SCENE) {
            const s32 kind = reader->readInt();
            // The count and the kind must both match, so a file whose scene at this place is of
            // another kind is not read into this one.
            if (scenesSeen == index && kind == scene->kind()) {
                if (sceneManager)
                    sceneManager->clear();
                scene->read(reader, true);
                found = true;
            }
            // Only chunks that loading turned into scenes count.
            if (isSceneKind(kind))
                ++scenesSeen;
        }
        reader->restoreReadLimit(outerLimit);
        reader->skipTo(chunkEnd);
    }
    reader->releaseReference();
    return LOAD_OK;
}

// ---- settings ---------------------------------------------------------------

void CKestoDocument::readSettings(CKestoDeserializer* reader, SKestoDocumentSettings& s)
{
    // Read before the loop for the same reason as in load. The int and the title stand directly in
    // the chunk, ahead of its sub-chunks.
    const s32 end = reader->currentChunkEnd();
    s.firstValue = reader->readInt();
    reader->readString(s.title);
    u16 tag;
    while (reader->nextSubChunk(end, tag)) {
        const s32 chunkEnd = reader->currentChunkEnd();
        const s32 outerLimit = reader->limitReads(chunkEnd);
        switch (tag) {
        case CHUNK_SETTINGS_21:
            // The array's length sets how many ints are taken from the stream, so resizing it
            // changes the format that is read.
            for (s32& v : s.group21.values)
                v = reader->readInt();
            // The stream holds the flags last to first: the first bool read is flags[3].
            for (int i = 3; i >= 0; --i)
                s.group21.flags[i] = reader->readBool();
            // The text is in the stream only when this bit is set, and the value holding it has to
            // be read first.
            if (s.group21.values[6] & SKestoSettingsGroup21::OPTION_TEXT_FOLLOWS)
                reader->readString(s.group21.text);
            break;
        case CHUNK_SETTINGS_22:
            for (s32& v : s.group22.values)
                v = reader->readInt();
            // One of the three lowest bits is enough: 4 or 5 means a texture follows, 8 means none
            // does.
            if (s.group22.values[4] & 7)
                if (video::ITexture* texture = reader->readTexture())
                    s.group22.textureName = texture->name();
            break;
        case CHUNK_SETTINGS_35:
            for (s32& v : s.group35.values)
                v = reader->readInt();
            reader->readString(s.group35.text);
            s.group35.sixth = reader->readInt();
            break;
        case CHUNK_SETTINGS_36:
            for (s32& v : s.group36Values)
                v = reader->readInt();
            for (int i = 3; i >= 0; --i)
                s.group36Flags[i] = reader->readBool();
            break;
        case CHUNK_SETTINGS_LOADING:
            s.captionFlags = reader->readInt();
            // Read to get past it; the colour and text stand behind it.
            reader->readInt();
            if (s.captionFlags & SKestoDocumentSettings::CAPTION_LOADING_VALUES_FOLLOW) {
                s.loadingColour = video::SColor(static_cast<u32>(reader->readInt()));
                reader->readString(s.loadingText);
            }
            break;
        case CHUNK_SETTINGS_38:
            s.group38.values[0] = reader->readInt();
            s.group38.values[1] = reader->readInt();
            s.group38.values[2] = reader->readInt();
            // The stream holds the last two swapped.
            s.group38.values[4] = reader->readInt();
            s.group38.values[3] = reader->readInt();
            reader->readString(s.group38.applicationId);
            reader->readString(s.group38.text);
            reader->readString(s.group38.versionText);
            break;
        case CHUNK_SETTINGS_39:
            s.group39First = reader->readInt();
            // The one float of this chunk sits between ints, so the order of these reads is the
            // format.
            s.worldScale = reader->readFloat();
            for (s32& v : s.group39Values)
                v = reader->readInt();
            break;
        default:
            break;
        }
        reader->restoreReadLimit(outerLimit);
        reader->skipTo(chunkEnd);
    }
}
