#include "platform/vr/IVRKit.h"

#include "platform/modules/ulxModules.h"

namespace ulx {
namespace vr {

namespace {

// No head-set kit on this platform: starting and stopping work, and no
// head-set ever answers, so the player reports none at detection.
class CNoHeadsetKit final : public IVRKit
{
public:
    bool initialize() override { return true; }
    void shutdown() override {}
    IHmd* createHmd(s32) override { return nullptr; }
    SMatrix4f projection(const SFovPort& fov, f32 zNear, f32 zFar, bool rightHanded) override
    {
        return fovProjection(fov, zNear, zFar, rightHanded);
    }
};

} // namespace

SMatrix4f fovProjection(const SFovPort& fov, f32 zNear, f32 zFar, bool rightHanded)
{
    SMatrix4f p;
    const f32 xSpan = fov.leftTan + fov.rightTan;
    const f32 ySpan = fov.upTan + fov.downTan;
    const f32 depth = zFar - zNear;
    if (xSpan <= 0 || ySpan <= 0 || depth == 0)
        return p; // identity rather than a division by zero
    // Looking down +z (left-handed) or -z (right-handed); x right, y up.
    const f32 handed = rightHanded ? -1.f : 1.f;
    p.m[0][0] = 2.f / xSpan;
    p.m[0][2] = handed * (fov.leftTan - fov.rightTan) / xSpan;
    p.m[1][1] = 2.f / ySpan;
    p.m[1][2] = handed * (fov.downTan - fov.upTan) / ySpan;
    p.m[2][2] = handed * zFar / depth;
    p.m[2][3] = -zNear * zFar / depth;
    p.m[3][2] = handed;
    p.m[3][3] = 0;
    return p;
}

} // namespace vr

namespace os {

vr::IVRKit* openVRKit()
{
    static vr::CNoHeadsetKit noHeadset;
    ModuleHandle module = loadModule(vr::MODULE_NAME);
    if (!module)
        return &noHeadset;
    auto open = reinterpret_cast<vr::VRKitOpenFunction>(findModuleEntry(module, vr::OPEN_ENTRY));
    vr::IVRKit* kit = open ? open() : nullptr;
    return kit ? kit : &noHeadset;
}

} // namespace os
} // namespace ulx
