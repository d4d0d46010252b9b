#pragma once
// Stores images in files of one format. The driver asks its writers in
// registration order; the first whose extension test accepts the name and
// whose write succeeds ends the save.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxTypes.h"

namespace ulx {
namespace io {
class IWriteFile;
}
namespace video {

class IImage;

class IImageWriter : public virtual IReferenceCounted
{
public:
    // Whether the file name (8-bit text, UTF-8) names a file of this
    // writer's format; the test is case-sensitive.
    virtual bool isWritableExtension(const char* fileName) const = 0;

    // True only when the whole image reached the file. A file already
    // partly written is left as it is. The parameter is the JPEG quality
    // (0: 75); the other writers ignore it.
    virtual bool writeImage(io::IWriteFile* file, IImage* image, u32 parameter) const = 0;
};

} // namespace video
} // namespace ulx
