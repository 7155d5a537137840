// The hull body's own hulls (dynamic_body.h): copies of its owner's collision hulls moved into the
// body's frame, whose origin is the owner's origin plus the centre offset.
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/instances/instance_context.h"
#include "game/physics/body_math.h"
#include "game/physics/dynamic_body.h"
#include "game/platform/ports.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_information.h"

namespace {

// The first word of this header holds the number of hulls in the block; the hulls start right
// after it.
constexpr u32 kArrayHeader = 16;
constexpr u32 kHullBytes = sizeof(CollisionHull);
// A count the allocation size cannot hold is taken as none (the count is the model's data).
constexpr s32 kMostHulls = static_cast<s32>((0x7FFFFFFFu - kArrayHeader) / kHullBytes);

}  // namespace

// The count comes from the block's header, so freeing does not depend on hull_count, which keeps
// its old value here. Clearing the pointer makes a second call do nothing.
void FreeHullBodyHulls(HullBody* body) {
  if (body->hulls != nullptr) {
    u8* block = reinterpret_cast<u8*>(body->hulls) - kArrayHeader;
    const u32 count = *reinterpret_cast<u32*>(block);
    for (u32 i = count; i > 0; --i) HullDestroy(&body->hulls[i - 1], 0);
    MemoryDeallocate_(block);
  }
  body->hulls = nullptr;
}

s32 FUN_0028f590(HullBody* body, CollisionInformation*) {
  FreeHullBodyHulls(body);
  InstanceContext* owner = body->base.owner;
  s32 count = owner != nullptr ? GetHullCount(&owner->collision) : 0;
  if (count < 0 || count > kMostHulls) count = 0;
  body->hull_count = count;
  // A count of 0 still allocates the 16 header bytes, so hulls ends up non-null and FUN_0028fc50
  // does not rebuild on every call.
  const u32 bytes = kArrayHeader + kHullBytes * static_cast<u32>(count);
  auto* block = static_cast<u8*>(QR_ALLOCATE2(bytes, "FUN_0028f590"));
  if (block == nullptr) {
    body->hull_count = 0;
    return 0;
  }
  *reinterpret_cast<u32*>(block) = static_cast<u32>(count);
  auto* hulls = reinterpret_cast<CollisionHull*>(block + kArrayHeader);
  // All hulls are initialised before any copy, so one whose source turns out null below can still
  // be destroyed later.
  for (s32 j = 0; j < count; ++j) InitHull(&hulls[j]);
  body->hulls = hulls;
  for (s32 j = 0; j < body->hull_count; ++j) {
    Matrix4x4 identity, w;
    InitIdentityMatrix(&identity);
    InitIdentityMatrix(&w);
    CollisionHull* source = nullptr;
    GetHullAndMatrix(&owner->collision, &identity, j, &source, &w);
    if (source == nullptr) continue;
    HullCopy(&hulls[j], source);
    // Subtracting the turned offset makes w take a point x to w(x - offset). With w identity and
    // offset (0, 2, 0), a hull point at y = 5 lands at y = 3.
    const Vector4 o = physics::Turned(&w, body->base.centre_offset);
    w.m[12] = w.m[12] - o.x;
    w.m[13] = w.m[13] - o.y;
    w.m[14] = w.m[14] - o.z;
    TransformHull(&hulls[j], &w);
  }
  return 1;
}

// Moves the body's centre without moving its owner. For an unturned body, going from offset (0, 1,
// 0) to (0, 3, 0) raises the position by 2 and the rebuilt hulls sit 2 lower in the body's frame.
s32 FUN_00292d08(HullBody* body, const Vector4* p) {
  RigidBody* rb = &body->base.rigid;
  const Vector4& old = body->base.centre_offset;
  const Vector4 d = physics::Turned(&rb->body_to_world,
                                    Vector4{p->x - old.x, p->y - old.y, p->z - old.z, 1.0f});
  Vector4* position = RigidBodyPosition(rb);
  position->x = position->x + d.x;
  position->y = position->y + d.y;
  position->z = position->z + d.z;
  RebuildWorldToBody(rb);
  // Stored after d is worked out, because old refers to this same field, and before the rebuild,
  // which reads it.
  body->base.centre_offset = *p;
  InstanceContext* owner = body->base.owner;
  return FUN_0028f590(body, owner != nullptr ? &owner->collision : nullptr);
}

QR_RETAIL_PORT(0x0028F590, FUN_0028f590);
QR_RETAIL_PORT(0x00292D08, FUN_00292d08);
