// The wrestling ride's record, lifecycle, class operations and physics.
#include "game/vehicles/wrestle.h"

#include "game/core/class_table.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/physics/contact_events.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/rigid_body.h"
#include "game/vehicles/rolling_ride.h"
#include "game/vehicles/tumblefray.h"
#include "game/world/chunk_link.h"
#include "game/world/collision_surface.h"
#include "game/platform/ports.h"

namespace {

constexpr f32 kRadius = 0.8f;
constexpr f32 kInertia = 2.5f;
constexpr f32 kAxisOnlyAbove = 43.0f;
// ResetBase runs before this bit is cleared on the partner in WrestleVehicleReset, and
// DestroyWrestleVehicle sets it again, so the creature goes without it for as long as the ride
// holds it.
constexpr u32 kSolidInstance = 0x10;
constexpr u32 kFallEvent = 11;

DynamicBody* Body(WrestleVehicle* ride) { return RideBody(&ride->base); }

// Scales the three components to length 1 and fixes w at 1. For (-1.1, 1, 0.4) the squared length
// is 2.37, so the result is about (-0.715, 0.650, 0.260). An unturned body therefore has a tipping
// height of 0.65, just under the 0.68 at which a pin starts to count.
Vector4 Unit(f32 x, f32 y, f32 z) {
  const Vector4 v{x, y, z, 1.0f};
  const f32 k = RSQRT_n32(&v, 2.5e-9f);
  return Vector4{x * k, y * k, z * k, 1.0f};
}

}  // namespace

// The partner and rider must be stored before the reset, which reads both to find their instances.
WrestleVehicle* ConstructWrestleVehicle(WrestleVehicle* ride, u32 rider, u32 creature) {
  ride->base.table = qr::guest::kWrestleVehicleMethods;
  ride->base.partner = creature;
  ride->base.rider = rider;
  ride->base.ride_flags = kMainRide;
  WrestleVehicleReset(ride);
  return ride;
}

void WrestleVehicleReset(WrestleVehicle* ride) {
  ObjectPlace* place = RideAgentInstance(ride->base.rider)->place;
  // Runs before place->matrix is read. The matrix is used twice here: its forward row now, and its
  // position row at the end as the creature's home.
  RotateAndTranslate(place);
  ride->pin_state = kPinFree;
  ride->behaviour = kCreatureChoose;
  ride->mount_forward = *reinterpret_cast<const Vector4*>(&place->matrix.m[8]);
  ride->top_axis = Unit(-1.1f, 1.0f, 0.4f);
  ride->unused_272 = 0.0f;
  ride->radius = kRadius;
  ride->bottom_axis = Unit(1.1f, -1.0f, -0.4f);
  // The radius is written on both sides of this call, so it is 0.8 while ResetBase runs and also
  // afterwards, whatever that call does to the field.
  ResetBase(&ride->base);
  ride->radius = kRadius;
  if (ride->base.partner != 0) RideAgentInstance(ride->base.partner)->flags &= ~kSolidInstance;
  // Looked up only after ResetBase. It can be null, in which case the tuning and callbacks are
  // skipped and WrestleVehicleStep does nothing.
  DynamicBody* body = Body(ride);
  if (body != nullptr) {
    RideTuneBody(body, kRadius, kInertia, 0.35f, 6.0f);
    // Callbacks and their user words are stored as guest addresses. The ride's own address travels
    // as the user word, and ForwardSurfaceCallback turns it back into a pointer, so the record
    // must stay where it is while the body can still call it.
    body->static_touch = GuestAddress(reinterpret_cast<void*>(&ForwardSurfaceCallback));
    body->static_touch_user = GuestAddress(ride);
    body->touch = GuestAddress(reinterpret_cast<void*>(&IgnoreContactCallback));
    body->touch_user = GuestAddress(ride);
    // Starts the wobble's comparison from the body's present velocity, so the first frame does not
    // take the whole speed for a sudden change.
    ride->previous_velocity = body->rigid.velocity;
  }
  // From here on the per-ride state returns to neutral. The pin position and the two pin rotations
  // are not touched, because WrestleVehicleStartPin writes them before a pinned state is entered.
  ride->squash_axis = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  ride->squash_amount = 0.0f;
  InitIdentityMatrix(&ride->squash_matrix);
  ride->squash_offset = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  ride->squash_phase = 0.0f;
  ride->stick_direction = ride->push_vector = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  ride->pin_timer = ride->behaviour_timer = 0.0f;
  ride->thrash_x = ride->thrash_z = 0.0f;
  ride->fatigue = 0;
  ride->rest_duration = 0.0f;
  ride->resting = 0;
  ride->anchor = *reinterpret_cast<const Vector4*>(&place->matrix.m[12]);
}

void DestroyWrestleVehicle(WrestleVehicle* ride, u32 flags) {
  ride->base.table = qr::guest::kWrestleVehicleMethods;
  // Gives the partner its bit back while the record can still be read, so this has to come before
  // DestroyVehicleBase.
  if (ride->base.partner != 0) RideAgentInstance(ride->base.partner)->flags |= kSolidInstance;
  DestroyVehicleBase(&ride->base, flags);
}

// Builds the placement from the body, the current squash and the forward axis saved at the reset.
// Answers 0 without a body, and the step then places neither party.
s32 WrestleVehicleComputeRiderPlacement(WrestleVehicle* ride) {
  DynamicBody* body = Body(ride);
  if (body == nullptr) return 0;
  RidePlacement(&ride->base, body, ride->squash_matrix, ride->squash_offset, ride->mount_forward,
                ride->radius);
  return 1;
}

s32 WrestleVehicleChangeChunk(WrestleVehicle* ride, ChunkData*, const LinkView* event) {
  if ((event->flags & kLinkViewPassesAttached) == 0) return 0;
  // The remembered velocity has to follow the link into the new chunk's axes. Left in the old
  // ones, it would differ from the body's velocity by the link's turn, and the wobble would read
  // that as an impact.
  TransformVectorThroughLink(const_cast<LinkView*>(event), &ride->previous_velocity, 0);
  return 1;
}

u32 WrestleVehicleGetRideKind(WrestleVehicle*) { return kRideWrestling; }

void WrestleVehicleGetBounds(WrestleVehicle*, Vector4* min, Vector4* max) {
  *min = Vector4{-1.0f, -1.0f, -1.0f, 1.0f};
  *max = Vector4{1.0f, 1.0f, 1.0f, 1.0f};
}

void WrestleVehicleSetStartVelocity(WrestleVehicle* ride, const Vector4*) {
  // The start's impulse along v is zero: the ride starts at rest.
  const Vector4 rest{0.0f, 0.0f, 0.0f, 1.0f};
  if (DynamicBody* body = Body(ride)) SetLinearVelocity(&body->rigid, &rest);
}

s32 WrestleVehicleAllowsCameraLook(WrestleVehicle*) { return 0; }
s32 WrestleVehicleWantsBody(WrestleVehicle*) { return 1; }

// The body is used without a null test, since WrestleVehicleStep has already returned when there
// is none.
void WrestleVehicleRollFrame(WrestleVehicle* ride, f32 dt) {
  DynamicBody* body = Body(ride);
  RideExtraGravity(body);
  WrestleVehicleStickPush(ride, (body->rigid.flags & kRideTouching) != 0 ? 1 : 0);
  TumblefrayVehicleDrag(&ride->base);
  TumblefrayVehicleSpinDrag(&ride->base);
  WrestleVehicleWobble(ride, dt);
  // Tested each free frame with nothing to latch it, so the event repeats for as long as the fall
  // stays faster than 40. At exactly -40 it is not sent.
  if (body->rigid.velocity.y < -40.0f)
    RideEvent(ride->base.rider, kFallEvent, RideAgentInstance(ride->base.rider));
}

void WrestleVehicleStickPush(WrestleVehicle* ride, s32 on_ground) {
  DynamicBody* body = Body(ride);
  const f32 mx = RideStickX(&ride->base), mz = RideStickZ(&ride->base);
  if (on_ground == 0) {
    // In the air stick_direction keeps the zero that the step gave it, so air control never counts
    // towards the struggle value.
    RideAirControl(body, mx, mz);
    return;
  }
  ride->stick_direction = Vector4{mx, 0.0f, mz, 1.0f};
  // The last argument is the stick's length: (0.6, 0.8) gives 1.0 and (0.3, 0.4) gives 0.5.
  RideRollingPush(body, mx, mz, gm::Sqrt(mx * mx + mz * mz));
}

void WrestleVehicleWobble(WrestleVehicle* ride, f32 dt) {
  // Only pointers are bundled, so RideWobble works directly on this ride's fields. The squash
  // matrix and offset are what the rider placement reads later in the frame.
  const RideSquash s{&ride->previous_velocity, &ride->squash_axis,   &ride->squash_amount,
                     &ride->squash_matrix,     &ride->squash_offset, &ride->squash_phase};
  RideWobble(Body(ride), s, dt, kAxisOnlyAbove);
}

void WrestleVehicleCreaturePush(WrestleVehicle* ride, const Vector4* v) {
  // Kept as well as applied, because WrestleStruggle compares it with the stick at the end of the
  // step.
  ride->push_vector = *v;
  RidePushToward(Body(ride), *v);
}

void WrestleVehicleTouchedSurface(WrestleVehicle* ride, const CollisionTriangle* triangle) {
  SendSurfaceContactMessage(GuestPointer<void>(ride->base.rider), GetTriangleSurface(triangle));
}

void ForwardSurfaceCallback(const CollisionTriangle* triangle, u32 ride) {
  WrestleVehicleTouchedSurface(GuestPointer<WrestleVehicle>(ride), triangle);
}

namespace {
// Slots naming a VehicleBase function keep the base behaviour, while the others replace it. The
// step comes from wrestle_step.cpp.
const ClassTableSlot kWrestleVehicleSlots[] = {
    QR_SLOT_METHOD(ride_slot::kReset, 0, &WrestleVehicleReset),
    QR_SLOT_METHOD(ride_slot::kComputeRiderPlacement, 0, &WrestleVehicleComputeRiderPlacement),
    QR_SLOT_METHOD(ride_slot::kDestroy, 0, &DestroyWrestleVehicle),
    QR_SLOT_METHOD(ride_slot::kPush, 0, &VehicleBasePush),
    QR_SLOT_METHOD(ride_slot::kApplyBlast, 0, &VehicleBaseApplyBlast),
    QR_SLOT_METHOD(ride_slot::kChangeChunk, 0, &WrestleVehicleChangeChunk),
    QR_SLOT_METHOD(ride_slot::kStep, 0, &WrestleVehicleStep),
    QR_SLOT_METHOD(ride_slot::kGetRideKind, 0, &WrestleVehicleGetRideKind),
    QR_SLOT_METHOD(ride_slot::kGetVelocity, 0, &VehicleBaseGetVelocity),
    QR_SLOT_METHOD(ride_slot::kKeepsGun, 0, &VehicleBaseKeepsGun),
    QR_SLOT_METHOD(ride_slot::kGetBounds, 0, &WrestleVehicleGetBounds),
    QR_SLOT_METHOD(ride_slot::kSetStartVelocity, 0, &WrestleVehicleSetStartVelocity),
    QR_SLOT_METHOD(ride_slot::kDraw, 0, &VehicleBaseDraw),
    QR_SLOT_METHOD(ride_slot::kAllowsCameraLook, 0, &WrestleVehicleAllowsCameraLook),
    QR_SLOT_METHOD(ride_slot::kWantsBody, 0, &WrestleVehicleWantsBody),
    QR_SLOT_METHOD(ride_slot::kGetFocusPoint, 0, &VehicleBaseGetFocusPoint),
    QR_SLOT_METHOD(ride_slot::kDropPartner, 0, &VehicleBaseDropPartner),
};
}  // namespace
QR_CLASS_TABLE(WrestleVehicle, qr::guest::kWrestleVehicleMethods, kWrestleVehicleSlots);

QR_RETAIL_PORT(0x001549C8, ConstructWrestleVehicle);
// The surface-contact callback of another ride has the same body.
QR_RETAIL_PORT(0x00161468, ForwardSurfaceCallback);
