// RaceHud: the race display's speed cues beside RaceUI: the speedometer, the current and best lap times, and
// a minimap of the track's centre line (its waypoints) with a dot for every car.
#pragma once

#include <vector>

#include "platform/engine/engine.h"

namespace kalo {

class RaceManager;

class RaceHud : public engine::Component {
 public:
  engine::Weak<engine::Label> textSpeed;    ///< km/h of the player's car
  engine::Weak<engine::Label> textLapTime;  ///< "LAP 0:42  BEST 0:40", at 0:00 until the green light
  /// The map's square; the dots are laid out in it by anchors, so any size the layout gives it works.
  engine::Weak<engine::Object> minimap;
  engine::Color trackColor{1, 1, 1, 0.55f};
  engine::Color playerColor{0.2f, 0.6f, 1, 1};
  engine::Color rivalColor{1, 0.3f, 0.2f, 1};

  /// Where a world position falls on the map, as fractions of its square (north up, the track centred).
  engine::Vec2 MapPoint(engine::Vec3 world) const;

 protected:
  void OnFrame() override;

 private:
  bool mapped_ = false;
  engine::Weak<RaceManager> manager_;  // found once, not looked up by name every frame
  float minX_ = 0, minZ_ = 0, span_ = 1;
  int32_t lastLap_ = 0;
  double lapStart_ = 0;
  std::vector<engine::Weak<engine::Object>> carDots_;
  void BuildMap();
  engine::Object& Dot(const char* name, engine::Color color, float size);
};

}  // namespace kalo
