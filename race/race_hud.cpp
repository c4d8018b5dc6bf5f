#include "race/race_hud.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "data/object_names.h"
#include "platform/engine/widget_builder.h"
#include "race/race_manager.h"
#include "race/race_rules.h"
#include "race/race_ui.h"

namespace kalo {

engine::Vec2 RaceHud::MapPoint(engine::Vec3 p) const {
  // A margin of 6% keeps the dots inside the square.
  return {0.06f + 0.88f * (p.x - minX_) / span_, 0.06f + 0.88f * (p.z - minZ_) / span_};
}

engine::Object& RaceHud::Dot(const char* name, engine::Color color, float size) {
  engine::Object& o = engine::Widget(engine(), *minimap, name, {.size = {size, size}});
  engine::AddImage(o, {.color = color, .cornerRadius = size / 2, .blocksPointer = false});
  return o;
}

void RaceHud::BuildMap() {
  RaceManager* m = nullptr;
  if (engine::Object* o = engine().Find(names::kRaceManager)) m = o->GetComponent<RaceManager>();
  if (!m || !minimap || m->waypoints.empty() || m->raceCars.empty()) return;
  float maxX = -1e30f, maxZ = -1e30f;
  minX_ = minZ_ = 1e30f;
  for (auto& w : m->waypoints)
    if (engine::Object* o = w.Get()) {
      engine::Vec3 p = o->Position();
      minX_ = std::min(minX_, p.x), maxX = std::max(maxX, p.x);
      minZ_ = std::min(minZ_, p.z), maxZ = std::max(maxZ, p.z);
    }
  span_ = std::max({maxX - minX_, maxZ - minZ_, 1.0f});
  // Centre the shorter side.
  minX_ -= (span_ - (maxX - minX_)) / 2;
  minZ_ -= (span_ - (maxZ - minZ_)) / 2;
  // The centre line: a dot per waypoint and two between each pair.
  const size_t n = m->waypoints.size();
  for (size_t k = 0; k < n; ++k) {
    engine::Object *a = m->waypoints[k].Get(), *b = m->waypoints[(k + 1) % n].Get();
    if (!a || !b) continue;
    for (int s = 0; s < 3; ++s) {
      float t = s / 3.0f;
      engine::Vec3 pa = a->Position(), pb = b->Position();
      engine::Vec3 p{pa.x + (pb.x - pa.x) * t, 0, pa.z + (pb.z - pa.z) * t};
      auto* l = Dot("Track", trackColor, 6).GetComponent<engine::RectLayout>();
      l->anchorMin = l->anchorMax = MapPoint(p);
    }
  }
  // Computer cars first, so the player's dot is drawn over theirs.
  std::vector<CarRef> cars = m->raceCars;
  std::stable_partition(cars.begin(), cars.end(), [](const CarRef& c) { return c->carType == Car::UserType::AI; });
  for (auto& c : cars) {
    bool player = c->carType == Car::UserType::PLAYER;
    engine::Object& dot = Dot(player ? "Player" : "Rival", player ? playerColor : rivalColor, player ? 22 : 16);
    carDots_.emplace_back(&dot);
    // Which car a dot follows: the dot's place in the list matches `cars`.
  }
  mapped_ = true;
}

void RaceHud::OnFrame() {
  if (!manager_)
    if (engine::Object* mo = engine().Find(names::kRaceManager))
      manager_ = engine::Weak<RaceManager>(mo->GetComponent<RaceManager>());
  RaceManager* m = manager_.Get();
  RaceUI* ui = object().GetComponent<RaceUI>();
  if (!m || !ui) return;
  if (!mapped_) BuildMap();

  if (engine::Label* speed = textSpeed.Get()) {
    engine::CarController* c = m->myCarController.Get();
    speed->text = std::to_string(c ? static_cast<int>(std::lround(std::abs(c->speedKmh()))) : 0) + " km/h";
  }

  if (engine::Label* lap = textLapTime.Get()) {
    // The lap clock stands at 0:00 through the countdown and runs from the green light.
    const bool green = ui->raceStartTime >= 0;
    auto text = [ui](int32_t lapSeconds) {
      return "LAP " + RaceUI::GetTimeString(lapSeconds) + "   BEST " +
             (ui->bestLap < 0 ? std::string("-:--") : RaceUI::GetTimeString(ui->bestLap));
    };
    if (!green || !m->myCar) {
      lastLap_ = m->myCar ? m->myCar->currentLap : 0;
      lapStart_ = 0;
      lap->text = text(0);
    } else {
      const double now = ui->RaceSeconds();
      // A closed lap: its time counts for the best lap; a lap count that went back (a new race) starts over.
      if (m->myCar->currentLap > lastLap_) {
        ui->UpdateBestLap(WholeSeconds(now - lapStart_));
        lapStart_ = now;
      }
      if (m->myCar->currentLap < lastLap_) lapStart_ = now;
      lastLap_ = m->myCar->currentLap;
      lap->text = text(WholeSeconds(now - lapStart_));
    }
  }

  if (mapped_) {
    std::vector<CarRef> cars = m->raceCars;
    std::stable_partition(cars.begin(), cars.end(), [](const CarRef& c) { return c->carType == Car::UserType::AI; });
    // The standings reorder raceCars: dots follow the cars by kind, computer cars in their standing order.
    for (size_t k = 0; k < carDots_.size() && k < cars.size(); ++k) {
      engine::Object* dot = carDots_[k].Get();
      engine::Object* car = cars[k]->thisCarObject.Get();
      if (!dot) continue;
      dot->SetActive(car != nullptr);
      if (car) {
        auto* l = dot->GetComponent<engine::RectLayout>();
        l->anchorMin = l->anchorMax = MapPoint(car->Position());
      }
    }
  }
}

}  // namespace kalo
