// D3DX 9 math: the vector, matrix, quaternion, plane and colour types and the
// functions the game and the rest of our D3DX call, with D3DX's conventions:
// row vectors (p' = p x M), left-handed, translation in the fourth row, so
// A x B applies A first. Angles are radians. Functions return their pOut and
// accept pOut aliasing an input.
#pragma once

#include <d3d9.h>

// The cast keeps the constant in single precision, so expressions made of FLOATs are not widened
// to double.
#define D3DX_PI ((FLOAT)3.141592654f)
#define D3DX_1BYPI ((FLOAT)0.318309886f)
// The argument is parenthesised and used once, so an expression such as a + b converts as a whole.
// The factor is a float, which lets an integer 90 convert without integer division, to about
// 1.5708.
#define D3DXToRadian(degree) ((degree) * (D3DX_PI / 180.0f))
#define D3DXToDegree(radian) ((radian) * (180.0f / D3DX_PI))

struct D3DXMATRIX;

// ---- vectors

struct D3DXVECTOR2
{
    // x and y must stay adjacent and in this order, because the pointer conversions below expose
    // them as a two-float array.
    FLOAT x, y;

    // Defaulted, so a plain local declaration leaves the components uninitialised; assign them
    // before reading.
    D3DXVECTOR2() = default;
    D3DXVECTOR2(FLOAT fx, FLOAT fy) : x(fx), y(fy) {}
    // Reads two floats from pf, which must not be null. Being explicit, it stops a stray float
    // pointer from turning into a vector unnoticed.
    explicit D3DXVECTOR2(const FLOAT* pf) : x(pf[0]), y(pf[1]) {}

    // Lets the vector go where a float array is expected, and makes v[1] read y. The pointer
    // refers to the vector's own storage, so it is good only while the vector lives.
    operator FLOAT*() { return &x; }
    operator const FLOAT*() const { return &x; }

    D3DXVECTOR2& operator+=(const D3DXVECTOR2& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    D3DXVECTOR2& operator-=(const D3DXVECTOR2& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    D3DXVECTOR2& operator*=(FLOAT f)
    {
        x *= f;
        y *= f;
        return *this;
    }
    D3DXVECTOR2& operator/=(FLOAT f)
    {
        // One division and two multiplications replace two divisions. f is not checked: 0 makes
        // the reciprocal infinite, and a zero component then becomes NaN.
        FLOAT inv = 1.0f / f;
        x *= inv;
        y *= inv;
        return *this;
    }

    D3DXVECTOR2 operator+() const { return *this; }
    D3DXVECTOR2 operator-() const { return D3DXVECTOR2(-x, -y); }
    D3DXVECTOR2 operator+(const D3DXVECTOR2& v) const { return D3DXVECTOR2(x + v.x, y + v.y); }
    D3DXVECTOR2 operator-(const D3DXVECTOR2& v) const { return D3DXVECTOR2(x - v.x, y - v.y); }
    D3DXVECTOR2 operator*(FLOAT f) const { return D3DXVECTOR2(x * f, y * f); }
    D3DXVECTOR2 operator/(FLOAT f) const
    {
        FLOAT inv = 1.0f / f;
        return D3DXVECTOR2(x * inv, y * inv);
    }
    // A friend rather than a member, because the scalar stands on the left in 2.0f * v.
    friend D3DXVECTOR2 operator*(FLOAT f, const D3DXVECTOR2& v) { return D3DXVECTOR2(f * v.x, f * v.y); }

    // Exact comparison; results of arithmetic that should match may differ by a rounding step.
    bool operator==(const D3DXVECTOR2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const D3DXVECTOR2& v) const { return !(*this == v); }
};

// Adds no fields to D3DVECTOR, so a pointer to it can be passed where Direct3D takes a D3DVECTOR.
// The components live in the base, and x, y, z must remain contiguous there for the float-pointer
// conversions.
struct D3DXVECTOR3 : public D3DVECTOR
{
    // Leaves the components unset in a plain declaration; output parameters such as the cross
    // product in D3DXMatrixDecompose rely on being filled by the call.
    D3DXVECTOR3() = default;
    D3DXVECTOR3(FLOAT fx, FLOAT fy, FLOAT fz) : D3DVECTOR{fx, fy, fz} {}
    // Left implicit so that a plain D3DVECTOR, for example a field of a Direct3D struct, can be
    // used directly in these operators.
    D3DXVECTOR3(const D3DVECTOR& v) : D3DVECTOR(v) {}
    explicit D3DXVECTOR3(const FLOAT* pf) : D3DVECTOR{pf[0], pf[1], pf[2]} {}

    operator FLOAT*() { return &x; }
    operator const FLOAT*() const { return &x; }

    D3DXVECTOR3& operator+=(const D3DXVECTOR3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    D3DXVECTOR3& operator-=(const D3DXVECTOR3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    D3DXVECTOR3& operator*=(FLOAT f)
    {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    D3DXVECTOR3& operator/=(FLOAT f)
    {
        // The same reciprocal shortcut as in D3DXVECTOR2. D3DXVec3Normalize divides each component
        // itself, so the two routes can differ in the last bit.
        FLOAT inv = 1.0f / f;
        x *= inv;
        y *= inv;
        z *= inv;
        return *this;
    }

    D3DXVECTOR3 operator+() const { return *this; }
    // Flips the sign of a zero component as well, giving -0, which still compares equal to 0.
    D3DXVECTOR3 operator-() const { return D3DXVECTOR3(-x, -y, -z); }
    D3DXVECTOR3 operator+(const D3DXVECTOR3& v) const { return D3DXVECTOR3(x + v.x, y + v.y, z + v.z); }
    D3DXVECTOR3 operator-(const D3DXVECTOR3& v) const { return D3DXVECTOR3(x - v.x, y - v.y, z - v.z); }
    D3DXVECTOR3 operator*(FLOAT f) const { return D3DXVECTOR3(x * f, y * f, z * f); }
    D3DXVECTOR3 operator/(FLOAT f) const
    {
        FLOAT inv = 1.0f / f;
        return D3DXVECTOR3(x * inv, y * inv, z * inv);
    }
    friend D3DXVECTOR3 operator*(FLOAT f, const D3DXVECTOR3& v) { return D3DXVECTOR3(f * v.x, f * v.y, f * v.z); }

    bool operator==(const D3DXVECTOR3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const D3DXVECTOR3& v) const { return !(*this == v); }
};

struct D3DXVECTOR4
{
    // w comes last in memory, matching the order in which the float-array constructor reads.
    FLOAT x, y, z, w;

    D3DXVECTOR4() = default;
    D3DXVECTOR4(FLOAT fx, FLOAT fy, FLOAT fz, FLOAT fw) : x(fx), y(fy), z(fz), w(fw) {}
    // Extends a 3-D value: use w = 1 for a point that translation should move and w = 0 for a
    // direction it should not.
    D3DXVECTOR4(const D3DVECTOR& v, FLOAT fw) : x(v.x), y(v.y), z(v.z), w(fw) {}
    explicit D3DXVECTOR4(const FLOAT* pf) : x(pf[0]), y(pf[1]), z(pf[2]), w(pf[3]) {}

    operator FLOAT*() { return &x; }
    operator const FLOAT*() const { return &x; }

    D3DXVECTOR4& operator+=(const D3DXVECTOR4& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    D3DXVECTOR4& operator-=(const D3DXVECTOR4& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
        return *this;
    }
    D3DXVECTOR4& operator*=(FLOAT f)
    {
        x *= f;
        y *= f;
        z *= f;
        w *= f;
        return *this;
    }
    D3DXVECTOR4& operator/=(FLOAT f)
    {
        // Scales w together with x, y and z. Dividing a vector by its own w therefore projects it
        // and leaves w at about 1; a w of 0 is not caught.
        FLOAT inv = 1.0f / f;
        x *= inv;
        y *= inv;
        z *= inv;
        w *= inv;
        return *this;
    }

    D3DXVECTOR4 operator+() const { return *this; }
    D3DXVECTOR4 operator-() const { return D3DXVECTOR4(-x, -y, -z, -w); }
    // w is added too, so the sum of two points with w = 1 has w = 2 rather than being a point
    // again.
    D3DXVECTOR4 operator+(const D3DXVECTOR4& v) const { return D3DXVECTOR4(x + v.x, y + v.y, z + v.z, w + v.w); }
    D3DXVECTOR4 operator-(const D3DXVECTOR4& v) const { return D3DXVECTOR4(x - v.x, y - v.y, z - v.z, w - v.w); }
    D3DXVECTOR4 operator*(FLOAT f) const { return D3DXVECTOR4(x * f, y * f, z * f, w * f); }
    D3DXVECTOR4 operator/(FLOAT f) const
    {
        FLOAT inv = 1.0f / f;
        return D3DXVECTOR4(x * inv, y * inv, z * inv, w * inv);
    }
    // Forwards to the member operator, so both operand orders give identical results.
    friend D3DXVECTOR4 operator*(FLOAT f, const D3DXVECTOR4& v) { return v * f; }

    bool operator==(const D3DXVECTOR4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const D3DXVECTOR4& v) const { return !(*this == v); }
};

// ---- matrix

struct D3DXMATRIX : public D3DMATRIX
{
    // Does not produce identity: a plain local has indeterminate elements until something such as
    // D3DXMatrixIdentity or D3DXMatrixMultiply fills them.
    D3DXMATRIX() = default;
    // Implicit, so a D3DMATRIX read back from the device can be used in expressions. It is a copy;
    // later changes do not reach the source.
    D3DXMATRIX(const D3DMATRIX& mat) : D3DMATRIX(mat) {}
    // Takes sixteen floats in row order, the same layout the conversions to FLOAT* expose.
    explicit D3DXMATRIX(const FLOAT* pf);
    D3DXMATRIX(FLOAT f11, FLOAT f12, FLOAT f13, FLOAT f14, FLOAT f21, FLOAT f22, FLOAT f23, FLOAT f24, FLOAT f31,
               FLOAT f32, FLOAT f33, FLOAT f34, FLOAT f41, FLOAT f42, FLOAT f43, FLOAT f44);

    // Indices start at 0 while the field names start at 1, so mat(3, 0) is _41. Neither index is
    // range checked.
    FLOAT& operator()(UINT row, UINT col) { return m[row][col]; }
    FLOAT operator()(UINT row, UINT col) const { return m[row][col]; }

    // Exposes sixteen floats row by row, so mat[12], mat[13] and mat[14] are the translation. Code
    // that expects column vectors in row order needs the transpose.
    operator FLOAT*() { return &_11; }
    operator const FLOAT*() const { return &_11; }

    // Appends mat after the transform already held; a *= b is a = a * b, not b * a.
    D3DXMATRIX& operator*=(const D3DXMATRIX& mat);
    D3DXMATRIX& operator+=(const D3DXMATRIX& mat);
    D3DXMATRIX& operator-=(const D3DXMATRIX& mat);
    // Scales all sixteen elements including _44, so it is not a geometric scale: a point's w is
    // multiplied as well and the divide by w cancels the factor. D3DXMatrixScaling builds a
    // geometric one.
    D3DXMATRIX& operator*=(FLOAT f);
    D3DXMATRIX& operator/=(FLOAT f);

    D3DXMATRIX operator+() const { return *this; }
    D3DXMATRIX operator-() const;

    // this x mat: this applies first.
    D3DXMATRIX operator*(const D3DXMATRIX& mat) const;
    D3DXMATRIX operator+(const D3DXMATRIX& mat) const;
    D3DXMATRIX operator-(const D3DXMATRIX& mat) const;
    D3DXMATRIX operator*(FLOAT f) const;
    D3DXMATRIX operator/(FLOAT f) const;
    friend D3DXMATRIX operator*(FLOAT f, const D3DXMATRIX& mat) { return mat * f; }

    bool operator==(const D3DXMATRIX& mat) const;
    // Defined through operator==, so a matrix containing NaN reports true here even against
    // itself.
    bool operator!=(const D3DXMATRIX& mat) const { return !(*this == mat); }
};

// ---- quaternion: (x, y, z) vector part, w scalar part

struct D3DXQUATERNION
{
    // No rotation is (0, 0, 0, 1), not four zeros. Rotations are expected to have unit length,
    // which none of the constructors or arithmetic operators enforce.
    FLOAT x, y, z, w;

    // Leaves the value unset in a plain declaration; use D3DXQuaternionIdentity for a neutral
    // starting rotation.
    D3DXQUATERNION() = default;
    D3DXQUATERNION(FLOAT fx, FLOAT fy, FLOAT fz, FLOAT fw) : x(fx), y(fy), z(fz), w(fw) {}
    explicit D3DXQUATERNION(const FLOAT* pf) : x(pf[0]), y(pf[1]), z(pf[2]), w(pf[3]) {}

    operator FLOAT*() { return &x; }
    operator const FLOAT*() const { return &x; }

    // Plain component sums, used for blending. The result is in general not unit length and needs
    // D3DXQuaternionNormalize before it serves as a rotation.
    D3DXQUATERNION& operator+=(const D3DXQUATERNION& q)
    {
        x += q.x;
        y += q.y;
        z += q.z;
        w += q.w;
        return *this;
    }
    D3DXQUATERNION& operator-=(const D3DXQUATERNION& q)
    {
        x -= q.x;
        y -= q.y;
        z -= q.z;
        w -= q.w;
        return *this;
    }
    // Not commutative: q joins as the later rotation. The scalar overload below merely rescales
    // the components.
    D3DXQUATERNION& operator*=(const D3DXQUATERNION& q);
    D3DXQUATERNION& operator*=(FLOAT f)
    {
        x *= f;
        y *= f;
        z *= f;
        w *= f;
        return *this;
    }
    D3DXQUATERNION& operator/=(FLOAT f)
    {
        // D3DXQuaternionNormalize and D3DXQuaternionInverse avoid a zero divisor before they
        // divide a quaternion; other callers must do the same.
        FLOAT inv = 1.0f / f;
        x *= inv;
        y *= inv;
        z *= inv;
        w *= inv;
        return *this;
    }

    D3DXQUATERNION operator+() const { return *this; }
    // Describes the same rotation as the original. D3DXQuaternionSlerp uses this to pick the sign
    // that gives the shorter arc. The inverse rotation is the conjugate instead.
    D3DXQUATERNION operator-() const { return D3DXQUATERNION(-x, -y, -z, -w); }
    D3DXQUATERNION operator+(const D3DXQUATERNION& q) const
    {
        return D3DXQUATERNION(x + q.x, y + q.y, z + q.z, w + q.w);
    }
    D3DXQUATERNION operator-(const D3DXQUATERNION& q) const
    {
        return D3DXQUATERNION(x - q.x, y - q.y, z - q.z, w - q.w);
    }
    // Same order as D3DXQuaternionMultiply: this rotation, then q.
    D3DXQUATERNION operator*(const D3DXQUATERNION& q) const;
    D3DXQUATERNION operator*(FLOAT f) const { return D3DXQUATERNION(x * f, y * f, z * f, w * f); }
    D3DXQUATERNION operator/(FLOAT f) const
    {
        // The reciprocal is formed once; for a quaternion of length 2 it is 0.5 and halves the
        // four components.
        FLOAT inv = 1.0f / f;
        return D3DXQUATERNION(x * inv, y * inv, z * inv, w * inv);
    }
    friend D3DXQUATERNION operator*(FLOAT f, const D3DXQUATERNION& q) { return q * f; }

    // Compares components rather than rotations, so q and -q are unequal here although they turn a
    // vector the same way.
    bool operator==(const D3DXQUATERNION& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const D3DXQUATERNION& q) const { return !(*this == q); }
};

// ---- plane: a x + b y + c z + d = 0

struct D3DXPLANE
{
    // (a, b, c) is the normal and d the offset along it. If the normal is not unit length, values
    // computed from the plane are scaled by its length.
    FLOAT a, b, c, d;

    // Leaves the coefficients unset in a plain declaration.
    D3DXPLANE() = default;
    D3DXPLANE(FLOAT fa, FLOAT fb, FLOAT fc, FLOAT fd) : a(fa), b(fb), c(fc), d(fd) {}
    explicit D3DXPLANE(const FLOAT* pf) : a(pf[0]), b(pf[1]), c(pf[2]), d(pf[3]) {}

    operator FLOAT*() { return &a; }
    operator const FLOAT*() const { return &a; }

    D3DXPLANE operator+() const { return *this; }
    // Keeps the same set of points but turns the normal round, so the positive and negative sides
    // trade places.
    D3DXPLANE operator-() const { return D3DXPLANE(-a, -b, -c, -d); }

    // Multiples such as (0, 1, 0, -2) and (0, 2, 0, -4) describe one plane but compare unequal.
    bool operator==(const D3DXPLANE& p) const { return a == p.a && b == p.b && c == p.c && d == p.d; }
    bool operator!=(const D3DXPLANE& p) const { return !(*this == p); }
};

// ---- colour: four unclamped floats

struct D3DXCOLOR
{
    // The order r, g, b, a must match D3DCOLORVALUE, because the conversions below reinterpret
    // this storage. It differs from the packed DWORD, where alpha occupies the top byte.
    FLOAT r, g, b, a;

    // Leaves the channels unset in a plain declaration, alpha included.
    D3DXCOLOR() = default;
    // Each byte / 255.
    D3DXCOLOR(DWORD argb);
    // Values are stored as given, so results above 1 or below 0 survive until the conversion to
    // DWORD clamps them.
    D3DXCOLOR(FLOAT fr, FLOAT fg, FLOAT fb, FLOAT fa) : r(fr), g(fg), b(fb), a(fa) {}
    D3DXCOLOR(const D3DCOLORVALUE& c) : r(c.r), g(c.g), b(c.b), a(c.a) {}
    // Reads four floats with red first and alpha last, unlike the A, R, G, B order of the packed
    // form.
    explicit D3DXCOLOR(const FLOAT* pf) : r(pf[0]), g(pf[1]), b(pf[2]), a(pf[3]) {}

    // Each channel clamped to 0..1, times 255, rounded; packed A, R, G, B.
    operator DWORD() const;

    // Gives access to the channels as a four-float array, the form shader constant calls take. The
    // pointer belongs to this object and must not outlive it.
    operator FLOAT*() { return &r; }
    operator const FLOAT*() const { return &r; }

    // Same layout as D3DCOLORVALUE.
    operator D3DCOLORVALUE*() { return reinterpret_cast<D3DCOLORVALUE*>(&r); }
    // The const versions keep a read-only colour read-only when it is passed on as a
    // D3DCOLORVALUE.
    operator const D3DCOLORVALUE*() const { return reinterpret_cast<const D3DCOLORVALUE*>(&r); }
    // Yields a reference to this object's own storage and not a copy, so assigning through it
    // changes the colour.
    operator D3DCOLORVALUE&() { return *reinterpret_cast<D3DCOLORVALUE*>(&r); }
    operator const D3DCOLORVALUE&() const { return *reinterpret_cast<const D3DCOLORVALUE*>(&r); }

    // Alpha is summed along with the other channels: adding two opaque colours leaves a = 2, which
    // packs to 0xff.
    D3DXCOLOR& operator+=(const D3DXCOLOR& c)
    {
        r += c.r;
        g += c.g;
        b += c.b;
        a += c.a;
        return *this;
    }
    D3DXCOLOR& operator-=(const D3DXCOLOR& c)
    {
        r -= c.r;
        g -= c.g;
        b -= c.b;
        a -= c.a;
        return *this;
    }
    // Scales alpha too. To darken a colour without making it more transparent, restore a
    // afterwards.
    D3DXCOLOR& operator*=(FLOAT f)
    {
        r *= f;
        g *= f;
        b *= f;
        a *= f;
        return *this;
    }
    D3DXCOLOR& operator/=(FLOAT f)
    {
        // The reciprocal is formed once for the four channels. A zero f is not caught; the
        // infinities it gives pack to 0 or 0xff, and NaN packs to 0.
        FLOAT inv = 1.0f / f;
        r *= inv;
        g *= inv;
        b *= inv;
        a *= inv;
        return *this;
    }

    D3DXCOLOR operator+() const { return *this; }
    // Negates alpha as well; such a colour packs to 0 in the channels that were positive.
    D3DXCOLOR operator-() const { return D3DXCOLOR(-r, -g, -b, -a); }
    D3DXCOLOR operator+(const D3DXCOLOR& c) const { return D3DXCOLOR(r + c.r, g + c.g, b + c.b, a + c.a); }
    D3DXCOLOR operator-(const D3DXCOLOR& c) const { return D3DXCOLOR(r - c.r, g - c.g, b - c.b, a - c.a); }
    // Multiplication by a scalar; the channel-by-channel product of two colours is
    // D3DXColorModulate.
    D3DXCOLOR operator*(FLOAT f) const { return D3DXCOLOR(r * f, g * f, b * f, a * f); }
    D3DXCOLOR operator/(FLOAT f) const
    {
        FLOAT inv = 1.0f / f;
        return D3DXCOLOR(r * inv, g * inv, b * inv, a * inv);
    }
    friend D3DXCOLOR operator*(FLOAT f, const D3DXCOLOR& c) { return c * f; }

    // Compares the floats exactly, so two colours that pack to the same DWORD may still be
    // unequal.
    bool operator==(const D3DXCOLOR& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const D3DXCOLOR& c) const { return !(*this == c); }
};

// ---- 2-D vectors

inline FLOAT D3DXVec2Dot(const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2)
{
    // Zero for perpendicular vectors and negative when they point more than 90 degrees apart.
    return pV1->x * pV2->x + pV1->y * pV2->y;
}
inline FLOAT D3DXVec2LengthSq(const D3DXVECTOR2* pV)
{
    // Avoids the square root, so a distance test can compare this with a squared radius: (3, 4)
    // gives 25, inside a radius of 6 because 25 < 36.
    return pV->x * pV->x + pV->y * pV->y;
}
FLOAT D3DXVec2Length(const D3DXVECTOR2* pV);
// A zero vector stays zero.
D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV);
// The sum is complete in a temporary before it is stored, so pOut may be pV1 or pV2. The other
// inline vector functions follow the same pattern.
inline D3DXVECTOR2* D3DXVec2Add(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2)
{
    *pOut = D3DXVECTOR2(pV1->x + pV2->x, pV1->y + pV2->y);
    return pOut;
}
inline D3DXVECTOR2* D3DXVec2Subtract(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2)
{
    *pOut = D3DXVECTOR2(pV1->x - pV2->x, pV1->y - pV2->y);
    return pOut;
}
inline D3DXVECTOR2* D3DXVec2Scale(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, FLOAT s)
{
    *pOut = D3DXVECTOR2(pV->x * s, pV->y * s);
    return pOut;
}
// pV1 + s (pV2 - pV1)
inline D3DXVECTOR2* D3DXVec2Lerp(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2, FLOAT s)
{
    *pOut = D3DXVECTOR2(pV1->x + s * (pV2->x - pV1->x), pV1->y + s * (pV2->y - pV1->y));
    return pOut;
}

// ---- 3-D vectors

inline FLOAT D3DXVec3Dot(const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2)
{
    // For unit vectors this is the cosine of the angle between them. D3DXMatrixLookAtLH uses it to
    // measure the eye position along each camera axis.
    return pV1->x * pV2->x + pV1->y * pV2->y + pV1->z * pV2->z;
}
inline FLOAT D3DXVec3LengthSq(const D3DXVECTOR3* pV)
{
    // Squaring can overflow to infinity or underflow to 0 for extreme components, and
    // D3DXVec3Length and D3DXVec3Normalize inherit that limit.
    return pV->x * pV->x + pV->y * pV->y + pV->z * pV->z;
}
FLOAT D3DXVec3Length(const D3DXVECTOR3* pV);
// x cross y gives z: (1, 0, 0) and (0, 1, 0) yield (0, 0, 1). Swapping the inputs negates the
// result, and parallel inputs give zero. The length is the product of both lengths and the sine of
// the angle, so normalise it where a unit vector is needed.
inline D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2)
{
    *pOut = D3DXVECTOR3(pV1->y * pV2->z - pV1->z * pV2->y, pV1->z * pV2->x - pV1->x * pV2->z,
                        pV1->x * pV2->y - pV1->y * pV2->x);
    return pOut;
}
inline D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2)
{
    *pOut = D3DXVECTOR3(pV1->x + pV2->x, pV1->y + pV2->y, pV1->z + pV2->z);
    return pOut;
}
inline D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2)
{
    *pOut = D3DXVECTOR3(pV1->x - pV2->x, pV1->y - pV2->y, pV1->z - pV2->z);
    return pOut;
}
inline D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, FLOAT s)
{
    *pOut = D3DXVECTOR3(pV->x * s, pV->y * s, pV->z * s);
    return pOut;
}
// pV1 + s (pV2 - pV1)
inline D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2, FLOAT s)
{
    *pOut = D3DXVECTOR3(pV1->x + s * (pV2->x - pV1->x), pV1->y + s * (pV2->y - pV1->y), pV1->z + s * (pV2->z - pV1->z));
    return pOut;
}
// Picks per component, so the result may equal neither input: (1, 5, 3) and (2, 4, 3) give (1, 4,
// 3). Folding a list of points through this gives the low corner of their bounding box. When a
// comparison involves NaN, the value from pV2 is taken.
inline D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2)
{
    *pOut = D3DXVECTOR3(pV1->x < pV2->x ? pV1->x : pV2->x, pV1->y < pV2->y ? pV1->y : pV2->y,
                        pV1->z < pV2->z ? pV1->z : pV2->z);
    return pOut;
}
// The counterpart that gives the high corner of a bounding box; on a NaN comparison it too takes
// the value from pV2.
inline D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2)
{
    *pOut = D3DXVECTOR3(pV1->x > pV2->x ? pV1->x : pV2->x, pV1->y > pV2->y ? pV1->y : pV2->y,
                        pV1->z > pV2->z ? pV1->z : pV2->z);
    return pOut;
}
// A zero vector stays zero (never NaN).
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV);
// (x, y, z, 1) x M, all four components.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM);
// (x, y, z, 1) x M, then divided by w.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM);
// (x, y, z, 0) x M: the 3x3 part only.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM);
// Object space to the viewport: x right from X, y down from Y, z from MinZ to
// MaxZ. Any of the matrices (and the viewport) may be null: identity.
D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DVIEWPORT9* pViewport,
                             const D3DXMATRIX* pProjection, const D3DXMATRIX* pView, const D3DXMATRIX* pWorld);
// The inverse of D3DXVec3Project; null when the combined matrix is singular.
D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DVIEWPORT9* pViewport,
                               const D3DXMATRIX* pProjection, const D3DXMATRIX* pView, const D3DXMATRIX* pWorld);

// ---- 4-D vectors

inline FLOAT D3DXVec4Dot(const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2)
{
    // w counts like the other components. With a plane's coefficients in one vector and (x, y, z,
    // 1) in the other, this equals D3DXPlaneDotCoord.
    return pV1->x * pV2->x + pV1->y * pV2->y + pV1->z * pV2->z + pV1->w * pV2->w;
}
inline FLOAT D3DXVec4LengthSq(const D3DXVECTOR4* pV)
{
    return D3DXVec4Dot(pV, pV);
}
// Includes w, so a point stored with w = 1 has a length of at least 1.
FLOAT D3DXVec4Length(const D3DXVECTOR4* pV);
// (x, y, z, w) x M with no divide by w, which leaves clip-space results intact for a later divide.
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, const D3DXMATRIX* pM);

// ---- matrices

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* pOut);
// Tests for exact equality, so a matrix that rounding has moved off identity returns FALSE.
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* pM);
// pM1 x pM2: pM1 applies first.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2);
// For a pure rotation the transpose is also the inverse, at far less cost than D3DXMatrixInverse.
// That does not hold once scale or translation is present.
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM);
// Zero means the matrix cannot be inverted. For a matrix made of scale, rotation and translation,
// a negative value means it mirrors.
FLOAT D3DXMatrixDeterminant(const D3DXMATRIX* pM);
// Null (pOut untouched) when the determinant is 0. pDeterminant may be null.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* pOut, FLOAT* pDeterminant, const D3DXMATRIX* pM);
// Scale, rotation and translation of a matrix built as S x R x T; fails
// (D3DERR_INVALIDCALL) when a scale is 0. Any output may be null.
HRESULT D3DXMatrixDecompose(D3DXVECTOR3* pOutScale, D3DXQUATERNION* pOutRotation, D3DXVECTOR3* pOutTranslation,
                            const D3DXMATRIX* pM);
// Identity with _41, _42, _43 = x, y, z.
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* pOut, FLOAT x, FLOAT y, FLOAT z);
// Puts the factors on the diagonal with no translation. A factor of 0 is accepted but flattens
// that axis and makes the matrix singular.
D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* pOut, FLOAT sx, FLOAT sy, FLOAT sz);
// Clockwise seen from the positive end of the axis looking at the origin
// (left-handed): RotationY(a>0) turns +x toward -z.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* pOut, FLOAT angle);
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* pOut, FLOAT angle);
// Turns +x toward +y for a positive angle.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* pOut, FLOAT angle);
// The axis is normalised first (a zero axis stays zero).
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* pOut, const D3DXVECTOR3* pV, FLOAT angle);
// pQ should be unit length; it is not normalised here, and another length distorts the result
// instead of scaling it evenly.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* pOut, const D3DXQUATERNION* pQ);
// Roll (z) first, then pitch (x), then yaw (y).
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll);
// Builds the world-to-view matrix. pUp must not be parallel to the line from pEye to pAt, and
// those two points must differ, or the axes collapse to zero.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                               const D3DXVECTOR3* pUp);
// Clip z from 0 (near) to w (far).
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf);
// w and h are the size of the visible box in view units, centred on the view axis. Depth maps zn
// to 0 and zf to 1.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf);
// With l = -w/2, r = w/2, b = -h/2 and t = h/2 this matches D3DXMatrixOrthoLH. Each pair of bounds
// must differ, since their differences are divisors.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* pOut, FLOAT l, FLOAT r, FLOAT b, FLOAT t, FLOAT zn, FLOAT zf);

// ---- quaternions

inline D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* pOut)
{
    *pOut = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
    return pOut;
}
// For unit quaternions this is the cosine of half the angle between the two rotations, up to sign.
// D3DXQuaternionSlerp reads both the arc to take and its blend weights from it.
inline FLOAT D3DXQuaternionDot(const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2)
{
    return pQ1->x * pQ2->x + pQ1->y * pQ2->y + pQ1->z * pQ2->z + pQ1->w * pQ2->w;
}
// Equals 1 for a valid rotation, so it serves as a cheap check for drift before renormalising.
inline FLOAT D3DXQuaternionLengthSq(const D3DXQUATERNION* pQ)
{
    return D3DXQuaternionDot(pQ, pQ);
}
FLOAT D3DXQuaternionLength(const D3DXQUATERNION* pQ);
// Reverses the rotation of a unit quaternion by flipping its axis. For other lengths use
// D3DXQuaternionInverse, which also divides by the squared length.
inline D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ)
{
    *pOut = D3DXQUATERNION(-pQ->x, -pQ->y, -pQ->z, pQ->w);
    return pOut;
}
// A zero quaternion stays zero.
D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ);
// A zero quaternion gives zero rather than NaN.
D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ);
// The rotation pQ1 followed by pQ2 (the Hamilton product pQ2 pQ1).
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2);
// The axis is normalised inside, so its length does not affect the angle. A zero axis gives (0, 0,
// 0, cos(angle / 2)), which is not a unit quaternion in general.
D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* pOut, const D3DXVECTOR3* pV, FLOAT angle);
// The rotation of the 3x3 part (assumed orthonormal).
D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* pOut, const D3DXMATRIX* pM);
// Argument order differs from application order: roll is applied first and yaw last, as in the
// matrix version.
D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll);
// The axis comes back unnormalised, and for a zero rotation it is the zero vector. Either output
// may be null if it is not wanted.
void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* pQ, D3DXVECTOR3* pAxis, FLOAT* pAngle);
// Along the shorter arc; t = 0 gives pQ1, t = 1 gives pQ2 (or its negation).
D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2,
                                    FLOAT t);

// ---- planes

inline FLOAT D3DXPlaneDotCoord(const D3DXPLANE* pP, const D3DXVECTOR3* pV)
{
    // Positive on the side the normal points to, 0 on the plane. With a unit normal it is the
    // signed distance: plane (0, 1, 0, -2) and point (0, 5, 0) give 5 - 2 = 3.
    return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d;
}
// Leaves out d, as suits a direction: the sign tells whether it runs with or against the normal,
// and 0 means it is parallel to the plane.
inline FLOAT D3DXPlaneDotNormal(const D3DXPLANE* pP, const D3DXVECTOR3* pV)
{
    return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z;
}

// ---- colours

inline D3DXCOLOR* D3DXColorAdd(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2)
{
    *pOut = D3DXCOLOR(pC1->r + pC2->r, pC1->g + pC2->g, pC1->b + pC2->b, pC1->a + pC2->a);
    return pOut;
}
// Differences may go below 0 and are kept that way, so a later add can bring them back; only
// packing to a DWORD cuts them off.
inline D3DXCOLOR* D3DXColorSubtract(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2)
{
    *pOut = D3DXCOLOR(pC1->r - pC2->r, pC1->g - pC2->g, pC1->b - pC2->b, pC1->a - pC2->a);
    return pOut;
}
// Applies s to alpha as well as to the colour channels, with no clamping for s above 1.
inline D3DXCOLOR* D3DXColorScale(D3DXCOLOR* pOut, const D3DXCOLOR* pC, FLOAT s)
{
    *pOut = D3DXCOLOR(pC->r * s, pC->g * s, pC->b * s, pC->a * s);
    return pOut;
}
// Channel-by-channel product, as used for tinting. White with alpha 1 leaves the other colour
// unchanged, while two alphas of 0.5 give 0.25.
inline D3DXCOLOR* D3DXColorModulate(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2)
{
    *pOut = D3DXCOLOR(pC1->r * pC2->r, pC1->g * pC2->g, pC1->b * pC2->b, pC1->a * pC2->a);
    return pOut;
}
// pC1 + s (pC2 - pC1), every channel including alpha.
inline D3DXCOLOR* D3DXColorLerp(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2, FLOAT s)
{
    *pOut = D3DXCOLOR(pC1->r + s * (pC2->r - pC1->r), pC1->g + s * (pC2->g - pC1->g), pC1->b + s * (pC2->b - pC1->b),
                      pC1->a + s * (pC2->a - pC1->a));
    // s is not limited to 0..1, so values outside that range extrapolate past the two colours.
    return pOut;
}
