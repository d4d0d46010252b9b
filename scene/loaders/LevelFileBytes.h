#pragma once
// The whole of a binary level file in memory and a cursor over it, for the
// OCT, LMTS and MY3D loaders: every count is weighed against the bytes
// that are really there before anything is sized from it.

#include "foundation/core/ulxTypes.h"
#include "foundation/io/IReadFile.h"
#include "scene/loaders/MeshFileInput.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ulx::scene::levelfile {

// The bytes the file gives, read in chunks so that memory follows what is
// there rather than what size() promises.
inline std::vector<u8> readAll(io::IReadFile* file)
{
    std::vector<u8> bytes;
    const s32 claimed = file->size() - file->position();
    bytes.reserve(static_cast<size_t>(std::clamp(claimed, 0, 1 << 20)));
    u8 chunk[65536];
    for (;;) {
        const s32 got = file->read(chunk, sizeof(chunk));
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < static_cast<s32>(sizeof(chunk)))
            break;
    }
    return bytes;
}

class Cursor
{
public:
    Cursor(const u8* data, size_t size) : Data(data), Size(size) {}
    explicit Cursor(const std::vector<u8>& bytes) : Data(bytes.data()), Size(bytes.size()) {}

    size_t left() const { return Size - At; }
    size_t position() const { return At; }
    // Set once a read ran past the end; such reads give zeros.
    bool failed() const { return Failed; }

    // True when `count` records of `recordSize` bytes are still there.
    bool fits(u64 count, u64 recordSize) const { return recordSize == 0 || count <= left() / recordSize; }

    // The next n bytes, or null (and nothing consumed) when fewer are left.
    const u8* take(size_t n)
    {
        if (n > left()) {
            Failed = true;
            return nullptr;
        }
        const u8* p = Data + At;
        At += n;
        return p;
    }
    bool skip(u64 n)
    {
        if (n > left()) {
            At = Size;
            Failed = true;
            return false;
        }
        At += static_cast<size_t>(n);
        return true;
    }
    u16 u16le()
    {
        const u8* p = take(2);
        return p ? meshfile::le16(p) : 0;
    }
    u32 u32le()
    {
        const u8* p = take(4);
        return p ? meshfile::le32(p) : 0;
    }
    s32 s32le() { return static_cast<s32>(u32le()); }
    f32 f32le()
    {
        const u8* p = take(4);
        return p ? meshfile::lef32(p) : 0.0f;
    }

private:
    const u8* Data;
    size_t Size;
    size_t At = 0;
    bool Failed = false;
};

} // namespace ulx::scene::levelfile
