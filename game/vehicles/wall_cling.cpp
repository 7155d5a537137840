// The wall-cling ride.
#include "game/vehicles/wall_cling.h"

#include "game/character/character_agent.h"
#include "game/core/class_table.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/physics/contact_gathering.h"
#include "game/physics/contact_queries.h"
#include "game/physics/contact_set.h"
#include "game/sound/character_input.h"
#include "game/world/chunk_link.h"
#include "game/platform/ports.h"

namespace {

// Moves a character who clings to a wall, without a physics body: the ride keeps its own frame and
// velocity and a box hull to test against the world. Each step integrates the velocity, pushes the
// frame out of contacts, turns it towards the wall direction and then copies it to the rider's
// placement. The step ends either by leaving the ride or by sending the cling event. Row 0 of the
// frame is the sideways axis, row 2 the axis probed for the wall, and row 3 the position.
constexpr f32 kFallCap = 4.5f;
constexpr f32 kSideSpeed = 6.0f;
constexpr f32 kSidePull = 25.0f;
constexpr f32 kReach = 0.5f;
constexpr f32 kCreep = 0.02f;
constexpr f32 kFloorCosine = 0.707f;
constexpr u32 kNearbyKinds = 0x5B010;
constexpr u32 kClingEvent = 34;
constexpr f32 kParallel = 5e-5f;
// The box is 0.58 wide and deep and 1.8 tall, with its bottom at the frame's position rather than
// its centre there.
const Vector4 kBoxMin{-0.29f, 0.0f, -0.29f, 1.0f};
const Vector4 kBoxMax{0.29f, 1.8f, 0.29f, 1.0f};

Vector4& Position(Matrix4x4* m) { return *reinterpret_cast<Vector4*>(&m->m[12]); }
Vector4& Row(Matrix4x4* m, u32 r) { return *reinterpret_cast<Vector4*>(&m->m[4 * r]); }
f32 Clamp(f32 v, f32 lo, f32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Scales x, y and z only; w stays as it was.
void Normalise3(Vector4* v) {
  const f32 k = RSQRT_n32(v, 2.5e-9f);
  v->x *= k, v->y *= k, v->z *= k;
}

}  // namespace

// The table and the rider go in first because the reset reads both. InitHull also has to precede
// it, since the reset starts by destroying the hull.
WallClingVehicle* ConstructWallClingVehicle(WallClingVehicle* ride, u32 rider) {
  ride->base.table = qr::guest::kWallClingVehicleMethods;
  ride->base.partner = 0;
  ride->base.rider = rider;
  ride->base.ride_flags = kMainRide;
  InitHull(&ride->slide_hull);
  WallClingVehicleReset(ride);
  return ride;
}

void WallClingVehicleReset(WallClingVehicle* ride) {
  ObjectPlace* place = RideAgentInstance(ride->base.rider)->place;
  RotateAndTranslate(place);
  ride->slide_frame = place->matrix;
  ride->slide_velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  // A reset after the first builds the box again: the old block is freed first, not lost.
  HullDestroy(&ride->slide_hull, 2);
  InitHull(&ride->slide_hull);
  BuildBoxHull(&ride->slide_hull, &kBoxMin, &kBoxMax);
  // Last, because it calls ComputeRiderPlacement, which copies slide_frame into the three
  // matrices. WantsBody answers 0, so the rider's old body is removed and none replaces it.
  ResetBase(&ride->base);
}

s32 WallClingVehicleComputeRiderPlacement(WallClingVehicle* ride) {
  ride->base.exit_matrix = ride->slide_frame;
  ride->base.rider_matrix = ride->slide_frame;
  ride->base.partner_matrix = ride->slide_frame;
  return 1;
}

// The hull goes first, as the base call may free the record that holds it.
void DestroyWallClingVehicle(WallClingVehicle* ride, u32 flags) {
  HullDestroy(&ride->slide_hull, 2);
  DestroyVehicleBase(&ride->base, flags);
}

// Changes slide_velocity directly, there being no body to push. Upward speed has no cap: 9 up with
// no other pull fades to 0 in about two seconds at 4.5 per second.
void WallClingVehiclePush(WallClingVehicle* ride, const Vector4* v, u32 turned) {
  Vector4 push = *v;
  TurnByRider(&ride->base, turned, &push);
  ride->slide_velocity.x += push.x;
  ride->slide_velocity.y += push.y;
  ride->slide_velocity.z += push.z;
}

s32 WallClingVehicleChangeChunk(WallClingVehicle* ride, ChunkData*, const LinkView* event) {
  if ((event->flags & kLinkViewPassesAttached) != 0) {
    // Frame and velocity go through the same link transform, so the slide carries on in the new
    // chunk's terms.
    MultiplyMatByMat(&ride->slide_frame, &event->transform);
    TransformVector_(&event->transform, &ride->slide_velocity, &ride->slide_velocity);
    return 1;
  }
  // Without the flag the ride goes back to the rider's last valid position and stops; the frame's
  // orientation is kept.
  Position(&ride->slide_frame) = RideAgentInstance(ride->base.rider)->last_valid_position;
  ride->slide_velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  return 0;
}

void WallClingVehicleIntegrate(WallClingVehicle* ride, f32 dt) {
  Vector4& p = Position(&ride->slide_frame);
  Vector4& v = ride->slide_velocity;
  const Vector4& r = Row(&ride->slide_frame, 0);
  const f32 mx = CharacterInputOf(ride->base.rider)->move_x;
  const f32 mz = CharacterInputOf(ride->base.rider)->move_z;
  p.x += v.x * dt;
  p.z += v.z * dt;
  // The one constant is both the fall acceleration and the top fall speed. At v.y -4.48 and dt
  // 0.02 the sum is -4.57, which is held at -4.5. Height then uses this new speed, while x and z
  // above moved with the old one.
  const f32 fall = v.y - kFallCap * dt;
  v.y = fall < -kFallCap ? -kFallCap : fall;
  p.y += v.y * dt;
  // Steers the speed along row 0 towards 6 times the stick's share on that axis, with the
  // difference held to 3 either way. From rest with full stick along a unit row 0, 6 becomes 3,
  // and dt 0.02 adds 3 * 0.02 * 25 = 1.5. The gain moves the position from the next step on.
  const f32 w = Clamp(kSideSpeed * (mx * r.x + mz * r.z) - gm::Dot3(v, r), -3.0f, 3.0f);
  v.z += r.z * w * dt * kSidePull;
  v.y += r.y * w * dt * kSidePull;
  v.x += r.x * w * dt * kSidePull;
}

s32 WallClingVehicleCollide(WallClingVehicle* ride, f32 dt) {
  InstanceContext* rider = RideAgentInstance(ride->base.rider);
  Vector4& p = Position(&ride->slide_frame);
  const Vector4& v = ride->slide_velocity;
  ContactSet* set = BeginContacts();
  // The reach grows with speed: 4.5 at dt 0.02 gives 0.09 + 0.5 = 0.59.
  Vector4 grow{0.0f, 0.0f, gm::Sqrt(gm::Dot3(v, v)) * dt + kReach, 1.0f};
  GatherTriangleContacts(set, rider->chunk, &p, &grow, &ride->slide_hull);
  const u32 kinds = kNearbyKinds;
  const u32 excluded = GuestAddress(rider);
  GatherInstanceContacts(set, rider->chunk, &p, &grow, &kinds, &excluded, 1, &ride->slide_hull);
  Vector4 push{};
  FUN_00285220(set, &p, &push, 1, 1, 1, nullptr);
  p.x += push.x, p.y += push.y, p.z += push.z;
  s32 landed = 0;
  const f32 length = gm::Sqrt(gm::Dot3(push, push));
  const Vector4& f = Row(&ride->slide_frame, 2);
  // The length test comes first and keeps the division away from zero. A push of (0, 0.1, 0.05)
  // has an upward share of about 0.89 and counts as a floor; (0.1, 0.02, 0) gives about 0.2 and
  // does not.
  if (length > 0.001f && push.y / length > kFloorCosine) {
    landed = 1;
  } else {
    const Vector4 ahead{p.x + kReach * f.x, p.y + kReach * f.y, p.z + kReach * f.z, 1.0f};
    // A 0 answer half a unit ahead along row 2 also sets `landed`, so the result means that the
    // cling is over, not only that a floor was met.
    if (FUN_00284560_n32(set, &ahead, kVolumeSphere, 0.0f) == 0) {
      landed = 1;
    } else {
      // Closes in on the wall by 0.02 a step, and only if the query at the new point answers 0. It
      // copies p.w because the whole position row is overwritten. Both queries read the set, so
      // they must come before EndContacts.
      const Vector4 creep{p.x + kCreep * f.x, p.y + kCreep * f.y, p.z + kCreep * f.z, p.w};
      if (FUN_00284560_n32(set, &creep, kVolumeSphere, 0.0f) == 0) p = creep;
    }
  }
  EndContacts();
  return landed;
}

void WallClingVehicleFaceWall(WallClingVehicle* ride) {
  Vector4 f = Row(&ride->slide_frame, 2);
  Normalise3(&f);
  const Vector4& wall = ride->wall_direction;
  Vector4 a{f.y * wall.z - f.z * wall.y, f.z * wall.x - f.x * wall.z, f.x * wall.y - f.y * wall.x,
            0.0f};
  // The squared cross product is near zero when the two directions agree, and also when they are
  // opposite; either way there is no usable axis and the frame stays. For unit vectors the limit
  // is about 0.4 degrees.
  if (!(gm::Dot3(a, a) > kParallel)) return;
  Normalise3(&a);
  s32 angle = 0;
  FUN_0018bec8_n32(&angle, gm::Dot3(wall, f));
  Matrix4x4 turn;
  FUN_0018d638(&turn, &a, &angle, 1);
  // The multiplication turns the position row as well, which would swing the ride about the world
  // origin, so the position is saved and put back.
  const Vector4 position = Position(&ride->slide_frame);
  MultiplyMatByMat(&ride->slide_frame, &turn);
  Position(&ride->slide_frame) = position;
}

void WallClingVehicleStep(WallClingVehicle* ride, f32 dt) {
  WallClingVehicleIntegrate(ride, dt);
  const s32 landed = WallClingVehicleCollide(ride, dt);
  WallClingVehicleFaceWall(ride);
  InstanceContext* rider = RideAgentInstance(ride->base.rider);
  // Must follow FaceWall, so that the rider gets the corrected and turned frame of this step, even
  // on the step that ends the ride.
  WallClingVehicleComputeRiderPlacement(ride);
  if (SetPlaceMatrix(rider->place, &ride->base.rider_matrix) != 0) CreateContextRef(rider);
  const u32 agent = ride->base.rider;
  if (landed != 0) {
    CharacterAgent_LeaveVehicle(agent, 0);  // ends the ride: nothing of it is touched afterwards
    return;
  }
  ExecuteEvent(GuestPointer<ObjectInstanceContextBase>(agent), kClingEvent, rider, 0, 0);
}

u32 WallClingVehicleGetRideKind(WallClingVehicle*) { return kRideWallCling; }

// Answers from slide_velocity, because the base version would find no body and answer 0.
s32 WallClingVehicleGetVelocity(WallClingVehicle* ride, Vector4* out) {
  *out = ride->slide_velocity;
  return 1;
}

// A fixed cube two units wide, independent of the hull and the frame.
void WallClingVehicleGetBounds(WallClingVehicle*, Vector4* min, Vector4* max) {
  *min = Vector4{-1.0f, -1.0f, -1.0f, 1.0f};
  *max = Vector4{1.0f, 1.0f, 1.0f, 1.0f};
}

s32 WallClingVehicleWantsBody(WallClingVehicle*) { return 0; }

namespace {
// Fills all 17 operations; seven of them are the base versions, among them the empty blast, start
// velocity and draw.
const ClassTableSlot kWallClingVehicleSlots[] = {
    QR_SLOT_METHOD(ride_slot::kReset, 0, &WallClingVehicleReset),
    QR_SLOT_METHOD(ride_slot::kComputeRiderPlacement, 0, &WallClingVehicleComputeRiderPlacement),
    QR_SLOT_METHOD(ride_slot::kDestroy, 0, &DestroyWallClingVehicle),
    QR_SLOT_METHOD(ride_slot::kPush, 0, &WallClingVehiclePush),
    QR_SLOT_METHOD(ride_slot::kApplyBlast, 0, &VehicleBaseApplyBlast),
    QR_SLOT_METHOD(ride_slot::kChangeChunk, 0, &WallClingVehicleChangeChunk),
    QR_SLOT_METHOD(ride_slot::kStep, 0, &WallClingVehicleStep),
    QR_SLOT_METHOD(ride_slot::kGetRideKind, 0, &WallClingVehicleGetRideKind),
    QR_SLOT_METHOD(ride_slot::kGetVelocity, 0, &WallClingVehicleGetVelocity),
    QR_SLOT_METHOD(ride_slot::kKeepsGun, 0, &VehicleBaseKeepsGun),
    QR_SLOT_METHOD(ride_slot::kGetBounds, 0, &WallClingVehicleGetBounds),
    QR_SLOT_METHOD(ride_slot::kSetStartVelocity, 0, &VehicleBaseSetStartVelocity),
    QR_SLOT_METHOD(ride_slot::kDraw, 0, &VehicleBaseDraw),
    QR_SLOT_METHOD(ride_slot::kAllowsCameraLook, 0, &VehicleBaseAllowsCameraLook),
    QR_SLOT_METHOD(ride_slot::kWantsBody, 0, &WallClingVehicleWantsBody),
    QR_SLOT_METHOD(ride_slot::kGetFocusPoint, 0, &VehicleBaseGetFocusPoint),
    QR_SLOT_METHOD(ride_slot::kDropPartner, 0, &VehicleBaseDropPartner),
};
}  // namespace
QR_CLASS_TABLE(WallClingVehicle, qr::guest::kWallClingVehicleMethods, kWallClingVehicleSlots);

QR_RETAIL_PORT(0x001606F8, ConstructWallClingVehicle);
QR_RETAIL_PORT(0x001606D0, WallClingVehicleGetVelocity);
QR_RETAIL_PORT(0x001609E0, WallClingVehicleComputeRiderPlacement);
QR_RETAIL_PORT(0x00160698, WallClingVehicleGetBounds);
