/*
 * Turns the virtual clock into a frame number, gets the mesh for that frame and draws it with the
 * node's own copies of the materials. animate stores the result of frameAt in CurrentFrame, and
 * draw passes it through frameMesh, which poses and skins a moving skinned mesh or fetches a
 * stored frame. StartTime ties clock and frame together, so a jump to a frame is made by moving
 * StartTime. startBlend saves the joint pose at a jump or loop wrap, and animateMeshToFrame mixes
 * from it until BlendTime has passed. Joint children receive their joint's matrix in animate; a
 * loaded block names them by id until reservedHook finds the nodes. A mesh must be set before its
 * loop, since the loop is clamped to the mesh's frames.
 */
#include "player/nodes/CKestoAnimatedMeshSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/nodes/CKestoDummyTransformationSceneNode.h"
#include "player/nodes/KestoNodeConventions.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/CShadowVolumeSceneNode.h"
#include "scene/CSkinnedMesh.h"
#include "scene/IAnimatedMesh.h"
#include "scene/IAnimatedMeshMD2.h"
#include "scene/IAnimationEndReceiver.h"
#include "scene/IMeshBuffer.h"
#include "scene/IMeshCache.h"
#include "scene/ISceneManager.h"
#include "scene/SSkinMeshBuffer.h"
#include "scene/nodes/MeshNodeDrawing.h"
#include "scene/ulxSceneNodeUtils.h"
#include "video/IVideoDriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace ulx::scene {

namespace {

// Bit of DebugDataVisible that asks for the joint lines and the box of a static skinned mesh.
constexpr s32 debugSkeleton = 4;
constexpr s32 stencilBufferFeature = 6;
// In milliseconds; used for a block whose flags are 0 and for attributes that turn blending on
// with a time below 1.
constexpr s32 defaultBlendTime = 250;
// Box, read-only flag, reserved word, loop, speed, reserved byte, looping,
// flags.
constexpr s32 fixedBlockBytes = 24 + 1 + 4 + 4 + 4 + 4 + 1 + 1 + 4;
// Bits of the block's flags word. Each announces data behind the fixed part: the blend time, then
// after the mesh reference the list of joint children.
constexpr s32 flagBlendTime = 1;
constexpr s32 flagDummyChildren = 2;
// Node id and joint index, one s32 each.
constexpr s32 dummyChildBytes = 8;

const char* const editLiteral = "<edit>";
const char* const allLiteral = "All";
const char* const noneLiteral = "None";

// Truncation toward zero into 64 bits, held to that range; NaN gives 0. The
// block and "FramesPerSecond" can make the quotients of the timing anything.
s64 truncateTo64Saturated(const f64 value)
{
    // Has to come first: comparisons with NaN are false, so it would get past both limits and
    // reach the cast.
    if (std::isnan(value))
        return 0;
    // 2^63 is exact in f64 while the largest s64 is not, which is why the test is >= against the
    // power of two.
    constexpr f64 limit = 9223372036854775808.0; // 2^63
    if (value >= limit)
        return std::numeric_limits<s64>::max();
    if (value <= -limit)
        return std::numeric_limits<s64>::min();
    return static_cast<s64>(value);
}

s32 truncateTo32Saturated(const f32 value)
{
    if (std::isnan(value))
        return 0;
    // The same scheme with 2^31, which f32 holds exactly; a value at or beyond it must not reach
    // the cast.
    if (value >= 2147483648.0f)
        return std::numeric_limits<s32>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<s32>::min();
    return static_cast<s32>(value);
}

// The frame count as the loop's clamping uses it.
s64 framesOf(const IAnimatedMesh* mesh)
{
    return mesh ? static_cast<s64>(mesh->frameCount()) : 0;
}

// The loop setFrameLoop makes of begin and end for F frames.
void clampLoop(s32 begin, s32 end, const s64 frames, s32& start, s32& last)
{
    // The ends may come in either order. Begin 50 and end 10 with 30 frames give lo 10, hi 50 and
    // top 29, so the loop becomes 10 to 29. Without frames top is -1 and both ends become -1,
    // which frameAt treats as standing still.
    const s64 lo = std::min(begin, end);
    const s64 hi = std::max(begin, end);
    const s64 top = std::min<s64>(frames - 1, std::numeric_limits<s32>::max());
    const s64 s = std::min(std::max<s64>(lo, 0), top);
    const s64 e = std::min(std::max(hi, s), top);
    start = static_cast<s32>(s);
    last = static_cast<s32>(e);
}

bool boxIsEmpty(const core::aabbox3df& box)
{
    return box.Minimum == box.Maximum;
}

} // namespace

CKestoAnimatedMeshSceneNode::CKestoAnimatedMeshSceneNode(ISceneNodeChangeNotifier* notifier, IAnimatedMesh* mesh,
                                                         ISceneNode* parent, ISceneManager* sceneManager,
                                                         const s32 id, const core::vector3df& position,
                                                         const core::vector3df& rotation,
                                                         const core::vector3df& scale)
    : IAnimatedMeshSceneNode(parent, sceneManager, id, position, rotation, scale, notifier),
      StartTime(os::virtualTimeMs())
{
    setDebugName("CKestoAnimatedMeshSceneNode");
    setMesh(mesh);
}

// Leaves the node without a mesh; setFrameLoop returns false and draw does nothing until setMesh
// is called.
CKestoAnimatedMeshSceneNode::CKestoAnimatedMeshSceneNode(ISceneNode* parent, ISceneManager* sceneManager,
                                                         const s32 id, const core::vector3df& position,
                                                         const core::vector3df& rotation,
                                                         const core::vector3df& scale,
                                                         ISceneNodeChangeNotifier* notifier)
    : IAnimatedMeshSceneNode(parent, sceneManager, id, position, rotation, scale, notifier),
      StartTime(os::virtualTimeMs())
{
    setDebugName("CKestoAnimatedMeshSceneNode");
}

CKestoAnimatedMeshSceneNode::~CKestoAnimatedMeshSceneNode()
{
    if (Mesh)
        Mesh->releaseReference();
    if (Shadow)
        Shadow->releaseReference();
    if (EndReceiver)
        EndReceiver->releaseReference();
    releaseDummyChildren();
}

// Gives up the references the entries hold; it does not take the nodes out of the children list.
void CKestoAnimatedMeshSceneNode::releaseDummyChildren()
{
    for (SAnimatedDummySceneNodeChild& entry : DummyChildren) {
        if (entry.node)
            entry.node->releaseReference();
        entry.node = nullptr;
    }
    DummyChildren.clearAll();
}

u32 CKestoAnimatedMeshSceneNode::typeId() const
{
    return EKNT_ANIMATED_MESH;
}

// Null for no mesh and for other mesh types, which is how the callers tell skinned meshes from the
// rest. The result is Mesh itself, without a reference of its own.
ISkinnedMesh* CKestoAnimatedMeshSceneNode::skinnedMesh() const
{
    return Mesh && Mesh->meshType() == EAMT_SKINNED ? dynamic_cast<ISkinnedMesh*>(Mesh) : nullptr;
}

bool CKestoAnimatedMeshSceneNode::hasStaticSkinnedMesh() const
{
    ISkinnedMesh* skinned = skinnedMesh();
    return skinned && skinned->isStatic();
}

// Null is ignored and the old mesh stays. Otherwise materials, box and loop start over from the
// new mesh, so changes made to the node's materials before this call are lost.
void CKestoAnimatedMeshSceneNode::setMesh(IAnimatedMesh* mesh)
{
    if (!mesh)
        return;
    // The same mesh given again survives its own release.
    mesh->addReference();
    if (Mesh)
        Mesh->releaseReference();
    Mesh = mesh;
    // The last frame mesh belonged to the old mesh.
    FrameMesh = nullptr;
    Box = Mesh->boundingBox();
    // The materials of frame 0 stand for the whole animation, and draw matches them to the buffers
    // by index.
    if (const IMesh* first = Mesh->meshForFrame(0, 0, -1, -1))
        copyBufferMaterials(*first, Materials);
    else
        Materials.clearAll();
    const s64 frames = framesOf(Mesh);
    // Passes the frame count and leaves it to the clamping to take off one: 100 frames give the
    // loop 0 to 99.
    setFrameLoop(0, static_cast<s32>(std::min<s64>(frames, std::numeric_limits<s32>::max())));
    // A mesh speed of 0 means it names none, and the node's speed stays.
    if (ISkinnedMesh* skinned = skinnedMesh())
        if (skinned->animationSpeed() != 0)
            setAnimationSpeed(skinned->animationSpeed());
}

bool CKestoAnimatedMeshSceneNode::setFrameLoop(const s32 begin, const s32 end)
{
    if (!Mesh)
        return false;
    s32 start = 0;
    s32 last = 0;
    clampLoop(begin, end, framesOf(Mesh), start, last);
    // Setting the loop that already runs must not throw the animation back to its start, so only a
    // changed loop jumps. StartFrame and EndFrame are written before the jump because
    // setCurrentFrame clamps to them.
    const bool changed = start != StartFrame || last != EndFrame;
    StartFrame = start;
    EndFrame = last;
    if (changed)
        setCurrentFrame(static_cast<f32>(StartFrame));
    return true;
}

void CKestoAnimatedMeshSceneNode::setCurrentFrame(const f32 frame)
{
    // Kept for the blend, which starts from the pose shown before the jump.
    const f32 previous = CurrentFrame;
    f32 f = frame;
    if (f > static_cast<f32>(EndFrame))
        f = static_cast<f32>(EndFrame);
    // Written as a negation so that NaN also lands on the first frame.
    if (!(f >= static_cast<f32>(StartFrame)))
        f = static_cast<f32>(StartFrame);
    CurrentFrame = f;
    // Without a speed, or with a quotient that is no number, the loop has
    // no time it began at: now will do.
    const f32 quotient = (f - static_cast<f32>(StartFrame)) / Speed;
    u32 offset = 0;
    if (Speed != 0 && std::isfinite(quotient))
        offset = static_cast<u32>(static_cast<u64>(truncateTo64Saturated(quotient)));
    // Moved back so that frameAt arrives at the chosen frame. With StartFrame 0, speed 0.025 and
    // frame 10 the offset is 10 / 0.025 = 400 ms, and frameAt then computes 0 + 0.025 * 400 = 10.
    StartTime = os::virtualTimeMs() - offset;
    if (Blending && BlendTime != 0)
        startBlend(previous);
}

// The new receiver gains its reference before the old one loses its own, so passing the current
// receiver again does not destroy it. Null removes the receiver.
void CKestoAnimatedMeshSceneNode::setAnimationEndReceiver(IAnimationEndReceiver* receiver)
{
    if (receiver)
        receiver->addReference();
    if (EndReceiver)
        EndReceiver->releaseReference();
    EndReceiver = receiver;
}

void CKestoAnimatedMeshSceneNode::tellAnimationEnded()
{
    if (!EndReceiver)
        return;
    // The receiver may replace itself while it is told.
    IAnimationEndReceiver* receiver = EndReceiver;
    receiver->addReference();
    receiver->animationEnded(this);
    receiver->releaseReference();
}

// Computes the frame from the time since StartTime, not by adding steps, so uneven frame times do
// not build up an error. Besides returning the frame it may start a blend or tell the receiver.
// CurrentFrame must still hold the previous frame during the call.
f32 CKestoAnimatedMeshSceneNode::frameAt(const u32 timeMs)
{
    const f32 start = static_cast<f32>(StartFrame);
    const f32 end = static_cast<f32>(EndFrame);
    const f32 v = Speed;
    // A speed that is no number moves like none.
    if (StartFrame == EndFrame || v == 0 || std::isnan(v))
        return start;
    // Unsigned subtraction gives the right distance even when the millisecond clock has wrapped
    // past zero in between.
    const u32 elapsed = timeMs - StartTime;
    const f32 previous = CurrentFrame;
    if (Looping) {
        // Milliseconds for one round: frames 0 to 100 at 0.025 per ms take 4000. A time of 5000
        // leaves k = 1000 and frame 25.
        const s64 length = truncateTo64Saturated((end - start) / v);
        // The smallest s64 has no positive counterpart, so negating it would overflow; the largest
        // value takes its place.
        const u64 loop = length == std::numeric_limits<s64>::min() ? static_cast<u64>(std::numeric_limits<s64>::max())
                                                                   : static_cast<u64>(length < 0 ? -length : length);
        // A round shorter than 1 ms truncates to 0, which cannot be used for the remainder.
        if (loop == 0)
            return start;
        const u64 k = static_cast<u64>(elapsed) % loop;
        // A negative speed counts down from the end: with the loop 0 to 100, speed -0.025 and k =
        // 1000 the frame is 100 - 25 = 75.
        const f32 frame = v > 0 ? start + v * static_cast<f32>(k) : end - static_cast<f32>(k) * -v;
        // Moving against the direction of play since the last call means the loop began anew, and
        // blending hides the jump from the old frame.
        const bool wrapped = v > 0 ? frame < previous : frame > previous;
        if (wrapped && Blending)
            startBlend(previous);
        return frame;
    }
    // No time passed is no frame moved, an infinite speed too.
    if (elapsed == 0)
        return v > 0 ? start : end;
    if (v > 0) {
        const f32 frame = start + v * static_cast<f32>(elapsed);
        if (frame > end) {
            // Nothing records that the end was told, so the receiver hears it again in each later
            // call while the time stays past the end. Reaching the end frame exactly does not
            // count yet.
            tellAnimationEnded();
            return end;
        }
        return frame;
    }
    const f32 frame = end - static_cast<f32>(elapsed) * -v;
    if (frame < start) {
        tellAnimationEnded();
        return start;
    }
    return frame;
}

void CKestoAnimatedMeshSceneNode::animate(const u32 timeMs)
{
    // frameAt compares its result with the old CurrentFrame, so the member may change only after
    // it returns.
    CurrentFrame = frameAt(timeMs);
    ISceneNode::animate(timeMs);
    if (!DummyChildren.empty())
        updateJointChildren();
}

void CKestoAnimatedMeshSceneNode::startBlend(const f32 fromFrame)
{
    ISkinnedMesh* skinned = skinnedMesh();
    // Before the first draw no pose has been seen, so there is nothing to blend from.
    if (!Drawn || !skinned)
        return;
    // Poses the joints at the old frame. This must come before BlendStart and the saved states
    // change: a blend still running is mixed in here, so the new one starts from the pose as
    // shown.
    animateMeshToFrame(fromFrame);
    BlendStart = os::virtualTimeMs();
    BlendRunning = true;
    const core::array<ISkinnedMesh::SJoint*>& joints = skinned->allJoints();
    // One state per joint, in the order of allJoints; animateMeshToFrame pairs them by index.
    BlendBeginStates.clearAll();
    BlendBeginStates.resizeBuffer(joints.size());
    for (const ISkinnedMesh::SJoint* joint : joints)
        BlendBeginStates.append({joint->Animatedposition, joint->Animatedscale, joint->Animatedrotation});
}

// Leaves the joints posed for the frame but moves no vertices; frameMesh does that with skinMesh.
// The begin states are kept in the node and not in the mesh because a clone uses the same mesh.
void CKestoAnimatedMeshSceneNode::animateMeshToFrame(const f32 frame)
{
    ISkinnedMesh* skinned = skinnedMesh();
    if (!skinned)
        return;
    f32 factor = 1.0f;
    if (BlendRunning) {
        const u32 elapsed = os::virtualTimeMs() - BlendStart;
        // A blend time of 0 or below (a block can hold one) is over at once.
        if (BlendTime <= 0 || static_cast<s64>(elapsed) > BlendTime) {
            BlendRunning = false;
        } else {
            core::array<ISkinnedMesh::SJoint*>& joints = skinned->allJoints();
            // setMesh does not end a running blend, so the saved states may come from a mesh with
            // another number of joints.
            const u32 n = std::min(joints.size(), BlendBeginStates.size());
            for (u32 i = 0; i < n; ++i) {
                // Each call mixes from the saved pose again. Without the reset it would mix from
                // the result of the call before and run ahead of the time.
                joints[i]->Animatedposition = BlendBeginStates[i].position;
                joints[i]->Animatedscale = BlendBeginStates[i].scale;
                joints[i]->Animatedrotation = BlendBeginStates[i].rotation;
            }
            // Share of the target pose: 100 ms into a blend of 250 ms gives 0.4. After the blend
            // it is 1, the target alone.
            factor = static_cast<f32>(elapsed) / static_cast<f32>(BlendTime);
        }
    }
    skinned->animateMesh(frame, factor);
}

// Needs a mesh, which draw has checked. A moving skinned mesh is posed and skinned on each call,
// since another node with the same mesh may have posed it in between.
IMesh* CKestoAnimatedMeshSceneNode::frameMesh()
{
    ISkinnedMesh* skinned = skinnedMesh();
    if (skinned && !skinned->isStatic()) {
        animateMeshToFrame(CurrentFrame);
        skinned->skinMesh();
        // The vertices have just moved, and draw takes the node's Box from the mesh.
        if (auto* own = dynamic_cast<CSkinnedMesh*>(skinned))
            own->recalculateBoundingBoxFromBuffers();
        FrameMesh = skinned;
    } else if (!FrameMesh || std::fabs(LastFetchedFrame - CurrentFrame) > 1e-6f) {
        // Other meshes, static skinned ones included, are fetched again only when the frame has
        // moved. The fraction is cut off: 12.7 asks for frame 12.
        FrameMesh = Mesh->meshForFrame(truncateTo32Saturated(CurrentFrame), 255, StartFrame, EndFrame);
    }
    LastFetchedFrame = CurrentFrame;
    return FrameMesh;
}

// Run from animate so that the children follow the skeleton even when the mesh is not drawn. The
// joints must be posed before their global matrices are built, and the matrices built before they
// are copied.
void CKestoAnimatedMeshSceneNode::updateJointChildren()
{
    ISkinnedMesh* skinned = skinnedMesh();
    if (!skinned || skinned->isStatic())
        return;
    animateMeshToFrame(CurrentFrame);
    skinned->buildGlobalMatrices();
    const core::array<ISkinnedMesh::SJoint*>& joints = skinned->allJoints();
    for (const SAnimatedDummySceneNodeChild& entry : DummyChildren) {
        // Such an entry stays in the list and its node keeps the matrix it had.
        if (!entry.node || entry.jointIndex < 0 || static_cast<u32>(entry.jointIndex) >= joints.size())
            continue;
        entry.node->relativeMatrix() = joints[static_cast<u32>(entry.jointIndex)]->GlobalAnimatedMatrix;
    }
}

void CKestoAnimatedMeshSceneNode::registerForDrawing()
{
    if (!Visible)
        return;
    // draw counts its passes from here, which lets it do some work in the first pass alone.
    DrawCounter = 0;
    if (!Materials.empty() && SceneManager) {
        u32 solid = 0;
        u32 transparent = 0;
        // Stops as soon as both kinds are found. A node with both is registered twice, and draw
        // then picks the buffers that suit the current pass.
        for (u32 i = 0; i < Materials.size() && !(solid && transparent); ++i) {
            if (isTransparentMaterial(SceneManager, Materials[i]))
                ++transparent;
            else
                ++solid;
        }
        if (solid)
            SceneManager->registerNodeForPass(this, ESNRP_SOLID);
        if (transparent)
            SceneManager->registerNodeForPass(this, ESNRP_TRANSPARENT);
    }
    // Children are registered even when the node has no materials and takes no pass itself.
    ISceneNode::registerForDrawing();
}

void CKestoAnimatedMeshSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!Mesh || !driver)
        return;
    const bool transparentPass = SceneManager->currentPass() == ESNRP_TRANSPARENT;
    ++DrawCounter;
    IMesh* frame = frameMesh();
    // From here on startBlend has a shown pose to start from.
    Drawn = true;
    if (frame)
        Box = frame->boundingBox();
    driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
    // Once per frame, after frameMesh, so that the volumes are built from the current pose and not
    // again in the second pass.
    if (Shadow && DrawCounter == 1)
        Shadow->rebuildShadowVolumes();
    if (!frame)
        return;

    ISkinnedMesh* skinned = skinnedMesh();
    const u32 count = frame->meshBufferCount();
    for (u32 i = 0; i < count; ++i) {
        const IMeshBuffer* buffer = frame->meshBuffer(i);
        if (!buffer)
            continue;
        // A frame with more buffers than frame 0 draws the rest with their
        // own materials.
        const video::SMaterial& material = i < Materials.size() ? Materials[i] : buffer->material();
        if (isTransparentMaterial(SceneManager, material) != transparentPass)
            continue;
        // Buffers of a skinned mesh carry a transformation of their own. It is applied before the
        // node's, so the world matrix has to be set for each buffer.
        if (skinned) {
            const core::array<SSkinMeshBuffer*>& buffers = skinned->meshBuffers();
            core::matrix4 world = AbsoluteTransformation;
            if (i < buffers.size() && buffers[i])
                world = AbsoluteTransformation * buffers[i]->Transformation;
            driver->setMatrix(video::ETS_WORLD, world);
        }
        driver->setCurrentMaterial(material);
        driver->renderMeshBuffer(buffer);
    }
    // The last buffer may have left its own matrix behind, and the debug lines below are given in
    // mesh space.
    driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);

    if (DrawCounter != 1 || DebugDataVisible == 0)
        return;
    video::SMaterial debug;
    debug.Lighting = false;
    // Lets the skeleton show through the mesh around it.
    debug.ZBuffer = video::EZB_NO_DEPTH_TEST;
    driver->setCurrentMaterial(debug);
    if ((DebugDataVisible & debugSkeleton) && skinned) {
        if (skinned->isStatic() && !boxIsEmpty(skinned->auxiliaryBoundingBox()))
            driver->drawBox3D(skinned->auxiliaryBoundingBox(), video::SColor(255, 255, 200, 50));
        // One line from each joint to each of its children; a joint without children appears only
        // as the end of its parent's line.
        for (const ISkinnedMesh::SJoint* joint : skinned->allJoints()) {
            const core::vector3df from = joint->GlobalAnimatedMatrix.translation();
            for (const ISkinnedMesh::SJoint* child : joint->Children)
                driver->drawLine3D(from, child->GlobalAnimatedMatrix.translation(), video::SColor(0xff3342ff));
        }
    }
}

// Points into Materials, which setMesh fills anew, so it must not be kept across a change of mesh.
// Null for an index past the end.
video::SMaterial* CKestoAnimatedMeshSceneNode::material(const u32 i)
{
    return i < Materials.size() ? &Materials[i] : nullptr;
}

// Null without a driver, without stencil support or when a shadow exists already. With no mesh
// given, the node's own casts the shadow. The caller gets no reference of its own.
IShadowVolumeSceneNode* CKestoAnimatedMeshSceneNode::addShadowVolumeNode(IMesh* shadowMesh, const s32 id,
                                                                         const bool zFail, const f32 infinity)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver || !driver->supportsFeature(stencilBufferFeature))
        return nullptr;
    if (Shadow) {
        os::logMessage("This node already has a shadow.", ELL_WARNING);
        return nullptr;
    }
    // The children list and this node each hold a reference.
    Shadow = new CShadowVolumeSceneNode(shadowMesh ? shadowMesh : Mesh, this, SceneManager, id, zFail, infinity);
    return Shadow;
}

bool CKestoAnimatedMeshSceneNode::removeChildOrShadow(ISceneNode* child)
{
    if (child && child == Shadow) {
        Shadow->releaseReference();
        Shadow = nullptr;
        return true;
    }
    return ISceneNode::removeChild(child, nullptr);
}

s32 CKestoAnimatedMeshSceneNode::jointCount() const
{
    ISkinnedMesh* skinned = skinnedMesh();
    return skinned ? static_cast<s32>(skinned->jointCount()) : 0;
}

// False for another mesh type or when the name is not found, with speed and loop left as they
// were.
bool CKestoAnimatedMeshSceneNode::setMD2AnimationByName(const char* name)
{
    auto* md2 = Mesh && Mesh->meshType() == EAMT_MD2 ? dynamic_cast<IAnimatedMeshMD2*>(Mesh) : nullptr;
    s32 begin = 0;
    s32 end = 0;
    s32 speed = 0;
    if (!md2 || !md2->frameLoopByName(name, begin, end, speed))
        return false;
    setAnimationSpeed(static_cast<f32>(speed));
    setFrameLoop(begin, end);
    return true;
}

// Unlike the lookup by name this reports no failed lookup: with an MD2 mesh the answer is true
// whatever the type.
bool CKestoAnimatedMeshSceneNode::setMD2AnimationByType(const u32 type)
{
    auto* md2 = Mesh && Mesh->meshType() == EAMT_MD2 ? dynamic_cast<IAnimatedMeshMD2*>(Mesh) : nullptr;
    if (!md2)
        return false;
    s32 begin = 0;
    s32 end = 0;
    s32 speed = 0;
    md2->frameLoopByType(type, begin, end, speed);
    setAnimationSpeed(static_cast<f32>(speed));
    setFrameLoop(begin, end);
    return true;
}

// Null when the mesh has no moving joints or memory runs out. The joint index is not checked here;
// updateJointChildren passes over one that is out of range.
ISceneNode* CKestoAnimatedMeshSceneNode::createJointChild(const s32 jointIndex, ISceneNodeChangeNotifier* notifier)
{
    ISkinnedMesh* skinned = skinnedMesh();
    if (!skinned || skinned->isStatic())
        return nullptr;
    auto* node = new (std::nothrow) CKestoDummyTransformationSceneNode(notifier, this, SceneManager, -1);
    if (!node)
        return nullptr;
    // The id must be unique because a stored entry names its node by id, and reservedHook searches
    // for it that way.
    setRandomUniqueNodeId(node, SceneManager);
    // The entry keeps the creation reference.
    DummyChildren.append({node, jointIndex, -1});
    return node;
}

ISkinnedMesh::SNamedAnimationRange* CKestoAnimatedMeshSceneNode::findCurrentNamedRange() const
{
    ISkinnedMesh* skinned = skinnedMesh();
    if (!skinned)
        return nullptr;
    const s64 frames = framesOf(Mesh);
    for (u32 i = 0; i < skinned->animationRangeCount(); ++i) {
        ISkinnedMesh::SNamedAnimationRange* range = skinned->animationRange(i);
        if (!range)
            continue;
        s32 start = 0;
        s32 last = 0;
        // The range gets the same clamping the loop got. In a mesh of 100 frames a range of 0 to
        // 120 therefore still matches the loop 0 to 99. Of several ranges with equal frames the
        // first is returned.
        clampLoop(truncateTo32Saturated(range->StartFrame), truncateTo32Saturated(range->EndFrame), frames, start,
                  last);
        if (start == StartFrame && last == EndFrame)
            return range;
    }
    return nullptr;
}

// Turns the ids read by readBlock into nodes, so the children must exist below this node when it
// runs. Entries whose id leads to no dummy transformation node are removed.
void CKestoAnimatedMeshSceneNode::reservedHook()
{
    for (u32 i = 0; i < DummyChildren.size();) {
        SAnimatedDummySceneNodeChild& entry = DummyChildren[i];
        ISceneNode* found = SceneManager && entry.nodeId != -1 ? SceneManager->nodeById(entry.nodeId, this) : nullptr;
        auto* dummy = found && found->typeId() == EKNT_DUMMY_TRANSFORMATION
                          ? dynamic_cast<CKestoDummyTransformationSceneNode*>(found)
                          : nullptr;
        if (!dummy) {
            if (entry.node)
                entry.node->releaseReference();
            // The next entry moves into this place, so the index must not advance.
            DummyChildren.removeAt(i);
            continue;
        }
        // Taken before the old reference is released, because both may be the same node.
        dummy->addReference();
        if (entry.node)
            entry.node->releaseReference();
        entry.node = dummy;
        ++i;
    }
}

// Meant for the copy: clone leaves its entries pointing at the source's nodes, and this swaps the
// matching one for the cloned child. If the clone is no dummy transformation node, the entry stays
// with a null node, which the other methods skip.
void CKestoAnimatedMeshSceneNode::afterCloneHook(ISceneNode* sourceChild, ISceneNode* clonedChild)
{
    for (SAnimatedDummySceneNodeChild& entry : DummyChildren) {
        if (!entry.node || entry.node != sourceChild)
            continue;
        auto* dummy = clonedChild && clonedChild->typeId() == EKNT_DUMMY_TRANSFORMATION
                          ? dynamic_cast<CKestoDummyTransformationSceneNode*>(clonedChild)
                          : nullptr;
        if (dummy)
            dummy->addReference();
        entry.node->releaseReference();
        entry.node = dummy;
    }
}

ISceneNode* CKestoAnimatedMeshSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager,
                                               void* changeNotifier)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* copy = new CKestoAnimatedMeshSceneNode(static_cast<ISceneNodeChangeNotifier*>(changeNotifier), Mesh,
                                                 newParent, newSceneManager, Id, RelativeTranslation,
                                                 RelativeRotation, RelativeScale);
    copy->cloneMembers(this, newSceneManager);
    // The constructor has filled materials, box, loop and speed from the mesh, so the source's
    // values must be written after it.
    copy->Materials = Materials;
    copy->Box = Box;
    // Copied with the loop, speed and current frame, so the clone runs in step with its source.
    copy->StartTime = StartTime;
    copy->StartFrame = StartFrame;
    copy->EndFrame = EndFrame;
    copy->Speed = Speed;
    copy->CurrentFrame = CurrentFrame;
    copy->Looping = Looping;
    copy->ReadOnlyMaterials = ReadOnlyMaterials;
    copy->Blending = Blending;
    copy->BlendTime = BlendTime;
    copy->DrawCounter = DrawCounter;
    copy->setAnimationEndReceiver(EndReceiver);
    copy->releaseDummyChildren();
    for (const SAnimatedDummySceneNodeChild& entry : DummyChildren) {
        // Both lists release their entries on their own, so each copied entry needs its own
        // reference.
        if (entry.node)
            entry.node->addReference();
        copy->DummyChildren.append(entry);
    }
    // The shadow stays the source's: its node is no child of the clone.
    return handOverClone(copy, newParent);
}

void CKestoAnimatedMeshSceneNode::writeBlock(CKestoSerializer* writer)
{
    writer->writeBox(Box);
    writer->writeBool(ReadOnlyMaterials);
    writer->writeInt(0);
    writer->writeInt(StartFrame);
    writer->writeInt(EndFrame);
    writer->writeFloat(Speed);
    writer->writeByte(0);
    writer->writeBool(Looping);
    // Both parts are written even when blending is off or the list is empty; the reader relies on
    // the flags to find them.
    writer->writeInt(flagBlendTime | flagDummyChildren);
    // Blending that is off is stored as a time of 0, so the configured time is not kept in that
    // case.
    writer->writeInt(Blending ? BlendTime : 0);
    writer->writeMeshReference(Mesh);
    writer->writeInt(static_cast<s32>(DummyChildren.size()));
    for (const SAnimatedDummySceneNodeChild& entry : DummyChildren) {
        // The id is asked from the node when writing, so one changed since the entry was made is
        // stored correctly. An entry stored with -1 is dropped by reservedHook after loading.
        writer->writeInt(entry.node ? entry.node->id() : -1);
        writer->writeInt(entry.jointIndex);
    }
}

void CKestoAnimatedMeshSceneNode::readBlock(CKestoDeserializer* reader)
{
    const s32 end = reader->currentChunkEnd();
    // The fixed part is 47 bytes. A shorter block gives at most its box, and the rest of the node
    // stays as it was.
    if (!kestoBlockHolds(reader, end, fixedBlockBytes, "kanm")) {
        if (end - reader->position() >= 24)
            Box = reader->readBox();
        return;
    }
    Box = reader->readBox();
    ReadOnlyMaterials = reader->readBool();
    reader->readInt();
    // Loop and speed wait in locals, because setMesh below replaces both with the mesh's own.
    const s32 start = reader->readInt();
    const s32 last = reader->readInt();
    const f32 speed = reader->readFloat();
    reader->readByte();
    Looping = reader->readBool();
    const s32 flags = reader->readInt();
    // A block without any extra parts gets blending switched on with the default time.
    if (flags == 0) {
        Blending = true;
        BlendTime = defaultBlendTime;
    }
    if (flags & flagBlendTime) {
        if (!kestoBlockHolds(reader, end, 4, "kanm"))
            return;
        BlendTime = reader->readInt();
        Blending = BlendTime > 0;
    }
    if (IAnimatedMesh* mesh = reader->readMeshReference())
        setMesh(mesh);
    // After the mesh, whose frame count limits the loop. Without a mesh the call changes nothing.
    setFrameLoop(start, last);
    Speed = speed;
    if (!(flags & flagDummyChildren))
        return;
    if (!kestoBlockHolds(reader, end, 4, "kanm"))
        return;
    const s32 count = reader->readInt();
    // Before the count is tested, so an empty list also clears the entries from before.
    releaseDummyChildren();
    if (count < 1)
        return;
    // The count is outside data: it must fit the block before anything is
    // made for it.
    const s64 bytes = static_cast<s64>(count) * dummyChildBytes;
    // The product is made in 64 bits: a count of 536870913 times 8 would wrap to 8 in 32 bits and
    // appear to fit. Anything above the s32 range is cut to its maximum for the check.
    if (!kestoBlockHolds(reader, end, bytes > INT32_MAX ? INT32_MAX : static_cast<s32>(bytes), "kanm"))
        return;
    DummyChildren.resizeBuffer(static_cast<u32>(count));
    for (s32 i = 0; i < count; ++i) {
        SAnimatedDummySceneNodeChild entry;
        // Just the id is known here; the node itself may not be loaded yet and is looked up by
        // reservedHook.
        entry.nodeId = reader->readInt();
        entry.jointIndex = reader->readInt();
        DummyChildren.append(entry);
    }
}

void CKestoAnimatedMeshSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    if (wantsFullAttributeSet(options)) {
        ISceneNode::writeAttributes(out, options);
        const char* name =
            Mesh && SceneManager && SceneManager->meshCache() ? SceneManager->meshCache()->meshName(Mesh) : nullptr;
        out->appendString("Mesh", name ? name : "");
        out->appendBool("Looping", Looping);
        out->appendBool("ReadOnlyMaterials", ReadOnlyMaterials);
        out->appendFloat("FramesPerSecond", Speed);
        return;
    }
    writeSimpleNodeAttributes(this, out, options);
    out->appendBool("Looping", Looping);
    // Speed counts frames per millisecond, so 0.025 is written as 25; the simple set of
    // readAttributes multiplies by 0.001 again.
    out->appendFloat("FramesPerSecond", Speed * 1000.0f);
    s32 count = 0;
    const char** literals = createAnimationNameLiterals(count, Mesh, true);
    // Also the answer for a loop of several frames that fits no named range. A loop of a single
    // frame becomes "None".
    const char* value = allLiteral;
    if (const ISkinnedMesh::SNamedAnimationRange* range = findCurrentNamedRange())
        value = range->Name.c_str();
    else if (StartFrame == EndFrame)
        value = noneLiteral;
    out->appendEnum("Animation", value, literals);
    // Frees the list alone; the names belong to the mesh or are constants.
    delete[] literals;
    out->appendBool("AnimationBlending", Blending);
    if (Blending)
        out->appendInt("BlendTimeMs", BlendTime);
}

void CKestoAnimatedMeshSceneNode::readAnimationAttribute(io::IAttributes* in)
{
    const char* value = in->fetchEnum("Animation");
    if (!value)
        return;
    s32 n = 0;
    const char** literals = createAnimationNameLiterals(n, Mesh, true);
    s32 index = -1;
    for (s32 i = 0; literals[i]; ++i) {
        // The first match wins, so a range that is itself named "All" is taken before the fixed
        // entry.
        if (std::strcmp(literals[i], value) == 0) {
            index = i;
            break;
        }
    }
    delete[] literals;
    ISkinnedMesh* skinned = skinnedMesh();
    if (index < 0 || index == n)
        return;
    if (index < n) {
        ISkinnedMesh::SNamedAnimationRange* range = skinned ? skinned->animationRange(static_cast<u32>(index)) : nullptr;
        // The range that already runs is not set again, which also leaves the speed from
        // "FramesPerSecond" in force.
        if (!range || range == findCurrentNamedRange())
            return;
        // Replaces the speed readAttributes has just taken from "FramesPerSecond", unless the
        // range has none.
        if (range->Speed != 0)
            setAnimationSpeed(range->Speed);
        setFrameLoop(truncateTo32Saturated(range->StartFrame), truncateTo32Saturated(range->EndFrame));
        return;
    }
    if (index == n + 2) {
        setFrameLoop(0, 0);
        return;
    }
    // "All".
    if (!skinned)
        return;
    const s64 frames = framesOf(Mesh);
    // An end one frame short also counts as the whole animation: with 100 frames, both 0 to 98 and
    // 0 to 99 are left as they are.
    if (StartFrame == 0 && (EndFrame == frames - 1 || EndFrame == frames - 2))
        return;
    if (skinned->animationSpeed() != 0)
        setAnimationSpeed(skinned->animationSpeed());
    setFrameLoop(0, static_cast<s32>(std::min<s64>(frames - 1, std::numeric_limits<s32>::max())));
}

void CKestoAnimatedMeshSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    // With the full set, only the base node's attributes are read back.
    if (wantsFullAttributeSet(options)) {
        ISceneNode::readAttributes(in, options);
        return;
    }
    readSimpleNodeAttributes(this, in, options);
    Looping = in->fetchBool("Looping");
    // Must come before readAnimationAttribute, which may put the speed of a newly chosen range in
    // its place.
    Speed = in->fetchFloat("FramesPerSecond") * 0.001f;
    readAnimationAttribute(in);
    // A missing attribute means off, not unchanged.
    if (!in->contains("AnimationBlending")) {
        Blending = false;
        return;
    }
    Blending = in->fetchBool("AnimationBlending");
    if (Blending && in->contains("BlendTimeMs"))
        BlendTime = in->fetchInt("BlendTimeMs");
    if (Blending && BlendTime < 1)
        BlendTime = defaultBlendTime;
}

// The caller frees the list with delete[] but not the strings, which point into the mesh's ranges
// and must not be used after those are gone. `count` is the number of ranges, without the fixed
// entries behind them.
const char** createAnimationNameLiterals(s32& count, IAnimatedMesh* mesh, const bool withEditEntry)
{
    ISkinnedMesh* skinned =
        mesh && mesh->meshType() == EAMT_SKINNED ? dynamic_cast<ISkinnedMesh*>(mesh) : nullptr;
    const u32 ranges = skinned ? skinned->animationRangeCount() : 0;
    auto** list = new const char*[ranges + 4];
    u32 at = 0;
    for (u32 i = 0; i < ranges; ++i) {
        const ISkinnedMesh::SNamedAnimationRange* range = skinned->animationRange(i);
        // A missing range still takes its place, so that a position in the list remains the index
        // of the range.
        list[at++] = range ? range->Name.c_str() : "";
    }
    if (withEditEntry)
        list[at++] = editLiteral;
    list[at++] = allLiteral;
    list[at++] = noneLiteral;
    list[at] = nullptr;
    count = static_cast<s32>(ranges);
    return list;
}

} // namespace ulx::scene
