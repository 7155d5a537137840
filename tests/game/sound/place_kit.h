// Fixtures of the positional sound tests: chunks drawn in a frame, placed instances, the listener
// and the renderer's camera, all in module memory and set up as the world and the renderer leave
// them.
#pragma once

#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/sound/positional_sounds.h"

namespace place_kit {

inline constexpr u32 kFrame = 100;  // the rendered-frame count the fixtures draw in
inline constexpr int kChunks = 16;
inline constexpr int kObjects = 24;

struct World {
  ChunkData chunks[kChunks];
  ObjectPlace places[kObjects];
  InstanceContext objects[kObjects];
  InstanceContext* camera;
  RenderView view;
  Renderer renderer;
  int used_objects;
};

inline World& TheWorld() {
  static World w;
  return w;
}

// Chunk i with an identity matrix moved by (x, 0, 0), drawn `frames_ago` frames before kFrame.
inline ChunkData* Chunk(int i, f32 x = 0.0f, u32 frames_ago = 0) {
  ChunkData* c = &TheWorld().chunks[i];
  InitIdentityMatrix(&c->matrix);
  c->matrix.m[12] = x;
  c->particle_view = -1;
  c->drawing_stamp = kFrame - frames_ago;
  return c;
}

// A new instance standing at (x, y, z) of `chunk`, its position and matrix in step.
inline InstanceContext* Object(ChunkData* chunk, f32 x, f32 y, f32 z) {
  World& w = TheWorld();
  const int n = w.used_objects++;
  ObjectPlace* p = &w.places[n];
  *p = ObjectPlace{};
  InitIdentityMatrix(&p->matrix);
  p->matrix.m[12] = x;
  p->matrix.m[13] = y;
  p->matrix.m[14] = z;
  p->position = Vector4{x, y, z, 1.0f};
  InstanceContext* o = &w.objects[n];
  *o = InstanceContext{};
  o->place = p;
  o->chunk = chunk;
  return o;
}

// The instance moved to (x, y, z), its translation the newer form.
inline void Move(InstanceContext* o, f32 x, f32 y, f32 z) {
  o->place->matrix.m[12] = x;
  o->place->matrix.m[13] = y;
  o->place->matrix.m[14] = z;
  o->place->flags |= kPlaceTranslationNewer;
}

// A fresh world in frame kFrame: chunk 0 is the camera's and the listener's, the listener at the
// origin looking along +z, output `mode`.
inline InstanceContext* Fresh(s32 mode) {
  World& w = TheWorld();
  w.used_objects = 0;
  for (int i = 0; i < kChunks; ++i) Chunk(i);
  qr::guest::FrameCounter() = kFrame;
  qr::guest::SoundOutputMode() = mode;
  qr::guest::SoundRange() = 60.0f;
  InstanceContext* listener = Object(&w.chunks[0], 0.0f, 0.0f, 0.0f);
  qr::guest::SoundListener() = GuestAddress(AddReference(listener));
  w.camera = Object(&w.chunks[0], 0.0f, 0.0f, 0.0f);
  w.view = RenderView{};
  w.view.camera = &w.camera;
  w.renderer = Renderer{};
  w.renderer.view = &w.view;
  qr::guest::MainRenderer() = GuestAddress(&w.renderer);
  return listener;
}

}  // namespace place_kit
