#pragma once
// A write file that keeps every byte in memory, for tests, fuzz targets and
// benchmarks that look at what a writer produced.

#include "foundation/io/IWriteFile.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ulx::test {

// Keeps every byte written; seeks move the write position (a gap left by a
// seek past the end reads as zeros).
class InMemoryWriteFile : public io::IWriteFile
{
public:
    explicit InMemoryWriteFile(std::string name = "memory.bin") : name(std::move(name)) {}

    s32 write(const void* buffer, s32 sizeToWrite) override
    {
        if (!buffer || sizeToWrite < 1)
            return 0;
        const size_t end = static_cast<size_t>(at) + static_cast<size_t>(sizeToWrite);
        if (bytes.size() < end)
            bytes.resize(end);
        std::memcpy(bytes.data() + at, buffer, static_cast<size_t>(sizeToWrite));
        at += sizeToWrite;
        ++writes;
        return sizeToWrite;
    }
    bool seek(s32 finalPos, bool relativeMovement = false) override
    {
        const int64_t to = relativeMovement ? int64_t(at) + finalPos : finalPos;
        if (to < 0)
            return false;
        at = static_cast<s32>(to);
        return true;
    }
    s32 position() const override { return at; }
    const char* fileName() const override { return name.c_str(); }

    // The bytes as a text, for writers of text formats.
    std::string text() const { return std::string(bytes.begin(), bytes.end()); }

    // Empty again, writing from the start.
    void clear()
    {
        bytes.clear();
        at = 0;
    }

    std::vector<u8> bytes;
    int writes = 0;

private:
    std::string name;
    s32 at = 0;
};

} // namespace ulx::test
