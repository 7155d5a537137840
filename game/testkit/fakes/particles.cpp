// Recording fake of the particle material table.
#include "game/particles/particle_materials.h"
#include "game/testkit/qtest.h"

// The material address the test answers (none unless set).
Material* ParticleMaterialAt(u32 index) {
  return GuestPointer<Material>(static_cast<u32>(qt::NeighbourCall("ParticleMaterialAt", 0, index)));
}
