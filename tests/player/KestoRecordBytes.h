#pragma once
// Scene stream bytes written by hand, apart from the serializer, so that
// fixtures show the stored layout itself; and the skinned mesh record that
// the record and document tests share.

#include "foundation/core/ulxTypes.h"
#include "video/S3DVertex.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace ulx::test {

// Little-endian values appended one after another.
struct KestoBytes
{
    std::vector<u8> b;
    KestoBytes& u8s(std::initializer_list<u8> v)
    {
        b.insert(b.end(), v);
        return *this;
    }
    KestoBytes& u16v(u16 v) { return u8s({static_cast<u8>(v), static_cast<u8>(v >> 8)}); }
    KestoBytes& i32(s32 v)
    {
        const u32 u = static_cast<u32>(v);
        return u8s({static_cast<u8>(u), static_cast<u8>(u >> 8), static_cast<u8>(u >> 16), static_cast<u8>(u >> 24)});
    }
    KestoBytes& f32v(f32 v)
    {
        u32 u;
        std::memcpy(&u, &v, 4);
        return i32(static_cast<s32>(u));
    }
    KestoBytes& floats(std::initializer_list<f32> v)
    {
        for (f32 f : v)
            f32v(f);
        return *this;
    }
    KestoBytes& str(const char* s)
    {
        i32(static_cast<s32>(std::strlen(s)));
        b.insert(b.end(), s, s + std::strlen(s));
        return *this;
    }
    KestoBytes& chunk(u16 tag, const KestoBytes& content)
    {
        u16v(tag).i32(static_cast<s32>(content.b.size()));
        b.insert(b.end(), content.b.begin(), content.b.end());
        return *this;
    }
    KestoBytes& append(const KestoBytes& other)
    {
        b.insert(b.end(), other.b.begin(), other.b.end());
        return *this;
    }
    KestoBytes& raw(const void* data, size_t size)
    {
        const u8* p = static_cast<const u8*>(data);
        b.insert(b.end(), p, p + size);
        return *this;
    }
    s32 size() const { return static_cast<s32>(b.size()); }
};

inline KestoBytes identityMatrixBytes()
{
    KestoBytes m;
    for (int i = 0; i < 16; ++i)
        m.f32v(i % 5 == 0 ? 1.0f : 0.0f);
    return m;
}

// The i-th vertex of the record fixtures.
inline video::S3DVertex kestoStandardVertex(int i)
{
    return video::S3DVertex(f32(i), f32(i) + 0.5f, -f32(i), 0, 1, 0, video::SColor(0xff000000u + u32(i)), 0.25f * f32(i),
                            1);
}

// A skinned mesh record (the data of an embedded mesh file): speed 30, box
// (-5, -5, -5) to (5, 5, 5), one buffer of three standard vertices, the
// joints "root" (keys, two weights), "arm" (child of root), "self" and
// "ahead" (parent indices that give no parent), the ranges "walk" (0 to 10,
// speed 2.5) and "idle" (11 to 20), and a chunk of an unknown tag.
inline KestoBytes skinnedMeshRecordBytes()
{
    KestoBytes vertexBytes;
    for (int i = 0; i < 3; ++i) {
        const video::S3DVertex v = kestoStandardVertex(i);
        vertexBytes.raw(&v, sizeof v);
    }
    KestoBytes buffer;
    buffer.floats({0, 0, -2, 2, 2, 0}).chunk(16, KestoBytes().u16v(0).u16v(1).u16v(2)).chunk(17, vertexBytes);

    KestoBytes root;
    root.str("root").append(identityMatrixBytes()).append(identityMatrixBytes()).i32(-1);
    root.i32(1).i32(0);                                  // attached buffers
    root.i32(2).floats({0, 1, 2, 3}).floats({10, 4, 5, 6}); // position keys
    root.i32(1).floats({0, 2, 2, 2});                    // scale keys
    root.i32(1).floats({5, 1, 0, 0, 0});                 // rotation key: W first
    root.i32(2);                                         // weights
    root.u16v(0).i32(1).f32v(0.75f);
    root.u16v(0).i32(2).f32v(0.25f);

    // The arm shares both vertices, so each vertex's weights add up to one
    // and finishing the mesh keeps them as stored.
    KestoBytes arm;
    arm.str("arm").append(identityMatrixBytes()).append(identityMatrixBytes()).i32(0);
    arm.i32(0).i32(0).i32(0).i32(0).i32(2);
    arm.u16v(0).i32(1).f32v(0.25f);
    arm.u16v(0).i32(2).f32v(0.75f);

    // Its own position as parent: no parent.
    KestoBytes self;
    self.str("self").append(identityMatrixBytes()).append(identityMatrixBytes()).i32(2);
    self.i32(0).i32(0).i32(0).i32(0).i32(0);

    // A parent index beyond the joints read so far: no parent.
    KestoBytes ahead;
    ahead.str("ahead").append(identityMatrixBytes()).append(identityMatrixBytes()).i32(9);
    ahead.i32(0).i32(0).i32(0).i32(0).i32(0);

    KestoBytes record;
    record.i32(1).f32v(30).floats({-5, -5, -5, 5, 5, 5});
    record.chunk(15, buffer).chunk(33, root).chunk(33, arm).chunk(33, self).chunk(33, ahead);
    record.chunk(34, KestoBytes().str("walk").floats({0, 10, 2.5f}));
    record.chunk(34, KestoBytes().str("idle").floats({11, 20, 0}));
    record.chunk(77, KestoBytes().i32(1));
    return record;
}

} // namespace ulx::test
