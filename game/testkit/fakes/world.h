// The kit's active camera for module tests (game/testkit/fakes/world.cpp): the camera instance and
// the renderer's clip matrix a camera view tests points with. The world's static collision and
// placed instances are the real ones (game/testkit/world/world_kit.h). Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct InstanceContext;

namespace qt {

// A renderer and render view of the kit's own whose camera word holds `camera` (null: none), with
// the clip matrix a camera view tests points with.
void SetWorldCamera(InstanceContext* camera, const Matrix4x4& clip);

}  // namespace qt
