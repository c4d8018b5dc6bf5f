#include "platform/render/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/backends/desktop/desktop.h"
#include "platform/render/quality.h"
#include "tests/platform/backends/sdl/offscreen_window.h"
#include "tests/platform/render/render_scene.h"
#include "tests/testing/temp_folder.h"

namespace {

using render_test::OffscreenWindow;
using render_test::Pixel;

struct Size {
  int width, height;
};

class RendererFrame : public ::testing::TestWithParam<Size> {
 protected:
  void SetUp() override {
    if (!window.Open(e, GetParam().width, GetParam().height)) GTEST_SKIP() << "no GL ES context here";
    render_test::BuildTestScene(e, scene);
  }

  /// Where a world point lands on screen (pixels, y from the top), as the scene camera sees it.
  engine::Vec2 ToScreen(engine::Vec3 p) const {
    int w = window.backend->width(), h = window.backend->height();
    engine::Object& cam = *scene.camera;
    engine::Mat4 mirror;
    mirror.at(0, 0) = -1;
    engine::Mat4 view = mirror * engine::Mat4::LookAt(cam.Position(), cam.Position() + cam.Forward(), cam.Up());
    engine::Mat4 proj = engine::Mat4::Perspective(60 * engine::kDegToRad, static_cast<float>(w) / h, 0.3f, 1000);
    engine::Mat4 vp = proj * view;
    float x = vp.at(0, 0) * p.x + vp.at(0, 1) * p.y + vp.at(0, 2) * p.z + vp.at(0, 3);
    float y = vp.at(1, 0) * p.x + vp.at(1, 1) * p.y + vp.at(1, 2) * p.z + vp.at(1, 3);
    float wc = vp.at(3, 0) * p.x + vp.at(3, 1) * p.y + vp.at(3, 2) * p.z + vp.at(3, 3);
    return {(x / wc * 0.5f + 0.5f) * w, (1 - (y / wc * 0.5f + 0.5f)) * h};
  }
  Pixel Seen(engine::Vec3 p) const {
    engine::Vec2 s = ToScreen(p);
    return window.Mean(static_cast<int>(s.x), static_cast<int>(s.y));
  }
  /// Centre of a widget, y from the top.
  Pixel WidgetCentre(engine::Object& o) {
    engine::Rect r = e.widgets().ScreenRect(o);
    return window.Mean(static_cast<int>(r.Center().x), window.backend->height() - static_cast<int>(r.Center().y));
  }
  /// Writes the frame as a PNG: into the folder KALO_TEST_PICTURES names, for a developer to look at, else
  /// into a folder of this test's own that goes with it (so parallel runs never share a file).
  void SaveForLooking(const std::string& name) {
    auto pic = std::make_shared<engine::Picture>();
    pic->width = window.backend->width();
    pic->height = window.backend->height();
    pic->rgba = window.backend->capture();
    auto png = engine::EncodePng(*pic);
    ASSERT_FALSE(png.empty()) << name;
    const char* keep = std::getenv("KALO_TEST_PICTURES");
    std::filesystem::path folder = keep && *keep ? std::filesystem::path(keep) : pictures.path();
    std::filesystem::path file = folder / ("kalo_" + name + ".png");
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
      EXPECT_EQ(std::fwrite(png.data(), 1, png.size(), f), png.size()) << file;
      std::fclose(f);
    } else {
      ADD_FAILURE() << "cannot write " << file;
    }
  }

  kalo::testing::TempFolder pictures{"render"};

  engine::Engine e;
  OffscreenWindow window;
  render_test::TestScene scene;
};

TEST_P(RendererFrame, ShowsSkyGroundCarAndWidgetsWhereTheyBelong) {
  window.Shoot();
  SaveForLooking("frame_" + std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height));
  int w = window.backend->width(), h = window.backend->height();
  ASSERT_EQ(w, GetParam().width);
  ASSERT_EQ(h, GetParam().height);

  // Not blank: many colours.
  std::set<int> colours;
  for (int y = 0; y < h; y += 7)
    for (int x = 0; x < w; x += 7) {
      Pixel p = window.At(x, y);
      colours.insert(p.r << 16 | p.g << 8 | p.b);
    }
  EXPECT_GT(colours.size(), 50u);

  // Sky above the horizon: blue.
  Pixel sky = window.Mean(w / 2, h / 8 + 10);
  EXPECT_GT(sky.b, sky.r + 40) << sky.r << "," << sky.g << "," << sky.b;
  // The car's body: red.
  Pixel car = Seen({0, 0.75f, -2.0f});
  EXPECT_GT(car.r, 2 * car.g) << car.r << "," << car.g << "," << car.b;
  EXPECT_GT(car.r, 120);
  // Ground in front of the car: the ground's lit grey-green, not sky.
  Pixel ground = Seen({-1.5f, 0, -4});
  EXPECT_GE(ground.g, ground.b) << ground.r << "," << ground.g << "," << ground.b;
  EXPECT_GT(ground.g, 60);
  // The sun shines along +x: the car's shadow falls on its +x side, the other side is lit.
  Pixel shaded = Seen({1.3f, 0, -1});
  Pixel lit = Seen({-1.3f, 0, -1});
  EXPECT_LT(shaded.g + 30, lit.g) << "shadow " << shaded.g << " vs lit " << lit.g;

  // Widgets: the panel's plain blue, the yellow button.
  Pixel panel = WidgetCentre(*scene.panel);
  EXPECT_NEAR(panel.r, 26, 3);
  EXPECT_NEAR(panel.g, 77, 3);
  EXPECT_NEAR(panel.b, 242, 3);
  Pixel button = WidgetCentre(*scene.button);
  EXPECT_GT(button.r, 200);
  EXPECT_GT(button.g, 170);
  EXPECT_LT(button.b, 60);
  // The panel's rounded corner lets the scene through.
  engine::Rect pr = e.widgets().ScreenRect(*scene.panel);
  Pixel corner = window.At(static_cast<int>(pr.x) + 1, h - static_cast<int>(pr.y + pr.height) + 1);
  EXPECT_FALSE(std::abs(corner.r - 26) < 4 && std::abs(corner.b - 242) < 4);

  // The label's white letters inside its rectangle, none of that white outside text.
  engine::Rect lr = e.widgets().ScreenRect(*scene.label);
  int white = 0;
  for (int y = h - static_cast<int>(lr.y + lr.height); y < h - static_cast<int>(lr.y); ++y)
    for (int x = static_cast<int>(lr.x); x < static_cast<int>(lr.x + lr.width); ++x) {
      if (x < 0 || x >= w) continue;
      Pixel p = window.At(x, y);
      if (p.r > 230 && p.g > 230 && p.b > 230) ++white;
    }
  EXPECT_GT(white, 300);
}

TEST_P(RendererFrame, CountsDrawCallsAndTrianglesAndCullsWhatIsBehindTheCamera) {
  window.Shoot();
  const engine::RenderStats first = window.backend->renderer().stats();
  // A ground, six parts of a car, three widgets: the car's four wheels share one instanced draw.
  EXPECT_GT(first.drawCalls, 0);
  EXPECT_EQ(first.meshesDrawn, 7);
  EXPECT_EQ(first.meshesCulled, 0);
  EXPECT_EQ(first.triangles >= 2 + 6 * 12, true);

  // A second car far behind the camera is culled and costs no draw of the camera pass.
  scene.cars[0]->localPosition = {0, 0, -60};
  window.Shoot();
  const engine::RenderStats moved = window.backend->renderer().stats();
  EXPECT_EQ(moved.meshesDrawn, 1);
  EXPECT_EQ(moved.meshesCulled, 6);
  EXPECT_LT(moved.drawCalls, first.drawCalls);
}

TEST_P(RendererFrame, FillsCutImagesAndPicturesShowTheRightWayUp) {
  // Four 200-unit squares along the middle of the screen, over the scene.
  engine::Object& canvas = *e.Find("Canvas");
  auto square = [&](const char* name, float x) -> engine::Image& {
    engine::Object& o = e.CreateObject(name, &canvas);
    auto& l = o.AddComponent<engine::RectLayout>();
    l.position = {x, 0};
    l.size = {200, 200};
    auto& img = o.AddComponent<engine::Image>();
    img.color = {1, 0, 1, 1};
    return img;
  };
  auto& horizontal = square("Horizontal", -330);
  horizontal.fillMethod = engine::FillMethod::Horizontal;
  horizontal.fillAmount = 0.5f;
  auto& vertical = square("Vertical", -110);
  vertical.fillMethod = engine::FillMethod::Vertical;
  vertical.fillAmount = 0.5f;
  vertical.fillReversed = true;  // from the top
  auto& radial = square("Radial", 110);
  radial.fillMethod = engine::FillMethod::Radial360;
  radial.fillAmount = 0.25f;  // clockwise from the top: the top-right quarter
  auto& back = square("RadialBack", 110);
  back.fillMethod = engine::FillMethod::Radial360;
  back.fillAmount = 0.6f;
  back.fillReversed = true;  // anticlockwise from the top: the left half and a tenth past the bottom
  e.Find("RadialBack")->GetComponent<engine::RectLayout>()->position = {110, 220};
  // A 2x2 picture: red, green on the top row; blue, white below.
  auto pic = std::make_shared<engine::Picture>();
  pic->width = pic->height = 2;
  pic->rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  e.resources().RegisterPicture("Test/Quads", pic);
  square("Picture", 330).picture = "Test/Quads";
  // The same picture without its alpha channel draws the same.
  auto rgb = std::make_shared<engine::Picture>();
  rgb->width = rgb->height = 2;
  rgb->channels = 3;
  rgb->rgba = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  e.resources().RegisterPicture("Test/QuadsRgb", rgb);
  auto& rgbImage = square("PictureRgb", 330);
  rgbImage.picture = "Test/QuadsRgb";
  e.Find("PictureRgb")->GetComponent<engine::RectLayout>()->position = {330, 220};
  // A see-through effect in front of the car.
  engine::Object& glass = e.CreateObject("Glass");
  glass.localPosition = {0, 1, -3};
  auto& g = glass.AddComponent<engine::MeshRenderer>();
  g.mesh = render_test::BoxMesh({1, 1, 0.1f});
  g.material.color = {0.3f, 0.6f, 1, 0.3f};
  g.material.transparent = true;
  window.Shoot();
  SaveForLooking("fills_" + std::to_string(GetParam().width));

  auto magentaAt = [&](const char* name, float fx, float fy) {
    engine::Rect r = e.widgets().ScreenRect(*e.Find(name));
    Pixel p = window.Mean(static_cast<int>(r.x + r.width * fx),
                          window.backend->height() - static_cast<int>(r.y + r.height * fy), 1);
    return p.r > 240 && p.g < 15 && p.b > 240;
  };
  EXPECT_TRUE(magentaAt("Horizontal", 0.25f, 0.5f));
  EXPECT_FALSE(magentaAt("Horizontal", 0.75f, 0.5f));
  EXPECT_TRUE(magentaAt("Vertical", 0.5f, 0.75f));
  EXPECT_FALSE(magentaAt("Vertical", 0.5f, 0.25f));
  EXPECT_TRUE(magentaAt("Radial", 0.75f, 0.75f));
  EXPECT_FALSE(magentaAt("Radial", 0.25f, 0.75f));
  EXPECT_FALSE(magentaAt("Radial", 0.75f, 0.25f));
  EXPECT_FALSE(magentaAt("Radial", 0.25f, 0.25f));
  EXPECT_TRUE(magentaAt("RadialBack", 0.25f, 0.75f));
  EXPECT_TRUE(magentaAt("RadialBack", 0.25f, 0.25f));
  EXPECT_TRUE(magentaAt("RadialBack", 0.6f, 0.1f)) << "just past the bottom";
  EXPECT_FALSE(magentaAt("RadialBack", 0.75f, 0.75f));
  EXPECT_FALSE(magentaAt("RadialBack", 0.8f, 0.4f));

  engine::Rect r = e.widgets().ScreenRect(*e.Find("Picture"));
  auto at = [&](float fx, float fy) {
    return window.Mean(static_cast<int>(r.x + r.width * fx),
                       window.backend->height() - static_cast<int>(r.y + r.height * fy), 1);
  };
  // The picture is tinted magenta (1, 0, 1): red and blue stay, green goes, white turns magenta.
  Pixel topLeft = at(0.25f, 0.75f), topRight = at(0.75f, 0.75f), bottomLeft = at(0.25f, 0.25f);
  EXPECT_GT(topLeft.r, 240);
  EXPECT_LT(topLeft.b, 15);
  EXPECT_LT(topRight.r + topRight.g + topRight.b, 15);
  EXPECT_GT(bottomLeft.b, 240);
  EXPECT_LT(bottomLeft.r, 15);
  engine::Rect rr = e.widgets().ScreenRect(*e.Find("PictureRgb"));
  Pixel rgbTopLeft = window.Mean(static_cast<int>(rr.x + rr.width * 0.25f),
                                 window.backend->height() - static_cast<int>(rr.y + rr.height * 0.75f), 1);
  EXPECT_GT(rgbTopLeft.r, 240);
  EXPECT_LT(rgbTopLeft.b, 15);

  // The glass tints what is behind it, and the captured screen stays opaque.
  Pixel behindGlass = Seen({0, 1, -3});
  EXPECT_GT(behindGlass.b, 60);
  const auto& px = window.backend->capture();
  for (size_t i = 3; i < px.size(); i += 4) ASSERT_EQ(px[i], 255);
}

TEST_P(RendererFrame, TexturedUnlitGlowingAndFoggedMaterialsLookTheirPart) {
  auto green = std::make_shared<engine::Picture>();
  green->width = green->height = 1;
  green->rgba = {0, 255, 0, 255};
  e.resources().RegisterPicture("Test/Green", green);
  auto add = [&](const char* name, engine::Vec3 at) -> engine::Material& {
    engine::Object& o = e.CreateObject(name);
    o.localPosition = at;
    auto& r = o.AddComponent<engine::MeshRenderer>();
    r.mesh = render_test::BoxMesh({0.4f, 0.4f, 0.4f});
    return r.material;
  };
  engine::Material& textured = add("Textured", {-1.5f, 2.6f, -2});
  textured.texture = "Test/Green";
  textured.unlit = true;
  engine::Material& unlit = add("Unlit", {0, 2.6f, -2});
  unlit.color = {0.2f, 0.4f, 0.6f, 1};
  unlit.unlit = true;
  engine::Material& glow = add("Glow", {1.5f, 2.6f, -2});
  glow.color = {0.5f, 0.2f, 0, 1};
  glow.additive = true;
  glow.unlit = true;
  // Far away, a red box all but melts into the fog (fog from 150 to 600 metres).
  engine::Object& far = e.CreateObject("Far");
  far.localPosition = {0, 30, 500};
  auto& fr = far.AddComponent<engine::MeshRenderer>();
  fr.mesh = render_test::BoxMesh({40, 40, 1});
  fr.material.color = {1, 0, 0, 1};
  fr.material.unlit = true;
  window.Shoot();
  engine::Vec3 facing{0, 30, 499};
  float fog = (engine::Distance(facing, scene.camera->Position()) - 150) / 450;
  const engine::Color& fc = e.environment().fogColor;
  Pixel f = Seen(facing);
  EXPECT_NEAR(f.r, 255 * (1 - fog + fc.r * fog), 8);
  EXPECT_NEAR(f.g, 255 * fc.g * fog, 8);
  EXPECT_NEAR(f.b, 255 * fc.b * fog, 8);

  Pixel t = Seen({-1.5f, 2.6f, -2.4f});
  EXPECT_LT(t.r, 10);
  EXPECT_GT(t.g, 245);
  Pixel u = Seen({0, 2.6f, -2.4f});
  EXPECT_NEAR(u.r, 51, 3);
  EXPECT_NEAR(u.g, 102, 3);
  EXPECT_NEAR(u.b, 153, 3);
  // A glow adds its colour to whatever lies behind it.
  Pixel g = Seen({1.5f, 2.6f, -2.4f});
  e.Find("Glow")->SetActive(false);
  window.Shoot();
  Pixel behind = Seen({1.5f, 2.6f, -2.4f});
  EXPECT_NEAR(g.r, std::min(255, behind.r + 128), 4);
  EXPECT_NEAR(g.g, std::min(255, behind.g + 51), 4);
  EXPECT_NEAR(g.b, behind.b, 4);
}

TEST_P(RendererFrame, AFurtherLightAddsItsLightUntilItIsSwitchedOff) {
  const engine::Vec3 spot{4, 0, 3};  // open ground beside the car
  window.Shoot();
  Pixel before = Seen(spot);
  engine::Object& lamp = e.CreateObject("Lamp");
  lamp.LookAt({0, -1, 0});
  auto& light = lamp.AddComponent<engine::Light>();
  light.color = {0, 0, 1, 1};
  light.intensity = 0.5f;
  light.castShadows = false;
  window.Shoot();
  Pixel lit = Seen(spot);
  EXPECT_NEAR(lit.r, before.r, 2);
  EXPECT_NEAR(lit.b - before.b, 255 * render_test::kGround.b * 0.5f, 6);
  lamp.SetActive(false);
  window.Shoot();
  EXPECT_NEAR(Seen(spot).b, before.b, 2);
}

TEST(RendererTextures, APictureDrawnSmallShowsTheAverageOfItsTexels) {
  engine::Engine e;
  OffscreenWindow window;
  if (!window.Open(e, 320, 240)) GTEST_SKIP() << "no GL ES context here";
  // A 1-texel red and blue checkerboard, odd-sized so that the mipmap chain folds a row and column in.
  for (int size : {64, 63}) {
    auto checker = std::make_shared<engine::Picture>();
    checker->width = checker->height = size;
    checker->rgba.resize(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        uint8_t* p = &checker->rgba[(static_cast<size_t>(y) * size + x) * 4];
        bool red = (x + y) % 2 == 0;
        p[0] = red ? 255 : 0, p[1] = 0, p[2] = red ? 0 : 255, p[3] = 255;
      }
    std::string path = "Test/Checker" + std::to_string(size);
    e.resources().RegisterPicture(path, checker);
    engine::Object& canvas = e.CreateObject("Canvas" + std::to_string(size));
    canvas.AddComponent<engine::Canvas>();
    engine::Object& o = e.CreateObject("Small", &canvas);
    auto& l = o.AddComponent<engine::RectLayout>();
    l.anchorMin = l.anchorMax = l.pivot = {0.5f, 0.5f};
    l.size = {60, 60};  // canvas units: a few pixels on this small screen
    o.AddComponent<engine::Image>().picture = path;
    window.Shoot();
    engine::Rect r = e.widgets().ScreenRect(o);
    ASSERT_GT(r.width, 3) << "drawn over a few pixels";
    ASSERT_LT(r.width, size / 3.0f) << "and well under the picture's size";
    Pixel mid = window.Mean(static_cast<int>(r.Center().x), 240 - static_cast<int>(r.Center().y), 1);
    EXPECT_NEAR(mid.r, 128, 24) << size;
    EXPECT_NEAR(mid.b, 128, 24) << size;
    EXPECT_LT(mid.g, 10) << size;
    e.Destroy(canvas);
  }
}

TEST(RendererBatching, ElevenCarsOfOneMeshCostNoMoreDrawsThanOne) {
  auto drawsWith = [](int cars, engine::RenderStats* stats) {
    engine::Engine e;
    OffscreenWindow window;
    if (!window.Open(e, 480, 270)) return false;
    render_test::TestScene scene;
    render_test::BuildTestScene(e, scene, cars, false);
    // Every car its own colour: colours travel per instance and split no batch.
    for (size_t i = 0; i < scene.cars.size(); ++i)
      scene.cars[i]->FindChild("Body")->GetComponent<engine::MeshRenderer>()->material.color = {0.1f * i, 0.5f, 0.2f,
                                                                                                1};
    window.Shoot();
    *stats = window.backend->renderer().stats();
    return true;
  };
  engine::RenderStats one, eleven;
  if (!drawsWith(1, &one) || !drawsWith(11, &eleven)) GTEST_SKIP() << "no GL ES context here";
  EXPECT_EQ(eleven.drawCalls, one.drawCalls);
  EXPECT_EQ(eleven.meshesDrawn, 1 + 11 * 6);
  EXPECT_EQ(eleven.shadowCasters, 11 * 6);
  EXPECT_GT(eleven.triangles, one.triangles * 8);
}

// The low preset draws no shadow map: one blob per car, all in one draw, a body's own blob inside its car
// left out, and none on the presets that draw the shadow map.
TEST(RendererBlobShadows, OneDrawForAllCarsOneBlobEachAndNoneWithTheShadowMap) {
  struct Case {
    engine::Quality quality;
    int cars;
    bool bodyBlobs, carBlobs;
    int blobs;  // drawn
  } cases[] = {
      {engine::Quality::Low, 1, false, true, 1},  {engine::Quality::Low, 11, false, true, 11},
      {engine::Quality::Low, 11, true, true, 11}, {engine::Quality::Low, 3, true, false, 3},
      {engine::Quality::Low, 3, false, false, 0}, {engine::Quality::Medium, 11, false, true, 0},
      {engine::Quality::High, 11, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(engine::QualityName(c.quality)) + " " + std::to_string(c.cars) + " cars");
    engine::Engine e;
    OffscreenWindow window;
    if (!window.Open(e, 480, 270)) GTEST_SKIP() << "no GL ES context here";
    window.backend->renderer().SetSettings(engine::WithQuality(window.backend->renderer().settings(), c.quality));
    render_test::TestScene scene;
    render_test::BuildTestScene(e, scene, c.cars, false);
    for (engine::Object* car : scene.cars) {
      if (!c.carBlobs) car->RemoveComponent(*car->GetComponent<engine::BlobShadow>());
      if (c.bodyBlobs) car->FindChild("Body")->AddComponent<engine::BlobShadow>();
    }
    window.Shoot();
    engine::RenderStats with = window.backend->renderer().stats();
    for (engine::Object* car : scene.cars)
      for (engine::Object* o : {car, car->FindChild("Body")})
        if (auto* blob = o->GetComponent<engine::BlobShadow>()) blob->SetEnabled(false);
    window.Shoot();
    engine::RenderStats without = window.backend->renderer().stats();
    EXPECT_EQ(with.triangles - without.triangles, 2 * c.blobs);
    EXPECT_EQ(with.drawCalls - without.drawCalls, c.blobs > 0 ? 1 : 0);
    EXPECT_EQ(with.shadowCasters, c.quality == engine::Quality::Low ? 0 : c.cars * 6);
  }
}

// Vertices are packed for upload, with two-byte indices where a mesh allows: a mesh past that many
// vertices still draws the triangles that use its last ones, and meshes without baked sunlight stay
// lit on the presets that draw baked sunlight instead of the track's shadows.
TEST_P(RendererFrame, LargeMeshesAndMeshesWithoutBakedSunlightDrawWhole) {
  auto big = std::make_shared<engine::Mesh>(*render_test::BoxMesh({0.4f, 0.4f, 0.4f}));
  const auto past = static_cast<uint32_t>(0x10000);
  big->positions.insert(big->positions.begin(), past, engine::Vec3{0, -50, 0});
  big->normals.insert(big->normals.begin(), past, engine::Vec3{0, 1, 0});
  big->colors.insert(big->colors.begin(), past, engine::Color{});
  big->uvs.clear();
  for (uint32_t& i : big->indices) i += past;
  big->ComputeBounds();
  engine::Object& o = e.CreateObject("Big");
  o.localPosition = {0, 2.6f, -2};
  auto& r = o.AddComponent<engine::MeshRenderer>();
  r.mesh = big;
  r.material.color = {0.2f, 0.4f, 0.6f, 1};
  r.material.unlit = true;
  // Two lit static boxes, one with its sunlight baked as full, one with none baked: the same light.
  auto lit = render_test::BoxMesh({0.4f, 0.4f, 0.4f});
  auto bakedLit = std::make_shared<engine::Mesh>(*lit);
  bakedLit->bakedSun.assign(bakedLit->positions.size(), 1.0f);
  for (auto [name, mesh, x] : {std::tuple{"Unbaked", lit, -1.5f}, std::tuple{"Baked", bakedLit, 1.5f}}) {
    engine::Object& box = e.CreateObject(name);
    box.localPosition = {x, 2.6f, -2};
    auto& br = box.AddComponent<engine::MeshRenderer>();
    br.mesh = mesh;
    br.isStatic = true;
  }
  window.backend->renderer().SetSettings(
      engine::WithQuality(window.backend->renderer().settings(), engine::Quality::Low));
  window.Shoot();
  Pixel u = Seen({0, 2.6f, -2.4f});
  EXPECT_NEAR(u.r, 51, 3);
  EXPECT_NEAR(u.g, 102, 3);
  EXPECT_NEAR(u.b, 153, 3);
  Pixel unbaked = Seen({-1.5f, 2.6f, -2.4f}), baked = Seen({1.5f, 2.6f, -2.4f});
  EXPECT_GT(unbaked.r, 60) << "lit, not in a baked shadow";
  EXPECT_NEAR(unbaked.r, baked.r, 3);
  EXPECT_NEAR(unbaked.g, baked.g, 3);
  EXPECT_NEAR(unbaked.b, baked.b, 3);
}

TEST_P(RendererFrame, DrawOnlyMeshesDrawAsTheirSourceAgainInANewRendererAndAfterAQualityChange) {
  // The car stands on a baked static slab so that every packed attribute is drawn: a texture's
  // coordinates, baked sunlight (on low), colours and normals.
  auto slab = render_test::BoxMesh({3, 0.05f, 3}, {0.8f, 0.7f, 0.6f, 1});
  slab->bakedSun.assign(slab->positions.size(), 0.5f);
  engine::Object& s = e.CreateObject("Slab");
  s.localPosition = {0, 0.05f, 0};
  auto& sr = s.AddComponent<engine::MeshRenderer>();
  sr.mesh = slab;
  sr.isStatic = true;
  sr.material.texture = "Test/Checker";
  auto checker = std::make_shared<engine::Picture>();
  checker->width = checker->height = 2;
  checker->rgba = {255, 255, 255, 255, 90, 90, 90, 255, 90, 90, 90, 255, 255, 255, 255, 255};
  e.resources().RegisterPicture("Test/Checker", checker);
  engine::Renderer& renderer = window.backend->renderer();
  const engine::RendererSettings settings = renderer.settings();
  for (engine::Quality q : {engine::Quality::High, engine::Quality::Low}) {
    renderer.SetSettings(engine::WithQuality(settings, q));
    const std::vector<uint8_t> source = window.Shoot();

    // The same scene with every mesh packed for drawing only (shared meshes stay shared).
    std::map<const engine::Mesh*, std::shared_ptr<const engine::Mesh>> packed;
    std::vector<std::pair<engine::MeshRenderer*, std::shared_ptr<const engine::Mesh>>> originals;
    for (auto* r : e.FindComponents<engine::MeshRenderer>()) {
      auto& p = packed[r->mesh.get()];
      if (!p) p = engine::DrawOnly(*r->mesh);
      ASSERT_TRUE(p->positions.empty() && p->packed) << r->object().name();
      originals.emplace_back(r, r->mesh);
      r->mesh = p;
    }
    EXPECT_TRUE(window.Shoot() == source) << "packed meshes draw exactly as their source";

    // A renderer made afresh (as after a lost GL context) has only the packed form to upload.
    {
      engine::Renderer fresh(e, renderer.settings());
      ASSERT_TRUE(fresh.Init());
      fresh.Render(window.backend->width(), window.backend->height());
      EXPECT_TRUE(fresh.ReadPixels(window.backend->width(), window.backend->height()) == source);
    }
    // Another preset and back: the uploaded meshes serve both.
    renderer.SetSettings(
        engine::WithQuality(settings, q == engine::Quality::High ? engine::Quality::Low : engine::Quality::High));
    window.Shoot();
    renderer.SetSettings(engine::WithQuality(settings, q));
    EXPECT_TRUE(window.Shoot() == source);
    for (auto& [r, mesh] : originals) r->mesh = mesh;
  }
}

TEST_P(RendererFrame, MadePicturesAreNotKeptOnceUploadedAndAreMadeAgainWhenNeeded) {
  // A made picture on the slab under the car: its pixels go once uploaded, a renderer made afresh (as
  // after a lost GL context) makes them again, and a new maker under the path shows at once.
  int made = 0;
  auto solid = [&made](uint8_t r, uint8_t g, uint8_t b) {
    return [&made, r, g, b] {
      ++made;
      engine::Picture p;
      p.width = p.height = 4;
      for (int i = 0; i < 16; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, 255});
      return p;
    };
  };
  e.resources().RegisterPicture("Test/Made", solid(40, 200, 40));
  engine::Object& s = e.CreateObject("Slab");
  s.localPosition = {0, 0.05f, -2};
  auto& sr = s.AddComponent<engine::MeshRenderer>();
  sr.mesh = render_test::BoxMesh({2, 0.05f, 1});
  sr.material.texture = "Test/Made";
  sr.material.unlit = true;
  const std::vector<uint8_t> first = window.Shoot();
  Pixel green = Seen({-1.5f, 0.1f, -2});
  EXPECT_GT(green.g, 150);
  EXPECT_LT(green.r, 80);
  for (int i = 0; i < 3; ++i) window.Shoot();
  EXPECT_EQ(made, 1) << "made once, not for every frame";
  {
    engine::Renderer fresh(e, window.backend->renderer().settings());
    ASSERT_TRUE(fresh.Init());
    fresh.Render(window.backend->width(), window.backend->height());
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(fresh.ReadPixels(window.backend->width(), window.backend->height()) == first);
  }
  e.resources().RegisterPicture("Test/Made", solid(200, 40, 40));
  window.Shoot();
  Pixel red = Seen({-1.5f, 0.1f, -2});
  EXPECT_GT(red.r, 150);
  EXPECT_LT(red.g, 80);
  EXPECT_EQ(made, 3);
}

TEST_P(RendererFrame, ARendererStartedInHalvesDrawsAsOneMadeAtOnce) {
  // A browser's start: the shaders asked for, read only once the driver is through with them.
  const std::vector<uint8_t> source = window.Shoot();
  engine::Renderer halves(e, window.backend->renderer().settings());
  halves.Start();
  for (int i = 0; i < 1000 && !halves.StartDone(); ++i) glFlush();
  EXPECT_TRUE(halves.StartDone());
  ASSERT_TRUE(halves.Finish());
  halves.Render(window.backend->width(), window.backend->height());
  EXPECT_TRUE(halves.ReadPixels(window.backend->width(), window.backend->height()) == source);
}

TEST_P(RendererFrame, AShaderThatFailsSaysWhichOneAndWhy) {
  const char* vs = "#version 300 es\nlayout(location = 0) in vec3 aPos; void main() { gl_Position = vec4(aPos, 1.0); }";
  const char* fs = "#version 300 es\nprecision mediump float; out vec4 o; void main() { o = vec4(1.0); }";
  const char* broken = "#version 300 es\nprecision mediump float; out vec4 o; void main() { o = nothing; }";
  // The fragment stage reads a varying the vertex stage never writes: both compile, the link fails.
  const char* unmatched =
      "#version 300 es\nprecision mediump float; in vec3 vMissing; out vec4 o; "
      "void main() { o = vec4(vMissing, 1.0); }";
  struct Case {
    const char* fragment;
    const char* said;  // empty: it builds
  } cases[] = {
      {fs, ""}, {broken, "Shader probe (fragment) does not compile: "}, {unmatched, "Shader probe does not link: "}};
  for (const Case& c : cases) {
    engine::LogCapture log(e.log());
    engine::PendingProgram pending = engine::StartProgram(vs, c.fragment, "probe");
    GLuint program = engine::FinishProgram(pending, e.log());
    EXPECT_EQ(pending.program, 0u) << "finished: nothing left to drop";
    if (!*c.said) {
      EXPECT_NE(program, 0u);
      EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
      glDeleteProgram(program);
      continue;
    }
    EXPECT_EQ(program, 0u) << c.said;
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1) << c.said;
    EXPECT_EQ(log.CountContaining(c.said), 1) << c.said;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(RendererFrame, TextLooksTheSameAfterItsAtlasIsEmptiedToMakeRoom) {
  // The atlas keeps no pixels of its own: glyphs go to its texture as patches, and when it fills up the
  // texture is zeroed and the glyphs drawn again.
  const std::vector<uint8_t> before = window.Shoot();
  engine::FontAtlas& font = window.backend->renderer().painter().font();
  const int generation = font.generation();
  for (int size = 100; size < 400 && font.generation() == generation; size += 10)
    font.LayoutLine(engine::DecodeUtf8("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), size % 20 == 0, static_cast<float>(size),
                    nullptr);
  ASSERT_GT(font.generation(), generation) << "the atlas filled up and was emptied";
  window.Shoot();  // the label's glyphs are laid out afresh into the emptied atlas
  EXPECT_TRUE(window.Shoot() == before);
}

// The presets and odd screen sizes: the scene drawn below the screen's resolution and scaled up looks the
// same (sky, car, its shadow on the ground), and widgets stay sharp at the screen's own resolution.
struct ScaledCase {
  int width, height;
  engine::Quality quality;
  int sceneWidth, sceneHeight;  // what the 3D scene is drawn at
};

class ScaledScene : public ::testing::TestWithParam<ScaledCase> {};

TEST_P(ScaledScene, LooksLikeTheFullSizedSceneWithSharpWidgets) {
  const ScaledCase& c = GetParam();
  engine::Engine e;
  OffscreenWindow window;
  if (!window.Open(e, c.width, c.height)) GTEST_SKIP() << "no GL ES context here";
  window.backend->renderer().SetSettings(engine::WithQuality(window.backend->renderer().settings(), c.quality));
  render_test::TestScene scene;
  render_test::BuildTestScene(e, scene);
  window.Shoot();
  const engine::RenderStats& stats = window.backend->renderer().stats();
  EXPECT_EQ(stats.sceneWidth, c.sceneWidth);
  EXPECT_EQ(stats.sceneHeight, c.sceneHeight);
  int w = window.backend->width(), h = window.backend->height();
  ASSERT_EQ(w, c.width);

  // Where the scene camera puts a world point, in screen pixels from the top.
  engine::Object& cam = *scene.camera;
  engine::Mat4 mirror;
  mirror.at(0, 0) = -1;
  engine::Mat4 vp = engine::Mat4::Perspective(60 * engine::kDegToRad, static_cast<float>(w) / h, 0.3f, 1000) * mirror *
                    engine::Mat4::LookAt(cam.Position(), cam.Position() + cam.Forward(), cam.Up());
  auto seen = [&](engine::Vec3 p) {
    float x = vp.at(0, 0) * p.x + vp.at(0, 1) * p.y + vp.at(0, 2) * p.z + vp.at(0, 3);
    float y = vp.at(1, 0) * p.x + vp.at(1, 1) * p.y + vp.at(1, 2) * p.z + vp.at(1, 3);
    float wc = vp.at(3, 0) * p.x + vp.at(3, 1) * p.y + vp.at(3, 2) * p.z + vp.at(3, 3);
    return window.Mean(static_cast<int>((x / wc * 0.5f + 0.5f) * w),
                       static_cast<int>((1 - (y / wc * 0.5f + 0.5f)) * h));
  };
  Pixel sky = window.Mean(w / 2, h / 8 + 10);
  EXPECT_GT(sky.b, sky.r + 40);
  Pixel car = seen({0, 0.75f, -2.0f});
  EXPECT_GT(car.r, 2 * car.g) << car.r << "," << car.g << "," << car.b;
  // The sun's shadow falls beside the car, away from the sun; the low preset's blob lies under it, seen
  // just behind it.
  const bool blob = c.quality == engine::Quality::Low;
  Pixel shaded = blob ? seen({0, 0, -1.8f}) : seen({1.3f, 0, -1});
  Pixel lit = blob ? seen({0, 0, -2.8f}) : seen({-1.3f, 0, -1});
  EXPECT_LT(shaded.g + 30, lit.g) << "shadow " << shaded.g << " vs lit " << lit.g;

  // The label's letters are drawn at the screen's resolution: pure white cores with sharp edges, as many
  // of them as the size of the text calls for whatever the scene's scale.
  engine::Rect lr = e.widgets().ScreenRect(*scene.label);
  int white = 0;
  for (int y = h - static_cast<int>(lr.y + lr.height); y < h - static_cast<int>(lr.y); ++y)
    for (int x = std::max(0, static_cast<int>(lr.x)); x < std::min(w, static_cast<int>(lr.x + lr.width)); ++x) {
      Pixel p = window.At(x, y);
      if (p.r > 240 && p.g > 240 && p.b > 240) ++white;
    }
  float textScale = e.widgets().ScaleOf(*scene.label);
  EXPECT_GT(white, 300 * textScale * textScale) << "letters at " << textScale << " of their size";
  Pixel panel = window.Mean(static_cast<int>(e.widgets().ScreenRect(*scene.panel).Center().x),
                            h - static_cast<int>(e.widgets().ScreenRect(*scene.panel).Center().y));
  EXPECT_NEAR(panel.b, 242, 3);
}

INSTANTIATE_TEST_SUITE_P(PresetsAndScreens, ScaledScene,
                         ::testing::Values(ScaledCase{960, 540, engine::Quality::High, 960, 540},
                                           ScaledCase{960, 540, engine::Quality::Medium, 960, 540},
                                           ScaledCase{960, 540, engine::Quality::Low, 640, 360},
                                           ScaledCase{1280, 720, engine::Quality::Medium, 960, 540},
                                           ScaledCase{540, 960, engine::Quality::Low, 360, 640},
                                           ScaledCase{777, 333, engine::Quality::Low, 521, 223},
                                           ScaledCase{1920, 1080, engine::Quality::Medium, 960, 540}),
                         [](const auto& info) {
                           const ScaledCase& c = info.param;
                           return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
                                  engine::QualityName(c.quality);
                         });

INSTANTIATE_TEST_SUITE_P(Sizes, RendererFrame, ::testing::Values(Size{540, 960}, Size{960, 540}), [](const auto& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
});

}  // namespace
