/*
 * Keeps the menu's open panels on a stack whose top is the current one. Panels are found by name
 * among the Canvas's direct children, and both the list and the stack hold weak references, so
 * destroyed panels are skipped. Opening a full panel hides the one below, while a popup leaves it
 * visible; stepping back hides the top and shows what lies under it. A second list records which
 * stacked panels are popups, and has to be trimmed whenever one closes.
 */
#include "menus/ui_manager.h"

#include <array>

#include "data/object_names.h"
#include "menus/ui_bottom_bar.h"
#include "menus/ui_top_bar.h"
#include "services/sfx_manager.h"

namespace kalo {

engine::Weak<UIManager> UIManager::instance;

namespace {
// Turns each entry of the panel list into its name constant. A panel's enum value is used as the
// index into this table, so the list's order has to match PANELNAME.
#define KALO_PANEL_TEXT(name) names::k##name,
constexpr std::array<std::string_view, UIManager::kPanelCount> kPanelNames = {KALO_PANELS(KALO_PANEL_TEXT)};
#undef KALO_PANEL_TEXT
}  // namespace

// A value outside the table gives an empty name instead of reading past the end.
std::string_view UIManager::NameOf(PANELNAME panel) {
  auto i = static_cast<size_t>(panel);
  return i < kPanelNames.size() ? kPanelNames[i] : std::string_view{};
}

std::optional<PANELNAME> UIManager::FromName(std::string_view name) {
  for (size_t i = 0; i < kPanelNames.size(); ++i)
    if (kPanelNames[i] == name) return static_cast<PANELNAME>(i);
  return std::nullopt;
}

void UIManager::OnCreate() {
  // Not kept across scenes: each load of the menu scene brings its own manager.
  if (engine().CountLive<UIManager>() > 1) {
    // The whole object goes, not just this component, and `instance` keeps pointing at the manager
    // already there.
    engine().Destroy(object());
    return;
  }
  if (!instance) instance = engine::Weak<UIManager>(this);
}

// Starts afresh on each enable: the old panels, stack and popups are dropped before the Canvas is
// read, so nothing stale survives even if it is not found.
void UIManager::OnEnable() {
  engine::Object* root = engine().Find(names::kCanvas);
  Canvas = engine::Weak<engine::Object>(root);
  panels.clear();
  panelStack.clear();
  popups_.clear();
  if (!root) {
    engine().log().Error("UIManager: no \"Canvas\" object in the scene");
    return;
  }
  for (auto* child : root->children()) panels.emplace_back(child);
  PushPanel(GetPanel(PANELNAME::PANEL_MAIN));
}

engine::Object* UIManager::GetPanel(PANELNAME panel) const {
  std::string_view name = NameOf(panel);
  for (auto& p : panels)
    if (p && p->name() == name) return p.Get();
  return nullptr;
}

engine::Object* UIManager::Top() const {
  // Panels destroyed under the manager's feet drop out of the stack's view.
  for (auto it = panelStack.rbegin(); it != panelStack.rend(); ++it)
    if (*it) return it->Get();
  return nullptr;
}

// A popup opened by object may have a name outside the table; that case, like an empty stack, logs
// an error and answers with the main panel.
PANELNAME UIManager::GetCurrentPanel() const {
  engine::Object* top = Top();
  if (top)
    if (auto member = FromName(top->name())) return *member;
  engine().log().Error("UIManager: no named panel is open");
  return PANELNAME::PANEL_MAIN;
}

void UIManager::OpenPanel(PANELNAME panel, bool isPopup) {
  engine::Object* target = GetPanel(panel);
  if (!target) {
    engine().log().Error("UIManager: no panel named " + std::string(NameOf(panel)));
    return;
  }
  Open(target, isPopup);
}

void UIManager::OpenPanel(engine::Object& panel) { Open(&panel, true); }

// Only a popup on top counts, and a dead entry cannot match.
bool UIManager::PopupOpen() const {
  engine::Object* top = Top();
  for (auto& p : popups_)
    if (p && p.Get() == top) return true;
  return false;
}

// The panel underneath was not hidden when the popup opened, so it needs no switching on here.
void UIManager::ClosePopup() {
  if (!PopupOpen()) return;
  engine::Object* popup = Top();
  popup->SetActive(false);
  PopPanel();
  std::erase_if(popups_, [popup](const engine::Weak<engine::Object>& p) { return !p || p.Get() == popup; });
}

// At most one popup is open at a time, because the current one is closed first. From main, opening
// cars gives [main, cars] with main hidden; a popup P gives [main, cars, P] with cars still
// visible; opening levels then closes P, hides cars and gives [main, cars, levels].
void UIManager::Open(engine::Object* target, bool isPopup) {
  if (target == Top()) return;  // already open
  ClosePopup();
  // Closing the popup may already have uncovered the target; pushing it again would put it on the
  // stack twice in a row.
  if (target == Top()) return;  // the panel under the popup
  if (!isPopup)
    if (engine::Object* top = Top()) top->SetActive(false);
  if (isPopup) popups_.emplace_back(target);
  PushPanel(target);
}

void UIManager::PushPanel(engine::Object* panel) {
  if (!panel) {
    engine().log().Error("UIManager: no panel to open");
    return;
  }
  panelStack.emplace_back(panel);
  panel->SetActive(true);
}

// Dead entries at the end go first, so that the entry removed is the same panel that Top()
// returns.
void UIManager::PopPanel() {
  while (!panelStack.empty() && !panelStack.back()) panelStack.pop_back();
  if (!panelStack.empty()) panelStack.pop_back();
}

void UIManager::BackButtonClicked() {
  // The last panel stays open: there is nothing to step back to.
  int open = 0;
  // Only live panels count: a stack of main and one destroyed panel has nothing to go back to.
  for (auto& p : panelStack) open += p ? 1 : 0;
  if (open < 2) {
    engine().log().Error("UIManager: nothing to go back to");
    return;
  }
  engine::Object* leaving = Top();
  if (leaving) leaving->SetActive(false);
  PopPanel();
  // A popup can also be left by the back button, so it is struck off here too; otherwise the same
  // panel opened later as a full one would pass for a popup.
  std::erase_if(popups_, [leaving](const engine::Weak<engine::Object>& p) { return !p || p.Get() == leaving; });
  if (engine::Object* top = Top()) top->SetActive(true);
}

void UIManager::PlayButtonClickSound() {
  if (SFXManager* sfx = SFXManager::instance.Get()) sfx->PlaySound("click");
}

// Gives null when the manager, the panel or its component is absent, so callers have to check the
// result.
UI_TopBar* TopBar() {
  UIManager* ui = UIManager::instance.Get();
  engine::Object* panel = ui ? ui->GetPanel(PANELNAME::PANEL_TOP) : nullptr;
  return panel ? panel->GetComponent<UI_TopBar>() : nullptr;
}

UI_BottomBar* BottomBar() {
  UIManager* ui = UIManager::instance.Get();
  engine::Object* panel = ui ? ui->GetPanel(PANELNAME::PANEL_BOTTOM) : nullptr;
  return panel ? panel->GetComponent<UI_BottomBar>() : nullptr;
}

}  // namespace kalo
