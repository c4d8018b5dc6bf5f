#include "data/car.h"

namespace kalo {

Car::Car(int32_t id, std::string carName, int32_t carPrice, float topSpeed, float nitro, float handling, float brakes)
    : id(id),
      carName(std::move(carName)),
      carPrice(carPrice),
      topSpeed(topSpeed),
      nitro(nitro),
      handling(handling),
      brakes(brakes) {}

}  // namespace kalo
