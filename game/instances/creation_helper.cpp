/*
 * Builds, resets, queries and destroys the per-type helper records. Construction is layered: the
 * shared touch record, event word and class table come first, then the fields the type adds.
 * ResetCreationHelper later goes through that table to a body that restores some, all or none of
 * the fields but leaves the table alone. NewCreationHelper chooses size and constructor from the
 * type number. In the playable character's helper, bits of the requests word decide which claim
 * may write a request field.
 */
#include "game/instances/creation_helper.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"

namespace {

// Shared by constructors and resets, so it leaves the table alone. Kind 0 makes RecentEvent answer
// 0 whatever the tick, and the initial event word enables all of kinds 3 to 9.
void ClearEvent(InstanceCreationHelperBase* h) {
  h->touch.kind = 0;
  h->touch.tick = 0;
  h->touch.spare = 0;
  h->events = kEventsInitial;
}

void Start(InstanceCreationHelperBase* h, u32 table) {
  h->touch.unused[0] = h->touch.unused[1] = h->touch.unused[2] = 0;
  ClearEvent(h);
  h->table = table;
}

InstanceCreationHelper* StartPlain(InstanceCreationHelper* h, u32 table) {
  Start(&h->base, table);
  h->state = 0;
  return h;
}

// Whether seconds covers the ticks from `then` to *now (a wrapping 32-bit difference).
u32 Within(u32 then, const u32* now, f32 seconds) {
  // Unsigned subtraction keeps the count right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ticks. The signed cast makes a `then` later than *now a negative count, which lies within any
  // seconds of 0 or more.
  const s32 ticks = static_cast<s32>(*now - then);
  return seconds >= qr::guest::TimeToTicks() * static_cast<f32>(ticks) ? 1 : 0;
}

// Answers 1 to the claim that takes the bit and 0 to a later one, whose value is dropped. The
// field is meaningful only while its bit is set, since clearing a claim leaves the old value
// behind.
u32 Claim(InstanceCreationHelperPlayableCharacter* h, u32 bit, u32* field, u32 value) {
  if ((h->requests & bit) != 0) return 0;
  h->requests |= bit;
  *field = value;
  return 1;
}
u32 ClaimFloat(InstanceCreationHelperPlayableCharacter* h, u32 n, f32 value) {
  // n must be 0 to 3: n = 2 claims bit 19 and writes float_requests[2], while 4 would take bit 21
  // and land in scale. The float travels as its bit pattern so that Claim can store either kind of
  // request.
  return Claim(h, 1u << (17 + n), reinterpret_cast<u32*>(&h->float_requests[n]), gm::BitsOf(value));
}

// Serves both construction and Reset, so it writes every field but the table and the touch
// record's unused bytes, which Start sets.
void SetPlayableCharacterFields(InstanceCreationHelperPlayableCharacter* h) {
  ClearEvent(&h->base);
  h->state = 2;
  h->reserved = 0;
  h->requests = 0;
  h->int_request = 0;
  for (f32& f : h->float_requests) f = 0.0f;
  h->scale = 0.0f;
  h->padding[0] = h->padding[1] = 0;
  const Vector4* origin = GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  for (Vector4& v : h->vectors) {
    v = *origin;
    // The whole vector is copied first, so w has to be set afterwards.
    v.w = 1.0f;
  }
}

}  // namespace

InstanceCreationHelper* InitCreationHelperType1(InstanceCreationHelper* h) {
  return StartPlain(h, qr::guest::kCreationHelperType1Methods);
}
InstanceCreationHelper* InitCreationHelperType2(InstanceCreationHelper* h) {
  return StartPlain(h, qr::guest::kCreationHelperType2Methods);
}
InstanceCreationHelperType3* InitCreationHelperType3(InstanceCreationHelperType3* h) {
  Start(&h->base, qr::guest::kCreationHelperType3Methods);
  h->state = 2;
  h->further = 0;
  return h;
}
InstanceCreationHelper* InitCreationHelperType4(InstanceCreationHelper* h) {
  return StartPlain(h, qr::guest::kCreationHelperType4Methods);
}
InstanceCreationHelper* InitCreationHelperType5(InstanceCreationHelper* h) {
  return StartPlain(h, qr::guest::kCreationHelperType5Methods);
}
InstanceCreationHelper* InitCreationHelperType6(InstanceCreationHelper* h) {
  return StartPlain(h, qr::guest::kCreationHelperType6Methods);
}
InstanceCreationHelper* InitCreationHelperType7(InstanceCreationHelper* h) {
  return StartPlain(h, qr::guest::kCreationHelperType7Methods);
}
InstanceCreationHelperBase* InitCreationHelperType8(InstanceCreationHelperBase* h) {
  // Calls Start directly: a type 8 helper ends after 20 bytes, and StartPlain would write a state
  // word past it.
  Start(h, qr::guest::kCreationHelperType8Methods);
  return h;
}
InstanceCreationHelperPlayableCharacter* CharacterPart_Construct(
    InstanceCreationHelperPlayableCharacter* h) {
  Start(&h->base, qr::guest::kCreationHelperPlayableCharacterMethods);
  SetPlayableCharacterFields(h);
  return h;
}
// Call after InitCreationHelperType8, which writes its own table. From then on ResetCreationHelper
// reaches an empty body, so the touch record and event word survive a reset.
void UseType8SubclassTable(InstanceCreationHelperBase* h) {
  h->table = qr::guest::kCreationHelperType8SubclassMethods;
}

void DestroyCreationHelper(InstanceCreationHelperBase* h, u32 flags) {
  // The base table has a destroy entry and no reset entry, so a helper destroyed without bit 0
  // must not be reset through its table.
  h->table = qr::guest::kCreationHelperBaseMethods;
  if ((flags & 1) != 0) MemoryDeallocate2_(h);
}

void ResetCreationHelper(InstanceCreationHelperBase* h, u32 restart) {
  CallClassTableAt(h, InstanceCreationHelperBase::kTableWord, kHelperResetSlot, restart);
}

void ResetCreationHelperPlain(InstanceCreationHelper* h, u32) {
  ClearEvent(&h->base);
  h->state = 0;
}
void ResetCreationHelperType3(InstanceCreationHelperType3* h, u32) {
  ClearEvent(&h->base);
  h->state = 2;
  h->further = 0;
}
// Keeps the last touch and the event word, unlike type 7, which clears those and keeps its state.
void ResetCreationHelperType5(InstanceCreationHelper* h, u32) { h->state = 0; }
void ResetCreationHelperType7(InstanceCreationHelper* h, u32) { ClearEvent(&h->base); }
void ResetCreationHelperType8(InstanceCreationHelperBase* h, u32) { ClearEvent(h); }
void ResetCreationHelperPlayableCharacter(InstanceCreationHelperPlayableCharacter* h, u32) {
  SetPlayableCharacterFields(h);
}
void ResetCreationHelperNothing(InstanceCreationHelperBase*, u32) {}

// Kind minus 3 indexes the table: kind 4 reads bit 19. Kinds 7 and 9 share bit 18, so clearing it
// disables both.
u32 IsEventEnabled(const InstanceCreationHelperBase* h, u32 kind) {
  // The enable bit of kinds 3 to 9.
  static constexpr u8 kBits[7] = {13, 19, 15, 16, 18, 17, 18};
  if (kind < 3 || kind > 9) return 1;
  return (h->events >> kBits[kind - 3]) & 1;
}

u32 RecentEvent(const InstanceCreationHelperBase* h, const u32* now, f32 seconds) {
  // Turns away a cleared record too (kind 0), whose tick 0 would otherwise be measured as a real
  // time.
  if (h->touch.kind < 6) return 0;
  return Within(h->touch.tick, now, seconds);
}

u32 ClaimIntegerRequest(InstanceCreationHelperPlayableCharacter* h, const u32* value) {
  // *value is read before the claim is tested, so the pointer must be valid even when the claim
  // loses.
  return Claim(h, kIntegerClaim, &h->int_request, *value);
}
u32 ClaimFloatRequest1(InstanceCreationHelperPlayableCharacter* h, f32 v) {
  return ClaimFloat(h, 0, v);
}
u32 ClaimFloatRequest2(InstanceCreationHelperPlayableCharacter* h, f32 v) {
  return ClaimFloat(h, 1, v);
}
u32 ClaimFloatRequest3(InstanceCreationHelperPlayableCharacter* h, f32 v) {
  return ClaimFloat(h, 2, v);
}
u32 ClaimFloatRequest4(InstanceCreationHelperPlayableCharacter* h, f32 v) {
  return ClaimFloat(h, 3, v);
}
// The mask drops bits 17 to 20 together and leaves the integer claim (bit 16) and the mode flag
// (bit 0) as they were.
void ClearFloatClaims(InstanceCreationHelperPlayableCharacter* h) { h->requests &= 0xFFE1FFFFu; }
void ClearIntegerClaim(InstanceCreationHelperPlayableCharacter* h) {
  h->requests &= ~kIntegerClaim;
}

u32 CreationHelperAnswer4() { return 4; }
u32 CreationHelperAnswer5() { return 5; }
u32 CreationHelperAnswer6() { return 6; }
u32 CreationHelperAnswer7() { return 7; }
u32 CreationHelperAnswerOne() { return 1; }
u32 CreationHelperAnswerOneAgain() { return 1; }

void ResetTouch(TouchRecord* r) {
  r->kind = 0;
  r->tick = 0;
  r->spare = 0;
}
void RecordTouch(TouchRecord* r, u32 kind, const u32* now) {
  // Only the low 8 bits are kept: kind 256 would be stored as 0, which reads as no touch.
  r->kind = static_cast<u8>(kind);
  r->tick = *now;
}
u32 WasTouchedWithin(const TouchRecord* r, u32 kind, const u32* now, f32 seconds) {
  if (r->kind != kind) return 0;
  return Within(r->tick, now, seconds);
}

// The functions only the game's data reaches keep their place in the function table: this list
// holds their indices for the data that names them.
extern "C" __attribute__((used)) void (*const qr_creation_helper_data_functions[])() = {
    ClassMethod(&ClearFloatClaims),        ClassMethod(&ClearIntegerClaim),
    ClassMethod(&CreationHelperAnswer4),   ClassMethod(&CreationHelperAnswer5),
    ClassMethod(&CreationHelperAnswer6),   ClassMethod(&CreationHelperAnswer7),
    ClassMethod(&CreationHelperAnswerOne), ClassMethod(&CreationHelperAnswerOneAgain),
};

QR_RETAIL_PORT(0x00140070, CharacterPart_Construct);

namespace {
#define QR_HELPER_SLOTS(name, reset)                                \
  const ClassTableSlot k##name##Slots[] = {                         \
      QR_SLOT_METHOD(kHelperDestroySlot, 0, &DestroyCreationHelper), \
      QR_SLOT_METHOD(kHelperResetSlot, 0, &reset)}
QR_HELPER_SLOTS(HelperBase, ResetCreationHelperNothing);
QR_HELPER_SLOTS(HelperType1, ResetCreationHelperPlain);
QR_HELPER_SLOTS(HelperType3, ResetCreationHelperType3);
QR_HELPER_SLOTS(HelperType5, ResetCreationHelperType5);
QR_HELPER_SLOTS(HelperType7, ResetCreationHelperType7);
QR_HELPER_SLOTS(HelperType8, ResetCreationHelperType8);
QR_HELPER_SLOTS(HelperPlayableCharacter, ResetCreationHelperPlayableCharacter);
#undef QR_HELPER_SLOTS
const ClassTableSlot kHelperBaseOnlySlots[] = {
    QR_SLOT_METHOD(kHelperDestroySlot, 0, &DestroyCreationHelper)};
}  // namespace
QR_CLASS_TABLE(InstanceCreationHelperBase, qr::guest::kCreationHelperBaseMethods,
               kHelperBaseOnlySlots);
QR_CLASS_TABLE(InstanceCreationHelperType1, qr::guest::kCreationHelperType1Methods,
               kHelperType1Slots);
// Types 2, 4 and 6 use type 1's slots because their Reset is the same plain one; each still has
// its own table address.
QR_CLASS_TABLE(InstanceCreationHelperType2, qr::guest::kCreationHelperType2Methods,
               kHelperType1Slots);
QR_CLASS_TABLE(InstanceCreationHelperType3, qr::guest::kCreationHelperType3Methods,
               kHelperType3Slots);
QR_CLASS_TABLE(InstanceCreationHelperType4, qr::guest::kCreationHelperType4Methods,
               kHelperType1Slots);
QR_CLASS_TABLE(InstanceCreationHelperType5, qr::guest::kCreationHelperType5Methods,
               kHelperType5Slots);
QR_CLASS_TABLE(InstanceCreationHelperType6, qr::guest::kCreationHelperType6Methods,
               kHelperType1Slots);
QR_CLASS_TABLE(InstanceCreationHelperType7, qr::guest::kCreationHelperType7Methods,
               kHelperType7Slots);
QR_CLASS_TABLE(InstanceCreationHelperType8, qr::guest::kCreationHelperType8Methods,
               kHelperType8Slots);
// kHelperBaseSlots carries the empty Reset, whereas kHelperBaseOnlySlots has no Reset entry at
// all.
QR_CLASS_TABLE(InstanceCreationHelperType8Subclass, qr::guest::kCreationHelperType8SubclassMethods,
               kHelperBaseSlots);
QR_CLASS_TABLE(InstanceCreationHelperPlayableCharacter,
               qr::guest::kCreationHelperPlayableCharacterMethods, kHelperPlayableCharacterSlots);

namespace {

// Must agree with the constructor NewCreationHelper picks, which fills the whole structure: 96
// bytes for type 0, 28 for 3, 20 for 8 and 24 otherwise.
u32 CreationHelperBytes(u32 type) {
  switch (type) {
    case 0: return sizeof(InstanceCreationHelperPlayableCharacter);
    case 3: return sizeof(InstanceCreationHelperType3);
    case 8: return 20;
    default: return sizeof(InstanceCreationHelper);
  }
}

}  // namespace

InstanceCreationHelperBase* NewCreationHelper(u32 type) {
  void* memory = QR_ALLOCATE(CreationHelperBytes(type), "NewCreationHelper");
  // The constructors write through the pointer unchecked, so a failed allocation has to stop here.
  if (memory == nullptr) return nullptr;
  switch (type) {
    case 0:
      return &CharacterPart_Construct(
                  static_cast<InstanceCreationHelperPlayableCharacter*>(memory))
                  ->base;
    case 3:
      return &InitCreationHelperType3(static_cast<InstanceCreationHelperType3*>(memory))->base;
    case 8: {
      auto* h = InitCreationHelperType8(static_cast<InstanceCreationHelperBase*>(memory));
      UseType8SubclassTable(h);
      return h;
    }
    default: break;
  }
  auto* h = static_cast<InstanceCreationHelper*>(memory);
  switch (type) {
    case 1: return &InitCreationHelperType1(h)->base;
    case 2: return &InitCreationHelperType2(h)->base;
    case 4: return &InitCreationHelperType4(h)->base;
    case 5: return &InitCreationHelperType5(h)->base;
    case 6: return &InitCreationHelperType6(h)->base;
    // Takes type 7 and also a number above 8, which got the 24 bytes of the default size.
    default: return &InitCreationHelperType7(h)->base;
  }
}

QR_RETAIL_PORT(0x00140238, ClaimIntegerRequest);
QR_RETAIL_PORT(0x00140278, ClaimFloatRequest1);
QR_RETAIL_PORT(0x001402A8, ClaimFloatRequest2);
QR_RETAIL_PORT(0x001402D8, ClaimFloatRequest3);
QR_RETAIL_PORT(0x00140308, ClaimFloatRequest4);
