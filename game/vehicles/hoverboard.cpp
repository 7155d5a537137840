// The hoverboard ride.
#include "game/vehicles/hoverboard.h"

#include "game/camera/follow_node.h"
#include "game/core/class_table.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/agents/place_sync.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/rigid_body.h"
#include "game/sound/character_input.h"
#include "game/world/placement_query.h"
#include "game/world/segment_cast.h"
#include "game/platform/ports.h"

namespace {

constexpr f32 kHover = 3.5f;
constexpr f32 kBoostedHover = 24.0f;
// Length of the downward cast. It must stay above kBoostedHover, or a board at its boosted height
// would no longer find the ground that holds it up.
constexpr f32 kDrop = 26.0f;
// Error and force used when a corner's cast meets nothing. The corner is then pulled down with a
// quarter of 200 times the mass.
constexpr f32 kNoGroundError = -10.0f;
constexpr f32 kNoGroundForce = -200.0f;
constexpr u32 kGroundSurfaces = 0x5A010;
constexpr u32 kGroundInstances = 0x400000;
constexpr u32 kTowKinds = 0x200000;
constexpr u32 kTowRoom = 32;
constexpr f32 kTowLength = 2.6f;
constexpr f32 kPressed = 0.1f;
constexpr f32 kHardHit = 150.0f;
constexpr u32 kFollowNodeFlow = 1744;
constexpr u32 kQueriedBit = 0x10;  // the towed object's flag word bit the casts meet
constexpr u8 kSpecialCamera = 0x40;

// One set of handling numbers for each board mode. `righting` is negative and `turning` positive
// because Tilt crosses the current axis with the wanted one, while Turn crosses the wanted one
// with the current; the signs make both torques work in the same sense.
struct Tuning {
  f32 extent_scale;  // of boxX for the mass box
  f32 softness;      // stored squared by the body
  f32 bounce;        // the first collider value, every step
  f32 gain;          // hover force per unit of error
  f32 righting;
  f32 turning;
};
// Entry 0 serves board mode 0 and entry 1 serves any other mode.
constexpr Tuning kTunings[2] = {{1.0f, 0.5f, 0.6f, 20.0f, -40.0f, 14.0f},
                                {2.0f, 40.0f, 0.3f, 8.5f, -45.0f, 20.0f}};
const Tuning& TuningOf(const HoverboardVehicle* ride) {
  return kTunings[ride->board_mode != 0 ? 1 : 0];
}

// Leaves w unscaled, so a direction keeps its 0 and a point its 1.
Vector4 Scaled(const Vector4& v, f32 k) { return Vector4{v.x * k, v.y * k, v.z * k, v.w}; }
Vector4 Normalised(const Vector4& v) { return Scaled(v, RSQRT_n32(&v, 2.5e-9f)); }
f32 SignedRoot(f32 v) { return v < 0.0f ? -0.7f * gm::Sqrt(-v) : 0.7f * gm::Sqrt(v); }
// Row 1 is the up axis, row 2 forward and row 3 the position. The result refers into the matrix,
// so it changes with the matrix and must not outlive it.
const Vector4& Row(const Matrix4x4& m, u32 r) {
  return *reinterpret_cast<const Vector4*>(&m.m[4 * r]);
}
void AddTo(Vector4* sum, const Vector4& v) { sum->x += v.x, sum->y += v.y, sum->z += v.z; }
const CharacterInput* RiderInput(const HoverboardVehicle* ride) {
  return CharacterInputOf(ride->base.rider);
}

InstanceContext* BoardInstance(const HoverboardVehicle* ride) {
  return RideAgentInstance(ride->base.partner);
}
DynamicBody* BodyOfInstance(InstanceContext* c) {
  return reinterpret_cast<DynamicBody*>(GetGameNode_(&c->nodes, kRigidBodyClass));
}
InstanceContext* Towed(HoverboardVehicle* ride) {
  return static_cast<InstanceContext*>(HolderTarget(&ride->tow));
}
// Can be called with nothing in tow. The pointer is nulled afterwards, so a second call does not
// give the same reference back twice.
void ReleaseTow(HoverboardVehicle* ride) {
  if (ride->tow != nullptr) RemoveReference(&ride->tow);
  ride->tow = nullptr;
}
f32 Thrust(const HoverboardVehicle* ride) {
  if (ride->board_mode == 0) return 32.0f;
  // Thrust falls as the hover height rises: 32 at 3.5, and 16 at 24, where 20.5 x -0.04878 is -1
  // and half of that is taken off 1.
  return ((ride->hover_height - kHover) * -0.048780486f * 0.5f + 1.0f) * 32.0f;
}

// The place of `instance` set from the matrix; a changed place goes on the moved list.
void PlaceFrom(InstanceContext* instance, const Matrix4x4* m) {
  if (instance != nullptr && SetPlaceMatrix(instance->place, m) != 0) CreateContextRef(instance);
}

// The lift of one corner (board-local x and z): answers its height error.
f32 HoverCorner(HoverboardVehicle* ride, DynamicBody* body, f32 x, f32 z) {
  const Matrix4x4& b = body->rigid.body_to_world;
  const Vector4 corner{x, 0.0f, z, 1.0f};
  Vector4 w{};
  MultiplyMatrixByVector(&b, &corner, &w);
  // The cast goes straight down in the world, not along the board's own axis, so a tilted board
  // still measures its height above the ground.
  const Vector4 below{w.x, w.y - kDrop, w.z, 1.0f};
  InstanceContext* rider = RideAgentInstance(ride->base.rider);
  u32 results[kTowRoom];
  PlacementQuery q;
  InitInstanceQuery(&q, results);
  // The rider is left out of the cast, as the board would otherwise take its own rider for ground.
  SkipInQuery(&q, rider);
  f32 fraction = 0.0f;
  Vector4 hit{};
  f32 e = kNoGroundError, f = kNoGroundForce;
  if (SegmentHitsAnything(rider->chunk, &w, &below, kGroundSurfaces, &q, kGroundInstances,
                          &fraction, &hit, nullptr) != 0) {
    // Set only when ground is found, so over a gap the height keeps its last value, which Thrust
    // goes on using.
    ride->hover_height = kHover;
    f32 target = kHover;
    if (ride->boost_enabled != 0 &&
        (RiderInput(ride)->side > kPressed || RiderInput(ride)->move_z < -0.8f)) {
      ride->hover_height = kBoostedHover;
      target = kBoostedHover;
    }
    const f32 above = w.y - hit.y;
    // A hit above the corner counts as height 0, so the error is at most the target height.
    e = target - (above > 0.0f ? above : 0.0f);
    // In mode 0, a corner 2.5 above the ground has an error of 1 and a force of 20. Each corner
    // applies a quarter of it times the mass, so four such corners lift with 20 times the mass.
    f = e * TuningOf(ride).gain;
    // In mode 1, a board that is too high sinks gently. At 24 above the ground with a target of
    // 3.5, the error is -20.5 and the force -174, cut here to about -17.
    if (ride->board_mode != 0 && f < 0.0f) f *= 0.1f;
    // A recent hit weakens only the upward lift: at a timer of 1 there is none, while a downward
    // pull keeps its strength.
    if (f > 0.0f) f *= 1.0f - ride->hit_timer;
  }
  const Vector4 lift{0.0f, f * 0.25f * body->rigid.mass, 0.0f, 0.0f};
  // The force acts at 0.3 of the corner's offset, for example 0.15 instead of 0.5. The shorter
  // lever makes uneven ground tip the board less.
  const Vector4 at{0.3f * x, 0.0f, 0.3f * z, 1.0f};
  FUN_00292108(&body->rigid, &lift, &at);
  return e;
}

// The nearest object of the tow kinds below the board (0 < drop < 12), by horizontal distance.
InstanceContext* NearestTowable(HoverboardVehicle* ride, const Vector4& p) {
  InstanceContext* rider = RideAgentInstance(ride->base.rider);
  u32 results[kTowRoom];
  PlacementQuery q;
  InitGatherQuery(&q, results, kTowRoom);
  SkipInQuery(&q, rider);
  // The search box reaches 3 units to each side and 15 down, with its top at the board's own
  // height.
  const BoundingBox box{{p.x - 3.0f, p.y - 15.0f, p.z - 3.0f, 1.0f},
                        {p.x + 3.0f, p.y, p.z + 3.0f, 1.0f}};
  QueryChunkInstances(rider->chunk, &box, kTowKinds, &q);
  InstanceContext* best = nullptr;
  f32 nearest = 0.0f;
  // The second test keeps the reads inside the 32-entry buffer whatever the count says.
  for (u32 i = 0; i < q.count && i < kTowRoom; ++i) {
    InstanceContext* c = GuestPointer<InstanceContext>(results[i]);
    SyncPlacePosition(c->place);
    const Vector4& at = c->place->position;
    const f32 drop = p.y - at.y;
    if (!(drop > 0.0f && drop < 12.0f)) continue;
    const f32 dx = at.x - p.x, dz = at.z - p.z;
    const f32 d = dx * dx + dz * dz;
    // Squared distances are enough for choosing the nearest. At equal distance the object found
    // first stays.
    if (best == nullptr || d < nearest) best = c, nearest = d;
  }
  return best;
}

}  // namespace

HoverboardVehicle* ConstructHoverboardVehicle(HoverboardVehicle* ride, u32 rider, u32 board,
                                              u32 mode) {
  ride->hit_timer = 0.0f;
  ride->base.rider = rider;
  ride->board_mode = static_cast<u8>(mode != 0 ? 1 : 0);
  ride->base.table = qr::guest::kHoverboardVehicleMethods;
  ride->base.partner = board;
  ride->hover_height = kHover;
  ride->base.ride_flags = kMainRide;
  ride->tow = nullptr;
  // Reset reads the rider, the board and the mode and releases any tow, so those fields must be
  // set before it. A tow pointer not yet nulled would be taken for a held reference.
  HoverboardVehicleReset(ride);
  ride->flow_value = 5.0f;
  return ride;
}

// The handling for board mode 1: boost and forward steering, no towing. The unarmed handling below
// sets the same six fields the other way, so a change of mode leaves nothing behind.
void HoverboardVehicleSetArmedHandling(HoverboardVehicle* ride) {
  ride->box[2] = 1.6f;
  ride->tow_enabled = 0;
  ride->box[0] = 1.0f;
  ride->box[1] = 0.7f;
  ride->steer_to_forward = 1;
  ride->boost_enabled = 1;
}

void HoverboardVehicleSetUnarmedHandling(HoverboardVehicle* ride) {
  ride->box[1] = 0.5f;
  ride->box[2] = 1.4f;
  ride->box[0] = 1.4f;
  ride->boost_enabled = 0;
  ride->steer_to_forward = 0;
  ride->tow_enabled = 1;
}

void HoverboardVehicleReset(HoverboardVehicle* ride) {
  if (ride->board_mode != 0) {
    HoverboardVehicleSetArmedHandling(ride);
  } else {
    HoverboardVehicleSetUnarmedHandling(ride);
  }
  ride->hit_timer = 0.0f;
  ReleaseTow(ride);
  // The tow action must be let go once after a reset before it can grab anything, so a button held
  // through the reset does nothing.
  ride->tow_armed = 0;
  ResetBase(&ride->base);
  InstanceContext* board = BoardInstance(ride);
  // Set before the body is checked, so the rider's collision skips the board even when the board
  // has no body.
  RideAgentInstance(ride->base.rider)->collision.skip_partner = GuestAddress(board);
  DynamicBody* body = RideBody(&ride->base);
  if (body == nullptr) return;  // the world or the heap refused the board's body
  const Tuning& t = TuningOf(ride);
  // Only the x size is scaled for this box: mode 0 gives 1.4 and mode 1 gives 2 x 1.0. The next
  // call takes the sizes unscaled.
  FUN_00289e88_n32(&body->rigid, 5.0f, t.extent_scale * ride->box[0], ride->box[1], ride->box[2]);
  FUN_00292ba0_n32(reinterpret_cast<SizedBody*>(body), ride->box[0], ride->box[1], ride->box[2]);
  FUN_00292380_n32(body, t.softness);
  FUN_00292390_n32(body, 0.0f);
  FUN_00292398_n32(body, 0.002f, 0.002f);
  body->bits &= ~kBodyPlacesOwner;
}

// Answers 0 and leaves the three matrices untouched when there is no body; Step then places
// nothing.
s32 HoverboardVehicleComputeRiderPlacement(HoverboardVehicle* ride) {
  DynamicBody* body = RideBody(&ride->base);
  if (body == nullptr) return 0;
  const Matrix4x4& b = body->rigid.body_to_world;
  ride->base.partner_matrix = b;
  ride->base.rider_matrix = b;
  f32* at = &ride->base.rider_matrix.m[12];
  const Vector4& up = Row(b, 1);
  const Vector4& forward = Row(b, 2);
  // Moves the rider 0.76 down the board's up axis and 0.15 back along its forward axis. A level
  // board at (0, 10, 0) facing +z puts the rider at (0, 9.24, -0.15).
  at[0] += -0.76f * up.x - 0.15f * forward.x;
  at[1] += -0.76f * up.y - 0.15f * forward.y;
  at[2] += -0.76f * up.z - 0.15f * forward.z;
  const Vector4& f = Row(ride->base.rider_matrix, 2);
  Matrix4x4& exit = ride->base.exit_matrix;
  // The exit frame is upright and faces against the ride: a forward of (0, 0, 1) gives a third row
  // of (0, 0, -1). Only the forward axis's x and z are used, so the board's tilt does not tip
  // whoever gets off.
  const f32 rows[12] = {-f.z, 0.0f, f.x, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, -f.x, 0.0f, -f.z, 1.0f};
  for (u32 i = 0; i < 12; ++i) exit.m[i] = rows[i];
  for (u32 i = 12; i < 16; ++i) exit.m[i] = ride->base.rider_matrix.m[i];
  return 1;
}

void DestroyHoverboardVehicle(HoverboardVehicle* ride, u32 flags) {
  // The tow goes first, since the base teardown is handed the flags and the ride's fields should
  // not be used after it.
  ReleaseTow(ride);
  DestroyVehicleBase(&ride->base, flags);
}

void HoverboardVehicleApplyBlast(HoverboardVehicle* ride, const Vector4* blast, u32,
                                 InstanceContext* source) {
  const f32 k = blast->w;
  // The blast's w is its strength. A blast without a source has no direction to push in and, like
  // one of 0.1 or less, leaves even the hit timer alone.
  if (source == nullptr || !(k > 0.1f)) return;
  ride->hit_timer = 1.0f;
  DynamicBody* body = RideBody(&ride->base);
  if (body == nullptr) return;
  SyncPlacePosition(source->place);
  const Vector4& s = source->place->position;
  const Matrix4x4& b = body->rigid.body_to_world;
  const Vector4 d{b.m[12] - s.x, b.m[13] - s.y, b.m[14] - s.z, 0.0f};
  // Pushes the board away from the source, weaker with distance: the full strength at the source
  // and half of it 2 units away, so a strength of 10 gives 5 there.
  const Vector4 impulse = Scaled(Normalised(d), k * 4.0f / (gm::Dot3(d, d) + 4.0f));
  Vector4 local{};
  const Vector4 from{s.x, s.y, s.z, 1.0f};
  // The source's position is turned into the body's frame, while the impulse stays in world axes.
  MultiplyMatrixByVector(&body->rigid.world_to_body, &from, &local);
  FUN_0028a518(&body->rigid, &impulse, &local);
}

f32 HoverboardVehicleHover(HoverboardVehicle* ride) {
  DynamicBody* body = RideBody(&ride->base);
  InstanceContext* towed = Towed(ride);
  // Hides the towed object from the four casts, or the board would hover on its own load. The bit
  // is set again once they are done.
  if (towed != nullptr) towed->flags &= ~kQueriedBit;
  f32 e = 0.0f;
  // Bit 0 of i picks the side and i < 2 the back pair. Each pass overwrites the error, so the
  // answer is that of the last corner, x 0.5 and z 0.5.
  for (u32 i = 0; i < 4; ++i)
    e = HoverCorner(ride, body, (i & 1u) != 0 ? 0.5f : -0.5f, i < 2 ? -0.5f : 0.5f);
  if (towed != nullptr) towed->flags |= kQueriedBit;
  return e;
}

void HoverboardVehicleTilt(HoverboardVehicle* ride, const Vector4* lean, f32 error) {
  DynamicBody* body = RideBody(&ride->base);
  const Matrix4x4& b = body->rigid.body_to_world;
  // A board that is too low has a positive error, which tips the wanted up axis backward and so
  // raises the nose. The clamp limits this to 0.21 either way, also for the -10 of missing ground.
  const f32 s = -0.07f * ClampFloat(error, -3.0f, 3.0f);
  const Vector4& forward = Row(b, 2);
  const Vector4 t =
      Normalised(Vector4{0.2f * lean->x + s * forward.x, 0.2f * lean->y + 1.0f + s * forward.y,
                         0.2f * lean->z + s * forward.z, 0.0f});
  const Vector4& u = Row(b, 1);
  Vector4 a = gm::Cross3(u, t, 0.0f);
  const f32 c = gm::Dot3(u, t);
  // Past a right angle the cross product shrinks again, which would leave an overturned board with
  // little torque. The replacement keeps growing: at a dot product of -0.5 its length is 1.5
  // instead of 0.87.
  if (c < 0.0f) a = Scaled(Normalised(a), 1.0f - c);
  AddTo(&body->rigid.frame_torque,
        Scaled(a, (1.0f - ride->hit_timer) * 5.0f * TuningOf(ride).righting));
}

void HoverboardVehicleTurn(HoverboardVehicle* ride, const Vector4* lean) {
  // With almost no lean there is no direction to turn to, and the board keeps its heading.
  if (!(gm::Sqrt(gm::Dot3(*lean, *lean)) > 0.001f)) return;
  DynamicBody* body = RideBody(&ride->base);
  const Vector4 f = Normalised(Row(body->rigid.body_to_world, 2));
  const Vector4 l = Normalised(*lean);
  AddTo(&body->rigid.frame_torque,
        Scaled(gm::Cross3(l, f, 0.0f), (1.0f - ride->hit_timer) * 5.0f * TuningOf(ride).turning));
}

void HoverboardVehicleDrive(HoverboardVehicle* ride) {
  DynamicBody* body = RideBody(&ride->base);
  RigidBody& r = body->rigid;
  const f32 m = r.mass;
  const f32 ease = 1.0f - ride->hit_timer;
  Vector4 lean{SignedRoot(RiderInput(ride)->move_x), 0.0f,
               SignedRoot(RiderInput(ride)->move_z), 0.0f};
  if (ride->steer_to_forward != 0) {
    const Vector4& fw = Row(r.body_to_world, 2);
    const Vector4 f = Normalised(Vector4{fw.x, 0.0f, fw.z, 0.0f});
    // Tops up the forward part of the lean to exactly 1 when no hit is wearing off. A centred
    // stick thus drives straight ahead, and one pulled fully back gives -0.7 + 1.7 = 1, still
    // forward; sideways input only bends the course.
    const f32 z = 1.0f - (lean.x * f.x + lean.z * f.z);
    lean = Normalised(
        Vector4{lean.x + ease * z * f.x, lean.y + ease * z * f.y, lean.z + ease * z * f.z, 0.0f});
  }
  // Multiplied by the mass, so the acceleration does not depend on it. Thrust runs before Hover
  // and so uses the hover height of the step before.
  AddTo(&r.frame_force, Scaled(lean, Thrust(ride) * m));
  const f32 e = HoverboardVehicleHover(ride);
  HoverboardVehicleTilt(ride, &lean, e);
  HoverboardVehicleTurn(ride, &lean);
  Vector4 v{};
  TransformVector_(&r.world_to_body, &r.velocity, &v);
  // Drag grows with the square of the speed and opposes it on each board axis. At speed 2 it is
  // -5.6 sideways but only -0.06 forward, so the board grips sideways and glides ahead. A fresh
  // hit removes it.
  v = Vector4{ease * -1.4f * v.x * (v.x < 0 ? -v.x : v.x),
              ease * -1.5f * v.y * (v.y < 0 ? -v.y : v.y),
              ease * -0.015f * v.z * (v.z < 0 ? -v.z : v.z), 0.0f};
  TransformVector_(&r.body_to_world, &v, &v);
  AddTo(&r.frame_force, Scaled(v, 5.0f));
  Vector4 w{};
  TransformVector_(&r.world_to_body, &r.angular_velocity, &w);
  // Only the spin about the up axis loses its damping after a hit; roll and pitch stay damped, so
  // a struck board spins more than it tumbles.
  w = Vector4{-2.6f * w.x, -4.2f * ease * w.y, -2.6f * w.z, 0.0f};
  TransformVector_(&r.body_to_world, &w, &w);
  AddTo(&r.frame_torque, Scaled(w, 5.0f));
}

void HoverboardVehicleTow(HoverboardVehicle* ride) {
  DynamicBody* body = RideBody(&ride->base);
  const Vector4 p{body->rigid.body_to_world.m[12], body->rigid.body_to_world.m[13],
                  body->rigid.body_to_world.m[14], 1.0f};
  InstanceContext* towed = Towed(ride);
  DynamicBody* towed_body = towed != nullptr ? BodyOfInstance(towed) : nullptr;
  if (towed_body != nullptr) {
    const f32* qm = &towed_body->rigid.body_to_world.m[12];
    const Vector4 q{qm[0], qm[1], qm[2], 1.0f};
    const Vector4 d{p.x - q.x, p.y - q.y, p.z - q.z, 0.0f};
    // Works like a rope: it pulls each body toward the other beyond 2.6 units and does nothing
    // closer than that.
    if (gm::Sqrt(gm::Dot3(d, d)) > kTowLength) {
      const Vector4 centre{0.0f, 0.0f, 0.0f, 1.0f};
      ApplySpringForce(&body->rigid, &q, &centre, 1, kTowLength, 50.0f, 5.0f);
      ApplySpringForce(&towed_body->rigid, &p, &centre, 1, kTowLength, 50.0f, 5.0f);
    }
  }
  // Letting go of the action arms the tow again. Each press therefore grabs or drops once, however
  // long it is held.
  if (!(RiderInput(ride)->action[2] >= kPressed)) {
    ride->tow_armed = 1;
    return;
  }
  if (ride->tow_armed == 0) return;
  if (towed_body != nullptr) {
    ReleaseTow(ride);
    ride->tow_armed = 0;
    return;
  }
  InstanceContext* found = NearestTowable(ride, p);
  // The tow stays armed when nothing is in reach, so holding the action keeps searching until
  // something comes under the board.
  if (found == nullptr) return;
  if (DynamicBody* b = BodyOfInstance(found)) FUN_00291c40(&b->rigid);
  // The same object can be found again when its body was missing above. The reference already held
  // is then kept; otherwise the old one is given back before the pointer is overwritten.
  if (found != towed) {
    ReleaseTow(ride);
    ride->tow = AddReference(found);
  }
  ride->tow_armed = 0;
}

void HoverboardVehicleStep(HoverboardVehicle* ride, f32 dt) {
  DynamicBody* body = RideBody(&ride->base);
  if (body == nullptr) return;  // a board whose body was refused does not move
  // Read before Drive, so that nothing Drive does can change the sum the hard-hit test uses.
  const f32 impulses = body->rigid.impulse_sum;
  HoverboardVehicleDrive(ride);
  if (ride->tow_enabled != 0) {
    if ((*GuestPointer<u8>(ride->base.rider + rider_field::kModeByte) & kSpecialCamera) != 0) {
      ReleaseTow(ride);
    } else {
      HoverboardVehicleTow(ride);
    }
  }
  // A full timer takes 10 units of `dt` to run out. The decay comes before the hit test, so a new
  // hard hit leaves this block at the full 1.
  const f32 decayed = ride->hit_timer - 0.1f * dt;
  ride->hit_timer = decayed > 0.0f ? decayed : 0.0f;
  if (impulses > kHardHit) {
    if (ride->hit_timer < 1.0f) ride->hit_timer = 1.0f;
    if (ride->board_mode == 0) {
      const Vector4& w = body->rigid.angular_velocity;
      // A hard hit in mode 0 turns into a flat spin: an angular velocity of (2, 1, 2) becomes (1,
      // 5, 1).
      const Vector4 spun{w.x * 0.5f, w.y * 5.0f, w.z * 0.5f, w.w};
      FUN_00289d80(&body->rigid, &spun);
    }
  }
  if (ride->board_mode != 0) {
    // Mode 1 recovers sooner because its timer is cut to 0.4. The cut comes after Drive, so the
    // 1.0 of a blast still weakens one Drive in full.
    if (ride->hit_timer > 0.4f) ride->hit_timer = 0.4f;
    // A hit drops the value to almost nothing. Without one it creeps toward 10, where the 0.001
    // share lost equals the 0.01 added; 5 becomes 5.005 after one step.
    ride->flow_value = ride->hit_timer > 0.0f ? 0.0001f : ride->flow_value * 0.999f + 0.01f;
    InstanceContext* rider = RideAgentInstance(ride->base.rider);
    if (GameNode* follow = GetGameNode_(&rider->nodes, kFollowNodeClass))
      *GuestPointer<f32>(GuestAddress(follow) + kFollowNodeFlow) = ride->flow_value;
  }
  SetColliderTuning1(body, TuningOf(ride).bounce);
  if (HoverboardVehicleComputeRiderPlacement(ride) != 0) {
    // Rider and board are placed from the same body matrix in the same step, so they cannot drift
    // apart.
    PlaceFrom(RideAgentInstance(ride->base.rider), &ride->base.rider_matrix);
    PlaceFrom(BoardInstance(ride), &ride->base.partner_matrix);
  }
}

u32 HoverboardVehicleGetRideKind(HoverboardVehicle*) { return kRideHoverboard; }
// The mode is stored as 0 or 1 and serves directly as the answer: a mode 1 board keeps the gun.
s32 HoverboardVehicleKeepsGun(HoverboardVehicle* ride) { return ride->board_mode; }

void HoverboardVehicleGetBounds(HoverboardVehicle*, Vector4* min, Vector4* max) {
  *min = Vector4{-2.0f, -2.0f, -2.0f, 1.0f};
  *max = Vector4{2.0f, 2.0f, 2.0f, 1.0f};
}

namespace {
// The VehicleBase entries fill the operations this ride does not define itself, so the table has
// no gap among the ride slots listed here.
const ClassTableSlot kHoverboardVehicleSlots[] = {
    QR_SLOT_METHOD(ride_slot::kReset, 0, &HoverboardVehicleReset),
    QR_SLOT_METHOD(ride_slot::kComputeRiderPlacement, 0, &HoverboardVehicleComputeRiderPlacement),
    QR_SLOT_METHOD(ride_slot::kDestroy, 0, &DestroyHoverboardVehicle),
    QR_SLOT_METHOD(ride_slot::kPush, 0, &VehicleBasePush),
    QR_SLOT_METHOD(ride_slot::kApplyBlast, 0, &HoverboardVehicleApplyBlast),
    QR_SLOT_METHOD(ride_slot::kChangeChunk, 0, &VehicleBaseChangeChunk),
    QR_SLOT_METHOD(ride_slot::kStep, 0, &HoverboardVehicleStep),
    QR_SLOT_METHOD(ride_slot::kGetRideKind, 0, &HoverboardVehicleGetRideKind),
    QR_SLOT_METHOD(ride_slot::kGetVelocity, 0, &VehicleBaseGetVelocity),
    QR_SLOT_METHOD(ride_slot::kKeepsGun, 0, &HoverboardVehicleKeepsGun),
    QR_SLOT_METHOD(ride_slot::kGetBounds, 0, &HoverboardVehicleGetBounds),
    QR_SLOT_METHOD(ride_slot::kSetStartVelocity, 0, &VehicleBaseSetStartVelocity),
    QR_SLOT_METHOD(ride_slot::kDraw, 0, &VehicleBaseDraw),
    QR_SLOT_METHOD(ride_slot::kAllowsCameraLook, 0, &VehicleBaseAllowsCameraLook),
    QR_SLOT_METHOD(ride_slot::kWantsBody, 0, &VehicleBaseWantsBody),
    QR_SLOT_METHOD(ride_slot::kGetFocusPoint, 0, &VehicleBaseGetFocusPoint),
    QR_SLOT_METHOD(ride_slot::kDropPartner, 0, &VehicleBaseDropPartner),
};
}  // namespace
// The address must be the one the constructor stores in the base's table field, since calls on the
// ride are looked up by it.
QR_CLASS_TABLE(HoverboardVehicle, qr::guest::kHoverboardVehicleMethods, kHoverboardVehicleSlots);

QR_RETAIL_PORT(0x0015B2B0, ConstructHoverboardVehicle);
