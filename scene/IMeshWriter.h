/*
 * Packs four characters into one integer at compile time to form writer ids, and declares the
 * interface that writes a mesh to a file.
 */
#pragma once
// Writes a mesh in one file format.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxTypes.h"

namespace ulx::io {
class IWriteFile;
}

namespace ulx::scene {

class IMesh;

// Writer ids: four characters, the first in the lowest byte.
constexpr s32 makeMeshWriterId(const char a, const char b, const char c, const char d)
{
    // The cast to u8 keeps a negative char from sign-extending over the other bytes, and shifting
    // as u32 avoids signed overflow in the top byte. For example 's', 't', 'l', 0 gives
    // 0x006C7473.
    return static_cast<s32>(static_cast<u32>(static_cast<u8>(a)) | (static_cast<u32>(static_cast<u8>(b)) << 8) |
                            (static_cast<u32>(static_cast<u8>(c)) << 16) |
                            (static_cast<u32>(static_cast<u8>(d)) << 24));
}

inline constexpr s32 EMWT_OBJ = makeMeshWriterId('o', 'b', 'j', 0);
inline constexpr s32 EMWT_STL = makeMeshWriterId('s', 't', 'l', 0);
inline constexpr s32 EMWT_COLLADA = makeMeshWriterId('c', 'o', 'l', 'l');
inline constexpr s32 EMWT_ULX_MESH = makeMeshWriterId('u', 'l', 'x', 'm');

class IMeshWriter : public virtual IReferenceCounted
{
public:
    virtual s32 type() const = 0;
    virtual bool writeMesh(io::IWriteFile* file, IMesh* mesh, s32 flags) = 0;
};

} // namespace ulx::scene
