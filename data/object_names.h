// The names of the scene objects that content builds and the game finds by name: content creates each
// object with the constant here and the game looks it up by the same constant, so a rename is one edit
// and a misspelt name does not build. The texts are the scenes' contract and stay as they are.
//
// Objects that the platform makes name themselves in the platform's headers: a caption's "Text"
// (engine::kCaptionName), a car's "Body" and wheels (engine::CarController), the overlays of the local
// services (LocalGamesService, LocalStore, LocalShareDialog).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kalo::names {

/// A path from an object down through its children, as Find and FindChild take it: "Canvas/PANEL_TOP".
inline std::string Path(std::initializer_list<std::string_view> parts) {
  std::string path;
  for (std::string_view part : parts) {
    if (!path.empty()) path += '/';
    path += part;
  }
  return path;
}

/// The race scene of a track: "Track0", "Track1" ...
inline std::string TrackSceneName(int trackNumber) { return "Track" + std::to_string(trackNumber); }

// ---- a track scene ----
/// The track's root: road, walls, scenery and the ground's TrackGround.
inline constexpr const char* kTrack = "Track";
/// The parent of the start slots.
inline constexpr const char* kStartPositions = "StartPositions";
/// The parent of the waypoints, in their order.
inline constexpr const char* kWaypointsContainer = "Waypoints Container";
/// A waypoint: "Waypoint 0", "Waypoint 1" ...; the lap tracker reads the number back from the name with the
/// word taken out (ReadWaypointNumber).
inline constexpr std::string_view kWaypointWord = "Waypoint";
inline std::string WaypointName(int number) { return std::string(kWaypointWord) + " " + std::to_string(number); }
/// The tag of every waypoint.
inline constexpr const char* kWaypointTag = "waypoint";
/// The object that brings the race template into a track scene.
inline constexpr const char* kRaceLoader = "RaceLoader";

// ---- the race template ----
/// The template's root, under which everything below hangs.
inline constexpr const char* kRace = "Race";
inline constexpr const char* kRaceManager = "RaceManager";
inline constexpr const char* kVehicleCamera = "VehicleCamera";
/// The race's display, a canvas.
inline constexpr const char* kRaceUI = "RaceUI";
inline constexpr const char* kIngamePanel = "IngamePanel";
inline constexpr const char* kButtonPause = "Button_Pause";
inline constexpr const char* kButtonReset = "Button_Reset";
inline constexpr const char* kStartLights = "StartLights";
inline constexpr const char* kFinishBanner = "FinishBanner";
inline constexpr const char* kPausePanel = "PausePanel";
inline constexpr const char* kWonPanel = "WonPanel";
inline constexpr const char* kLostPanel = "LostPanel";
/// A result panel's or the pause panel's card, hidden while the finish moment lasts.
inline constexpr const char* kCard = "Card";
inline constexpr const char* kButtonResume = "Button_Resume";
inline constexpr const char* kButtonRestart = "Button_Restart";
inline constexpr const char* kButtonHome = "Button_Home";
inline constexpr const char* kButtonNextLevel = "Button_NextLevel";
/// A car's root, the garage's model of it and its "Cars/" template's instances: the car's catalog id.
inline std::string CarObjectName(int carId) { return std::to_string(carId); }
/// A car's nitro flames, a child of the car.
inline constexpr const char* kNitroFlames = "NOS";
/// A car's wheels for the showroom, a child of its body, shown while the car stands alone.
inline constexpr const char* kDisplayWheels = "Display Wheels";

// ---- the menu scene ----
/// The parent of every menu panel.
inline constexpr const char* kCanvas = "Canvas";

// The menu panels, in the order of their numbers (PANEL_MAIN is 0): one list makes the panel manager's
// members (menus/ui_manager.h) and the name constants here (names::kPANEL_MAIN ...), so a new panel is one
// line here.
// clang-format off
#define KALO_PANELS(X)       \
  X(PANEL_MAIN)             \
  X(PANEL_CARSELECTION)     \
  X(PANEL_LEVELSELECTION)   \
  X(PANEL_AVATARSELECTION)  \
  X(PANEL_SHOP)             \
  X(PANEL_INGAME)           \
  X(PANEL_GAMEEND)          \
  X(PANEL_BOTTOM)           \
  X(PANEL_TOP)
// clang-format on
#define KALO_PANEL_NAME(name) inline constexpr const char* k##name = #name;
KALO_PANELS(KALO_PANEL_NAME)
#undef KALO_PANEL_NAME

/// The settings panel, a root of its own in the menu scene and in every race.
inline constexpr const char* kSettings = "Settings";
/// A popup's window: the settings', the avatar selection's, the shop's.
inline constexpr const char* kWindow = "Window";
/// A button's picture, the child the sound switch repaints.
inline constexpr const char* kIcon = "Icon";
/// The main panel's hint line.
inline constexpr const char* kTextHint = "Text_Hint";
/// The top bar's purse, round the coins and the shop's button.
inline constexpr const char* kCoins = "Coins";
inline constexpr const char* kButtonAvatar = "Button_Avatar";
/// The top bar's and the pause card's settings button.
inline constexpr const char* kButtonSettings = "Button_Settings";
inline constexpr const char* kButtonShop = "Button_Shop";
/// The bottom bar's and the result cards' leaderboard button.
inline constexpr const char* kButtonLeaderboard = "Button_Leaderboard";
/// The shop's button of a coin pack: "Button_Package0" ...
inline std::string ShopPackageButtonName(int pack) { return "Button_Package" + std::to_string(pack); }
/// The tag of the avatar selection's items.
inline constexpr const char* kAvatarItemTag = "AvatarItem";
/// An avatar item, named by its avatar's id: "0", "1" ...
inline std::string AvatarItemName(int avatarId) { return std::to_string(avatarId); }
/// An avatar item's lock badge, and its price label under it.
inline constexpr const char* kImageStatus = "Image_Status";
inline constexpr const char* kTextPrice = "Text_Price";
/// A level's picture on the level selection's card and on a result card, and its lock over it.
inline constexpr const char* kImageTrack = "Image_Track";
inline constexpr const char* kImageLocked = "Image_Locked";
inline constexpr const char* kButtonRace = "Button_Race";
inline constexpr const char* kButtonBuyCar = "Button_BuyCar";
inline constexpr const char* kButtonBack = "Button_Back";
inline constexpr const char* kButtonNext = "Button_Next";
inline constexpr const char* kButtonPrevious = "Button_Previous";
inline constexpr const char* kButtonClose = "Button_Close";

}  // namespace kalo::names
