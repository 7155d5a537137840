// The rides SetPlayerVehicle makes, by type.
#include "game/core/checked_alloc.h"
#include "game/libc/string.h"
#include "game/vehicles/hoverboard.h"
#include "game/vehicles/sliding_ride.h"
#include "game/vehicles/tumblefray.h"
#include "game/vehicles/vehicle_base.h"
#include "game/vehicles/wall_cling.h"
#include "game/vehicles/wrestle.h"

namespace {

// The record is cleared before its constructor runs, so fields the constructor leaves alone start
// at zero. When the allocation answers null, the clearing is skipped and null is passed on.
template <typename T>
T* NewRideRecord() {
  void* block = QR_ALLOCATE(sizeof(T), "SetPlayerVehicle");
  if (block != nullptr) memset(block, 0, sizeof(T));
  return static_cast<T*>(block);
}

}  // namespace

// Null means either an unknown type or a failed allocation; the caller can't tell which. Each case
// tests the block before constructing in it, and answers the address of the record's base part.
VehicleBase* NewRideOfType(u32 type, u32 rider, u32 second, u32 flag) {
  switch (type) {
    case kRideFightingBall:
      if (auto* ride = NewRideRecord<TumblefrayVehicle>())
        return &ConstructTumblefrayVehicle(ride, rider, second)->base;
      return nullptr;
    case kRideSliding:
      if (auto* ride = NewRideRecord<ScuffglideVehicle>())
        return &ConstructScuffglideVehicle(ride, rider, second)->base;
      return nullptr;
    case kRideHoverboard:
      // The one type that uses `flag`: it becomes the board's mode.
      if (auto* ride = NewRideRecord<HoverboardVehicle>()) {
        return &ConstructHoverboardVehicle(ride, rider, second, flag)->base;
      }
      return nullptr;
    case kRideWrestling:
      if (auto* ride = NewRideRecord<WrestleVehicle>())
        return &ConstructWrestleVehicle(ride, rider, second)->base;
      return nullptr;
    case kRideWallCling:
      // The wall cling is made from the rider alone; `second` and `flag` are ignored.
      if (auto* ride = NewRideRecord<WallClingVehicle>())
        return &ConstructWallClingVehicle(ride, rider)->base;
      return nullptr;
    default:
      return nullptr;
  }
}
