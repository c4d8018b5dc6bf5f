#include "content/menu_scene.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "content/music.h"
#include "content/screen_layout.h"
#include "content/settings_panel.h"
#include "content/ui_theme.h"
#include "data/game.h"
#include "data/game_data.h"
#include "data/object_names.h"
#include "menus/gi_garage.h"
#include "menus/menu_keys.h"
#include "menus/number_format.h"
#include "menus/ui_avatar_selection.h"
#include "menus/ui_bottom_bar.h"
#include "menus/ui_car_selection.h"
#include "menus/ui_level_selection.h"
#include "menus/ui_main_panel.h"
#include "menus/ui_manager.h"
#include "menus/ui_result_panels.h"
#include "menus/ui_save_notice.h"
#include "menus/ui_settings.h"
#include "menus/ui_top_bar.h"
#include "menus/widget_place.h"
#include "platform/engine/engine.h"
#include "platform/engine/widget_builder.h"
#include "platform/services/games_service.h"
#include "platform/services/local_store.h"
#include "services/admob_req.h"
#include "services/ads_manager.h"
#include "services/in_app_manager.h"
#include "services/music_manager.h"
#include "services/sfx_manager.h"
#include "services/social_manager.h"
#include "services/ui_shop.h"

namespace content {

namespace {

using engine::AddImage;
using engine::Box;
using engine::Call;
using engine::CaptionButton;
using engine::Color;
using engine::Engine;
using engine::ImageLook;
using engine::MakeButton;
using engine::Object;
using engine::Rect;
using engine::Text;
using engine::Vec2;
using engine::Vec3;
using engine::Weak;
using engine::Widget;

// Sound clips by resource path.
constexpr const char* kClickClip = "Sounds/click";
constexpr const char* kNosClip = "Sounds/nos";

// ---- the look ----
// The colours are the theme's (content/ui_theme.h).
using ui::kBackColor;
using ui::kBarBack;
using ui::kBarColor;
using ui::kBarFill;
using ui::kButtonColor;
using ui::kBuyColor;
using ui::kGold;
using ui::kPanelColor;
using ui::kPlate;
using ui::kRaceColor;
using ui::kShade;
using ui::kWhite;

// ---- widgets: made here, placed by the layout below ----

/// Every menu button plays the click first, then does its own work.
void PlayClick() {
  if (kalo::UIManager* ui = kalo::UIManager::instance.Get()) ui->PlayButtonClickSound();
}

/// A menu button's plate: `picture` (none for a plain colour) tinted `color`, with rounded corners.
ImageLook Plate(Color color, std::string picture) {
  return {.color = color, .picture = std::move(picture), .cornerRadius = 20};
}

/// A button that says what it does with an icon on a round plate: no caption competes with the icon.
engine::Button& IconButton(Engine& e, Object& parent, const std::string& name, const std::string& icon, Color color,
                           std::function<void()> action) {
  engine::Button& b = MakeButton(e, parent, name, Plate(color, "UI/ButtonRound"), {PlayClick, std::move(action)});
  Object& image =
      Widget(e, b.object(), kalo::names::kIcon, {.anchorMin = {0.2f, 0.2f}, .anchorMax = {0.8f, 0.8f}, .size = {0, 0}});
  AddImage(image, {.color = kWhite, .picture = icon, .blocksPointer = false});
  return b;
}

/// A rating: its title over a bar whose fill grows from the left.
struct RatingRow {
  Weak<Object> row, title, back;
};

RatingRow RatingBar(Engine& e, Object& parent, const std::string& name, const std::string& title,
                    Weak<engine::Image>& fillOut) {
  RatingRow r;
  Object& row = Widget(e, parent, name);
  r.row = Weak<Object>(&row);
  r.title = Weak<Object>(&Text(e, row, "Title", title, {.fontSize = 30, .align = engine::TextAlign::Left}).object());
  Object& back = Widget(e, row, "Back");
  AddImage(back, {.color = kBarBack, .picture = "UI/BarBack", .cornerRadius = 8, .blocksPointer = false});
  r.back = Weak<Object>(&back);
  auto& img = AddImage(Widget(e, back, "Fill", Box::Filling()),
                       {.color = kBarFill, .picture = "UI/BarFill", .cornerRadius = 8});
  img.fillMethod = engine::FillMethod::Horizontal;
  img.blocksPointer = false;
  fillOut = Weak<engine::Image>(&img);
  return r;
}

/// A lock sign that reads on any background: a gold lock and "LOCKED" on a dark plate.
struct LockSign {
  Weak<Object> plate, icon, text;
};

LockSign MakeLockSign(Engine& e, Object& parent) {
  LockSign s;
  Object& plate = Widget(e, parent, kalo::names::kImageLocked);
  AddImage(plate, {.color = {0.04f, 0.05f, 0.08f, 0.85f}, .cornerRadius = 36, .blocksPointer = false});
  s.plate = Weak<Object>(&plate);
  Object& icon = Widget(e, plate, "Image_Lock");
  AddImage(icon, {.color = kGold, .picture = "UI/Lock", .blocksPointer = false});
  s.icon = Weak<Object>(&icon);
  s.text = Weak<Object>(&Text(e, plate, "Text_Locked", "LOCKED",
                              {.fontSize = 40, .align = engine::TextAlign::Left, .color = kGold, .bold = true})
                             .object());
  return s;
}

void PlaceLockSign(const LockSign& s, Vec2 centre, float height, const ScreenFrame& f) {
  Place(s.plate, Centered(centre, {height * 3.2f, height}));
  Place(s.icon, {height * 0.25f, height * 0.15f, height * 0.7f, height * 0.7f});
  Place(s.text, {height * 1.1f, 0, height * 1.95f, height});
  if (auto* t = s.text ? s.text->GetComponent<engine::Label>() : nullptr)
    FitText(*t, height * 0.5f, {height * 1.95f, height}, f);
}

/// A popup between the bars: a shade over the whole screen (the bars and the panel under it take no
/// presses while it is open) and a window with a title and a close button.
struct Popup {
  Weak<Object> shade, window, title, close;
};

Popup PopupWindow(Engine& e, Object& panel, const std::string& title) {
  Popup p;
  Object& shade = Widget(e, panel, "Shade", Box::Filling());
  AddImage(shade, {.color = kShade});
  p.shade = Weak<Object>(&shade);
  Object& window = Widget(e, panel, kalo::names::kWindow);
  AddImage(window, {.color = kPanelColor, .picture = "UI/Window", .cornerRadius = 28});
  p.window = Weak<Object>(&window);
  p.title = Weak<Object>(
      &Text(e, window, "Text_Title", title, {.fontSize = 56, .align = engine::TextAlign::Left, .bold = true}).object());
  auto& close = CloseButton(e, window, [] {
    if (kalo::UIManager* ui = kalo::UIManager::instance.Get()) ui->BackButtonClicked();
  });
  p.close = Weak<Object>(&close.object());
  return p;
}

/// Places a popup's window of the given size in the middle of the area between the bars (or of the safe
/// area when it does not fit there); returns the window's rectangle.
Rect PlacePopup(const Popup& p, Vec2 size, Rect between, const ScreenFrame& f) {
  Rect area = size.y <= between.height ? between : f.safe;
  Rect w = Centered(area.Center(), size);
  Place(p.window, w);
  const float t = f.touch;
  Place(p.close, {size.x - t - 20, size.y - t - 20, t, t});
  Place(p.title, {40, size.y - t - 20, size.x - t - 100, t});
  if (auto* label = p.title ? p.title->GetComponent<engine::Label>() : nullptr)
    FitText(*label, 56, {size.x - t - 100, t}, f);
  return w;
}

/// A button that opens a popup panel over the current one (the panel manager keeps at most one).
std::function<void()> OpenPopup(kalo::PANELNAME which) {
  return [which] {
    if (kalo::UIManager* ui = kalo::UIManager::instance.Get()) ui->OpenPanel(which, true);
  };
}

// ---- the showroom ----

std::shared_ptr<const engine::Mesh> FloorDisc(float radius, int segments) {
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->positions.push_back({0, 0, 0});
  mesh->normals.push_back({0, 1, 0});
  mesh->colors.push_back({0.32f, 0.34f, 0.38f, 1});
  for (int i = 0; i <= segments; ++i) {
    float a = 2 * std::numbers::pi_v<float> * i / segments;
    mesh->positions.push_back({std::sin(a) * radius, 0, std::cos(a) * radius});
    mesh->normals.push_back({0, 1, 0});
    mesh->colors.push_back({0.18f, 0.19f, 0.22f, 1});
  }
  for (int i = 1; i <= segments; ++i) {
    mesh->indices.push_back(0);
    mesh->indices.push_back(i);
    mesh->indices.push_back(i + 1);
  }
  mesh->ComputeBounds();
  return mesh;
}

// Where the still camera looks, and from which side.
constexpr Vec3 kShowroomTarget{0, 0.75f, 0};
constexpr Vec3 kStillCameraSide{4.2f, 1.0f, 4.6f};
constexpr float kStillCameraFov = 60;  // degrees, vertical

kalo::GI_Garage& BuildShowroom(Engine& e) {
  e.environment().skyTop = {0.06f, 0.07f, 0.1f, 1};
  e.environment().skyHorizon = {0.16f, 0.17f, 0.22f, 1};
  e.environment().ground = {0.12f, 0.12f, 0.14f, 1};
  e.environment().ambient = {0.5f, 0.5f, 0.55f, 1};
  e.environment().fogStart = 60;
  e.environment().fogEnd = 200;

  Object& root = e.CreateObject("Garage");
  auto& garage = root.AddComponent<kalo::GI_Garage>();
  Object& cars = e.CreateObject("carsParent", &root);
  garage.carsParent = Weak<Object>(&cars);

  Object& floor = e.CreateObject("Floor", &root);
  auto& floorMesh = floor.AddComponent<engine::MeshRenderer>();
  floorMesh.mesh = FloorDisc(9, 48);
  floorMesh.material.shininess = 0.4f;

  Object& sun = e.CreateObject("Light", &root);
  sun.localRotation = engine::Quat::Euler(50, 30, 0);
  sun.AddComponent<engine::Light>().intensity = 1.1f;

  // The moving camera slowly circles the car on show; the still one frames it for the car selection.
  Object& moving = e.CreateObject("Camera Moving", &root);
  moving.AddComponent<engine::Camera>().depth = 1;
  auto& orbit = moving.AddComponent<kalo::OrbitCamera>();
  orbit.target = Weak<Object>(&cars);
  garage.cameraMoving3D = Weak<Object>(&moving);

  Object& still = e.CreateObject("Camera Still", &root);
  auto& stillCamera = still.AddComponent<engine::Camera>();
  stillCamera.depth = 1;
  stillCamera.fieldOfView = kStillCameraFov;
  still.localPosition = kShowroomTarget + kStillCameraSide;
  still.LookAt(kShowroomTarget);
  still.SetActive(false);
  garage.cameraStill3D = Weak<Object>(&still);

  // Switched off by the showroom a second after it is built.
  Object& unused = e.CreateObject("Camera Unused", &root);
  unused.AddComponent<engine::Camera>().depth = -1;
  unused.localPosition = {0, 12, 0.01f};
  unused.LookAt({0, 0, 0});
  garage.unusedCamera = Weak<Object>(&unused);
  return garage;
}

/// Points the still camera so that the car on show stands in the middle of `region` (canvas units), at a
/// distance from which it fits there: the stats and the arrows stand beside the car, not over it.
void FrameStillCamera(Object& camera, Rect region, const ScreenFrame& f) {
  constexpr float kCarWidth = 4.8f, kCarHeight = 2.2f;  // metres the car covers on screen, seen from the side
  const float tanHalf = std::tan(kStillCameraFov * 0.5f * engine::kDegToRad);
  // Units of the screen per metre at distance d: f.height / (2 d tanHalf).
  float byWidth = kCarWidth * f.height / (2 * tanHalf * 0.92f * std::max(region.width, 1.0f));
  float byHeight = kCarHeight * f.height / (2 * tanHalf * 0.8f * std::max(region.height, 1.0f));
  float distance = std::max({engine::Length(kStillCameraSide), byWidth, byHeight});
  camera.localPosition = kShowroomTarget + engine::Normalize(kStillCameraSide) * distance;
  camera.LookAt(kShowroomTarget);
  // Turn away from the car so that it lands at the region's centre rather than the screen's.
  Vec2 c = region.Center();
  float ndcX = 2 * c.x / f.width - 1, ndcY = 2 * c.y / f.height - 1;
  float yaw = std::atan(ndcX * tanHalf * f.width / f.height) / engine::kDegToRad;
  float pitch = std::atan(ndcY * tanHalf) / engine::kDegToRad;
  camera.localRotation = camera.localRotation * engine::Quat::Euler(pitch, -yaw, 0);
}

// ---- the avatar item ----

Object& BuildAvatarItem(Engine& e) {
  Object& item = e.CreateObject(kalo::names::kAvatarItemTag);
  item.AddComponent<engine::RectLayout>().size = {kTouchUnits, kTouchUnits};
  AddImage(item, {.color = kWhite, .cornerRadius = 16});
  item.AddComponent<engine::Button>();
  item.AddComponent<kalo::AvatarItem>().templatePath = kAvatarItemTemplate;
  Object& badge = Widget(e, item, kalo::names::kImageStatus, Box::Filling());
  AddImage(badge, {.color = {0, 0, 0, 0.55f}, .picture = "UI/Lock", .cornerRadius = 16});
  Text(e, badge, kalo::names::kTextPrice, "", {.fontSize = 40, .color = kGold, .bold = true},
       {.anchorMin = {0, 0}, .anchorMax = {1, 0}, .pivot = {0.5f, 0}, .position = {0, 4}, .size = {-4, 52}});
  return item;
}

// ---- the menu's widgets, as the layout needs them ----

struct TopBarWidgets {
  Weak<Object> bar, avatar, settings, title, purse, coin, coins, shop, video, videoText;
};

struct BottomBarWidgets {
  Weak<Object> bar, back, sound, rate, leaderboard, moreGames, buy, buyText, buyCoin, buyPrice, race;
};

struct CarPanelWidgets {
  Weak<Object> panel, previous, next, name, stats;
  RatingRow ratings[4];
  LockSign lock;
};

struct LevelPanelWidgets {
  Weak<Object> panel, previous, next, card, thumb, info, title, reward, rewardCoin, rewardText, difficultyTitle,
      difficulty, laps, opponents;
  LockSign lock;
};

struct ShopPackage {
  Weak<Object> button, coin, amount, coins, buy;
};

struct MenuWidgets {
  TopBarWidgets top;
  BottomBarWidgets bottom;
  Weak<Object> mainPanel, hint;
  CarPanelWidgets car;
  LevelPanelWidgets level;
  Popup avatars;
  Weak<Object> grid, highlight;
  Popup shop;
  ShopPackage packages[kalo::kCoinPackageCount];
  Weak<Object> stillCamera;
  Weak<kalo::OrbitCamera> orbit;
};

// ---- the panels ----

/// What the menu's components are handed from the platform where they are set up: the outside services (null
/// where the platform has none) and the game's configuration.
struct MenuServices {
  adservice::AdService* ads = nullptr;
  engine::services::PurchasingService* purchasing = nullptr;
  engine::services::GamesService* games = nullptr;
  engine::ShareDialog* shareDialog = nullptr;
  kalo::GameConfig config;
};

void BuildTopBar(Engine& e, Object& canvas, TopBarWidgets& w, kalo::UI_Settings& settings) {
  Object& panel = Widget(e, canvas, kalo::names::kPANEL_TOP);
  AddImage(panel, {.color = kBarColor});
  auto& bar = panel.AddComponent<kalo::UI_TopBar>();
  w.bar = Weak<Object>(&panel);

  auto& avatar = MakeButton(e, panel, kalo::names::kButtonAvatar, Plate(kWhite, ""),
                            {PlayClick, OpenPopup(kalo::PANELNAME::PANEL_AVATARSELECTION)});
  avatar.object().GetComponent<engine::Image>()->cornerRadius = 75;
  bar.imageAvatar = Weak<engine::Image>(avatar.object().GetComponent<engine::Image>());
  w.avatar = Weak<Object>(&avatar.object());
  // The player's settings open over whatever panel shows.
  w.settings = Weak<Object>(&IconButton(e, panel, kalo::names::kButtonSettings, "UI/Settings", kButtonColor,
                                        Call(settings, &kalo::UI_Settings::Open))
                                 .object());
  w.title = Weak<Object>(
      &Text(e, panel, "Text_Title", "KALO RACING", {.fontSize = 52, .align = engine::TextAlign::Left, .bold = true})
           .object());

  Object& purse = Widget(e, panel, kalo::names::kCoins);
  AddImage(purse, {.color = {0, 0, 0, 0.45f}, .cornerRadius = 55});
  w.purse = Weak<Object>(&purse);
  Object& coin = Widget(e, purse, "Image_Coin");
  AddImage(coin, {.color = kGold, .picture = "UI/Coin", .blocksPointer = false});
  w.coin = Weak<Object>(&coin);
  auto& coins = Text(e, purse, "Text_Coins", "0", {.fontSize = 56, .color = kGold, .bold = true});
  bar.textCoins = Weak<engine::Label>(&coins);
  w.coins = Weak<Object>(&coins.object());
  w.shop = Weak<Object>(
      &IconButton(e, purse, kalo::names::kButtonShop, "UI/Shop", kBuyColor, OpenPopup(kalo::PANELNAME::PANEL_SHOP))
           .object());

  // On a plain plate: a caption alone says what it gives.
  auto& video = CaptionButton(e, panel, "Button_Video", "FREE COINS", {.fontSize = 38, .bold = true},
                              Plate(kButtonColor, "UI/Button"), {PlayClick});
  video.AddListener(Call(bar, &kalo::UI_TopBar::ButtonVideo));
  bar.buttonVideo = Weak<Object>(&video.object());
  w.video = Weak<Object>(&video.object());
  w.videoText = Weak<Object>(video.object().FindChild(engine::kCaptionName));
}

kalo::UI_BottomBar& BuildBottomBar(Engine& e, Object& canvas, BottomBarWidgets& w, const MenuServices& services) {
  Object& panel = Widget(e, canvas, kalo::names::kPANEL_BOTTOM);
  AddImage(panel, {.color = kBarColor});
  auto& bar = panel.AddComponent<kalo::UI_BottomBar>(services.games);
  bar.spriteSoundOn = "UI/SoundOn";
  bar.spriteSoundOff = "UI/SoundOff";
  bar.storePageLink = services.config.storePageLink;
  w.bar = Weak<Object>(&panel);

  using B = kalo::UI_BottomBar;
  auto& back =
      IconButton(e, panel, kalo::names::kButtonBack, "UI/Back", kBackColor, Call(bar, &B::Button_Back_Clicked));
  back.cancel = true;
  auto& sound = IconButton(e, panel, "Button_Sound", "UI/SoundOn", kButtonColor, Call(bar, &B::Button_Sound_Clicked));
  auto& rate = IconButton(e, panel, "Button_Rate", "UI/Rate", kButtonColor, Call(bar, &B::Button_Rate_Clicked));
  auto& leaderboard = IconButton(e, panel, kalo::names::kButtonLeaderboard, "UI/Leaderboard", kButtonColor,
                                 Call(bar, &B::Button_Leaderboard_Clicked));
  auto& moreGames =
      IconButton(e, panel, "Button_MoreGames", "UI/MoreGames", kButtonColor, Call(bar, &B::Button_MoreGames_Clicked));

  auto& buy = MakeButton(e, panel, kalo::names::kButtonBuyCar, Plate(kBuyColor, "UI/Button"), {PlayClick});
  w.buyText = Weak<Object>(&Text(e, buy.object(), "Text_Buy", "BUY", {.fontSize = 36, .bold = true}).object());
  Object& coin = Widget(e, buy.object(), "Image_Coin");
  AddImage(coin, {.color = kGold, .picture = "UI/Coin", .blocksPointer = false});
  w.buyCoin = Weak<Object>(&coin);
  auto& price =
      Text(e, buy.object(), "Text_Price", "0", {.fontSize = 52, .align = engine::TextAlign::Left, .bold = true});
  bar.textCarPrice = Weak<engine::Label>(&price);
  w.buyPrice = Weak<Object>(&price.object());
  auto& race = CaptionButton(e, panel, kalo::names::kButtonRace, "RACE", {.fontSize = 64, .bold = true},
                             Plate(kRaceColor, "UI/Button"), {PlayClick, Call(bar, &B::Button_Race_Clicked)});

  bar.buttonSound = Weak<engine::Button>(&sound);
  bar.buttonRate = Weak<engine::Button>(&rate);
  bar.buttonLeaderboard = Weak<engine::Button>(&leaderboard);
  bar.buttonMoreGames = Weak<engine::Button>(&moreGames);
  bar.buttonBuyCar = Weak<engine::Button>(&buy);
  bar.buttonBack = Weak<engine::Button>(&back);
  bar.buttonRace = Weak<engine::Button>(&race);
  w.back = Weak<Object>(&back.object());
  w.sound = Weak<Object>(&sound.object());
  w.rate = Weak<Object>(&rate.object());
  w.leaderboard = Weak<Object>(&leaderboard.object());
  w.moreGames = Weak<Object>(&moreGames.object());
  w.buy = Weak<Object>(&buy.object());
  w.race = Weak<Object>(&race.object());
  // The bar is never reset by code: the scene starts with back and buy hidden, the rest shown.
  back.object().SetActive(false);
  buy.object().SetActive(false);
  return bar;
}

void BuildMainPanel(Engine& e, Object& canvas, kalo::GI_Garage& garage, MenuWidgets& w) {
  Object& panel = Widget(e, canvas, kalo::names::kPANEL_MAIN, Box::Filling());
  panel.AddComponent<kalo::UI_MainPanel>().GIGarage = Weak<kalo::GI_Garage>(&garage);
  w.mainPanel = Weak<Object>(&panel);
  Object& hint = Widget(e, panel, "Image_Hint");
  AddImage(hint, {.color = kPlate, .cornerRadius = 30, .blocksPointer = false});
  Text(e, hint, kalo::names::kTextHint, "PRESS RACE TO START", {.fontSize = 40, .bold = true}, Box::Filling());
  w.hint = Weak<Object>(&hint);
  panel.SetActive(false);
}

kalo::UI_CarSelection& BuildCarSelection(Engine& e, Object& canvas, kalo::GI_Garage& garage, CarPanelWidgets& w) {
  Object& panel = Widget(e, canvas, kalo::names::kPANEL_CARSELECTION, Box::Filling());
  auto& ui = panel.AddComponent<kalo::UI_CarSelection>();
  ui.GIGarage = Weak<kalo::GI_Garage>(&garage);
  w.panel = Weak<Object>(&panel);
  w.previous = Weak<Object>(&IconButton(e, panel, kalo::names::kButtonPrevious, "UI/ArrowLeft", kButtonColor,
                                        Call(ui, &kalo::UI_CarSelection::PreviousCar))
                                 .object());
  w.next = Weak<Object>(&IconButton(e, panel, kalo::names::kButtonNext, "UI/ArrowRight", kButtonColor,
                                    Call(ui, &kalo::UI_CarSelection::NextCar))
                             .object());
  for (auto* arrow : {w.previous.Get(), w.next.Get()}) arrow->GetComponent<engine::Image>()->picture = "UI/Button";
  auto& name = Text(e, panel, "Text_NameOfCar", "", {.fontSize = 80, .bold = true});
  ui.textNameOfCar = Weak<engine::Label>(&name);
  w.name = Weak<Object>(&name.object());

  Object& stats = Widget(e, panel, "Stats");
  AddImage(stats, {.color = {0, 0, 0, 0.55f}, .cornerRadius = 24, .blocksPointer = false});
  w.stats = Weak<Object>(&stats);
  w.ratings[0] = RatingBar(e, stats, "TopSpeed", "TOP SPEED", ui.imageTopSpeed);
  w.ratings[1] = RatingBar(e, stats, "Nitro", "NITRO", ui.imageNitro);
  w.ratings[2] = RatingBar(e, stats, "Handling", "HANDLING", ui.imageHandling);
  w.ratings[3] = RatingBar(e, stats, "Brakes", "BRAKES", ui.imageBrakes);

  w.lock = MakeLockSign(e, panel);
  ui.imageLocked = Weak<engine::Image>(w.lock.plate->GetComponent<engine::Image>());
  panel.SetActive(false);
  return ui;
}

void BuildLevelSelection(Engine& e, Object& canvas, LevelPanelWidgets& w) {
  Object& panel = Widget(e, canvas, kalo::names::kPANEL_LEVELSELECTION, Box::Filling());
  auto& ui = panel.AddComponent<kalo::UI_LevelSelection>();
  w.panel = Weak<Object>(&panel);
  w.previous = Weak<Object>(&IconButton(e, panel, kalo::names::kButtonPrevious, "UI/ArrowLeft", kButtonColor,
                                        Call(ui, &kalo::UI_LevelSelection::PreviousLevel))
                                 .object());
  w.next = Weak<Object>(&IconButton(e, panel, kalo::names::kButtonNext, "UI/ArrowRight", kButtonColor,
                                    Call(ui, &kalo::UI_LevelSelection::NextLevel))
                             .object());
  for (auto* arrow : {w.previous.Get(), w.next.Get()}) arrow->GetComponent<engine::Image>()->picture = "UI/Button";

  Object& card = Widget(e, panel, kalo::names::kCard);
  AddImage(card, {.color = kPanelColor, .picture = "UI/Window", .cornerRadius = 28});
  w.card = Weak<Object>(&card);
  Object& thumb = Widget(e, card, kalo::names::kImageTrack);
  ui.imageTrack = Weak<engine::Image>(&AddImage(thumb, {.color = kWhite, .cornerRadius = 16}));
  ui.imageTrack->preserveAspect = true;
  w.thumb = Weak<Object>(&thumb);
  w.lock = MakeLockSign(e, thumb);
  ui.imageLocked = w.lock.plate;

  Object& info = Widget(e, card, "Info");
  w.info = Weak<Object>(&info);
  auto& title = Text(e, info, "Text_Title", "", {.fontSize = 76, .bold = true});
  ui.textTitle = Weak<engine::Label>(&title);
  w.title = Weak<Object>(&title.object());
  Object& reward = Widget(e, info, "Reward");
  w.reward = Weak<Object>(&reward);
  Object& rewardCoin = Widget(e, reward, "Image_Coin");
  AddImage(rewardCoin, {.color = kGold, .picture = "UI/Coin", .blocksPointer = false});
  w.rewardCoin = Weak<Object>(&rewardCoin);
  auto& rewardText = Text(e, reward, "Text_Reward", "",
                          {.fontSize = 56, .align = engine::TextAlign::Left, .color = kGold, .bold = true});
  ui.textReward = Weak<engine::Label>(&rewardText);
  w.rewardText = Weak<Object>(&rewardText.object());
  w.difficultyTitle = Weak<Object>(&Text(e, info, "Text_DifficultyTitle", "DIFFICULTY", {.fontSize = 32}).object());
  Object& back = Widget(e, info, "Difficulty");
  AddImage(back, {.color = kBarBack, .picture = "UI/BarBack", .cornerRadius = 10, .blocksPointer = false});
  w.difficulty = Weak<Object>(&back);
  auto& fillImage = AddImage(Widget(e, back, "Fill", Box::Filling()),
                             {.color = {0.9f, 0.2f, 0.2f, 1}, .picture = "UI/BarFill", .cornerRadius = 10});
  fillImage.fillMethod = engine::FillMethod::Horizontal;
  fillImage.blocksPointer = false;
  ui.imageDifficultyBar = Weak<engine::Image>(&fillImage);
  auto& laps = Text(e, info, "Text_TotalLaps", "", {.fontSize = 44});
  ui.textTotalLaps = Weak<engine::Label>(&laps);
  w.laps = Weak<Object>(&laps.object());
  auto& opponents = Text(e, info, "Text_Opponents", "", {.fontSize = 44});
  ui.textOpponents = Weak<engine::Label>(&opponents);
  w.opponents = Weak<Object>(&opponents.object());
  panel.SetActive(false);
}

void BuildAvatarSelection(Engine& e, Object& canvas, MenuWidgets& w) {
  Object& panel = Widget(e, canvas, kalo::names::kPANEL_AVATARSELECTION, Box::Filling());
  auto& ui = panel.AddComponent<kalo::UI_AvatarSelection>();
  w.avatars = PopupWindow(e, panel, "CHOOSE YOUR AVATAR");
  Object& grid = Widget(e, *w.avatars.window, "Grid");
  grid.AddComponent<kalo::GridLayout>();
  w.grid = Weak<Object>(&grid);
  // The template stays inactive, untagged and named by no avatar id.
  Object* item = e.Instantiate(kAvatarItemTemplate, &grid);
  if (item) {
    item->SetActive(false);
    ui.itemAvatar = Weak<Object>(item);
  }
  ui.imageAvatarLocked = "UI/Lock";
  Object& highlight = Widget(e, *w.avatars.window, "Image_Selected", {.size = {kTouchUnits + 18, kTouchUnits + 18}});
  auto& frame = AddImage(highlight, {.color = {1, 0.85f, 0.2f, 0.35f}, .picture = "UI/Highlight", .cornerRadius = 22});
  frame.blocksPointer = false;
  highlight.SetActive(false);
  ui.imageSelected = Weak<Object>(&highlight);
  w.highlight = Weak<Object>(&highlight);
  panel.SetActive(false);
}

void BuildShop(Engine& e, Object& canvas, MenuWidgets& w) {
  Object& panel = Widget(e, canvas, kalo::names::kPANEL_SHOP, Box::Filling());
  auto& shop = panel.AddComponent<kalo::UI_Shop>();
  w.shop = PopupWindow(e, panel, "COIN SHOP");
  for (int pack = 0; pack < kalo::kCoinPackageCount; ++pack) {
    Weak<kalo::UI_Shop> weak(&shop);
    auto& button = MakeButton(e, *w.shop.window, kalo::names::ShopPackageButtonName(pack),
                              Plate(kButtonColor, "UI/Button"), {PlayClick, [weak, pack] {
                                                                   if (auto* s = weak.Get()) s->BuyPackage(pack);
                                                                 }});
    ShopPackage& p = w.packages[pack];
    p.button = Weak<Object>(&button.object());
    Object& coin = Widget(e, button.object(), "Image_Coin");
    AddImage(coin, {.color = kGold, .picture = "UI/Coin", .blocksPointer = false});
    p.coin = Weak<Object>(&coin);
    p.amount = Weak<Object>(&Text(e, button.object(), "Text_Amount", kalo::FormatN0(kalo::kCoinPackages[pack].coins),
                                  {.fontSize = 64, .color = kGold, .bold = true})
                                 .object());
    p.coins = Weak<Object>(&Text(e, button.object(), "Text_Coins", "COINS", {.fontSize = 40}).object());
    p.buy = Weak<Object>(&Text(e, button.object(), "Text_Buy", "BUY", {.fontSize = 48, .bold = true}).object());
  }
  panel.SetActive(false);
}

// ---- the layout ----

bool Shown(const Weak<Object>& o) { return o && o->activeSelf(); }

/// The top bar across the safe area's top; returns the bar's lower edge.
float ArrangeTopBar(const TopBarWidgets& w, const ScreenFrame& f) {
  const float t = f.touch, pad = 10, h = t + 2 * pad;
  const float y0 = f.top() + kMargin - h;  // the bar's contents stand inside the safe area
  Put(w.bar, {0, y0, f.width, f.height - y0}, f);
  const float cy = pad;  // contents' bottom within the bar
  float left = f.safe.x, right = f.right();
  Put(w.avatar, {left, cy, t, t}, f);
  left += t + kMargin;
  Put(w.settings, {left, cy, t, t}, f);
  left += t + kMargin;

  // The purse, right-aligned: coin, amount, shop button; the amount gives way to the video button.
  const float videoWidth = 2 * t;
  const float spare = right - left - (Shown(w.video) ? videoWidth + kMargin : 0) - (80 + t + 30);
  const float amountWidth = std::clamp(spare, 200.0f, 320.0f), purseWidth = 80 + amountWidth + t + 30;
  Put(w.purse, {right - purseWidth, cy, purseWidth, t}, f);
  Put(w.coin, {15, (t - 70) / 2, 70, 70}, f);
  Put(w.coins, {95, 0, amountWidth, t}, f, 56);
  Put(w.shop, {purseWidth - t, 0, t, t}, f);
  right -= purseWidth + kMargin;
  if (Shown(w.video)) {
    // Narrower where the avatar and the settings leave less (a phone held upright), never below a fingertip.
    const float videoWidth = std::clamp(right - left - kMargin, t, 2 * t);
    Put(w.video, {right - videoWidth, cy, videoWidth, t}, f);
    Put(w.videoText, {0, 0, videoWidth, t}, f);
    if (auto* label = w.videoText ? w.videoText->GetComponent<engine::Label>() : nullptr) {
      // On two lines where one would have to shrink below what a phone can read.
      label->text = "FREE COINS";
      if (MeasureOf(label->engine()).BlockSize(label->text, true, 40 * f.scale, 0).x > (videoWidth - 20) * f.scale)
        label->text = "FREE\nCOINS";
      FitText(*label, 40, {videoWidth - 20, t}, f);
    }
    right -= videoWidth + kMargin;
  }
  // The title takes what is left, and stays away where that is too little to read it.
  float titleWidth = right - left;
  if (auto* title = w.title.Get()) {
    bool room = titleWidth >= 300;
    title->SetActive(room);
    if (room) Put(w.title, {left, cy, titleWidth, t}, f, 52);
  }
  return y0;
}

/// The bottom bar along the safe area's bottom; returns the bar's upper edge. Landscape: one row, the small
/// buttons from the left, buy and race from the right. Portrait: back, buy and race in the lower row, where a
/// thumb rests, and the small buttons above them.
float ArrangeBottomBar(const BottomBarWidgets& w, const ScreenFrame& f) {
  const float t = f.touch, pad = 10, g = kMargin;
  const int rows = f.portrait ? 2 : 1;
  const float h = rows * t + (rows + 1) * pad;
  const float y0 = f.safe.y - kMargin;
  Put(w.bar, {0, 0, f.width, y0 + h}, f);
  const float lower = y0 + pad, upper = y0 + 2 * pad + t;
  float x = f.safe.x;
  if (Shown(w.back)) {
    Put(w.back, {x, lower, t, t}, f);
    x += t + g;
  }
  if (f.portrait) x = f.safe.x;
  for (auto* b : {&w.sound, &w.rate, &w.leaderboard, &w.moreGames})
    if (Shown(*b)) {
      Put(*b, {x, f.portrait ? upper : lower, t, t}, f);
      x += t + g;
    }
  float right = f.right();
  const float raceWidth = 2 * t;
  PutButton(w.race, {right - raceWidth, lower, raceWidth, t}, f, 64, 20);
  if (Shown(w.race)) right -= raceWidth + g;
  const float buyWidth = 2.6f * t;
  Put(w.buy, {right - buyWidth, lower, buyWidth, t}, f);
  Put(w.buyText, {0, t * 0.58f, buyWidth, t * 0.38f}, f, 40);
  Put(w.buyCoin, {t * 0.25f, t * 0.1f, t * 0.42f, t * 0.42f}, f);
  Put(w.buyPrice, {t * 0.75f, t * 0.04f, buyWidth - t * 0.9f, t * 0.54f}, f, 50);
  return y0 + h;
}

void ArrangeMainPanel(const MenuWidgets& w, Rect between, const ScreenFrame& f) {
  const float width = std::min(900.0f, f.safe.width);
  Put(w.hint, Centered({between.Center().x, between.y + 50}, {width, 80}), f);
  if (auto* label = w.hint ? w.hint->FindChild(kalo::names::kTextHint) : nullptr)
    FitText(*label->GetComponent<engine::Label>(), 40, {width - 40, 80}, f);
}

void ArrangeRatings(const CarPanelWidgets& w, Rect box, const ScreenFrame& f) {
  Put(w.stats, box, f);
  const float pad = 24, rowHeight = (box.height - 2 * pad) / 4;
  for (int i = 0; i < 4; ++i) {
    const RatingRow& r = w.ratings[i];
    Put(r.row, {pad, box.height - pad - (i + 1) * rowHeight, box.width - 2 * pad, rowHeight}, f);
    Put(r.title, {0, rowHeight * 0.45f, box.width - 2 * pad, rowHeight * 0.5f}, f, 40);
    Put(r.back, {0, rowHeight * 0.1f, box.width - 2 * pad, rowHeight * 0.3f}, f);
  }
}

/// The car panel: arrows at the sides, the name on top, the stats beside the car (landscape) or under it
/// (portrait), the lock sign above the car; the still camera puts the car in the space that is left.
void ArrangeCarPanel(const MenuWidgets& mw, Rect c, const ScreenFrame& f) {
  const CarPanelWidgets& w = mw.car;
  const float t = f.touch, g = kMargin;
  const Vec2 arrow{t, 1.6f * t};
  Put(w.name, {c.x + t + g, c.y + c.height - 100, c.width - 2 * (t + g), 100}, f, 80);
  Rect carArea;
  if (!f.portrait) {
    Put(w.previous, Centered({c.x + t / 2, c.y + c.height / 2}, arrow), f);
    Put(w.next, Centered({c.x + c.width - t / 2, c.y + c.height / 2}, arrow), f);
    Rect stats{c.x + t + g, c.y + (c.height - 100 - 440) / 2, std::min(500.0f, c.width * 0.34f), 440};
    ArrangeRatings(w, stats, f);
    float x0 = stats.x + stats.width + g, x1 = c.x + c.width - t - g;
    carArea = {x0, c.y, x1 - x0, c.height - 100};
  } else {
    Rect stats{c.x + (c.width - std::min(720.0f, c.width)) / 2, c.y, std::min(720.0f, c.width), 440};
    ArrangeRatings(w, stats, f);
    carArea = {c.x, stats.y + stats.height + g, c.width, c.height - 100 - stats.height - g};
    Put(w.previous, Centered({c.x + t / 2, carArea.y + carArea.height / 2}, arrow), f);
    Put(w.next, Centered({c.x + c.width - t / 2, carArea.y + carArea.height / 2}, arrow), f);
    carArea = {c.x + t + g, carArea.y, c.width - 2 * (t + g), carArea.height};
  }
  PlaceLockSign(w.lock, {carArea.Center().x, carArea.y + carArea.height - 50}, 90, f);
  if (Object* camera = mw.stillCamera.Get())
    FrameStillCamera(*camera, {carArea.x, carArea.y, carArea.width, carArea.height - 100}, f);
}

/// The level card between the arrows: the track's map and the level's figures side by side (landscape) or
/// one above the other (portrait).
void ArrangeLevelPanel(const LevelPanelWidgets& w, Rect c, const ScreenFrame& f) {
  const float t = f.touch, g = kMargin, pad = 30;
  const Vec2 arrow{t, 1.6f * t};
  Rect card;
  Rect thumb, info;
  if (!f.portrait) {
    float width = c.width - 2 * (t + g);
    float height = std::min(c.height, 700.0f);
    card = Centered(c.Center(), {width, height});
    float side = std::min(height - 2 * pad, width * 0.45f);
    thumb = {pad, (height - side) / 2, side, side};
    info = {2 * pad + side, pad, width - 3 * pad - side, height - 2 * pad};
    Put(w.previous, Centered({c.x + t / 2, c.y + c.height / 2}, arrow), f);
    Put(w.next, Centered({c.x + c.width - t / 2, c.y + c.height / 2}, arrow), f);
  } else {
    float width = c.width - 2 * (t + g);
    float side = std::min(width - 2 * pad, c.height - 560 - 3 * pad);
    float height = std::min(c.height, side + 560 + 3 * pad);
    card = Centered(c.Center(), {width, height});
    thumb = {(width - side) / 2, height - pad - side, side, side};
    info = {pad, pad, width - 2 * pad, height - 3 * pad - side};
    float arrowY = card.y + thumb.y + side / 2;
    Put(w.previous, Centered({c.x + t / 2, arrowY}, arrow), f);
    Put(w.next, Centered({c.x + c.width - t / 2, arrowY}, arrow), f);
  }
  Put(w.card, card, f);
  Put(w.thumb, thumb, f);
  PlaceLockSign(w.lock, {thumb.width / 2, thumb.height / 2}, std::min(110.0f, thumb.height * 0.3f), f);
  // The figures, top down, spread over the height the info area has.
  Put(w.info, info, f);
  const float step = std::min(110.0f, info.height / 6);
  float y = info.height;
  auto row = [&](float height) {
    y -= height;
    Rect r{0, y, info.width, height};
    y -= step - height;
    return r;
  };
  Put(w.title, row(step * 0.85f), f, 76);
  Rect reward = row(step * 0.75f);
  Put(w.reward, reward, f);
  float coin = reward.height * 0.8f;
  Put(w.rewardCoin, {reward.width / 2 - 150, (reward.height - coin) / 2, coin, coin}, f);
  Put(w.rewardText, {reward.width / 2 - 150 + coin + 16, 0, reward.width / 2 + 150 - coin - 16, reward.height}, f, 56);
  Put(w.difficultyTitle, row(step * 0.45f), f, 40);
  Rect bar = row(step * 0.35f);
  Put(w.difficulty, {info.width * 0.1f, bar.y, info.width * 0.8f, bar.height}, f);
  Put(w.laps, row(step * 0.55f), f, 44);
  Put(w.opponents, row(step * 0.55f), f, 44);
}

void ArrangeAvatarPopup(const MenuWidgets& w, Rect between, const ScreenFrame& f) {
  const float cell = f.touch, gap = 16;
  const int columns = f.portrait ? 4 : 7;
  const int avatars = static_cast<int>(kalo::AvatarPrices().size());
  const int rows = (avatars + columns - 1) / columns;
  const Vec2 grid{columns * cell + (columns - 1) * gap, rows * cell + (rows - 1) * gap};
  const Vec2 size{grid.x + 80, grid.y + f.touch + 40 + 40};
  PlacePopup(w.avatars, size, between, f);
  Put(w.grid, {40, 40, grid.x, grid.y}, f);
  if (auto* layout = w.grid ? w.grid->GetComponent<kalo::GridLayout>() : nullptr) {
    layout->cellSize = {cell, cell};
    layout->spacing = {gap, gap};
    layout->columns = columns;
  }
  if (auto* l = w.highlight ? w.highlight->GetComponent<engine::RectLayout>() : nullptr)
    l->size = {cell + 18, cell + 18};
}

void ArrangeShopPopup(const MenuWidgets& w, Rect between, const ScreenFrame& f) {
  const float head = f.touch + 40, pad = 40, gap = 30;
  const int n = kalo::kCoinPackageCount;
  if (!f.portrait) {
    const Vec2 pack{340, 440};
    const Vec2 size{n * pack.x + (n - 1) * gap + 2 * pad, head + pack.y + pad};
    PlacePopup(w.shop, size, between, f);
    for (int i = 0; i < n; ++i) {
      const ShopPackage& p = w.packages[i];
      Put(p.button, {pad + i * (pack.x + gap), pad, pack.x, pack.y}, f);
      Put(p.coin, Centered({pack.x / 2, pack.y - 110}, {150, 150}), f);
      Put(p.amount, {10, pack.y - 290, pack.x - 20, 80}, f, 64);
      Put(p.coins, {10, pack.y - 345, pack.x - 20, 50}, f, 40);
      Put(p.buy, {10, 20, pack.x - 20, 70}, f, 48);
    }
  } else {
    const Vec2 pack{std::min(800.0f, f.safe.width - 2 * pad), 220};
    const Vec2 size{pack.x + 2 * pad, head + n * pack.y + (n - 1) * gap + pad};
    PlacePopup(w.shop, size, between, f);
    for (int i = 0; i < n; ++i) {
      const ShopPackage& p = w.packages[i];
      Put(p.button, {pad, pad + (n - 1 - i) * (pack.y + gap), pack.x, pack.y}, f);
      Put(p.coin, Centered({100, pack.y / 2}, {140, 140}), f);
      Put(p.amount, {190, pack.y / 2, pack.x - 190 - 200, 80}, f, 64);
      Put(p.coins, {190, pack.y / 2 - 60, pack.x - 190 - 200, 50}, f, 40);
      Put(p.buy, {pack.x - 190, (pack.y - 70) / 2, 170, 70}, f, 48);
    }
  }
}

// The moving camera's circle on a 16:9 screen; a narrower screen is watched from further away, so that the car
// keeps its margins at the sides.
constexpr float kOrbitRadius = 6.5f, kOrbitHeight = 2.2f;

void ArrangeMenu(const MenuWidgets& w, const ScreenFrame& f) {
  if (kalo::OrbitCamera* orbit = w.orbit.Get()) {
    float aspect = f.width / f.height;
    float reach = std::max(1.0f, 1.0f / aspect);
    orbit->radius = kOrbitRadius * reach;
    orbit->height = kOrbitHeight * reach;
  }
  float top = ArrangeTopBar(w.top, f);
  float bottom = ArrangeBottomBar(w.bottom, f);
  // Panels stand between the bars.
  Rect between{f.safe.x, bottom + kMargin, f.safe.width, std::max(0.0f, top - bottom - 2 * kMargin)};
  ArrangeMainPanel(w, between, f);
  ArrangeCarPanel(w, between, f);
  ArrangeLevelPanel(w.level, between, f);
  ArrangeAvatarPopup(w, between, f);
  ArrangeShopPopup(w, between, f);
}

MenuServices InstallLocalServices(Engine& e) {
  // Stand-ins for the outside services, unless the platform brought its own.
  if (!e.Service<engine::services::PurchasingService>()) {
    engine::services::LocalStoreSettings settings;
    for (auto& package : kalo::kCoinPackages)
      settings.catalogue.push_back({package.productId, package.title, package.localPrice});
    e.SetService<engine::services::PurchasingService>(std::make_unique<engine::services::LocalStore>(e, settings));
  }
  if (!e.Service<engine::services::GamesService>())
    e.SetService<engine::services::GamesService>(std::make_unique<engine::services::LocalGamesService>(e));
  // The pages the menus link to: the game's store page, where the player also rates it; the maker has no page
  // of other games yet, so the menus offer no button for one.
  if (!e.Service<kalo::GameConfig>())
    e.SetService(std::make_unique<kalo::GameConfig>(kalo::GameConfig{kalo::kStorePageLink, "", kalo::kStorePageLink}));
  // The share client: the platform's, or one that says so when it cannot share.
  if (!e.Service<engine::ShareDialog>())
    e.SetService<engine::ShareDialog>(std::make_unique<engine::LocalShareDialog>(e));
  return {.ads = e.Service<adservice::AdService>(),
          .purchasing = e.Service<engine::services::PurchasingService>(),
          .games = e.Service<engine::services::GamesService>(),
          .shareDialog = e.Service<engine::ShareDialog>(),
          .config = *e.Service<kalo::GameConfig>()};
}

/// Just under the top bar, and shown with it: the line that tells the player when progress is not being saved.
void BuildSaveNotice(Engine& e, Object& topBar) {
  // Hangs from the bar's lower edge across its width, wherever the layout puts the bar.
  Object& notice =
      Widget(e, topBar, "SaveNotice",
             {.anchorMin = {0, 0}, .anchorMax = {1, 0}, .pivot = {0.5f, 1}, .position = {0, -8}, .size = {-40, 56}});
  auto& component = notice.AddComponent<kalo::UI_SaveNotice>();
  component.label =
      Weak<engine::Label>(&Text(e, notice, "Text_SaveNotice", "", {.fontSize = 34, .color = kGold}, Box::Filling()));
}

}  // namespace

void RegisterMenuTemplates(Engine& e) {
  e.resources().RegisterTemplate(kAvatarItemTemplate, [](Engine& eng) -> Object& { return BuildAvatarItem(eng); });
}

void BuildMenuScene(Engine& e) {
  const MenuServices services = InstallLocalServices(e);
  if (!e.resources().HasTemplate(kAvatarItemTemplate)) RegisterMenuTemplates(e);

  // The game's persistent objects first, in start-up order: the catalog exists before the profile loads.
  auto& data = e.CreateObject("GameData").AddComponent<kalo::GameData>();
  data.moreGamesLink = services.config.moreGamesLink;
  data.rateLink = services.config.rateLink;
  e.CreateObject("GAME").AddComponent<kalo::GAME>();
  Object& sfxObject = e.CreateObject("SFXManager");
  sfxObject.AddComponent<engine::AudioSource>();
  sfxObject.AddComponent<kalo::SFXManager>().listOfSounds = {{"click", kClickClip},
                                                             {"nos", kNosClip},
                                                             {"countdown", "Sounds/countdown"},
                                                             {"countdown_go", "Sounds/countdown_go"}};
  e.CreateObject("SocialManager").AddComponent<kalo::SocialManager>(services.games, services.shareDialog);
  Object& adsObject = e.CreateObject("AdsManager");
  adsObject.AddComponent<kalo::AdsManager>(services.ads);
  adsObject.AddComponent<kalo::RewardedGosterTest>();
  e.CreateObject("InAppManager").AddComponent<kalo::InAppManager>(services.purchasing);
  e.CreateObject("AdmobReq").AddComponent<kalo::AdmobReq>(services.ads);
  auto& music = e.CreateObject("MusicManager").AddComponent<kalo::MusicManager>();
  music.makePiece = MakeMusic;
  music.pieceSeconds = [](const std::string& name) {
    MusicInfo info = DescribeMusic(name);
    return info.loops ? 0.0f : static_cast<float>(info.lengthSamples) / kMusicRate;
  };
  music.pieceForTrack = RacePieceForTrack;

  // The showroom comes before the panels, so that the main panel finds its cameras.
  kalo::GI_Garage& garage = BuildShowroom(e);

  Object& uiManager = e.CreateObject("UIManager");
  uiManager.AddComponent<kalo::UIManager>();
  uiManager.AddComponent<kalo::MenuKeys>();

  kalo::UI_Settings& settings = BuildSettingsPanel(e);
  Object& canvasObject = e.CreateObject(kalo::names::kCanvas);
  canvasObject.AddComponent<engine::Canvas>();
  auto widgets = std::make_shared<MenuWidgets>();
  MenuWidgets& w = *widgets;
  w.stillCamera = garage.cameraStill3D;
  w.orbit = Weak<kalo::OrbitCamera>(garage.cameraMoving3D->GetComponent<kalo::OrbitCamera>());
  // Every panel is a direct child of the canvas. The bars come after the full-screen panels so that they draw
  // over them, and the popups last, so that their shade covers the bars too.
  BuildMainPanel(e, canvasObject, garage, w);
  kalo::UI_CarSelection& carSelection = BuildCarSelection(e, canvasObject, garage, w.car);
  BuildLevelSelection(e, canvasObject, w.level);
  for (const char* name : {kalo::names::kPANEL_INGAME, kalo::names::kPANEL_GAMEEND})
    Widget(e, canvasObject, name, Box::Filling()).SetActive(false);
  kalo::UI_BottomBar& bottomBar = BuildBottomBar(e, canvasObject, w.bottom, services);
  bottomBar.buttonBuyCar->AddListener(Call(carSelection, &kalo::UI_CarSelection::Button_Buy_Clicked));
  BuildTopBar(e, canvasObject, w.top, settings);
  if (Object* top = canvasObject.FindChild(kalo::names::kPANEL_TOP)) BuildSaveNotice(e, *top);
  BuildAvatarSelection(e, canvasObject, w);
  BuildShop(e, canvasObject, w);

  auto& layout = canvasObject.AddComponent<ScreenLayout>();
  layout.arrange = [widgets](const ScreenFrame& f) { ArrangeMenu(*widgets, f); };
}

engine::Button& CloseButton(Engine& e, Object& window, std::function<void()> action) {
  engine::Button& close = IconButton(e, window, kalo::names::kButtonClose, "UI/Close", kBackColor, std::move(action));
  close.cancel = true;
  return close;
}

}  // namespace content
