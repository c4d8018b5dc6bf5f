// UIManager: collects the menu panels under "Canvas", opens them by name, keeps the opened ones on a
// stack and steps back. Belongs to the menu scene alone. The stack holds full-screen panels with at most one
// popup on top: a popup opened over a popup takes its place, and a full-screen panel closes the popup first.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "data/car.h"
#include "data/object_names.h"
#include "platform/engine/engine.h"

namespace kalo {

// The panels: their list (KALO_PANELS) is with the other object names, in data/object_names.h.

class UIManager : public engine::Component {
 public:
#define KALO_PANEL_MEMBER(name) name,
  enum class PANELNAME { KALO_PANELS(KALO_PANEL_MEMBER) };
#undef KALO_PANEL_MEMBER
#define KALO_PANEL_ONE(name) +1
  static constexpr int kPanelCount = 0 KALO_PANELS(KALO_PANEL_ONE);
#undef KALO_PANEL_ONE
  /// The member's name text, which is also the panel's object name ("PANEL_MAIN").
  static std::string_view NameOf(PANELNAME panel);
  /// The member whose name text equals name exactly, if any.
  static std::optional<PANELNAME> FromName(std::string_view name);

  static engine::Weak<UIManager> instance;
  std::vector<engine::Weak<engine::Object>> panels;
  engine::Weak<engine::Object> Canvas;
  std::vector<engine::Weak<engine::Object>> panelStack;

  engine::Object* GetPanel(PANELNAME panel) const;
  /// The panel on top of the stack. With nothing (or an unnamed object) on top: PANEL_MAIN, with one error line.
  PANELNAME GetCurrentPanel() const;
  /// Opens a panel. A full-screen one closes any popup first and hides the current panel; a popup stands
  /// over the current full-screen panel in place of any other popup. Opening what is on top already does
  /// nothing.
  void OpenPanel(PANELNAME panel, bool isPopup);
  /// Opens the object as a popup.
  void OpenPanel(engine::Object& panel);
  /// Whether a popup stands on top of the stack.
  bool PopupOpen() const;
  void PushPanel(engine::Object* panel);
  void PopPanel();
  void BackButtonClicked();
  void PlayButtonClickSound();

 protected:
  void OnCreate() override;
  void OnEnable() override;

 private:
  engine::Object* Top() const;
  void Open(engine::Object* panel, bool isPopup);
  void ClosePopup();
  std::vector<engine::Weak<engine::Object>> popups_;  // the stack's entries that were opened as popups
};

using PANELNAME = UIManager::PANELNAME;

class UI_TopBar;
class UI_BottomBar;
/// The bars of the registered panel manager, or null.
UI_TopBar* TopBar();
UI_BottomBar* BottomBar();

}  // namespace kalo
