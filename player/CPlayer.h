#pragma once
// The player: the whole start-up of a published scene (settings trailer,
// device with its driver fallback, loading screen, sound engine, services,
// document, debug console, script engine, first scene, start-up scripts),
// the main loop with its frame, the device's event receiver with the debug
// console, and the entering, switching and reloading of scenes. One player
// runs for the life of the program; the script natives reach it through
// thePlayer. Main thread only.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "foundation/io/IReadFile.h"
#include "player/INetworkSupport.h"
#include "player/IQBControlInterface.h"
#include "player/SPublishedSettings.h"
#include "scene/ISceneManager.h"
#include "scene/device/IEventReceiver.h"
#include "video/IShaderConstantSetCallBack.h"

class CKestoDocument;
class CKestoScene;
class COculusRiftSupport;

namespace sonavert {
class ISoundEngine;
}

namespace ulx {
class OstriluxDevice;
class IScriptEngine;
class IQBActionHandler;
struct SDeviceCreationRecord;
namespace gui {
class IGUIListBox;
}
namespace scene {
class ICameraSceneNode;
class IMetaTriangleSelector;
class ISceneNode;
class ISceneNodeAnimator;
} // namespace scene
namespace physics {
class IPhysicsSimulation;
}
namespace net {
class INetworkSupport;
}
namespace ulxedit {
class CUlxEditServices;
}
namespace video {
class IMaterialRendererServices;
class IVideoDriver;
class IVideoStreamControl;
} // namespace video
} // namespace ulx

class CPlayer : public ulx::IEventReceiver,
                public IQBControlInterface,
                public ulx::scene::ISceneNodeDeletionQueueClearCallback,
                public ulx::net::INetworkRequestCallback,
                public ulx::video::IShaderConstantSetCallBack
{
public:
    // What the player prepared for a scene on its first entry.
    struct SInitializedSceneData
    {
        CKestoScene* scene = nullptr;                                   // not counted
        ulx::scene::IMetaTriangleSelector* worldSelector = nullptr;     // one reference
        ulx::physics::IPhysicsSimulation* physicsWorld = nullptr;       // one reference, or null
    };

    struct SVideoStreamData
    {
        ulx::video::IVideoStreamControl* stream = nullptr;   // the driver's reference
        ulx::IQBActionHandler* endAction = nullptr;          // one reference, or null
        ulx::scene::ISceneManager* sceneManager = nullptr;   // not counted
    };

    // A player that only reads its settings trailer: nothing is started.
    CPlayer();
    // The whole start-up. It never fails to its caller: without a device the
    // player does nothing in run and is destroyed normally.
    CPlayer(bool debug, bool windowed, bool vr, const char* scriptPath);
    ~CPlayer() override;

    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Fills `settings` from the trailer of the running executable and keeps
    // the executable open in `executableFile`. Without a valid trailer every
    // setting has its default; nothing is reported to the caller.
    void readPublishedSettings();

    // The defaults of the published settings.
    void setDefaultSettings();

    // A new window named "archive" over exactly the embedded document,
    // starting at its first byte; the caller owns its one reference. Null
    // without a valid trailer.
    ulx::io::IReadFile* openEmbeddedDocument();

    // The main loop: returns once the device's window has closed, at once
    // without a device.
    void run();

    // Composes the window caption and sets it when it changed.
    void updateWindowCaption(bool loading);

    // The device's event receiver.
    bool handleEvent(const ulx::SEngineEvent& event) override;

    // Adds a line to the debug console; nothing without one or for null.
    void printToConsole(const ulx::wchar* text, bool allowDuplicates);

    // Makes the scene current; null does nothing.
    void enterScene(CKestoScene* scene);

    // ---- control interface -------------------------------------------------
    void switchToScene(const char* name) override;
    void reloadScene(const char* name) override;
    void setPendingActiveCamera(ulx::scene::ICameraSceneNode* camera) override;
    IQBVariable* getVariable(const char* name, bool create) override;
    void onVariableChanged(IQBVariable* variable) override;
    ulx::IScriptEngine* getScriptEngine() override;
    ulx::physics::IPhysicsSimulation* getPhysicsWorld() override;
    void storeOrLoadVariable(IQBVariable* variable, bool load) override;
    void setCurrentExtensionScriptBehavior(ulx::scene::ISceneNodeAnimator* behavior) override;
    ulx::s32 registerActionHandler(ulx::IQBActionHandler* handler) override;
    ulx::video::IVideoStreamControl* getVideoStream(const char* fileName, bool create,
                                                    ulx::IQBActionHandler* endAction) override;
    ulx::net::INetworkSupport* getNetworkSupport() override;

    // ---- callbacks of other parts -------------------------------------------
    // The deletion queue deleted a node.
    void nodeDeleted(ulx::scene::ITriangleSelector* selector, ulx::scene::ISceneNode* node) override;
    // An HTTP request has ended.
    void onRequestFinished(ulx::s32 id, const char* data, ulx::s32 length) override;
    // A script material is about to draw.
    void setConstants(ulx::video::IMaterialRendererServices* services, ulx::s32 userData) override;

    // Registers the player's script natives and runs the glue scripts.
    void registerScriptFunctions();

    // ---- members, in their documented order ---------------------------------
    ulx::OstriluxDevice* device = nullptr;
    SPublishedSettings settings;
    ulx::io::IReadFile* executableFile = nullptr;
    CKestoDocument* document = nullptr;
    ulx::IScriptEngine* scriptEngine = nullptr;
    sonavert::ISoundEngine* soundEngine = nullptr;
    ulx::ulxedit::CUlxEditServices* services = nullptr;
    // Lives in the GUI environment; not counted.
    ulx::gui::IGUIListBox* debugConsole = nullptr;
    bool closeOnEscape = false;
    bool debugMode = false;
    bool inFrameEvents = false;
    bool vrEnabled = false;
    ulx::core::stringc lastCaption;
    ulx::scene::ISceneManager* currentSceneManager = nullptr;
    // In the current scene's record; not counted.
    ulx::scene::IMetaTriangleSelector* currentWorldSelector = nullptr;
    ulx::core::array<SInitializedSceneData> initializedScenes;
    // Not counted.
    ulx::scene::ICameraSceneNode* pendingCamera = nullptr;
    ulx::core::array<IQBVariable*> variables;
    ulx::core::stringc keyDownHandler;
    ulx::core::stringc keyUpHandler;
    ulx::core::stringc mouseDownHandler;
    ulx::core::stringc mouseUpHandler;
    ulx::scene::ISceneNodeAnimator* currentExtensionScriptBehavior = nullptr;
    ulx::core::array<ulx::IQBActionHandler*> actionHandlers;
    COculusRiftSupport* vrSupport = nullptr;
    bool physicsEnabled = false;
    // In the current scene's record; not counted.
    ulx::physics::IPhysicsSimulation* activePhysicsWorld = nullptr;
    ulx::net::INetworkSupport* networkSupport = nullptr;
    ulx::core::array<SVideoStreamData> videoStreams;
    ulx::video::IMaterialRendererServices* shaderServices = nullptr;
    // Physics worlds of scenes whose records a reload discarded: bodies of
    // the old scene's behaviours may still use them, so they go at shutdown
    // with the others.
    ulx::core::array<ulx::physics::IPhysicsSimulation*> retiredPhysicsWorlds;

private:
    // ---- start-up -----------------------------------------------------------
    void probeDesktopResolution();
    void createDeviceWithFallback(ulx::SDeviceCreationRecord& record, bool allowFallback);
    void setWindowIcon();
    void drawLoadingScreen();
    void createDebugConsole(const ulx::SDeviceCreationRecord& record);
    void runScriptFile(const char* path);

    // ---- frame -------------------------------------------------------------
    void drawFrame(ulx::video::IVideoDriver* driver);

    // ---- scenes ------------------------------------------------------------
    void handOutWorldSelector(ulx::scene::ISceneNode* node);
    void enterSceneFirstTime(CKestoScene* scene, bool is3D);
    void updateCursorForCamera(ulx::scene::ICameraSceneNode* camera, bool reentry);
    ulx::physics::IPhysicsSimulation* createPhysicsWorld(ulx::scene::ISceneManager* sceneManager);
    CKestoScene* findScene(const char* name) const;

    // ---- variables and video streams -----------------------------------------
    // Splits "#node.property" against the current scene; node stays null for
    // "#system.property". False when the name addresses nothing.
    bool parseNodeVariableName(const char* name, ulx::scene::ISceneNode*& node, ulx::core::stringc& property) const;
    // A new variable holding the property's value (one reference for the
    // caller, not listed), or null when the name addresses nothing.
    IQBVariable* readNodeVariable(const char* name);
    void clearVariables();
    void updateVideoStreams();
    bool isAnyVideoStreamPlaying() const;
    void clearVideoStreams(bool onlyFinished);

    // The record updateVideoStreams is at, moved back by every record removed
    // at or before it while an end action runs; -1 outside the walk.
    ulx::s32 videoStreamWalk = -1;
};

// The process's running player; set by the starting constructor, cleared by
// its destructor.
extern CPlayer* thePlayer;

// Registers the player's 32 natives on the engine, in the API's order.
void registerPlayerNatives(ulx::IScriptEngine& engine);

// The start options of the command line.
struct SPlayerOptions
{
    bool debug = false;
    bool windowed = false;
    bool vr = false;
    // Empty: none given.
    ulx::core::stringc scriptPath;
};

// Reads the arguments after the program path (argv[0] is skipped): "-debug",
// "-windowed", "-oculusrift" and "-script:" followed by a path, compared
// exactly; the last "-script:" wins, anything else is ignored.
SPlayerOptions parsePlayerCommandLine(int argc, const char* const* argv);

// The programs' entry: runs one player with the options of the command line
// and answers the exit code, always 0.
int runPlayer(int argc, const char* const* argv);
