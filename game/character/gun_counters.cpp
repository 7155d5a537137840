// The gun's counters in its word +8 and the window since its last shot. Script commands add to the
// counters with amounts from script data: sums are compared unsigned and the stored values always
// fit their fields.
#include "game/character/character_gun.h"

#include "game/core/clock.h"
#include "game/instances/instance_context.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kCounters = 8;
constexpr u32 kStamp = 20;
constexpr u32 kAmmoShift = 13;
constexpr u32 kAmmoMask = 0x7Fu << kAmmoShift;
constexpr u32 kSecondShift = 9;
constexpr u32 kSecondMask = 0xFu << kSecondShift;

u32& Counters(u32 gun) { return *GuestPointer<u32>(gun + kCounters); }
u32 Field(u32 gun, u32 mask, u32 shift) { return (Counters(gun) & mask) >> shift; }
void Store(u32 gun, u32 mask, u32 shift, u32 value) {
  Counters(gun) = (Counters(gun) & ~mask) | ((value << shift) & mask);
}

}  // namespace

u32 FUN_0015f010(u32 gun, u32 rounds) {
  const u32 sum = Field(gun, kAmmoMask, kAmmoShift) + rounds;
  Store(gun, kAmmoMask, kAmmoShift, sum < 100 ? sum : 99);
  return sum < 100 ? 1 : 0;
}

u32 FUN_0015efb8(u32 gun, u32 count) {
  const u32 sum = Field(gun, kSecondMask, kSecondShift) + count;
  Store(gun, kSecondMask, kSecondShift, sum < 10 ? sum : 9);
  return sum < 10 ? 1 : 0;
}

u32 FUN_0015ef58(u32 gun, u32 rounds) {
  const u32 left = Field(gun, kAmmoMask, kAmmoShift);
  if (left < rounds) {
    Store(gun, kAmmoMask, kAmmoShift, 0);
    return 0;
  }
  Store(gun, kAmmoMask, kAmmoShift, left - rounds);
  return 1;
}

bool WithinTicksOfMark(u32 gun, s32 ticks) {
  // The owner's CharacterAgent (+0) holds its InstanceContext at +0.
  const u32 owner = *GuestPointer<u32>(gun);
  const auto* instance = GuestPointer<const InstanceContext>(*GuestPointer<u32>(owner));
  const s32 now = GetContextClock(instance)->time;
  return ticks >= static_cast<s32>(static_cast<u32>(now) - *GuestPointer<u32>(gun + kStamp));
}

QR_RETAIL_PORT(0x0015F010, FUN_0015f010);
QR_RETAIL_PORT(0x0015EFB8, FUN_0015efb8);
QR_RETAIL_PORT(0x0015EF58, FUN_0015ef58);
QR_RETAIL_PORT(0x0015F078, WithinTicksOfMark);
