// The browser's side of the platform (emscripten builds only): saves kept in the browser's IndexedDB, the
// phone's motion sensor as tilt, links opened in a new tab, log lines in the browser's console, and the
// page's state for tests. The page (index.html) prepares storage and fonts before main() runs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/settings.h"

namespace engine::web {

/// The folder whose files the page keeps in IndexedDB.
inline constexpr const char* kSaveFolder = "/kalo";

/// Whether the page could open the browser's storage for saves; `why` says what failed when it could not
/// (private browsing, no IndexedDB, a full quota).
bool StorageAvailable(std::string* why = nullptr);

/// Writes the save folder out to IndexedDB. Asynchronous: a flush asked for while one runs follows it, so the
/// last state always reaches the browser. A failure is reported once to `log`.
void FlushSaves(Log& log);

/// The store wrapped so that it also answers, through notSavingReason, while the page cannot write the save
/// folder to the browser's storage (a full quota, an aborted or unanswered flush): the game then shows that
/// progress is not being saved, and keeps it in memory until a later flush writes it all.
std::unique_ptr<SettingsStore> WatchedByThePage(std::unique_ptr<SettingsStore> store);

/// Tells the page that main() could not start the game (it shows why instead of the loading screen).
void ReportStartFailed();

/// PNG encoding on the main thread (no threads here) and, with openLinks, links opened in a new tab.
void InstallWebServices(Engine& engine, bool openLinks);

/// The latest reading of the phone's motion sensor as gravity in g along the screen's current axes
/// (x right, y up, z out of the screen); false while the page has had none.
bool ReadTilt(Vec3& gravity);

/// Asks for the motion sensor where the browser wants a tap first (iOS); the page calls it on the first tap.
void RequestMotionPermission();

/// Publishes `state` as window.kalo.state() for the page's tests and support tools.
void PublishState(std::function<std::string()> state);

/// The page's safe-area insets (notch, rounded corners, gesture bar) in CSS pixels.
ScreenInsets SafeInsets();

/// Whether the browser refused to start the sound after the player's tap (its autoplay rule, an iOS
/// interruption); false again once it plays.
bool SoundBlocked();

/// The device pixel ratio: device pixels per CSS pixel.
double PixelRatio();

/// Tells the page how far the start has come before the first frame, 0..1 (its loading bar).
void ReportStartProgress(double fraction);

/// Tells the page that the game drew its first frame (the loading screen goes).
void ReportFirstFrame();

}  // namespace engine::web
