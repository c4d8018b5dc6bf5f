/*
 * Implements the quaternion and matrix operations behind object transforms and cameras. Matrices
 * act on column vectors, so in a product the right-hand factor applies first, and TRS scales, then
 * rotates, then translates. LookAt builds a view that looks down -Z, which is what Perspective and
 * Orthographic expect, whereas LookRotation turns +Z towards its forward vector. Degenerate input
 * to Normalize, LookRotation and Inverse gives the identity instead of dividing by zero.
 */
#include "platform/engine/math.h"

namespace engine {

Quat Normalize(Quat q) {
  float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (l < 1e-12f) return {};
  return {q.x / l, q.y / l, q.z / l, q.w / l};
}

// Expects unit quaternions, since d is used as the cosine of the angle between them. t is not
// clamped.
Quat Slerp(Quat a, Quat b, float t) {
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q are the same rotation; flipping one when the dot product is negative makes the blend
  // take the shorter arc.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // Close to parallel, sin(th) nears zero and the weights below would lose precision or divide by
  // zero. Over so small an angle (about 0.03 radians) a normalized straight blend is close enough.
  if (d > 0.9995f) {
    return Normalize(Quat{Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t), Lerp(a.w, b.w, t)});
  }
  float th = std::acos(d);
  float s = std::sin(th);
  float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = Normalize(forward);
  // Normalize returns a vector of length about 1 or exactly 0, so 0.5 cleanly separates the two
  // cases.
  if (Length(f) < 0.5f) return {};
  Vec3 r = Cross(up, f);
  // With up parallel to forward the cross product vanishes, so +Z stands in for up. For the
  // default up and forward = +Y this gives r = (-1, 0, 0).
  if (Length(r) < 1e-6f) r = Cross(Vec3{0, 0, 1}, f);
  r = Normalize(r);
  Vec3 u = Cross(f, r);
  // Rotation matrix with columns r, u, f, turned into a quaternion.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float tr = m00 + m11 + m22;
  Quat q;
  // Each branch takes its square root from a component that is well away from zero, and s is four
  // times that component, so the divisions stay stable. Looking along -Z gives a diagonal of (-1,
  // 1, -1): the trace is -1, the third branch runs with s = 4, and the result is (0, 1, 0, 0), a
  // half turn about Y.
  if (tr > 0) {
    float s = std::sqrt(tr + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return Normalize(q);
}

Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int rr = 0; rr < 4; ++rr) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += at(rr, k) * o.at(k, c);
      r.at(rr, c) = s;
    }
  return r;
}

Vec3 Mat4::TransformPoint(Vec3 p) const {
  float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3);
  float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3);
  float z = at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3);
  float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
  // w leaves 1 only under a projective matrix. A w of 0 has no finite point, so the undivided
  // values are returned.
  if (w != 0 && w != 1) return {x / w, y / w, z / w};
  return {x, y, z};
}

// Leaves out the translation column, so directions and offsets turn and scale but do not move.
Vec3 Mat4::TransformVector(Vec3 v) const {
  return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z, at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
          at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

Mat4 Mat4::TRS(Vec3 t, Quat r, Vec3 s) {
  Mat4 m;
  // The columns are the images of the three axes, each stretched by its own scale. With no
  // rotation, s = (2, 1, 1) and t = (5, 0, 0), the point (1, 0, 0) lands on (7, 0, 0).
  Vec3 cx = r.Rotate({1, 0, 0}) * s.x, cy = r.Rotate({0, 1, 0}) * s.y, cz = r.Rotate({0, 0, 1}) * s.z;
  m.at(0, 0) = cx.x;
  m.at(1, 0) = cx.y;
  m.at(2, 0) = cx.z;
  m.at(0, 1) = cy.x;
  m.at(1, 1) = cy.y;
  m.at(2, 1) = cy.z;
  m.at(0, 2) = cz.x;
  m.at(1, 2) = cz.y;
  m.at(2, 2) = cz.z;
  m.at(0, 3) = t.x;
  m.at(1, 3) = t.y;
  m.at(2, 3) = t.z;
  return m;
}

// Takes fovY in radians; n and f are positive distances and must differ. Depth maps to -1 at the
// near plane and 1 at the far one: with n = 1 and f = 3 the terms are -2 and -3, so z = -3 gives
// (6 - 3) / 3 = 1.
Mat4 Mat4::Perspective(float fovY, float aspect, float n, float f) {
  Mat4 m;
  float t = 1.0f / std::tan(fovY * 0.5f);
  m.at(0, 0) = t / aspect;
  m.at(1, 1) = t;
  m.at(2, 2) = (f + n) / (n - f);
  m.at(2, 3) = 2 * f * n / (n - f);
  m.at(3, 2) = -1;
  // Mat4 starts as the identity, so this 1 must be cleared for w to become exactly -z.
  m.at(3, 3) = 0;
  return m;
}

// Maps the box to -1..1 on each axis: with l = 0 and r = 10, x = 10 gives 2 - 1 = 1. Opposite
// bounds must differ.
Mat4 Mat4::Orthographic(float l, float r, float b, float t, float n, float f) {
  Mat4 m;
  m.at(0, 0) = 2 / (r - l);
  m.at(1, 1) = 2 / (t - b);
  m.at(2, 2) = -2 / (f - n);
  m.at(0, 3) = -(r + l) / (r - l);
  m.at(1, 3) = -(t + b) / (t - b);
  m.at(2, 3) = -(f + n) / (f - n);
  return m;
}

// The inverse of a rotation is its transpose, so the camera axes go in as rows, and the last
// column moves eye to the origin. up must not be parallel to the view direction, or s becomes zero
// and the matrix collapses.
Mat4 Mat4::LookAt(Vec3 eye, Vec3 target, Vec3 up) {
  Vec3 f = Normalize(target - eye);
  Vec3 s = Normalize(Cross(f, up));
  Vec3 u = Cross(s, f);
  Mat4 m;
  m.at(0, 0) = s.x;
  m.at(0, 1) = s.y;
  m.at(0, 2) = s.z;
  m.at(1, 0) = u.x;
  m.at(1, 1) = u.y;
  m.at(1, 2) = u.z;
  m.at(2, 0) = -f.x;
  m.at(2, 1) = -f.y;
  m.at(2, 2) = -f.z;
  m.at(0, 3) = -Dot(s, eye);
  m.at(1, 3) = -Dot(u, eye);
  m.at(2, 3) = Dot(f, eye);
  return m;
}

Mat4 Mat4::Inverse() const {
  // Cofactor expansion; fine for the few inversions a frame needs.
  const float* a = m;
  // inv holds the transposed cofactors. Transposing a matrix transposes its inverse too, so the
  // same index pattern serves row-major and column-major storage.
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] -
           a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] +
           a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] -
           a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] +
            a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
            a[8] * a[2] * a[5];
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Mat4 r;
  // A singular matrix, such as one with a zero scale on an axis, yields the identity. Only an
  // exact zero is caught.
  if (det == 0) return r;
  det = 1.0f / det;
  for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * det;
  return r;
}

}  // namespace engine
