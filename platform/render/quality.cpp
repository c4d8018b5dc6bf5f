#include "platform/render/quality.h"

#include <cmath>

namespace engine {

const char* QualityName(Quality quality) {
  switch (quality) {
    case Quality::Low:
      return "low";
    case Quality::Medium:
      return "medium";
    case Quality::High:
      return "high";
  }
  return "medium";
}

std::optional<Quality> QualityFromName(std::string_view name) {
  for (Quality q : {Quality::Low, Quality::Medium, Quality::High})
    if (name == QualityName(q)) return q;
  return std::nullopt;
}

std::optional<Quality> QualityFromNumber(long long number) {
  if (number < 0 || number > 2) return std::nullopt;
  return static_cast<Quality>(number);
}

RendererSettings WithQuality(RendererSettings s, Quality quality) {
  s.preset = QualityName(quality);
  switch (quality) {
    case Quality::Low:
      // A phone's screen held at arm's length: 3D at two thirds of the pixels per side, at most 360 lines,
      // and the least work per pixel: no shadow map (a blob under each car), light per vertex, a plain sky.
      s.renderScale = 0.67f;
      s.renderMaxShortSide = 360;
      s.shadowMap = false;
      s.shadowMapSize = 256;  // kept small: nothing is drawn into it
      s.blobShadows = true;
      s.staticShadows = false;
      s.cheapMatte = true;
      s.vertexLighting = true;
      s.plainSky = true;
      break;
    case Quality::Medium:
      s.renderScale = 1;
      s.renderMaxShortSide = 540;
      s.shadowMap = true;
      s.shadowMapSize = 512;
      s.blobShadows = false;
      s.staticShadows = false;
      s.cheapMatte = true;
      s.vertexLighting = false;
      s.plainSky = false;
      break;
    case Quality::High:
      s.renderScale = 1;
      s.renderMaxShortSide = 0;
      s.shadowMap = true;
      s.shadowMapSize = 2048;
      s.blobShadows = false;
      s.staticShadows = true;
      s.cheapMatte = false;
      s.vertexLighting = false;
      s.plainSky = false;
      break;
  }
  return s;
}

Quality QualityForFrameTime(double mediumFrameMs) {
  // Measured on the menu's showroom, which costs about what a race does. A device that draws medium in
  // well under a 60 Hz frame (16.7 ms) gets high; one that would not keep 25 frames a second gets low.
  // Nonsense measurements keep the middle.
  if (!std::isfinite(mediumFrameMs) || mediumFrameMs <= 0) return Quality::Medium;
  if (mediumFrameMs <= 12) return Quality::High;
  if (mediumFrameMs > 40) return Quality::Low;
  return Quality::Medium;
}

}  // namespace engine
