#pragma once
// A folder on disk used as an archive: names are looked up under it as they
// are asked for.

#include "foundation/core/ulxString.h"
#include "foundation/io/CZipReader.h"

namespace ulx {
namespace io {

class IFileSystem;

class CUnZipReader : public CZipReader
{
public:
    // The flags are kept but names are used as asked.
    CUnZipReader(IFileSystem* fileSystem, const char* folderName, bool ignoreCase, bool ignorePaths);

    IReadFile* openFile(const char* fileName) override;

    // 1 when the file opens, else -1.
    s32 findFile(const char* fileName);

    const core::stringc& baseFolder() const { return basePath; }

private:
    core::stringc basePath;
};

} // namespace io
} // namespace ulx
