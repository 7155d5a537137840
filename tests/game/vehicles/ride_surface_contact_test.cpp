// A ride's surface contact callback: the contact byte from the surface's flags and contact
// message, the hold value raised to its least, and the surfaces passed on to the rider.
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/vehicles/ride_surface_contact.h"
#include "game/world/collision_data.h"
#include "game/world/collision_surface.h"

namespace {

// Entry 9 of the rider's table at its +64, the context's Damage, which answers nothing.
constexpr ClassSlot<72, void(u32, u32, u32)> kMessageSlot{};
u32 g_messages = 0;

void CountMessage(void*, u32, u32, u32) {
  ++g_messages;
}

}  // namespace

QT_TEST(RideSurfaceContact, ContactByteHoldAndMessage) {
  struct Case {
    const char* label;
    bool marks;    // surface flag bit 10
    bool holds;    // contact message byte +80 bit 3
    f32 gate;      // ride +240
    f32 hold;      // ride +424 before
    u8 contact;    // ride +244 before
    u8 contact_after;
    f32 hold_after;
    u32 messages;
  } cases[] = {
      {"plain surface, no hold: byte kept", false, false, 0.0f, 0.0f, 7, 7, 0.0f, 1},
      {"plain surface, a hold clears the byte", false, false, 0.0f, 0.25f, 7, 0, 0.25f, 1},
      {"marking surface sets the byte", true, false, 1.0f, 0.0f, 0, 1, 0.0f, 1},
      {"marking surface under a hold ends clear", true, false, 1.0f, 0.5f, 0, 0, 0.5f, 1},
      {"holding surface raises a low hold", false, true, 1.0f, 0.25f, 5, 0, 0.6f, 0},
      {"holding surface keeps a higher hold", true, true, 0.5f, 2.0f, 5, 0, 2.0f, 0},
      {"holding surface with the gate at 0 is passed on", false, true, 0.0f, 0.0f, 5, 5, 0.0f, 1},
  };
  for (const Case& c : cases) {
    g_messages = 0;
    u8* rider = static_cast<u8*>(static_cast<void*>(qt::NewRecord<u8[128]>()));
    *reinterpret_cast<u32*>(rider + 64) = qt::ClassTable::New(16).Entry(kMessageSlot, &CountMessage).address();
    u8* ride = static_cast<u8*>(static_cast<void*>(qt::NewRecord<u8[432]>()));
    *reinterpret_cast<u32*>(ride + 4) = GuestAddress(rider);
    *reinterpret_cast<f32*>(ride + 240) = c.gate;
    *reinterpret_cast<f32*>(ride + 424) = c.hold;
    ride[244] = c.contact;
    CollisionSurface* surface = CollisionSurfaceAt(3);
    surface->flags = c.marks ? 1u << 10 : 0x0000FBFFu;
    surface->damage[16] = c.holds ? 0x08 : 0xF7;
    CollisionTriangle* t = qt::NewRecord<CollisionTriangle>();
    t->surface = 3;
    RideSurfaceContact(t, GuestAddress(ride));
    QT_EXPECT_EQ(ride[244], c.contact_after);
    QT_EXPECT_BITS(*reinterpret_cast<f32*>(ride + 424), c.hold_after);
    QT_EXPECT_EQ(g_messages, c.messages);
  }
}
