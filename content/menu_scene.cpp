#include "content/menu_scene.h"

#include "menus/menu_keys.h"

#include <cmath>
#include <functional>
#include <string>

#include "data/game.h"
#include "data/game_data.h"
#include "menus/gi_garage.h"
#include "menus/ui_avatar_selection.h"
#include "menus/ui_bottom_bar.h"
#include "menus/ui_car_selection.h"
#include "menus/ui_level_selection.h"
#include "menus/ui_main_panel.h"
#include "menus/ui_manager.h"
#include "menus/ui_save_notice.h"
#include "menus/ui_top_bar.h"
#include "menus/widget_place.h"
#include "platform/engine/engine.h"
#include "platform/services/games_service.h"
#include "platform/services/local_store.h"
#include "services/admob_req.h"
#include "services/ads_manager.h"
#include "services/in_app_manager.h"
#include "services/sfx_manager.h"
#include "services/social_manager.h"
#include "services/ui_shop.h"

namespace content {

namespace {

using engine::Color;
using engine::Engine;
using engine::Object;
using engine::Vec2;
using engine::Vec3;
using engine::Weak;

// Sound clips by resource path.
constexpr const char* kClickClip = "Sounds/click";
constexpr const char* kNosClip = "Sounds/nos";

// ---- the look ----
constexpr Color kBarColor{0.05f, 0.06f, 0.09f, 0.85f};
constexpr Color kPanelColor{0.09f, 0.1f, 0.14f, 0.96f};
constexpr Color kShade{0, 0, 0, 0.7f};
constexpr Color kButtonColor{0.2f, 0.3f, 0.5f, 1};
constexpr Color kRaceColor{0.12f, 0.62f, 0.25f, 1};
constexpr Color kBuyColor{0.85f, 0.55f, 0.08f, 1};
constexpr Color kBackColor{0.55f, 0.2f, 0.2f, 1};
constexpr Color kGold{1, 0.82f, 0.2f, 1};
constexpr Color kBarBack{0.2f, 0.22f, 0.28f, 1};
constexpr Color kBarFill{0.95f, 0.45f, 0.1f, 1};
constexpr Color kWhite{1, 1, 1, 1};

/// Where a widget hangs inside its parent.
enum class Anchor { Center, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight, Fill };

Object& Widget(Engine& e, Object& parent, const std::string& name, Anchor anchor, Vec2 position, Vec2 size) {
  Object& o = e.CreateObject(name, &parent);
  auto& l = o.AddComponent<engine::RectLayout>();
  Vec2 a{0.5f, 0.5f};
  switch (anchor) {
    case Anchor::Center: a = {0.5f, 0.5f}; break;
    case Anchor::Top: a = {0.5f, 1}; break;
    case Anchor::Bottom: a = {0.5f, 0}; break;
    case Anchor::Left: a = {0, 0.5f}; break;
    case Anchor::Right: a = {1, 0.5f}; break;
    case Anchor::TopLeft: a = {0, 1}; break;
    case Anchor::TopRight: a = {1, 1}; break;
    case Anchor::BottomLeft: a = {0, 0}; break;
    case Anchor::BottomRight: a = {1, 0}; break;
    case Anchor::Fill:
      l.anchorMin = {0, 0};
      l.anchorMax = {1, 1};
      l.position = position;
      l.size = size;
      return o;
  }
  l.anchorMin = l.anchorMax = a;
  l.position = position;
  l.size = size;
  return o;
}

engine::Image& AddImage(Object& o, Color color, std::string picture = "", float corner = 0) {
  auto& img = o.AddComponent<engine::Image>();
  img.color = color;
  img.picture = std::move(picture);
  img.cornerRadius = corner;
  return img;
}

engine::Label& AddText(Engine& e, Object& parent, const std::string& name, std::string text, float fontSize,
                       Anchor anchor = Anchor::Fill, Vec2 position = {}, Vec2 size = {},
                       engine::TextAlign align = engine::TextAlign::Center, Color color = kWhite) {
  Object& o = Widget(e, parent, name, anchor, position, size);
  auto& label = o.AddComponent<engine::Label>();
  label.text = std::move(text);
  label.fontSize = fontSize;
  label.align = align;
  label.color = color;
  return label;
}

/// Every menu button plays the click first, then does its own work.
void PlayClick() {
  if (kalo::UIManager* ui = kalo::UIManager::instance.Get()) ui->PlayButtonClickSound();
}

engine::Button& MakeButton(Engine& e, Object& parent, const std::string& name, Anchor anchor, Vec2 position,
                           Vec2 size, Color color, const std::string& caption, float fontSize,
                           std::function<void()> action, std::string picture = "") {
  Object& o = Widget(e, parent, name, anchor, position, size);
  AddImage(o, color, std::move(picture), 18);
  auto& button = o.AddComponent<engine::Button>();
  button.AddListener(PlayClick);
  if (action) button.AddListener(std::move(action));
  if (!caption.empty()) AddText(e, o, "Text", caption, fontSize);
  return button;
}

/// A labelled bar: a back plate and a fill image that grows from the left.
engine::Image& RatingBar(Engine& e, Object& parent, const std::string& name, const std::string& title, float y) {
  Object& row = Widget(e, parent, name, Anchor::Top, {0, y}, {460, 90});
  AddText(e, row, "Title", title, 30, Anchor::TopLeft, {110, -18}, {220, 36}, engine::TextAlign::Left);
  Object& back = Widget(e, row, "Back", Anchor::Bottom, {0, 18}, {440, 30});
  AddImage(back, kBarBack, "UI/BarBack", 8);
  Object& fill = Widget(e, back, "Fill", Anchor::Fill, {}, {});
  auto& img = AddImage(fill, kBarFill, "UI/BarFill", 8);
  img.fillMethod = engine::FillMethod::Horizontal;
  img.blocksPointer = false;
  return img;
}

/// A popup area between the two bars: a shade that keeps the panel below from being pressed, and a window.
Object& PopupWindow(Engine& e, Object& panel, Vec2 windowSize, const std::string& title) {
  Object& shade = Widget(e, panel, "Shade", Anchor::Fill, {0, 10}, {0, -320});
  AddImage(shade, kShade);
  Object& window = Widget(e, panel, "Window", Anchor::Center, {0, 10}, windowSize);
  AddImage(window, kPanelColor, "UI/Window", 28);
  AddText(e, window, "Text_Title", title, 56, Anchor::Top, {0, -50}, {windowSize.x - 240, 80});
  MakeButton(e, window, "Button_Close", Anchor::TopRight, {-60, -60}, {100, 100}, kBackColor, "X", 56, [] {
    if (kalo::UIManager* ui = kalo::UIManager::instance.Get()) ui->BackButtonClicked();
  }, "UI/Close");
  return window;
}

/// A button that opens a popup panel over the current one, unless that popup is already on top.
std::function<void()> OpenPopup(kalo::PANELNAME which) {
  return [which] {
    kalo::UIManager* ui = kalo::UIManager::instance.Get();
    if (!ui) return;
    Object* panel = ui->GetPanel(which);
    if (!panel || (!ui->panelStack.empty() && ui->panelStack.back() == panel)) return;
    ui->OpenPanel(*panel);
  };
}

template <class T, class F>
std::function<void()> Call(T& component, F method) {
  Weak<T> weak(&component);
  return [weak, method] {
    if (T* t = weak.Get()) (t->*method)();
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
  still.AddComponent<engine::Camera>().depth = 1;
  still.localPosition = {4.2f, 1.7f, 4.6f};
  still.LookAt({0, 0.6f, 0});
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

// ---- the avatar item ----

Object& BuildAvatarItem(Engine& e) {
  Object& item = e.CreateObject("AvatarItem");
  item.AddComponent<engine::RectLayout>().size = {140, 140};
  AddImage(item, kWhite, "", 16);
  item.AddComponent<engine::Button>();
  item.AddComponent<kalo::AvatarItem>().templatePath = kAvatarItemTemplate;
  Object& badge = Widget(e, item, "Image_Status", Anchor::Fill, {}, {});
  AddImage(badge, {0, 0, 0, 0.55f}, "UI/Lock", 16);
  AddText(e, badge, "Text_Price", "", 30, Anchor::Bottom, {0, 22}, {140, 40}, engine::TextAlign::Center, kGold);
  return item;
}

// ---- the panels ----

void BuildTopBar(Engine& e, Object& canvas) {
  Object& panel = Widget(e, canvas, "PANEL_TOP", Anchor::Top, {0, -75}, {0, 150});
  auto& layout = *panel.GetComponent<engine::RectLayout>();
  layout.anchorMin = {0, 1};
  layout.anchorMax = {1, 1};
  AddImage(panel, kBarColor);
  auto& bar = panel.AddComponent<kalo::UI_TopBar>();

  auto& avatar = MakeButton(e, panel, "Button_Avatar", Anchor::Left, {100, 0}, {130, 130}, kWhite, "", 0,
                            OpenPopup(kalo::PANELNAME::PANEL_AVATARSELECTION));
  bar.imageAvatar = Weak<engine::Image>(avatar.object().GetComponent<engine::Image>());
  AddText(e, panel, "Text_Title", "KALO RACING", 52, Anchor::Left, {450, 0}, {480, 100}, engine::TextAlign::Left);

  Object& purse = Widget(e, panel, "Coins", Anchor::Right, {-640, 0}, {560, 110});
  AddImage(purse, {0, 0, 0, 0.45f}, "", 55);
  Object& coin = Widget(e, purse, "Image_Coin", Anchor::Left, {60, 0}, {80, 80});
  AddImage(coin, kGold, "UI/Coin", 40);
  bar.textCoins = Weak<engine::Label>(
      &AddText(e, purse, "Text_Coins", "0", 56, Anchor::Center, {10, 0}, {330, 90}, engine::TextAlign::Center, kGold));
  MakeButton(e, purse, "Button_Shop", Anchor::Right, {-55, 0}, {100, 100}, kBuyColor, "+", 70,
             OpenPopup(kalo::PANELNAME::PANEL_SHOP), "UI/Shop");

  auto& video = MakeButton(e, panel, "Button_Video", Anchor::Right, {-170, 0}, {260, 120}, kButtonColor,
                           "FREE COINS", 38, {}, "UI/Button");
  video.AddListener(Call(bar, &kalo::UI_TopBar::ButtonVideo));
  bar.buttonVideo = Weak<Object>(&video.object());
}

kalo::UI_BottomBar& BuildBottomBar(Engine& e, Object& canvas) {
  Object& panel = Widget(e, canvas, "PANEL_BOTTOM", Anchor::Bottom, {0, 85}, {0, 170});
  auto& layout = *panel.GetComponent<engine::RectLayout>();
  layout.anchorMin = {0, 0};
  layout.anchorMax = {1, 0};
  AddImage(panel, kBarColor);
  auto& bar = panel.AddComponent<kalo::UI_BottomBar>();
  bar.spriteSoundOn = "UI/SoundOn";
  bar.spriteSoundOff = "UI/SoundOff";
  bar.storePageLink = e.settings().GetString(kalo::UI_BottomBar::kStorePageLinkKey, "");

  using B = kalo::UI_BottomBar;
  // The small square buttons speak through their icons alone; a caption would sit on top of the icon.
  auto& back = MakeButton(e, panel, "Button_Back", Anchor::Left, {135, 0}, {210, 130}, kBackColor, "BACK", 48,
                          Call(bar, &B::Button_Back_Clicked), "UI/Back");
  auto& sound = MakeButton(e, panel, "Button_Sound", Anchor::Left, {335, 0}, {130, 130}, kButtonColor, "", 0,
                           Call(bar, &B::Button_Sound_Clicked));
  auto& rate = MakeButton(e, panel, "Button_Rate", Anchor::Left, {485, 0}, {130, 130}, kButtonColor, "", 0,
                          Call(bar, &B::Button_Rate_Clicked), "UI/Rate");
  auto& leaderboard = MakeButton(e, panel, "Button_Leaderboard", Anchor::Left, {635, 0}, {130, 130}, kButtonColor,
                                 "", 0, Call(bar, &B::Button_Leaderboard_Clicked), "UI/Leaderboard");
  auto& moreGames = MakeButton(e, panel, "Button_MoreGames", Anchor::Left, {785, 0}, {130, 130}, kButtonColor,
                               "", 0, Call(bar, &B::Button_MoreGames_Clicked), "UI/MoreGames");

  auto& buy = MakeButton(e, panel, "Button_BuyCar", Anchor::Right, {-620, 0}, {420, 140}, kBuyColor, "", 0,
                         {}, "UI/Button");
  AddText(e, buy.object(), "Text_Buy", "BUY", 36, Anchor::Top, {0, -30}, {400, 50});
  Object& priceRow = Widget(e, buy.object(), "Price", Anchor::Bottom, {0, 45}, {400, 70});
  Object& coin = Widget(e, priceRow, "Image_Coin", Anchor::Left, {50, 0}, {56, 56});
  AddImage(coin, kGold, "UI/Coin", 28);
  bar.textCarPrice = Weak<engine::Label>(&AddText(e, priceRow, "Text_Price", "0", 52, Anchor::Center, {30, 0},
                                                  {300, 70}));
  auto& race = MakeButton(e, panel, "Button_Race", Anchor::Right, {-200, 0}, {340, 140}, kRaceColor, "RACE", 64,
                          Call(bar, &B::Button_Race_Clicked), "UI/Button");

  bar.buttonSound = Weak<engine::Button>(&sound);
  bar.buttonRate = Weak<engine::Button>(&rate);
  bar.buttonLeaderboard = Weak<engine::Button>(&leaderboard);
  bar.buttonMoreGames = Weak<engine::Button>(&moreGames);
  bar.buttonBuyCar = Weak<engine::Button>(&buy);
  bar.buttonBack = Weak<engine::Button>(&back);
  bar.buttonRace = Weak<engine::Button>(&race);
  // The bar is never reset by code: the scene starts with back and buy hidden, the rest shown.
  back.object().SetActive(false);
  buy.object().SetActive(false);
  return bar;
}

void BuildMainPanel(Engine& e, Object& canvas, kalo::GI_Garage& garage) {
  Object& panel = Widget(e, canvas, "PANEL_MAIN", Anchor::Fill, {}, {});
  panel.AddComponent<kalo::UI_MainPanel>().GIGarage = Weak<kalo::GI_Garage>(&garage);
  AddText(e, panel, "Text_Hint", "PRESS RACE TO START", 40, Anchor::Bottom, {0, 215}, {900, 60});
  panel.SetActive(false);
}

kalo::UI_CarSelection& BuildCarSelection(Engine& e, Object& canvas, kalo::GI_Garage& garage) {
  Object& panel = Widget(e, canvas, "PANEL_CARSELECTION", Anchor::Fill, {}, {});
  auto& ui = panel.AddComponent<kalo::UI_CarSelection>();
  ui.GIGarage = Weak<kalo::GI_Garage>(&garage);
  MakeButton(e, panel, "Button_Previous", Anchor::Left, {110, 20}, {170, 240}, kButtonColor, "<", 120,
             Call(ui, &kalo::UI_CarSelection::PreviousCar), "UI/ArrowLeft");
  MakeButton(e, panel, "Button_Next", Anchor::Right, {-110, 20}, {170, 240}, kButtonColor, ">", 120,
             Call(ui, &kalo::UI_CarSelection::NextCar), "UI/ArrowRight");
  ui.textNameOfCar = Weak<engine::Label>(
      &AddText(e, panel, "Text_NameOfCar", "", 80, Anchor::Top, {0, -215}, {1100, 110}));

  Object& stats = Widget(e, panel, "Stats", Anchor::Left, {480, 10}, {500, 430});
  AddImage(stats, {0, 0, 0, 0.5f}, "", 24);
  ui.imageTopSpeed = Weak<engine::Image>(&RatingBar(e, stats, "TopSpeed", "TOP SPEED", -60));
  ui.imageNitro = Weak<engine::Image>(&RatingBar(e, stats, "Nitro", "NITRO", -160));
  ui.imageHandling = Weak<engine::Image>(&RatingBar(e, stats, "Handling", "HANDLING", -260));
  ui.imageBrakes = Weak<engine::Image>(&RatingBar(e, stats, "Brakes", "BRAKES", -360));

  Object& lock = Widget(e, panel, "Image_Locked", Anchor::Center, {260, 40}, {180, 180});
  ui.imageLocked = Weak<engine::Image>(&AddImage(lock, {0, 0, 0, 0.6f}, "UI/Lock", 90));
  lock.GetComponent<engine::Image>()->blocksPointer = false;
  AddText(e, lock, "Text_Locked", "LOCKED", 36, Anchor::Bottom, {0, -30}, {240, 50});
  panel.SetActive(false);
  return ui;
}

void BuildLevelSelection(Engine& e, Object& canvas) {
  Object& panel = Widget(e, canvas, "PANEL_LEVELSELECTION", Anchor::Fill, {}, {});
  auto& ui = panel.AddComponent<kalo::UI_LevelSelection>();
  MakeButton(e, panel, "Button_Previous", Anchor::Left, {110, 10}, {170, 240}, kButtonColor, "<", 120,
             Call(ui, &kalo::UI_LevelSelection::PreviousLevel), "UI/ArrowLeft");
  MakeButton(e, panel, "Button_Next", Anchor::Right, {-110, 10}, {170, 240}, kButtonColor, ">", 120,
             Call(ui, &kalo::UI_LevelSelection::NextLevel), "UI/ArrowRight");

  Object& card = Widget(e, panel, "Card", Anchor::Center, {0, 10}, {1440, 680});
  AddImage(card, kPanelColor, "UI/Window", 28);
  Object& thumb = Widget(e, card, "Image_Track", Anchor::Left, {400, 0}, {720, 540});
  ui.imageTrack = Weak<engine::Image>(&AddImage(thumb, {0.3f, 0.35f, 0.4f, 1}, "", 16));
  Object& lock = Widget(e, thumb, "Image_Locked", Anchor::Center, {}, {220, 220});
  AddImage(lock, {0, 0, 0, 0.65f}, "UI/Lock", 110).blocksPointer = false;
  AddText(e, lock, "Text_Locked", "LOCKED", 40, Anchor::Bottom, {0, -34}, {260, 56});
  ui.imageLocked = Weak<Object>(&lock);

  Object& info = Widget(e, card, "Info", Anchor::Right, {-330, 0}, {600, 560});
  ui.textTitle = Weak<engine::Label>(&AddText(e, info, "Text_Title", "", 76, Anchor::Top, {0, -50}, {600, 100}));
  Object& reward = Widget(e, info, "Reward", Anchor::Top, {0, -160}, {600, 80});
  AddImage(Widget(e, reward, "Image_Coin", Anchor::Left, {120, 0}, {64, 64}), kGold, "UI/Coin", 32);
  ui.textReward = Weak<engine::Label>(
      &AddText(e, reward, "Text_Reward", "", 56, Anchor::Center, {40, 0}, {380, 80}, engine::TextAlign::Center, kGold));
  AddText(e, info, "Text_DifficultyTitle", "DIFFICULTY", 32, Anchor::Top, {0, -240}, {600, 44});
  Object& back = Widget(e, info, "Difficulty", Anchor::Top, {0, -295}, {500, 36});
  AddImage(back, kBarBack, "UI/BarBack", 10);
  Object& fill = Widget(e, back, "Fill", Anchor::Fill, {}, {});
  auto& fillImage = AddImage(fill, {0.9f, 0.2f, 0.2f, 1}, "UI/BarFill", 10);
  fillImage.fillMethod = engine::FillMethod::Horizontal;
  fillImage.blocksPointer = false;
  ui.imageDifficultyBar = Weak<engine::Image>(&fillImage);
  ui.textTotalLaps = Weak<engine::Label>(&AddText(e, info, "Text_TotalLaps", "", 44, Anchor::Top, {0, -390}, {600, 60}));
  ui.textOpponents = Weak<engine::Label>(&AddText(e, info, "Text_Opponents", "", 44, Anchor::Top, {0, -470}, {600, 60}));
  panel.SetActive(false);
}

void BuildAvatarSelection(Engine& e, Object& canvas) {
  Object& panel = Widget(e, canvas, "PANEL_AVATARSELECTION", Anchor::Fill, {}, {});
  auto& ui = panel.AddComponent<kalo::UI_AvatarSelection>();
  Object& window = PopupWindow(e, panel, {1100, 740}, "CHOOSE YOUR AVATAR");
  Object& grid = Widget(e, window, "Grid", Anchor::Center, {0, -40}, {764, 608});
  auto& gridLayout = grid.AddComponent<kalo::GridLayout>();
  gridLayout.cellSize = {140, 140};
  gridLayout.spacing = {16, 16};
  gridLayout.columns = 5;
  // The template stays inactive, untagged and named by no avatar id.
  Object* item = e.Instantiate(kAvatarItemTemplate, &grid);
  if (item) {
    item->SetActive(false);
    ui.itemAvatar = Weak<Object>(item);
  }
  ui.imageAvatarLocked = "UI/Lock";
  Object& highlight = Widget(e, window, "Image_Selected", Anchor::Center, {}, {168, 168});
  auto& frame = AddImage(highlight, {1, 0.85f, 0.2f, 0.35f}, "UI/Highlight", 22);
  frame.blocksPointer = false;
  highlight.SetActive(false);
  ui.imageSelected = Weak<Object>(&highlight);
  panel.SetActive(false);
}

void BuildShop(Engine& e, Object& canvas) {
  Object& panel = Widget(e, canvas, "PANEL_SHOP", Anchor::Fill, {}, {});
  auto& shop = panel.AddComponent<kalo::UI_Shop>();
  Object& window = PopupWindow(e, panel, {1300, 700}, "COIN SHOP");
  const char* amounts[] = {"15,000", "45,000", "95,000"};
  for (int pack = 0; pack < 3; ++pack) {
    Weak<kalo::UI_Shop> weak(&shop);
    auto& button = MakeButton(e, window, "Button_Package" + std::to_string(pack), Anchor::Center,
                              {(pack - 1) * 400.0f, -40}, {360, 460}, kButtonColor, "", 0, [weak, pack] {
                                if (auto* s = weak.Get()) s->BuyPackage(pack);
                              }, "UI/Button");
    Object& coin = Widget(e, button.object(), "Image_Coin", Anchor::Top, {0, -130}, {160, 160});
    AddImage(coin, kGold, "UI/Coin", 80);
    AddText(e, button.object(), "Text_Amount", amounts[pack], 64, Anchor::Center, {0, -60}, {340, 80},
            engine::TextAlign::Center, kGold);
    AddText(e, button.object(), "Text_Coins", "COINS", 40, Anchor::Center, {0, -125}, {340, 50});
    AddText(e, button.object(), "Text_Buy", "BUY", 48, Anchor::Bottom, {0, 50}, {340, 60});
  }
  panel.SetActive(false);
}

void InstallLocalServices(Engine& e) {
  // Stand-ins for the outside services, unless the platform brought its own.
  if (!e.Service<engine::services::PurchasingService>()) {
    engine::services::LocalStoreSettings settings;
    settings.catalogue = {{kalo::InAppManager::kProductIDConsumable_15000_Coins, "15,000 Coins", "0.99"},
                          {kalo::InAppManager::kProductIDConsumable_45000_Coins, "45,000 Coins", "2.49"},
                          {kalo::InAppManager::kProductIDConsumable_95000_Coins, "95,000 Coins", "4.49"}};
    e.SetService<engine::services::PurchasingService>(std::make_unique<engine::services::LocalStore>(e, settings));
  }
  if (!e.Service<engine::services::GamesService>())
    e.SetService<engine::services::GamesService>(std::make_unique<engine::services::LocalGamesService>(e));
}

/// Just under the top bar, and shown with it: the line that tells the player when progress is not being saved.
void BuildSaveNotice(Engine& e, Object& topBar) {
  Object& notice = Widget(e, topBar, "SaveNotice", Anchor::Bottom, {0, -35}, {1500, 56});
  auto& component = notice.AddComponent<kalo::UI_SaveNotice>();
  component.label = Weak<engine::Label>(
      &AddText(e, notice, "Text_SaveNotice", "", 34, Anchor::Fill, {}, {}, engine::TextAlign::Center, kGold));
}

}  // namespace

void RegisterMenuTemplates(Engine& e) {
  e.resources().RegisterTemplate(kAvatarItemTemplate, [](Engine& eng) -> Object& { return BuildAvatarItem(eng); });
}

void BuildMenuScene(Engine& e) {
  InstallLocalServices(e);
  if (!e.resources().HasTemplate(kAvatarItemTemplate)) RegisterMenuTemplates(e);

  // The game's persistent objects first, in start-up order: the catalog exists before the profile loads.
  e.CreateObject("GameData").AddComponent<kalo::GameData>();
  e.CreateObject("GAME").AddComponent<kalo::GAME>();
  Object& sfxObject = e.CreateObject("SFXManager");
  sfxObject.AddComponent<engine::AudioSource>();
  sfxObject.AddComponent<kalo::SFXManager>().listOfSounds = {{"click", kClickClip}, {"nos", kNosClip}};
  e.CreateObject("SocialManager").AddComponent<kalo::SocialManager>();
  e.CreateObject("AdsManager").AddComponent<kalo::AdsManager>();
  e.CreateObject("InAppManager").AddComponent<kalo::InAppManager>();
  e.CreateObject("AdmobReq").AddComponent<kalo::AdmobReq>();

  // The showroom comes before the panels, so that the main panel finds its cameras.
  kalo::GI_Garage& garage = BuildShowroom(e);

  Object& uiManager = e.CreateObject("UIManager");
  uiManager.AddComponent<kalo::UIManager>();
  uiManager.AddComponent<kalo::MenuKeys>();

  Object& canvasObject = e.CreateObject("Canvas");
  auto& canvas = canvasObject.AddComponent<engine::Canvas>();
  canvas.referenceResolution = {1920, 1080};
  canvas.matchHeight = 0.5f;
  // Every panel is a direct child of the canvas; the bars come last so that they draw over the panels.
  BuildMainPanel(e, canvasObject, garage);
  kalo::UI_CarSelection& carSelection = BuildCarSelection(e, canvasObject, garage);
  BuildLevelSelection(e, canvasObject);
  BuildAvatarSelection(e, canvasObject);
  BuildShop(e, canvasObject);
  for (const char* name : {"PANEL_INGAME", "PANEL_GAMEEND"}) Widget(e, canvasObject, name, Anchor::Fill, {}, {}).SetActive(false);
  kalo::UI_BottomBar& bottomBar = BuildBottomBar(e, canvasObject);
  bottomBar.buttonBuyCar->AddListener(Call(carSelection, &kalo::UI_CarSelection::Button_Buy_Clicked));
  BuildTopBar(e, canvasObject);
  if (Object* top = canvasObject.FindChild("PANEL_TOP")) BuildSaveNotice(e, *top);
}

}  // namespace content
