/*
 * Stores a fixed-length list of numbers, as floats or as integers, and converts it to and from
 * vectors, rectangles, colours, matrices and other geometric values. Reading conversions fetch
 * components through floatAt and intAt, which give 0 past the end; structured values are written
 * through storeComponents, which fits them to the list's length. Text goes out through listText
 * and comes back through assignString. The named kinds fix count and storage in their constructors
 * and replace conversions whose meaning differs, such as a colour as one packed integer.
 */
#include "foundation/io/CNumbersAttribute.h"

#include "foundation/core/parseFloat.h"
#include "foundation/core/ulxMath.h"
#include "foundation/io/ulxAttributeText.h"

#include <cmath>

namespace ulx::io {

namespace {

constexpr f32 inverse255 = 0.003921569f;

// The packed colour as the colour kinds read and write it.
video::SColor colorFromPacked(u32 packed)
{
    return video::SColor(packed);
}

// Spreads the 8-bit channels over 0 to 1, in the order red, green, blue, alpha used by the lists
// here: 128 becomes about 0.502.
video::SColorf colorfFromPacked(u32 packed)
{
    const video::SColor c(packed);
    return video::SColorf(static_cast<f32>(c.red()) * inverse255, static_cast<f32>(c.green()) * inverse255,
                          static_cast<f32>(c.blue()) * inverse255, static_cast<f32>(c.alpha()) * inverse255);
}

// "%.06f" without the trailing zeros that are not needed: 1.0, 0.5, 100.0.
// Infinities are written as texts that read back as themselves and a NaN as
// 0: "inf" or "nan" would be skipped by the list parsing and shift every
// later value one place.
void appendFloatText(core::stringc& out, f32 value)
{
    if (std::isinf(value)) {
        out.appendText(value > 0 ? "1e39" : "-1e39");
        return;
    }
    if (std::isnan(value)) {
        out.appendText("0.0");
        return;
    }
    core::stringc text = fixedSixText(value);
    // "0.500000" is cut to "0.5" and "100.000000" to "100.0": the zero right after the point
    // stays. That stop also keeps end - 2 from running below 0.
    if (text.length() > 1 && text.findText(".") >= 0) {
        u32 end = text.length();
        while (end > 0 && text[end - 1] == '0' && text[end - 2] != '.')
            --end;
        out.appendPrefix(text, end);
    } else {
        out.appendString(text);
    }
}

} // namespace

// Expects a unit quaternion and does not normalize. A quarter turn about Z (Z and W 0.7071) gives
// M[0] = 0, M[1] = -1, M[4] = 1, M[5] = 0 and M[10] = 1. CMatrixAttribute::toQuaternion relies on
// the same index layout to undo this.
core::matrix4 rotationMatrixOf(const core::quaternion& q)
{
    core::matrix4 m;
    const f32 x = q.X, y = q.Y, z = q.Z, w = q.W;
    m.M[0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    m.M[1] = 2.0f * x * y - 2.0f * z * w;
    m.M[2] = 2.0f * x * z + 2.0f * y * w;
    m.M[3] = 0.0f;
    m.M[4] = 2.0f * x * y + 2.0f * z * w;
    m.M[5] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    m.M[6] = 2.0f * z * y - 2.0f * x * w;
    m.M[7] = 0.0f;
    m.M[8] = 2.0f * x * z - 2.0f * y * w;
    m.M[9] = 2.0f * z * y + 2.0f * x * w;
    m.M[10] = 1.0f - 2.0f * x * x - 2.0f * y * y;
    m.M[11] = 0.0f;
    m.M[12] = m.M[13] = m.M[14] = 0.0f;
    m.M[15] = 1.0f;
    // The elements were written directly, so the identity flag has to be set by hand.
    m.knownIdentity = false;
    return m;
}

// ---- the list --------------------------------------------------------------

CNumbersAttribute::CNumbersAttribute(const char* name, u32 count, bool floatStorage)
    : IAttribute(name), Count(count), FloatStorage(floatStorage)
{
    // The appends create the elements. The code below writes by index up to Count and does not
    // grow the array, so the one chosen here must hold Count entries.
    if (FloatStorage) {
        FloatValues.resizeBuffer(Count);
        for (u32 i = 0; i < Count; ++i)
            FloatValues.append(0.0f);
    } else {
        IntValues.resizeBuffer(Count);
        for (u32 i = 0; i < Count; ++i)
            IntValues.append(0);
    }
}

// An index past the end gives 0, which lets a conversion ask for a fixed number of components
// whatever the list's length.
f32 CNumbersAttribute::floatAt(u32 i) const
{
    if (i >= Count)
        return 0.0f;
    return FloatStorage ? FloatValues[i] : static_cast<f32>(IntValues[i]);
}

s32 CNumbersAttribute::intAt(u32 i) const
{
    if (i >= Count)
        return 0;
    return FloatStorage ? truncateToInt(FloatValues[i]) : IntValues[i];
}

// Fits n values to the list: surplus values are dropped and places without a value become 0, so no
// old contents survive. A null pointer is fine with n = 0, as it is then not read.
void CNumbersAttribute::storeComponents(const f32* components, u32 n)
{
    for (u32 i = 0; i < Count; ++i) {
        const f32 v = i < n ? components[i] : 0.0f;
        if (FloatStorage)
            FloatValues[i] = v;
        else
            IntValues[i] = truncateToInt(v);
    }
}

// Integers have their own version so that integer storage takes them unchanged; passing through
// f32 would round many values above 16777216.
void CNumbersAttribute::storeComponents(const s32* components, u32 n)
{
    for (u32 i = 0; i < Count; ++i) {
        const s32 v = i < n ? components[i] : 0;
        if (FloatStorage)
            FloatValues[i] = static_cast<f32>(v);
        else
            IntValues[i] = v;
    }
}

core::stringc CNumbersAttribute::listText() const
{
    core::stringc out;
    for (u32 i = 0; i < Count; ++i) {
        if (i)
            out.appendText(", ");
        if (FloatStorage)
            appendFloatText(out, FloatValues[i]);
        else
            out.appendInt(IntValues[i]);
    }
    return out;
}

s32 CNumbersAttribute::toInt() const
{
    return intAt(0);
}

f32 CNumbersAttribute::toFloat() const
{
    return floatAt(0);
}

// Looks at the whole list, unlike toInt and toFloat: (0, 0, 5) is true although its toInt is 0.
bool CNumbersAttribute::toBool() const
{
    // A NaN is not equal to 0 and so counts.
    for (u32 i = 0; i < Count; ++i)
        if (FloatStorage ? !(FloatValues[i] == 0.0f) : IntValues[i] != 0)
            return true;
    return false;
}

// Float lists hold channels from 0 to 1, integer lists from 0 to 255, so just the latter are
// scaled. A three-number list gives alpha 0.
video::SColorf CNumbersAttribute::toColorf() const
{
    if (FloatStorage)
        return video::SColorf(floatAt(0), floatAt(1), floatAt(2), floatAt(3));
    return video::SColorf(floatAt(0) / 255.0f, floatAt(1) / 255.0f, floatAt(2) / 255.0f, floatAt(3) / 255.0f);
}

video::SColor CNumbersAttribute::toColor() const
{
    return toColorf().toColor();
}

core::stringc CNumbersAttribute::toString() const
{
    return listText();
}

core::stringw CNumbersAttribute::toWideString() const
{
    core::stringw wide;
    wide.assignNarrowText(toString().c_str());
    return wide;
}

core::vector3df CNumbersAttribute::toVector3d() const
{
    return core::vector3df(floatAt(0), floatAt(1), floatAt(2));
}

core::position2di CNumbersAttribute::toPosition2d() const
{
    return core::position2di(intAt(0), intAt(1));
}

// A missing corner falls back to the first one, so a two-number list (5, 7) gives the empty
// rectangle 5, 7, 5, 7 instead of one reaching back to 0, 0.
core::recti CNumbersAttribute::toRect() const
{
    const s32 x1 = intAt(0), y1 = intAt(1);
    return core::recti(x1, y1, has(2) ? intAt(2) : x1, has(3) ? intAt(3) : y1);
}

core::quaternion CNumbersAttribute::toQuaternion() const
{
    return core::quaternion(floatAt(0), floatAt(1), floatAt(2), floatAt(3));
}

core::matrix4 CNumbersAttribute::toMatrix() const
{
    core::matrix4 m;
    for (u32 i = 0; i < Count && i < 16; ++i)
        m.M[i] = floatAt(i);
    // Elements past Count keep their default-constructed values. The flag may stand just when
    // nothing was copied.
    m.knownIdentity = Count == 0;
    return m;
}

core::triangle3df CNumbersAttribute::toTriangle() const
{
    return core::triangle3df(core::vector3df(floatAt(0), floatAt(1), floatAt(2)),
                             core::vector3df(floatAt(3), floatAt(4), floatAt(5)),
                             core::vector3df(floatAt(6), floatAt(7), floatAt(8)));
}

core::line2d CNumbersAttribute::toLine2d() const
{
    return core::line2d(floatAt(0), floatAt(1), floatAt(2), floatAt(3));
}

core::line3d CNumbersAttribute::toLine3d() const
{
    return core::line3d(floatAt(0), floatAt(1), floatAt(2), floatAt(3), floatAt(4), floatAt(5));
}

core::aabbox3df CNumbersAttribute::toBox3d() const
{
    return core::aabbox3df(floatAt(0), floatAt(1), floatAt(2), floatAt(3), floatAt(4), floatAt(5));
}

core::plane3df CNumbersAttribute::toPlane() const
{
    return core::plane3df(core::vector3df(floatAt(0), floatAt(1), floatAt(2)), floatAt(3));
}

// Fills the whole list, although toInt reads the first number: 7 on three places gives 7, 7, 7.
void CNumbersAttribute::assignInt(s32 value)
{
    for (u32 i = 0; i < Count; ++i) {
        if (FloatStorage)
            FloatValues[i] = static_cast<f32>(value);
        else
            IntValues[i] = value;
    }
}

void CNumbersAttribute::assignFloat(f32 value)
{
    for (u32 i = 0; i < Count; ++i) {
        if (FloatStorage)
            FloatValues[i] = value;
        else
            IntValues[i] = truncateToInt(value);
    }
}

void CNumbersAttribute::assignString(const char* text)
{
    // Clears the list first, so null or short text leaves zeros: "1, 2" on three places gives 1,
    // 2, 0.
    storeComponents(static_cast<const f32*>(nullptr), 0);
    if (!text)
        return;
    for (u32 i = 0; i < Count; ++i) {
        // Blanks, commas, points, '+', letters and brackets all separate.
        while (*text && *text != '-' && !(*text >= '0' && *text <= '9'))
            ++text;
        if (!*text)
            return;
        f32 value = 0.0f;
        // Takes the whole number, fraction included, before integer storage truncates it: "2.7, 4"
        // gives 2 and 4 there, not 2 and 7.
        const char* next = core::parseFloat(text, value);
        // A lone '-' reads nothing; step over it so the scan moves on.
        text = (next && next != text) ? next : text + 1;
        if (FloatStorage)
            FloatValues[i] = value;
        else
            IntValues[i] = truncateToInt(value);
    }
}

void CNumbersAttribute::assignColor(video::SColor value)
{
    // Mirrors toColorf: a channel of 128 is stored as about 0.502 in a float list and as 128 in an
    // integer one.
    if (FloatStorage) {
        const f32 c[4] = {static_cast<f32>(value.red() / 255.0), static_cast<f32>(value.green() / 255.0),
                          static_cast<f32>(value.blue() / 255.0), static_cast<f32>(value.alpha() / 255.0)};
        storeComponents(c, 4);
    } else {
        const s32 c[4] = {static_cast<s32>(value.red()), static_cast<s32>(value.green()),
                          static_cast<s32>(value.blue()), static_cast<s32>(value.alpha())};
        storeComponents(c, 4);
    }
}

void CNumbersAttribute::assignColorf(video::SColorf value)
{
    if (FloatStorage) {
        const f32 c[4] = {value.r, value.g, value.b, value.a};
        storeComponents(c, 4);
    } else {
        // Truncated, not rounded: 0.5 * 255 = 127.5 is stored as 127.
        const s32 c[4] = {truncateToInt(value.r * 255.0f), truncateToInt(value.g * 255.0f),
                          truncateToInt(value.b * 255.0f), truncateToInt(value.a * 255.0f)};
        storeComponents(c, 4);
    }
}

void CNumbersAttribute::assignVector3d(const core::vector3df& v)
{
    const f32 c[3] = {v.X, v.Y, v.Z};
    storeComponents(c, 3);
}

void CNumbersAttribute::assignPosition2d(const core::position2di& v)
{
    const s32 c[2] = {v.X, v.Y};
    storeComponents(c, 2);
}

void CNumbersAttribute::assignRect(const core::recti& v)
{
    // Left, top, right, bottom, the order toRect expects. A two-number list keeps the upper left
    // corner.
    const s32 c[4] = {v.UpperLeftCorner.X, v.UpperLeftCorner.Y, v.LowerRightCorner.X, v.LowerRightCorner.Y};
    storeComponents(c, 4);
}

void CNumbersAttribute::assignQuaternion(const core::quaternion& v)
{
    const f32 c[4] = {v.X, v.Y, v.Z, v.W};
    storeComponents(c, 4);
}

void CNumbersAttribute::assignMatrix(const core::matrix4& v)
{
    storeComponents(v.M, 16);
}

void CNumbersAttribute::assignTriangle(const core::triangle3df& v)
{
    const f32 c[9] = {v.A.X, v.A.Y, v.A.Z, v.B.X, v.B.Y, v.B.Z, v.C.X, v.C.Y, v.C.Z};
    storeComponents(c, 9);
}

void CNumbersAttribute::assignIntVector2d(const core::vector2di& v)
{
    const s32 c[2] = {v.X, v.Y};
    storeComponents(c, 2);
}

void CNumbersAttribute::assignVector2d(const core::vector2df& v)
{
    const f32 c[2] = {v.X, v.Y};
    storeComponents(c, 2);
}

void CNumbersAttribute::assignIntLine2d(const SIntLine2d& v)
{
    const s32 c[4] = {v.Start.X, v.Start.Y, v.End.X, v.End.Y};
    storeComponents(c, 4);
}

void CNumbersAttribute::assignLine2d(const core::line2d& v)
{
    const f32 c[4] = {v.Start.X, v.Start.Y, v.End.X, v.End.Y};
    storeComponents(c, 4);
}

void CNumbersAttribute::assignIntLine3d(const SIntLine3d& v)
{
    const s32 c[6] = {v.Start.X, v.Start.Y, v.Start.Z, v.End.X, v.End.Y, v.End.Z};
    storeComponents(c, 6);
}

void CNumbersAttribute::assignLine3d(const core::line3d& v)
{
    const f32 c[6] = {v.Start.X, v.Start.Y, v.Start.Z, v.End.X, v.End.Y, v.End.Z};
    storeComponents(c, 6);
}

void CNumbersAttribute::assignIntPair(const core::size2di& v)
{
    const s32 c[2] = {v.Width, v.Height};
    storeComponents(c, 2);
}

void CNumbersAttribute::assignBox3d(const core::aabbox3df& v)
{
    const f32 c[6] = {v.Minimum.X, v.Minimum.Y, v.Minimum.Z, v.Maximum.X, v.Maximum.Y, v.Maximum.Z};
    storeComponents(c, 6);
}

void CNumbersAttribute::assignPlane(const core::plane3df& v)
{
    const f32 c[4] = {v.Normal.X, v.Normal.Y, v.Normal.Z, v.D};
    storeComponents(c, 4);
}

// ---- colours ---------------------------------------------------------------

CColorAttribute::CColorAttribute(const char* name, video::SColor value) : CNumbersAttribute(name, 4, true)
{
    // Float storage keeps the channels from 0 to 1, so the base's toColorf applies without
    // scaling.
    const video::SColorf f(value);
    const f32 c[4] = {f.r, f.g, f.b, f.a};
    storeComponents(c, 4);
}

// Gives the packed colour instead of the first channel. Values of 0x80000000 and up turn negative,
// 0xffffffff into -1; assignInt casts back to the same bits.
s32 CColorAttribute::toInt() const
{
    return static_cast<s32>(toColor().color);
}

f32 CColorAttribute::toFloat() const
{
    return static_cast<f32>(toColor().color);
}

core::stringc CColorAttribute::toString() const
{
    static const char digits[] = "0123456789abcdef";
    const u32 packed = toColor().color;
    char work[9];
    // Top four bits first: shifts of 28, 24 and so on down to 0. Leading zeros stay, so 0xff10
    // gives "0000ff10".
    for (int i = 0; i < 8; ++i)
        work[i] = digits[(packed >> (28 - 4 * i)) & 15];
    work[8] = 0;
    return core::stringc(work);
}

core::stringw CColorAttribute::toWideString() const
{
    core::stringw wide;
    wide.assignNarrowText(toString().c_str());
    return wide;
}

// Unpacks the number into channels; the base version would write it into all four places.
void CColorAttribute::assignInt(s32 packed)
{
    const video::SColorf f = colorfFromPacked(static_cast<u32>(packed));
    const f32 c[4] = {f.r, f.g, f.b, f.a};
    storeComponents(c, 4);
}

void CColorAttribute::assignFloat(f32 value)
{
    assignInt(truncateToInt(value));
}

void CColorAttribute::assignString(const char* text)
{
    // Text that starts with no hexadecimal number reads as colour 0.
    u32 packed = 0;
    if (!scanHex8(text, packed))
        packed = 0;
    assignColor(colorFromPacked(packed));
}

CColorfAttribute::CColorfAttribute(const char* name, video::SColorf value) : CNumbersAttribute(name, 4, true)
{
    CNumbersAttribute::assignColorf(value);
}

s32 CColorfAttribute::toInt() const
{
    // Goes through 8-bit channels, so finer fractions are lost, and packs the result as
    // CColorAttribute does.
    return static_cast<s32>(toColor().color);
}

f32 CColorfAttribute::toFloat() const
{
    return static_cast<f32>(toColor().color);
}

void CColorfAttribute::assignInt(s32 packed)
{
    const video::SColorf f = colorfFromPacked(static_cast<u32>(packed));
    const f32 c[4] = {f.r, f.g, f.b, f.a};
    storeComponents(c, 4);
}

void CColorfAttribute::assignFloat(f32 value)
{
    assignInt(truncateToInt(value));
}

// ---- the other named kinds -------------------------------------------------

CVector3DAttribute::CVector3DAttribute(const char* name, const core::vector3df& value)
    : CNumbersAttribute(name, 3, true)
{
    CNumbersAttribute::assignVector3d(value);
}

core::matrix4 CVector3DAttribute::toMatrix() const
{
    // Builds a translation: elements 12 to 14 take the vector and the rest stays
    // default-constructed. The base version would copy the numbers into M[0] to M[2].
    core::matrix4 m;
    m.M[12] = floatAt(0);
    m.M[13] = floatAt(1);
    m.M[14] = floatAt(2);
    m.knownIdentity = false;
    return m;
}

CPosition2DAttribute::CPosition2DAttribute(const char* name, const core::position2di& value)
    : CNumbersAttribute(name, 2, false)
{
    CNumbersAttribute::assignPosition2d(value);
}

CRectAttribute::CRectAttribute(const char* name, const core::recti& value) : CNumbersAttribute(name, 4, false)
{
    CNumbersAttribute::assignRect(value);
}

CMatrixAttribute::CMatrixAttribute(const char* name, const core::matrix4& value) : CNumbersAttribute(name, 16, true)
{
    CNumbersAttribute::assignMatrix(value);
}

// Inverts rotationMatrixOf for a rotation matrix. The diagonal decides which component comes from
// a square root; s is four times that component and divides the others, so the branches exist to
// keep the divisor from being 0.
core::quaternion CMatrixAttribute::toQuaternion() const
{
    f32 m[16];
    for (u32 i = 0; i < 16; ++i)
        m[i] = floatAt(i);
    core::quaternion q;
    // t is 4 * W * W for a unit quaternion. The quarter turn about Z has the diagonal 0, 0, 1: t =
    // 2, s = 2.828, Z = 2 / 2.828 = 0.7071 and W = 0.7071.
    const f32 t = m[0] + m[5] + m[10] + 1.0f;
    if (t > 0.0f) {
        const f32 s = 2.0f * core::squareRoot(t);
        q = core::quaternion((m[9] - m[6]) / s, (m[2] - m[8]) / s, (m[4] - m[1]) / s, s * 0.25f);
    } else if (m[0] > m[5] && m[0] > m[10]) {
        // Half turn about X: the diagonal 1, -1, -1 makes t 0, so W cannot be the divisor. Here s
        // = 2 * sqrt(4) = 4 and X = 1.
        const f32 s = 2.0f * core::squareRoot(1.0f + m[0] - m[5] - m[10]);
        q = core::quaternion(s * 0.25f, (m[4] + m[1]) / s, (m[8] + m[2]) / s, (m[9] - m[6]) / s);
    } else if (m[5] > m[10]) {
        const f32 s = 2.0f * core::squareRoot(1.0f + m[5] - m[0] - m[10]);
        q = core::quaternion((m[4] + m[1]) / s, s * 0.25f, (m[9] + m[6]) / s, (m[2] - m[8]) / s);
    } else {
        const f32 s = 2.0f * core::squareRoot(1.0f + m[10] - m[0] - m[5]);
        q = core::quaternion((m[8] + m[2]) / s, (m[9] + m[6]) / s, s * 0.25f, (m[4] - m[1]) / s);
    }
    // Brings the length back to 1 after rounding.
    return q.normalize();
}

CQuaternionAttribute::CQuaternionAttribute(const char* name, const core::quaternion& value)
    : CNumbersAttribute(name, 4, true)
{
    CNumbersAttribute::assignQuaternion(value);
}

core::matrix4 CQuaternionAttribute::toMatrix() const
{
    // Reads the four numbers as a rotation; the base would copy them into M[0] to M[3].
    return rotationMatrixOf(toQuaternion());
}

CBBoxAttribute::CBBoxAttribute(const char* name, const core::aabbox3df& value) : CNumbersAttribute(name, 6, true)
{
    CNumbersAttribute::assignBox3d(value);
}

CPlaneAttribute::CPlaneAttribute(const char* name, const core::plane3df& value) : CNumbersAttribute(name, 4, true)
{
    CNumbersAttribute::assignPlane(value);
}

CTriangleAttribute::CTriangleAttribute(const char* name, const core::triangle3df& value)
    : CNumbersAttribute(name, 9, true)
{
    CNumbersAttribute::assignTriangle(value);
}

core::plane3df CTriangleAttribute::toPlane() const
{
    const core::triangle3df t = toTriangle();
    core::plane3df p;
    // The order of the points sets which way the normal faces. The base would take the first four
    // numbers for normal and D.
    p.setFromPoints(t.A, t.B, t.C);
    return p;
}

CLine2dAttribute::CLine2dAttribute(const char* name, const core::line2d& value) : CNumbersAttribute(name, 4, true)
{
    CNumbersAttribute::assignLine2d(value);
}

CLine3dAttribute::CLine3dAttribute(const char* name, const core::line3d& value) : CNumbersAttribute(name, 6, true)
{
    // Stored as start point, then end point, as toLine3d reads them.
    CNumbersAttribute::assignLine3d(value);
}

} // namespace ulx::io
