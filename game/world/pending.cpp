// Stand-ins of the world's services until the world is built (game/platform/pending.h): each does
// its caller's safe fallback and says once that it is not built yet.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/core/virtual_call.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/platform/pending.h"
#include "game/world/chunk_link.h"
#include "game/world/chunk_world.h"
#include "game/world/placement_query.h"
#include "game/world/query_volume.h"
#include "game/world/collision_information.h"
#include "game/world/collision_surface.h"
#include "game/world/collision_data.h"
#include "game/loading/chunk_data.h"
#include "game/world/sound_zones.h"

// ---- link views, hulls read from chunk files, the SM2 side of chunk loading ----

#include "game/loading/binary_reader.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_links.h"
#include "game/loading/chunk_loader.h"
#include "game/world/chunk_list.h"
#include "game/world/chunk_sm2.h"
#include "game/instances/instance_context.h"


// ---- the world's side of the chunk files ----

#include "game/loading/chunk_files.h"
#include "game/world/chunk_scenery.h"


QR_PENDING_STAND_IN(SetHullSurface);
void SetHullSurface(CollisionInformation*, u32, u32) { QR_NOT_BUILT_YET(SetHullSurface); }

#include "game/world/chunk_wind.h"
// No wind moves.
QR_PENDING_STAND_IN(UpdateChunkWind);
void UpdateChunkWind(u32, u32) { QR_NOT_BUILT_YET(UpdateChunkWind); }
// Nothing makes a wind yet, so there is none to destroy.
QR_PENDING_STAND_IN(DestroyChunkWind);
void DestroyChunkWind(u32, u32) { QR_NOT_BUILT_YET(DestroyChunkWind); }
