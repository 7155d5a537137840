// A ride's surface contact callback (the form a ride body's static-touch callback takes): marks
// the ride's contact byte from the triangle's surface and passes the surface on to the rider.
// Game fiber only.
#pragma once

#include "game/platform/module.h"

struct CollisionTriangle;

// `ride`: the ride record (+4 its rider, +240 f32, +244 the contact byte, +424 f32). A surface
// with flag bit 10 (byte +9 bit 2) sets the contact byte. A surface whose contact message byte
// +80 has bit 3 while the f32 at +240 is above 0 raises the f32 at +424 to at least 0.6 and clears
// the byte; any other surface goes to the rider (SendSurfaceContactMessage), and the byte is
// cleared when the f32 at +424 is above 0. Also known as `func_00160F38`.
void RideSurfaceContact(const CollisionTriangle* triangle, u32 ride);
