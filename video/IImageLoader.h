#pragma once
// Turns image files of one format into images. The driver asks its loaders
// by file name first and by content second, seeking the file to 0 before
// every test and every load.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxTypes.h"

namespace ulx {
namespace io {
class IReadFile;
}
namespace video {

class IImage;

class IImageLoader : public virtual IReferenceCounted
{
public:
    // Whether the file name (8-bit text, UTF-8) looks like this format.
    virtual bool isLoadableExtension(const char* fileName) const = 0;

    // Whether the bytes from the file's current position look like this
    // format; the position is left wherever the test stopped.
    virtual bool isLoadableContent(io::IReadFile* file) const = 0;

    // A new image with one reference for the caller, or null (logged) when
    // the file is not a usable image of this format.
    virtual IImage* loadImage(io::IReadFile* file) const = 0;
};

} // namespace video
} // namespace ulx
