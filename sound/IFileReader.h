#pragma once
// A readable file of the sound library: a disk file, a memory block or
// whatever a file factory supplies. Used on the thread that opened it.

#include "sound/IRefCounted.h"

namespace sonavert {

class IFileReader : public virtual IRefCounted
{
public:
    // Bytes copied into buffer, at most byteCount; 0 at the end or on failure.
    virtual int read(void* buffer, int byteCount) = 0;

    // To position from the start, or by it from the current position when
    // relative; false when the target is refused.
    virtual bool seek(int position, bool relative) = 0;

    virtual int getSize() = 0;
    virtual int getPosition() = 0;

    // The name the reader was opened under; owned by the reader.
    virtual const char* getFileName() = 0;
};

} // namespace sonavert
