#pragma once
// 4x4 transformation matrix, column-major: a point transforms as
// x' = M[0]x + M[4]y + M[8]z + M[12] (and likewise for y', z'), so M[12..14]
// hold the translation. knownIdentity, when set, promises the identity and
// lets products and inversions skip work; a cleared flag promises nothing.

#include "foundation/core/aabbox3d.h"
#include "foundation/core/plane3d.h"
#include "foundation/core/vector3d.h"

#include <cmath>

namespace ulx::core {

// How the two-argument constructor builds the matrix from the other one.
enum EMatrixConstructor : u32 {
    EMC_NOTHING = 0,
    EMC_COPY = 1,
    EMC_IDENTITY = 2,
    EMC_TRANSPOSED = 3,
    EMC_INVERSE = 4,
    EMC_INVERSE_TRANSPOSED = 5
};

template <class T>
class CMatrix4
{
public:
    T M[16];
    // A cache, so checkIdentity may set it on a const matrix.
    mutable bool knownIdentity;

    CMatrix4() { makeIdentity(); }

    // EMC_NOTHING leaves the elements unset. An inverse that does not exist
    // gives all zeros. Unknown kinds behave as EMC_NOTHING.
    CMatrix4(const CMatrix4& other, const EMatrixConstructor kind) : knownIdentity(false)
    {
        switch (kind) {
        case EMC_COPY:
            if (&other != this)
                assign(other);
            break;
        case EMC_IDENTITY:
            makeIdentity();
            break;
        case EMC_TRANSPOSED:
            other.transposedInto(*this);
            break;
        case EMC_INVERSE:
            if (!other.computeInverse(*this))
                setAll(0);
            break;
        case EMC_INVERSE_TRANSPOSED: {
            CMatrix4 inverse(*this, EMC_NOTHING);
            if (other.computeInverse(inverse))
                inverse.transposedInto(*this);
            else
                setAll(0);
            break;
        }
        case EMC_NOTHING:
        default:
            break;
        }
    }

    CMatrix4(const CMatrix4& other) = default;
    CMatrix4& operator=(const CMatrix4& other) = default;

    // Copies the elements and the flag.
    CMatrix4& assign(const CMatrix4& other)
    {
        if (&other != this) {
            for (u32 i = 0; i < 16; ++i)
                M[i] = other.M[i];
            knownIdentity = other.knownIdentity;
        }
        return *this;
    }

    // Writable access clears the flag.
    T& operator[](const u32 i)
    {
        knownIdentity = false;
        return M[i];
    }
    const T& operator[](const u32 i) const { return M[i]; }

    // Exact element comparison; the flag is not compared.
    bool operator==(const CMatrix4& other) const
    {
        for (u32 i = 0; i < 16; ++i)
            if (M[i] != other.M[i])
                return false;
        return true;
    }
    bool operator!=(const CMatrix4& other) const { return !(*this == other); }

    bool equals(const CMatrix4& other, const T tolerance = static_cast<T>(defaultTolerance)) const
    {
        for (u32 i = 0; i < 16; ++i)
            if (!equalsWithin(M[i], other.M[i], tolerance))
                return false;
        return true;
    }

    CMatrix4& makeIdentity()
    {
        setAll(0);
        M[0] = M[5] = M[10] = M[15] = 1;
        knownIdentity = true;
        return *this;
    }

    bool checkIdentity() const
    {
        if (knownIdentity)
            return true;
        for (u32 i = 0; i < 16; ++i) {
            const bool diagonal = (i % 5) == 0;
            if (diagonal ? !equalsWithin(M[i], static_cast<T>(1)) : !isNearZero(M[i]))
                return false;
        }
        knownIdentity = true;
        return true;
    }

    void transposedInto(CMatrix4& out) const
    {
        if (&out == this) {
            const CMatrix4 copy(*this);
            copy.transposedInto(out);
            return;
        }
        for (u32 i = 0; i < 4; ++i)
            for (u32 j = 0; j < 4; ++j)
                out.M[4 * i + j] = M[4 * j + i];
        out.knownIdentity = knownIdentity;
    }
    CMatrix4 transposed() const
    {
        CMatrix4 out(*this, EMC_NOTHING);
        transposedInto(out);
        return out;
    }

    // out = this x other: applying out to a point applies other first.
    // out may be either operand.
    void product(CMatrix4& out, const CMatrix4& other) const
    {
        if (checkIdentity()) {
            out.assign(other);
            return;
        }
        if (other.checkIdentity()) {
            out.assign(*this);
            return;
        }
        T r[16];
        for (u32 c = 0; c < 4; ++c) {
            for (u32 row = 0; row < 4; ++row) {
                T sum = 0;
                for (u32 k = 0; k < 4; ++k)
                    sum += M[4 * k + row] * other.M[4 * c + k];
                r[4 * c + row] = sum;
            }
        }
        for (u32 i = 0; i < 16; ++i)
            out.M[i] = r[i];
        out.knownIdentity = false;
    }

    CMatrix4& multiplyInPlace(const CMatrix4& other)
    {
        product(*this, other);
        return *this;
    }

    CMatrix4 operator*(const CMatrix4& other) const
    {
        CMatrix4 out(*this, EMC_NOTHING);
        product(out, other);
        return out;
    }
    CMatrix4& operator*=(const CMatrix4& other) { return multiplyInPlace(other); }

    // False (out untouched) when abs(determinant) <= 1e-6.
    bool computeInverse(CMatrix4& out) const
    {
        if (checkIdentity()) {
            out.assign(*this);
            return true;
        }
        // Expansion by the 2x2 minors of the first two and last two columns.
        const T* m = M;
        const T s0 = m[0] * m[5] - m[4] * m[1];
        const T s1 = m[0] * m[6] - m[4] * m[2];
        const T s2 = m[0] * m[7] - m[4] * m[3];
        const T s3 = m[1] * m[6] - m[5] * m[2];
        const T s4 = m[1] * m[7] - m[5] * m[3];
        const T s5 = m[2] * m[7] - m[6] * m[3];
        const T c5 = m[10] * m[15] - m[14] * m[11];
        const T c4 = m[9] * m[15] - m[13] * m[11];
        const T c3 = m[9] * m[14] - m[13] * m[10];
        const T c2 = m[8] * m[15] - m[12] * m[11];
        const T c1 = m[8] * m[14] - m[12] * m[10];
        const T c0 = m[8] * m[13] - m[12] * m[9];
        const T d = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
        if (isNearZero(d))
            return false;
        const T inv = static_cast<T>(1) / d;

        T r[16];
        r[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * inv;
        r[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * inv;
        r[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * inv;
        r[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * inv;
        r[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * inv;
        r[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * inv;
        r[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * inv;
        r[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * inv;
        r[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * inv;
        r[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * inv;
        r[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * inv;
        r[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * inv;
        r[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * inv;
        r[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * inv;
        r[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * inv;
        r[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * inv;

        for (u32 i = 0; i < 16; ++i)
            out.M[i] = r[i];
        out.knownIdentity = knownIdentity;
        return true;
    }

    // False (matrix unchanged) when not invertible.
    bool invertInPlace()
    {
        if (knownIdentity)
            return true;
        CMatrix4 inverse(*this, EMC_NOTHING);
        if (!computeInverse(inverse))
            return false;
        assign(inverse);
        return true;
    }

    // Rotates about X first, then Y, then Z. Translation and the fourth row
    // are kept.
    CMatrix4& setRotationRadians(const vector3d<T>& rotation)
    {
        const T cx = std::cos(rotation.X), sx = std::sin(rotation.X);
        const T cy = std::cos(rotation.Y), sy = std::sin(rotation.Y);
        const T cz = std::cos(rotation.Z), sz = std::sin(rotation.Z);
        M[0] = cy * cz;
        M[1] = cy * sz;
        M[2] = -sy;
        M[4] = sx * sy * cz - cx * sz;
        M[5] = sx * sy * sz + cx * cz;
        M[6] = sx * cy;
        M[8] = cx * sy * cz + sx * sz;
        M[9] = cx * sy * sz - sx * cz;
        M[10] = cx * cy;
        knownIdentity = false;
        return *this;
    }

    vector3d<T> translation() const { return {M[12], M[13], M[14]}; }
    CMatrix4& setTranslation(const vector3d<T>& t)
    {
        M[12] = t.X;
        M[13] = t.Y;
        M[14] = t.Z;
        knownIdentity = false;
        return *this;
    }

    void transformPointInto(vector3d<T>& out, const vector3d<T>& v) const
    {
        const T x = v.X, y = v.Y, z = v.Z;
        out.X = M[0] * x + M[4] * y + M[8] * z + M[12];
        out.Y = M[1] * x + M[5] * y + M[9] * z + M[13];
        out.Z = M[2] * x + M[6] * y + M[10] * z + M[14];
    }
    void transformPointInPlace(vector3d<T>& v) const { transformPointInto(v, v); }

    // The 3x3 part only: directions and normals, no translation.
    void rotateVector(vector3d<T>& v) const
    {
        const T x = v.X, y = v.Y, z = v.Z;
        v.X = M[0] * x + M[4] * y + M[8] * z;
        v.Y = M[1] * x + M[5] * y + M[9] * z;
        v.Z = M[2] * x + M[6] * y + M[10] * z;
    }

    // The axis-aligned box around the transformed box.
    void transformBox(aabbox3d<T>& box) const
    {
        const vector3d<T> oldMin = box.Minimum;
        const vector3d<T> oldMax = box.Maximum;
        box.Minimum.set(M[12], M[13], M[14]);
        box.Maximum.set(M[12], M[13], M[14]);
        for (u32 i = 0; i < 3; ++i) {
            for (u32 j = 0; j < 3; ++j) {
                const T a = M[i + 4 * j] * oldMin[j];
                const T b = M[i + 4 * j] * oldMax[j];
                box.Minimum[i] += a < b ? a : b;
                box.Maximum[i] += a < b ? b : a;
            }
        }
    }

    // x, y, z, w in place: component i = x M[i] + y M[4+i] + z M[8+i] + w M[12+i].
    void transform4(T values[4]) const
    {
        const T x = values[0], y = values[1], z = values[2], w = values[3];
        for (u32 i = 0; i < 4; ++i)
            values[i] = x * M[i] + y * M[4 + i] + z * M[8 + i] + w * M[12 + i];
    }

    // The normal goes through the inverse transpose of the 3x3 part, so the
    // plane keeps holding the transformed points under rotation and
    // non-uniform scale alike.
    void transformPlane(plane3d<T>& plane) const
    {
        vector3d<T> point = plane.Normal * -plane.D;
        transformPointInPlace(point);

        vector3d<T> n = plane.Normal;
        n.normalize();
        const vector3d<T> a0(M[0], M[1], M[2]);
        const vector3d<T> a1(M[4], M[5], M[6]);
        const vector3d<T> a2(M[8], M[9], M[10]);
        const vector3d<T> a12 = a1.cross(a2);
        // Cofactor matrix times n: the inverse transpose scaled by the determinant.
        vector3d<T> turned = a12 * n.X + a2.cross(a0) * n.Y + a0.cross(a1) * n.Z;
        if (a0.dot(a12) < 0)
            turned = -turned;
        if (isNearZero(turned.lengthSquared())) {
            // A flattening matrix has no inverse; keep the plain rotation.
            turned = n;
            rotateVector(turned);
        }
        turned.normalize();
        plane.Normal = turned;
        plane.D = -turned.dot(point);
    }

    // Left-handed look-at view from position, target and up vector; the
    // caller keeps target and up from being parallel to the view direction.
    CMatrix4& buildCameraLookAtMatrixLH(const vector3d<T>& position, const vector3d<T>& target,
                                        const vector3d<T>& upVector)
    {
        vector3d<T> z = target - position;
        z.normalize();
        vector3d<T> x = upVector.cross(z);
        x.normalize();
        const vector3d<T> y = z.cross(x);
        M[0] = x.X; M[1] = y.X; M[2] = z.X; M[3] = 0;
        M[4] = x.Y; M[5] = y.Y; M[6] = z.Y; M[7] = 0;
        M[8] = x.Z; M[9] = y.Z; M[10] = z.Z; M[11] = 0;
        M[12] = -x.dot(position);
        M[13] = -y.dot(position);
        M[14] = -z.dot(position);
        M[15] = 1;
        knownIdentity = false;
        return *this;
    }

    // Left-handed perspective with depth 0 (near) to 1 (far); the vertical
    // field of view is in radians.
    CMatrix4& buildProjectionMatrixPerspectiveFovLH(const T fieldOfViewRadians, const T aspectRatio,
                                                    const T zNear, const T zFar)
    {
        const T h = static_cast<T>(1.0 / std::tan(fieldOfViewRadians / 2));
        const T w = h / aspectRatio;
        setAll(0);
        M[0] = w;
        M[5] = h;
        M[10] = zFar / (zFar - zNear);
        M[11] = 1;
        M[14] = -zNear * zFar / (zFar - zNear);
        knownIdentity = false;
        return *this;
    }

    // Euler angles in degrees (X first, then Y, then Z) of the rotation
    // part, each wrapped into [0, 360); scale is divided out first.
    vector3d<T> rotationDegrees() const
    {
        const vector3d<T> scale(vector3d<T>(M[0], M[1], M[2]).length(), vector3d<T>(M[4], M[5], M[6]).length(),
                                vector3d<T>(M[8], M[9], M[10]).length());
        const vector3d<f64> inv(scale.X != 0 ? 1.0 / scale.X : 0.0, scale.Y != 0 ? 1.0 / scale.Y : 0.0,
                                scale.Z != 0 ? 1.0 / scale.Z : 0.0);
        f64 m2 = M[2] * inv.X;
        if (m2 > 1.0)
            m2 = 1.0;
        if (m2 < -1.0)
            m2 = -1.0;
        f64 y = -std::asin(m2);
        const f64 c = std::cos(y);
        f64 x;
        f64 z;
        if (std::abs(c) > 0.0005) {
            x = std::atan2(M[6] * inv.Y / c, M[10] * inv.Z / c);
            z = std::atan2(M[1] * inv.X / c, M[0] * inv.X / c);
        } else {
            // Gimbal lock: the X and Z turns share one axis; put it all on Z.
            x = 0.0;
            z = std::atan2(-M[4] * inv.Y, M[5] * inv.Y);
        }
        auto wrap = [](f64 radians) {
            f64 d = radians * radiansToDegrees;
            if (d < 0.0)
                d += 360.0;
            if (d >= 360.0)
                d -= 360.0;
            return static_cast<T>(d);
        };
        return vector3d<T>(wrap(x), wrap(y), wrap(z));
    }

private:
    void setAll(const T value)
    {
        for (u32 i = 0; i < 16; ++i)
            M[i] = value;
    }
};

using matrix4 = CMatrix4<f32>;

} // namespace ulx::core
