// The fighting ball's record, lifecycle, class operations, rolling drive, charge and squash.
#include "game/vehicles/tumblefray.h"

#include "game/core/class_table.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/vehicles/rolling_ride.h"
#include "game/world/chunk_link.h"
#include "game/platform/ports.h"

namespace {

// Sets up and tears down the fighting ball, answers the ride's class operations and supplies the
// pieces its frame step calls: stick drive, drag, wobble and size. Reset prepares the record and,
// if there is a body, its tuning and contact callbacks. Growth and wear of the charge both end in
// UpdateBallSize, which derives radius, visual scale and mass from it. The drive, drag and wobble
// functions do not test for a missing body, so their caller must.
constexpr f32 kStartRadius = 0.8f;
constexpr f32 kInertia = 1.1f;
constexpr f32 kMostCharge = 3.0f;
constexpr u32 kSolidInstance = 0x10;
constexpr f32 kNoAxisLimit = 3.4e38f;

DynamicBody* Body(TumblefrayVehicle* ride) { return RideBody(&ride->base); }

// Holds pointers into the ride, not copies, so what is written through them lands in the ride's
// own fields.
RideSquash SquashOf(TumblefrayVehicle* r) {
  return RideSquash{&r->previous_velocity, &r->squash_axis,   &r->squash_amount,
                    &r->squash_matrix,     &r->squash_offset, &r->squash_phase};
}

// Size of step 6 of the reset: radius 0.8, visual 0.6, no charge, unit mass.
void ApplyStartSize(TumblefrayVehicle* ride, DynamicBody* body) {
  ride->radius = kStartRadius;
  ride->visual_scale = 0.6f;
  ride->charge = 0.0f;
  FUN_00289e88_n32(&body->rigid, 1.0f, kInertia, kInertia, kInertia);
  auto* sized = reinterpret_cast<SizedBody*>(body);
  sized->ellipsoid = 0;
  sized->size = ride->radius;
}


// The resistance factor of the grounded drive (stored as 0.07 x a, the roll friction).
f32 Resistance(f32 horizontal_speed, f32 c, f32 s) {
  if (horizontal_speed > 4.0f) {
    // c is the part of the stick along the motion, s the stick's length. A fast ball that is
    // steered onward or left alone rolls almost freely.
    if (c > 0.0f || s < 0.1f) return horizontal_speed > 8.0f ? 0.0f : 0.5f;
    const f32 c2 = c * c, c4 = c2 * c2;
    // Steering against a fast ball: the eighth power makes only a nearly opposite full stick brake
    // hard. c -1 gives 19, c -0.5 gives about 1.07.
    return 18.0f * (c4 * c4) + 1.0f;
  }
  if (horizontal_speed > 0.001f) {
    if (c > 0.01f) return 1.0f;
    // A slow ball without input gets 5 so that it comes to rest; steered against its motion it
    // gets between 1 and 11.
    if (s < 0.1f) return 5.0f;
    return 10.0f * (c * c) + 1.0f;
  }
  // Almost standing still: 6 with no stick, which holds the ball, down to 1 at full stick. The 0.2
  // keeps the divisor above zero.
  return 1.2f / (s + 0.2f);
}

}  // namespace

TumblefrayVehicle* ConstructTumblefrayVehicle(TumblefrayVehicle* ride, u32 rider, u32 second) {
  ride->other_rider = second;
  ride->base.rider = rider;
  ride->base.table = qr::guest::kTumblefrayVehicleMethods;
  ride->base.partner = second;
  ride->base.ride_flags = kMainRide;
  // The trails must be constructed before Reset, which clears their marks, and the rider stored
  // before it, since Reset reads the rider's place.
  ConstructSkidTrail(&ride->first_trail);
  ConstructSkidTrail(&ride->second_trail);
  TumblefrayVehicleReset(ride);
  return ride;
}

void TumblefrayVehicleReset(TumblefrayVehicle* ride) {
  ObjectPlace* place = RideAgentInstance(ride->base.rider)->place;
  RotateAndTranslate(place);
  ride->ball_state = kBallRolling;
  ride->mount_forward = *reinterpret_cast<const Vector4*>(&place->matrix.m[8]);
  ride->unused_272 = 0.0f;
  ride->radius = kStartRadius;
  ClearSkidMarks(&ride->first_trail);
  ClearSkidMarks(&ride->second_trail);
  ride->squash_axis = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  ride->squash_amount = 0.0f;
  InitIdentityMatrix(&ride->squash_matrix);
  ride->squash_offset = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  ride->squash_phase = 0.0f;
  ride->state_timer = 0.0f;
  ride->melt_timer = 0.0f;
  ResetBase(&ride->base);
  ride->on_sticky_surface = 0;
  // The partner's bit stays clear while it rides; DestroyTumblefrayVehicle sets it again.
  // Everything up to here is done even when there is no body.
  if (ride->base.partner != 0) RideAgentInstance(ride->base.partner)->flags &= ~kSolidInstance;
  DynamicBody* body = Body(ride);
  if (body == nullptr) return;  // the world or the heap refused the ball's body
  RideTuneBody(body, kStartRadius, kInertia, 0.15f, 12.0f);
  ApplyStartSize(ride, body);
  body->static_touch = GuestAddress(reinterpret_cast<void*>(&StickySurfaceCallback));
  // This address comes back to StickySurfaceCallback as its `ride` argument, so the ride must
  // outlive the body's use of the callback.
  body->static_touch_user = GuestAddress(ride);
  body->touch = GuestAddress(reinterpret_cast<void*>(&IgnoreContactCallback));
  body->touch_user = GuestAddress(ride);
  // Starting from the present velocity keeps the first wobble from taking the whole speed for an
  // impact.
  ride->previous_velocity = body->rigid.velocity;
  ApplyStartSize(ride, body);
}

void DestroyTumblefrayVehicle(TumblefrayVehicle* ride, u32 flags) {
  ride->base.table = qr::guest::kTumblefrayVehicleMethods;
  // A partner already dropped reads 0 here and is left as it is. The trails then go in reverse
  // order of construction and the base goes last, since they are part of the same record.
  if (ride->base.partner != 0) RideAgentInstance(ride->base.partner)->flags |= kSolidInstance;
  DestroySkidTrail(&ride->second_trail, 2);
  DestroySkidTrail(&ride->first_trail, 2);
  DestroyVehicleBase(&ride->base, flags);
}

s32 TumblefrayVehicleComputeRiderPlacement(TumblefrayVehicle* ride) {
  DynamicBody* body = Body(ride);
  if (body == nullptr) return 0;
  RidePlacement(&ride->base, body, ride->squash_matrix, ride->squash_offset, ride->mount_forward,
                ride->radius);
  return 1;
}

s32 TumblefrayVehicleChangeChunk(TumblefrayVehicle* ride, ChunkData*, const LinkView* event) {
  if ((event->flags & kLinkViewPassesAttached) == 0) return 0;
  TransformVectorThroughLink(const_cast<LinkView*>(event), &ride->previous_velocity, 0);
  return 1;
}

u32 TumblefrayVehicleGetRideKind(TumblefrayVehicle*) { return kRideFightingBall; }

void TumblefrayVehicleGetBounds(TumblefrayVehicle*, Vector4* min, Vector4* max) {
  *min = Vector4{-1.0f, -1.0f, -1.0f, 1.0f};
  *max = Vector4{1.0f, 1.0f, 1.0f, 1.0f};
}

void TumblefrayVehicleSetStartVelocity(TumblefrayVehicle* ride, const Vector4* v) {
  if (DynamicBody* body = Body(ride)) SetLinearVelocity(&body->rigid, v);
}

void TumblefrayVehicleDraw(TumblefrayVehicle* ride) {
  DrawSkidMarks(&ride->first_trail);
  DrawSkidMarks(&ride->second_trail);
}

s32 TumblefrayVehicleAllowsCameraLook(TumblefrayVehicle*) { return 0; }

void TumblefrayVehicleGetFocusPoint(TumblefrayVehicle* ride, Vector4* out, f32* weight) {
  DynamicBody* body = Body(ride);
  // Neither output is written here, so the caller must have given both a value.
  if (body == nullptr) return;
  *out = *RigidBodyPosition(&body->rigid);
  *weight = ride->radius;
}

void TumblefrayVehiclePlaceRiders(TumblefrayVehicle* ride) {
  if (TumblefrayVehicleComputeRiderPlacement(ride) != 0) RidePlaceParties(&ride->base);
}

void TumblefrayVehicleStickPush(TumblefrayVehicle* ride, s32 on_ground) {
  DynamicBody* body = Body(ride);
  const f32 mx = RideStickX(&ride->base), mz = RideStickZ(&ride->base);
  if (on_ground == 0) {
    RideAirControl(body, mx, mz);
    return;
  }
  const f32 s = gm::Sqrt(mx * mx + mz * mz);
  const Vector4& v = body->rigid.velocity;
  const f32 hs = gm::Sqrt(v.x * v.x + v.z * v.z);
  // The resistance reads the motion before the push; the push itself reads the same velocity.
  const Vector4 flat{v.x, 0.0f, v.z, 0.0f};
  const f32 k = RSQRT_n32(&flat, 2.5e-9f);
  f32 c = mx * (flat.x * k) + mz * (flat.z * k);
  // Rounding or an overlong stick could pass 1, which the eighth power in Resistance would
  // magnify.
  c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
  // With no stick on a resting ball the friction is 0.07 x 6 = 0.42; braking hard at speed it
  // reaches 0.07 x 19 = 1.33.
  FUN_00292398_n32(body, 0.5f, 0.07f * Resistance(hs, c, s));
  // The push gets the fourth power of the stick's length: half stick gives 0.0625, so small
  // movements stay gentle.
  RideRollingPush(body, mx, mz, ((s * s) * s) * s);
}

void TumblefrayVehicleDrag(VehicleBase* ride) {
  DynamicBody* body = RideBody(ride);
  const Vector4& v = body->rigid.velocity;
  const f32 s = RideLength(v);
  // No drag below 0.09, and it starts from zero there, so there is no jump. Above it the force
  // grows roughly with the square of the speed: at speed 10, k is about -0.0496. The mass factor
  // makes the slowing the same for a light and a heavy ball.
  const f32 k = s < 0.09f ? 0.0f : (s - 0.09f) * -0.005f;
  const f32 mk = body->rigid.mass * k;
  body->rigid.frame_force.x += mk * v.x;
  body->rigid.frame_force.y += mk * v.y;
  body->rigid.frame_force.z += mk * v.z;
}

void TumblefrayVehicleSpinDrag(VehicleBase* ride) {
  DynamicBody* body = RideBody(ride);
  const Vector4& w = body->rigid.angular_velocity;
  const f32 s = RideLength(w);
  // The same dead zone as the linear drag with half the strength, and without a mass factor.
  const f32 k = s < 0.09f ? 0.0f : (s - 0.09f) * -0.0025f;
  body->rigid.frame_torque.x += k * w.x;
  body->rigid.frame_torque.y += k * w.y;
  body->rigid.frame_torque.z += k * w.z;
}

void TumblefrayVehicleWobble(TumblefrayVehicle* ride, f32 dt) {
  RideWobble(Body(ride), SquashOf(ride), dt, kNoAxisLimit);
}

void UpdateBallSize(TumblefrayVehicle* ride, f32 changed) {
  if (ride->charge > kMostCharge) ride->charge = kMostCharge;
  // The first 0.4 of charge changes only the visual: charge 0.3 keeps radius 0.8 and shows 0.9. At
  // the cap of 3 the radius is 3.4 and the visual scale 3.6.
  const f32 over = ride->charge - 0.4f;
  ride->radius = (over > 0.0f ? over : 0.0f) + kStartRadius;
  ride->visual_scale = ride->charge - 0.2f + 0.8f;
  DynamicBody* body = Body(ride);
  if (body == nullptr) return;
  // `changed` is a copy taken before the cap: growth to 3.2 stores charge 3 but gives mass 2.76,
  // and a later call with 3 gives 2.65.
  FUN_00289e88_n32(&body->rigid, changed * 0.55f + 1.0f, kInertia, kInertia, kInertia);
  auto* sized = reinterpret_cast<SizedBody*>(body);
  sized->ellipsoid = 0;
  sized->size = ride->radius;
}

void TumblefrayVehicleGrowSnow(TumblefrayVehicle* ride, f32 amount) {
  ride->charge += amount;
  UpdateBallSize(ride, ride->charge);
}

void TumblefrayVehicleWearSnow(TumblefrayVehicle* ride, f32 amount) {
  const f32 left = ride->charge - amount;
  ride->charge = left > 0.0f ? left : 0.0f;
  UpdateBallSize(ride, ride->charge);
}

void StickySurfaceCallback(const CollisionTriangle* triangle, u32 ride) {
  ApplyStickySurface(GuestPointer<void>(ride), triangle);
}

namespace {
// Slots the ball does not specialise get the VehicleBase functions. Drag, wobble and size have no
// slot and are called directly.
const ClassTableSlot kTumblefrayVehicleSlots[] = {
    QR_SLOT_METHOD(ride_slot::kReset, 0, &TumblefrayVehicleReset),
    QR_SLOT_METHOD(ride_slot::kComputeRiderPlacement, 0, &TumblefrayVehicleComputeRiderPlacement),
    QR_SLOT_METHOD(ride_slot::kDestroy, 0, &DestroyTumblefrayVehicle),
    QR_SLOT_METHOD(ride_slot::kPush, 0, &VehicleBasePush),
    QR_SLOT_METHOD(ride_slot::kApplyBlast, 0, &VehicleBaseApplyBlast),
    QR_SLOT_METHOD(ride_slot::kChangeChunk, 0, &TumblefrayVehicleChangeChunk),
    QR_SLOT_METHOD(ride_slot::kStep, 0, &TumblefrayVehicleStep),
    QR_SLOT_METHOD(ride_slot::kGetRideKind, 0, &TumblefrayVehicleGetRideKind),
    QR_SLOT_METHOD(ride_slot::kGetVelocity, 0, &VehicleBaseGetVelocity),
    QR_SLOT_METHOD(ride_slot::kKeepsGun, 0, &VehicleBaseKeepsGun),
    QR_SLOT_METHOD(ride_slot::kGetBounds, 0, &TumblefrayVehicleGetBounds),
    QR_SLOT_METHOD(ride_slot::kSetStartVelocity, 0, &TumblefrayVehicleSetStartVelocity),
    QR_SLOT_METHOD(ride_slot::kDraw, 0, &TumblefrayVehicleDraw),
    QR_SLOT_METHOD(ride_slot::kAllowsCameraLook, 0, &TumblefrayVehicleAllowsCameraLook),
    QR_SLOT_METHOD(ride_slot::kWantsBody, 0, &VehicleBaseWantsBody),
    QR_SLOT_METHOD(ride_slot::kGetFocusPoint, 0, &TumblefrayVehicleGetFocusPoint),
    QR_SLOT_METHOD(ride_slot::kDropPartner, 0, &VehicleBaseDropPartner),
};
}  // namespace
QR_CLASS_TABLE(TumblefrayVehicle, qr::guest::kTumblefrayVehicleMethods, kTumblefrayVehicleSlots);

QR_RETAIL_PORT(0x00152A60, ConstructTumblefrayVehicle);
