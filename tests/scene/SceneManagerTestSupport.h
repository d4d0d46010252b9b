/*
 * Driver calls, node draws and animator events are turned into plain strings, so a test checks a
 * frame by comparing a list. The driver owns its list, while nodes and animators hold a pointer to
 * one; handing them the driver's list puts everything into a single sequence. A PassNode asks the
 * manager for a pass in registerForDrawing() and is logged when draw() is called. TestStockNodes
 * takes part only while a ScopedStockNodes has it installed, and its Log has to be set before it
 * builds nodes.
 */
#pragma once
// Doubles of the scene manager tests: a null driver that logs the calls a
// frame makes, node kinds that register for a chosen pass and log their
// drawing, and a stock-node hook that builds them for the light and sky-box
// rows while the stock nodes are not built.

#include "scene/CSceneManager.h"
#include "scene/ISceneNodeAnimator.h"
#include "scene/SceneCreatorHooks.h"
#include "support/RecordingNullDriver.h"
#include "video/SLight.h"
#include "video/SMaterial.h"

#include <string>
#include <vector>

namespace ulx::scene::test {

using CallLog = std::vector<std::string>;

// Matrices and lights are logged and then forwarded, so the base class still sees them; the other
// overridden setters only log.
class CallLogDriver : public ulx::test::RecordingNullDriver
{
public:
    explicit CallLogDriver(io::IFileSystem* fileSystem = nullptr) : RecordingNullDriver(fileSystem) {}

    CallLog calls;
    u32 lightLimit = 8;
    EDriverType type = EDT_NULL;

    void setMatrix(video::ETransformationState state, const core::matrix4& matrix) override
    {
        // The state is logged as its enum number, so an expected string has to be built from the
        // same number.
        calls.push_back("setMatrix " + std::to_string(state));
        RecordingNullDriver::setMatrix(state, matrix);
    }
    void setAllowZWriteOnTransparent(bool allow) override
    {
        calls.push_back(std::string("setAllowZWriteOnTransparent ") + (allow ? "1" : "0"));
    }
    void setFogParameters(video::SColor color, bool linear, f32 start, f32 end, f32 density, bool pixelFog,
                          bool rangeFog) override
    {
        // std::to_string gives floats six decimals and bools as 1 or 0: a start of 0.5 appears as
        // "0.500000". The colour is one packed decimal number.
        calls.push_back("setFogParameters " + std::to_string(color.color) + " " + std::to_string(linear) + " " +
                        std::to_string(start) + " " + std::to_string(end) + " " + std::to_string(density) + " " +
                        std::to_string(pixelFog) + " " + std::to_string(rangeFog));
    }
    void setFogOverride(bool overrideOn, bool fog) override
    {
        calls.push_back("setFogOverride " + std::to_string(overrideOn) + " " + std::to_string(fog));
    }
    void clearLights() override
    {
        calls.push_back("clearLights");
        RecordingNullDriver::clearLights();
    }
    void setAmbient(const video::SColorf& colour) override
    {
        // Only red is logged, so ambient colours that differ in another channel give the same
        // entry.
        calls.push_back("setAmbient " + std::to_string(colour.r));
    }
    void addLight(const video::SLight& light) override
    {
        calls.push_back("addLight");
        RecordingNullDriver::addLight(light);
    }
    u32 maxLights() const override { return lightLimit; }
    void fillStencilShadow(bool clearStencil, video::SColor upperLeft, video::SColor, video::SColor,
                           video::SColor) override
    {
        // Of the four corner colours only the first one reaches the log.
        calls.push_back("fillStencilShadow " + std::to_string(clearStencil) + " " + std::to_string(upperLeft.color));
    }
    void set2DProjection(bool use, const core::matrix4* projection) override
    {
        // The log tells whether a matrix was passed, not what it holds.
        calls.push_back("set2DProjection " + std::to_string(use) + (projection ? " matrix" : " null"));
    }
    EDriverType driverType() const override { return type; }
};

// A node that registers itself for one pass, logs its drawing and holds
// materials of its own.
class PassNode : public ISceneNode
{
public:
    PassNode(ISceneNode* parent, ISceneManager* manager, const char* label, s32 pass, CallLog* log,
             const core::vector3df& position = core::vector3df(0, 0, 0))
        : ISceneNode(parent, manager, -1, position), Label(label), Pass(pass), Log(log)
    {
        setNameText(label);
    }

    void registerForDrawing() override
    {
        // A hidden node skips the base call too, not just its own registration. With a negative
        // Pass a visible node is not registered itself, yet the base call still runs.
        if (!isVisible())
            return;
        if (Pass >= 0)
            SceneManager->registerNodeForPass(this, Pass);
        ISceneNode::registerForDrawing();
    }
    void draw() override
    {
        // The pass is read from the manager at drawing time, so the entry shows where the node was
        // really drawn, even if that differs from Pass.
        if (Log)
            Log->push_back("draw " + Label + " in pass " + std::to_string(SceneManager->currentPass()));
        // Follows the log entry, so in a shared list "draw ..." stands before "addLight".
        if (AddsLight) {
            video::SLight light;
            SceneManager->videoDriver()->addLight(light);
        }
    }
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    // An index past the end gives null. The pointer goes into the vector and is valid only until
    // Materials is resized.
    video::SMaterial* material(u32 i) override { return i < Materials.size() ? &Materials[i] : nullptr; }
    u32 materialCount() const override { return static_cast<u32>(Materials.size()); }
    u32 typeId() const override { return Type; }

    std::string Label;
    s32 Pass;
    CallLog* Log;
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    std::vector<video::SMaterial> Materials;
    bool AddsLight = false;
    u32 Type = makeNodeTypeId('t', 'e', 's', 't');
};

// Builds pass nodes for the light and sky-box rows; everything else stays
// null as with the default hook.
class TestStockNodes : public IStockSceneNodeCreator
{
public:
    ISceneNode* light(ISceneNode* parent, ISceneManager* manager, s32 id, const core::vector3df& position,
                      video::SColorf, f32) override
    {
        // The label carries the Z position cut towards zero, so a light at Z 7.9 becomes "light7".
        // Lights need different whole Z values to be told apart in the log.
        const std::string label = "light" + std::to_string(static_cast<s32>(position.Z));
        auto* node = new PassNode(parent, manager, label.c_str(), ESNRP_LIGHT, Log, position);
        // PassNode hands -1 to its base as the id, so the requested one is set afterwards.
        node->setId(id);
        node->AddsLight = true;
        node->Type = makeNodeTypeId('l', 'g', 'h', 't');
        return node;
    }
    ISceneNode* skyBox(video::ITexture*, video::ITexture*, video::ITexture*, video::ITexture*, video::ITexture*,
                       video::ITexture*, ISceneNode* parent, ISceneManager* manager, s32 id) override
    {
        auto* node = new PassNode(parent, manager, "sky", ESNRP_SKY_BOX, Log);
        node->setId(id);
        node->Type = makeNodeTypeId('s', 'k', 'y', '_');
        return node;
    }
    // Copied into each node as it is built; changing it later leaves existing nodes on the old
    // list. Null turns off their draw entries.
    CallLog* Log = nullptr;
};

// Installs a stock-node hook for one test.
class ScopedStockNodes
{
public:
    // Keeps the hook that was active before, and the destructor puts it back. Nested scopes
    // therefore have to end in reverse order, and the creator, which is not owned, has to outlive
    // the scope.
    explicit ScopedStockNodes(IStockSceneNodeCreator* creator) : Previous(setStockSceneNodeCreator(creator)) {}
    ~ScopedStockNodes() { setStockSceneNodeCreator(Previous); }
    ScopedStockNodes(const ScopedStockNodes&) = delete;
    ScopedStockNodes& operator=(const ScopedStockNodes&) = delete;

private:
    IStockSceneNodeCreator* Previous;
};

// An animator of a given type id that may take events.
class EventAnimator : public ISceneNodeAnimator
{
public:
    EventAnimator(s32 type, bool consumes, CallLog* log) : Type(type), Consumes(consumes), Log(log) {}
    void animateNode(ISceneNode*, u32) override {}
    ISceneNodeAnimator* clone(ISceneNode*, ISceneManager*, void*) override
    {
        // Only the constructor arguments carry over: an animator with Speed 3 yields a clone with
        // Speed 7 and CameraEvents false.
        return new EventAnimator(Type, Consumes, Log);
    }
    s32 typeId() const override { return Type; }
    bool wantsCameraEvents() const override { return CameraEvents; }
    bool handleEvent(const SEngineEvent&) override
    {
        // The event is logged whether or not it is consumed, so a test can see which animators
        // were asked.
        if (Log)
            Log->push_back("event to animator " + std::to_string(Type));
        return Consumes;
    }
    void nodeRemoved() override
    {
        if (Log)
            Log->push_back("nodeRemoved " + std::to_string(Type));
    }
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* = nullptr) const override
    {
        out->appendInt("Speed", Speed);
    }
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* = nullptr) override
    {
        // Speed is overwritten even when the key is absent, with whatever fetchInt() then returns.
        Speed = in->fetchInt("Speed");
    }
    s32 Type;
    bool Consumes;
    CallLog* Log;
    s32 Speed = 7;
    bool CameraEvents = false;
};

} // namespace ulx::scene::test
