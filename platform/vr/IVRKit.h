#pragma once
// Our VR head-set kit interface: the kit operations the player's VR support
// makes, and no more. The kit is a module ("vrkit.dll", entry "VRKitOpen"
// answering an IVRKit*); `os::openVRKit` falls back to a kit that has no
// head-set. All calls come from the main thread.
//
// Conventions: tangent angles are positive away from the eye's centre line
// (left and up for the Left and Up members); texture coordinates have v
// growing downwards (the OpenGL side flips them); screen positions of the
// distortion mesh are normalised device coordinates of the whole head-set
// display (x right, y up, each -1 to 1). Matrices are row-major and act on
// column vectors (p' = M p).

#include "foundation/core/ulxTypes.h"

namespace ulx {
namespace vr {

constexpr const char* MODULE_NAME = "vrkit.dll";
constexpr const char* OPEN_ENTRY = "VRKitOpen";

enum EEye : s32
{
    EYE_LEFT = 0,
    EYE_RIGHT = 1,
    EYE_COUNT = 2
};

// Capability and tracking bits the player asks for.
enum : u32
{
    HMDCAP_LOW_PERSISTENCE = 0x80,
    HMDCAP_DYNAMIC_PREDICTION = 0x200,
    TRACKCAP_ORIENTATION = 0x10,
    TRACKCAP_MAG_YAW_CORRECTION = 0x20,
    DISTORTIONCAP_CHROMATIC = 0x01,
    DISTORTIONCAP_TIMEWARP = 0x02,
    DISTORTIONCAP_VIGNETTE = 0x08
};

struct SVector2i { s32 x = 0, y = 0; };
struct SSizei { s32 w = 0, h = 0; };
struct SRecti { s32 x = 0, y = 0, w = 0, h = 0; }; // position and size
struct SVector2f { f32 x = 0, y = 0; };
struct SVector3f { f32 x = 0, y = 0, z = 0; };
struct SQuatf { f32 x = 0, y = 0, z = 0, w = 1; };
struct SPosef { SQuatf orientation; SVector3f position; };
struct SMatrix4f
{
    f32 m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// Tangents of the half angles from the eye's centre line to each edge.
struct SFovPort { f32 upTan = 1, downTan = 1, leftTan = 1, rightTan = 1; };

struct SHmdDesc
{
    const char* productName = "";       // empty: the display is not enabled
    SSizei resolution;
    SVector2i windowsPos;               // the display's place on the desktop
    const char* displayDeviceName = ""; // the adapter's device name
    SFovPort defaultEyeFov[EYE_COUNT];
    EEye eyeRenderOrder[EYE_COUNT] = {EYE_LEFT, EYE_RIGHT};
};

struct SDistortionVertex
{
    SVector2f screenPosNDC;
    f32 timeWarpFactor = 0; // 0: start matrix, 1: end matrix
    f32 vignetteFactor = 1; // 0 black to 1 full
    SVector2f tanEyeAnglesR, tanEyeAnglesG, tanEyeAnglesB;
};

// Owned by the kit until destroyDistortionMesh.
struct SDistortionMesh
{
    SDistortionVertex* vertices = nullptr;
    u16* indices = nullptr; // triangle list
    u32 vertexCount = 0;
    u32 indexCount = 0;
};

struct SEyeRenderDesc
{
    EEye eye = EYE_LEFT;
    SFovPort fov;
    SRecti distortedViewport;
    SVector2f pixelsPerTanAngleAtCenter;
    SVector3f viewAdjust; // added to the eye's view translation
};

struct SFrameTiming
{
    f64 deltaSeconds = 0;
    f64 thisFrameSeconds = 0;
    f64 timewarpPointSeconds = 0;
    f64 nextFrameSeconds = 0;
    f64 scanoutMidpointSeconds = 0;
    f64 eyeScanoutSeconds[EYE_COUNT] = {0, 0};
};

struct STrackingState
{
    SPosef headPose;
    u32 statusFlags = 0;
};

class IHmd
{
public:
    virtual const SHmdDesc& description() const = 0;
    // window: the platform window handle the head-set shows in.
    virtual bool attachToWindow(void* window) = 0;
    virtual SSizei fovTextureSize(EEye eye, const SFovPort& fov, f32 pixelDensity) = 0;
    virtual void setEnabledCaps(u32 caps) = 0;
    virtual bool configureTracking(u32 supportedCaps, u32 requiredCaps) = 0;
    virtual bool createDistortionMesh(EEye eye, const SFovPort& fov, u32 distortionCaps, SDistortionMesh& mesh) = 0;
    virtual void destroyDistortionMesh(SDistortionMesh& mesh) = 0;
    virtual SEyeRenderDesc renderDesc(EEye eye, const SFovPort& fov) = 0;
    // scaleAndOffset[0] scale, [1] offset: tangent angles to the eye's
    // texture coordinates inside the render target.
    virtual void renderScaleAndOffset(const SFovPort& fov, SSizei textureSize, SRecti viewport,
                                      SVector2f scaleAndOffset[2]) = 0;
    virtual STrackingState trackingState(f64 absTime) = 0;
    virtual SFrameTiming beginFrameTiming(u32 frameIndex) = 0;
    virtual void endFrameTiming() = 0;
    // Returns the time reached.
    virtual f64 waitTillTime(f64 absTime) = 0;
    // matrices[0] start, [1] end of the eye's scan-out.
    virtual void eyeTimewarpMatrices(EEye eye, const SPosef& renderPose, SMatrix4f matrices[2]) = 0;
    virtual bool setFloat(const char* propertyName, f32 value) = 0;
    // The object is gone afterwards.
    virtual void destroy() = 0;

protected:
    virtual ~IHmd() = default;
};

class IVRKit
{
public:
    virtual bool initialize() = 0;
    virtual void shutdown() = 0;
    // Null when no head-set answers for that index.
    virtual IHmd* createHmd(s32 index) = 0;
    // Off-centre perspective for a field of view, depth 0 to 1.
    virtual SMatrix4f projection(const SFovPort& fov, f32 zNear, f32 zFar, bool rightHanded) = 0;

protected:
    virtual ~IVRKit() = default;
};

using VRKitOpenFunction = IVRKit* (*)();

} // namespace vr

namespace os {
// The registered kit module's kit, else the kit without a head-set. Never
// null; the kit lives until the process ends.
vr::IVRKit* openVRKit();
} // namespace os

namespace vr {
// The off-centre perspective every kit answers (row-major, column vectors).
SMatrix4f fovProjection(const SFovPort& fov, f32 zNear, f32 zFar, bool rightHanded);
} // namespace vr
} // namespace ulx
