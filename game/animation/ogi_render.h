// Drawing an instance's OGI model posed by its animator (the animation code's service). Game
// fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

// Poses and draws the OGI (joint matrices, rigid models, skins, blend skins) at the matrix with the
// animator's two records (animator +32 and +48) and the light set; flags is the draw-list part
// (1 wholly in view, 2 crossing). Also known as `DrawOgi`.
void SetupOGIRender(u32 ogi, const Matrix4x4* matrix, u32 animator_a, u32 animator_b, u32 light_set,
                    u32 flags);
