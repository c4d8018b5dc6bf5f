// SocialManager: the ways out of the game: the games service's leaderboard screen, sharing the store
// link, the fixed store page, and quitting. One per process.
#pragma once

#include <string>

#include "platform/engine/engine.h"
#include "platform/services/games_service.h"
#include "platform/services/share_dialog.h"

namespace kalo {

/// The game's fixed app-store page: what the share buttons open and the link the game shares.
inline constexpr const char* kStorePageLink = "https://play.google.com/store/apps/details?id=com.kalo.racing";

class SocialManager : public engine::Component {
 public:
  /// The platform's games service (the leaderboard screen) and share dialog; either may be null where the
  /// platform has none.
  SocialManager(engine::services::GamesService* games, engine::ShareDialog* shareDialog)
      : games_(games), shareDialog_(shareDialog) {}

  static engine::Weak<SocialManager> instance;

  std::string leaderboardID = "kalo_racing_career";
  std::string gameTitle = "Kalo Racing";
  std::string androidStoreLink = kStorePageLink;
  std::string iosStoreLink = "https://apps.apple.com/app/kalo-racing/id0000000000";
  std::string shareMessage = "Fifty levels, ten cars, eight tracks. Can you beat me?";
  std::string sharePicture = "https://kalo.racing/share.png";

  void ShowLeaderboard();
  void fb();
  void exit();
  void ShareLink();
  void HandleResult(engine::ShareResult result);

 protected:
  void OnCreate() override;

 private:
  engine::services::GamesService* games_;
  engine::ShareDialog* shareDialog_;
};

}  // namespace kalo
