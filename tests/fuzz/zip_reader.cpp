// Opens an archive from memory as a zip and reads every entry it lists.
#include "foundation/io/CZipReader.h"
#include "foundation/io/IReadFile.h"

#include <cstddef>
#include <cstdint>

using namespace ulx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    io::IReadFile* file = io::makeMemoryReadFile(data, static_cast<s32>(size), "fuzz.zip", false);
    io::CZipReader* zip = new io::CZipReader(file, true, size % 2 == 0);
    file->releaseReference();
    u8 buffer[4096];
    for (u32 i = 0; i < zip->entryCount(); ++i) {
        const core::stringc name = zip->entry(i).lookupName;
        io::IReadFile* entry = zip->openFile(name.c_str());
        if (!entry)
            continue;
        while (entry->read(buffer, sizeof(buffer)) > 0) {
        }
        entry->seek(0);
        entry->seek(entry->size() / 2, true);
        entry->read(buffer, 16);
        entry->releaseReference();
    }
    zip->releaseReference();
    return 0;
}
