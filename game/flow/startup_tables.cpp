/*
 * Clears the custom pickup and projectile slots, fills rate records and colour bytes, sets the
 * colour module's statics and walks lists of twelve-byte strings. The resets and the colour module
 * write straight to fixed guest memory, while the other functions work on the record handed to
 * them. A list walk starts with First or Last, asks IsDone before each Current, and moves with
 * Next or Previous. The iterator only borrows its list: destroying it leaves the list and its
 * strings alone.
 */
#include "game/flow/startup_tables.h"

#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

constexpr f32 kFullColour = 192.0f;
constexpr f32 kFullAlpha = 128.0f;
constexpr u32 kStringBytes = 12;

u8 Channel(f32 x, f32 full) { return static_cast<u8>(FloatToInt(x * full)); }

struct StringList {
  u32 first;
  s32 count;
};
const StringList* ListOf(const StringListIterator* it) {
  return GuestPointer<const StringList>(it->list);
}

}  // namespace

void ResetCustomPickups() {
  memset(qr::guest::PickupSlotParams(), 0, qr::guest::kPickupSlotParamsSize);
  memset(qr::guest::PickupSlotModeLists(), 0, qr::guest::kPickupSlotModeListsSize);
  memset(qr::guest::PickupSlotSetUps(), 0, qr::guest::kPickupSlotSetUpsSize);
  memset(qr::guest::PickupSlotInstalled(), 0, qr::guest::kPickupSlotInstalledSize);
}

void ResetCustomProjectiles() {
  memset(qr::guest::ProjectileSlotParams(), 0, qr::guest::kProjectileSlotParamsSize);
  memset(qr::guest::ProjectileSlotModeLists(), 0, qr::guest::kProjectileSlotModeListsSize);
  memset(qr::guest::ProjectileSlotSetUps(), 0, qr::guest::kProjectileSlotSetUpsSize);
  memset(qr::guest::ProjectileSlotInstalled(), 0, qr::guest::kProjectileSlotInstalledSize);
}

// The span is taken from the full inner square and then cut to 16 bits; the divisor uses the cut
// value. Radii 3 and 5 store 9 and 16 and divide the scale by 17. The added 1 keeps the divisor
// from being zero when both radii are equal. An inner radius above 181 no longer fits the signed
// 16-bit square.
RateRecord* MakeRate(RateRecord* r, s32 inner, s32 outer, f32 scale) {
  const s32 inner_squared = inner * inner;
  r->inner_squared = static_cast<s16>(inner_squared);
  r->span = static_cast<u16>(outer * outer - inner_squared);
  r->scale = scale / static_cast<f32>(static_cast<u32>(r->span) + 1u);
  return r;
}

void ColourSetRed(u8* colour, f32 x) { colour[0] = Channel(x, kFullColour); }
void ColourSetGreen(u8* colour, f32 x) { colour[1] = Channel(x, kFullColour); }
void ColourSetBlue(u8* colour, f32 x) { colour[2] = Channel(x, kFullColour); }
void ColourSetAlpha(u8* colour, f32 x) { colour[3] = Channel(x, kFullAlpha); }

void ConstructColourModule() {
  f32* ranges = GuestPointer<f32>(qr::guest::kColourModuleRanges);
  ranges[0] = 0.0f;
  ranges[1] = 1.0f;
  ranges[2] = 0.0f;
  ranges[3] = 1.0f;
  // Bytes 4 to 7 of this block are skipped and keep what they held.
  u8* steps = GuestPointer<u8>(qr::guest::kColourModuleSteps);
  *reinterpret_cast<u32*>(steps) = 0;
  *reinterpret_cast<f32*>(steps + 8) = 0.01f;
  *reinterpret_cast<f32*>(steps + 12) = 0.01f;
  *reinterpret_cast<f32*>(steps + 16) = 2.0f;
}

void InitColourModule(u32 initialise, u32 priority) {
  if (initialise == 1 && priority == 0xFFFF) ConstructColourModule();
}

void StringListIterator::First(StringListIterator* it) { it->index = 0; }
// An empty list gives index -1, which IsDone reports as finished at once.
void StringListIterator::Last(StringListIterator* it) { it->index = ListOf(it)->count - 1; }
void StringListIterator::Next(StringListIterator* it) { it->index = it->index + 1; }
void StringListIterator::Previous(StringListIterator* it) { it->index = it->index - 1; }
u32 StringListIterator::IsDone(StringListIterator* it) {
  // Testing both ends lets one check stop a forward walk at count and a backward walk at -1.
  return it->index < 0 || it->index >= ListOf(it)->count ? 1 : 0;
}
u32 StringListIterator::Current(StringListIterator* it) {
  // There is no range check here, so IsDone must have answered 0 first. Index 2 gives the first
  // element's address plus 24.
  return ListOf(it)->first + kStringBytes * static_cast<u32>(it->index);
}
void StringListIterator::Assign(StringListIterator* it, const StringListIterator* other) {
  // Only the position is copied; the class table of the target stays.
  it->list = other->list;
  it->index = other->index;
}
void StringListIterator::Destroy(StringListIterator* it, u32 flags) { BaseDestroy(it, flags); }
void StringListIterator::BaseDestroy(StringListIterator* it, u32 flags) {
  it->table = qr::guest::kStringListIteratorMethods;
  if ((flags & 1u) != 0) MemoryDeallocate_(it);
}

QR_RETAIL_PORT(0x0011EAA8, ResetCustomPickups);
QR_RETAIL_PORT(0x0011EF50, ResetCustomProjectiles);
QR_RETAIL_PORT(0x001011D8, MakeRate);
QR_RETAIL_PORT(0x00101698, ColourSetRed);
QR_RETAIL_PORT(0x001016B8, ColourSetGreen);
QR_RETAIL_PORT(0x001016D8, ColourSetBlue);
QR_RETAIL_PORT(0x00101678, ColourSetAlpha);
QR_RETAIL_PORT(0x001016F8, ConstructColourModule);
QR_RETAIL_PORT(0x001010E8, InitColourModule);
QR_RETAIL_PORT(0x00101488, StringListIterator::First);
QR_RETAIL_PORT(0x00101490, StringListIterator::Last);
QR_RETAIL_PORT(0x00101650, StringListIterator::Next);
QR_RETAIL_PORT(0x001014A8, StringListIterator::Previous);
QR_RETAIL_PORT(0x00101620, StringListIterator::IsDone);
QR_RETAIL_PORT(0x001014B8, StringListIterator::Current);
QR_RETAIL_PORT(0x00101660, StringListIterator::Assign);
QR_RETAIL_PORT(0x00101458, StringListIterator::Destroy);
QR_RETAIL_PORT(0x00101428, StringListIterator::BaseDestroy);
