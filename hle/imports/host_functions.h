// The host functions behind the game module's imports, one per import entry, under the import's
// name in namespace qr. Families whose subsystem is built declare theirs in their own headers; the
// others are placeholders (placeholders.cpp), declared here from the import list. Which is which:
// host_built.h.
#pragma once

#include "game/platform/import_list.h"
#include "game/platform/types.h"
#include "hle/audio/audio_imports.h"  // audio, sound
#include "hle/clock/clock.h"       // time
#include "hle/diag/test_requests.h"  // orve_system_next_test_request
#include "hle/imports/host_built.h"
#include "hle/disc/disc_imports.h"  // disc, files
#include "hle/display/display_imports.h"  // the display page
#include "hle/gfx/culling.h"  // the culling and clipping imports
#include "hle/gfx/decals.h"  // the decal imports
#include "hle/gfx/particle_blocks.h"  // the particle-block imports
#include "hle/gfx/model_parts.h"  // model_loaded, model_released, resources_changed
#include "hle/gfx/screen_models.h"  // the screen-model imports
#include "hle/gfx/skins.h"  // skin_loaded, skin_released, blend_skin_released
#include "hle/gfx/sprites.h"  // sprites, turned sprites, strips, text items and glyph quads
#include "hle/gfx/textures.h"  // texture_loaded, texture_released
#include "hle/gfx/frame_imports.h"  // the frame imports
#include "hle/language/text_imports.h"  // text, the language packs' two texts
#include "hle/load/load_accounting.h"  // orve_system_load_reads_done
#include "hle/math/math_imports.h"  // the other VU0 and maths imports, the particle views
#include "hle/math/vu0_matrices.h"  // the VU0 matrix imports
#include "hle/mods/cutscene_skip.h"  // orve_system_cutscene_skippable
#include "hle/mods/mod_imports.h"  // the mods page imports
#include "hle/mods/tweaks.h"  // the built-in tweaks
#include "hle/movie/movie_imports.h"  // movie
#include "hle/pads/pads_imports.h"  // pads
#include "hle/saves/saves_imports.h"  // saves
#include "hle/stream/stream_imports.h"  // stream
#include "hle/texts/texts.h"  // orve_gfx2_platform_texts

namespace qr {
using namespace qr::scalar;

// Declared here: every host function of a family on placeholders that has no BUILT line (the
// placeholders of placeholders.cpp), and every ADAPTED one (adapters.cpp). See host_built.h.
#define QR_HOST_DECLARE_ONE_0(result, name, ...)
#define QR_HOST_DECLARE_ONE_1(result, name, ...) result name(QR_IMPORT_PARAMS(__VA_ARGS__));
#define QR_HOST_DECLARE0(use, crossing, result, name, ...) \
  QR_IMPORT_CAT(QR_HOST_DECLARE_ONE_, QR_HOST_IS_ADAPTED(name))(result, name, __VA_ARGS__)
#define QR_HOST_DECLARE1(use, crossing, result, name, ...) \
  QR_IMPORT_CAT(QR_HOST_DECLARE_ONE_, QR_HOST_NOT(QR_HOST_IS_BUILT(name)))(result, name, __VA_ARGS__)
#define QR_HOST_DECLARE_FAMILY(family, list) QR_HOST_FAMILY_ROWS(family, list, QR_HOST_DECLARE)
QR_IMPORT_FAMILIES(QR_HOST_DECLARE_FAMILY)

// How many placeholder host functions have been called (each prints its line once).
uint64_t PlaceholderCalls();

}  // namespace qr
