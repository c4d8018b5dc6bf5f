/*
 * Copies coins and avatar from the GAME profile into the bar and matches the video button to
 * AdsManager each frame. The copy is made only in UpdateUserDetails, so code that changes the
 * profile calls it for the bar to follow.
 */
#include "menus/ui_top_bar.h"

#include "data/game.h"
#include "menus/number_format.h"
#include "services/ads_manager.h"

namespace kalo {

void UI_TopBar::OnEnable() {
  if (GAME::instance) UpdateUserDetails();
}

void UI_TopBar::UpdateUserDetails() {
  GAME* game = GAME::instance.Get();
  if (!game) return;
  if (auto* label = textCoins.Get()) label->text = FormatN0(game->user.coins);
  if (auto* image = imageAvatar.Get()) image->picture = "Avatars/" + std::to_string(game->user.currentAvatarId);
}

namespace {
bool VideoAvailable() {
  AdsManager* ads = AdsManager::instance.Get();
  return ads && ads->IsZelvoVideoAvailable();
}
}  // namespace

void UI_TopBar::OnFrame() {
  if (auto* button = buttonVideo.Get()) button->SetActive(VideoAvailable());
}

void UI_TopBar::ButtonVideo() {
  // Asked again at the click, as availability may have ended since the last frame.
  if (!VideoAvailable()) {
    if (auto* button = buttonVideo.Get()) button->SetActive(false);
    return;
  }
  AdsManager::instance->ShowZelvoVideo();
  UpdateUserDetails();
}

}  // namespace kalo
