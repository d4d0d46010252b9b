#pragma once
// VR head-set support of the main build, as far as the player drives it:
// detection, the device record, preparing the new device, the world scale,
// the distortion switch and the per-frame drawing. The VR support itself
// completes the class; until it lands the player's VR hook makes none.

#include "video/IShaderConstantSetCallBack.h"

namespace ulx {
class OstriluxDevice;
struct SDeviceCreationRecord;
namespace scene {
class ISceneManager;
}
} // namespace ulx

class COculusRiftSupport : public ulx::video::IShaderConstantSetCallBack
{
public:
    // True when a head-set with a usable display was found; may ask the user
    // to try again, continue or quit.
    virtual bool detect() = 0;
    // The user chose to quit in the detection dialog.
    virtual bool quitRequested() const = 0;
    virtual void adjustCreationRecord(ulx::SDeviceCreationRecord& record) = 0;
    // Render target and distortion shaders on the new device; false when the
    // hardware cannot render for the head-set.
    virtual bool prepare(ulx::OstriluxDevice* device) = 0;
    virtual void setWorldScale(ulx::f32 scale) = 0;
    virtual void toggleDistortion() = 0;
    // Draws the scene manager (may be null) once per eye and distorts the
    // result onto the screen.
    virtual void drawFrame(ulx::scene::ISceneManager* sceneManager) = 0;
};
