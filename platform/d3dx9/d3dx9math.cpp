/*
 * Builds and combines transforms, projects points, and converts rotations between matrices and
 * quaternions, working on the caller's values with no state kept between calls. The member
 * operators are thin: matrix and quaternion products forward to D3DXMatrixMultiply and
 * D3DXQuaternionMultiply, and the value-returning operators work on a local result. Larger
 * operations stack on smaller ones: projection combines up to three matrices and then uses the
 * point transform, inversion and the determinant share one set of 2x2 minors, and decomposition
 * hands its cleaned rows to the matrix-to-quaternion conversion. Results are gathered in locals or
 * temporaries wherever writing early would spoil an input that is still to be read.
 */
#include "d3dx9math.h"

#include <cmath>

// ---- D3DXMATRIX members

D3DXMATRIX::D3DXMATRIX(const FLOAT* pf)
{
    // Relies on the sixteen elements lying contiguously in row order from _11, so pf[4] lands in
    // _21 and pf[12] in _41. The caller must supply at least 16 floats; nothing here checks the
    // pointer or the length.
    for (int i = 0; i < 16; ++i)
        (&_11)[i] = pf[i];
}

// Arguments come row by row, so f41, f42 and f43 are the translation of a row-vector transform.
// Swapping rows for columns here would transpose each matrix written out as a literal in the
// projection and look-at builders.
D3DXMATRIX::D3DXMATRIX(FLOAT f11, FLOAT f12, FLOAT f13, FLOAT f14, FLOAT f21, FLOAT f22, FLOAT f23, FLOAT f24,
                       FLOAT f31, FLOAT f32, FLOAT f33, FLOAT f34, FLOAT f41, FLOAT f42, FLOAT f43, FLOAT f44)
{
    _11 = f11;
    _12 = f12;
    _13 = f13;
    _14 = f14;
    _21 = f21;
    _22 = f22;
    _23 = f23;
    _24 = f24;
    _31 = f31;
    _32 = f32;
    _33 = f33;
    _34 = f34;
    _41 = f41;
    _42 = f42;
    _43 = f43;
    _44 = f44;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& mat)
{
    // The output is also the first operand. This works because D3DXMatrixMultiply finishes a local
    // product before storing it, which also makes m *= m correct.
    D3DXMatrixMultiply(this, this, &mat);
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& mat)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] += mat.m[r][c];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& mat)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] -= mat.m[r][c];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator*=(FLOAT f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] *= f;
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator/=(FLOAT f)
{
    // One reciprocal is applied to the sixteen elements, so a result can differ in its last bit
    // from a direct division. Dividing by 0 is not trapped: nonzero elements become infinite and
    // zero elements NaN.
    return *this *= 1.0f / f;
}

D3DXMATRIX D3DXMATRIX::operator-() const
{
    D3DXMATRIX out = *this;
    // The compound operator changes the local copy and returns a reference to it, which is copied
    // into the return value before the local goes away.
    return out *= -1.0f;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& mat) const
{
    D3DXMATRIX out;
    // The product is in row-vector order, so (A * B) transforms a point by A and then by B.
    D3DXMatrixMultiply(&out, this, &mat);
    return out;
}

D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& mat) const
{
    D3DXMATRIX out = *this;
    return out += mat;
}

D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& mat) const
{
    D3DXMATRIX out = *this;
    return out -= mat;
}

D3DXMATRIX D3DXMATRIX::operator*(FLOAT f) const
{
    D3DXMATRIX out = *this;
    return out *= f;
}

D3DXMATRIX D3DXMATRIX::operator/(FLOAT f) const
{
    D3DXMATRIX out = *this;
    return out /= f;
}

bool D3DXMATRIX::operator==(const D3DXMATRIX& mat) const
{
    // Exact comparison with no tolerance: two matrices that differ by one rounding step are
    // unequal, and a matrix holding a NaN is unequal even to itself. 0 and -0 do compare equal.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != mat.m[r][c])
                return false;
    return true;
}

// ---- D3DXQUATERNION members

D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q)
{
    // Appends q after the rotation already held. Passing this as both input and output is fine
    // because the multiply copies both operands first.
    D3DXQuaternionMultiply(this, this, &q);
    return *this;
}

D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION& q) const
{
    D3DXQUATERNION out;
    D3DXQuaternionMultiply(&out, this, &q);
    return out;
}

// ---- D3DXCOLOR members

D3DXCOLOR::D3DXCOLOR(DWORD argb)
{
    // Maps 0..255 onto 0..1, so the byte 0x80 becomes 128/255, about 0.502.
    const FLOAT k = 1.0f / 255.0f;
    r = k * static_cast<FLOAT>((argb >> 16) & 0xff);
    g = k * static_cast<FLOAT>((argb >> 8) & 0xff);
    b = k * static_cast<FLOAT>(argb & 0xff);
    // Alpha sits in the top byte of the packed value although it is the last float of the struct.
    a = k * static_cast<FLOAT>((argb >> 24) & 0xff);
}

// Turns one float channel into a byte value by clamping and then rounding to nearest. The result
// stays within 0..0xff, which lets the DWORD conversion OR four of them together without one
// channel spilling into the next.
static DWORD ColorByte(FLOAT f)
{
    if (!(f > 0.0f)) // also NaN
        return 0;
    // Catches large values and infinity before the cast below, since converting an out-of-range
    // float to an integer is undefined.
    if (f >= 1.0f)
        return 0xff;
    // Adding 0.5 turns truncation into rounding: 0.5 gives 127.5 + 0.5 = 128, or 0x80. The largest
    // f reaching this line stays below 255.5 and so truncates to 255.
    return static_cast<DWORD>(f * 255.0f + 0.5f);
}

D3DXCOLOR::operator DWORD() const
{
    // For example r = 1, g = 0.5, b = 0, a = 1 packs to 0xffff8000.
    return (ColorByte(a) << 24) | (ColorByte(r) << 16) | (ColorByte(g) << 8) | ColorByte(b);
}

// ---- vectors

FLOAT D3DXVec2Length(const D3DXVECTOR2* pV)
{
    return std::sqrt(D3DXVec2LengthSq(pV));
}

// Divides by the length, which is read before pOut is written, so normalising in place works. (3,
// 4) has length 5 and gives (0.6, 0.8).
D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV)
{
    FLOAT len = D3DXVec2Length(pV);
    // Guards the division against an exact zero length. Components so small that their squares
    // underflow to 0 take this path too and give the zero vector.
    if (len == 0.0f)
        *pOut = D3DXVECTOR2(0.0f, 0.0f);
    else
        *pOut = D3DXVECTOR2(pV->x / len, pV->y / len);
    return pOut;
}

FLOAT D3DXVec3Length(const D3DXVECTOR3* pV)
{
    return std::sqrt(D3DXVec3LengthSq(pV));
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV)
{
    FLOAT len = D3DXVec3Length(pV);
    // Without this test a zero vector would divide 0 by 0 and pass NaN on to callers such as the
    // look-at and axis-rotation builders.
    if (len == 0.0f)
        *pOut = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    else
        *pOut = D3DXVECTOR3(pV->x / len, pV->y / len, pV->z / len);
    return pOut;
}

// The implied w of 1 adds the fourth row in unscaled. With a translation of (5, 0, 0), the point
// (1, 2, 3) becomes (6, 2, 3, 1).
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM)
{
    const D3DXVECTOR3 v = *pV;
    *pOut = D3DXVECTOR4(v.x * pM->_11 + v.y * pM->_21 + v.z * pM->_31 + pM->_41,
                        v.x * pM->_12 + v.y * pM->_22 + v.z * pM->_32 + pM->_42,
                        v.x * pM->_13 + v.y * pM->_23 + v.z * pM->_33 + pM->_43,
                        v.x * pM->_14 + v.y * pM->_24 + v.z * pM->_34 + pM->_44);
    return pOut;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM)
{
    // A four-component temporary is needed because pOut has no room for w.
    D3DXVECTOR4 h;
    D3DXVec3Transform(&h, pV, pM);
    // For a matrix whose fourth column is (0, 0, 0, 1), w is 1 and the divide changes nothing;
    // after a perspective matrix it performs the foreshortening. A w of 0 is not caught and gives
    // infinite or NaN components.
    FLOAT inv = 1.0f / h.w;
    *pOut = D3DXVECTOR3(h.x * inv, h.y * inv, h.z * inv);
    return pOut;
}

// The fourth row is left out, so translation has no effect on directions. The result is not
// renormalised, and the matrix is applied as given: under non-uniform scale a surface normal needs
// the inverse transpose passed in to stay perpendicular.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM)
{
    const D3DXVECTOR3 v = *pV;
    *pOut = D3DXVECTOR3(v.x * pM->_11 + v.y * pM->_21 + v.z * pM->_31, v.x * pM->_12 + v.y * pM->_22 + v.z * pM->_32,
                        v.x * pM->_13 + v.y * pM->_23 + v.z * pM->_33);
    return pOut;
}

// world x view x projection, null matrices counting as identity.
static D3DXMATRIX CombinedTransform(const D3DXMATRIX* pProjection, const D3DXMATRIX* pView, const D3DXMATRIX* pWorld)
{
    D3DXMATRIX m;
    // Starting from identity gives the right result when the world matrix, or all three matrices,
    // are null.
    D3DXMatrixIdentity(&m);
    if (pWorld)
        m = *pWorld;
    // The order matters because row vectors meet the leftmost matrix first. m serves as input and
    // output, which D3DXMatrixMultiply allows.
    if (pView)
        D3DXMatrixMultiply(&m, &m, pView);
    if (pProjection)
        D3DXMatrixMultiply(&m, &m, pProjection);
    return m;
}

D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DVIEWPORT9* pViewport,
                             const D3DXMATRIX* pProjection, const D3DXMATRIX* pView, const D3DXMATRIX* pWorld)
{
    D3DXMATRIX m = CombinedTransform(pProjection, pView, pWorld);
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, pV, &m);
    // Without a viewport the result stays in the space after the divide by w, where x and y run
    // from -1 to 1 across the visible area.
    if (pViewport)
    {
        const FLOAT w = static_cast<FLOAT>(pViewport->Width);
        const FLOAT h = static_cast<FLOAT>(pViewport->Height);
        // The range -1..1 is shifted to 0..2 and halved. With X = 0 and Width = 800, x = 0 lands
        // on 400 and x = 1 on 800.
        p.x = static_cast<FLOAT>(pViewport->X) + (1.0f + p.x) * w * 0.5f;
        // y is subtracted because it points up before the viewport and down in it: with Y = 0 and
        // Height = 600, y = 1 lands on 0 and y = -1 on 600.
        p.y = static_cast<FLOAT>(pViewport->Y) + (1.0f - p.y) * h * 0.5f;
        p.z = pViewport->MinZ + p.z * (pViewport->MaxZ - pViewport->MinZ);
    }
    *pOut = p;
    return pOut;
}

D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DVIEWPORT9* pViewport,
                               const D3DXMATRIX* pProjection, const D3DXMATRIX* pView, const D3DXMATRIX* pWorld)
{
    D3DXMATRIX m = CombinedTransform(pProjection, pView, pWorld);
    // Inverting in place is allowed. Failure returns before pOut is written, so callers must test
    // the returned pointer before using the result.
    if (!D3DXMatrixInverse(&m, nullptr, &m))
        return nullptr;
    D3DXVECTOR3 p = *pV;
    if (pViewport)
    {
        const FLOAT w = static_cast<FLOAT>(pViewport->Width);
        const FLOAT h = static_cast<FLOAT>(pViewport->Height);
        // The viewport's Width, Height and depth span are divisors below, so each has to be
        // nonzero for a finite answer.
        const FLOAT depth = pViewport->MaxZ - pViewport->MinZ;
        // Undoes the mapping in D3DXVec3Project: with X = 0 and Width = 800, 400 gives 2 * 400 /
        // 800 - 1 = 0.
        p.x = 2.0f * (p.x - static_cast<FLOAT>(pViewport->X)) / w - 1.0f;
        p.y = 1.0f - 2.0f * (p.y - static_cast<FLOAT>(pViewport->Y)) / h;
        p.z = (p.z - pViewport->MinZ) / depth;
    }
    // The divide by w inside the transform is needed here as well, since the inverse of a
    // perspective matrix generally yields a w other than 1.
    D3DXVec3TransformCoord(pOut, &p, &m);
    return pOut;
}

FLOAT D3DXVec4Length(const D3DXVECTOR4* pV)
{
    return std::sqrt(D3DXVec4LengthSq(pV));
}

// The vector's own w scales the fourth row: 1 applies the translation in full and 0 drops it.
// There is no divide by w, so the homogeneous result is returned as it comes.
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, const D3DXMATRIX* pM)
{
    const D3DXVECTOR4 v = *pV;
    *pOut = D3DXVECTOR4(v.x * pM->_11 + v.y * pM->_21 + v.z * pM->_31 + v.w * pM->_41,
                        v.x * pM->_12 + v.y * pM->_22 + v.z * pM->_32 + v.w * pM->_42,
                        v.x * pM->_13 + v.y * pM->_23 + v.z * pM->_33 + v.w * pM->_43,
                        v.x * pM->_14 + v.y * pM->_24 + v.z * pM->_34 + v.w * pM->_44);
    return pOut;
}

// ---- matrices

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* pOut)
{
    *pOut = D3DXMATRIX(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    return pOut;
}

BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* pM)
{
    // The comparison is exact, so a product such as a matrix times its inverse may miss identity
    // by rounding and return FALSE.
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    return *pM == id ? TRUE : FALSE;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2)
{
    // The product is collected here because pOut may be pM1 or pM2; storing elements directly
    // would overwrite values that later sums still read.
    D3DXMATRIX out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = pM1->m[r][0] * pM2->m[0][c] + pM1->m[r][1] * pM2->m[1][c] + pM1->m[r][2] * pM2->m[2][c] +
                          pM1->m[r][3] * pM2->m[3][c];
    *pOut = out;
    return pOut;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM)
{
    // A separate result is required for transposing in place: writing _12 first would destroy the
    // value that _21 needs.
    D3DXMATRIX out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = pM->m[c][r];
    *pOut = out;
    return pOut;
}

// Cofactor expansion through the 2x2 minors of the top and bottom row pairs.
namespace
{
// Shared by the determinant and the inverse, so the twelve 2x2 determinants are worked out once
// for both uses in D3DXMatrixInverse.
struct Minors
{
    // The s values come from rows 1 and 2, the c values from rows 3 and 4. Indices 0 to 5 stand
    // for the column pairs 12, 13, 14, 23, 24 and 34 in both sets.
    FLOAT s0, s1, s2, s3, s4, s5, c0, c1, c2, c3, c4, c5;
    explicit Minors(const D3DXMATRIX& a)
    {
        s0 = a._11 * a._22 - a._21 * a._12;
        s1 = a._11 * a._23 - a._21 * a._13;
        s2 = a._11 * a._24 - a._21 * a._14;
        s3 = a._12 * a._23 - a._22 * a._13;
        s4 = a._12 * a._24 - a._22 * a._14;
        s5 = a._13 * a._24 - a._23 * a._14;
        c5 = a._33 * a._44 - a._43 * a._34;
        c4 = a._32 * a._44 - a._42 * a._34;
        c3 = a._32 * a._43 - a._42 * a._33;
        c2 = a._31 * a._44 - a._41 * a._34;
        c1 = a._31 * a._43 - a._41 * a._33;
        c0 = a._31 * a._42 - a._41 * a._32;
    }
    // Each s is multiplied by the c of the two columns it does not use, hence indices that add up
    // to 5, with the signs of the Laplace expansion. For identity just s0 and c5 are nonzero,
    // giving 1.
    FLOAT Determinant() const { return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0; }
};
} // namespace

FLOAT D3DXMatrixDeterminant(const D3DXMATRIX* pM)
{
    return Minors(*pM).Determinant();
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* pOut, FLOAT* pDeterminant, const D3DXMATRIX* pM)
{
    // The copy keeps the source elements intact if pOut is the same matrix as pM.
    const D3DXMATRIX a = *pM;
    const Minors k(a);
    const FLOAT det = k.Determinant();
    // Stored before the test below, so the caller receives the determinant even when inversion
    // fails.
    if (pDeterminant)
        *pDeterminant = det;
    // Rejects exact zero, infinity and NaN. A nearly singular matrix still passes and can produce
    // very large elements.
    if (det == 0.0f || !std::isfinite(det))
        return nullptr;
    const FLOAT inv = 1.0f / det;
    D3DXMATRIX o;
    // Each element is a cofactor, taken from the transposed position, over the determinant. The
    // first two output columns use the c minors and the last two the s minors. For a scale of 2 on
    // x, y and z, det is 8, c5 is 2, and _11 becomes 2 * 2 / 8 = 0.5.
    o._11 = (a._22 * k.c5 - a._23 * k.c4 + a._24 * k.c3) * inv;
    o._12 = (-a._12 * k.c5 + a._13 * k.c4 - a._14 * k.c3) * inv;
    o._13 = (a._42 * k.s5 - a._43 * k.s4 + a._44 * k.s3) * inv;
    o._14 = (-a._32 * k.s5 + a._33 * k.s4 - a._34 * k.s3) * inv;
    o._21 = (-a._21 * k.c5 + a._23 * k.c2 - a._24 * k.c1) * inv;
    o._22 = (a._11 * k.c5 - a._13 * k.c2 + a._14 * k.c1) * inv;
    o._23 = (-a._41 * k.s5 + a._43 * k.s2 - a._44 * k.s1) * inv;
    o._24 = (a._31 * k.s5 - a._33 * k.s2 + a._34 * k.s1) * inv;
    o._31 = (a._21 * k.c4 - a._22 * k.c2 + a._24 * k.c0) * inv;
    o._32 = (-a._11 * k.c4 + a._12 * k.c2 - a._14 * k.c0) * inv;
    o._33 = (a._41 * k.s4 - a._42 * k.s2 + a._44 * k.s0) * inv;
    o._34 = (-a._31 * k.s4 + a._32 * k.s2 - a._34 * k.s0) * inv;
    o._41 = (-a._21 * k.c3 + a._22 * k.c1 - a._23 * k.c0) * inv;
    o._42 = (a._11 * k.c3 - a._12 * k.c1 + a._13 * k.c0) * inv;
    o._43 = (-a._41 * k.s3 + a._42 * k.s1 - a._43 * k.s0) * inv;
    o._44 = (a._31 * k.s3 - a._32 * k.s1 + a._33 * k.s0) * inv;
    *pOut = o;
    return pOut;
}

HRESULT D3DXMatrixDecompose(D3DXVECTOR3* pOutScale, D3DXQUATERNION* pOutRotation, D3DXVECTOR3* pOutTranslation,
                            const D3DXMATRIX* pM)
{
    const D3DXMATRIX a = *pM;
    // In S x R the scale multiplies whole rows of the rotation, so the row lengths recover the
    // scale factors.
    D3DXVECTOR3 row1(a._11, a._12, a._13), row2(a._21, a._22, a._23), row3(a._31, a._32, a._33);
    D3DXVECTOR3 scale(D3DXVec3Length(&row1), D3DXVec3Length(&row2), D3DXVec3Length(&row3));
    // A mirrored matrix keeps positive lengths on two rows and a negative third.
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &row1, &row2);
    // This triple product is the determinant of the 3x3 part, negative when the matrix mirrors.
    // The mirrored axis cannot be recovered, so the sign goes to x: diag(1, -1, 1) yields scale
    // (-1, 1, 1) and a half turn about z, which multiply back to the same matrix.
    if (D3DXVec3Dot(&cross, &row3) < 0.0f)
        scale.x = -scale.x;
    // Scale and translation are written before the zero check, so they are filled in even when the
    // call returns D3DERR_INVALIDCALL; the rotation is then left alone.
    if (pOutScale)
        *pOutScale = scale;
    if (pOutTranslation)
        *pOutTranslation = D3DXVECTOR3(a._41, a._42, a._43);
    // Must come before the divisions below, which would otherwise feed infinities or NaN to the
    // quaternion conversion.
    if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f)
        return D3DERR_INVALIDCALL;
    if (pOutRotation)
    {
        D3DXMATRIX r;
        D3DXMatrixIdentity(&r);
        // Dividing by the signed scale gives unit rows and also turns a mirrored basis back into a
        // proper rotation, which D3DXQuaternionRotationMatrix needs.
        r._11 = a._11 / scale.x;
        r._12 = a._12 / scale.x;
        r._13 = a._13 / scale.x;
        r._21 = a._21 / scale.y;
        r._22 = a._22 / scale.y;
        r._23 = a._23 / scale.y;
        r._31 = a._31 / scale.z;
        r._32 = a._32 / scale.z;
        r._33 = a._33 / scale.z;
        D3DXQuaternionRotationMatrix(pOutRotation, &r);
    }
    return D3D_OK;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* pOut, FLOAT x, FLOAT y, FLOAT z)
{
    D3DXMatrixIdentity(pOut);
    pOut->_41 = x;
    pOut->_42 = y;
    pOut->_43 = z;
    return pOut;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* pOut, FLOAT sx, FLOAT sy, FLOAT sz)
{
    D3DXMatrixIdentity(pOut);
    pOut->_11 = sx;
    pOut->_22 = sy;
    pOut->_33 = sz;
    return pOut;
}

// Row 2 is the image of +y, here (0, c, s), so a positive angle turns +y toward +z.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* pOut, FLOAT angle)
{
    const FLOAT c = std::cos(angle), s = std::sin(angle);
    D3DXMatrixIdentity(pOut);
    pOut->_22 = c;
    pOut->_23 = s;
    pOut->_32 = -s;
    pOut->_33 = c;
    return pOut;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* pOut, FLOAT angle)
{
    const FLOAT c = std::cos(angle), s = std::sin(angle);
    D3DXMatrixIdentity(pOut);
    pOut->_11 = c;
    // The minus sign is in row 1 here, unlike the X and Z versions, because the cyclic order of
    // axes is z then x: +z turns toward +x.
    pOut->_13 = -s;
    pOut->_31 = s;
    pOut->_33 = c;
    return pOut;
}

// At 90 degrees row 1 becomes (0, 1, 0), so +x is carried onto +y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* pOut, FLOAT angle)
{
    const FLOAT c = std::cos(angle), s = std::sin(angle);
    D3DXMatrixIdentity(pOut);
    pOut->_11 = c;
    pOut->_12 = s;
    pOut->_21 = -s;
    pOut->_22 = c;
    return pOut;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* pOut, const D3DXVECTOR3* pV, FLOAT angle)
{
    D3DXVECTOR3 v;
    // The formula below holds for a unit axis. With a zero axis the terms in v vanish and the 3x3
    // part is cos(angle) times identity.
    D3DXVec3Normalize(&v, pV);
    const FLOAT c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    D3DXMatrixIdentity(pOut);
    // Rodrigues' formula: t terms keep the part along the axis, c and s terms turn the rest. With
    // the axis (0, 0, 1) it reduces to D3DXMatrixRotationZ, with _12 = s, _21 = -s and _33 = t + c
    // = 1.
    pOut->_11 = t * v.x * v.x + c;
    pOut->_12 = t * v.x * v.y + s * v.z;
    pOut->_13 = t * v.x * v.z - s * v.y;
    pOut->_21 = t * v.x * v.y - s * v.z;
    pOut->_22 = t * v.y * v.y + c;
    pOut->_23 = t * v.y * v.z + s * v.x;
    pOut->_31 = t * v.x * v.z + s * v.y;
    pOut->_32 = t * v.y * v.z - s * v.x;
    pOut->_33 = t * v.z * v.z + c;
    return pOut;
}

// Expects a unit quaternion, since nothing is normalised here. A quarter turn about z, (0, 0,
// 0.7071, 0.7071), gives _11 = 1 - 2 * 0.5 = 0 and _12 = 2 * 0.5 = 1, matching
// D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* pOut, const D3DXQUATERNION* pQ)
{
    const D3DXQUATERNION q = *pQ;
    D3DXMatrixIdentity(pOut);
    pOut->_11 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    pOut->_12 = 2.0f * (q.x * q.y + q.z * q.w);
    pOut->_13 = 2.0f * (q.x * q.z - q.y * q.w);
    pOut->_21 = 2.0f * (q.x * q.y - q.z * q.w);
    pOut->_22 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    pOut->_23 = 2.0f * (q.y * q.z + q.x * q.w);
    pOut->_31 = 2.0f * (q.x * q.z + q.y * q.w);
    pOut->_32 = 2.0f * (q.y * q.z - q.x * q.w);
    pOut->_33 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    return pOut;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll)
{
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    // pOut holds the roll-pitch product in between, and yaw is appended last. Reordering these two
    // products changes the resulting orientation.
    D3DXMatrixMultiply(pOut, &z, &x);
    return D3DXMatrixMultiply(pOut, pOut, &y);
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                               const D3DXVECTOR3* pUp)
{
    const D3DXVECTOR3 eye = *pEye;
    D3DXVECTOR3 zaxis = *pAt - eye, xaxis, yaxis;
    D3DXVec3Normalize(&zaxis, &zaxis);
    // Up need be neither unit length nor perpendicular to the view direction. If it is parallel to
    // that direction, or eye equals target, the cross product is zero, the normalise keeps it zero
    // and the matrix is singular.
    D3DXVec3Cross(&xaxis, pUp, &zaxis);
    D3DXVec3Normalize(&xaxis, &xaxis);
    // No normalising is needed, since both inputs are unit length and perpendicular. The axes then
    // fill the columns, inverting the camera's rotation, and the dot products undo its position:
    // an eye at (0, 0, -5) facing the origin puts the origin at z = 5.
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *pOut = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0.0f, xaxis.y, yaxis.y, zaxis.y, 0.0f, xaxis.z, yaxis.z, zaxis.z,
                       0.0f, -D3DXVec3Dot(&xaxis, &eye), -D3DXVec3Dot(&yaxis, &eye), -D3DXVec3Dot(&zaxis, &eye), 1.0f);
    return pOut;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf)
{
    // fovy is the full vertical angle, hence the half: 90 degrees gives tan(45 degrees) = 1 and a
    // scale of 1.
    const FLOAT yScale = 1.0f / std::tan(fovy * 0.5f);
    // aspect is width over height, so a wide view shrinks x. The depth terms below need zn and zf
    // to differ: with zn = 1 and zf = 2 they are 2 and -2, so z = 1 gives 0 / 1 = 0 and z = 2
    // gives 2 / 2 = 1.
    const FLOAT xScale = yScale / aspect;
    *pOut = D3DXMATRIX(xScale, 0.0f, 0.0f, 0.0f, 0.0f, yScale, 0.0f, 0.0f, 0.0f, 0.0f, zf / (zf - zn), 1.0f, 0.0f, 0.0f,
                       -zn * zf / (zf - zn), 0.0f);
    return pOut;
}

// Centred box projection that leaves w at 1, so size does not depend on depth. With zn = 1 and zf
// = 5, z = 1 gives 0.25 - 0.25 = 0 and z = 5 gives 1.25 - 0.25 = 1. Width, height and the depth
// span must be nonzero.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf)
{
    *pOut = D3DXMATRIX(2.0f / w, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f / h, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / (zf - zn), 0.0f, 0.0f,
                       0.0f, zn / (zn - zf), 1.0f);
    return pOut;
}

// Maps l..r and b..t onto -1..1. With l = 0 and r = 800, _41 is -1 and x = 800 gives 2 - 1 = 1.
// Passing b = 600 and t = 0 makes y run downward, as in screen coordinates.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* pOut, FLOAT l, FLOAT r, FLOAT b, FLOAT t, FLOAT zn, FLOAT zf)
{
    *pOut = D3DXMATRIX(2.0f / (r - l), 0.0f, 0.0f, 0.0f, 0.0f, 2.0f / (t - b), 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / (zf - zn),
                       0.0f, (l + r) / (l - r), (t + b) / (b - t), zn / (zn - zf), 1.0f);
    return pOut;
}

// ---- quaternions

FLOAT D3DXQuaternionLength(const D3DXQUATERNION* pQ)
{
    return std::sqrt(D3DXQuaternionLengthSq(pQ));
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ)
{
    FLOAT len = D3DXQuaternionLength(pQ);
    if (len == 0.0f)
        *pOut = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 0.0f);
    else
        *pOut = *pQ / len;
    return pOut;
}

// The inverse is the conjugate over the squared length; for a unit quaternion that is just the
// conjugate. A zero quaternion has no inverse and yields zero instead of dividing by 0.
D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ)
{
    const FLOAT lenSq = D3DXQuaternionLengthSq(pQ);
    D3DXQUATERNION c;
    D3DXQuaternionConjugate(&c, pQ);
    *pOut = lenSq == 0.0f ? D3DXQUATERNION(0.0f, 0.0f, 0.0f, 0.0f) : c / lenSq;
    return pOut;
}

// Both operands are copied before the write, so pOut may be either. Two quarter turns about z, (0,
// 0, 0.7071, 0.7071) each, give z = 0.5 + 0.5 = 1 and w = 0.5 - 0.5 = 0, a half turn.
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2)
{
    // Hamilton product a b with a = pQ2, b = pQ1.
    const D3DXQUATERNION a = *pQ2, b = *pQ1;
    *pOut =
        D3DXQUATERNION(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                       a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* pOut, const D3DXVECTOR3* pV, FLOAT angle)
{
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, pV);
    // Quaternions store the half angle, so 90 degrees about z gives (0, 0, 0.7071, 0.7071).
    const FLOAT s = std::sin(angle * 0.5f);
    *pOut = D3DXQUATERNION(v.x * s, v.y * s, v.z * s, std::cos(angle * 0.5f));
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* pOut, const D3DXMATRIX* pM)
{
    const D3DXMATRIX& m = *pM;
    // For a rotation matrix the trace equals 4w^2 - 1, so a positive trace means |w| is above 0.5
    // and is a sound divisor. Otherwise the branches below solve first for the component with the
    // largest diagonal entry, avoiding a division by something near 0.
    const FLOAT trace = m._11 + m._22 + m._33;
    D3DXQUATERNION q;
    if (trace > 0.0f)
    {
        FLOAT s = std::sqrt(trace + 1.0f) * 2.0f; // 4w
        q.w = 0.25f * s;
        // The difference _23 - _32 equals 4xw, so dividing by 4w leaves x; the order of
        // subtraction sets the rotation's direction.
        q.x = (m._23 - m._32) / s;
        q.y = (m._31 - m._13) / s;
        q.z = (m._12 - m._21) / s;
    }
    else if (m._11 >= m._22 && m._11 >= m._33)
    {
        // A half turn about x has the diagonal (1, -1, -1): s = 2 * sqrt(4) = 4, so x = 1 and w =
        // 0. The first branch's formula would have divided by 0 here.
        FLOAT s = std::sqrt(1.0f + m._11 - m._22 - m._33) * 2.0f; // 4x
        q.x = 0.25f * s;
        // Sums of mirrored elements give products of two vector components, here 4xy, while the
        // differences give products with w.
        q.y = (m._12 + m._21) / s;
        q.z = (m._13 + m._31) / s;
        q.w = (m._23 - m._32) / s;
    }
    else if (m._22 >= m._33)
    {
        FLOAT s = std::sqrt(1.0f + m._22 - m._11 - m._33) * 2.0f; // 4y
        q.x = (m._12 + m._21) / s;
        q.y = 0.25f * s;
        q.z = (m._23 + m._32) / s;
        q.w = (m._31 - m._13) / s;
    }
    else
    {
        FLOAT s = std::sqrt(1.0f + m._33 - m._11 - m._22) * 2.0f; // 4z
        q.x = (m._13 + m._31) / s;
        q.y = (m._23 + m._32) / s;
        q.z = 0.25f * s;
        q.w = (m._12 - m._21) / s;
    }
    *pOut = q;
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll)
{
    const D3DXVECTOR3 ax(1.0f, 0.0f, 0.0f), ay(0.0f, 1.0f, 0.0f), az(0.0f, 0.0f, 1.0f);
    D3DXQUATERNION qz, qx, qy;
    D3DXQuaternionRotationAxis(&qz, &az, roll);
    D3DXQuaternionRotationAxis(&qx, &ax, pitch);
    D3DXQuaternionRotationAxis(&qy, &ay, yaw);
    // Combines in the same order as D3DXMatrixRotationYawPitchRoll, so both describe the same
    // orientation for the same angles.
    D3DXQuaternionMultiply(pOut, &qz, &qx);
    return D3DXQuaternionMultiply(pOut, pOut, &qy);
}

void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* pQ, D3DXVECTOR3* pAxis, FLOAT* pAngle)
{
    // The vector part is handed over as it is, not normalised: for a unit quaternion its length is
    // the sine of half the angle. Either output may be null.
    if (pAxis)
        *pAxis = D3DXVECTOR3(pQ->x, pQ->y, pQ->z);
    if (pAngle)
    {
        // Rounding can push w slightly past 1, where acos returns NaN, so it is clamped. The
        // resulting angle lies between 0 and 2 pi.
        FLOAT w = pQ->w < -1.0f ? -1.0f : (pQ->w > 1.0f ? 1.0f : pQ->w);
        *pAngle = 2.0f * std::acos(w);
    }
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2, FLOAT t)
{
    const D3DXQUATERNION a = *pQ1;
    D3DXQUATERNION b = *pQ2;
    FLOAT cosom = D3DXQuaternionDot(&a, &b);
    // q and -q describe the same rotation. A negative dot means the stored signs would take the
    // long way round, so b is flipped, and its cosine with it.
    if (cosom < 0.0f)
    {
        cosom = -cosom;
        b = -b;
    }
    FLOAT k0, k1;
    // Also sends a cosine that rounding has pushed above 1 to the linear branch, keeping it away
    // from acos.
    if (1.0f - cosom > 1e-5f)
    {
        // omega is the angle between the quaternions, half the rotation between them. From
        // identity to a half turn about z, cosom is 0 and omega is 90 degrees; t = 0.5 gives both
        // weights 0.7071, a quarter turn.
        const FLOAT omega = std::acos(cosom);
        const FLOAT sinom = std::sin(omega);
        k0 = std::sin((1.0f - t) * omega) / sinom;
        k1 = std::sin(t * omega) / sinom;
    }
    else
    {
        // Nearly the same rotation: linear is exact enough and avoids 0/0.
        k0 = 1.0f - t;
        // The weights add up to 1 and the sum is not renormalised. t is not clamped in either
        // branch, so values outside 0..1 extrapolate.
        k1 = t;
    }
    *pOut = a * k0 + b * k1;
    return pOut;
}
