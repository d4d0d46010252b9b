#pragma once
// The published scene document in memory: its scenes in document order, the
// document settings, the global script and the index of the scene to start
// with. Loading also brings the embedded files (textures, sounds, skinned
// meshes, scripts) into the video driver, the sound engine, the mesh cache
// and the warning receiver. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "player/SKestoDocumentSettings.h"

namespace ulx {
class OstriluxDevice;
namespace io {
class IReadFile;
}
namespace scene {
class ISceneManager;
}
} // namespace ulx

namespace sonavert {
class ISoundEngine;
}

class CKestoDeserializer;
class CKestoDocument;
class CKestoScene;
class CKestoWarningAndErrorReceiver;

// Told of changes an editing host makes to a document. Not counted.
class IKestoDocumentChangeListener
{
public:
    enum : ulx::s32 {
        CHANGE_SCENE_ADDED = 5
    };

    virtual void documentChanged(ulx::s32 code, CKestoDocument* document, CKestoScene* scene, ulx::s32 position) = 0;

protected:
    ~IKestoDocumentChangeListener() = default;
};

class CKestoDocument : public ulx::IReferenceCounted
{
public:
    enum ELoadResult : ulx::s32 {
        LOAD_OK = 0,
        LOAD_NEWER_VERSION = 1,
        LOAD_NOT_A_DOCUMENT = 2,
        LOAD_NO_FILE = 3,
        // Reload only: no scene, not a 3D scene, or not one of this document.
        LOAD_NO_SUCH_SCENE = 4
    };

    // Takes a reference to the device and the sound engine when given.
    // Without a device the scenes get no scene manager.
    CKestoDocument(ulx::OstriluxDevice* device, sonavert::ISoundEngine* soundEngine);
    ~CKestoDocument() override;

    // Reads a whole document; scenes are appended to those held already.
    // The script folder, when given, receives the embedded scripts as files.
    ulx::s32 load(ulx::io::IReadFile* file, const char* scriptFolder = nullptr);
    // Reads one 3D scene of the document again into a new scene manager.
    // On any result but 0 the scene keeps its scene manager.
    ulx::s32 reloadScene(ulx::io::IReadFile* file, CKestoScene* scene);

    // Null when the index is negative or not below the scene count. No
    // reference for the caller.
    CKestoScene* getScene(ulx::s32 index) const;
    CKestoScene* getCurrentScene() const { return getScene(StartSceneIndex); }
    ulx::s32 sceneCount() const { return static_cast<ulx::s32>(Scenes.size()); }
    ulx::s32 startSceneIndex() const { return StartSceneIndex; }

    // Takes a reference. -1 or the scene count appends; 1 .. count - 1
    // inserts there; 0, any other negative value and values above the count
    // put the scene first. A null scene does nothing.
    void addScene(CKestoScene* scene, ulx::s32 position, IKestoDocumentChangeListener* listener = nullptr);

    SKestoDocumentSettings* settings() { return &Settings; }
    const ulx::core::stringc* globalScript() const { return &GlobalScript; }
    void setGlobalScript(const ulx::core::stringc& script) { GlobalScript = script; }
    // Takes a reference to the new receiver (null allowed), releases the old.
    void setWarningReceiver(CKestoWarningAndErrorReceiver* receiver);
    // After a successful load, the loaded file's name.
    const ulx::core::stringc& name() const { return Name; }

    // 1 when the four version bytes are newer than "0530", else 0.
    static ulx::s32 checkVersion(const char version[4]);

    // Chunk 20's content, its header just read.
    static void readSettings(CKestoDeserializer* reader, SKestoDocumentSettings& settings);

    // Load steps: from the end of chunk 1, the embedded files chunk that
    // follows it, then back to chunk 1's first sub-chunk.
    void preloadEmbeddedFiles(CKestoDeserializer* reader, const char* scriptFolder);
    // Chunk 12's content, its header just read.
    void loadEmbeddedFiles(CKestoDeserializer* reader, const char* scriptFolder);

private:
    // A new, empty scene manager made by the device's one, or null.
    ulx::scene::ISceneManager* createSceneManager() const;
    // Header, version and chunk 1's header; 0 or the load result.
    static ulx::s32 readDocumentStart(CKestoDeserializer* reader);
    void loadEmbeddedFile(CKestoDeserializer* reader, ulx::s32 entryEnd, const char* scriptFolder);
    bool loadEmbeddedTexture(CKestoDeserializer* reader, const ulx::core::stringc& name, ulx::s32 length);
    bool loadEmbeddedSound(CKestoDeserializer* reader, const ulx::core::stringc& name, ulx::s32 length);
    bool loadEmbeddedMesh(CKestoDeserializer* reader, const ulx::core::stringc& name, ulx::s32 length);
    void loadEmbeddedScript(CKestoDeserializer* reader, const ulx::core::stringc& name, ulx::s32 length,
                            const char* scriptFolder);

    ulx::core::stringc Name;
    ulx::core::array<CKestoScene*> Scenes;
    ulx::s32 StartSceneIndex = -1;
    SKestoDocumentSettings Settings;
    ulx::core::stringc GlobalScript;
    ulx::OstriluxDevice* Device;
    sonavert::ISoundEngine* SoundEngine;
    CKestoWarningAndErrorReceiver* WarningReceiver = nullptr;
};
