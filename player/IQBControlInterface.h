#pragma once
// What the player offers the rest of the program: behaviours, actions,
// script natives and the services object switch and reload scenes, make a
// camera active, reach variables and their registry store, register action
// lists, get video streams, and reach the script engine, the current
// physics world and the HTTP support through it. Main thread only; nothing
// answered carries a reference unless said.

#include "foundation/core/ulxTypes.h"

class IQBVariable;

namespace ulx {
class IScriptEngine;
class IQBActionHandler;
namespace scene {
class ICameraSceneNode;
class ISceneNodeAnimator;
} // namespace scene
namespace physics {
class IPhysicsSimulation;
}
namespace net {
class INetworkSupport;
}
namespace video {
class IVideoStreamControl;
}
} // namespace ulx

class IQBControlInterface
{
public:
    virtual ~IQBControlInterface() = default;

    // Enters the document's first scene of exactly that name.
    virtual void switchToScene(const char* name) = 0;
    // Reads the named scene again from the embedded document.
    virtual void reloadScene(const char* name) = 0;
    // Made active after the current frame, once it lies in the current
    // scene's tree; not counted. Null is ignored.
    virtual void setPendingActiveCamera(ulx::scene::ICameraSceneNode* camera) = 0;
    // One reference for the caller, or null.
    virtual IQBVariable* getVariable(const char* name, bool create) = 0;
    virtual void onVariableChanged(IQBVariable* variable) = 0;
    virtual ulx::IScriptEngine* getScriptEngine() = 0;
    // The current scene's physics world, or null.
    virtual ulx::physics::IPhysicsSimulation* getPhysicsWorld() = 0;
    virtual void storeOrLoadVariable(IQBVariable* variable, bool load) = 0;
    virtual void setCurrentExtensionScriptBehavior(ulx::scene::ISceneNodeAnimator* behavior) = 0;
    // The list's index among the registered ones.
    virtual ulx::s32 registerActionHandler(ulx::IQBActionHandler* handler) = 0;
    virtual ulx::video::IVideoStreamControl* getVideoStream(const char* fileName, bool create,
                                                            ulx::IQBActionHandler* endAction) = 0;
    virtual ulx::net::INetworkSupport* getNetworkSupport() = 0;
};
