#pragma once
// One named value of a fixed kind, as held by an attribute bag.
//
// Every kind converts its value to each exchanged type (the to-operations)
// and takes each of them (the assign-operations); what a kind does not
// accept it ignores, and what it cannot give it answers with the defaults
// below. The name is set once and never changes.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/aabbox3d.h"
#include "foundation/core/line2d.h"
#include "foundation/core/line3d.h"
#include "foundation/core/plane3d.h"
#include "foundation/core/position2d.h"
#include "foundation/core/quaternion.h"
#include "foundation/core/rect.h"
#include "foundation/core/size2d.h"
#include "foundation/core/triangle3d.h"
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "foundation/core/vector2d.h"
#include "foundation/core/vector3d.h"
#include "video/SColor.h"

namespace ulx::video {
class ITexture;
}

namespace ulx::io {

// Kind ids; they are stable and appear in stored documents.
enum EAttributeKind : s32 {
    EAK_INT = 0,
    EAK_FLOAT = 1,
    EAK_STRING = 2,
    EAK_BOOL = 3,
    EAK_ENUM = 4,
    EAK_COLOR = 5,
    EAK_COLORF = 6,
    EAK_VECTOR3D = 7,
    EAK_POSITION2D = 8,
    // 9 is not used.
    EAK_RECT = 10,
    EAK_MATRIX = 11,
    EAK_QUATERNION = 12,
    EAK_BOX3D = 13,
    EAK_PLANE = 14,
    EAK_TRIANGLE3D = 15,
    EAK_LINE2D = 16,
    EAK_LINE3D = 17,
    EAK_STRINGWARRAY = 18,
    EAK_FLOATLIST = 19,
    EAK_INTLIST = 20,
    EAK_BINARY = 21,
    EAK_TEXTURE = 22,
    EAK_USER_POINTER = 23,
    EAK_REFCOUNTED_POINTER = 24,
    // 25 is not used.
    EAK_UNKNOWN = 26  // no attribute
};

// The integer forms of the 2D and 3D lines.
struct SIntLine2d
{
    core::vector2di Start;
    core::vector2di End;
};

struct SIntLine3d
{
    core::vector3di Start;
    core::vector3di End;
};

using StringArray = core::array<core::stringw>;

class IAttribute : public virtual IReferenceCounted
{
public:
    explicit IAttribute(const char* name) : Name(name) {}

    const core::stringc& name() const { return Name; }

    virtual s32 toInt() const { return 0; }
    virtual f32 toFloat() const { return 0.0f; }
    virtual video::SColorf toColorf() const { return video::SColorf(1.0f, 1.0f, 1.0f, 1.0f); }
    virtual video::SColor toColor() const { return video::SColor(0xffffffffu); }
    // The wide text with every unit cut to its low byte.
    virtual core::stringc toString() const
    {
        core::stringc result;
        result.assignWideText(toWideString().c_str());
        return result;
    }
    virtual core::stringw toWideString() const { return core::stringw(); }
    virtual StringArray toStringArray() const { return StringArray(); }
    virtual bool toBool() const { return false; }
    virtual void toBinary(void* buffer, s32 maxBytes) const
    {
        (void)buffer;
        (void)maxBytes;
    }
    virtual core::vector3df toVector3d() const { return core::vector3df(0.0f, 0.0f, 0.0f); }
    virtual core::position2di toPosition2d() const { return core::position2di(0, 0); }
    virtual core::recti toRect() const { return core::recti(0, 0, 0, 0); }
    virtual core::quaternion toQuaternion() const { return core::quaternion(0.0f, 0.0f, 0.0f, 1.0f); }
    virtual core::matrix4 toMatrix() const { return core::matrix4(); }
    virtual core::triangle3df toTriangle() const { return core::triangle3df(); }
    virtual core::vector2df toVector2d() const { return core::vector2df(0.0f, 0.0f); }
    virtual core::vector2di toIntVector2d() const { return core::vector2di(0, 0); }
    virtual core::line2d toLine2d() const { return core::line2d(0.0f, 0.0f, 1.0f, 1.0f); }
    virtual SIntLine2d toIntLine2d() const { return SIntLine2d{{0, 0}, {1, 1}}; }
    virtual core::line3d toLine3d() const { return core::line3d(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f); }
    virtual SIntLine3d toIntLine3d() const { return SIntLine3d{{0, 0, 0}, {1, 1, 1}}; }
    virtual core::size2di toIntPair() const { return core::size2di(0, 0); }
    virtual core::aabbox3df toBox3d() const { return core::aabbox3df(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f); }
    // Normal (0, 1, 0) through the origin: the distance is -0.0, the
    // negated dot product of the origin with the normal.
    virtual core::plane3df toPlane() const { return core::plane3df(core::vector3df(0.0f, 1.0f, 0.0f), -0.0f); }
    virtual video::ITexture* toTexture() const { return nullptr; }
    // Valid until the attribute changes.
    virtual const char* toEnumText() const { return nullptr; }
    virtual void* toUserPointer() const { return nullptr; }
    virtual IReferenceCounted* toRefCountedPointer() const { return nullptr; }

    virtual void assignInt(s32 value) { (void)value; }
    virtual void assignFloat(f32 value) { (void)value; }
    // Cuts every unit to its low byte; null counts as the empty text.
    virtual void assignWideString(const wchar* text)
    {
        core::stringc narrow;
        if (text)
            narrow.assignWideText(text);
        assignString(narrow.c_str());
    }
    virtual void assignString(const char* text) { (void)text; }
    virtual void assignStringArray(StringArray value) { (void)value; }
    virtual void assignColor(video::SColor value) { (void)value; }
    virtual void assignColorf(video::SColorf value) { (void)value; }
    virtual void assignBool(bool value) { (void)value; }
    virtual void assignBinary(const void* data, s32 byteCount)
    {
        (void)data;
        (void)byteCount;
    }
    virtual void assignVector3d(const core::vector3df& value) { (void)value; }
    virtual void assignPosition2d(const core::position2di& value) { (void)value; }
    virtual void assignRect(const core::recti& value) { (void)value; }
    virtual void assignQuaternion(const core::quaternion& value) { (void)value; }
    virtual void assignMatrix(const core::matrix4& value) { (void)value; }
    virtual void assignTriangle(const core::triangle3df& value) { (void)value; }
    virtual void assignIntVector2d(const core::vector2di& value) { (void)value; }
    virtual void assignVector2d(const core::vector2df& value) { (void)value; }
    virtual void assignIntLine2d(const SIntLine2d& value) { (void)value; }
    virtual void assignLine2d(const core::line2d& value) { (void)value; }
    virtual void assignIntLine3d(const SIntLine3d& value) { (void)value; }
    virtual void assignLine3d(const core::line3d& value) { (void)value; }
    virtual void assignIntPair(const core::size2di& value) { (void)value; }
    virtual void assignBox3d(const core::aabbox3df& value) { (void)value; }
    virtual void assignPlane(const core::plane3df& value) { (void)value; }
    virtual void assignUserPointer(void* value) { (void)value; }
    virtual void assignRefCountedPointer(IReferenceCounted* value) { (void)value; }
    // literals: a null-terminated list of texts, or null to keep the list.
    virtual void assignEnum(const char* text, const char* const* literals)
    {
        (void)text;
        (void)literals;
    }
    virtual void assignTexture(video::ITexture* value) { (void)value; }

    virtual EAttributeKind kindId() const = 0;
    // Also the element name of the attribute's XML form.
    virtual const wchar* kindName() const = 0;

private:
    core::stringc Name;
};

} // namespace ulx::io
