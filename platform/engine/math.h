// Small vector, quaternion and matrix types for transforms, physics hand-off and rendering.
#pragma once

#include <cmath>
#include <numbers>

namespace engine {

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vec2&) const = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vec3& operator+=(Vec3 o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  constexpr Vec3& operator-=(Vec3 o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  constexpr Vec3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  constexpr bool operator==(const Vec3&) const = default;
  // There is no range check: an index other than 0 or 1 reads z.
  constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: X cross Y is +Z, and swapping the arguments flips the sign.
constexpr Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
constexpr Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float Length(Vec3 v) { return std::sqrt(Dot(v, v)); }
inline float Distance(Vec3 a, Vec3 b) { return Length(a - b); }
// A vector too short to have a direction becomes zero instead of NaN, so callers can detect it by
// its length, as Quat::LookRotation does.
inline Vec3 Normalize(Vec3 v) {
  float l = Length(v);
  return l > 1e-12f ? v / l : Vec3{};
}
constexpr Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
// t is not clamped, so values outside 0..1 extrapolate: Lerp(2, 6, 0.25) is 3 and Lerp(2, 6, 1.5)
// is 8.
constexpr float Lerp(float a, float b, float t) { return a + (b - a) * t; }
// Needs lo <= hi. A NaN fails both comparisons and comes back unchanged.
constexpr float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

/// Unit quaternion; the identity by default.
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  // Compares components exactly, so q and -q differ here although they rotate alike. Object::World
  // relies on exact comparison to notice changed local values.
  constexpr bool operator==(const Quat&) const = default;

  // Applies o first and then this, which is why Euler writes yaw on the left and roll on the
  // right.
  constexpr Quat operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  // Gives the same result as q * v * inverse(q) with fewer multiplications, but only for a unit
  // quaternion. A quarter turn about +Y takes (0, 0, 1) to (1, 0, 0): t is about (1.414, 0, 0), t
  // * w adds 1 to x, and the last cross product takes 1 from z.
  constexpr Vec3 Rotate(Vec3 v) const {
    Vec3 q{x, y, z};
    Vec3 t = Cross(q, v) * 2.0f;
    return v + t * w + Cross(q, t);
  }
  // This is the conjugate, which equals the inverse only at unit length.
  constexpr Quat Inverse() const { return {-x, -y, -z, w}; }

  // The axis may have any length except zero. A quaternion stores half the angle, so a turn of 180
  // degrees about +Y is (0, 1, 0, 0).
  static Quat AxisAngle(Vec3 axis, float radians) {
    Vec3 a = Normalize(axis);
    float s = std::sin(radians * 0.5f);
    return {a.x * s, a.y * s, a.z * s, std::cos(radians * 0.5f)};
  }
  /// Yaw (about +Y), pitch (about +X), roll (about +Z), in degrees, applied roll, pitch, yaw.
  static Quat Euler(float pitchDeg, float yawDeg, float rollDeg) {
    return AxisAngle({0, 1, 0}, yawDeg * kDegToRad) * AxisAngle({1, 0, 0}, pitchDeg * kDegToRad) *
           AxisAngle({0, 0, 1}, rollDeg * kDegToRad);
  }
  /// Rotation whose +Z axis points along forward and whose +Y is as close to up as possible.
  static Quat LookRotation(Vec3 forward, Vec3 up = {0, 1, 0});
};

Quat Normalize(Quat q);
Quat Slerp(Quat a, Quat b, float t);

/// Column-major 4x4 matrix (as OpenGL expects).
struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Columns lie one after another, so the translation at(0, 3), at(1, 3), at(2, 3) sits in m[12]
  // to m[14]. Loops or uploads that use m directly must keep this order.
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
  Mat4 operator*(const Mat4& o) const;
  Vec3 TransformPoint(Vec3 p) const;
  Vec3 TransformVector(Vec3 v) const;

  static Mat4 TRS(Vec3 t, Quat r, Vec3 s);
  static Mat4 Perspective(float fovYRadians, float aspect, float zNear, float zFar);
  static Mat4 Orthographic(float left, float right, float bottom, float top, float zNear, float zFar);
  static Mat4 LookAt(Vec3 eye, Vec3 target, Vec3 up);
  Mat4 Inverse() const;
};

}  // namespace engine
