/*
 * Turns the scene time into a fractional frame of a clamped loop and draws the mesh of that frame.
 * Time enters through animate, which sets CurrentFrame; draw fetches the mesh for it, and
 * updateAbsoluteTransformation picks the MD3 tags by it. StartTime is when the loop began, so
 * jumping to a frame means moving StartTime. registerForDrawing clears PassCount and chooses the
 * passes, and each draw raises it, so work meant for once per frame runs when it is 1. Mesh,
 * Shadow and EndReceiver are counted references, while FrameMesh is borrowed from Mesh.
 */
#include "scene/nodes/CAnimatedMeshSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "scene/CShadowVolumeSceneNode.h"
#include "scene/IAnimatedMesh.h"
#include "scene/IAnimatedMeshMD2.h"
#include "scene/IAnimationEndReceiver.h"
#include "scene/IMeshBuffer.h"
#include "scene/IMeshCache.h"
#include "scene/ISceneManager.h"
#include "scene/ISkinnedMesh.h"
#include "scene/SSkinMeshBuffer.h"
#include "scene/nodes/MeshNodeDrawing.h"
#include "video/IVideoDriver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ulx::scene {

namespace {

// Bits of DebugDataVisible that can be combined: 9 shows the box and the wireframe.
constexpr s32 debugBox = 1;
constexpr s32 debugNormals = 2;
constexpr s32 debugSkeleton = 4;
constexpr s32 debugWireframe = 8;
constexpr s32 debugHalfTransparency = 16;
constexpr s32 debugBufferBoxes = 32;

constexpr s32 stencilBufferFeature = 6;
constexpr double twoTo32 = 4294967296.0;

// The whole part of v as an unsigned 32-bit time: beyond the 32-bit range
// it wraps as the engine's times do, and a value that is no number is 0.
u32 wrappedMs(const double v)
{
    if (!std::isfinite(v))
        return 0;
    double m = std::fmod(std::trunc(v), twoTo32);
    // fmod keeps the sign of v, so a negative time is lifted by one full turn: -16 becomes
    // 4294967280.
    if (m < 0)
        m += twoTo32;
    return static_cast<u32>(m);
}

// a ⊗ b of the tag arithmetic.
core::quaternion tagProduct(const core::quaternion& a, const core::quaternion& b)
{
    // The cross terms run b before a, so this equals the usual Hamilton product b times a.
    // Swapping the arguments changes the rotation.
    return core::quaternion(a.W * b.X + b.W * a.X + a.Z * b.Y - a.Y * b.Z,
                            a.W * b.Y + b.W * a.Y + a.X * b.Z - a.Z * b.X,
                            a.W * b.Z + b.W * a.Z + a.Y * b.X - a.X * b.Y,
                            a.W * b.W - a.X * b.X - a.Y * b.Y - a.Z * b.Z);
}

} // namespace

CAnimatedMeshSceneNode::CAnimatedMeshSceneNode(IAnimatedMesh* mesh, ISceneNode* parent,
                                               ISceneManager* sceneManager, const s32 id,
                                               const core::vector3df& position, const core::vector3df& rotation,
                                               const core::vector3df& scale)
    : IAnimatedMeshSceneNode(parent, sceneManager, id, position, rotation, scale), StartTime(os::virtualTimeMs())
{
    setDebugName("CAnimatedMeshSceneNode");
    setMesh(mesh);
}

CAnimatedMeshSceneNode::~CAnimatedMeshSceneNode()
{
    if (Mesh)
        Mesh->releaseReference();
    if (Shadow)
        Shadow->releaseReference();
    if (EndReceiver)
        EndReceiver->releaseReference();
}

// Null is ignored rather than clearing the mesh. A new mesh resets the box, the loop, the current
// frame and the clock; the speed and loop mode stay.
void CAnimatedMeshSceneNode::setMesh(IAnimatedMesh* mesh)
{
    if (!mesh)
        return;
    // Referenced before the old one goes, so the same mesh survives.
    mesh->addReference();
    if (Mesh)
        Mesh->releaseReference();
    Mesh = mesh;
    // The last frame mesh belonged to the old mesh, which may be gone.
    FrameMesh = nullptr;
    Box = Mesh->boundingBox();
    if (const IMesh* first = Mesh->meshForFrame(0, 0, -1, -1)) {
        copyBufferMaterials(*first, Materials);
    }
    // The end passed is one past the last frame and setFrameLoop cuts it back: 20 frames ask for 0
    // to 20 and get 0 to 19. The cap keeps a huge count from turning negative in the cast.
    const u32 frames = Mesh->frameCount();
    setFrameLoop(0, frames > static_cast<u32>(std::numeric_limits<s32>::max())
                        ? std::numeric_limits<s32>::max()
                        : static_cast<s32>(frames));
}

// Orders and clamps the range, then jumps to its first frame, which also restarts the clock. With
// 20 frames, (30, 5) becomes 5 to 19. Without a mesh last is -1, and so are both ends.
bool CAnimatedMeshSceneNode::setFrameLoop(s32 begin, s32 end)
{
    const s64 frames = Mesh ? static_cast<s64>(Mesh->frameCount()) : 0;
    const s32 last = static_cast<s32>(std::min<s64>(frames - 1, std::numeric_limits<s32>::max()));
    if (end < begin)
        std::swap(begin, end);
    StartFrame = std::min(std::max(begin, 0), last);
    EndFrame = std::min(std::max(end, StartFrame), last);
    setCurrentFrame(static_cast<f32>(StartFrame));
    return true;
}

// Clamps the frame to the loop and sets StartTime as if the animation had played up to it. From
// StartFrame 2 at a speed of 0.25, frame 6 is 4 / 0.25 = 16 ms in, so StartTime becomes 16 ms ago.
void CAnimatedMeshSceneNode::setCurrentFrame(const f32 frame)
{
    f32 f = frame;
    if (f > static_cast<f32>(EndFrame))
        f = static_cast<f32>(EndFrame);
    // Written as a negated comparison so that a NaN, which fails both tests, also ends up at
    // StartFrame.
    if (!(f >= static_cast<f32>(StartFrame)))
        f = static_cast<f32>(StartFrame);
    CurrentFrame = f;
    // Without a speed there is no time at which the loop began; the frame
    // stays where it is, so now will do. In double, so a tiny speed that
    // puts the start far in the past wraps as the times do.
    u32 offset = 0;
    if (Speed != 0 && !std::isnan(Speed))
        offset = wrappedMs((static_cast<double>(f) - StartFrame) / static_cast<double>(Speed));
    StartTime = os::virtualTimeMs() - offset;
}

void CAnimatedMeshSceneNode::setAnimationEndReceiver(IAnimationEndReceiver* receiver)
{
    if (receiver)
        receiver->addReference();
    if (EndReceiver)
        EndReceiver->releaseReference();
    EndReceiver = receiver;
}

void CAnimatedMeshSceneNode::tellAnimationEnded()
{
    if (!EndReceiver)
        return;
    // The receiver may replace itself while it is told.
    IAnimationEndReceiver* receiver = EndReceiver;
    // Keeps the receiver alive until animationEnded returns, even if that call swaps EndReceiver
    // and drops the node's own reference.
    receiver->addReference();
    receiver->animationEnded(this);
    receiver->releaseReference();
}

f32 CAnimatedMeshSceneNode::frameAt(const u32 timeMs)
{
    const f32 start = static_cast<f32>(StartFrame);
    const f32 end = static_cast<f32>(EndFrame);
    // Leaves before any division by Speed, and without telling the end receiver.
    if (StartFrame == EndFrame || Speed == 0 || std::isnan(Speed))
        return start;
    // Unsigned, so it stays right when the 32-bit clock wraps: 10 minus 4294967290 gives 16.
    const u32 elapsed = timeMs - StartTime;
    const double speed = Speed;
    if (Looping) {
        // In double: a tiny speed makes loops far longer than 32 bits, an
        // infinite one loops of no length at all.
        const double length = std::fabs(std::trunc((static_cast<double>(EndFrame) - StartFrame) / speed));
        if (length < 1.0)
            return start;
        // A length of 2^32 or more does not fit the cast, and no elapsed time reaches it, so the
        // remainder is the elapsed time itself. The test above keeps the divisor from being 0.
        const double into = length >= twoTo32 ? static_cast<double>(elapsed)
                                              : static_cast<double>(elapsed % static_cast<u32>(length));
        if (Speed > 0)
            return static_cast<f32>(start + into * speed);
        return static_cast<f32>(end - into * -speed);
    }
    // No time passed is no frame moved, whatever the speed.
    const double moved = elapsed == 0 ? 0.0 : static_cast<double>(elapsed) * std::fabs(speed);
    if (Speed > 0) {
        const double f = start + moved;
        // Landing exactly on the end is not past it: over 0 to 10 at 0.25, 40 ms gives 10 in
        // silence, while 41 ms gives 10.25, which is cut to 10 and reported. No flag records the
        // report, so each later call past the end repeats it.
        if (f > end) {
            tellAnimationEnded();
            return end;
        }
        return static_cast<f32>(f);
    }
    const double f = end - moved;
    if (f < start) {
        tellAnimationEnded();
        return start;
    }
    return static_cast<f32>(f);
}

void CAnimatedMeshSceneNode::animate(const u32 timeMs)
{
    CurrentFrame = frameAt(timeMs);
    ISceneNode::animate(timeMs);
}

ISkinnedMesh* CAnimatedMeshSceneNode::skinnedMesh() const
{
    return Mesh && Mesh->meshType() == EAMT_SKINNED ? dynamic_cast<ISkinnedMesh*>(Mesh) : nullptr;
}

// Needs a non-null Mesh, which draw has checked. A skinned mesh is posed anew on each call,
// because the pose lives in the mesh itself and clones share it. Other meshes are asked again only
// when the frame has moved by more than 1e-6 or FrameMesh is null.
IMesh* CAnimatedMeshSceneNode::frameMesh()
{
    if (ISkinnedMesh* skinned = skinnedMesh()) {
        skinned->animateMesh(CurrentFrame, 1.0f);
        skinned->skinMesh();
        FrameMesh = skinned;
    } else if (!FrameMesh || std::fabs(LastFrame - CurrentFrame) > 1e-6f) {
        FrameMesh = Mesh->meshForFrame(static_cast<s32>(CurrentFrame), 255, StartFrame, EndFrame);
    }
    LastFrame = CurrentFrame;
    return FrameMesh;
}

const video::SMaterial& CAnimatedMeshSceneNode::drawMaterial(const u32 i, const IMeshBuffer* buffer) const
{
    return i < Materials.size() ? Materials[i] : buffer->material();
}

core::matrix4 CAnimatedMeshSceneNode::bufferWorld(ISkinnedMesh* skinned, const u32 i) const
{
    if (skinned) {
        const core::array<SSkinMeshBuffer*>& buffers = skinned->meshBuffers();
        if (i < buffers.size() && buffers[i])
            return AbsoluteTransformation * buffers[i]->Transformation;
    }
    return AbsoluteTransformation;
}

// Picks the passes for the coming draws from the materials. With no Materials and no last frame
// mesh to count, the node joins no pass.
void CAnimatedMeshSceneNode::registerForDrawing()
{
    if (!Visible)
        return;
    PassCount = 0;
    u32 solid = 0;
    u32 transparent = 0;
    const auto count = [&](const video::SMaterial& material) {
        if (isTransparentMaterial(SceneManager, material))
            ++transparent;
        else
            ++solid;
        // True once both kinds were met, which ends the loops early, as further materials cannot
        // change the choice.
        return solid && transparent;
    };
    bool both = false;
    for (u32 i = 0; i < Materials.size() && !both; ++i)
        both = count(Materials[i]);
    // Buffers of the last frame beyond the node's materials draw with their
    // own, so they choose passes too.
    if (FrameMesh) {
        for (u32 i = Materials.size(); i < FrameMesh->meshBufferCount() && !both; ++i)
            if (const IMeshBuffer* buffer = FrameMesh->meshBuffer(i))
                both = count(buffer->material());
    }
    if (solid)
        SceneManager->registerNodeForPass(this, ESNRP_SOLID);
    if (transparent)
        SceneManager->registerNodeForPass(this, ESNRP_TRANSPARENT);
    ISceneNode::registerForDrawing();
}

// Runs once for each pass the node was registered for. A buffer is drawn in the pass its material
// belongs to, so a node with an opaque and a transparent buffer is drawn twice and each buffer
// once.
void CAnimatedMeshSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!Mesh || !driver)
        return;
    const bool transparentPass = SceneManager->currentPass() == ESNRP_TRANSPARENT;
    ++PassCount;

    IMesh* frame = frameMesh();
    if (frame)
        Box = frame->boundingBox();
    driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
    // After frameMesh, so a skinned mesh is already posed, and on the first pass only, so a node
    // in both passes rebuilds its shadow once.
    if (Shadow && PassCount == 1)
        Shadow->rebuildShadowVolumes();
    if (!frame)
        return;

    ISkinnedMesh* skinned = skinnedMesh();
    const u32 bufferCount = frame->meshBufferCount();
    // In this view the first pass draws the buffers whatever their materials, using altered
    // copies. A second pass still draws the transparent ones as usual.
    const bool halfTransparent = DebugDataVisible && PassCount == 1 && (DebugDataVisible & debugHalfTransparency);
    for (u32 i = 0; i < bufferCount; ++i) {
        const IMeshBuffer* buffer = frame->meshBuffer(i);
        if (!buffer)
            continue;
        if (halfTransparent) {
            video::SMaterial half = drawMaterial(i, buffer);
            half.Type = video::EMT_TRANS_ADD;
            if (skinned)
                driver->setMatrix(video::ETS_WORLD, bufferWorld(skinned, i));
            driver->setCurrentMaterial(half);
        } else {
            const video::SMaterial& material = drawMaterial(i, buffer);
            if (isTransparentMaterial(SceneManager, material) != transparentPass)
                continue;
            if (skinned)
                driver->setMatrix(video::ETS_WORLD, bufferWorld(skinned, i));
            driver->setCurrentMaterial(material);
        }
        driver->renderMeshBuffer(buffer);
    }

    driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
    if (DebugDataVisible && PassCount == 1)
        drawDebugViews(frame, skinned);
}

void CAnimatedMeshSceneNode::drawDebugViews(IMesh* frame, ISkinnedMesh* skinned)
{
    video::IVideoDriver* driver = SceneManager->videoDriver();
    video::SMaterial debug;
    debug.Lighting = false;
    driver->setCurrentMaterial(debug);
    const u32 bufferCount = frame->meshBufferCount();

    if (DebugDataVisible & debugNormals)
        drawNormals(frame, skinned);

    // From here the depth test is off, so boxes and skeleton show through the mesh; the wireframe
    // turns it on again.
    debug.ZBuffer = video::EZB_NO_DEPTH_TEST;
    driver->setCurrentMaterial(debug);
    if (DebugDataVisible & debugBox)
        driver->drawBox3D(Box, video::SColor(0xffffffff));
    if (DebugDataVisible & debugBufferBoxes) {
        for (u32 i = 0; i < bufferCount; ++i) {
            const IMeshBuffer* buffer = frame->meshBuffer(i);
            if (!buffer)
                continue;
            if (skinned)
                driver->setMatrix(video::ETS_WORLD, bufferWorld(skinned, i));
            driver->drawBox3D(buffer->boundingBox(), video::SColor(0xffbe8080));
        }
        if (skinned)
            driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
    }
    if (DebugDataVisible & debugSkeleton) {
        if (skinned) {
            for (const ISkinnedMesh::SJoint* joint : skinned->allJoints()) {
                // Joint positions are relative to the mesh, so the lines rely on the node's world
                // matrix being set. A joint without children draws no line of its own.
                const core::vector3df from = joint->GlobalAnimatedMatrix.translation();
                for (const ISkinnedMesh::SJoint* child : joint->Children)
                    driver->drawLine3D(from, child->GlobalAnimatedMatrix.translation(), video::SColor(0xff3342ff));
            }
        } else if (Mesh->meshType() == EAMT_MD3) {
            drawTagArrows();
        }
    }
    if (DebugDataVisible & debugWireframe) {
        debug.Wireframe = true;
        debug.ZBuffer = video::EZB_LESS_EQUAL;
        driver->setCurrentMaterial(debug);
        for (u32 i = 0; i < bufferCount; ++i) {
            const IMeshBuffer* buffer = frame->meshBuffer(i);
            if (!buffer)
                continue;
            if (skinned)
                driver->setMatrix(video::ETS_WORLD, bufferWorld(skinned, i));
            driver->renderMeshBuffer(buffer);
        }
        if (skinned)
            driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
    }
}

void CAnimatedMeshSceneNode::drawNormals(IMesh* frame, ISkinnedMesh* skinned)
{
    drawNormalArrows(SceneManager, *frame, AbsoluteTransformation,
                     [this, skinned](u32 i) { return bufferWorld(skinned, i); });
}

void CAnimatedMeshSceneNode::drawTagArrows()
{
    auto* md3 = dynamic_cast<IAnimatedMeshMD3*>(Mesh);
    if (!md3)
        return;
    video::IVideoDriver* driver = SceneManager->videoDriver();
    const IMesh* arrow = debugArrowMesh(SceneManager, "__tag_show", video::SColor(0xff0000ff),
                                        video::SColor(0xff000088), 5.0f, 4.0f, 0.5f, 1.0f);
    SMD3QuaterionTagList* tags = md3->tagList(static_cast<s32>(CurrentFrame), 255, StartFrame, EndFrame);
    if (!arrow || !tags)
        return;
    // Tags are in the mesh's space: each arrow goes under the node's
    // transformation, and the views after them get it back.
    for (u32 i = 0; i < tags->size(); ++i) {
        const SMD3QuaterionTag& tag = (*tags)[i];
        core::matrix4 placed = tag.Rotation.toMatrix();
        placed.setTranslation(tag.Position);
        driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation * placed);
        renderAllBuffers(driver, arrow);
    }
    driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
}

// Rebuilds AbsoluteTags for an MD3 mesh from the mesh's tags, the parent's tag and this node's
// relative transformation. The parent's tags are read as they stand, so the parent has to be
// updated before its children.
void CAnimatedMeshSceneNode::updateAbsoluteTransformation()
{
    ISceneNode::updateAbsoluteTransformation();
    if (!Mesh || Mesh->meshType() != EAMT_MD3)
        return;
    auto* md3 = dynamic_cast<IAnimatedMeshMD3*>(Mesh);
    if (!md3)
        return;

    // Copied: asking the parent may grow its list.
    SMD3QuaterionTag parentTag;
    if (Parent && Parent->typeId() == ESNT_ANIMATED_MESH) {
        if (auto* animatedParent = dynamic_cast<IAnimatedMeshSceneNode*>(Parent))
            if (const SMD3QuaterionTag* tag = animatedParent->md3TagTransformation(AttachmentTagName.c_str()))
                parentTag = *tag;
    }
    const SMD3QuaterionTag relative(RelativeTranslation, RelativeRotation);

    const SMD3QuaterionTagList* meshTags =
        md3->tagList(static_cast<s32>(CurrentFrame), 255, StartFrame, EndFrame);
    if (!meshTags)
        return;
    // Drops tags that md3TagTransformation appended beyond the mesh's own, and may move the list,
    // so pointers into it must not be kept across an update.
    AbsoluteTags.resize(meshTags->size());
    for (u32 i = 0; i < meshTags->size(); ++i) {
        const SMD3QuaterionTag& meshTag = (*meshTags)[i];
        SMD3QuaterionTag& out = AbsoluteTags[i];
        out.Name = meshTag.Name;
        // Positions are added as plain vectors, unrotated: (1,0,0), (0,2,0) and (0,0,3) give
        // (1,2,3).
        out.Position = relative.Position + (meshTag.Position + parentTag.Position);
        out.Rotation = tagProduct(tagProduct(parentTag.Rotation, meshTag.Rotation), relative.Rotation);
    }
}

// Does not return null. The pointer can become invalid when AbsoluteTags grows or is resized, so
// callers copy what they want to keep.
SMD3QuaterionTag* CAnimatedMeshSceneNode::md3TagTransformation(const char* tagName)
{
    if (!tagName)
        tagName = "";
    if (SMD3QuaterionTag* tag = AbsoluteTags.get(tagName))
        return tag;
    SMD3QuaterionTag added{core::stringc(tagName)};
    added.Position = AbsoluteTransformation.translation();
    added.Rotation.fromRotationMatrix(AbsoluteTransformation);
    AbsoluteTags.append(added);
    return &AbsoluteTags[AbsoluteTags.size() - 1];
}

// The returned node is borrowed, not the caller's to release. Null comes back without a driver,
// without stencil support or when a shadow exists already. Without shadowMesh the shadow is built
// from Mesh.
IShadowVolumeSceneNode* CAnimatedMeshSceneNode::addShadowVolumeNode(IMesh* shadowMesh, const s32 id,
                                                                    const bool zFail, const f32 infinity)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver || !driver->supportsFeature(stencilBufferFeature))
        return nullptr;
    if (Shadow) {
        os::logMessage("This node already has a shadow.", ELL_WARNING);
        return nullptr;
    }
    // The child list and this node each hold a reference.
    Shadow = new CShadowVolumeSceneNode(shadowMesh ? shadowMesh : Mesh, this, SceneManager, id, zFail, infinity);
    return Shadow;
}

bool CAnimatedMeshSceneNode::removeChildOrShadow(ISceneNode* child)
{
    if (child && child == Shadow) {
        Shadow->releaseReference();
        Shadow = nullptr;
        return true;
    }
    return removeChild(child);
}

s32 CAnimatedMeshSceneNode::jointCount() const
{
    ISkinnedMesh* skinned = skinnedMesh();
    return skinned ? static_cast<s32>(skinned->jointCount()) : 0;
}

// Leaves the node unchanged on failure. On success the loop restarts at its first frame; 10 frames
// per second become a Speed of 0.01.
bool CAnimatedMeshSceneNode::setMD2AnimationByName(const char* name)
{
    auto* md2 = Mesh && Mesh->meshType() == EAMT_MD2 ? dynamic_cast<IAnimatedMeshMD2*>(Mesh) : nullptr;
    s32 begin = 0;
    s32 end = 0;
    s32 fps = 0;
    if (!md2 || !md2->frameLoopByName(name, begin, end, fps))
        return false;
    setAnimationSpeed(static_cast<f32>(fps));
    setFrameLoop(begin, end);
    return true;
}

bool CAnimatedMeshSceneNode::setMD2AnimationByType(const u32 type)
{
    auto* md2 = Mesh && Mesh->meshType() == EAMT_MD2 ? dynamic_cast<IAnimatedMeshMD2*>(Mesh) : nullptr;
    // The mesh answers nothing for types beyond its table.
    if (!md2 || type >= IAnimatedMeshMD2::StandardAnimationCount)
        return false;
    s32 begin = 0;
    s32 end = 0;
    s32 fps = 0;
    // Its result is not looked at, so the check above matters: with begin, end and fps left at 0
    // the node would stand still on frame 0.
    md2->frameLoopByType(type, begin, end, fps);
    setAnimationSpeed(static_cast<f32>(fps));
    setFrameLoop(begin, end);
    return true;
}

ISceneNode* CAnimatedMeshSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void*)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* node = new CAnimatedMeshSceneNode(Mesh, newParent, newSceneManager, Id, RelativeTranslation,
                                            RelativeRotation, RelativeScale);
    node->cloneMembers(this, newSceneManager);
    // The constructor's setMesh has already set materials, box, loop and clock from the mesh, so
    // these copies must come after it. With StartTime copied too, the clone plays in step with
    // this node.
    node->Materials = Materials;
    node->Box = Box;
    node->StartTime = StartTime;
    node->StartFrame = StartFrame;
    node->EndFrame = EndFrame;
    node->Speed = Speed;
    node->CurrentFrame = CurrentFrame;
    node->Looping = Looping;
    node->ReadOnlyMaterials = ReadOnlyMaterials;
    node->PassCount = PassCount;
    node->AttachmentTagName = AttachmentTagName;
    node->AbsoluteTags = AbsoluteTags;
    node->setAnimationEndReceiver(EndReceiver);
    // Both nodes point to one shadow node; the clone's destructor releases this reference.
    if (Shadow)
        Shadow->addReference();
    node->Shadow = Shadow;
    // The parent now holds the clone, so the creation reference goes. Without a parent the caller
    // owns it.
    if (newParent)
        node->releaseReference();
    return node;
}

void CAnimatedMeshSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    ISceneNode::writeAttributes(out, options);
    const char* name = Mesh && SceneManager ? SceneManager->meshCache()->meshName(Mesh) : nullptr;
    out->appendString("Mesh", name ? name : "");
    out->appendBool("Looping", Looping);
    out->appendBool("ReadOnlyMaterials", ReadOnlyMaterials);
    // Written in frames per millisecond, the unit of Speed, and read back the same way: 25 frames
    // per second are stored as about 0.025.
    out->appendFloat("FramesPerSecond", Speed);
}

void CAnimatedMeshSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    ISceneNode::readAttributes(in, options);
    const core::stringc name = in->fetchString("Mesh");
    Looping = in->fetchBool("Looping");
    ReadOnlyMaterials = in->fetchBool("ReadOnlyMaterials");
    // Any float at all; the frame arithmetic copes with each.
    Speed = in->fetchFloat("FramesPerSecond");
    // An empty name keeps the current mesh. A different one goes through setMesh, which resets the
    // loop range, the frame and the clock.
    if (!name.empty() && SceneManager) {
        const char* current = Mesh ? SceneManager->meshCache()->meshName(Mesh) : nullptr;
        // The cache keeps its names lower-cased.
        if (!current || !name.equalsIgnoringAsciiCase(core::stringc(current))) {
            // A name that does not load leaves the mesh as it is.
            if (IAnimatedMesh* loaded = SceneManager->mesh(name.c_str()); loaded && loaded != Mesh)
                setMesh(loaded);
        }
    }
}

} // namespace ulx::scene
