/*
 * Builds a complete document in memory and returns its bytes. A scene is populated over a null
 * driver, written through the document builder's serializer, and followed by the skinned mesh as
 * an embedded file. The walker node and that file come from the same fixture mesh and share one
 * name, which ties the reference in the scene to the data after it. The temporary objects are
 * reference counted and are released once the bytes have been copied out.
 */
#pragma once
// The document of the animated mesh, light, sky box, billboard and 3D sound
// nodes end to end, written with the player's scene writer and wrapped by
// the document builder: an active camera at (0, 0, -50) looking at the
// origin; a "kanm" "Walker" over the stand/walk skinned fixture (embedded
// under its mesh-cache name "walker.ksm") with a joint-bound "kdyt" "Hand"
// (id 31) on joint 1; a "klgh" "Lamp" of radius 200 at (0, 20, 0); a
// "ksky"; a "kbll" "Sign" of 4 x 2 at (0, 0, 10); a "k3ds" "Hum" in the
// default mode playing the hum file at (3, 0, 0); and a mesh node "Button"
// (a 20 x 20 square at the origin) whose click trigger plays the click file
// in 2D at volume 0.5. Both sound files are named by absolute paths, which
// the writer keeps as given.

#include "foundation/io/CAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "player/CKestoScene.h"
#include "player/CKestoSerializer.h"
#include "player/behaviours/CKestoAnimatorOnClick.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/behaviours/CQBSoundActions.h"
#include "player/nodes/CKesto3DSoundSceneNode.h"
#include "player/nodes/CKestoAnimatedMeshSceneNode.h"
#include "player/nodes/CKestoBillboardSceneNode.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoLightSceneNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/CKestoSkyBoxSceneNode.h"
#include "player/nodes/KestoNodeKinds.h"
#include "scene/CMeshBuffer.h"
#include "scene/CSceneManager.h"
#include "scene/IMeshCache.h"
#include "scene/SMesh.h"
#include "scene/SSkinMeshBuffer.h"
#include "tests/support/InMemoryWriteFile.h"
#include "tests/support/KestoSkinnedFixture.h"
#include "tools/kestodoc/KestoDocumentBuilder.h"
#include "video/CNullDriver.h"

#include <vector>

namespace ulx::test {

// Used both for the mesh cache entry and for the embedded file. The two must agree, or the name
// written for the walker would not match the file that holds its mesh.
inline constexpr const char* nodes2MeshName = "walker.ksm";

// The skinned mesh as an embedded mesh file holds it (flags, speed,
// buffers, joints, ranges), by the writer's own primitives.
inline std::vector<u8> skinnedMeshFileBytes(scene::CSkinnedMesh* mesh)
{
    auto* file = new InMemoryWriteFile("mesh.ksm");
    {
        // The inner scope ends the serializer's life before the bytes are copied and the file is
        // released.
        CKestoSerializer w(file);
        w.writeInt(0);
        w.writeFloat(mesh->animationSpeed());
        for (scene::SSkinMeshBuffer* buffer : mesh->meshBuffers()) {
            w.beginChunk(15);
            w.writeMeshBuffer(buffer, true);
            w.endChunk(15);
        }
        const core::array<scene::ISkinnedMesh::SJoint*>& joints = mesh->allJoints();
        for (const scene::ISkinnedMesh::SJoint* joint : joints) {
            // One chunk per joint, in the order of allJoints(). The parent numbers written below
            // are positions in that same order, so the chunks must not be rearranged.
            w.beginChunk(33);
            w.writeString(joint->Name);
            for (u32 i = 0; i < 16; ++i)
                w.writeFloat(joint->LocalMatrix[i]);
            for (u32 i = 0; i < 16; ++i)
                w.writeFloat(joint->GlobalInversedMatrix[i]);
            // A joint lists its children but the file wants its parent, so every joint's child
            // list is searched for this one. If joints[0] lists it, 0 is written; a joint found in
            // no list is a root and keeps -1.
            s32 parent = -1;
            for (u32 p = 0; p < joints.size(); ++p)
                for (const scene::ISkinnedMesh::SJoint* child : joints[p]->Children)
                    if (child == joint)
                        parent = static_cast<s32>(p);
            w.writeInt(parent);
            // This list and the key and weight lists after it each start with their count, which
            // is written even when it is 0.
            w.writeInt(static_cast<s32>(joint->AttachedMeshes.size()));
            for (const u32 attached : joint->AttachedMeshes)
                w.writeInt(static_cast<s32>(attached));
            w.writeInt(static_cast<s32>(joint->PositionKeys.size()));
            for (const auto& k : joint->PositionKeys) {
                w.writeFloat(k.frame);
                w.writeVector3(k.position);
            }
            w.writeInt(static_cast<s32>(joint->ScaleKeys.size()));
            for (const auto& k : joint->ScaleKeys) {
                w.writeFloat(k.frame);
                w.writeVector3(k.scale);
            }
            w.writeInt(static_cast<s32>(joint->RotationKeys.size()));
            for (const auto& k : joint->RotationKeys) {
                w.writeFloat(k.frame);
                // The rotation goes out with W first, then X, Y and Z.
                w.writeFloat(k.rotation.W);
                w.writeFloat(k.rotation.X);
                w.writeFloat(k.rotation.Y);
                w.writeFloat(k.rotation.Z);
            }
            w.writeInt(static_cast<s32>(joint->Weights.size()));
            for (const auto& weight : joint->Weights) {
                // The buffer number takes two bytes, low byte first: 258 becomes 2, 1. The vertex
                // number after it is a full int.
                const u8 id[2] = {static_cast<u8>(weight.buffer_id), static_cast<u8>(weight.buffer_id >> 8)};
                w.writeData(id, 2);
                w.writeInt(static_cast<s32>(weight.vertex_id));
                w.writeFloat(weight.strength);
            }
            w.endChunk(33);
        }
        for (u32 i = 0; i < mesh->animationRangeCount(); ++i) {
            const scene::ISkinnedMesh::SNamedAnimationRange* range = mesh->animationRange(i);
            w.beginChunk(34);
            w.writeString(range->Name);
            w.writeFloat(range->StartFrame);
            w.writeFloat(range->EndFrame);
            w.writeFloat(range->Speed);
            w.endChunk(34);
        }
    }
    // The bytes belong to the file object, so they are copied before its reference is given up.
    std::vector<u8> bytes = file->bytes;
    file->releaseReference();
    return bytes;
}

// Makes a square in the z = 0 plane from two triangles with six separate vertices, so the indices
// simply run from 0 to 5. With a half size of 10 it spans -10 to 10 on x and y. The normals point
// to -z, where the document's camera stands. The caller owns the returned reference.
inline scene::CMeshBuffer<video::S3DVertex>* squareBuffer(f32 half)
{
    auto* square = new scene::CMeshBuffer<video::S3DVertex>();
    // Without culling, both sides of the square count, whatever the winding of its triangles.
    square->Material.BackfaceCulling = false;
    const f32 corners[6][2] = {{-half, -half}, {-half, half}, {half, half}, {-half, -half}, {half, half}, {half, -half}};
    for (u16 i = 0; i < 6; ++i) {
        square->Vertices.append(
            video::S3DVertex(corners[i][0], corners[i][1], 0, 0, 0, -1, video::SColor(0xffffffff), 0, 0));
        square->Indices.append(i);
    }
    // The box is derived from the vertices, so this has to come after the loop.
    square->recalculateBoundingBox();
    return square;
}

inline std::vector<u8> nodes2Document(const char* humFile = "/sounds/hum.wav",
                                      const char* clickFile = "/sounds/click.wav")
{
    // The kinds are installed before any of the nodes is created or written.
    installKestoNodeKinds();
    io::IFileSystem* fileSystem = io::createFileSystem();
    video::IVideoDriver* driver = video::makeNullDriver(fileSystem, core::size2du(320, 240));
    scene::ISceneManager* sceneManager = scene::createSceneManager(driver, fileSystem, nullptr, nullptr);
    scene::CSkinnedMesh* fixture = makeStandWalkMesh();
    // The mesh has its name in the cache before the scene is written. The local reference to the
    // fixture is kept as well, since its bytes are needed again for the embedded file.
    sceneManager->meshCache()->addMesh(nodes2MeshName, fixture);
    CKesto3DScene scene(sceneManager);
    scene.setName("Nodes 2");
    scene::ISceneNode* root = sceneManager->rootNode();

    auto* camera = new CKestoCameraSceneNode(nullptr, root, sceneManager, -1, core::vector3df(0, 0, -50),
                                             core::vector3df(0, 0, 0));
    camera->setName("Camera");
    auto* attributes = new io::CAttributes();
    // The camera is made active through its attributes. They are all written out first and only
    // "Active" is changed, so reading them back leaves the other values as the constructor set
    // them.
    camera->writeAttributes(attributes);
    attributes->storeBool("Active", true);
    camera->readAttributes(attributes);
    attributes->releaseReference();
    // From here on the root node keeps the camera alive. The other nodes made with new below are
    // handed over in the same way.
    camera->releaseReference();

    auto* walker = new scene::CKestoAnimatedMeshSceneNode(nullptr, fixture, root, sceneManager, 30,
                                                          core::vector3df(-20, 0, 0));
    walker->setName("Walker");
    // The joint child is borrowed from the walker: it was not made with new here and is not
    // released.
    scene::ISceneNode* hand = walker->createJointChild(1, nullptr);
    hand->setId(31);
    hand->setName("Hand");
    walker->releaseReference();

    auto* lamp = new CKestoLightSceneNode(nullptr, root, sceneManager, 32, core::vector3df(0, 20, 0),
                                          video::SColorf(1, 1, 1, 1), 200);
    lamp->setName("Lamp");
    lamp->releaseReference();

    auto* sky = new CKestoSkyBoxSceneNode(nullptr, root, sceneManager, 33);
    sky->setName("Sky");
    sky->releaseReference();

    auto* sign = new CKestoBillboardSceneNode(nullptr, root, sceneManager, 34, core::vector3df(0, 0, 10),
                                              core::size2df(4, 2), video::SColor(0xffffffff),
                                              video::SColor(0xffffffff));
    sign->setName("Sign");
    sign->releaseReference();

    auto* hum = new CKesto3DSoundSceneNode(nullptr, nullptr, root, sceneManager, 35);
    hum->setName("Hum");
    hum->setFileName(humFile);
    hum->setPosition(core::vector3df(3, 0, 0));
    hum->releaseReference();

    auto* button = new CKestoMeshSceneNode(nullptr, nullptr, root, sceneManager, 36);
    button->setName("Button");
    auto* square = squareBuffer(10);
    auto* mesh = new scene::SMesh();
    mesh->addMeshBuffer(square);
    square->releaseReference();
    // The mesh box is taken from its buffers, so it is computed after the square was added and
    // before the button receives the mesh.
    mesh->recalculateBoundingBox();
    button->setOwnMesh(mesh);
    mesh->releaseReference();
    auto* trigger = new scene::CKestoAnimatorOnClick(sceneManager);
    // With the occlusion test off, a click on the button does not depend on what lies in front of
    // it.
    trigger->setOcclusionTest(false);
    auto* list = new CQBActionHandler(nullptr, nullptr);
    auto* play = new CQBActionPlaySound(nullptr);
    play->FileName = clickFile;
    play->Volume = 0.5f;
    list->add(play);
    play->releaseReference();
    // The list goes into slot 0 of the trigger. Each object is released once its holder has it:
    // the action after the list, the list after the trigger, and the trigger after the button.
    trigger->setActionList(0, list);
    list->releaseReference();
    button->addAnimator(trigger);
    trigger->releaseReference();
    button->releaseReference();

    SKestoDocumentSettings settings;
    settings.title = "Nodes 2";
    KestoDocumentBuilder doc;
    // Chunk 1 is the root chunk and stays open until doc.end() below, so the settings, the scene
    // and the start scene all lie inside it.
    doc.header().begin(1);
    doc.settings(settings);
    // The writer gets the driver and the mesh cache before the scene is written, since the
    // callback below uses this same writer's setup.
    doc.writer().setVideoDriver(driver);
    doc.writer().setMeshCache(sceneManager->meshCache());
    // References are written as given: the absolute sound paths stay.
    doc.writer().setKeepPaths(true);
    doc.scene(CKestoScene::KIND_3D, [&](CKestoSerializer& w) { scene.write(&w); });
    // The document holds a single scene, so the start index is 0.
    doc.startScene(0);
    doc.end();
    // The embedded files follow the document's root chunk.
    const std::vector<u8> meshFile = skinnedMeshFileBytes(fixture);
    // Chunk 12 is opened only after the root chunk was closed, which makes it a sibling and not a
    // child of chunk 1.
    doc.begin(12).embeddedFile(4, nodes2MeshName, meshFile.data(), static_cast<s32>(meshFile.size())).end();
    // The result is copied out first. Then the objects are released with users before what they
    // use: scene manager, driver, file system.
    std::vector<u8> bytes = doc.bytes();
    fixture->releaseReference();
    sceneManager->releaseReference();
    driver->releaseReference();
    fileSystem->releaseReference();
    return bytes;
}

} // namespace ulx::test
