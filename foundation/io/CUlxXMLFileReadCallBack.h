#pragma once
// The XML reader's input over a read file.

#include "foundation/io/IFileReadCallBack.h"
#include "foundation/io/IReadFile.h"

namespace ulx::io {

class CUlxXMLFileReadCallBack : public IFileReadCallBack
{
public:
    // Holds one reference to the file until destroyed.
    explicit CUlxXMLFileReadCallBack(IReadFile* file) : File(file) { File->addReference(); }
    ~CUlxXMLFileReadCallBack() override { File->releaseReference(); }

    s32 read(void* buffer, s32 sizeToRead) override { return File->read(buffer, sizeToRead); }
    s32 size() override { return File->size(); }

private:
    IReadFile* File;
};

} // namespace ulx::io
