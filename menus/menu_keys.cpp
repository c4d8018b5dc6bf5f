#include "menus/menu_keys.h"

namespace kalo {

void MenuKeys::OnFrame() {
  if (!engine().input().KeyReleased("escape")) return;
  // The store's dialog, a popup's close button or the bottom bar's back button: whichever is on top.
  if (engine::Button* cancel = engine().widgets().CancelButton()) cancel->Click();
}

}  // namespace kalo
