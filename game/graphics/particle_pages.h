// Particle pages (the look of a family of particles: a texture, a material and three variant
// material data blocks the host's particle drawing uses) and the material of an id read from a
// stream only when the material table lacks it. The page bytes come from discs and mods. Game
// fiber only.
#pragma once

#include <stddef.h>

#include "game/graphics/graphics_records.h"

struct Stream;

struct ParticlePage {
  u32 texture_id;
  u32 material_id;
  u32 material;       // MaterialResource, 0 none
  u32 variant1;       // variant material data blocks, 0 none
  u32 variant2;
  u32 material_data;  // the material's own data, 0 none
  u32 variant3;
};
static_assert(offsetof(ParticlePage, variant1) == 12);
static_assert(offsetof(ParticlePage, material_data) == 20);
static_assert(offsetof(ParticlePage, variant3) == 24);
static_assert(sizeof(ParticlePage) == 28);

// The material of `id`: the table's when it holds one (no reference taken, nothing read), else a
// new material with one reference, inserted under `id` and read from the stream (ReadMaterial).
// 0 when the heap refuses the record.
MaterialResource* MaterialFromStream(u32 id, Stream* stream);

// Reads the page's ids and finds (`embedded`: reads) its texture and material, then builds the
// three variants from the material's first shader (types 19 with `alternate`, else 18). The
// material's own first shader and data are rewritten on every read; blocks the page held before
// are not freed. A material without tagged data, shaders or a first shader gives no variants.
void ReadParticlePageData(ParticlePage* page, Stream* stream, bool embedded, bool alternate);
