// The X loader's frames, skin weights and animations: they build the joints,
// weights and keys of the skinned mesh directly.

#include "scene/loaders/CXMeshFileLoader.h"

#include "foundation/core/quaternion.h"
#include "foundation/os/ulxOs.h"
#include "scene/CSkinnedMesh.h"

namespace ulx::scene {

using SJoint = ISkinnedMesh::SJoint;

// Finds a joint by name or adds one without a parent. Skin weights and animations may name a frame
// that has not been read yet; parseDataObjectFrame later finds the same joint by its name and
// fills it in.
SJoint* CXMeshFileLoader::jointNamed(const core::stringc& name, u32& index)
{
    const s32 found = AnimatedMesh->jointIndex(name.c_str());
    if (found >= 0) {
        index = static_cast<u32>(found);
        return AnimatedMesh->allJoints()[index];
    }
    SJoint* joint = AnimatedMesh->addJoint(nullptr);
    joint->Name = name;
    index = AnimatedMesh->jointCount() - 1;
    return joint;
}

void CXMeshFileLoader::linkToParent(SJoint* joint, SJoint* parent)
{
    // The skinned mesh walks its joints as a tree: a joint gets one parent
    // and is never its own ancestor (Frame A { Frame A { } }).
    if (Parents.count(joint))
        return;
    // Walks up from the new parent. If B already hangs under A and A is now to go under B, the
    // walk goes from B to A, meets the joint itself and leaves the tree as it is. A joint given as
    // its own parent stops at the first step.
    for (const SJoint* up = parent; up; ) {
        if (up == joint)
            return;
        const auto next = Parents.find(up);
        up = next == Parents.end() ? nullptr : next->second;
    }
    parent->Children.append(joint);
    Parents[joint] = parent;
}

// Reads one Frame object and, by recursion, the frames inside it. False stops the whole chain of
// enclosing frames, because each passes the failure on.
bool CXMeshFileLoader::parseDataObjectFrame(SJoint* parent)
{
    if (FrameDepth >= MaxFrameDepth) {
        Reader.reportError("Frames nested too deeply in x file");
        return false;
    }
    core::stringc name;
    if (!Reader.readObjectHead(&name)) {
        Reader.reportError("No opening brace in Frame found in x file");
        return false;
    }

    SJoint* joint = nullptr;
    u32 jointIndex = 0;
    // An unnamed frame is never looked up, so each one gets a joint of its own. A named frame
    // whose joint exists already, from an earlier frame, skin weights or an animation, continues
    // that joint.
    const s32 found = name.empty() ? -1 : AnimatedMesh->jointIndex(name.c_str());
    if (found >= 0) {
        jointIndex = static_cast<u32>(found);
        joint = AnimatedMesh->allJoints()[jointIndex];
        if (parent)
            linkToParent(joint, parent);
    } else {
        joint = AnimatedMesh->addJoint(parent);
        // Recorded here as well, because linkToParent finds existing parents and ancestors only
        // through this map.
        if (parent)
            Parents[joint] = parent;
        joint->Name = name;
        jointIndex = AnimatedMesh->jointCount() - 1;
    }

    // Counted only after the early returns. The loop is left by break alone, so the decrement
    // below it runs on success and on failure.
    ++FrameDepth;
    bool result = false;
    for (;;) {
        const core::stringc token = Reader.nextToken();
        bool ok = true;
        if (token.empty()) {
            Reader.reportError("Unexpected ending found in Frame in x file.");
            ok = false;
        } else if (token == "}") {
            result = true;
            break;
        } else if (token == "Frame") {
            ok = parseDataObjectFrame(joint);
        } else if (token == "FrameTransformMatrix") {
            ok = parseDataObjectFrameTransformMatrix(joint->LocalMatrix);
        } else if (token == "Mesh") {
            auto* mesh = new SXMesh();
            mesh->AttachedJoint = static_cast<s32>(jointIndex);
            // The mesh is listed before it is parsed, so it stays reachable through Meshes even
            // when parsing fails half way.
            Meshes.append(mesh);
            ok = parseDataObjectMesh(*mesh);
        } else {
            os::logMessageWithHint("Unknown data object in frame in x file", token.c_str(), ELL_WARNING);
            ok = Reader.skipUnknownObject();
        }
        if (!ok)
            break;
    }
    --FrameDepth;
    return result;
}

bool CXMeshFileLoader::parseDataObjectFrameTransformMatrix(core::matrix4& matrix)
{
    if (!Reader.readObjectHead()) {
        Reader.reportError("No opening brace in Transformation Matrix found in x file");
        return false;
    }
    // A text matrix ends with two semicolons: readMatrix takes the first, and the check below
    // takes the second. The binary form has neither.
    Reader.readMatrix(matrix);
    if (!Reader.isBinary() && Reader.nextToken() != ";") {
        Reader.reportError("No finishing semicolon in Transformation Matrix found in x file");
        return false;
    }
    if (Reader.nextToken() != "}") {
        Reader.reportError("No closing brace in Transformation Matrix found in x file");
        return false;
    }
    return true;
}

bool CXMeshFileLoader::parseDataObjectXSkinMeshHeader(SXMesh& mesh)
{
    if (!Reader.readObjectHead()) {
        Reader.reportError("No opening brace in Skin Mesh header found in .x file");
        return false;
    }
    mesh.MaxSkinWeightsPerVertex = Reader.readInteger();
    mesh.MaxSkinWeightsPerFace = Reader.readInteger();
    mesh.BoneCount = Reader.readInteger();
    // Steps over the semicolon after the third number, which readInteger leaves in place. The
    // earlier ones are passed over on the way to the next number.
    if (!Reader.isBinary())
        Reader.nextToken();
    if (Reader.nextToken() != "}") {
        Reader.reportError("No closing brace in skin mesh header in x file");
        return false;
    }
    return true;
}

// Reads the joint's name, the vertex numbers, the same number of strengths, and the matrix, in
// that file order. Weights go straight into the joint, while the mesh notes where each of them
// lies.
bool CXMeshFileLoader::parseDataObjectSkinWeights(SXMesh& mesh)
{
    if (!Reader.readObjectHead()) {
        Reader.reportError("No opening brace in Skin Weights found in .x file");
        return false;
    }
    core::stringc name;
    if (!Reader.readQuotedString(name)) {
        Reader.reportError("Unknown syntax while reading transfrom node name string in .x file");
        return false;
    }
    mesh.HasSkinning = true;
    u32 jointIndex = 0;
    SJoint* joint = jointNamed(name, jointIndex);

    const u32 count = Reader.readInteger();
    // The joint may already hold weights from another block. If it holds 5, the new ones start at
    // slot 5, and the strengths below must start there too.
    const u32 firstSlot = joint->Weights.size();
    for (u32 i = 0; i < count && !Reader.atEnd(); ++i) {
        // The two arrays grow together: entry n of each gives the joint and the slot of one
        // weight. The slot is the size before addWeight, which is where the new weight lands.
        mesh.WeightJoints.append(jointIndex);
        mesh.WeightSlots.append(joint->Weights.size());
        ISkinnedMesh::SWeight* weight = AnimatedMesh->addWeight(joint);
        // The vertex number is stored as the file gives it, with buffer 0 for every weight.
        weight->buffer_id = 0;
        weight->vertex_id = Reader.readInteger();
    }
    // Counts the weights really added, not those announced. If the data ended early, the strength
    // loop must not reach slots that do not exist.
    const u32 added = joint->Weights.size() - firstSlot;
    for (u32 i = 0; i < added && !Reader.atEnd(); ++i)
        joint->Weights[firstSlot + i].strength = Reader.readReal();

    Reader.readMatrix(joint->GlobalInversedMatrix);
    if (!Reader.isBinary() && Reader.nextToken() != ";") {
        Reader.reportError("No finishing semicolon in Skin Weights found in x file");
        return false;
    }
    if (Reader.nextToken() != "}") {
        Reader.reportError("No closing brace in Skin Weights found in x file");
        return false;
    }
    return true;
}

bool CXMeshFileLoader::parseDataObjectAnimationSet()
{
    core::stringc name;
    if (!Reader.readObjectHead(&name)) {
        Reader.reportError("No opening brace in Animation Set found in x file");
        return false;
    }
    for (;;) {
        const core::stringc token = Reader.nextToken();
        bool ok = true;
        if (token.empty()) {
            Reader.reportError("Unexpected ending found in Animation set in x file.");
            return false;
        } else if (token == "}") {
            return true;
        } else if (token == "Animation") {
            ok = parseDataObjectAnimation();
        } else {
            os::logMessageWithHint("Unknown data object in animation set in x file", token.c_str(), ELL_WARNING);
            ok = Reader.skipUnknownObject();
        }
        if (!ok)
            return false;
    }
}

// Gathers the keys in a local joint and copies them at the end, so a parse that fails leaves the
// mesh without any of this object's keys and without a new joint.
bool CXMeshFileLoader::parseDataObjectAnimation()
{
    if (!Reader.readObjectHead()) {
        Reader.reportError("No opening brace in Animation found in x file");
        return false;
    }
    // The keys come before the frame they animate may be named.
    SJoint keys;
    core::stringc frameName;
    for (;;) {
        const core::stringc token = Reader.nextToken();
        bool ok = true;
        if (token.empty()) {
            Reader.reportError("Unexpected ending found in Animation in x file.");
            return false;
        } else if (token == "}") {
            break;
        } else if (token == "AnimationKey") {
            ok = parseDataObjectAnimationKey(&keys);
        } else if (token == "AnimationOptions") {
            ok = Reader.skipUnknownObject();
        } else if (token == "{") {
            frameName = Reader.nextToken();
            if (Reader.nextToken() != "}") {
                Reader.reportError("Unexpected ending found in Animation in x file.");
                return false;
            }
        } else {
            os::logMessageWithHint("Unknown data object in animation in x file", token.c_str(), ELL_WARNING);
            ok = Reader.skipUnknownObject();
        }
        if (!ok)
            return false;
    }

    // Keys without a target are dropped with a warning; returning true lets the rest of the file
    // load.
    if (frameName.empty()) {
        os::logMessage("joint name was never given", ELL_WARNING);
        return true;
    }
    u32 index = 0;
    // Appended to what the joint has, so several Animation objects for one frame add up.
    SJoint* target = jointNamed(frameName, index);
    for (const ISkinnedMesh::SPositionKey& key : keys.PositionKeys)
        target->PositionKeys.append(key);
    for (const ISkinnedMesh::SScaleKey& key : keys.ScaleKeys)
        target->ScaleKeys.append(key);
    for (const ISkinnedMesh::SRotationKey& key : keys.RotationKeys)
        target->RotationKeys.append(key);
    return true;
}

// Key type 0 is a rotation of 4 numbers, 1 a scale and 2 a position of 3 each, and 3 and 4 a
// matrix of 16. Each key states its own number of values, and a different number ends the parse
// before they are read.
bool CXMeshFileLoader::parseDataObjectAnimationKey(SJoint* joint)
{
    if (!Reader.readObjectHead()) {
        Reader.reportError("No opening brace in Animation Key found in x file");
        return false;
    }
    const u32 type = Reader.readInteger();
    // The type is unsigned, so a text value of -1 arrives as 4294967295 and is refused here too.
    if (type > 4) {
        Reader.reportError("Unknown key type found in Animation Key in x file");
        return false;
    }
    const u32 count = Reader.readInteger();
    // With no keys, nothing in the loop steps over the semicolon after the count, so it is taken
    // here.
    if (count == 0 && !Reader.isBinary())
        Reader.nextToken();

    // The count is the file's claim. When the data ends first the loop stops, and the check for
    // the closing brace reports the error.
    for (u32 k = 0; k < count && !Reader.atEnd(); ++k) {
        const f32 frame = static_cast<f32>(Reader.readInteger());
        const u32 values = Reader.readInteger();
        switch (type) {
        case 0: {
            if (values != 4) {
                Reader.reportError("Expected 4 numbers in animation key in x file");
                return false;
            }
            // Stored w first; the engine's rotations turn the other way.
            const f32 w = -Reader.readReal();
            const f32 x = -Reader.readReal();
            const f32 y = -Reader.readReal();
            const f32 z = -Reader.readReal();
            if (!Reader.expectTwoSemicolons()) {
                Reader.reportError("No finishing semicolon after quaternion animation key in x file");
                return false;
            }
            ISkinnedMesh::SRotationKey key;
            key.frame = frame;
            key.rotation = core::quaternion(x, y, z, w);
            joint->RotationKeys.append(key);
            break;
        }
        case 1:
        case 2: {
            if (values != 3) {
                Reader.reportError("Expected 3 numbers in animation key in x file");
                return false;
            }
            core::vector3df v;
            v.X = Reader.readReal();
            v.Y = Reader.readReal();
            v.Z = Reader.readReal();
            if (!Reader.expectTwoSemicolons()) {
                Reader.reportError("No finishing semicolon after vector animation key in x file");
                return false;
            }
            if (type == 2) {
                ISkinnedMesh::SPositionKey key;
                key.frame = frame;
                key.position = v;
                joint->PositionKeys.append(key);
            } else {
                ISkinnedMesh::SScaleKey key;
                key.frame = frame;
                key.scale = v;
                joint->ScaleKeys.append(key);
            }
            break;
        }
        default: {
            if (values != 16) {
                Reader.reportError("Expected 16 numbers in animation key in x file");
                return false;
            }
            core::matrix4 matrix;
            Reader.readMatrix(matrix);
            if (!Reader.expectSemicolon()) {
                Reader.reportError("No finishing semicolon after matrix animation key in x file");
                return false;
            }
            // The matrix is split into a rotation key and a position key at the same frame; no
            // scale key is made from it.
            ISkinnedMesh::SRotationKey rotation;
            rotation.frame = frame;
            rotation.rotation.fromRotationMatrix(matrix);
            joint->RotationKeys.append(rotation);
            ISkinnedMesh::SPositionKey position;
            position.frame = frame;
            position.position = matrix.translation();
            joint->PositionKeys.append(position);
            break;
        }
        }
    }

    // A further semicolon after the last key is optional. If the token was "}" instead, stepping
    // back one character lets the next check read it again.
    if (!Reader.isBinary() && Reader.nextToken() != ";")
        Reader.stepBack();
    if (Reader.nextToken() != "}") {
        Reader.reportError("No closing brace in animation key in x file");
        return false;
    }
    return true;
}

} // namespace ulx::scene
