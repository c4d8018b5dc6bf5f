/*
 * Builds a grid of avatar items and lets a press on one select it or buy it. Each item carries its
 * avatar's id in its object name, which is how a press is traced back to the catalog and how the
 * current item is found again. After a selection or a rebuild, a short delayed step sets the glide
 * target, and the frame update then moves the highlight there and attaches it to the item. Because
 * the highlight ends up as a child of an item, it has to be lifted out before the items are
 * destroyed.
 */
#include "menus/ui_avatar_selection.h"

#include "data/game.h"
#include "data/game_data.h"
#include "data/object_names.h"
#include "menus/number_format.h"
#include "menus/ui_manager.h"
#include "menus/ui_top_bar.h"
#include "menus/widget_place.h"

namespace kalo {

namespace {

// Hides an item's badge and empties its price.
void ClearBadge(engine::Object& item) {
  if (auto* badge = item.FindChild(names::kImageStatus)) badge->SetActive(false);
  if (auto* price = item.FindChild(names::Path({names::kImageStatus, names::kTextPrice})))
    if (auto* label = price->GetComponent<engine::Label>()) label->text.clear();
}

// Re-parents a widget and keeps its place on screen.
void ReparentKeepingPlace(engine::Object& widget, engine::Object* parent) {
  // The place is read before the parent changes and written back after, since a new parent would
  // otherwise shift the widget on screen.
  engine::Vec3 place = WidgetWorldPosition(widget);
  widget.SetParent(parent);
  SetWidgetWorldPosition(widget, place);
}

}  // namespace

// The grid is whatever holds the item template, so the copies are built beside it; without the
// template there is no grid.
engine::Object* UI_AvatarSelection::Grid() const {
  engine::Object* item = itemAvatar.Get();
  return item ? item->parent() : nullptr;
}

engine::Object* UI_AvatarSelection::CurrentItem() const {
  GAME* game = GAME::instance.Get();
  engine::Object* grid = Grid();
  if (!game || !grid) return nullptr;
  return grid->FindChild(names::AvatarItemName(game->user.currentAvatarId));
}

void UI_AvatarSelection::OnEnable() {
  CleanAvatars();
  ShowAvatars();
}

void UI_AvatarSelection::CleanAvatars() {
  engine::Object* grid = Grid();
  // The highlight must outlive the items it may sit on.
  if (auto* highlight = imageSelected.Get())
    if (grid) ReparentKeepingPlace(*highlight, grid->parent());
  // Only tagged objects go. ShowAvatars tags the copies it makes and leaves the template's own tag
  // alone.
  for (auto* item : engine().FindAllWithTag(names::kAvatarItemTag)) engine().Destroy(*item);
}

void UI_AvatarSelection::ShowAvatars() {
  GameData* data = GameData::instance.Get();
  GAME* game = GAME::instance.Get();
  engine::Object* grid = Grid();
  auto* itemTemplate = itemAvatar ? itemAvatar->GetComponent<AvatarItem>() : nullptr;
  if (!data || !game || !grid || !itemTemplate) {
    engine().log().Error("UI_AvatarSelection: no catalog, profile or item template");
    return;
  }
  for (auto& a : data->avatars) {
    engine::Object* item = engine().Instantiate(itemTemplate->templatePath, grid);
    if (!item) return;
    // The item stays hidden until its picture, badge, price and name are set; it is switched on at
    // the end of the loop body.
    item->SetActive(false);
    item->localScale = {1, 1, 1};
    item->localPosition = {};
    item->SetTag(names::kAvatarItemTag);
    if (auto* marker = item->GetComponent<AvatarItem>()) marker->templatePath = itemTemplate->templatePath;
    if (auto* button = item->GetComponent<engine::Button>()) {
      // Weak references let a press that arrives after the item or the panel is gone do nothing.
      engine::Weak<engine::Object> self(item);
      engine::Weak<UI_AvatarSelection> panel(this);
      button->RemoveAllListeners();
      button->AddListener([panel, self] {
        if (panel && self) {
          if (UIManager* ui = UIManager::instance.Get()) ui->PlayButtonClickSound();
          panel->SelectAvatar(*self);
        }
      });
    }
    if (auto* image = item->GetComponent<engine::Image>()) image->picture = "Avatars/" + std::to_string(a->id);
    engine::Object* badge = item->FindChild(names::kImageStatus);
    engine::Object* price = item->FindChild(names::Path({names::kImageStatus, names::kTextPrice}));
    auto* priceLabel = price ? price->GetComponent<engine::Label>() : nullptr;
    if (Owns(game->user.avatarsOwned, a->id)) {
      ClearBadge(*item);
    } else {
      if (badge) {
        badge->SetActive(true);
        if (auto* badgeImage = badge->GetComponent<engine::Image>()) badgeImage->picture = imageAvatarLocked;
      }
      if (priceLabel) priceLabel->text = FormatN0(a->avatarPrice);
    }
    // The avatar in use shows no badge or price, even if its id is not in the owned list.
    if (a->id == game->user.currentAvatarId) ClearBadge(*item);
    item->SetName(names::AvatarItemName(a->id));
    item->SetActive(true);
  }
  // The items are laid out before the highlight step is scheduled, because that step takes its
  // target from the current item's place.
  if (auto* layout = grid->GetComponent<GridLayout>()) layout->Arrange();
  RunSelectAvatarObject();
}

void UI_AvatarSelection::RefreshAvatars() {
  CleanAvatars();
  ShowAvatars();
}

// Picks an owned avatar at once, or buys a locked one if the coins suffice. An unreadable item
// name, an unknown id or too few coins leaves the profile unchanged.
void UI_AvatarSelection::SelectAvatar(engine::Object& item) {
  GAME* game = GAME::instance.Get();
  GameData* data = GameData::instance.Get();
  if (!game || !data) return;
  if (engine::Object* current = CurrentItem())
    if (auto* badge = current->FindChild(names::kImageStatus)) badge->SetActive(false);
  int32_t iid = 0;
  if (!GAME::ParseId(item.name(), iid)) {
    engine().log().Error("UI_AvatarSelection: item \"" + item.name() + "\" is not named by an avatar id");
    return;
  }
  // Picking an owned avatar changes no badge or price, so the grid is kept and only the highlight
  // moves.
  if (Owns(game->user.avatarsOwned, iid)) {
    game->user.currentAvatarId = iid;
    game->SaveAvatars();
    RunSelectAvatarObject();
    return;
  }
  AvatarRef t = data->GetAvatarById(iid);
  // An exact amount is enough: 500 coins buy an avatar priced 500 and leave 0.
  if (!t || game->user.coins < t->avatarPrice) return;
  // One purchase, one transaction.
  engine::SettingsBatch purchase(engine().settings());
  // The unlock, the new current avatar and the lower coin balance are all saved before Commit, so
  // that ownership and payment are stored together.
  game->UnlockAvatar(*t);
  game->user.currentAvatarId = t->id;
  game->SaveAvatars();
  game->user.coins -= t->avatarPrice;
  game->SaveUser();
  purchase.Commit();
  // The rebuild drops the bought avatar's lock and price. It also destroys the pressed item, so
  // `item` must not be used from here on.
  CleanAvatars();
  ShowAvatars();
}

void UI_AvatarSelection::RunSelectAvatarObject() {
  // Each run waits on its own; a new run while the highlight glides just sets a new target.
  StartRoutine("SelectAvatarObject", 0.1f, [this] { SelectAvatarObject(); });
}

// Starts the glide if both the current item and the highlight exist. The top bar is refreshed
// either way, so a purchase or a new avatar shows there even without a glide.
void UI_AvatarSelection::SelectAvatarObject() {
  engine::Object* current = CurrentItem();
  engine::Object* highlight = imageSelected.Get();
  if (current && highlight) {
    ClearBadge(*current);
    vTarget = WidgetWorldPosition(*current);
    highlight->SetActive(true);
    // The highlight may still sit on the previous item; moving it up to the grid's parent frees it
    // to travel between items.
    if (engine::Object* grid = Grid()) ReparentKeepingPlace(*highlight, grid->parent());
    isMoving = true;
  }
  if (auto* top = TopBar()) top->UpdateUserDetails();
}

void UI_AvatarSelection::OnFrame() {
  if (!isMoving) return;
  engine::Object* highlight = imageSelected.Get();
  if (!highlight) return;
  // Each frame covers a fixed share of the way left, so the highlight slows as it nears and needs
  // the settle distance to finish. Counting a step as a plain 15% of the gap, a gap of 1 falls to
  // about 0.046 after 19 frames, just under 0.05.
  engine::Vec3 p = SlerpPosition(WidgetWorldPosition(*highlight), vTarget, kGlideFactor);
  SetWidgetWorldPosition(*highlight, p);
  if (engine::Distance(p, vTarget) < kSettleDistance) {
    isMoving = false;
    if (engine::Object* current = CurrentItem()) {
      // As a child of the item the highlight now follows it; both its layout position and its
      // local position are zeroed to drop the offset left from the glide.
      highlight->SetParent(current);
      if (auto* layout = highlight->GetComponent<engine::RectLayout>()) layout->position = {};
      highlight->localPosition = {};
    }
  }
}

}  // namespace kalo
