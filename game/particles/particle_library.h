// A chunk's particle and decal library (the RM2 particle sub-section) and the default library of a
// level whose default set does not come from its file (the particles subsystem's services). Game
// fiber only.
#pragma once

#include "game/platform/module.h"

struct BinaryReader;
struct RM2_Item;

// Reads the library of the RM2's chunk from the sub-section's bytes.
void ReadParticleData(RM2_Item* item, BinaryReader* reader);
// Loads the default particle library.
void LoadParticles_(u32 library);
