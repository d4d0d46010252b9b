#pragma once
// The OpenGL driver with a log of the calls a VR frame is made of (render
// target switches, viewports, depth clears, distortion mesh draws and the
// undistorted blit), in order, and a hold on every render target it hands
// out so a test can read its reference count after its users have gone.
// Installed as the device's OpenGL creator for a test's scope.

#include "scene/device/DriverCreatorHooks.h"
#include "video/ITexture.h"
#include "video/S3DVertex.h"
#include "video/opengl/COpenGLDriver.h"

#include <string>
#include <vector>

namespace ulx::test {

class TrackingGLDriver : public video::COpenGLDriver
{
public:
    // One distortion mesh draw: a triangle list of two-coordinate vertices.
    struct MeshDraw
    {
        const void* vertices;
        u32 vertexCount;
        u32 triangleCount;
        f32 firstX; // screen x of the first vertex: tells the eyes apart
    };

    using COpenGLDriver::COpenGLDriver;
    ~TrackingGLDriver() override
    {
        releaseHeldTargets();
        if (current() == this)
            current() = nullptr;
    }

    bool setRenderTargetTexture(video::ITexture* texture, bool clearBackBuffer, bool clearZBuffer,
                                video::SColor color) override
    {
        log.push_back(std::string("target ") + (texture ? texture->name().c_str() : "none") +
                      (clearBackBuffer ? " clear" : "") + (clearZBuffer ? " depth" : ""));
        return COpenGLDriver::setRenderTargetTexture(texture, clearBackBuffer, clearZBuffer, color);
    }
    void setViewport(const core::recti& area) override
    {
        log.push_back("viewport " + std::to_string(area.UpperLeftCorner.X) + "," +
                      std::to_string(area.UpperLeftCorner.Y) + "," + std::to_string(area.LowerRightCorner.X) + "," +
                      std::to_string(area.LowerRightCorner.Y));
        COpenGLDriver::setViewport(area);
    }
    void clearZBuffer() override
    {
        log.push_back("clear depth");
        COpenGLDriver::clearZBuffer();
    }
    void drawPrimitives(const void* vertices, u32 vertexCount, const void* indices, u32 primitiveCount,
                        video::EVertexType vertexType, video::EPrimitiveType primitiveType,
                        video::EIndexType indexType) override
    {
        if (vertexType == video::EVT_2TCOORDS && primitiveType == video::EPT_TRIANGLES && vertices && vertexCount) {
            const auto* first = static_cast<const video::S3DVertex2TCoords*>(vertices);
            meshDraws.push_back({vertices, vertexCount, primitiveCount, first->position.X});
            log.push_back("mesh");
        }
        COpenGLDriver::drawPrimitives(vertices, vertexCount, indices, primitiveCount, vertexType, primitiveType,
                                      indexType);
    }
    void drawImageScaled(video::ITexture* texture, const core::recti& destination, const core::recti& source,
                         const core::recti* clip, const video::SColor* colors, bool useAlphaChannel,
                         bool linearFilter) override
    {
        log.push_back("blit");
        COpenGLDriver::drawImageScaled(texture, destination, source, clip, colors, useAlphaChannel, linearFilter);
    }
    video::ITexture* addRenderTargetTexture(const core::size2du& size, const char* name) override
    {
        video::ITexture* made = COpenGLDriver::addRenderTargetTexture(size, name);
        if (made) {
            made->addReference();
            heldTargets.push_back(made);
        }
        return made;
    }

    // Lets the held targets go.
    void releaseHeldTargets()
    {
        for (video::ITexture* t : heldTargets)
            t->releaseReference();
        heldTargets.clear();
    }

    // The tracking driver the creator made last, while it lives.
    static TrackingGLDriver*& current()
    {
        static TrackingGLDriver* driver = nullptr;
        return driver;
    }

    static video::IVideoDriver* create(const SDeviceCreationRecord& record, io::IFileSystem* fileSystem)
    {
        auto* driver = new TrackingGLDriver(record, fileSystem);
        if (!driver->createContext(record)) {
            driver->releaseReference();
            return nullptr;
        }
        current() = driver;
        return driver;
    }

    std::vector<std::string> log;
    std::vector<MeshDraw> meshDraws;
    // One reference each, ours.
    std::vector<video::ITexture*> heldTargets;
};

// The tracking driver as the device's OpenGL driver for the scope.
class TrackingGLDriverInstalled
{
public:
    TrackingGLDriverInstalled() : previous(setOpenGLDriverCreator(&TrackingGLDriver::create)) {}
    ~TrackingGLDriverInstalled() { setOpenGLDriverCreator(previous); }
    TrackingGLDriverInstalled(const TrackingGLDriverInstalled&) = delete;
    TrackingGLDriverInstalled& operator=(const TrackingGLDriverInstalled&) = delete;

private:
    OpenGLDriverCreator previous;
};

} // namespace ulx::test
