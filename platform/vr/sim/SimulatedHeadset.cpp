/*
 * Simulates a VR kit and its head-set in software, so that code using the kit interface can run
 * with settable behaviour and have its calls recorded. install() makes a fresh shared state and
 * registers the module entry, through which callers reach the kit and, from it, a head-set. Kit
 * and head-set read their settings from that state and write counts and arguments back into it,
 * where config() and record() expose them. A new install() replaces the state, so references taken
 * earlier no longer hold.
 */
#include "platform/vr/sim/SimulatedHeadset.h"

#include "platform/modules/ulxModules.h"

#include <memory>

namespace ulx {
namespace vr {
namespace sim {

namespace {

class CSimHmd;

struct SState
{
    SConfig config;
    SRecord record;
    SQuatf head;
    SMatrix4f timewarp[EYE_COUNT][2];
    // Calls for head-set 0 that still answer null; install() loads it from absentAttempts.
    s32 attemptsLeft = 0;
    u32 frame = 0;
};

std::unique_ptr<SState>& stateSlot()
{
    static std::unique_ptr<SState> slot = std::make_unique<SState>();
    return slot;
}

SState& state() { return *stateSlot(); }

// Scales a tangent pair by 1 + k * r², with a separate k for each colour channel. For (0.5, 0.5),
// r² is 0.5 and both parts grow by 1 + 0.5k; the centre stays put.
SVector2f warped(SVector2f t, EWarp warp, int channel)
{
    if (warp == EWarp::IDENTITY)
        return t;
    const f32 s = 1.f + RADIAL_K[channel] * (t.x * t.x + t.y * t.y);
    return {t.x * s, t.y * s};
}

class CSimHmd final : public IHmd
{
public:
    CSimHmd()
    {
        const SConfig& c = state().config;
        // The description holds bare char pointers, so the strings are copied into members that
        // live as long as the head-set, whatever happens to the configuration.
        name = c.productName;
        device = c.displayDeviceName;
        desc.productName = name.c_str();
        desc.displayDeviceName = device.c_str();
        desc.resolution = c.resolution;
        desc.windowsPos = c.windowsPos;
        for (int e = 0; e < EYE_COUNT; ++e)
        {
            desc.defaultEyeFov[e] = c.eyeFov[e];
            desc.eyeRenderOrder[e] = c.eyeOrder[e];
        }
    }

    const SHmdDesc& description() const override { return desc; }

    bool attachToWindow(void* window) override
    {
        state().record.attachedWindows.push_back(window);
        return !state().config.attachFails;
    }

    SSizei fovTextureSize(EEye eye, const SFovPort&, f32) override
    {
        return eye == EYE_RIGHT ? state().config.textureSize[1] : state().config.textureSize[0];
    }

    void setEnabledCaps(u32 caps) override { state().record.enabledCaps.push_back(caps); }

    bool configureTracking(u32 supported, u32 required) override
    {
        state().record.trackingConfigs.emplace_back(supported, required);
        return true;
    }

    // A grid over the eye's half of the display. Each vertex's tangent
    // angles are the ones its screen place shows with the eye's field of
    // view, so with the render scale and offset below the mapping is the
    // identity; the radial warp then scales them outwards.
    bool createDistortionMesh(EEye eye, const SFovPort& fov, u32 caps, SDistortionMesh& mesh) override
    {
        state().record.meshDistortionCaps.push_back(caps);
        // Indices are u16, so GRID_CELLS may be at most 255: that gives 256 * 256 vertices, the
        // last one numbered 65535.
        constexpr int n = GRID_CELLS + 1;
        mesh.vertexCount = n * n;
        mesh.indexCount = GRID_CELLS * GRID_CELLS * 6;
        mesh.vertices = new SDistortionVertex[mesh.vertexCount];
        mesh.indices = new u16[mesh.indexCount];
        // The left eye covers x from -1 to 0, the right eye 0 to 1.
        const f32 xBase = eye == EYE_RIGHT ? 0.f : -1.f;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                const f32 fx = f32(i) / GRID_CELLS; // 0 left to 1 right
                const f32 fy = f32(j) / GRID_CELLS; // 0 top to 1 bottom
                SDistortionVertex& v = mesh.vertices[j * n + i];
                v.screenPosNDC = {xBase + fx, 1.f - 2.f * fy};
                // The blend runs across the eye's half: its left edge takes the start matrix, its
                // right edge the end matrix.
                v.timeWarpFactor = fx;
                v.vignetteFactor = 1.f;
                // Here right and down are positive, matching texture v growing downwards, hence
                // the minus on the left and up tangents. With both side tangents 1, fx = 0.5 gives
                // 0.
                const SVector2f t{-fov.leftTan + fx * (fov.leftTan + fov.rightTan),
                                  -fov.upTan + fy * (fov.upTan + fov.downTan)};
                v.tanEyeAnglesR = warped(t, state().config.warp, 0);
                v.tanEyeAnglesG = warped(t, state().config.warp, 1);
                v.tanEyeAnglesB = warped(t, state().config.warp, 2);
            }
        u16* out = mesh.indices;
        for (int j = 0; j < GRID_CELLS; ++j)
            for (int i = 0; i < GRID_CELLS; ++i)
            {
                // Corners a and b are the cell's upper pair, c and d the lower. Both triangles
                // share the edge b-c and run clockwise on screen. With n = 3 the first cell gives
                // 0, 1, 3 and 1, 4, 3.
                const u16 a = u16(j * n + i), b = u16(a + 1), c = u16(a + n), d = u16(c + 1);
                *out++ = a; *out++ = b; *out++ = c;
                *out++ = b; *out++ = d; *out++ = c;
            }
        ++state().record.liveMeshes;
        return true;
    }

    void destroyDistortionMesh(SDistortionMesh& mesh) override
    {
        // The reset below leaves both pointers null, so destroying the same mesh again returns
        // here and liveMeshes is not lowered twice.
        if (!mesh.vertices && !mesh.indices)
            return;
        delete[] mesh.vertices;
        delete[] mesh.indices;
        mesh = SDistortionMesh();
        --state().record.liveMeshes;
    }

    SEyeRenderDesc renderDesc(EEye eye, const SFovPort& fov) override
    {
        SEyeRenderDesc d;
        d.eye = eye;
        d.fov = fov;
        const SSizei r = state().config.resolution;
        d.distortedViewport = {eye == EYE_RIGHT ? r.w / 2 : 0, 0, r.w / 2, r.h};
        const f32 span = fov.leftTan + fov.rightTan;
        // Pixels of the eye's half divided by the tangent span, or 0 for an empty span. At 1920 x
        // 1080 with all tangents 1 this is 960 / 2 = 480 across and 1080 / 2 = 540 down.
        d.pixelsPerTanAngleAtCenter = {span > 0 ? (r.w / 2) / span : 0.f,
                                       (fov.upTan + fov.downTan) > 0 ? r.h / (fov.upTan + fov.downTan) : 0.f};
        // Each eye sits half the eye distance off the head's centre.
        const f32 half = property("IPD", 0.064f) * 0.5f;
        // Without an "IPD" property the shift is 0.032, positive for the left eye and negative for
        // the right.
        d.viewAdjust = {eye == EYE_LEFT ? half : -half, 0, 0};
        return d;
    }

    void renderScaleAndOffset(const SFovPort& fov, SSizei size, SRecti vp, SVector2f so[2]) override
    {
        const f32 xSpan = fov.leftTan + fov.rightTan;
        const f32 ySpan = fov.upTan + fov.downTan;
        // An empty texture or field of view answers zeros instead of dividing by zero.
        if (size.w <= 0 || size.h <= 0 || xSpan <= 0 || ySpan <= 0)
        {
            so[0] = {0, 0};
            so[1] = {0, 0};
            return;
        }
        // Maps the tangent -leftTan to the viewport's left edge and rightTan to its right edge.
        // With side tangents 1, a viewport 500 wide at x 0 and a texture 1000 wide, scale and
        // offset are both 0.25: -1 lands on 0, 1 on 0.5.
        so[0] = {f32(vp.w) / xSpan / f32(size.w), f32(vp.h) / ySpan / f32(size.h)};
        so[1] = {(f32(vp.x) + fov.leftTan * f32(vp.w) / xSpan) / f32(size.w),
                 (f32(vp.y) + fov.upTan * f32(vp.h) / ySpan) / f32(size.h)};
    }

    STrackingState trackingState(f64) override
    {
        STrackingState s;
        s.headPose.orientation = state().head;
        s.statusFlags = TRACKCAP_ORIENTATION;
        return s;
    }

    SFrameTiming beginFrameTiming(u32) override
    {
        ++state().record.framesBegun;
        SFrameTiming t;
        t.deltaSeconds = 1.0 / 75;
        // Time comes from the count of frames begun since install(), not from a clock or the
        // caller's index, so runs repeat exactly; the 76th frame starts at about one second.
        t.thisFrameSeconds = state().frame * t.deltaSeconds;
        t.timewarpPointSeconds = t.thisFrameSeconds;
        t.nextFrameSeconds = t.thisFrameSeconds + t.deltaSeconds;
        t.scanoutMidpointSeconds = t.thisFrameSeconds;
        t.eyeScanoutSeconds[0] = t.eyeScanoutSeconds[1] = t.thisFrameSeconds;
        ++state().frame;
        return t;
    }

    void endFrameTiming() override { ++state().record.framesEnded; }

    f64 waitTillTime(f64 absTime) override
    {
        // Records the wait and answers at once as though the time had been reached, so nothing
        // blocks.
        state().record.waits.push_back(absTime);
        return absTime;
    }

    void eyeTimewarpMatrices(EEye eye, const SPosef&, SMatrix4f m[2]) override
    {
        const int e = eye == EYE_RIGHT ? 1 : 0;
        m[0] = state().timewarp[e][0];
        m[1] = state().timewarp[e][1];
    }

    bool setFloat(const char* name, f32 value) override
    {
        if (!name)
            return false;
        state().record.properties.emplace_back(name, value);
        return true;
    }

    void destroy() override
    {
        ++state().record.destroyCalls;
        --state().record.liveHeadsets;
        delete this;
    }

private:
    std::string name, device;
    SHmdDesc desc;
};

class CSimKit final : public IVRKit
{
public:
    bool initialize() override
    {
        ++state().record.initializeCalls;
        return !state().config.initializeFails;
    }
    void shutdown() override { ++state().record.shutdownCalls; }
    IHmd* createHmd(s32 index) override
    {
        SState& s = state();
        ++s.record.createCalls;
        // A negative absentAttempts means no head-set ever appears. Other indices return here
        // without using up an attempt; with absentAttempts 2, the third call for index 0 succeeds.
        if (index != 0 || s.config.absentAttempts < 0)
            return nullptr;
        if (s.attemptsLeft > 0)
        {
            --s.attemptsLeft;
            return nullptr;
        }
        ++s.record.liveHeadsets;
        return new CSimHmd();
    }
    SMatrix4f projection(const SFovPort& fov, f32 zNear, f32 zFar, bool rightHanded) override
    {
        return fovProjection(fov, zNear, zFar, rightHanded);
    }
};

IVRKit* openKit()
{
    // One kit serves every install: it has no data of its own and looks the state up on each call.
    static CSimKit kit;
    return &kit;
}

} // namespace

void install(const SConfig& c)
{
    // Head-sets and meshes should be destroyed before this, since their release would otherwise
    // lower the new record's counts below zero.
    stateSlot() = std::make_unique<SState>();
    state().config = c;
    state().attemptsLeft = c.absentAttempts;
    const os::SModuleEntry entries[] = {{OPEN_ENTRY, reinterpret_cast<os::ModuleEntryPoint>(&openKit)}};
    os::registerModule(MODULE_NAME, entries, 1);
}

void remove() { os::unregisterModule(MODULE_NAME); }

SConfig& config() { return state().config; }
const SRecord& record() { return state().record; }

void setHeadOrientation(const SQuatf& q) { state().head = q; }

void setTimewarpMatrices(EEye eye, const SMatrix4f& start, const SMatrix4f& end)
{
    const int e = eye == EYE_RIGHT ? 1 : 0;
    state().timewarp[e][0] = start;
    state().timewarp[e][1] = end;
}

f32 property(const char* name, f32 fallback)
{
    if (!name)
        return fallback;
    // setFloat appends rather than overwrites, so the search runs from the end and the latest
    // value wins: after 0.06 and then 0.07, the answer is 0.07.
    const auto& props = state().record.properties;
    for (auto it = props.rbegin(); it != props.rend(); ++it)
        if (it->first == name)
            return it->second;
    return fallback;
}

} // namespace sim
} // namespace vr
} // namespace ulx
