#include "services/social_manager.h"

#include "platform/services/links.h"

namespace kalo {

engine::Weak<SocialManager> SocialManager::instance;

void SocialManager::OnCreate() {
  if (!engine::KeepSingleton(*this, instance)) return;
  // The share client starts once per run, with its defaults.
  if (shareDialog_ && !shareDialog_->started()) shareDialog_->Start();
}

void SocialManager::ShowLeaderboard() {
  // No leaderboard is named: the service shows the screen it has.
  if (games_) games_->ShowLeaderboardUI();
}

void SocialManager::fb() { engine().OpenLink(kStorePageLink); }

void SocialManager::exit() { engine().Quit(); }

void SocialManager::ShareLink() {
  // Both addresses must be absolute web addresses, or no dialog opens.
  if (!engine::IsWebAddress(androidStoreLink) || !engine::IsWebAddress(sharePicture)) {
    engine().log().Error("Cannot share: the store link \"" + androidStoreLink + "\" or the picture \"" + sharePicture +
                         "\" is not an absolute web address");
    return;
  }
  engine::ShareDialog* dialog = shareDialog_;
  if (!dialog) {
    engine().log().Error("Cannot share: no share dialog on this platform");
    return;
  }
  engine::Weak<SocialManager> self(this);
  dialog->ShareLink({androidStoreLink, gameTitle, shareMessage, sharePicture}, [self](engine::ShareResult result) {
    if (SocialManager* me = self.Get()) me->HandleResult(result);
  });
}

void SocialManager::HandleResult(engine::ShareResult) {
  // Completed, cancelled or failed: the game carries on the same way.
}

}  // namespace kalo
