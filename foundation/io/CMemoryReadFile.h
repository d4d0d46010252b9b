#pragma once
// A read file over a block of memory.

#include "foundation/core/ulxString.h"
#include "foundation/io/IReadFile.h"

namespace ulx {
namespace io {

class CMemoryReadFile : public IReadFile
{
public:
    // With `deleteWhenDropped` the block, allocated as new u8[], is owned.
    CMemoryReadFile(const void* memory, s32 length, const char* fileName, bool deleteWhenDropped);
    ~CMemoryReadFile() override;

    s32 read(void* buffer, s32 sizeToRead) override;
    bool seek(s32 finalPos, bool relativeMovement = false) override;
    s32 size() const override;
    s32 position() const override;
    const char* fileName() const override;

private:
    const void* buffer;
    s32 length;
    s32 pos = 0;
    core::stringc name;
    bool deleteMemoryWhenDropped;
};

} // namespace io
} // namespace ulx
