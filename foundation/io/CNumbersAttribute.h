#pragma once
// The numeric attribute kinds: a fixed count of integers or floats. Colours,
// vectors, positions, rectangles, matrices, quaternions, boxes, planes,
// triangles and lines are this list under their own kind id; a few of them
// replace some conversions.

#include "foundation/io/IAttribute.h"

namespace ulx::io {

class CNumbersAttribute : public IAttribute
{
public:
    // count values, all 0. The bare list is kind "floatlist" or "intlist".
    CNumbersAttribute(const char* name, u32 count, bool floatStorage);

    s32 toInt() const override;
    f32 toFloat() const override;
    bool toBool() const override;
    video::SColorf toColorf() const override;
    video::SColor toColor() const override;
    core::stringc toString() const override;
    core::stringw toWideString() const override;
    core::vector3df toVector3d() const override;
    core::position2di toPosition2d() const override;
    core::recti toRect() const override;
    core::quaternion toQuaternion() const override;
    core::matrix4 toMatrix() const override;
    core::triangle3df toTriangle() const override;
    core::line2d toLine2d() const override;
    core::line3d toLine3d() const override;
    core::aabbox3df toBox3d() const override;
    core::plane3df toPlane() const override;

    void assignInt(s32 value) override;
    void assignFloat(f32 value) override;
    void assignString(const char* text) override;
    void assignColor(video::SColor value) override;
    void assignColorf(video::SColorf value) override;
    void assignBool(bool value) override { assignInt(value ? 1 : 0); }
    void assignVector3d(const core::vector3df& v) override;
    void assignPosition2d(const core::position2di& v) override;
    void assignRect(const core::recti& v) override;
    void assignQuaternion(const core::quaternion& v) override;
    void assignMatrix(const core::matrix4& v) override;
    void assignTriangle(const core::triangle3df& v) override;
    void assignIntVector2d(const core::vector2di& v) override;
    void assignVector2d(const core::vector2df& v) override;
    void assignIntLine2d(const SIntLine2d& v) override;
    void assignLine2d(const core::line2d& v) override;
    void assignIntLine3d(const SIntLine3d& v) override;
    void assignLine3d(const core::line3d& v) override;
    void assignIntPair(const core::size2di& v) override;
    void assignBox3d(const core::aabbox3df& v) override;
    void assignPlane(const core::plane3df& v) override;

    EAttributeKind kindId() const override { return FloatStorage ? EAK_FLOATLIST : EAK_INTLIST; }
    const wchar* kindName() const override { return FloatStorage ? u"floatlist" : u"intlist"; }

    u32 valueCount() const { return Count; }
    bool hasFloatStorage() const { return FloatStorage; }

protected:
    // Value i as float or as integer (truncated toward zero); 0 past the count.
    f32 floatAt(u32 i) const;
    s32 intAt(u32 i) const;
    bool has(u32 i) const { return i < Count; }

    // Every value 0, then the components in order as far as the count goes.
    void storeComponents(const f32* components, u32 n);
    void storeComponents(const s32* components, u32 n);

    // The list text: ", " between values, floats without surplus zeros.
    core::stringc listText() const;

private:
    core::array<s32> IntValues;
    core::array<f32> FloatValues;
    u32 Count;
    bool FloatStorage;
};

// Kind "color": an SColor kept as its four float channels.
class CColorAttribute : public CNumbersAttribute
{
public:
    CColorAttribute(const char* name, video::SColor value);

    s32 toInt() const override;
    f32 toFloat() const override;
    // "%08x" of the packed colour.
    core::stringc toString() const override;
    core::stringw toWideString() const override;
    void assignInt(s32 packed) override;
    void assignFloat(f32 value) override;
    void assignString(const char* text) override;

    EAttributeKind kindId() const override { return EAK_COLOR; }
    const wchar* kindName() const override { return u"color"; }
};

// Kind "colorf": r, g, b, a.
class CColorfAttribute : public CNumbersAttribute
{
public:
    CColorfAttribute(const char* name, video::SColorf value);

    s32 toInt() const override;
    f32 toFloat() const override;
    void assignInt(s32 packed) override;
    void assignFloat(f32 value) override;

    EAttributeKind kindId() const override { return EAK_COLORF; }
    const wchar* kindName() const override { return u"colorf"; }
};

class CVector3DAttribute : public CNumbersAttribute
{
public:
    CVector3DAttribute(const char* name, const core::vector3df& value);
    // A translation matrix.
    core::matrix4 toMatrix() const override;
    EAttributeKind kindId() const override { return EAK_VECTOR3D; }
    const wchar* kindName() const override { return u"vector3d"; }
};

class CPosition2DAttribute : public CNumbersAttribute
{
public:
    CPosition2DAttribute(const char* name, const core::position2di& value);
    EAttributeKind kindId() const override { return EAK_POSITION2D; }
    const wchar* kindName() const override { return u"position"; }
};

class CRectAttribute : public CNumbersAttribute
{
public:
    CRectAttribute(const char* name, const core::recti& value);
    EAttributeKind kindId() const override { return EAK_RECT; }
    const wchar* kindName() const override { return u"rect"; }
};

// The 16 elements in storage order; the identity flag is not kept.
class CMatrixAttribute : public CNumbersAttribute
{
public:
    CMatrixAttribute(const char* name, const core::matrix4& value);
    // The rotation part as a unit quaternion.
    core::quaternion toQuaternion() const override;
    EAttributeKind kindId() const override { return EAK_MATRIX; }
    const wchar* kindName() const override { return u"matrix"; }
};

class CQuaternionAttribute : public CNumbersAttribute
{
public:
    CQuaternionAttribute(const char* name, const core::quaternion& value);
    // The rotation matrix of the quaternion.
    core::matrix4 toMatrix() const override;
    EAttributeKind kindId() const override { return EAK_QUATERNION; }
    const wchar* kindName() const override { return u"quaternion"; }
};

class CBBoxAttribute : public CNumbersAttribute
{
public:
    CBBoxAttribute(const char* name, const core::aabbox3df& value);
    EAttributeKind kindId() const override { return EAK_BOX3D; }
    const wchar* kindName() const override { return u"box3d"; }
};

class CPlaneAttribute : public CNumbersAttribute
{
public:
    CPlaneAttribute(const char* name, const core::plane3df& value);
    EAttributeKind kindId() const override { return EAK_PLANE; }
    const wchar* kindName() const override { return u"plane"; }
};

class CTriangleAttribute : public CNumbersAttribute
{
public:
    CTriangleAttribute(const char* name, const core::triangle3df& value);
    // The plane through A, B, C.
    core::plane3df toPlane() const override;
    EAttributeKind kindId() const override { return EAK_TRIANGLE3D; }
    const wchar* kindName() const override { return u"triangle"; }
};

class CLine2dAttribute : public CNumbersAttribute
{
public:
    CLine2dAttribute(const char* name, const core::line2d& value);
    EAttributeKind kindId() const override { return EAK_LINE2D; }
    const wchar* kindName() const override { return u"line2d"; }
};

class CLine3dAttribute : public CNumbersAttribute
{
public:
    CLine3dAttribute(const char* name, const core::line3d& value);
    EAttributeKind kindId() const override { return EAK_LINE3D; }
    const wchar* kindName() const override { return u"line3d"; }
};

// The rotation matrix of a quaternion (x, y, z, w); the identity flag clear.
core::matrix4 rotationMatrixOf(const core::quaternion& q);

} // namespace ulx::io
