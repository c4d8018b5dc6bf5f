// Seedable random source with a fixed algorithm, so a seed gives the same game on every platform.
#pragma once

#include <cstdint>

namespace engine {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { Seed(seed); }
  void Seed(uint64_t seed);

  /// Uniform whole number in [minInclusive, maxExclusive); minInclusive when the range is empty.
  int Range(int minInclusive, int maxExclusive);
  /// Uniform float in [minInclusive, maxInclusive].
  float Range(float minInclusive, float maxInclusive);
  /// Uniform in [0, 1).
  float Value();
  uint64_t NextU64();

 private:
  uint64_t s_[4];
};

}  // namespace engine
