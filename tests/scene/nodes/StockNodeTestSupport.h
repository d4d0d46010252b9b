#pragma once
// A scene manager over the recording null driver with this library's stock
// nodes installed, a camera looking at the origin, and small meshes.

#include "foundation/io/IFileSystem.h"
#include "scene/CMeshBuffer.h"
#include "scene/CSceneManager.h"
#include "scene/SMesh.h"
#include "scene/nodes/CStockSceneNodeCreator.h"

#include "scene/SceneManagerTestSupport.h"
#include "support/RecordingNullDriver.h"
#include "support/SceneFrame.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace ulx::scene::test {

using ulx::test::RecordingNullDriver;

// A one-triangle standard-vertex buffer of the given material type, with one
// reference for the caller.
inline CMeshBuffer<video::S3DVertex>* triangleBuffer(video::EMaterialType type)
{
    auto* buffer = new CMeshBuffer<video::S3DVertex>();
    buffer->Material.Type = type;
    buffer->Vertices.append(video::S3DVertex(0, 0, 0, 0, 1, 0, video::SColor(0xffffffff), 0, 0));
    buffer->Vertices.append(video::S3DVertex(1, 0, 0, 0, 1, 0, video::SColor(0xffffffff), 1, 0));
    buffer->Vertices.append(video::S3DVertex(0, 0, 1, 0, 1, 0, video::SColor(0xffffffff), 0, 1));
    for (u16 i = 0; i < 3; ++i)
        buffer->Indices.append(i);
    buffer->recalculateBoundingBox();
    return buffer;
}

// A mesh of one triangle buffer per type, with one reference for the caller.
inline SMesh* meshOf(std::initializer_list<video::EMaterialType> types)
{
    auto* mesh = new SMesh();
    for (const video::EMaterialType type : types) {
        CMeshBuffer<video::S3DVertex>* buffer = triangleBuffer(type);
        mesh->addMeshBuffer(buffer);
        buffer->releaseReference();
    }
    mesh->recalculateBoundingBox();
    return mesh;
}

class StockNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fileSystem = io::createFileSystem();
        driver = new RecordingNullDriver(fileSystem);
        driver->useOpenGLTransparency();
        driver->maxLightCount = 8;
        manager = new CSceneManager(driver, fileSystem, nullptr);
        ulx::test::SCameraPlacement eye;
        eye.position = core::vector3df(0, 0, -50);
        eye.target = core::vector3df(0, 0, 0);
        camera = ulx::test::placeCamera(manager, eye);
    }
    void TearDown() override
    {
        manager->releaseReference();
        driver->releaseReference();
        fileSystem->releaseReference();
    }

    void drawFrame() { ulx::test::drawFrame(manager, driver); }

    // The mesh buffer draws of the last frame, of one buffer.
    std::vector<RecordingNullDriver::MeshBufferDraw> drawsOf(const IMeshBuffer* buffer) const
    {
        std::vector<RecordingNullDriver::MeshBufferDraw> out;
        for (const auto& draw : driver->meshBuffers)
            if (draw.buffer == buffer)
                out.push_back(draw);
        return out;
    }

    CStockSceneNodeCreator creator;
    ScopedStockNodes stock{&creator};
    io::IFileSystem* fileSystem = nullptr;
    RecordingNullDriver* driver = nullptr;
    CSceneManager* manager = nullptr;
    CCameraSceneNode* camera = nullptr;
};

} // namespace ulx::scene::test
