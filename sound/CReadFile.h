#pragma once
// A disk file read through the C runtime. Names are UTF-8 as documents
// write them for Windows: '\' separates folders and letter case does not
// matter.

#include "sound/IFileReader.h"
#include "sound/svString.h"

#include <cstdio>
#include <vector>

namespace sv_internal::io {

class CReadFile : public sonavert::IFileReader
{
public:
    // Opens the file unless the name is empty.
    explicit CReadFile(const char* fileName);
    ~CReadFile() override;

    bool isOpen() const { return file != nullptr; }

    int read(void* buffer, int byteCount) override;
    bool seek(int position, bool relative) override;
    int getSize() override;
    int getPosition() override;
    const char* getFileName() override;

private:
    sonavert::stringc name;
    std::FILE* file = nullptr;
    int size = 0;
};

// A new reader for the disk file, or null when it did not open.
sonavert::IFileReader* openReadFile(const char* fileName);

// The UTF-16 form of a UTF-8 name, terminated; false when the name is empty
// or not valid UTF-8 throughout (its valid prefix would name another file).
bool utf8NameToUtf16(const char* fileName, std::vector<char16_t>& wide);

} // namespace sv_internal::io
