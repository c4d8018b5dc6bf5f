// The names of the scene objects that content builds and the game finds by name: content creates each
// object with the constant here and the game looks it up by the same constant, so a rename is one edit
// and a misspelt name does not build. The texts are the scenes' contract and stay as they are.
#pragma once

#include <string>

namespace kalo::names {

/// The race scene of a track: "Track0", "Track1" ...
inline std::string TrackSceneName(int trackNumber) { return "Track" + std::to_string(trackNumber); }

// ---- a race scene ----
inline constexpr const char* kRaceManager = "RaceManager";
inline constexpr const char* kRaceUI = "RaceUI";
inline constexpr const char* kVehicleCamera = "VehicleCamera";
/// The parent of the start slots.
inline constexpr const char* kStartPositions = "StartPositions";
/// The parent of the waypoints, in their order.
inline constexpr const char* kWaypointsContainer = "Waypoints Container";
/// A waypoint: "Waypoint 0", "Waypoint 1" ...; the tracker reads the number back from the name.
inline constexpr const char* kWaypointPrefix = "Waypoint ";
inline std::string WaypointName(int number) { return kWaypointPrefix + std::to_string(number); }
/// A car's nitro flames, a child of the car.
inline constexpr const char* kNitroFlames = "NOS";
/// A result panel's or the pause panel's card, hidden while the finish moment lasts.
inline constexpr const char* kCard = "Card";
inline constexpr const char* kButtonReset = "Button_Reset";
inline constexpr const char* kButtonHome = "Button_Home";
inline constexpr const char* kButtonNextLevel = "Button_NextLevel";

// ---- the menu scene ----
/// The parent of every menu panel.
inline constexpr const char* kCanvas = "Canvas";
/// A button's picture, the child the sound switch repaints.
inline constexpr const char* kIcon = "Icon";
/// The tag of the avatar selection's items.
inline constexpr const char* kAvatarItemTag = "AvatarItem";
/// An avatar item's lock badge, and its price label under it.
inline constexpr const char* kImageStatus = "Image_Status";
inline constexpr const char* kTextPrice = "Text_Price";
inline constexpr const char* kStatusPrice = "Image_Status/Text_Price";
inline constexpr const char* kButtonRace = "Button_Race";
inline constexpr const char* kButtonBuyCar = "Button_BuyCar";
inline constexpr const char* kButtonBack = "Button_Back";
inline constexpr const char* kButtonNext = "Button_Next";
inline constexpr const char* kButtonPrevious = "Button_Previous";
inline constexpr const char* kButtonClose = "Button_Close";

}  // namespace kalo::names
