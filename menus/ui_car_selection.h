// UI_CarSelection: browse the catalog's cars in the showroom with their rating bars, buy a locked one;
// every owned car shown becomes the player's current car.
#pragma once

#include "menus/gi_garage.h"
#include "platform/engine/engine.h"

namespace kalo {

class UI_CarSelection : public engine::Component {
 public:
  int currentCar = 0;
  engine::Weak<engine::Image> imageBrakes;
  engine::Weak<engine::Image> imageTopSpeed;
  engine::Weak<engine::Image> imageHandling;
  engine::Weak<engine::Image> imageNitro;
  engine::Weak<engine::Image> imageLocked;
  engine::Weak<engine::Label> textNameOfCar;
  engine::Weak<GI_Garage> GIGarage;

  void UpdateCarDetails();
  void NextCar();
  void PreviousCar();
  void ShowCurrentCar();
  void Button_Buy_Clicked();

  /// A rating's bar fill: rating / 20.
  static float RatingFill(float rating) { return rating / 20.0f; }
  /// The browsing position after one step of delta (+1 or -1) in a ring of count cars.
  static int Step(int position, int delta, int count);

 protected:
  void OnEnable() override;
  /// The buy button belongs to this panel: it leaves with the car it would buy.
  void OnDisable() override;
};

/// Upper-case ASCII letters of a name (the car names are plain ASCII).
std::string UpperCase(std::string text);

}  // namespace kalo
