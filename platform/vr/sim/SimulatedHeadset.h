#pragma once
// A simulated VR head-set kit for tests, registered as the kit module. Its
// head-set is configured up front; every property, capability, tracking and
// attach call is recorded. Frame timing returns at once.

#include "platform/vr/IVRKit.h"

#include <string>
#include <utility>
#include <vector>

namespace ulx {
namespace vr {
namespace sim {

enum class EWarp
{
    IDENTITY, // the distorted picture equals the render target's halves
    RADIAL    // tangents scaled by (1 + k r^2), k per channel below
};

constexpr f32 RADIAL_K[3] = {0.20f, 0.25f, 0.30f}; // red, green, blue
constexpr s32 GRID_CELLS = 16;                     // per eye and axis

struct SConfig
{
    // createHmd answers null this many times before the head-set appears
    // (-1: never): a head-set plugged in between detection attempts.
    s32 absentAttempts = 0;
    std::string productName = "Simulated Head-set"; // empty: display not enabled
    SSizei resolution{1280, 800};
    SVector2i windowsPos{1920, 0};
    std::string displayDeviceName = "\\\\.\\DISPLAY2";
    SFovPort eyeFov[EYE_COUNT] = {{1.0f, 1.0f, 1.1f, 0.9f}, {1.0f, 1.0f, 0.9f, 1.1f}};
    EEye eyeOrder[EYE_COUNT] = {EYE_LEFT, EYE_RIGHT};
    SSizei textureSize[EYE_COUNT] = {{640, 800}, {640, 800}};
    EWarp warp = EWarp::IDENTITY;
    bool initializeFails = false;
    bool attachFails = false;
};

struct SRecord
{
    u32 initializeCalls = 0;
    u32 shutdownCalls = 0;
    u32 createCalls = 0;
    u32 destroyCalls = 0;
    s32 liveHeadsets = 0;
    std::vector<void*> attachedWindows;
    std::vector<u32> enabledCaps;
    std::vector<std::pair<u32, u32>> trackingConfigs; // supported, required
    std::vector<u32> meshDistortionCaps;
    s32 liveMeshes = 0;
    std::vector<std::pair<std::string, f32>> properties;
    u32 framesBegun = 0;
    u32 framesEnded = 0;
    std::vector<f64> waits;
};

// Registers the module over a fresh kit with this configuration and an
// empty record. Head-sets of an earlier kit must be destroyed.
void install(const SConfig& config = SConfig());
// Takes the module out; `os::openVRKit` then gives the kit without head-set.
void remove();

SConfig& config();
const SRecord& record();

// Head orientation the tracking state reports (identity at install).
void setHeadOrientation(const SQuatf& orientation);
void setTimewarpMatrices(EEye eye, const SMatrix4f& start, const SMatrix4f& end);
// Last value set for the property, or `fallback`.
f32 property(const char* name, f32 fallback);

} // namespace sim
} // namespace vr
} // namespace ulx
