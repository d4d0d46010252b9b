/*
 * Reads disk files through the C runtime under UTF-8 names. openReadFile builds a reader whose
 * constructor converts the name and opens the file, then hands it out only if that worked. A
 * reader without a file answers reads with 0.
 */
#include "sound/CReadFile.h"

#include "foundation/io/ulxStdioFile.h"
#include "foundation/os/ulxOs.h"

#include <cstring>

namespace sv_internal::io {

bool utf8NameToUtf16(const char* fileName, std::vector<char16_t>& wide)
{
    if (!fileName || !fileName[0])
        return false;
    const size_t length = std::strlen(fileName);
    // One UTF-16 unit per byte at most, and the terminator.
    wide.assign(length + 1, 0);
    const char* source = fileName;
    char16_t* target = wide.data();
    ulx::os::utf8ToUtf16(&source, fileName + length, &target, wide.data() + length, ulx::os::ECF_LENIENT);
    *target = 0;
    // The converter moves source forward as it goes, so stopping short of the end means part of
    // the name was not converted.
    return source == fileName + length;
}

CReadFile::CReadFile(const char* fileName) : name(fileName)
{
    std::vector<char16_t> wide;
    if (!utf8NameToUtf16(fileName, wide))
        return;
    // Sizes are ints: a file of 2 GiB or more is not opened.
    ulx::s32 measured = 0;
    // The size is measured once here; getSize does not follow a file that grows later.
    file = ulx::io::openMeasuredFile(wide.data(), "rb", measured);
    if (file)
        size = measured;
}

CReadFile::~CReadFile()
{
    if (file)
        std::fclose(file);
}

int CReadFile::read(void* buffer, int byteCount)
{
    if (!file || !buffer || byteCount <= 0)
        return 0;
    // An item size of 1 makes fread count bytes, so a short read at the end reports what arrived.
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(byteCount), file));
}

bool CReadFile::seek(int position, bool relative)
{
    return ulx::io::seekStream(file, position, relative);
}

int CReadFile::getSize()
{
    return size;
}

int CReadFile::getPosition()
{
    return ulx::io::streamPosition(file);
}

const char* CReadFile::getFileName()
{
    return name.c_str();
}

sonavert::IFileReader* openReadFile(const char* fileName)
{
    auto* reader = new CReadFile(fileName);
    if (reader->isOpen())
        return reader;
    // The constructor cannot return a failure, so the unopened reader is released here.
    reader->drop();
    return nullptr;
}

} // namespace sv_internal::io
