// Stand-in of the particle material table until it is built (game/platform/pending.h).
#include "game/particles/particle_materials.h"
#include "game/platform/pending.h"

// No particle page is held yet: the particle material stays untextured.
QR_PENDING_STAND_IN(ParticleMaterialAt);
Material* ParticleMaterialAt(u32) {
  QR_NOT_BUILT_YET(ParticleMaterialAt);
  return nullptr;
}
