/*
 * Turns the surface of a touched triangle into the ride's contact byte, then either raises the
 * ride's hold value or passes the surface on to the rider.
 */
#include "game/vehicles/ride_surface_contact.h"

#include "game/physics/contact_events.h"
#include "game/platform/ports.h"
#include "game/world/collision_surface.h"

namespace {
constexpr u32 kRider = 4, kGate = 240, kContact = 244, kHold = 424;  // offsets in the ride record
constexpr u32 kMarksContact = 1u << 10;  // surface flags: byte +9 bit 2
constexpr u32 kHoldsRide = 1u << 3;      // contact message byte +80
constexpr f32 kLeastHold = 0.6f;

f32& FloatAt(u32 ride, u32 offset) { return *GuestPointer<f32>(ride + offset); }
}  // namespace

void RideSurfaceContact(const CollisionTriangle* triangle, u32 ride) {
  CollisionSurface* surface = GetTriangleSurface(triangle);
  u8& contact = *GuestPointer<u8>(ride + kContact);
  if ((surface->flags & kMarksContact) != 0) contact = 1;
  // `damage` begins at byte 64 of the message, so byte +80 is index 16.
  if ((surface->damage[80 - 64] & kHoldsRide) != 0 && FloatAt(ride, kGate) > 0.0f) {
    // Raises and never lowers: 0.2 becomes 0.6, while 1.0 stays.
    if (FloatAt(ride, kHold) < kLeastHold) FloatAt(ride, kHold) = kLeastHold;
    contact = 0;
    return;
  }
  SendSurfaceContactMessage(GuestPointer<void>(*GuestPointer<u32>(ride + kRider)), surface);
  // A hold that is still above 0 undoes the mark set at the top, though the rider has already had
  // the message.
  if (FloatAt(ride, kHold) > 0.0f) contact = 0;
}

QR_RETAIL_PORT(0x00160F38, RideSurfaceContact);
