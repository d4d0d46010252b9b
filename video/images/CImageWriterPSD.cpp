/*
 * Claims names containing ".psd" but produces no output: writeImage logs a warning and returns
 * false without looking at its arguments, so null pointers make no difference.
 */
#include "video/images/CImageWriterPSD.h"

#include "foundation/os/ulxOs.h"
#include "video/images/ImageFileFields.h"

namespace ulx::video {

bool CImageWriterPSD::isWritableExtension(const char* fileName) const
{
    return imagefile::nameContains(fileName, ".psd");
}

bool CImageWriterPSD::writeImage(io::IWriteFile*, IImage*, u32) const
{
    os::logMessage("PSD writer not yet implemented. Image not written.", ELL_WARNING);
    return false;
}

IImageWriter* createImageWriterPSD() { return new CImageWriterPSD(); }

} // namespace ulx::video
