#pragma once
// A window of fixed size onto another read file.
//
// The window has no position of its own: it reads and seeks the underlying
// file, so windows onto one file share its position and callers seek before
// each read. Nothing before the window start or past its end is exposed.

#include "foundation/core/ulxString.h"
#include "foundation/io/IReadFile.h"

namespace ulx {
namespace io {

class CLimitReadFile : public IReadFile
{
public:
    // The window starts where `underlying` stands now; it keeps a reference.
    CLimitReadFile(IReadFile* underlying, s32 windowSize, const char* name);
    ~CLimitReadFile() override;

    s32 read(void* buffer, s32 sizeToRead) override;
    bool seek(s32 finalPos, bool relativeMovement = false) override;
    s32 size() const override;
    s32 position() const override;
    const char* fileName() const override;

private:
    core::stringc name;
    s32 windowSize;
    s32 windowStart;
    s32 windowEnd;
    IReadFile* file;
};

} // namespace io
} // namespace ulx
