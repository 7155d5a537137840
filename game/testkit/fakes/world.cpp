// The kit's camera view (game/testkit/fakes/world.h), which the world's camera question reads.
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/instances/chunk_node_lists.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/testkit/qtest.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/world/chunk_world.h"
#include "game/world/placement_query.h"
#include "game/world/query_volume.h"
#include "game/world/collision_information.h"
#include "game/world/collision_surface.h"
#include "game/world/sound_zones.h"
#include "game/guest_map.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/testkit/fakes/world.h"
#include "game/world/chunk_view.h"

// ---- the kit's camera (fakes/world.h) ----

void qt::SetWorldCamera(InstanceContext* camera, const Matrix4x4& clip) {
  auto* view = static_cast<RenderView*>(MemoryAllocate(sizeof(RenderView)));
  auto* renderer = static_cast<Renderer*>(MemoryAllocate(sizeof(Renderer)));
  auto* holder = static_cast<InstanceContext**>(MemoryAllocate(sizeof(u32)));
  memset(view, 0, sizeof(RenderView));
  memset(renderer, 0, sizeof(Renderer));
  *holder = camera;
  view->world_to_clip = clip;
  view->camera = holder;
  renderer->view = view;
  qr::guest::MainRenderer() = GuestAddress(renderer);
}

// ---- the SM2 decision object and chunk parts ----

#include "game/loading/binary_reader.h"
#include "game/loading/chunk_loader.h"
#include "game/world/chunk_sm2.h"



// ---- the world's side of the chunk files ----
//
// The chunk's graphics-set holder is made on first use at its +484. The SM2 item's end clears the
// loading byte.

#include "game/loading/binary_reader.h"
#include "game/loading/chunk_files.h"
#include "game/world/chunk_scenery.h"
#include "game/testkit/instances/instances_kit.h"





