#pragma once
// Reading scene stream bytes in the player tests.

#include "foundation/io/IReadFile.h"
#include "player/CKestoDeserializer.h"

#include <cstring>
#include <vector>

namespace ulx::test {

// A memory file over a copy of the bytes, which it owns.
inline io::IReadFile* fileOver(const std::vector<u8>& bytes, const char* name = "archive")
{
    u8* copy = new u8[bytes.size() + 1];
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    return io::makeMemoryReadFile(copy, static_cast<s32>(bytes.size()), name, true);
}

// A reader over the bytes, released with the holder.
struct KestoReader
{
    explicit KestoReader(const std::vector<u8>& bytes, const char* name = "archive")
        : KestoReader(bytes, nullptr, name)
    {
    }
    KestoReader(const std::vector<u8>& bytes, OstriluxDevice* device, const char* name = "archive")
    {
        io::IReadFile* file = fileOver(bytes, name);
        reader = new CKestoDeserializer(file, device, nullptr);
        file->releaseReference();
    }
    ~KestoReader() { reader->releaseReference(); }
    KestoReader(const KestoReader&) = delete;
    KestoReader& operator=(const KestoReader&) = delete;
    CKestoDeserializer* operator->() const { return reader; }
    CKestoDeserializer* reader;
};

} // namespace ulx::test
