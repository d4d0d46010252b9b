#pragma once
// The player's VR support on the head-set kit (platform/vr): detection with
// a retry dialog, the device record, a render target and distortion
// shaders on the new device, the kit's body measurements, and each frame
// drawn once per eye into the render target, then distorted onto the
// screen with the kit's meshes and time-warp matrices.

#include "foundation/core/ulxArray.h"
#include "foundation/core/vector2d.h"
#include "foundation/core/vector3d.h"
#include "player/COculusRiftSupport.h"
#include "platform/vr/IVRKit.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"

namespace ulx {
namespace scene {
class ICameraSceneNode;
}
namespace video {
class ITexture;
}
} // namespace ulx

class CHeadsetConstants;

class CHeadsetSupport : public COculusRiftSupport
{
public:
    CHeadsetSupport();
    ~CHeadsetSupport() override;

    bool detect() override;
    bool quitRequested() const override { return quit; }
    void adjustCreationRecord(ulx::SDeviceCreationRecord& record) override;
    bool prepare(ulx::OstriluxDevice* device) override;
    void setWorldScale(ulx::f32 scale) override;
    void toggleDistortion() override { distortion = !distortion; }
    void drawFrame(ulx::scene::ISceneManager* sceneManager) override;
    void setConstants(ulx::video::IMaterialRendererServices* services, ulx::s32 userData) override;

    // For tests: what the frame works with.
    bool isPresent() const { return present; }
    bool distortionOn() const { return distortion; }
    ulx::f32 viewYaw() const { return headAngles[0]; }
    const ulx::video::SMaterial& distortionMaterial() const { return material; }
    ulx::video::ITexture* renderTarget() const { return target; }
    ulx::s32 renderTargetWidth() const { return targetWidth; }
    ulx::s32 renderTargetHeight() const { return targetHeight; }

private:
    void buildMeshes();
    void followCamera(ulx::scene::ICameraSceneNode* camera);

    ulx::vr::IVRKit* kit = nullptr;
    ulx::vr::IHmd* hmd = nullptr;
    ulx::core::array<ulx::video::S3DVertex2TCoords> vertices[2];
    ulx::core::array<ulx::u16> indices[2];
    ulx::video::SMaterial material;
    ulx::f32 rotationStart[16] = {};
    ulx::f32 rotationEnd[16] = {};
    ulx::core::vector2df uvScale, uvOffset;
    ulx::s32 targetWidth = 0, targetHeight = 0;
    bool meshesBuilt = false;
    ulx::s32 windowWidth = 0, windowHeight = 0;
    bool present = false;
    bool framed = false;
    bool quit = false;
    bool distortion = true; // the head-set's picture from the start
    bool firstEye = false;
    ulx::f32 worldScale = 1.0f;
    ulx::f32 eyeDistanceBase = 0.0f;
    // View yaw, pitch and roll, then the head's yaw of the previous frame.
    ulx::f32 headAngles[4] = {3.1415925f, 0, 0, 0};
    ulx::core::vector3df cameraPosition{0, 10.6f, 0};
    ulx::scene::ICameraSceneNode* previousCamera = nullptr;
    ulx::vr::SEyeRenderDesc eyeDesc[2];
    ulx::vr::SRecti eyeViewport[2];
    ulx::vr::SVector2f eyeScaleOffset[2][2];
    ulx::OstriluxDevice* device = nullptr;
    ulx::video::ITexture* target = nullptr;
    // What the distortion shader calls back; one reference.
    CHeadsetConstants* constants = nullptr;
};

// The creator the main program gives the player's VR hook.
COculusRiftSupport* createHeadsetSupport();

// Shader texts of the distortion material.
extern const char* const headsetVertexShaderGLSL;
extern const char* const headsetFragmentShaderGLSL;
extern const char* const headsetVertexShaderAsm;
extern const char* const headsetPixelShaderAsm;
