/*
 * Checks the D3DX math functions against values worked out by hand and against each other. The
 * conventions pinned down throughout are row vectors multiplied from the left, translation in the
 * fourth row, left-handed axes and depth running from 0 to 1. The tests build matrices or
 * quaternions, push points through them with the small helpers below, and compare within a
 * tolerance. Where a function has an equivalent route, such as quaternion against matrix, both are
 * computed and must agree.
 */
#include <d3dx9math.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// An absolute tolerance, not a relative one, so checks on larger results such as sqrt(200) pass a
// looser value of their own.
constexpr float kEps = 1e-5f;

// Row and column are reported from one to match the member names: a mismatch in m[2][0] prints
// "row 3 col 1", which is _31. The non-fatal check lets one failure list each element that
// differs.
void ExpectMatrixNear(const D3DXMATRIX& expected, const D3DXMATRIX& actual, float eps = kEps)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected.m[r][c], actual.m[r][c], eps) << "row " << r + 1 << " col " << c + 1;
}

// An eps of 0 is allowed and demands equal components.
void ExpectVecNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float eps = kEps)
{
    EXPECT_NEAR(expected.x, actual.x, eps);
    EXPECT_NEAR(expected.y, actual.y, eps);
    EXPECT_NEAR(expected.z, actual.z, eps);
}

// Treats p as a row vector with w = 1 and divides by the resulting w, so translation and
// perspective both take effect. Taking p by const reference lets callers pass a braced list.
D3DXVECTOR3 Transform(const D3DXVECTOR3& p, const D3DXMATRIX& m)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &p, &m);
    return out;
}

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}
} // namespace

TEST(D3DXMath, RotationsTurnTheAxesLeftHanded)
{
    const float h = D3DX_PI / 2;
    struct Case
    {
        const char* name;
        D3DXMATRIX* (*fn)(D3DXMATRIX*, FLOAT);
        D3DXVECTOR3 in, out;
    } cases[] = {
        {"Y: +x toward -z", D3DXMatrixRotationY, {1, 0, 0}, {0, 0, -1}},
        {"Y: +z toward +x", D3DXMatrixRotationY, {0, 0, 1}, {1, 0, 0}},
        {"Z: +x toward +y", D3DXMatrixRotationZ, {1, 0, 0}, {0, 1, 0}},
        {"X: +y toward +z", D3DXMatrixRotationX, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        D3DXMATRIX m;
        c.fn(&m, h);
        ExpectVecNear(c.out, Transform(c.in, m));
    }
    // After a quarter turn the cosine is almost zero, so the table above says little about the
    // cosine entries. A small angle fixes both the cosines and the sign of each sine: minus in
    // _13, plus in _31.
    D3DXMATRIX y;
    D3DXMatrixRotationY(&y, 0.3f);
    EXPECT_FLOAT_EQ(std::cos(0.3f), y._11);
    EXPECT_FLOAT_EQ(-std::sin(0.3f), y._13);
    EXPECT_FLOAT_EQ(std::sin(0.3f), y._31);
    EXPECT_FLOAT_EQ(std::cos(0.3f), y._33);
}

// With row vectors, s * t scales first: x = 1 becomes 2, then 3. The reverse product moves first:
// 1 becomes 2, then 4.
TEST(D3DXMath, MultiplyAppliesTheLeftOperandFirst)
{
    D3DXMATRIX s, t, st, ts;
    D3DXMatrixScaling(&s, 2, 2, 2);
    D3DXMatrixTranslation(&t, 1, 0, 0);
    D3DXMatrixMultiply(&st, &s, &t);
    ts = t * s;
    ExpectVecNear({3, 0, 0}, Transform({1, 0, 0}, st));
    ExpectVecNear({4, 0, 0}, Transform({1, 0, 0}, ts));
    EXPECT_FLOAT_EQ(1.0f, t._41);

    // The output may alias an operand.
    D3DXMATRIX a = s;
    D3DXMatrixMultiply(&a, &a, &t);
    ExpectMatrixNear(st, a);
    // The compound operator must put its right operand second, giving s * t again and not t * s.
    a = s;
    a *= t;
    ExpectMatrixNear(st, a);
}

TEST(D3DXMath, RotationAxisNormalisesAndAgreesWithTheAxisRotations)
{
    D3DXMATRIX axis, ref;
    // The z axis has length 5 on purpose: it matches the plain Z rotation only if the function
    // normalises it first.
    const D3DXVECTOR3 y(0, 1, 0), z(0, 0, 5), zero(0, 0, 0);
    D3DXMatrixRotationAxis(&axis, &y, 0.7f);
    D3DXMatrixRotationY(&ref, 0.7f);
    ExpectMatrixNear(ref, axis);
    D3DXMatrixRotationAxis(&axis, &z, -1.1f);
    D3DXMatrixRotationZ(&ref, -1.1f);
    ExpectMatrixNear(ref, axis);
    // A zero axis normalises to zero: only the cosine is left on the diagonal.
    D3DXMatrixRotationAxis(&axis, &zero, D3DX_PI);
    // cos(pi) is -1, and the sine and (1 - cos) terms are multiplied by the zero axis, so the
    // expected matrix is a scale by -1 with _44 still 1.
    D3DXMatrixScaling(&ref, -1, -1, -1);
    ExpectMatrixNear(ref, axis);
}

// The arguments come as yaw (Y), pitch (X), roll (Z), while the product applies Z, X, Y. Three
// different angles make a swapped argument or a changed order show up.
TEST(D3DXMath, YawPitchRollIsRollThenPitchThenYaw)
{
    D3DXMATRIX ypr, x, y, z;
    D3DXMatrixRotationYawPitchRoll(&ypr, 0.4f, -0.9f, 1.3f);
    D3DXMatrixRotationX(&x, -0.9f);
    D3DXMatrixRotationY(&y, 0.4f);
    D3DXMatrixRotationZ(&z, 1.3f);
    ExpectMatrixNear(z * x * y, ypr);
}

TEST(D3DXMath, LookAtLH)
{
    D3DXMATRIX v;
    D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&v, &eye, &at, &up);
    // The eye looks straight along +z, so the rotation part is the identity and the fourth row
    // only moves the world 5 units forward, away from the eye.
    ExpectMatrixNear(D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1), v);

    // Looking down at 45 degrees from (0, 10, -10).
    eye = D3DXVECTOR3(0, 10, -10);
    D3DXMatrixLookAtLH(&v, &eye, &at, &up);
    // Forward is (0, -a, a) and up is (0, a, a), stored as columns. The fourth row holds the
    // negated dot products of the eye with the axes: 10a - 10a = 0 for up, and 10a + 10a = 20a for
    // forward.
    const float a = std::sqrt(0.5f);
    ExpectMatrixNear(D3DXMATRIX(1, 0, 0, 0, 0, a, -a, 0, 0, a, a, 0, 0, 0, 20 * a, 1), v);
    ExpectVecNear({0, 0, 0}, Transform(eye, v));
    // The target lies on the view's z axis at its distance from the eye, sqrt(100 + 100), about
    // 14.14, which is the same 20a.
    ExpectVecNear({0, 0, std::sqrt(200.0f)}, Transform(at, v), 1e-4f);
    // The camera's right is +x of view space; the world up projects to +y.
    ExpectVecNear({1, 0, 0}, Transform(eye + D3DXVECTOR3(1, 0, 0), v));
}

TEST(D3DXMath, PerspectiveFovLHMapsNearAndFarToZeroAndOne)
{
    D3DXMATRIX p;
    D3DXMatrixPerspectiveFovLH(&p, D3DX_PI / 4, 640.0f / 480.0f, 1.0f, 1000.0f);
    // The angle is the full vertical field of view, so the scale is the cotangent of half of it.
    // The horizontal scale is that divided by the aspect ratio, hence the factor 480 / 640 = 0.75.
    const float ys = 1.0f / std::tan(D3DX_PI / 8);
    ExpectMatrixNear(
        D3DXMATRIX(ys * 0.75f, 0, 0, 0, 0, ys, 0, 0, 0, 0, 1000.0f / 999.0f, 1, 0, 0, -1000.0f / 999.0f, 0), p);
    // The cotangent of 22.5 degrees is 1 + sqrt(2), a literal that does not depend on the formula
    // for ys.
    EXPECT_NEAR(2.4142136f, p._22, 1e-5f);
    // View z becomes w, so depth is (z - 1) * (1000 / 999) / z: 0 at z = 1, and 999 * (1000 / 999)
    // / 1000 = 1 at z = 1000.
    EXPECT_NEAR(0.0f, Transform({0, 0, 1}, p).z, 1e-6f);
    EXPECT_NEAR(1.0f, Transform({0, 0, 1000}, p).z, 1e-6f);
    // The top edge of the frustum at distance 10 lands on y = 1.
    EXPECT_NEAR(1.0f, Transform({0, 10 * std::tan(D3DX_PI / 8), 10}, p).y, 1e-5f);
}

TEST(D3DXMath, TransformCoordDividesByWAndTransformNormalIgnoresTranslation)
{
    D3DXMATRIX m = Identity();
    m._41 = 1;
    m._42 = 2;
    m._43 = 3;
    m._44 = 2; // w = 2 for every point with this fourth column
    // Each sum is halved by w: (1 + 1) / 2 = 1, (1 + 2) / 2 = 1.5, (1 + 3) / 2 = 2.
    ExpectVecNear({1, 1.5f, 2}, Transform({1, 1, 1}, m));
    D3DXVECTOR4 h;
    D3DXVECTOR3 p(1, 1, 1);
    // The four-component version leaves the division to the caller, so x stays 2 beside w = 2.
    D3DXVec3Transform(&h, &p, &m);
    EXPECT_FLOAT_EQ(2.0f, h.w);
    EXPECT_FLOAT_EQ(2.0f, h.x);
    D3DXVECTOR3 n;
    // Only the upper 3x3 part applies to a normal. It is the identity here, so neither the
    // translation nor _44 may change the result.
    D3DXVec3TransformNormal(&n, &p, &m);
    ExpectVecNear({1, 1, 1}, n);
}

TEST(D3DXMath, InverseAndDeterminant)
{
    D3DXMATRIX s, r, t, m, inv;
    D3DXMatrixScaling(&s, 2, 3, 0.5f);
    D3DXMatrixRotationYawPitchRoll(&r, 0.3f, 1.2f, -0.4f);
    D3DXMatrixTranslation(&t, 4, -7, 9);
    m = s * r * t;
    float det = 0;
    ASSERT_NE(nullptr, D3DXMatrixInverse(&inv, &det, &m));
    // Rotation and translation have determinant 1, which leaves the scale factors: 2 * 3 * 0.5 =
    // 3.
    EXPECT_NEAR(3.0f, det, 1e-4f);
    EXPECT_NEAR(3.0f, D3DXMatrixDeterminant(&m), 1e-4f);
    ExpectMatrixNear(Identity(), m * inv, 1e-5f);
    ExpectMatrixNear(Identity(), inv * m, 1e-5f);

    // A view matrix's inverse has the eye in its fourth row.
    D3DXVECTOR3 eye(3, 8, -2), at(0, 0, 4), up(0, 1, 0);
    D3DXMatrixLookAtLH(&m, &eye, &at, &up);
    D3DXMatrixInverse(&inv, nullptr, &m);
    ExpectVecNear(eye, {inv._41, inv._42, inv._43}, 1e-5f);

    // Singular: null and the output untouched.
    D3DXMATRIX flat;
    D3DXMatrixScaling(&flat, 1, 0, 1);
    // A known value is needed here to tell an untouched output from a written one. det still holds
    // about 3 from the first call, so reading 0 below proves that it is set even when the
    // inversion fails.
    inv = Identity();
    EXPECT_EQ(nullptr, D3DXMatrixInverse(&inv, &det, &flat));
    EXPECT_EQ(0.0f, det);
    ExpectMatrixNear(Identity(), inv);

    // m still holds the view matrix, so inverting it in place must give the same eye position as
    // before.
    D3DXMatrixInverse(&m, nullptr, &m); // aliasing
    ExpectVecNear(eye, {m._41, m._42, m._43}, 1e-5f);
}

TEST(D3DXMath, TransposeSwapsRowsAndColumns)
{
    D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), t;
    D3DXMatrixTranspose(&t, &m);
    EXPECT_EQ(D3DXMATRIX(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16), t);
    // The call operator counts from zero: row 1, column 2 is element 1 * 4 + 2 = 6, the seventh
    // value.
    EXPECT_EQ(7.0f, m(1, 2));
}

TEST(D3DXMath, ProjectAndUnproject)
{
    // The camera aims at the origin, so that point must project to the middle of the viewport,
    // (320, 240).
    D3DXVECTOR3 eye(0, 5, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX view, proj, world = Identity();
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 4, 4.0f / 3.0f, 1.0f, 1000.0f);
    D3DVIEWPORT9 vp = {0, 0, 640, 480, 0.0f, 1.0f};
    D3DXVECTOR3 s;
    D3DXVec3Project(&s, &at, &vp, &proj, &view, &world);
    EXPECT_NEAR(320.0f, s.x, 1e-3f);
    EXPECT_NEAR(240.0f, s.y, 1e-3f);
    EXPECT_GT(s.z, 0.0f);
    EXPECT_LT(s.z, 1.0f);

    // A point up and to the right lands right of and above the centre (y down).
    D3DXVECTOR3 p(1, 1, 0);
    // A null world matrix stands for the identity, as passed explicitly in the call above.
    D3DXVec3Project(&s, &p, &vp, &proj, &view, nullptr);
    EXPECT_GT(s.x, 320.0f);
    EXPECT_LT(s.y, 240.0f);
    D3DXVECTOR3 back;
    // s.z carries the depth from the projection. Without it the screen point would only give a
    // ray, not the original point.
    ASSERT_NE(nullptr, D3DXVec3Unproject(&back, &s, &vp, &proj, &view, nullptr));
    ExpectVecNear(p, back, 1e-3f);

    // The unit viewport of the camera controller's pan.
    D3DVIEWPORT9 unit = {0, 0, 1, 1, 0.0f, 1.0f};
    // With a width and height of 1 the result is a fraction of the view, so the centre is 0.5 on
    // both axes.
    D3DXVec3Project(&s, &at, &unit, &proj, &view, nullptr);
    EXPECT_NEAR(0.5f, s.x, 1e-5f);
    EXPECT_NEAR(0.5f, s.y, 1e-5f);
}

TEST(D3DXMath, VectorsNormaliseZeroToZero)
{
    // out starts at 9 so that the zero result must come from a write.
    D3DXVECTOR3 v(0, 0, 0), out(9, 9, 9);
    D3DXVec3Normalize(&out, &v);
    ExpectVecNear({0, 0, 0}, out, 0);
    v = D3DXVECTOR3(3, 0, 4);
    EXPECT_FLOAT_EQ(5.0f, D3DXVec3Length(&v));
    EXPECT_FLOAT_EQ(25.0f, D3DXVec3LengthSq(&v));
    // Input and output are the same vector, so its length has to be taken before a component is
    // overwritten: (3, 0, 4) / 5.
    D3DXVec3Normalize(&v, &v);
    ExpectVecNear({0.6f, 0, 0.8f}, v);

    D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), c;
    D3DXVec3Cross(&c, &x, &y);
    ExpectVecNear({0, 0, 1}, c);
    D3DXVECTOR3 a(1, 2, 3), b(3, 2, 1), l;
    // A quarter of the way from a to b: 1 + 0.25 * 2 = 1.5, 2 stays, and 3 - 0.25 * 2 = 2.5.
    D3DXVec3Lerp(&l, &a, &b, 0.25f);
    ExpectVecNear({1.5f, 2, 2.5f}, l);
    EXPECT_EQ(D3DXVECTOR3(2, 4, 6), 2.0f * a);
    EXPECT_EQ(D3DXVECTOR3(-1, -2, -3), -a);
    EXPECT_EQ(D3DXVECTOR3(4, 4, 4), a + b);
    EXPECT_FLOAT_EQ(10.0f, D3DXVec3Dot(&a, &b));
}

TEST(D3DXMath, QuaternionsAgreeWithMatrices)
{
    // The axis is not of unit length, so the unit quaternion checked below shows that it gets
    // normalised.
    const D3DXVECTOR3 axis(1, 2, -0.5f);
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &axis, 0.8f);
    EXPECT_NEAR(1.0f, D3DXQuaternionLength(&q), 1e-6f);
    D3DXMATRIX fromQ, fromAxis;
    D3DXMatrixRotationQuaternion(&fromQ, &q);
    D3DXMatrixRotationAxis(&fromAxis, &axis, 0.8f);
    ExpectMatrixNear(fromAxis, fromQ);

    // Back from the matrix: the same rotation (up to sign).
    D3DXQUATERNION back;
    D3DXQuaternionRotationMatrix(&back, &fromQ);
    // q and -q describe the same rotation, so the signs are aligned before the components are
    // compared.
    const float sign = D3DXQuaternionDot(&q, &back) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(q.x, sign * back.x, 1e-5f);
    EXPECT_NEAR(q.y, sign * back.y, 1e-5f);
    EXPECT_NEAR(q.z, sign * back.z, 1e-5f);
    EXPECT_NEAR(q.w, sign * back.w, 1e-5f);

    // A half turn (trace -1) takes the other branch.
    D3DXMATRIX half;
    // The diagonal is -1, 1, -1 and the quaternion's w is cos(pi / 2), about 0, so x, y and z
    // cannot be found by dividing by w. Comparing matrices afterwards avoids the sign question.
    D3DXMatrixRotationY(&half, D3DX_PI);
    D3DXQuaternionRotationMatrix(&back, &half);
    D3DXMatrixRotationQuaternion(&fromQ, &back);
    ExpectMatrixNear(half, fromQ);

    // Multiply keeps the matrix order: q1 then q2.
    D3DXQUATERNION q1, q2, q12;
    const D3DXVECTOR3 ax(1, 0, 0), ay(0, 1, 0);
    D3DXQuaternionRotationAxis(&q1, &ax, 0.5f);
    D3DXQuaternionRotationAxis(&q2, &ay, 1.0f);
    D3DXQuaternionMultiply(&q12, &q1, &q2);
    D3DXMATRIX m1, m2, m12;
    D3DXMatrixRotationQuaternion(&m1, &q1);
    D3DXMatrixRotationQuaternion(&m2, &q2);
    D3DXMatrixRotationQuaternion(&m12, &q12);
    ExpectMatrixNear(m1 * m2, m12);

    D3DXQUATERNION ypr;
    D3DXQuaternionRotationYawPitchRoll(&ypr, 0.4f, -0.9f, 1.3f);
    D3DXMATRIX mq, mypr;
    D3DXMatrixRotationQuaternion(&mq, &ypr);
    D3DXMatrixRotationYawPitchRoll(&mypr, 0.4f, -0.9f, 1.3f);
    ExpectMatrixNear(mypr, mq);
}

TEST(D3DXMath, SlerpTakesTheShortArc)
{
    D3DXQUATERNION id, quarter, mid, expected;
    const D3DXVECTOR3 ay(0, 1, 0);
    D3DXQuaternionIdentity(&id);
    D3DXQuaternionRotationAxis(&quarter, &ay, D3DX_PI / 2);
    D3DXQuaternionSlerp(&mid, &id, &quarter, 0.5f);
    // Halfway to 90 degrees is 45 degrees, which gives y = sin(22.5 degrees), about 0.383, and w
    // about 0.924.
    D3DXQuaternionRotationAxis(&expected, &ay, D3DX_PI / 4);
    EXPECT_NEAR(expected.y, mid.y, 1e-5f);
    EXPECT_NEAR(expected.w, mid.w, 1e-5f);
    // The negated end is the same rotation: the result does not go the long way.
    D3DXQUATERNION neg = -quarter;
    D3DXQuaternionSlerp(&mid, &id, &neg, 0.5f);
    EXPECT_NEAR(expected.y, mid.y, 1e-5f);
    EXPECT_NEAR(expected.w, mid.w, 1e-5f);
    // With equal ends the angle between them is 0, and the usual division by its sine would be 0 /
    // 0.
    D3DXQuaternionSlerp(&mid, &id, &id, 0.3f);
    EXPECT_NEAR(1.0f, mid.w, 1e-6f);
}

TEST(D3DXMath, DecomposeRecoversScaleRotationTranslation)
{
    D3DXMATRIX s, r, t, m;
    D3DXMatrixScaling(&s, 2, 3, 4);
    D3DXMatrixRotationYawPitchRoll(&r, 0.3f, 0.2f, 0.1f);
    D3DXMatrixTranslation(&t, 5, 6, 7);
    // Scale, rotation, translation is the order that the decomposition assumes; another order
    // would not give these parts back.
    m = s * r * t;
    D3DXVECTOR3 scale, trans;
    D3DXQUATERNION rot;
    ASSERT_EQ(D3D_OK, D3DXMatrixDecompose(&scale, &rot, &trans, &m));
    ExpectVecNear({2, 3, 4}, scale);
    ExpectVecNear({5, 6, 7}, trans);
    D3DXMATRIX rm;
    D3DXMatrixRotationQuaternion(&rm, &rot);
    ExpectMatrixNear(r, rm);

    // A zero scale leaves a row without a direction, so no rotation can be recovered and the call
    // must fail.
    D3DXMatrixScaling(&s, 1, 0, 1);
    EXPECT_NE(D3D_OK, D3DXMatrixDecompose(&scale, &rot, &trans, &s));
}

TEST(D3DXMath, ColourConversions)
{
    struct Case
    {
        // Components are listed as r, g, b, a, while the packed value has alpha in the top byte.
        D3DXCOLOR c;
        DWORD argb;
    } cases[] = {
        {{1, 1, 1, 1}, 0xFFFFFFFF},          {{0, 0, 0, 0}, 0x00000000},
        {{1, 0.5f, 0, 1}, 0xFFFF8000},      // 127.5 rounds up
        {{2, -1, 0.25f, 0.5f}, 0x80FF0040}, // clamped; 63.75 rounds to 64
        {{0.2f, 0.2f, 0.2f, 1}, 0xFF333333},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.argb, static_cast<DWORD>(c.c)) << std::hex << c.argb;

    // Unpacking divides each byte by 255, so the 0.5 packed above as 0x80 returns as 128 / 255,
    // about 0.502.
    D3DXCOLOR back(static_cast<DWORD>(0x80FF0040));
    EXPECT_FLOAT_EQ(128.0f / 255.0f, back.a);
    EXPECT_FLOAT_EQ(1.0f, back.r);
    EXPECT_FLOAT_EQ(0.0f, back.g);
    EXPECT_FLOAT_EQ(64.0f / 255.0f, back.b);

    D3DCOLORVALUE cv = {0.1f, 0.2f, 0.3f, 0.4f};
    D3DXCOLOR fromCv(cv);
    const D3DCOLORVALUE& toCv = fromCv;
    EXPECT_FLOAT_EQ(0.3f, toCv.b);
    EXPECT_FLOAT_EQ(0.4f, fromCv.a);

    D3DXCOLOR a(0, 0, 0, 0), b(1, 0.5f, 0.25f, 1), l;
    D3DXColorLerp(&l, &a, &b, 0.5f);
    EXPECT_EQ(D3DXCOLOR(0.5f, 0.25f, 0.125f, 0.5f), l);
    // Arithmetic does not clamp: red becomes 0 + 1 * 2 = 2 and stays there. Only the conversion to
    // DWORD limits the range.
    a += b * 2.0f;
    EXPECT_EQ(D3DXCOLOR(2, 1, 0.5f, 2), a);
}
