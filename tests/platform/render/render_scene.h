// Small scenes for the renderer's tests and benchmark: a ground plane, box cars, a sun, a camera and a
// canvas with a panel, a label and a button.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace render_test {

using engine::Color;
using engine::Vec3;

/// A box with flat faces (24 vertices) wound so that Cross(b - a, c - a) points out of it.
inline std::shared_ptr<engine::Mesh> BoxMesh(Vec3 half, Color color = {}) {
  auto m = std::make_shared<engine::Mesh>();
  struct Face {
    Vec3 n, u, v;  // Cross(u, v) == n
  };
  const Face faces[6] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                         {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                         {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
  for (const Face& f : faces) {
    // Stretches the unit axes to the half extents. For half = {0.9, 0.45, 2} the +x face has its
    // centre at {0.9, 0, 0} and its first corner at {0.9, -0.45, -2}.
    auto s = [&](Vec3 a) { return engine::Scale(a, half); };
    Vec3 c = s(f.n), u = s(f.u), v = s(f.v);
    // Index of the face's first vertex: 0, 4, and so on up to 20. Corners are not shared between
    // faces, since each face needs its own normal.
    auto base = static_cast<uint32_t>(m->positions.size());
    // The order of the corners sets the winding: the first edge is 2u and the diagonal 2u + 2v,
    // whose cross product points along n.
    for (Vec3 p : {c - u - v, c + u - v, c + u + v, c - u + v}) {
      m->positions.push_back(p);
      m->normals.push_back(f.n);
      m->colors.push_back(color);
    }
    m->uvs.insert(m->uvs.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    m->indices.insert(m->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  m->ComputeBounds();
  return m;
}

/// A square in the XZ plane facing up.
inline std::shared_ptr<engine::Mesh> PlaneMesh(float half) {
  auto m = std::make_shared<engine::Mesh>();
  // Wound like BoxMesh: the first edge runs along +z and the diagonal along +x and +z, so their
  // cross product points up.
  m->positions = {{-half, 0, -half}, {-half, 0, half}, {half, 0, half}, {half, 0, -half}};
  m->normals.assign(4, {0, 1, 0});
  m->uvs = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  m->indices = {0, 1, 2, 0, 2, 3};
  m->ComputeBounds();
  return m;
}

inline constexpr Color kGround{0.45f, 0.5f, 0.4f, 1};
inline constexpr Color kCarRed{0.9f, 0.1f, 0.1f, 1};
// The renderer tests expect this colour on screen as about 26, 77, 242, so a change here needs one
// there.
inline constexpr Color kPanelBlue{0.1f, 0.3f, 0.95f, 1};
inline constexpr Color kButtonYellow{0.95f, 0.8f, 0.1f, 1};

// Pointers to objects made through the engine, which this struct does not own. The widget pointers
// stay null when the scene is built without widgets.
struct TestScene {
  engine::Object* camera = nullptr;
  engine::Object* sun = nullptr;
  std::vector<engine::Object*> cars;
  engine::Object* panel = nullptr;
  engine::Object* label = nullptr;
  engine::Object* button = nullptr;
  int clicks = 0;
};

/// One box car is "Car0" at the origin; further cars stand in two rows behind it, as on a starting grid.
/// Each car is a body, a cabin and four wheels (six mesh renderers).
inline void BuildTestScene(engine::Engine& e, TestScene& s, int carCount = 1, bool widgets = true) {
  auto ground = PlaneMesh(150);
  engine::Object& g = e.CreateObject("Ground");
  auto& gm = g.AddComponent<engine::MeshRenderer>();
  gm.mesh = ground;
  gm.material.color = kGround;
  gm.castShadows = false;

  s.sun = &e.CreateObject("Sun");
  s.sun->LookAt(Normalize(Vec3{1, -1.5f, 0.3f}));
  s.sun->AddComponent<engine::Light>().intensity = 0.9f;

  auto body = BoxMesh({0.9f, 0.45f, 2.0f});
  auto cabin = BoxMesh({0.75f, 0.35f, 1.0f}, {0.8f, 0.85f, 0.9f, 1});
  auto wheel = BoxMesh({0.15f, 0.35f, 0.35f}, {0.1f, 0.1f, 0.1f, 1});
  for (int i = 0; i < carCount; ++i) {
    engine::Object& car = e.CreateObject("Car" + std::to_string(i));
    car.AddComponent<engine::BlobShadow>();  // as the game's cars have
    car.localPosition = {i == 0 ? 0.0f : ((i % 2) ? -3.0f : 3.0f), 0.0f, i == 0 ? 0.0f : 6.0f * ((i + 1) / 2)};
    engine::Object& b = e.CreateObject("Body", &car);
    b.localPosition = {0, 0.75f, 0};
    auto& bm = b.AddComponent<engine::MeshRenderer>();
    bm.mesh = body;
    bm.material.color = kCarRed;
    bm.material.shininess = 0.5f;
    engine::Object& c = e.CreateObject("Cabin", &car);
    c.localPosition = {0, 1.5f, -0.2f};
    c.AddComponent<engine::MeshRenderer>().mesh = cabin;
    for (int w = 0; w < 4; ++w) {
      engine::Object& wo = e.CreateObject("Wheel", &car);
      wo.localPosition = {(w & 1) ? 0.95f : -0.95f, 0.35f, (w & 2) ? 1.3f : -1.3f};
      wo.AddComponent<engine::MeshRenderer>().mesh = wheel;
    }
    s.cars.push_back(&car);
  }

  s.camera = &e.CreateObject("Camera");
  s.camera->localPosition = {0, 3, -9};
  s.camera->LookAt({0, 0.6f, 0});
  s.camera->AddComponent<engine::Camera>();

  if (!widgets) return;
  engine::Object& canvas = e.CreateObject("Canvas");
  canvas.AddComponent<engine::Canvas>();
  auto placed = [&](const char* name, engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size) -> engine::Object& {
    engine::Object& o = e.CreateObject(name, &canvas);
    auto& l = o.AddComponent<engine::RectLayout>();
    l.anchorMin = l.anchorMax = l.pivot = anchor;
    l.position = pos;
    l.size = size;
    return o;
  };
  s.panel = &placed("Panel", {0, 1}, {40, -40}, {320, 160});
  auto& img = s.panel->AddComponent<engine::Image>();
  img.color = kPanelBlue;
  img.cornerRadius = 30;

  s.label = &placed("Label", {0.5f, 0}, {0, 60}, {1100, 140});
  auto& lbl = s.label->AddComponent<engine::Label>();
  lbl.text = "Şampiyon İğdır çöü";
  lbl.fontSize = 90;
  lbl.bold = true;

  s.button = &placed("Button", {1, 1}, {-40, -40}, {260, 160});
  s.button->AddComponent<engine::Image>().color = kButtonYellow;
  auto& btn = s.button->AddComponent<engine::Button>();
  btn.AddListener([&s] { ++s.clicks; });
}

}  // namespace render_test
