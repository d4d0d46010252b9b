#pragma once
// The world of the level loader tests: a recording null driver that notes
// the mip-map flag each texture was made under, a scene manager over it and
// an in-memory file system; every mesh loaded through it is held, checked
// against the mesh invariants and released at the end.

#include "scene/CSceneManager.h"
#include "scene/IAnimatedMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/IMeshLoader.h"
#include "video/ETextureCreationFlag.h"
#include "video/IImage.h"

#include "LoaderTestSupport.h"
#include "support/InMemoryFileSystem.h"
#include "support/MeshInvariants.h"
#include "support/RecordingLogger.h"
#include "support/RecordingNullDriver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ulx::scene::test {

// A 2 x 2 24-bit BMP.
inline std::vector<u8> levelBmp()
{
    return {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0,
            0,   0,   1,  0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            0,   0,   0,  0, 0,  0, 255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 255, 255, 0};
}

class MipNotingDriver : public ulx::test::RecordingNullDriver
{
public:
    using RecordingNullDriver::RecordingNullDriver;
    // Texture name -> whether mip maps were on when it was made.
    std::map<std::string, bool> mipMapsAtCreation;
    // Texture name -> the image it was made from, as it was then.
    struct Picture
    {
        core::size2du size;
        video::EColorFormat format;
        std::vector<video::SColor> pixels;
        video::SColor at(u32 x, u32 y) const { return pixels.at(y * size.Width + x); }
    };
    std::map<std::string, Picture> pictures;

    video::ITexture* createDriverTexture(video::IImage* image, const char* name) override
    {
        const std::string key = name ? name : "";
        mipMapsAtCreation[key] = textureFlag(video::ETCF_CREATE_MIP_MAPS);
        if (image && image->size().Width * image->size().Height <= 1u << 16) {
            Picture& picture = pictures[key];
            picture.size = image->size();
            picture.format = image->colorFormat();
            picture.pixels.clear();
            for (u32 y = 0; y < picture.size.Height; ++y)
                for (u32 x = 0; x < picture.size.Width; ++x)
                    picture.pixels.push_back(image->getPixel(x, y));
        }
        return RecordingNullDriver::createDriverTexture(image, name);
    }
};

class LevelWorld
{
public:
    LevelWorld() : files(new ulx::test::InMemoryFileSystem())
    {
        driver = new MipNotingDriver(files, core::size2du(64, 64));
        manager = new CSceneManager(driver, files, nullptr);
    }
    ~LevelWorld()
    {
        for (IAnimatedMesh* mesh : held) {
            const std::vector<std::string> problems = ulx::test::meshInvariantViolations(mesh, 1);
            EXPECT_TRUE(problems.empty()) << problems.front();
            mesh->releaseReference();
        }
        manager->releaseReference();
        driver->releaseReference();
        files->releaseReference();
    }
    LevelWorld(const LevelWorld&) = delete;
    LevelWorld& operator=(const LevelWorld&) = delete;

    IAnimatedMesh* load(IMeshLoader& loader, const std::vector<u8>& bytes, const char* name)
    {
        IAnimatedMesh* mesh = loadBytes(loader, bytes, name);
        if (mesh)
            held.push_back(mesh);
        return mesh;
    }

    // The lower-cased name of a layer's texture, "" for none.
    static std::string layerName(const IMeshBuffer* buffer, u32 layer)
    {
        const video::ITexture* t = buffer->material().layerTexture(layer);
        return t ? t->name().c_str() : "";
    }
    static std::vector<u16> indicesOf(const IMeshBuffer* b)
    {
        return std::vector<u16>(b->indices(), b->indices() + b->indexCount());
    }
    static const video::S3DVertex2TCoords& vertexAt(const IMeshBuffer* b, u32 i)
    {
        return static_cast<const video::S3DVertex2TCoords*>(b->vertices())[i];
    }

    ulx::test::RecordingLogger logger;
    ulx::test::InMemoryFileSystem* files;
    MipNotingDriver* driver;
    CSceneManager* manager;
    std::vector<IAnimatedMesh*> held;
};

} // namespace ulx::scene::test
