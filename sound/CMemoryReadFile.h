#pragma once
// A reader over a memory block. Reads and seeks stay inside the block.

#include "sound/IFileReader.h"
#include "sound/svString.h"

namespace sv_internal::io {

class CMemoryReadFile : public sonavert::IFileReader
{
public:
    // With ownsBlock set the block, allocated with new unsigned char[], is
    // deleted with the reader; otherwise it must outlive the reader. A
    // negative size counts as 0.
    CMemoryReadFile(const void* block, int size, const char* fileName, bool ownsBlock);
    ~CMemoryReadFile() override;

    int read(void* buffer, int byteCount) override;
    // Targets before the start or beyond the end are refused; the end
    // itself is a valid position.
    bool seek(int position, bool relative) override;
    int getSize() override;
    int getPosition() override;
    const char* getFileName() override;

private:
    sonavert::stringc name;
    const unsigned char* block;
    int size;
    int position = 0;
    bool ownsBlock;
};

} // namespace sv_internal::io
