#pragma once
// A write file that takes a fixed number of bytes and then refuses: the
// write that reaches the limit stores only what still fits and answers that
// shorter count, later writes answer 0. Shows whether a writer notices a full
// disk at its first, a middle or its last byte.

#include "tests/support/InMemoryWriteFile.h"

namespace ulx::test {

class LimitedWriteFile final : public InMemoryWriteFile
{
public:
    explicit LimitedWriteFile(size_t limit, std::string name = "limited.bin")
        : InMemoryWriteFile(std::move(name)), limit(limit)
    {
    }

    s32 write(const void* buffer, s32 sizeToWrite) override
    {
        if (!buffer || sizeToWrite < 1)
            return 0;
        const size_t at = static_cast<size_t>(position());
        const size_t room = at < limit ? limit - at : 0;
        const s32 taken = static_cast<size_t>(sizeToWrite) < room ? sizeToWrite : static_cast<s32>(room);
        if (taken < sizeToWrite)
            ++refused;
        return taken > 0 ? InMemoryWriteFile::write(buffer, taken) : 0;
    }

    // Writes that were cut short or refused.
    int refused = 0;

private:
    size_t limit;
};

} // namespace ulx::test
