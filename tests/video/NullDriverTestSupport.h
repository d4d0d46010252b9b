#pragma once
// Helpers of the null driver tests: a file system that counts what it is
// asked to open, a texture over an image of any format, and small images.

#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "video/CImage.h"
#include "video/ITexture.h"

#include <initializer_list>
#include <map>
#include <string>

namespace ulx::test {

// Forwards everything to a real file system and counts the read files it
// opened, by the name it was asked for.
class CountingFileSystem final : public io::IFileSystem
{
public:
    explicit CountingFileSystem(io::IFileSystem* real) : real(real) { real->addReference(); }
    ~CountingFileSystem() override { real->releaseReference(); }

    std::map<std::string, int> opened;
    int openCount = 0;

    io::IReadFile* createReadFile(const char* fileName) override
    {
        io::IReadFile* file = real->createReadFile(fileName);
        if (file) {
            ++opened[fileName];
            ++openCount;
        }
        return file;
    }
    io::IReadFile* createMemoryReadFile(void* memory, s32 length, const char* fileName, bool drop) override
    {
        return real->createMemoryReadFile(memory, length, fileName, drop);
    }
    io::IWriteFile* createWriteFile(const char* fileName, bool update) override
    {
        return real->createWriteFile(fileName, update);
    }
    bool addZipArchive(const char* n, bool c, bool p) override { return real->addZipArchive(n, c, p); }
    bool addFolderArchive(const char* n, bool c, bool p) override { return real->addFolderArchive(n, c, p); }
    bool addPakArchive(const char* n, bool c, bool p) override { return real->addPakArchive(n, c, p); }
    const char* workingDirectory() override { return real->workingDirectory(); }
    bool changeWorkingDirectory(const char* n) override { return real->changeWorkingDirectory(n); }
    core::stringc absolutePath(const core::stringc& n) const override { return real->absolutePath(n); }
    core::stringc fileDirectory(const core::stringc& n) const override { return real->fileDirectory(n); }
    core::stringc fileBaseName(const core::stringc& p, bool k) const override { return real->fileBaseName(p, k); }
    io::IFileList* createFileList() override { return real->createFileList(); }
    bool exists(const core::stringc& n) override { return real->exists(n); }
    bool exists(const char* n) override { return real->exists(n); }
    io::IXMLReader* createXMLReader(io::IReadFile* f) override { return real->createXMLReader(f); }
    io::IXMLReader* createXMLReader(const char* n) override { return real->createXMLReader(n); }
    io::IXMLCharReader* createCharXMLReader(io::IReadFile* f) override { return real->createCharXMLReader(f); }
    io::IXMLCharReader* createCharXMLReader(const char* n) override { return real->createCharXMLReader(n); }
    io::IXMLWriter* createXMLWriter(io::IWriteFile* f) override { return real->createXMLWriter(f); }
    io::IXMLWriter* createXMLWriter(const char* n) override { return real->createXMLWriter(n); }
    io::IAttributes* createEmptyAttributes(video::IVideoDriver* d) override { return real->createEmptyAttributes(d); }
    bool createDirectory(const char* n) override { return real->createDirectory(n); }

private:
    io::IFileSystem* real;
};

// A texture over an image it keeps, in the image's own format; it can be
// made to refuse its lock.
class ImageTexture final : public video::ITexture
{
public:
    ImageTexture(video::IImage* image, const char* name = "image") : ITexture(name), image(image)
    {
        image->addReference();
    }
    ~ImageTexture() override { image->releaseReference(); }

    bool lockable = true;
    int mipRebuilds = 0;

    void* lock(bool) override { return lockable ? image->lock() : nullptr; }
    void unlock() override { image->unlock(); }
    const core::size2du& requestedSize() const override { return image->size(); }
    const core::size2du& size() const override { return image->size(); }
    EDriverType driverType() const override { return EDT_NULL; }
    video::EColorFormat format() const override { return image->colorFormat(); }
    u32 pitch() const override { return image->pitch(); }
    void rebuildMipLevels() override { ++mipRebuilds; }

    video::IImage* image;
};

// A width × height image of the format whose pixels are the given raw
// values, row by row (16-bit formats take the low half of each value).
inline video::CImage* makeImage(video::EColorFormat format, u32 width, u32 height, std::initializer_list<u32> pixels)
{
    auto* image = new video::CImage(format, core::size2du(width, height));
    u8* bytes = static_cast<u8*>(image->lock());
    u32 i = 0;
    for (u32 value : pixels) {
        if (image->bytesPerPixel() == 4) {
            reinterpret_cast<u32*>(bytes)[i] = value;
        } else if (image->bytesPerPixel() == 3) {
            bytes[3 * i] = static_cast<u8>(value >> 16);
            bytes[3 * i + 1] = static_cast<u8>(value >> 8);
            bytes[3 * i + 2] = static_cast<u8>(value);
        } else {
            reinterpret_cast<u16*>(bytes)[i] = static_cast<u16>(value);
        }
        ++i;
    }
    return image;
}

// One pixel of a locked 16- or 32-bit block.
inline u32 pixelOf(video::ITexture* texture, u32 index)
{
    void* p = texture->lock(true);
    const u32 value = texture->format() == video::ECF_A8R8G8B8 ? static_cast<u32*>(p)[index]
                                                                : static_cast<u16*>(p)[index];
    texture->unlock();
    return value;
}

} // namespace ulx::test
