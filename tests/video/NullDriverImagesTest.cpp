// Image loading and saving through the driver's loaders and writers, and
// textures loaded from files and file objects.

#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/io/IWriteFile.h"
#include "support/RecordingNullDriver.h"
#include "tests/foundation/io/FileTestSupport.h"
#include "tests/video/NullDriverTestSupport.h"
#include "video/CImage.h"
#include "video/IImageLoader.h"
#include "video/IImageWriter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::video;
using ulx::test::CountingFileSystem;
using ulx::test::makeImage;
using ulx::test::RecordingLogger;
using ulx::test::RecordingNullDriver;

namespace {

// Both fake loaders write to this one list, so it shows the order of calls across loaders and not
// just within each.
std::vector<std::string> calls;

// Accepts names ending in its suffix and contents starting with its tag;
// loading succeeds only when it is told to.
class FakeLoader final : public IImageLoader
{
public:
    FakeLoader(const char* id, const char* suffix, char tag, bool loads) : id(id), suffix(suffix), tag(tag), loads(loads)
    {
    }
    bool isLoadableExtension(const char* fileName) const override
    {
        const std::string name(fileName);
        // Recorded before the answer is worked out, so refusals show up as well.
        calls.push_back(id + ".extension");
        // The length is tested first, because for a name shorter than the suffix the unsigned
        // subtraction would wrap round and compare would throw.
        return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    bool isLoadableContent(io::IReadFile* file) const override
    {
        // The position is taken on entry, before the read below moves it, and so shows whether the
        // driver went back to the start.
        calls.push_back(id + ".content@" + std::to_string(file->position()));
        // Stays 0 if the file is empty, which matches neither of the tags used here.
        char first = 0;
        file->read(&first, 1);
        return first == tag;
    }
    IImage* loadImage(io::IReadFile* file) const override
    {
        calls.push_back(id + ".load@" + std::to_string(file->position()));
        // Null stands for a loader that accepts a file but can't decode it. On success the caller
        // owns the new image.
        return loads ? new CImage(ECF_A8R8G8B8, core::size2du(1, 1)) : nullptr;
    }

private:
    std::string id, suffix;
    char tag;
    bool loads;
};

// Fake calls only: the built-in loaders are asked too, first.
std::vector<std::string> fakeCalls()
{
    return calls;
}

// Copies the bytes to a block of their own, since the file is read after this function has
// returned. The block isn't freed here; it is handed over along with the file.
io::IReadFile* memoryFile(io::IFileSystem* fs, const std::string& bytes, const char* name)
{
    u8* block = new u8[bytes.size()];
    std::memcpy(block, bytes.data(), bytes.size());
    return fs->createMemoryReadFile(block, static_cast<s32>(bytes.size()), name, true);
}

} // namespace

TEST(NullDriverImageLoading, NameFirstThenContentEachFromTheStart)
{
    io::IFileSystem* fs = io::createFileSystem();
    RecordingNullDriver driver(fs);
    FakeLoader* byName = new FakeLoader("A", ".fka", 'A', false);
    FakeLoader* byContent = new FakeLoader("B", ".fkb", 'Z', true);
    driver.addImageLoader(byName);
    driver.addImageLoader(byContent);
    driver.addImageLoader(nullptr);
    // Eight built-in loaders and the two added; the null one is not counted. Added loaders go at
    // the end, so the first of them is at index 8.
    EXPECT_EQ(driver.imageLoaderCount(), 10u);
    EXPECT_EQ(driver.imageLoaderAt(8), byName);
    EXPECT_EQ(driver.imageLoaderAt(10), nullptr);
    // The driver takes a reference of its own, so the test still has to release the one it was
    // created with.
    EXPECT_EQ(byName->getReferenceCount(), 2);

    // Named for A, holding B's content: A fails by name, B loads by content.
    calls.clear();
    io::IReadFile* file = memoryFile(fs, "Z\x01\x02\x03 not an image of any real format", "picture.fka");
    // Moves away from the start on purpose: the @0 entries below can come only from the driver
    // going back.
    file->seek(5);
    IImage* image = driver.loadImage(file);
    ASSERT_NE(image, nullptr);
    image->releaseReference();
    // In the name pass A accepts ".fka" but fails to load, and B refuses the name. In the content
    // pass A reads 'Z' and refuses, then B accepts and loads. A's one-byte read would leave B at
    // position 1 without another rewind.
    EXPECT_EQ(fakeCalls(), (std::vector<std::string>{"A.extension", "A.load@0", "B.extension", "A.content@0",
                                                     "B.content@0", "B.load@0"}));
    file->releaseReference();

    // Nothing accepts: null, and loadImage says nothing.
    RecordingLogger log;
    file = memoryFile(fs, "Q\x7f\x7f\x7f", "noise.xyz");
    EXPECT_EQ(driver.loadImage(file), nullptr);
    EXPECT_EQ(driver.loadImage(static_cast<io::IReadFile*>(nullptr)), nullptr);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(driver.findOrLoadTexture(file), nullptr);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Could not load texture: noise.xyz"});
    // For a file object this is only a warning; the same failure by path, tested further down, is
    // an error.
    EXPECT_EQ(log.levels, std::vector<ELogLevel>{ELL_WARNING});
    file->releaseReference();

    byName->releaseReference();
    byContent->releaseReference();
    fs->releaseReference();
}

TEST(NullDriverImageLoading, AJpegNamedPngIsFoundByItsContent)
{
    io::IFileSystem* fs = io::createFileSystem();
    RecordingNullDriver driver(fs);
    const std::string path = std::string(ULX_FIXTURES_DIR) + "/textures/photo.png";

    IImage* image = driver.loadImage(path.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), core::size2du(8, 8));
    // The gradient runs from red at the top to blue at the bottom.
    EXPECT_GT(image->getPixel(4, 0).red(), 200u);
    EXPECT_GT(image->getPixel(4, 7).blue(), 200u);
    image->releaseReference();

    ITexture* texture = driver.findOrLoadTexture(path.c_str());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->requestedSize(), core::size2du(8, 8));
    fs->releaseReference();
}

TEST(NullDriverImageLoading, TexturesFromFilesAreLoadedOnceAndLogged)
{
    const auto dir = test::scratchFolder();
    io::IFileSystem* real = io::createFileSystem();
    auto* fs = new CountingFileSystem(real);
    // The wrapper goes on using the real file system, so it must hold its own reference once this
    // one is given up.
    real->releaseReference();

    RecordingLogger log;
    {
        RecordingNullDriver driver(fs);
        IImage* image = makeImage(ECF_A8R8G8B8, 2, 1, {0xffff0000, 0xff0000ff});
        const std::string path = (dir / "Sky.bmp").string();
        ASSERT_TRUE(driver.saveImage(image, path.c_str(), 0));
        image->releaseReference();

        ITexture* first = driver.findOrLoadTexture(path.c_str());
        ASSERT_NE(first, nullptr);
        // The single reference is the driver's. The pointer returned is only lent, and the test
        // doesn't release it.
        EXPECT_EQ(first->getReferenceCount(), 1);
        EXPECT_EQ(driver.findOrLoadTexture(core::stringc(path.c_str())), first);
        std::string upper = path;
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char in a path can have.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Names are matched without regard to case, so the upper-case path finds the same texture.
        EXPECT_EQ(driver.findTextureByName(upper.c_str()), first);
        // The repeated request and the search by name were answered from the texture list without
        // opening the file again.
        EXPECT_EQ(fs->openCount, 1);
        EXPECT_EQ(driver.texturesMade, 1u);
        EXPECT_EQ(log.lines.back(), "Loaded texture: " + path);
        EXPECT_EQ(log.levels.back(), ELL_INFORMATION);

        log.lines.clear();
        log.levels.clear();
        const std::string missing = (dir / "missing.bmp").string();
        EXPECT_EQ(driver.findOrLoadTexture(missing.c_str()), nullptr);
        EXPECT_EQ(driver.findOrLoadTexture(static_cast<const char*>(nullptr)), nullptr);
        EXPECT_EQ(driver.loadImage(missing.c_str()), nullptr);
        // Three calls but two lines: the null name is refused silently. The wording tells a
        // texture request from an image request.
        EXPECT_EQ(log.lines, (std::vector<std::string>{"Could not open file of texture: " + missing,
                                                       "Could not open file of image: " + missing}));
        EXPECT_EQ(log.levels, std::vector<ELogLevel>(2, ELL_WARNING));

        // An opened file without an image: the error names the given text.
        log.lines.clear();
        log.levels.clear();
        test::writeBytes(dir / "junk.bmp", {'n', 'o', 'p', 'e'});
        const std::string junk = (dir / "junk.bmp").string();
        EXPECT_EQ(driver.findOrLoadTexture(junk.c_str()), nullptr);
        ASSERT_FALSE(log.lines.empty());
        // Only the last line is checked, which leaves room for loaders to log lines of their own
        // before it.
        EXPECT_EQ(log.lines.back(), "Could not load texture: " + junk);
        EXPECT_EQ(log.levels.back(), ELL_ERROR);
        // The failed requests left no entries behind; only the first texture is listed.
        EXPECT_EQ(driver.textureCount(), 1u);
    }
    fs->releaseReference();
}

TEST(NullDriverImageLoading, TexturesFromFileObjectsAreNamedAfterTheFile)
{
    io::IFileSystem* fs = io::createFileSystem();
    RecordingNullDriver driver(fs);
    const auto dir = test::scratchFolder();
    IImage* image = makeImage(ECF_A8R8G8B8, 1, 1, {0xff00ff00});
    ASSERT_TRUE(driver.saveImage(image, (dir / "g.bmp").string().c_str(), 0));
    image->releaseReference();
    const std::vector<u8> bytes = test::fileBytes(dir / "g.bmp");

    io::IReadFile* file = memoryFile(fs, std::string(bytes.begin(), bytes.end()), "Grass.BMP");
    ITexture* texture = driver.findOrLoadTexture(file);
    ASSERT_NE(texture, nullptr);
    // The name is stored in lower case, whatever the case of the file's own name.
    EXPECT_STREQ(texture->name().c_str(), "grass.bmp");
    // The second request is met by name, so the file object is not decoded again even though it is
    // at hand.
    EXPECT_EQ(driver.findOrLoadTexture(file), texture);
    EXPECT_EQ(driver.texturesMade, 1u);
    EXPECT_EQ(driver.findOrLoadTexture(static_cast<io::IReadFile*>(nullptr)), nullptr);
    file->releaseReference();
    fs->releaseReference();
}

TEST(NullDriverImageSaving, WritersAreChosenByName)
{
    const auto dir = test::scratchFolder();
    io::IFileSystem* fs = io::createFileSystem();
    RecordingNullDriver driver(fs);
    IImage* image = makeImage(ECF_A8R8G8B8, 2, 2, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff});

    struct Case
    {
        const char* name;
        bool written;
    };
    // A name the driver has no writer for gives false, and the loop then skips the reading back.
    const Case cases[] = {{"a.bmp", true}, {"a.tga", true}, {"a.png", true}, {"a.ppm", true},
                          {"a.pcx", true}, {"a.psd", false}, {"a.xyz", false}};
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        EXPECT_EQ(driver.saveImage(image, path.c_str(), 0), c.written) << c.name;
        if (!c.written)
            continue;
        IImage* back = driver.loadImage(path.c_str());
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(back->size(), core::size2du(2, 2));
        // The mask removes alpha, which not every one of these formats stores. Pixel (1, 0) is
        // green and the one below it white, so rows written upside down would be noticed.
        EXPECT_EQ(back->getPixel(1, 0).color & 0xffffff, 0x00ff00u) << c.name;
        back->releaseReference();
    }

    io::IWriteFile* out = fs->createWriteFile((dir / "b.tga").string().c_str(), false);
    EXPECT_TRUE(driver.saveImage(image, out, 0));
    out->releaseReference();
    out = fs->createWriteFile((dir / "b.xyz").string().c_str(), false);
    // With a file object the writer is again chosen by name, so a file already open for writing is
    // still refused for its ending.
    EXPECT_FALSE(driver.saveImage(image, out, 0));
    out->releaseReference();
    EXPECT_FALSE(driver.saveImage(image, static_cast<io::IWriteFile*>(nullptr), 0));
    // A missing image is refused even though the name has a writer.
    EXPECT_FALSE(driver.saveImage(nullptr, (dir / "c.bmp").string().c_str(), 0));
    image->releaseReference();
    fs->releaseReference();
}
