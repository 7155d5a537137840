// The particle material table of the particle code (28-byte entries, one per particle page): the
// drawable material an entry holds. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct Material;

// The material of entry `index`, null when the table has none there.
Material* ParticleMaterialAt(u32 index);
