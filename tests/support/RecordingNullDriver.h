#pragma once
// A null driver for tests of everything that draws through a driver: it
// records the 2D and 3D drawing calls the null driver leaves empty, and its
// textures count themselves so a test can check that none is leaked.

#include "foundation/core/ulxString.h"
#include "video/CNullDriver.h"
#include "video/EMaterialTypes.h"
#include "video/IMaterialRenderer.h"
#include "video/software/CSoftwareTexture.h"

#include <vector>

namespace ulx::test {

// A software texture that counts the live instances of its kind.
class CountedTexture final : public video::CSoftwareTexture
{
public:
    CountedTexture(video::IImage* image, const char* name) : CSoftwareTexture(image, name, false) { ++live(); }
    ~CountedTexture() override { --live(); }

    // Textures of this kind alive in the process.
    static s32& live()
    {
        static s32 count = 0;
        return count;
    }
};

class RecordingNullDriver : public video::CNullDriver
{
public:
    struct Line2D
    {
        core::position2di start, end;
        video::SColor color;
    };
    struct Line3D
    {
        core::vector3df start, end;
        video::SColor color;
    };
    struct Image
    {
        video::ITexture* texture;
        core::position2di position;
        core::recti source;
        bool useAlphaChannel;
    };
    struct Rect
    {
        core::recti area;
        video::SColor upperLeft, upperRight, lowerLeft, lowerRight;
    };
    struct Primitives
    {
        u32 vertexCount;
        u32 primitiveCount;
        video::EVertexType vertexType;
        video::EPrimitiveType primitiveType;
        video::EIndexType indexType;
    };

    // With the 26 built-in materials registered, as makeNullDriver does.
    explicit RecordingNullDriver(io::IFileSystem* fileSystem = nullptr,
                                 const core::size2du& screenSize = core::size2du(800, 600))
        : CNullDriver(fileSystem, screenSize)
    {
        for (s32 i = 0; i < video::builtInMaterialTypeCount; ++i)
            registerAndReleaseMaterialRenderer(new video::IMaterialRenderer());
    }

    std::vector<Line2D> lines2D;
    std::vector<Line3D> lines3D;
    std::vector<Image> images;
    std::vector<Rect> rects;
    std::vector<Primitives> primitives;
    u32 texturesMade = 0;

    void clearRecords()
    {
        lines2D.clear();
        lines3D.clear();
        images.clear();
        rects.clear();
        primitives.clear();
    }

    void drawLine2D(const core::position2di& start, const core::position2di& end, video::SColor color) override
    {
        lines2D.push_back({start, end, color});
    }
    void drawLine3D(const core::vector3df& start, const core::vector3df& end, video::SColor color) override
    {
        lines3D.push_back({start, end, color});
    }
    void drawImage(video::ITexture* texture, const core::position2di& position, const core::recti& source,
                   const core::recti*, video::SColor, bool useAlphaChannel, bool) override
    {
        images.push_back({texture, position, source, useAlphaChannel});
    }
    void drawRect(const core::recti& area, video::SColor upperLeft, video::SColor upperRight, video::SColor lowerLeft,
                  video::SColor lowerRight, const core::recti*) override
    {
        rects.push_back({area, upperLeft, upperRight, lowerLeft, lowerRight});
    }
    using CNullDriver::drawRect;
    void drawPrimitives(const void* vertices, u32 vertexCount, const void* indices, u32 primitiveCount,
                        video::EVertexType vertexType, video::EPrimitiveType primitiveType,
                        video::EIndexType indexType) override
    {
        primitives.push_back({vertexCount, primitiveCount, vertexType, primitiveType, indexType});
        CNullDriver::drawPrimitives(vertices, vertexCount, indices, primitiveCount, vertexType, primitiveType,
                                    indexType);
    }
    video::ITexture* createDriverTexture(video::IImage* image, const char* name) override
    {
        if (!image)
            return nullptr;
        ++texturesMade;
        return new CountedTexture(image, name);
    }
};

} // namespace ulx::test
