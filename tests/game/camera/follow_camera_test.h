// The follow camera's test fixture: a positioner as the rig makes it (7 degrees, 8.5 units), a
// target at the origin, and a camera instance standing in a chunk whose scenery the test builds
// (walls across z through the kit world's static collision).
#pragma once

#include "game/camera/camera_target.h"
#include "game/camera/camera_tuning.h"
#include "game/camera/follow_positioner.h"
#include "game/guest_map.h"
#include "game/testkit/builders.h"
#include "game/testkit/world/world_kit.h"

namespace follow_test {

// Surface flags that both the occlusion ray (128) and the scenery casts (32) take.
inline constexpr u32 kSolid = 0xA0;

inline void SetClock() {
  qr::guest::TimeToTicks() = gm::Bits(0x38E90453u);  // 1 / 9,000 s a tick
  qr::guest::TicksToTime() = 9000.0f;
  qr::guest::CameraViewWord() = 8192;
  InitCameraTuningAngles(1, 0xFFFF);
}

inline FollowCameraTarget* NewTarget() {
  auto* t = qt::NewRecord<FollowCameraTarget>();
  t->orientation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  t->look_at = t->frame_point = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  return t;
}

struct Rig {
  FollowCameraPositioner* p;
  FollowCameraTarget* target;
  InstanceContext* camera;
  ChunkData* chunk;
};

// The positioner bound to a camera instance in an empty chunk and to a target at the origin; the
// class table's after-placement call is the product's.
inline Rig NewRig(f32 distance = 8.5f) {
  SetClock();
  Rig r{};
  r.chunk = qt::NewRecord<ChunkData>();
  r.camera = qt::NewRecord<InstanceContext>();
  r.camera->chunk = r.chunk;
  r.target = NewTarget();
  const s32 seven_degrees = 1274;
  r.p = ConstructFollowCameraPositioner(qt::NewRecord<FollowCameraPositioner>(), &seven_degrees, distance);
  r.p->camera = r.camera;
  r.p->target = r.target;
  return r;
}

// A wall across z = `z` (x and y within 1,000).
// (The ray from the pivot side meets its face at z.)
inline void WallAt(ChunkData* chunk, f32 z) {
  qt::AddWorldBox(chunk, Vector4{-1000, -1000, z - 0.01f, 1}, Vector4{1000, 1000, z, 1}, kSolid);
}

}  // namespace follow_test
