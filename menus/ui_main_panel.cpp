#include "menus/ui_main_panel.h"

namespace kalo {

void UI_MainPanel::OnEnable() {
  GI_Garage* garage = GIGarage.Get();
  if (!garage) return;
  if (auto* cam = garage->cameraMoving3D.Get()) cam->SetActive(true);
  if (auto* cam = garage->cameraStill3D.Get()) cam->SetActive(false);
  // Before the showroom is built nothing is found and nothing moves.
  garage->SetActiveTrue(garage->ShowCurrentCar());
}

}  // namespace kalo
