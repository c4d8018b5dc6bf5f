/*
 * Packs small meshes with Pack and DrawOnly, then decodes the resulting bytes to check where each
 * attribute lies and how precisely it is kept. Read copies a value out at a byte offset, and
 * TenBits turns one field of a packed normal back into a float. The offsets come from the packed
 * mesh's stride and its constants. Further tests cover missing attributes, bad indices and the
 * switch between two-byte and four-byte indices.
 */
#include "platform/engine/scene3d.h"

#include <gtest/gtest.h>

#include <cstring>

namespace engine {
namespace {

// Copying the bytes avoids reading through a misaligned or wrongly typed pointer. The caller must
// keep the whole value inside the vector.
template <typename T>
T Read(const std::vector<uint8_t>& bytes, size_t at) {
  T v;
  std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

/// A signed 10-bit field of a packed normal, back to -1..1.
float TenBits(uint32_t word, int shift) {
  int v = static_cast<int>((word >> shift) & 0x3ffu);
  // Values from 512 up are negative in ten-bit two's complement. For example, 513 becomes 513 -
  // 1024 = -511, which gives -1.
  return static_cast<float>(v >= 512 ? v - 1024 : v) / 511;
}

Mesh Triangle() {
  Mesh m;
  m.positions = {{0, 0, 0}, {2, 0, 0}, {0, 1, -3}};
  m.normals = {{0, 1, 0}, {0, -1, 0}, {0.6f, 0, 0.8f}};
  m.colors = {{1, 0, 0, 1}, {0, 0.5f, 0, 1}, {0, 0, 1, 0.25f}};
  m.indices = {0, 1, 2};
  // The bounds come from the positions, so they are computed after those are set.
  m.ComputeBounds();
  return m;
}

TEST(PackedMesh, HoldsEachAttributeAtItsPlaceAndPrecision) {
  Mesh m = Triangle();
  m.bakedSun = {1, 0.5f, 0};
  m.uvs = {{0, 0}, {1, 0}, {0.25f, 3}};
  PackedMesh p = Pack(m);
  ASSERT_EQ(p.vertexCount, 3u);
  ASSERT_EQ(p.indexCount, 3u);
  EXPECT_TRUE(p.hasSun && p.hasUv && p.shortIndices);
  // A vertex without extras takes 20 bytes. The texture coordinates add two floats, 8 bytes, and
  // the sunlight the other 4.
  EXPECT_EQ(p.stride, 32u);
  EXPECT_EQ(p.vertices.size(), 3u * 32);
  EXPECT_EQ(p.indices.size(), 3u * 2);
  const size_t v = 2 * p.stride;  // the third vertex
  EXPECT_EQ(Read<float>(p.vertices, v + 4), 1.0f);
  EXPECT_EQ(Read<float>(p.vertices, v + 8), -3.0f);
  uint32_t n = Read<uint32_t>(p.vertices, v + PackedMesh::kNormalAt);
  EXPECT_NEAR(TenBits(n, 0), 0.6f, 1.0f / 511);
  EXPECT_NEAR(TenBits(n, 10), 0, 1.0f / 511);
  EXPECT_NEAR(TenBits(n, 20), 0.8f, 1.0f / 511);
  EXPECT_NEAR(TenBits(Read<uint32_t>(p.vertices, p.stride + PackedMesh::kNormalAt), 10), -1, 1.0f / 511);
  EXPECT_EQ(p.vertices[v + PackedMesh::kColorAt + 2], 255);
  // Colours are rounded to the nearest byte: 0.25 x 255 = 63.75 gives 64, and 0.5 x 255 = 127.5
  // gives 128.
  EXPECT_EQ(p.vertices[v + PackedMesh::kColorAt + 3], 64);
  EXPECT_EQ(p.vertices[p.stride + PackedMesh::kColorAt + 1], 128);
  EXPECT_EQ(p.vertices[p.stride + PackedMesh::kSunAt], 128);
  EXPECT_EQ(Read<float>(p.vertices, v + p.uvAt() + 4), 3.0f);
  EXPECT_EQ(Read<uint16_t>(p.indices, 4), 2);
  EXPECT_EQ(p.boundsMin, (Vec3{0, 0, -3}));
  EXPECT_EQ(p.boundsMax, (Vec3{2, 1, 0}));
}

TEST(PackedMesh, FillsWhatAMeshLacksAndDropsTrianglesPastItsVertices) {
  Mesh bare;
  bare.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  bare.indices = {0, 1, 2, 0, 2, 7};  // the second triangle reads past the vertices
  PackedMesh p = Pack(bare);
  EXPECT_EQ(p.stride, 20u) << "no sunlight, no texture coordinates: no room for them";
  EXPECT_EQ(p.indexCount, 3u);
  // The y part of the normal starts at bit 10, so a missing normal is filled with (0, 1, 0).
  EXPECT_NEAR(TenBits(Read<uint32_t>(p.vertices, PackedMesh::kNormalAt), 10), 1, 1e-6f) << "up";
  for (int c = 0; c < 4; ++c) EXPECT_EQ(p.vertices[PackedMesh::kColorAt + c], 255) << "white";

  Mesh none = bare;
  none.indices = {5, 6, 7};
  EXPECT_EQ(Pack(none).indexCount, 0u);
  EXPECT_TRUE(Pack(Mesh{}).vertices.empty());
}

TEST(PackedMesh, IndicesTakeFourBytesOnlyPastTwoBytesOfVertices) {
  // With 65,536 vertices the highest index is 65,535, which still fits in two bytes. One vertex
  // more makes it 65,536, which does not.
  for (uint32_t count : {0x10000u, 0x10001u}) {
    Mesh m;
    m.positions.assign(count, Vec3{});
    m.indices = {0, count - 1, 1};
    PackedMesh p = Pack(m);
    EXPECT_EQ(p.shortIndices, count == 0x10000u) << count;
    EXPECT_EQ(p.indices.size(), 3u * p.indexSize()) << count;
    uint32_t second = p.shortIndices ? Read<uint16_t>(p.indices, 2) : Read<uint32_t>(p.indices, 4);
    EXPECT_EQ(second, count - 1) << count;
  }
}

TEST(PackedMesh, ADrawOnlyMeshKeepsItsBoundsAndTrianglesAndNothingElse) {
  Mesh m = Triangle();
  auto d = DrawOnly(m);
  ASSERT_TRUE(d->packed);
  EXPECT_TRUE(d->positions.empty() && d->normals.empty() && d->colors.empty() && d->indices.empty());
  // The index list is empty by now, so the count has to come from the packed data.
  EXPECT_EQ(d->triangleCount(), 1);
  EXPECT_EQ(d->boundsMin, m.boundsMin);
  EXPECT_EQ(d->boundsMax, m.boundsMax);
  EXPECT_EQ(d->packed->vertices, Pack(m).vertices);
}

}  // namespace
}  // namespace engine
