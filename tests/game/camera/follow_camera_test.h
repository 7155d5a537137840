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
#include "game/instances/props_holder.h"
#include "game/objects/object_instance_context.h"
#include "game/vehicles/vehicle_base.h"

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

// A character as the follow camera reads it: an agent record (its class table at +64 answers the
// walking velocity at +88) of the given kind, and a ride (class table at +212: +64 the state, +72
// its velocity) that it holds while `riding`.
struct KitCharacter {
  u8* agent;
  u8* ride;
};
inline Vector4 g_walk_velocity;
inline Vector4 g_ride_velocity;
inline s32 g_ride_state;
inline s32 KitWalkVelocity(u8*, Vector4* out) {
  *out = g_walk_velocity;
  return 1;
}
inline s32 KitRideVelocity(u8*, Vector4* out) {
  *out = g_ride_velocity;
  return 1;
}
inline s32 KitRideState(u8*) { return g_ride_state; }

inline KitCharacter NewCharacter(s32 kind) {
  KitCharacter c{qt::NewBlock(800), qt::NewBlock(240)};
  g_walk_velocity = g_ride_velocity = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  g_ride_state = 0;
  qt::FieldAt<u32>(c.agent, 64) = qt::ClassTable::New(12).Entry(agent_op::kGetPoint, &KitWalkVelocity).address();
  qt::FieldAt<u32>(c.ride, 212) = qt::ClassTable::New(12)
                                      .Entry(ride_slot::kGetRideKind, &KitRideState)
                                      .Entry(ride_slot::kGetVelocity, &KitRideVelocity)
                                      .address();
  InstancePropsHolderBase* holder = NewInstanceHolder(0, nullptr);
  StoreInstanceIntInHolder(holder, 0, kind);
  qt::FieldAt<u32>(c.agent, 12) = GuestAddress(holder);
  qt::FieldAt<u32>(c.agent, 16) = GuestAddress(qt::NewBlock(32));
  return c;
}
inline void Ride(const KitCharacter& c, bool riding, s32 state = 0) {
  qt::FieldAt<u32>(c.agent, 184) = riding ? GuestAddress(c.ride) : 0;
  g_ride_state = state;
}

}  // namespace follow_test
