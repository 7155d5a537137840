// The import benchmark's workload, run inside a game module and built natively: every call of its
// export makes a frame's calls of 128 objects to the imports the game crosses most per frame, over
// records on the game heap: the chunk's culling planes, then for each object its model matrix
// loaded for culling, its box tested and the outcome read, two VU0 matrix products and a point
// transform, and a poll of a stream channel. Native code makes the same calls straight to the host
// functions (module_native_bench).
#include "game/core/heap.h"
#include "game/platform/imports.h"
#include "game/platform/math_imports.h"
#include "game/platform/module.h"

namespace {

constexpr u32 kObjects = 128;

struct ObjectRecords {
  f32 model[16];
  f32 world[16];
  f32 scratch[16];
  f32 box[8];     // the corners: lowest, highest
  f32 point[4];
  f32 moved[4];
  u32 outcome[4];  // the cull result (u64 outcome, u32 squared distance), then the polls' sum
};

struct ViewRecords {
  f32 clip[16];
  f32 screen[16];
  f32 eye[4];
  f32 chunk[16];
};

ObjectRecords* g_objects;
ViewRecords* g_view;

void Identity(f32* m) {
  for (u32 e = 0; e < 16; ++e) m[e] = (e % 5 == 0) ? 1.0f : 0.0f;
}

void SetUp() {
  g_view = static_cast<ViewRecords*>(MemoryAllocate(sizeof(ViewRecords)));
  g_objects = static_cast<ObjectRecords*>(MemoryAllocate(sizeof(ObjectRecords) * kObjects));
  Identity(g_view->clip);
  Identity(g_view->screen);
  Identity(g_view->chunk);
  g_view->screen[0] = 0.5f, g_view->screen[5] = 0.75f, g_view->screen[14] = 4.0f;
  g_view->eye[0] = 1.0f, g_view->eye[1] = 2.0f, g_view->eye[2] = -8.0f, g_view->eye[3] = 1.0f;
  for (u32 i = 0; i < kObjects; ++i) {
    ObjectRecords& o = g_objects[i];
    Identity(o.model);
    o.model[12] = static_cast<f32>(i % 16) * 4.0f;
    o.model[13] = 2.0f;
    o.model[14] = static_cast<f32>(i / 16) * 4.0f + 10.0f;
    for (u32 c = 0; c < 3; ++c) o.box[c] = -1.0f, o.box[4 + c] = 1.0f;
    o.box[3] = o.box[7] = 1.0f;
    o.point[0] = 0.5f, o.point[1] = 0.25f, o.point[2] = -0.5f, o.point[3] = 1.0f;
  }
  orve_graphics_load_culling_view(GuestAddress(g_view->clip), GuestAddress(g_view->screen),
                                  GuestAddress(g_view->eye));
}

}  // namespace

QR_EXPORT("imports") void ImportsWorkload() {
  if (g_objects == nullptr) SetUp();
  orve_graphics_load_chunk_planes(GuestAddress(g_view->chunk));
  for (u32 i = 0; i < kObjects; ++i) {
    ObjectRecords& o = g_objects[i];
    orve_graphics_cull_load_model(GuestAddress(o.model));
    orve_graphics_cull_test_box(GuestAddress(o.box));
    orve_graphics_cull_result(GuestAddress(o.outcome));
    orve_vu0_multiply_matrices(GuestAddress(o.model), GuestAddress(g_view->chunk),
                               GuestAddress(o.world));
    orve_vu0_multiply_matrices(GuestAddress(o.world), GuestAddress(g_view->screen),
                               GuestAddress(o.scratch));
    orve_vu0_transform_point(GuestAddress(o.scratch), GuestAddress(o.point), GuestAddress(o.moved));
    o.outcome[3] += orve_stream_is_reading(i % 4);
  }
}
