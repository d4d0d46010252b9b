#pragma once
// A disk file written through the C runtime's buffered streams.

#include "foundation/core/ulxString.h"
#include "foundation/io/IWriteFile.h"

#include <cstdio>

namespace ulx {
namespace io {

class CWriteFile : public IWriteFile
{
public:
    // "wb", or with `update` "r+b" (the file must exist and is overwritten
    // from offset 0 on).
    CWriteFile(const char* fileName, bool update);
    CWriteFile(const wchar* fileName, bool update);
    ~CWriteFile() override;

    s32 write(const void* buffer, s32 sizeToWrite) override;
    bool seek(s32 finalPos, bool relativeMovement = false) override;
    s32 position() const override;
    const char* fileName() const override;

    bool isOpen() const { return file != nullptr; }
    const core::stringw& wideFileName() const { return wideName; }

private:
    void openFile(bool update);

    core::stringc narrowName;
    core::stringw wideName;
    std::FILE* file = nullptr;
    s32 fileSize = 0;
};

} // namespace io
} // namespace ulx
