#pragma once
// The follow-path behaviour (106): moves its node along a path node of the
// scene, found by name, in a given time; optionally turns the node (or a
// camera's target) into the direction of movement, and at the end of an
// open path starts again, stops, switches the camera or runs its list. It
// moves in the editor too, but holds back its actions and its camera switch.

#include "foundation/core/ulxString.h"
#include "foundation/core/vector3d.h"
#include "player/behaviours/CKestoAnimatorBase.h"

class CKestoPathSceneNode;

namespace ulx::scene {

class CKestoAnimatorFollowPath : public CKestoAnimatorBase
{
public:
    enum EWhenEndReached : s32 {
        END_START_AGAIN = 0,
        END_STOP = 1,
        END_SWITCH_TO_CAMERA = 2,
        END_START_AGAIN_AND_DO_ACTION = 3,
        END_STOP_AND_DO_ACTION = 4
    };

    explicit CKestoAnimatorFollowPath(ISceneManager* sceneManager = nullptr);
    ~CKestoAnimatorFollowPath() override;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    void attachNode(ISceneNode* node);
    // Holds the path with a reference; its name becomes the path name and
    // the pass starts again.
    void setPathNode(CKestoPathSceneNode* path);
    // Finds the path node by name, until a lookup fails.
    void lookUpPath();
    // Makes the named "kcam" node the active camera, outside the editor.
    void switchToCamera();

    CKestoPathSceneNode* pathNode() const { return Path; }
    const core::stringc& pathName() const { return PathName; }
    void setPathName(const char* name) { PathName = name ? name : ""; }
    s32 timeNeeded() const { return TimeNeededMs; }
    void setTimeNeeded(s32 ms) { TimeNeededMs = ms; }
    bool lookIntoMovementDirection() const { return LookIntoMovementDirection; }
    void setLookIntoMovementDirection(bool on) { LookIntoMovementDirection = on; }
    bool onlyMoveWhenCameraActive() const { return OnlyMoveWhenCameraActive; }
    void setOnlyMoveWhenCameraActive(bool on) { OnlyMoveWhenCameraActive = on; }
    s32 timeDisplacement() const { return TimeDisplacementMs; }
    void setTimeDisplacement(s32 ms) { TimeDisplacementMs = ms; }
    const core::vector3df& additionalRotation() const { return AdditionalRotation; }
    void setAdditionalRotation(const core::vector3df& r) { AdditionalRotation = r; }
    s32 whenEndReached() const { return WhenEndReached; }
    void setWhenEndReached(s32 mode) { WhenEndReached = mode; }
    const core::stringc& cameraName() const { return CameraName; }
    void setCameraName(const char* name) { CameraName = name ? name : ""; }
    bool lookupFailed() const { return LookupFailed; }

private:
    enum { SLOT_ACTION = 0 };

    bool hasActionMode() const
    {
        return WhenEndReached == END_START_AGAIN_AND_DO_ACTION || WhenEndReached == END_STOP_AND_DO_ACTION;
    }
    bool isCameraNode(const ISceneNode* node) const;

    s32 TimeNeededMs = 5000;
    bool LookIntoMovementDirection = false;
    bool OnlyMoveWhenCameraActive = true;
    core::stringc PathName;
    s32 TimeDisplacementMs = 0;
    core::vector3df AdditionalRotation;
    s32 WhenEndReached = END_START_AGAIN;
    core::stringc CameraName;
    u32 StartMs = 0;
    bool LookupFailed = false;
    bool IsCamera = false;
    CKestoPathSceneNode* Path = nullptr;
    bool CameraWasInactive = true;
    bool CameraSwitched = false;
    bool ActionDone = false;
    f32 LastActionPass = 0;
};

} // namespace ulx::scene
