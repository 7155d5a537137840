// The light record a model draw is given (Platform::Graphics::DrawRigidModel and the skin draws):
// three guest pointers into the caller's light set, handed to the host by address.
#pragma once

#include "game/platform/module.h"

namespace Platform::Graphics {
struct ModelLights {
  u32 first;
  u32 second;
  u32 third;
};
static_assert(sizeof(ModelLights) == 12);
}  // namespace Platform::Graphics
