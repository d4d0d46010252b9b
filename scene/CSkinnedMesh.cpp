/*
 * Holds a mesh whose vertices follow a tree of weighted joints, and poses it from keyframes.
 * Buffers, joints, weights and keys are added first; then finalize must run to find the roots,
 * prepare the weights, clean the keys and compute the bind matrices. For a frame, the keys give
 * each joint its position, scale and rotation, these give local and then global matrices, and
 * skinMesh writes the weighted vertices into the buffers. Weights hold raw pointers into
 * Vertices_Moved, so replacing those flags requires linkWeightsToMovedFlags afterwards.
 */
#include "scene/CSkinnedMesh.h"

#include "foundation/core/heapsort.h"
#include "foundation/io/CWriteFile.h"
#include "foundation/os/ulxOs.h"

#include <cstddef>
#include <cstdio>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ulx::scene {

CSkinnedMesh::CSkinnedMesh()
{
    setDebugName("CSkinnedMesh");
}

CSkinnedMesh::~CSkinnedMesh()
{
    destroyJoints();
    for (SSkinMeshBuffer* buffer : LocalBuffers)
        buffer->releaseReference();
    setAnimationSourceMesh(nullptr);
}

void CSkinnedMesh::destroyJoints()
{
    // AllJoints owns the joints. RootJoints and the Children arrays only point at them, so
    // deleting through those as well would free a joint twice.
    for (SJoint* joint : AllJoints)
        delete joint;
    AllJoints.clearAll();
    RootJoints.clearAll();
}

void CSkinnedMesh::setAnimationSourceMesh(ISkinnedMesh* mesh)
{
    // A reference to itself would keep the mesh alive for ever, so its own joints are expressed as
    // null.
    if (mesh == this)
        mesh = nullptr;
    // Added before the old reference is dropped, so passing the current source again does not
    // destroy it.
    if (mesh)
        mesh->addReference();
    if (AnimationSourceMesh)
        AnimationSourceMesh->releaseReference();
    AnimationSourceMesh = mesh;
}

// ---- mesh and buffers --------------------------------------------------------

IMeshBuffer* CSkinnedMesh::meshBufferWithMaterial(const video::SMaterial& material) const
{
    for (SSkinMeshBuffer* buffer : LocalBuffers)
        if (buffer->Material == material)
            return buffer;
    return nullptr;
}

IMeshBuffer* CSkinnedMesh::meshBuffer(const u32 i) const
{
    return i < LocalBuffers.size() ? LocalBuffers[i] : nullptr;
}

void CSkinnedMesh::setMaterialFlag(const video::EMaterialFlag flag, const bool value)
{
    for (SSkinMeshBuffer* buffer : LocalBuffers)
        buffer->Material.setFlag(flag, value);
}

void CSkinnedMesh::setHardwareMappingHint(const s32 hint, const s32 which)
{
    for (SSkinMeshBuffer* buffer : LocalBuffers)
        buffer->setHardwareMappingHint(hint, which);
}

void CSkinnedMesh::setDirty(const s32 which)
{
    for (SSkinMeshBuffer* buffer : LocalBuffers)
        buffer->setDirty(which);
}

u32 CSkinnedMesh::frameCount() const
{
    // A file can give any key time: a count beyond u32 is the largest count.
    if (!(FrameCount > 0))
        return 0;
    // As a float this constant rounds to 4294967296, so whatever passes the test is below 2 to the
    // power of 32 and fits the cast, which drops the fraction: 12.7 gives 12.
    if (FrameCount >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return static_cast<u32>(FrameCount);
}

// Poses this very mesh and returns it, so the result of one call is overwritten by the next call
// with another frame. The detail level and the frame range have no effect.
IMesh* CSkinnedMesh::meshForFrame(const s32 frame, const s32 detailLevel, const s32 startFrame, const s32 endFrame)
{
    (void)detailLevel;
    (void)startFrame;
    (void)endFrame;
    // Frame -1 asks for the mesh as it stands, without posing it.
    if (frame == -1)
        return this;
    if (frame != 0 || HasAnimation) {
        animateMesh(static_cast<f32>(frame), 1.0f);
        // animateMesh returns early when the frame is already current, so the local matrices are
        // rebuilt here in any case before skinMesh uses them.
        buildLocalMatrices();
        skinMesh();
        recalculateBoundingBoxFromBuffers();
    } else {
        // An unanimated mesh at frame 0 needs no work except when its box is still empty.
        const core::vector3df extent = BoundingBox.extent();
        if (extent.equals(core::vector3df(0, 0, 0)))
            recalculateBoundingBoxFromBuffers();
    }
    return this;
}

// ---- joints and keys -------------------------------------------------------

const char* CSkinnedMesh::jointName(const u32 i) const
{
    return i < AllJoints.size() ? AllJoints[i]->Name.c_str() : nullptr;
}

// Returns the first joint of that name, or -1 for a null or unknown name.
s32 CSkinnedMesh::jointIndex(const char* name) const
{
    if (!name)
        return -1;
    for (u32 i = 0; i < AllJoints.size(); ++i)
        if (AllJoints[i]->Name == name)
            return static_cast<s32>(i);
    return -1;
}

SSkinMeshBuffer* CSkinnedMesh::addMeshBuffer()
{
    // The mesh keeps the reference from new and the caller only borrows the pointer.
    auto* buffer = new SSkinMeshBuffer(video::EVT_STANDARD);
    LocalBuffers.append(buffer);
    return buffer;
}

ISkinnedMesh::SJoint* CSkinnedMesh::addJoint(SJoint* parent)
{
    auto* joint = new SJoint;
    // A joint without a parent is not entered in RootJoints; finalize finds the roots from the
    // Children arrays.
    AllJoints.append(joint);
    if (parent)
        parent->Children.append(joint);
    return joint;
}

// The pointer returned leads into the joint's array and holds only until the next weight is added
// there, since growing can move the elements. The same goes for the key methods below.
ISkinnedMesh::SWeight* CSkinnedMesh::addWeight(SJoint* joint)
{
    if (!joint)
        return nullptr;
    joint->Weights.append(SWeight());
    return &joint->Weights.getLast();
}

ISkinnedMesh::SPositionKey* CSkinnedMesh::addPositionKey(SJoint* joint)
{
    if (!joint)
        return nullptr;
    joint->PositionKeys.append(SPositionKey());
    return &joint->PositionKeys.getLast();
}

ISkinnedMesh::SScaleKey* CSkinnedMesh::addScaleKey(SJoint* joint)
{
    if (!joint)
        return nullptr;
    joint->ScaleKeys.append(SScaleKey());
    return &joint->ScaleKeys.getLast();
}

ISkinnedMesh::SRotationKey* CSkinnedMesh::addRotationKey(SJoint* joint)
{
    if (!joint)
        return nullptr;
    joint->RotationKeys.append(SRotationKey());
    return &joint->RotationKeys.getLast();
}

// ---- animation ranges --------------------------------------------------------

ISkinnedMesh::SNamedAnimationRange* CSkinnedMesh::animationRange(const u32 i)
{
    return i < AnimationRanges.size() ? &AnimationRanges[i] : nullptr;
}

ISkinnedMesh::SNamedAnimationRange* CSkinnedMesh::findAnimationRange(const char* name, const bool ignoreCase)
{
    if (!name)
        return nullptr;
    const core::stringc wanted(name);
    for (SNamedAnimationRange& range : AnimationRanges) {
        if (ignoreCase ? range.Name.equalsIgnoringAsciiCase(wanted) : range.Name == wanted)
            return &range;
    }
    return nullptr;
}

// A null name is stored as empty text. Equal names are allowed, and findAnimationRange then
// returns the one added first. The pointer holds until the ranges change.
ISkinnedMesh::SNamedAnimationRange* CSkinnedMesh::addAnimationRange(const char* name, const f32 start, const f32 end)
{
    SNamedAnimationRange range;
    range.Name = name ? name : "";
    range.StartFrame = start;
    range.EndFrame = end;
    range.Speed = 0;
    AnimationRanges.append(range);
    return &AnimationRanges.getLast();
}

void CSkinnedMesh::removeAnimationRange(const s32 i)
{
    // An index outside the array, negative ones included, is ignored.
    if (i >= 0 && static_cast<u32>(i) < AnimationRanges.size())
        AnimationRanges.removeAt(static_cast<u32>(i));
}

// ---- key search and matrices ---------------------------------------------------

namespace {

// The key of the frame: the hint or its successor when the frame lies just
// before them, else the first key at or after the frame. -1 when the frame
// lies after the last key.
template <class Key>
s32 findKey(const core::array<Key>& keys, const f32 frame, s32& hint)
{
    const s32 count = static_cast<s32>(keys.size());
    // Playback tends to move in small steps, so the last key found and the one after it are tried
    // first. With keys at 0, 10 and 20 and hint 1, frame 7 gives key 1 at once and frame 12 moves
    // the hint to key 2.
    if (hint >= 0 && hint < count) {
        if (hint >= 1 && keys[static_cast<u32>(hint - 1)].frame < frame && frame <= keys[static_cast<u32>(hint)].frame)
            return hint;
        if (hint + 1 < count && keys[static_cast<u32>(hint)].frame < frame &&
            frame <= keys[static_cast<u32>(hint + 1)].frame) {
            ++hint;
            return hint;
        }
    }
    // Relies on keys with rising frames, which cleanKeys leaves behind. For a frame past the last
    // key the hint stays as it was.
    for (s32 i = 0; i < count; ++i) {
        if (keys[static_cast<u32>(i)].frame >= frame) {
            hint = i;
            return i;
        }
    }
    return -1;
}

} // namespace

// The three results are also inputs: the caller fills them with the joint's current values, and a
// track that is empty or ends before the frame leaves its value untouched.
void CSkinnedMesh::keysAtFrame(const f32 frame, SJoint* joint, core::vector3df& position, core::vector3df& scale,
                               core::quaternion& rotation) const
{
    const SJoint* source = joint->UseAnimationFrom;
    if (!source)
        return;

    // The keys come from the source joint but the hint is this joint's own, so meshes sharing one
    // source do not disturb each other's search.
    const s32 p = findKey(source->PositionKeys, frame, joint->positionHint);
    if (p >= 0) {
        const SPositionKey& k = source->PositionKeys[static_cast<u32>(p)];
        // The first key has no predecessor to blend with, so it is used as it is. In constant mode
        // the key at or after the frame counts, not the one before it.
        if (InterpolationMode == EIM_CONSTANT || p == 0) {
            position = k.position;
        } else if (InterpolationMode == EIM_LINEAR) {
            const SPositionKey& before = source->PositionKeys[static_cast<u32>(p - 1)];
            // Runs backwards, 0 at the found key and 1 at the one before. With keys at 10 and 20,
            // frame 12 gives -8 / -10 = 0.8, so the earlier key weighs 80 percent. The divisor
            // cannot be 0, because findKey returns a key whose predecessor lies before the frame.
            const f32 t = (frame - k.frame) / (before.frame - k.frame);
            position = k.position + (before.position - k.position) * t;
        }
    }

    const s32 s = findKey(source->ScaleKeys, frame, joint->scaleHint);
    if (s >= 0) {
        const SScaleKey& k = source->ScaleKeys[static_cast<u32>(s)];
        if (InterpolationMode == EIM_CONSTANT || s == 0) {
            scale = k.scale;
        } else if (InterpolationMode == EIM_LINEAR) {
            const SScaleKey& before = source->ScaleKeys[static_cast<u32>(s - 1)];
            const f32 t = (frame - k.frame) / (before.frame - k.frame);
            scale = k.scale + (before.scale - k.scale) * t;
        }
    }

    const s32 r = findKey(source->RotationKeys, frame, joint->rotationHint);
    if (r >= 0) {
        const SRotationKey& k = source->RotationKeys[static_cast<u32>(r)];
        if (InterpolationMode == EIM_CONSTANT || r == 0) {
            rotation = k.rotation;
        } else if (InterpolationMode == EIM_LINEAR) {
            const SRotationKey& before = source->RotationKeys[static_cast<u32>(r - 1)];
            const f32 t = (frame - k.frame) / (before.frame - k.frame);
            // The same backward t: the blend starts at the found key and moves towards the earlier
            // one.
            rotation.slerp(k.rotation, before.rotation, t);
        }
    }
}

void CSkinnedMesh::animateMesh(const f32 frame, const f32 blend)
{
    // A repeated frame is skipped only at full blend, because a partial blend moves the pose
    // further with each call. finalize and resetToStaticPose set the last frame to -1 so that the
    // next frame is worked out afresh.
    if (!HasAnimation || (frame == LastAnimatedFrame && blend == 1.0f))
        return;
    LastAnimatedFrame = frame;
    if (blend < 0.0f)
        return;

    for (SJoint* joint : AllJoints) {
        // Starting from the current values means that a joint without a key for this frame keeps
        // its pose, whatever the blend.
        core::vector3df position = joint->Animatedposition;
        core::vector3df scale = joint->Animatedscale;
        core::quaternion rotation = joint->Animatedrotation;
        keysAtFrame(frame, joint, position, scale, rotation);
        if (blend == 1.0f) {
            joint->Animatedposition = position;
            joint->Animatedscale = scale;
            joint->Animatedrotation = rotation;
        } else {
            // Mixes the old pose with the new one: a blend of 0.25 between an old value of 4 and a
            // key value of 8 gives 3 + 2 = 5.
            joint->Animatedposition = joint->Animatedposition * (1.0f - blend) + position * blend;
            joint->Animatedscale = joint->Animatedscale * (1.0f - blend) + scale * blend;
            const core::quaternion old = joint->Animatedrotation;
            joint->Animatedrotation.slerp(old, rotation, blend);
        }
    }
    buildLocalMatrices();
}

void CSkinnedMesh::buildLocalMatrices()
{
    for (SJoint* joint : AllJoints) {
        const SJoint* source = joint->UseAnimationFrom;
        // A joint with no source, or whose source has no keys, stays at its own local matrix.
        if (!source || (source->PositionKeys.empty() && source->ScaleKeys.empty() && source->RotationKeys.empty())) {
            joint->LocalAnimatedMatrix = joint->LocalMatrix;
            continue;
        }
        core::matrix4& m = joint->LocalAnimatedMatrix;
        joint->Animatedrotation.writeMatrix(m);
        const core::vector3df& p = joint->Animatedposition;
        // Puts the translation in front of the rotation. In a rotation matrix the fourth element
        // of each group is 0, 0, 0 and 1, so only M[12] to M[14] change, and they receive p.
        for (u32 c = 0; c < 4; ++c) {
            const f32 w = m.M[4 * c + 3];
            m.M[4 * c + 0] += p.X * w;
            m.M[4 * c + 1] += p.Y * w;
            m.M[4 * c + 2] += p.Z * w;
        }
        // The elements were written directly, so a flag left at true would let matrix code treat
        // this one as the identity.
        m.knownIdentity = false;
        joint->GlobalSkinningSpace = false;
        if (!joint->ScaleKeys.empty()) {
            const core::vector3df& s = joint->Animatedscale;
            // Scales the three axis groups and leaves M[12] to M[14] alone, so a vertex is scaled
            // first, then rotated, then moved.
            for (u32 i = 0; i < 4; ++i) {
                m.M[i] *= s.X;
                m.M[4 + i] *= s.Y;
                m.M[8 + i] *= s.Z;
            }
        }
    }
}

void CSkinnedMesh::buildGlobalMatrices()
{
    for (SJoint* root : RootJoints)
        buildGlobalMatrices(root, nullptr);
}

// The parent's matrix must be finished before its children use it, hence the walk from the roots
// down. product writes its result into the first argument, here parent times local. A joint marked
// GlobalSkinningSpace already has its local matrix in mesh space; buildLocalMatrices clears that
// mark for joints with keys.
void CSkinnedMesh::buildGlobalMatrices(SJoint* joint, const SJoint* parent)
{
    if (!parent || joint->GlobalSkinningSpace)
        joint->GlobalAnimatedMatrix = joint->LocalAnimatedMatrix;
    else
        parent->GlobalAnimatedMatrix.product(joint->GlobalAnimatedMatrix, joint->LocalAnimatedMatrix);
    for (SJoint* child : joint->Children)
        buildGlobalMatrices(child, joint);
}

void CSkinnedMesh::computeGlobalMatrices(SJoint* joint, const SJoint* parent)
{
    if (!parent)
        joint->GlobalMatrix = joint->LocalMatrix;
    else
        parent->GlobalMatrix.product(joint->GlobalMatrix, joint->LocalMatrix);
    // The animated matrices start out as the bind pose, so they are usable before any frame was
    // animated.
    joint->LocalAnimatedMatrix = joint->LocalMatrix;
    joint->GlobalAnimatedMatrix = joint->GlobalMatrix;
    // Computed only while it is still the identity, so an inverse supplied beforehand, or computed
    // by an earlier finalize, is kept.
    if (joint->GlobalInversedMatrix.checkIdentity())
        joint->GlobalInversedMatrix = core::matrix4(joint->GlobalMatrix, core::EMC_INVERSE);
    for (SJoint* child : joint->Children)
        computeGlobalMatrices(child, joint);
}

// ---- skinning ----------------------------------------------------------------

bool CSkinnedMesh::isValidTarget(const u32 bufferId, const u32 vertexId) const
{
    // The flags are checked as well as the buffers, because a buffer may have changed its size
    // since the flags were built, and a weight is used to reach both.
    return bufferId < LocalBuffers.size() && vertexId < LocalBuffers[bufferId]->vertexCount() &&
           bufferId < Vertices_Moved.size() && vertexId < Vertices_Moved[bufferId].size();
}

void CSkinnedMesh::skinMesh()
{
    if (!HasAnimation)
        return;
    // Done before the return for hardware skinning, so the joint matrices are up to date there
    // too; only the vertices are left alone.
    buildGlobalMatrices();
    if (HardwareSkinning)
        return;

    // An attached buffer moves as a whole through its Transformation and needs no weights for
    // that.
    for (SJoint* joint : AllJoints)
        for (const u32 id : joint->AttachedMeshes)
            if (id < LocalBuffers.size())
                LocalBuffers[id]->Transformation = joint->GlobalAnimatedMatrix;

    // A cleared flag tells skinJointVertices to overwrite the vertex. Without this reset the new
    // pose would be added on top of the last one.
    for (core::array<bool>& flags : Vertices_Moved)
        for (bool& flag : flags)
            flag = false;

    for (SJoint* root : RootJoints)
        skinJointVertices(root);

    // Marks the vertex data as changed, so that copies made from it can be renewed.
    for (SSkinMeshBuffer* buffer : LocalBuffers)
        buffer->setDirty(EBT_VERTEX);
}

void CSkinnedMesh::skinJointVertices(SJoint* joint)
{
    if (!joint->Weights.empty()) {
        core::matrix4 m;
        // Takes a bind pose vertex into the joint's space and from there to the joint's current
        // pose. For a joint still in its bind pose the two matrices cancel and the vertex stays
        // where it is.
        joint->GlobalAnimatedMatrix.product(m, joint->GlobalInversedMatrix);
        for (const SWeight& weight : joint->Weights) {
            // A weight added after the mesh prepared its weights has no flag
            // yet and no checked target.
            if (!weight.Moved || !isValidTarget(weight.buffer_id, weight.vertex_id))
                continue;
            SSkinMeshBuffer* buffer = LocalBuffers[weight.buffer_id];
            video::S3DVertex* vertex = buffer->vertex(weight.vertex_id);
            core::vector3df p;
            m.transformPointInto(p, weight.StaticPos);
            core::vector3df n = weight.StaticNormal;
            if (SkinNormals)
                m.rotateVector(n);
            // The first weight to reach a vertex in this pass replaces its value and later ones
            // add to it. With strengths 0.75 and 0.25 the vertex becomes p1 * 0.75 and then gains
            // p2 * 0.25. This gives a true average only because normaliseWeights made the
            // strengths add up to 1.
            if (!*weight.Moved) {
                *weight.Moved = true;
                vertex->position = p * weight.strength;
                if (SkinNormals)
                    vertex->normal = n * weight.strength;
            } else {
                vertex->position += p * weight.strength;
                if (SkinNormals)
                    vertex->normal += n * weight.strength;
            }
            buffer->BoundingBoxNeedsRecalculated = true;
        }
    }
    for (SJoint* child : joint->Children)
        skinJointVertices(child);
}

void CSkinnedMesh::recalculateBoundingBoxFromBuffers()
{
    BoundingBox.reset(0, 0, 0);
    for (SSkinMeshBuffer* buffer : LocalBuffers) {
        buffer->recalculateBoundingBox();
        // A copy is transformed, so the buffer's own box stays in the buffer's space while the
        // mesh box is in mesh space.
        core::aabbox3df box = buffer->BoundingBox;
        buffer->Transformation.transformBox(box);
        BoundingBox.includeBox(box);
    }
}

void CSkinnedMesh::resetToStaticPose()
{
    // The vertices no longer match any animated frame, and -1 keeps animateMesh from taking the
    // next request for a repeat.
    LastAnimatedFrame = -1;
    LastSkinnedFrame = -1;
    for (SJoint* joint : AllJoints) {
        for (const SWeight& weight : joint->Weights) {
            if (!weight.Moved || !isValidTarget(weight.buffer_id, weight.vertex_id))
                continue;
            SSkinMeshBuffer* buffer = LocalBuffers[weight.buffer_id];
            video::S3DVertex* vertex = buffer->vertex(weight.vertex_id);
            // Several weights may write the same vertex, but prepareWeights took their static
            // values from that one vertex, so the order does not matter.
            vertex->position = weight.StaticPos;
            vertex->normal = weight.StaticNormal;
            buffer->BoundingBoxNeedsRecalculated = true;
        }
    }
}

void CSkinnedMesh::setDriverSkinning(const bool on)
{
    if (on == HardwareSkinning)
        return;
    // Skinning starts from the bind pose, so vertices left in an animated pose would be moved
    // twice. Nothing is needed when switching off, since the next skinMesh works from the stored
    // static positions.
    if (on)
        resetToStaticPose();
    HardwareSkinning = on;
}

// ---- finalize ----------------------------------------------------------------

void CSkinnedMesh::rebuildMovedFlags()
{
    // Frees the flags that prepared weights point at. Until linkWeightsToMovedFlags has run, those
    // pointers must not be followed.
    Vertices_Moved.clearAll();
    for (SSkinMeshBuffer* buffer : LocalBuffers) {
        core::array<bool> flags;
        const u32 count = buffer->vertexCount();
        if (count > 0) {
            flags.resizeBuffer(count);
            for (u32 i = 0; i < count; ++i)
                flags.append(false);
        }
        // A buffer without vertices still gets its empty array, so that entry b always belongs to
        // buffer b.
        Vertices_Moved.append(flags);
    }
}

void CSkinnedMesh::linkWeightsToMovedFlags(const bool preparedOnly)
{
    for (SJoint* joint : AllJoints) {
        for (SWeight& weight : joint->Weights) {
            // A weight without a flag never had its target checked or its
            // bind pose taken: it stays out of skinning.
            if (preparedOnly && !weight.Moved)
                continue;
            // The flag is shared by all weights of one vertex, which is how skinJointVertices
            // knows whether an earlier joint has already written it.
            weight.Moved = isValidTarget(weight.buffer_id, weight.vertex_id)
                               ? &Vertices_Moved[weight.buffer_id][weight.vertex_id]
                               : nullptr;
        }
    }
}

// Makes the strengths at each vertex add up to 1: 0.5, 0.3 and 0.4 add up to 1.2 and become about
// 0.417, 0.25 and 0.333. The ids index the sums without a check, so prepareWeights must have
// checked the targets first.
void CSkinnedMesh::normaliseWeights()
{
    core::array<core::array<f32>> sums;
    for (SSkinMeshBuffer* buffer : LocalBuffers) {
        core::array<f32> perVertex;
        for (u32 i = 0; i < buffer->vertexCount(); ++i)
            perVertex.append(0.0f);
        sums.append(perVertex);
    }

    for (SJoint* joint : AllJoints) {
        for (u32 i = 0; i < joint->Weights.size();) {
            const SWeight& weight = joint->Weights[i];
            if (weight.strength <= 0.0f) {
                // The next weight slides into place i, so i must not advance here. Weights of zero
                // or less go before the sums are taken and do not count.
                joint->Weights.removeAt(i);
                continue;
            }
            sums[weight.buffer_id][weight.vertex_id] += weight.strength;
            ++i;
        }
    }

    for (SJoint* joint : AllJoints) {
        for (SWeight& weight : joint->Weights) {
            const f32 sum = sums[weight.buffer_id][weight.vertex_id];
            // A sum of 0 cannot be divided by, and a sum of 1 needs no change.
            if (sum != 0.0f && sum != 1.0f)
                weight.strength /= sum;
        }
    }
}

void CSkinnedMesh::prepareWeights()
{
    // Weights address buffers and vertices by number; check every target
    // before anything is written through it.
    const bool haveFallback = !LocalBuffers.empty() && LocalBuffers[0]->vertexCount() > 0;
    for (SJoint* joint : AllJoints) {
        for (u32 i = 0; i < joint->Weights.size();) {
            SWeight& weight = joint->Weights[i];
            const char* problem = nullptr;
            if (weight.buffer_id >= LocalBuffers.size())
                problem = "Skinned Mesh: Weight buffer id too large";
            else if (weight.vertex_id >= LocalBuffers[weight.buffer_id]->vertexCount())
                problem = "Skinned Mesh: Weight vertex id too large";
            if (problem) {
                os::logMessage(problem, ELL_WARNING);
                if (!haveFallback) {
                    // No vertex 0 of buffer 0 to redirect to: drop the weight.
                    joint->Weights.removeAt(i);
                    continue;
                }
                // The weight is kept but sent to the first vertex of the first buffer, so all
                // later steps may index by its ids.
                weight.buffer_id = 0;
                weight.vertex_id = 0;
            }
            ++i;
        }
    }

    // The number of arrays is set right first, because the loop below indexes Vertices_Moved by
    // buffer.
    if (Vertices_Moved.size() != LocalBuffers.size())
        rebuildMovedFlags();
    for (u32 b = 0; b < LocalBuffers.size(); ++b)
        if (Vertices_Moved[b].size() != LocalBuffers[b]->vertexCount())
            rebuildMovedFlags();
    for (core::array<bool>& flags : Vertices_Moved)
        for (bool& flag : flags)
            flag = false;

    linkWeightsToMovedFlags(false);
    for (SJoint* joint : AllJoints) {
        for (SWeight& weight : joint->Weights) {
            const video::S3DVertex* vertex = LocalBuffers[weight.buffer_id]->vertex(weight.vertex_id);
            // This is the pose all skinning starts from, so it has to be taken while the vertices
            // are still unmoved.
            weight.StaticPos = vertex->position;
            weight.StaticNormal = vertex->normal;
        }
    }
    // Weights removed there shift the others within the joint's array. Their Moved pointers lead
    // to the flags, not to the weights, and stay right.
    normaliseWeights();
}

// Decides whether the mesh is animated, finds its length and prepares the weights the first time.
// Keys count through UseAnimationFrom, so they may belong to another mesh.
void CSkinnedMesh::detectAnimation()
{
    HasAnimation = false;
    for (const SJoint* joint : AllJoints) {
        const SJoint* source = joint->UseAnimationFrom;
        if (source && (!source->PositionKeys.empty() || !source->ScaleKeys.empty() || !source->RotationKeys.empty())) {
            HasAnimation = true;
            break;
        }
    }
    // Weights alone are enough, so a skinned mesh without keys still goes through skinning.
    if (!HasAnimation)
        for (const SJoint* joint : AllJoints)
            if (!joint->Weights.empty()) {
                HasAnimation = true;
                break;
            }
    if (!HasAnimation)
        return;

    // The length is the latest last key of all tracks: tracks ending at 30, 45 and 20 give 45.
    // Only the last key of a track is read, so it has to be the latest one.
    FrameCount = 0;
    for (const SJoint* joint : AllJoints) {
        const SJoint* source = joint->UseAnimationFrom;
        if (!source)
            continue;
        if (!source->PositionKeys.empty() && source->PositionKeys.getLast().frame > FrameCount)
            FrameCount = source->PositionKeys.getLast().frame;
        if (!source->ScaleKeys.empty() && source->ScaleKeys.getLast().frame > FrameCount)
            FrameCount = source->ScaleKeys.getLast().frame;
        if (!source->RotationKeys.empty() && source->RotationKeys.getLast().frame > FrameCount)
            FrameCount = source->RotationKeys.getLast().frame;
    }

    // Runs once only: by a second call the vertices may be posed, and that pose would be stored as
    // the static one.
    if (!PreparedForSkinning) {
        PreparedForSkinning = true;
        prepareWeights();
    }
}

namespace {

// True when, in each of the four floats from a, p and n on that `lanes`
// names, a equals p and p equals n as == has it (never for NaN, always for
// 0 and -0). Values equal so lie within any tolerance of each other, so the
// keys are the same under the tolerant comparison too.
inline bool sameFourFloats(const f32* a, const f32* p, const f32* n, const int lanes)
{
#if defined(__SSE2__)
    const __m128 middle = _mm_loadu_ps(p);
    const __m128 both = _mm_and_ps(_mm_cmpeq_ps(_mm_loadu_ps(a), middle), _mm_cmpeq_ps(middle, _mm_loadu_ps(n)));
    // movemask gives one bit per float. With lanes 0xe the lowest bit, the frame, may be either,
    // so results of 0xe and 0xf both pass.
    return (_mm_movemask_ps(both) & lanes) == lanes;
#else
    for (int i = 0; i < 4; ++i)
        if ((lanes >> i & 1) && !(a[i] == p[i] && p[i] == n[i]))
            return false;
    return true;
#endif
}

// A frame and three values: lanes 1 to 3 of the key.
template <class Key>
bool valuesEqual(const Key& a, const Key& p, const Key& n)
{
    // The comparison loads 16 bytes from the frame on, so the three values must follow it
    // directly. A key type with another layout stops the build here.
    static_assert(offsetof(Key, frame) == 0 && sizeof(Key) == 16);
    return sameFourFloats(&a.frame, &p.frame, &n.frame, 0xe);
}

bool valuesEqual(const ISkinnedMesh::SRotationKey& a, const ISkinnedMesh::SRotationKey& p,
                 const ISkinnedMesh::SRotationKey& n)
{
    // The four components are compared from X on and the frame is left out, so all four lanes
    // count here.
    static_assert(sizeof(core::quaternion) == 16 && offsetof(core::quaternion, X) == 0);
    return sameFourFloats(&a.rotation.X, &p.rotation.X, &n.rotation.X, 0xf);
}

// Drops superfluous keys and then makes the track span frame 0 to frameCount. same is the
// comparison of two keys and equal the quick one of three.
template <class Key, class Same, class Equal>
void cleanKeys(core::array<Key>& keys, const f32 frameCount, Same same, Equal equal)
{
    // Each pass keeps the keys in place in one sweep: the key kept last, the
    // one in question and the next one are compared exactly as removing
    // one key at a time would compare them.
    const u32 count = keys.size();
    if (count >= 3) {
        // The middle of three equal keys goes. Most runs of such keys hold
        // the very same values, which one vector comparison finds.
        // Keys are only written below the one in question, so it and the
        // next are still as read (no copy of it, which the vector loads
        // would have to wait for).
        u32 kept = 1;
        // Values A, A, A, B at frames 0, 10, 20 and 30 lose only the key at 10. The one at 20
        // stays because B follows it, and it keeps the change from starting early.
        for (u32 next = 2; next < count; ++next) {
            const Key& before = keys[kept - 1];
            const Key& middle = keys[next - 1];
            const Key& after = keys[next];
            if (!(equal(before, middle, after) || (same(before, middle) && same(middle, after))))
                keys[kept++] = middle;
        }
        // The last key has no successor to be compared with, so it always stays.
        keys[kept++] = keys[count - 1];
        keys.erase(kept, count - kept);
    }
    // A key not after the one kept before it goes.
    if (keys.size() >= 2) {
        const u32 n = keys.size();
        u32 kept = 1;
        // Frames 0, 10, 10, 5, 20 become 0, 10, 20. Comparing with the last key kept, not with the
        // neighbour, is what drops the 5.
        for (u32 next = 1; next < n; ++next)
            if (!(keys[next].frame <= keys[kept - 1].frame))
                keys[kept++] = keys[next];
        keys.erase(kept, n - kept);
    }
    // An empty track stays empty, which is how the other methods know that there is nothing to
    // animate.
    if (keys.empty())
        return;
    // A copy of the first key is put in front, so the track holds that value from frame 0 on.
    if (keys[0].frame != 0) {
        Key first = keys[0];
        first.frame = 0;
        core::array<Key> padded;
        padded.resizeBuffer(keys.size() + 2);
        padded.append(first);
        for (const Key& key : keys)
            padded.append(key);
        keys = padded;
    }
    // findKey finds nothing past the last key, and the joint would then keep whatever value it
    // had. When a track ends at 30 and the mesh at 45, the copy at 45 gives frame 40 two equal
    // keys to lie between.
    if (keys.getLast().frame != frameCount) {
        Key last = keys.getLast();
        last.frame = frameCount;
        keys.append(last);
    }
}

} // namespace

// Turns the collected data into a mesh that can be posed, and may be called again after changes.
// The steps depend on each other: the joint sources are needed for the length, the length for
// cleaning the keys, and the roots for the matrices.
void CSkinnedMesh::finalize()
{
    LastAnimatedFrame = -1;
    LastSkinnedFrame = -1;

    for (SSkinMeshBuffer* buffer : LocalBuffers)
        buffer->recalculateBoundingBox();

    // A root is a joint that appears in no Children array. A list filled beforehand is taken as it
    // is.
    if (RootJoints.empty()) {
        for (SJoint* joint : AllJoints) {
            bool isChild = false;
            for (const SJoint* other : AllJoints) {
                for (const SJoint* child : other->Children)
                    if (child == joint) {
                        isChild = true;
                        break;
                    }
                if (isChild)
                    break;
            }
            if (!isChild)
                RootJoints.append(joint);
        }
    } else if (AllJoints.empty()) {
        AllJoints = RootJoints;
    }

    // The pointers are turned to our own joints before the source mesh is released below, so none
    // is left pointing into a mesh that may be gone.
    for (SJoint* joint : AllJoints)
        joint->UseAnimationFrom = joint;
    // Our own joints animate us again.
    setAnimationSourceMesh(nullptr);

    rebuildMovedFlags();
    // The flags were rebuilt: weights prepared by an earlier call must
    // point into the new ones; weights added since stay skipped.
    linkWeightsToMovedFlags(true);
    detectAnimation();

    // Follows detectAnimation, because every track is extended to the FrameCount found there.
    if (HasAnimation) {
        const auto equal = [](const auto& a, const auto& p, const auto& n) { return valuesEqual(a, p, n); };
        for (SJoint* joint : AllJoints) {
            cleanKeys(
                joint->PositionKeys, FrameCount,
                [](const SPositionKey& a, const SPositionKey& b) { return a.position.equals(b.position); }, equal);
            cleanKeys(
                joint->ScaleKeys, FrameCount,
                [](const SScaleKey& a, const SScaleKey& b) { return a.scale.equals(b.scale); }, equal);
            // Rotations have to match exactly in all four components, while positions and scales
            // go through equals.
            cleanKeys(joint->RotationKeys, FrameCount, [](const SRotationKey& a, const SRotationKey& b) {
                return a.rotation.X == b.rotation.X && a.rotation.Y == b.rotation.Y &&
                       a.rotation.Z == b.rotation.Z && a.rotation.W == b.rotation.W;
            }, equal);
        }
    }

    for (SJoint* root : RootJoints)
        computeGlobalMatrices(root, nullptr);

    // computeGlobalMatrices has just set the animated matrices to the bind pose, so attached
    // buffers start out there.
    for (SJoint* joint : AllJoints)
        for (const u32 id : joint->AttachedMeshes)
            if (id < LocalBuffers.size())
                LocalBuffers[id]->Transformation = joint->GlobalAnimatedMatrix;

    if (LocalBuffers.empty()) {
        BoundingBox.reset(0, 0, 0);
    } else {
        // Starts from the first buffer's box, so the result encloses the buffers and nothing more.
        BoundingBox = LocalBuffers[0]->BoundingBox;
        LocalBuffers[0]->Transformation.transformBox(BoundingBox);
        for (u32 i = 1; i < LocalBuffers.size(); ++i) {
            core::aabbox3df box = LocalBuffers[i]->BoundingBox;
            LocalBuffers[i]->Transformation.transformBox(box);
            BoundingBox.includeBox(box);
        }
    }
}

// ---- other meshes ------------------------------------------------------------

bool CSkinnedMesh::takeAnimationFrom(ISkinnedMesh* other)
{
    // Matches joints by name and reports whether every joint found a partner. A partial match is
    // still used. Joints without a name match nothing, and if the other mesh has a name twice, the
    // later joint is taken.
    bool allFound = true;
    for (SJoint* joint : AllJoints) {
        // A joint left at null is not animated: buildLocalMatrices gives it its local matrix.
        joint->UseAnimationFrom = nullptr;
        if (!joint->Name.empty() && other) {
            const core::array<SJoint*>& theirs = other->allJoints();
            for (SJoint* candidate : theirs)
                if (candidate->Name == joint->Name)
                    joint->UseAnimationFrom = candidate;
        }
        if (!joint->UseAnimationFrom)
            allFound = false;
    }
    // Our joints now point into the other mesh: keep it alive.
    setAnimationSourceMesh(other);
    // Whether there is animation, and how long it is, now depends on the other mesh's keys.
    detectAnimation();
    return allFound;
}

void CSkinnedMesh::copyFrom(ISkinnedMesh* otherMesh)
{
    // Only another CSkinnedMesh can be copied. For any other type, for null and for the mesh
    // itself, nothing changes.
    auto* other = dynamic_cast<CSkinnedMesh*>(otherMesh);
    if (!other || other == this)
        return;

    for (SSkinMeshBuffer* buffer : LocalBuffers)
        buffer->releaseReference();
    LocalBuffers.clearAll();
    for (const SSkinMeshBuffer* source : other->LocalBuffers) {
        SSkinMeshBuffer* buffer = addMeshBuffer();
        buffer->assignFrom(*source);
    }
    // Only the flags are taken over here. The copied weights still point at the other mesh's flags
    // until they are linked again below.
    Vertices_Moved = other->Vertices_Moved;

    destroyJoints();
    setAnimationSourceMesh(nullptr);
    const core::array<SJoint*>& theirs = other->AllJoints;
    for (const SJoint* source : theirs) {
        // Added without a parent, because the children are connected only once every copy exists.
        SJoint* joint = addJoint(nullptr);
        joint->Name = source->Name;
        joint->LocalMatrix = source->LocalMatrix;
        joint->AttachedMeshes = source->AttachedMeshes;
        joint->PositionKeys = source->PositionKeys;
        joint->ScaleKeys = source->ScaleKeys;
        joint->RotationKeys = source->RotationKeys;
        joint->Weights = source->Weights;
        joint->GlobalMatrix = source->GlobalMatrix;
        joint->GlobalAnimatedMatrix = source->GlobalAnimatedMatrix;
        joint->LocalAnimatedMatrix = source->LocalAnimatedMatrix;
        joint->GlobalInversedMatrix = source->GlobalInversedMatrix;
        joint->Animatedposition = source->Animatedposition;
        joint->Animatedscale = source->Animatedscale;
        joint->Animatedrotation = source->Animatedrotation;
        joint->UserFlag = source->UserFlag;
        joint->GlobalSkinningSpace = source->GlobalSkinningSpace;
        joint->positionHint = source->positionHint;
        joint->scaleHint = source->scaleHint;
        joint->rotationHint = source->rotationHint;
        // The copy has its own keys and is animated by them, even if the other mesh takes its
        // animation from a third one.
        joint->UseAnimationFrom = joint;
    }

    // The copies are at the same positions as the joints they copy.
    const auto mapped = [&](const SJoint* theirJoint) -> SJoint* {
        // Finds a joint's place in the other mesh and returns the copy at the same place, so the
        // copy's tree never points at foreign joints.
        for (u32 i = 0; i < theirs.size(); ++i)
            if (theirs[i] == theirJoint)
                return AllJoints[i];
        return nullptr;
    };
    for (u32 i = 0; i < theirs.size(); ++i) {
        for (const SJoint* child : theirs[i]->Children) {
            SJoint* copy = mapped(child);
            if (!copy) {
                os::logMessage("Item not found", ELL_ERROR);
                return;
            }
            AllJoints[i]->Children.append(copy);
        }
    }
    for (const SJoint* root : other->RootJoints) {
        SJoint* copy = mapped(root);
        if (!copy) {
            os::logMessage("Item not found", ELL_ERROR);
            return;
        }
        RootJoints.append(copy);
    }

    // The copies point into the other mesh's flags, or nowhere when they
    // were never prepared.
    linkWeightsToMovedFlags(true);

    HasAnimation = other->HasAnimation;
    // The copied weights already carry their static positions and normalised strengths, so they
    // must not be prepared a second time.
    PreparedForSkinning = other->PreparedForSkinning;
    FrameCount = other->FrameCount;
    LastAnimatedFrame = other->LastAnimatedFrame;
    LastSkinnedFrame = other->LastSkinnedFrame;
    BoneControlUsed = other->BoneControlUsed;
    SkinNormals = other->SkinNormals;
    HardwareSkinning = other->HardwareSkinning;
    InterpolationMode = other->InterpolationMode;
    BoundingBox = other->BoundingBox;
}

// ---- tangents ------------------------------------------------------------------

namespace {

// Derives the three vectors for corner a from the triangle's edges and texture coordinates. The
// tangent combines the edges so that texture Y does not change along it, and the binormal so that
// texture X does not.
void cornerTangents(core::vector3df& normal, core::vector3df& tangent, core::vector3df& binormal,
                    const core::vector3df& a, const core::vector3df& b, const core::vector3df& c,
                    const core::vector2df& ta, const core::vector2df& tb, const core::vector2df& tc)
{
    const core::vector3df A = a - b;
    const core::vector3df B = c - a;
    normal = B.cross(A);
    normal.normalize();
    tangent = A * (tc.Y - ta.Y) - B * (ta.Y - tb.Y);
    tangent.normalize();
    binormal = A * (tc.X - ta.X) - B * (ta.X - tb.X);
    binormal.normalize();
    // Flips both when tangent cross binormal points against the normal. For a (0,0,0), b (1,0,0)
    // and c (0,1,0) with texture coordinates equal to x and y, the tangent is (-1,0,0), the
    // binormal (0,1,0) and the normal (0,0,1). The product is -1, so they become (1,0,0) and
    // (0,-1,0).
    if (normal.dot(tangent.cross(binormal)) < 0.0f) {
        tangent = -tangent;
        binormal = -binormal;
    }
}

} // namespace

void CSkinnedMesh::recalculateTangents()
{
    for (SSkinMeshBuffer* buffer : LocalBuffers) {
        // Has to come first, since the loop below works on the tangent vertices.
        buffer->convertToTangents();
        core::array<video::S3DVertexTangents>& v = buffer->Vertices_Tangents;
        const core::array<u16>& idx = buffer->Indices;
        // Testing i + 2 leaves out one or two indices at the end that form no whole triangle.
        for (u32 i = 0; i + 2 < idx.size(); i += 3) {
            const u32 corner[3] = {idx[i], idx[i + 1], idx[i + 2]};
            // An index past the vertices belongs to no triangle we can use.
            if (corner[0] >= v.size() || corner[1] >= v.size() || corner[2] >= v.size())
                continue;
            // Starts the triangle at each corner in turn and keeps its winding. The normal is
            // replaced as well, and a vertex shared by several triangles ends up with the values
            // of the last one; nothing is averaged.
            for (u32 k = 0; k < 3; ++k) {
                video::S3DVertexTangents& first = v[corner[k]];
                const video::S3DVertexTangents& second = v[corner[(k + 1) % 3]];
                const video::S3DVertexTangents& third = v[corner[(k + 2) % 3]];
                cornerTangents(first.normal, first.tangent, first.binormal, first.position, second.position,
                               third.position, first.texCoords, second.texCoords, third.texCoords);
            }
        }
    }
}

// ---- debug dump ----------------------------------------------------------------

void CSkinnedMesh::writeText(io::IWriteFile* file, const char* text)
{
    if (!file || !text)
        return;
    // Counted without the terminating zero, so none gets into the file.
    u32 length = 0;
    while (text[length])
        ++length;
    file->write(text, static_cast<s32>(length));
}

namespace {

// Lets heapsort order joint pointers by joint name without moving the joints themselves.
struct JointByName
{
    ISkinnedMesh::SJoint* Joint = nullptr;
    bool operator<(const JointByName& other) const { return Joint->Name < other.Joint->Name; }
};

void writeMatrixLines(io::IWriteFile* file, const char* firstLabel, const core::matrix4& m)
{
    // Large enough for any float: %f prints at most 47 characters, a sign, 39 digits, the point
    // and six decimals. Four of them with blanks and a short label stay below 256.
    char line[256];
    std::snprintf(line, sizeof(line), "%s%f %f %f %f\n", firstLabel, m.M[0], m.M[1], m.M[2], m.M[3]);
    CSkinnedMesh::writeText(file, line);
    for (u32 row = 1; row < 4; ++row) {
        std::snprintf(line, sizeof(line), "             %f %f %f %f\n", m.M[4 * row], m.M[4 * row + 1],
                      m.M[4 * row + 2], m.M[4 * row + 3]);
        CSkinnedMesh::writeText(file, line);
    }
}

} // namespace

void CSkinnedMesh::writeDebugDump()
{
    io::CWriteFile* file = new io::CWriteFile("debugout.txt", false);
    // Without an open file the dump is dropped silently, and only the file object has to be
    // released.
    if (!file->isOpen()) {
        file->releaseReference();
        return;
    }

    char line[512];
    std::snprintf(line, sizeof(line),
                  "Vertices_Moved.size: %d, BoneControlUsed:%s, RootJoints.size():%d, AllJoints.size():%d, "
                  "LocalBuffers.size():%d\n",
                  static_cast<s32>(Vertices_Moved.size()), BoneControlUsed ? "true" : "false",
                  static_cast<s32>(RootJoints.size()), static_cast<s32>(AllJoints.size()),
                  static_cast<s32>(LocalBuffers.size()));
    writeText(file, line);

    // A separate list is sorted, because the order of AllJoints must stay: jointIndex returns
    // places in it.
    core::array<JointByName> sorted;
    for (SJoint* joint : AllJoints)
        sorted.append(JointByName{joint});
    if (sorted.size() > 1)
        core::heapsort(sorted.pointer(), static_cast<s32>(sorted.size()));

    for (const JointByName& entry : sorted) {
        const SJoint* joint = entry.Joint;
        // A name can have any length, so it is joined in a string and only the numbers go through
        // the fixed line buffer.
        core::stringc text("Joint ");
        text += joint->Name;
        std::snprintf(line, sizeof(line), " with %d children, %d weights, %d attachedMeshes\n",
                      static_cast<s32>(joint->Children.size()), static_cast<s32>(joint->Weights.size()),
                      static_cast<s32>(joint->AttachedMeshes.size()));
        text += line;
        writeText(file, text.c_str());

        // The parent is searched for in the Children arrays of all joints and compared by name. A
        // root is shown as "none".
        const char* parentName = "none";
        for (const JointByName& candidate : sorted)
            for (const SJoint* child : candidate.Joint->Children)
                if (child->Name == joint->Name)
                    parentName = candidate.Joint->Name.c_str();
        core::stringc parentText("Parent: ");
        parentText += parentName;
        writeText(file, parentText.c_str());

        writeMatrixLines(file, "Localmatrix: ", joint->LocalMatrix);
        for (const SWeight& weight : joint->Weights) {
            std::snprintf(line, sizeof(line), "    weight: bid:%d vid:%d str:%f\n", static_cast<s32>(weight.buffer_id),
                          static_cast<s32>(weight.vertex_id), weight.strength);
            writeText(file, line);
            std::snprintf(line, sizeof(line), "           StaticPos:%f %f %f\n", weight.StaticPos.X,
                          weight.StaticPos.Y, weight.StaticPos.Z);
            writeText(file, line);
        }
    }

    for (u32 b = 0; b < LocalBuffers.size(); ++b) {
        const SSkinMeshBuffer* buffer = LocalBuffers[b];
        std::snprintf(line, sizeof(line), "Buffer %d with vertices: %d\n", static_cast<s32>(b),
                      static_cast<s32>(buffer->vertexCount()));
        writeText(file, line);
        writeMatrixLines(file, "Tansfmatrix: ", buffer->Transformation);
        for (u32 i = 0; i < buffer->vertexCount(); ++i) {
            const core::vector3df& p = buffer->vertex(i)->position;
            std::snprintf(line, sizeof(line), "vertex %d: %f %f %f\n", static_cast<s32>(i), p.X, p.Y, p.Z);
            writeText(file, line);
        }
    }
    file->releaseReference();
}

} // namespace ulx::scene
