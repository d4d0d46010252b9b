// Thirty textures of a zip archive mounted with case-insensitive names and
// kept paths, asked for by names in mixed case, as a scene file would.

#include "foundation/io/IFileSystem.h"
#include "support/RecordingNullDriver.h"
#include "tests/video/NullDriverTestSupport.h"
#include "video/software/CSoftwareTexture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace ulx;
using namespace ulx::video;

TEST(NullDriverScenario, ZippedTexturesAreOpenedOnceAndReleasedCleanly)
{
    io::IFileSystem* real = io::createFileSystem();
    auto* fs = new test::CountingFileSystem(real);
    real->releaseReference();
    const std::string archive = std::string(ULX_FIXTURES_DIR) + "/textures/textures.zip";
    ASSERT_TRUE(fs->addZipArchive(archive.c_str(), true, false));
    fs->opened.clear();
    fs->openCount = 0;

    const s32 liveBefore = test::CountedTexture::live();
    auto* driver = new test::RecordingNullDriver(fs);
    const s32 fsReferences = fs->getReferenceCount();

    // Three spellings of each name; only the first opens the entry.
    const char* spellings[] = {"Maps/Tex%02d.BMP", "maps/tex%02d.bmp", "MAPS/TEX%02d.bmp"};
    ITexture* first[30] = {};
    for (const char* spelling : spellings) {
        for (u32 i = 0; i < 30; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), spelling, i);
            ITexture* texture = driver->findOrLoadTexture(name);
            ASSERT_NE(texture, nullptr) << name;
            if (!first[i])
                first[i] = texture;
            EXPECT_EQ(texture, first[i]) << name;
        }
    }
    EXPECT_EQ(driver->textureCount(), 30u);
    EXPECT_EQ(driver->texturesMade, 30u);
    EXPECT_EQ(fs->openCount, 30);
    for (const auto& [name, count] : fs->opened)
        EXPECT_EQ(count, 1) << name;

    // Each texture holds its own file's colour (made with 5-bit precision).
    for (u32 i = 0; i < 30; ++i) {
        auto* texture = static_cast<CSoftwareTexture*>(first[i]);
        const SColor c = texture->image()->getPixel(1, 1);
        EXPECT_EQ(c.red() >> 3, i) << i;
        EXPECT_EQ(c.green() >> 3, (255 - i * 8) >> 3) << i;
        EXPECT_EQ(texture->getReferenceCount(), 1) << i;
    }
    EXPECT_EQ(test::CountedTexture::live(), liveBefore + 30);

    // Textures held elsewhere survive the list; the rest go at once.
    first[4]->addReference();
    for (u32 i = 0; i < 10; ++i)
        driver->releaseTexture(driver->textureAt(0));
    driver->clearTextures();
    EXPECT_EQ(driver->textureCount(), 0u);
    EXPECT_EQ(test::CountedTexture::live(), liveBefore + 1);
    first[4]->releaseReference();
    EXPECT_EQ(test::CountedTexture::live(), liveBefore);
    EXPECT_EQ(fs->getReferenceCount(), fsReferences);

    driver->releaseReference();
    EXPECT_EQ(fs->getReferenceCount(), fsReferences - 1);
    fs->releaseReference();
}
