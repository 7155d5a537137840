// A chunk's particle library (the RM2 particle sub-section) and the default library of a level
// whose default set does not come from its file (the particles subsystem's services). The bytes
// come from discs and mods. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct BinaryReader;
struct RM2_Item;

// Reads the RM2's particle section: for the default resource set (flag bit 0) the three pages,
// the start-up systems, the decal page and the decal data; for a chunk its systems and placed
// emitters. The stream becomes the particle reader.
void ReadParticleData(RM2_Item* item, BinaryReader* reader);
// Loads the start-up pages "startup\<prefix>0.ptc" to "...2.ptc" (`prefix` the guest address of a C
// text, 0 for the empty text), starts the level's particle runtime with 128 blocks and loads the
// decal page "Startup\decal.ptc".
void LoadParticles_(u32 library);
