#pragma once
// A disk file read through the C runtime's buffered streams.

#include "foundation/core/ulxString.h"
#include "foundation/io/IReadFile.h"

#include <cstdio>

namespace ulx {
namespace io {

class CReadFile : public IReadFile
{
public:
    // The narrow name is UTF-8; the wide name is derived from it.
    explicit CReadFile(const char* fileName);
    // The narrow name keeps the low byte of each unit.
    explicit CReadFile(const wchar* fileName);
    ~CReadFile() override;

    s32 read(void* buffer, s32 sizeToRead) override;
    bool seek(s32 finalPos, bool relativeMovement = false) override;
    s32 size() const override;
    s32 position() const override;
    const char* fileName() const override;

    bool isOpen() const { return file != nullptr; }
    const core::stringw& wideFileName() const { return wideName; }

private:
    void openFile();

    std::FILE* file = nullptr;
    s32 fileSize = 0;
    core::stringc narrowName;
    core::stringw wideName;
};

} // namespace io
} // namespace ulx
