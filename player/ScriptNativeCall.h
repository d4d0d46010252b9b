#pragma once
// What every native handler does first: take the running call's arguments
// (once, before anything that may run script), test nodes against the
// current scene, and write its rejection to the logger.

#include "foundation/core/ulxString.h"
#include "foundation/core/vector3d.h"
#include "foundation/device/OstriluxDevice.h"
#include "foundation/io/IAttributes.h"
#include "foundation/os/ILogger.h"
#include "player/IScriptEngine.h"
#include "scene/ISceneManager.h"
#include "scene/ulxSceneNodeUtils.h"

namespace ulx::script {

class NativeCall
{
public:
    explicit NativeCall(IScriptEngine* engine) : Engine(engine), Arguments(engine->argumentsAsAttributes()) {}
    ~NativeCall()
    {
        if (Arguments)
            Arguments->releaseReference();
    }
    NativeCall(const NativeCall&) = delete;
    NativeCall& operator=(const NativeCall&) = delete;

    u32 count() const { return Arguments ? Arguments->count() : 0; }
    IScriptEngine* engine() const { return Engine; }
    io::IAttributes* arguments() const { return Arguments; }
    scene::ISceneManager* scene() const { return Engine->sceneManager(); }
    OstriluxDevice* device() const { return Engine->device(); }

    bool has(u32 i) const { return i < count(); }
    io::EAttributeKind kind(u32 i) const { return has(i) ? Arguments->kindIdAt(static_cast<s32>(i)) : io::EAK_UNKNOWN; }
    s32 integer(u32 i) const { return has(i) ? Arguments->fetchIntAt(static_cast<s32>(i)) : 0; }
    f32 number(u32 i) const { return has(i) ? Arguments->fetchFloatAt(static_cast<s32>(i)) : 0.0f; }
    bool boolean(u32 i) const { return has(i) && Arguments->fetchBoolAt(static_cast<s32>(i)); }
    core::stringc text(u32 i) const { return has(i) ? Arguments->fetchStringAt(static_cast<s32>(i)) : core::stringc(); }
    core::vector3df vector(u32 i) const
    {
        return has(i) ? Arguments->fetchVector3dAt(static_cast<s32>(i)) : core::vector3df();
    }

    // The node argument when it lies in the current scene's tree, else null.
    // Only addresses are compared, so a deleted node is never touched.
    scene::ISceneNode* node(u32 i) const
    {
        if (kind(i) != io::EAK_USER_POINTER)
            return nullptr;
        auto* node = static_cast<scene::ISceneNode*>(Arguments->fetchUserPointerAt(static_cast<s32>(i)));
        scene::ISceneManager* sceneManager = scene();
        if (!node || !sceneManager || !scene::isSceneNodeInTree(sceneManager, node))
            return nullptr;
        return node;
    }

    // Argument 0 as a node once the call has exactly `arguments` of them;
    // null after the matching rejection otherwise.
    scene::ISceneNode* nodeArgument(u32 arguments, const char* wrongCount, const char* invalidNode) const
    {
        if (count() != arguments) {
            log(wrongCount);
            return nullptr;
        }
        scene::ISceneNode* found = node(0);
        if (!found)
            log(invalidNode);
        return found;
    }

    // At level 0, the level of every rejection.
    void log(const char* text) const
    {
        if (ILogger* logger = this->logger())
            logger->log(text, ELL_INFORMATION);
    }
    void log(const char* text, const char* hint) const
    {
        if (ILogger* logger = this->logger())
            logger->log(text, hint, ELL_INFORMATION);
    }

private:
    ILogger* logger() const
    {
        OstriluxDevice* device = Engine->device();
        return device ? device->logger() : nullptr;
    }

    IScriptEngine* Engine;
    io::IAttributes* Arguments;
};

} // namespace ulx::script
