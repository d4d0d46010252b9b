/*
 * Opens the full path through the base class, yet reports the name the caller asked for.
 */
#include "foundation/io/CUnzipReadFile.h"

namespace ulx {
namespace io {

CUnzipReadFile::CUnzipReadFile(const char* fullName, const char* asked) : CReadFile(fullName), askedName(asked)
{
}

const char* CUnzipReadFile::fileName() const
{
    return askedName.c_str();
}

} // namespace io
} // namespace ulx
