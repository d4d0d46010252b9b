#pragma once
// A disk file opened through a folder archive: it answers to the name it was
// asked for, while its wide name is the full path.

#include "foundation/io/CReadFile.h"

namespace ulx {
namespace io {

class CUnzipReadFile : public CReadFile
{
public:
    CUnzipReadFile(const char* fullName, const char* askedName);

    const char* fileName() const override;

private:
    core::stringc askedName;
};

} // namespace io
} // namespace ulx
