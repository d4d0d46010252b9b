// The image half of the null driver: the registries of image loaders and
// writers and the rules by which an image file is loaded or saved.

#include "video/CNullDriver.h"

#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/io/IWriteFile.h"
#include "foundation/os/ulxOs.h"
#include "video/IImage.h"
#include "video/IImageLoader.h"
#include "video/IImageWriter.h"
#include "video/images/CImageLoaderBMP.h"
#include "video/images/CImageLoaderJPG.h"
#include "video/images/CImageLoaderPCX.h"
#include "video/images/CImageLoaderPPM.h"
#include "video/images/CImageLoaderPSD.h"
#include "video/images/CImageLoaderPng.h"
#include "video/images/CImageLoaderTGA.h"
#include "video/images/CImageLoaderWAL.h"
#include "video/images/CImageWriterBMP.h"
#include "video/images/CImageWriterJPG.h"
#include "video/images/CImageWriterPCX.h"
#include "video/images/CImageWriterPNG.h"
#include "video/images/CImageWriterPPM.h"
#include "video/images/CImageWriterPSD.h"
#include "video/images/CImageWriterTGA.h"

namespace ulx::video {

void CNullDriver::addBuiltInImageCodecs()
{
    // Each creator's reference becomes the list's.
    IImageLoader* loaders[] = {createImageLoaderBMP(), createImageLoaderJPG(), createImageLoaderTGA(),
                               createImageLoaderPSD(), createImageLoaderPCX(), createImageLoaderPNG(),
                               createImageLoaderWAL(), createImageLoaderPPM()};
    // A creator that returns null is left out, because loadImage calls the entries without testing
    // them. The array order becomes the order of trial, BMP first and PPM last.
    for (IImageLoader* loader : loaders)
        if (loader)
            ImageLoaders.append(loader);

    // There are seven writers for eight loaders: WAL images can be read but have no built-in
    // writer.
    IImageWriter* writers[] = {createImageWriterBMP(), createImageWriterJPG(), createImageWriterTGA(),
                               createImageWriterPSD(), createImageWriterPCX(), createImageWriterPNG(),
                               createImageWriterPPM()};
    for (IImageWriter* writer : writers)
        if (writer)
            ImageWriters.append(writer);
}

// The new loader goes to the end, so for an extension that an earlier loader also accepts, it gets
// its turn only if that one fails. Adding the same loader twice gives two entries with a reference
// each.
void CNullDriver::addImageLoader(IImageLoader* loader)
{
    if (!loader)
        return;
    // The list takes its own reference, so the caller keeps the one it had and still has to
    // release it.
    loader->addReference();
    ImageLoaders.append(loader);
}

u32 CNullDriver::imageLoaderCount() const
{
    return ImageLoaders.size();
}

IImageLoader* CNullDriver::imageLoaderAt(u32 index) const
{
    // An index past the end, or any index into an empty list, gives null. No reference is added
    // for the caller.
    return index < ImageLoaders.size() ? ImageLoaders[index] : nullptr;
}

void CNullDriver::addImageWriter(IImageWriter* writer)
{
    if (!writer)
        return;
    // As with loaders, the caller's own reference is left untouched.
    writer->addReference();
    ImageWriters.append(writer);
}

// Returns the first image a loader produces, or null when both passes fail. The file stays with
// the caller, and its read position afterwards is wherever the last attempt left it.
IImage* CNullDriver::loadImage(io::IReadFile* file)
{
    if (!file)
        return nullptr;

    // By name first, then by content: a file whose extension lies still loads.
    for (u32 i = 0; i < ImageLoaders.size(); ++i) {
        if (!ImageLoaders[i]->isLoadableExtension(file->fileName()))
            continue;
        // An earlier loader may have read part of the file before it gave up, so each attempt
        // starts again from the beginning.
        file->seek(0);
        if (IImage* image = ImageLoaders[i]->loadImage(file))
            return image;
    }
    // This pass asks every loader, including those that already failed in the first one.
    for (u32 i = 0; i < ImageLoaders.size(); ++i) {
        file->seek(0);
        if (!ImageLoaders[i]->isLoadableContent(file))
            continue;
        // The content test may have read from the file and moved the position; without this second
        // seek the loader could start in the middle.
        file->seek(0);
        if (IImage* image = ImageLoaders[i]->loadImage(file))
            return image;
    }
    return nullptr;
}

IImage* CNullDriver::loadImage(const char* fileName)
{
    io::IReadFile* file = (FileSystem && fileName) ? FileSystem->createReadFile(fileName) : nullptr;
    if (!file) {
        // A null name is logged as an empty string. This warning covers a file that cannot be
        // opened; one that opens but fits no loader gives null without a message.
        os::logMessageWithHint("Could not open file of image", fileName ? fileName : "", ELL_WARNING);
        return nullptr;
    }
    IImage* image = loadImage(file);
    file->releaseReference();
    return image;
}

bool CNullDriver::saveImage(IImage* image, io::IWriteFile* file, u32 parameter)
{
    if (!file || !image)
        return false;
    // The extension is tested first, so a writer that does not handle it never touches the file.
    // If a matching writer fails, the search goes on with the next.
    for (u32 i = 0; i < ImageWriters.size(); ++i)
        if (ImageWriters[i]->isWritableExtension(file->fileName()) && ImageWriters[i]->writeImage(file, image, parameter))
            return true;
    return false;
}

bool CNullDriver::saveImage(IImage* image, const char* fileName, u32 parameter)
{
    if (!image || !fileName || !FileSystem)
        return false;
    for (u32 i = 0; i < ImageWriters.size(); ++i) {
        if (!ImageWriters[i]->isWritableExtension(fileName))
            continue;
        // Opened inside the loop, after the extension test, so that each matching writer starts
        // with a newly opened file.
        io::IWriteFile* file = FileSystem->createWriteFile(fileName, false);
        if (!file)
            continue;
        const bool written = ImageWriters[i]->writeImage(file, image, parameter);
        // Released before the result is looked at, so a failed attempt gives up its file before
        // the next writer opens the same name.
        file->releaseReference();
        if (written)
            return true;
    }
    return false;
}

} // namespace ulx::video
