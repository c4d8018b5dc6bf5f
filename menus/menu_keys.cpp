#include "menus/menu_keys.h"

namespace kalo {

namespace {

// The last shown, interactable button of that name under root (the one drawn on top).
engine::Button* LastShown(engine::Object& root, const char* name) {
  engine::Button* found = nullptr;
  for (auto* b : root.GetComponentsInChildren<engine::Button>())
    if (b->object().name() == name && b->IsActiveAndEnabled() && b->interactable) found = b;
  return found;
}

}  // namespace

void MenuKeys::OnFrame() {
  if (!engine().input().KeyReleased("escape")) return;
  engine::Object* canvas = engine().Find("Canvas");
  if (!canvas) return;
  // A popup (shop, avatars, a store dialog) first; otherwise the bottom bar's back button, when it is shown.
  if (engine::Button* close = LastShown(*canvas, "Button_Close")) {
    close->Click();
  } else if (engine::Button* back = LastShown(*canvas, "Button_Back")) {
    back->Click();
  }
}

}  // namespace kalo
