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

void UI_TopBar::ButtonVideo() {
  AdsManager* ads = AdsManager::instance.Get();
  bool available = ads && ads->IsZelvoVideoAvailable();
  if (!available)
    if (auto* button = buttonVideo.Get()) button->SetActive(false);
}

}  // namespace kalo
