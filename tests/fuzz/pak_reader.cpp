// Opens an archive from memory as a pak and reads every entry it lists.
#include "foundation/io/CPakReader.h"
#include "foundation/io/IReadFile.h"

#include <cstddef>
#include <cstdint>

using namespace ulx;

// Drives a CPakReader over the input held in memory, looking entries up by their listed names and
// draining each one that opens. The parity of the input size picks the reader's second argument.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    io::IReadFile* file = io::makeMemoryReadFile(data, static_cast<s32>(size), "fuzz.pak", false);
    io::CPakReader* pak = new io::CPakReader(file, size % 2 == 0, true);
    file->releaseReference();
    u8 buffer[4096];
    for (u32 i = 0; i < pak->entryCount(); ++i) {
        const core::stringc name = pak->entry(i).lookupName;
        io::IReadFile* entry = pak->openFile(name.c_str());
        if (!entry)
            continue;
        while (entry->read(buffer, sizeof(buffer)) > 0) {
        }
        // In a 10-byte entry these seeks aim at -1, 10 and 7, so the last read asks for 16 bytes
        // where three remain.
        entry->seek(-1);
        entry->seek(entry->size());
        entry->seek(-3, true);
        entry->read(buffer, 16);
        entry->releaseReference();
    }
    pak->releaseReference();
    return 0;
}
