// UIManager: collects the menu panels under "Canvas", opens them by name, keeps the opened ones on a
// stack and steps back. Belongs to the menu scene alone. The stack holds full-screen panels with at most one
// popup on top: a popup opened over a popup takes its place, and a full-screen panel closes the popup first.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "data/car.h"
#include "platform/engine/engine.h"

namespace kalo {

class UIManager : public engine::Component {
 public:
  enum class PANELNAME {
    PANEL_MAIN = 0,
    PANEL_CARSELECTION = 1,
    PANEL_LEVELSELECTION = 2,
    PANEL_AVATARSELECTION = 3,
    PANEL_SHOP = 4,
    PANEL_INGAME = 5,
    PANEL_GAMEEND = 6,
    PANEL_BOTTOM = 7,
    PANEL_TOP = 8,
  };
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
