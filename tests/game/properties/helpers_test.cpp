// Creation helpers: constructors and resets of every class through the class tables, event enables,
// recent events and touch records against the clock factor (equality counts, differences wrap),
// and the playable character's request claims.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"

namespace {

// Takes a heap block of exactly the type's size and runs no constructor on it, so the caller has
// to pass the result to the matching Init or Construct function before reading a field.
template <typename T>
T* Room() {
  return static_cast<T*>(MemoryAllocate(sizeof(T)));
}

// Puts values into the touch record and the event word that differ from what the constructors
// leave (kind 0, tick 0, kEventsInitial), so a reset that skips a field shows up in the checks
// after it.
void Dirty(InstanceCreationHelperBase* h) {
  h->touch.kind = 7;
  h->touch.tick = 1234;
  h->touch.spare = 9;
  h->events = 0x12345678u;
}

}  // namespace

QT_TEST(CreationHelper, ConstructorsAndResetsOfEveryClass) {
  struct Case {
    const char* what;
    u32 table;
    u32 state;         // after construction (0xFFFFFFFF: no state word)
    bool reset_event;  // Reset clears the last event and the enables
    u32 reset_state;   // the state word after Reset of a dirtied helper (0xFFFFFFFF: kept)
  };
  const Case cases[] = {
      {"type 1", 0x2F2340, 0, true, 0},     {"type 2", 0x2F27C0, 0, true, 0},
      {"type 3", 0x2F2C88, 2, true, 2},     {"type 4", 0x2F2520, 0, true, 0},
      {"type 5", 0x2F2910, 0, false, 0},    {"type 6", 0x2F23D0, 0, true, 0},
      {"type 7", 0x2F2670, 0, true, 0xFFFFFFFFu}, {"type 8", 0x2F2CA8, 0xFFFFFFFFu, true, 0xFFFFFFFFu},
  };
  for (u32 n = 0; n < 8; ++n) {
    const Case& c = cases[n];
    // Each type gets a block of type 3's size, so the writes to state and further below stay
    // inside the allocation even for type 8, whose constructor takes only the base.
    InstanceCreationHelperType3* room = Room<InstanceCreationHelperType3>();
    InstanceCreationHelperBase* h = &room->base;
    auto* plain = reinterpret_cast<InstanceCreationHelper*>(room);
    switch (n + 1) {
      case 1: InitCreationHelperType1(plain); break;
      case 2: InitCreationHelperType2(plain); break;
      case 3: InitCreationHelperType3(room); break;
      case 4: InitCreationHelperType4(plain); break;
      case 5: InitCreationHelperType5(plain); break;
      case 6: InitCreationHelperType6(plain); break;
      case 7: InitCreationHelperType7(plain); break;
      default: InitCreationHelperType8(h); break;
    }
    QT_EXPECT_EQ(h->table, c.table);
    QT_EXPECT_EQ(h->events, kEventsInitial);
    QT_EXPECT_EQ(h->touch.kind, 0u);
    QT_EXPECT_EQ(h->touch.tick, 0u);
    if (c.state != 0xFFFFFFFFu) QT_EXPECT_EQ(room->state, c.state);
    if (n + 1 == 3) QT_EXPECT_EQ(room->further, 0u);
    Dirty(h);
    // These marks tell a kept word from a cleared one. Type 7 starts with state 0 and must still
    // show 0x55 after the reset, while type 1 must go back to 0.
    room->state = 0x55;
    room->further = 0x66;
    ResetCreationHelper(h, 1);
    // Type 5 is the one row whose reset leaves the event alone: kind 7, tick 1234 and the enables
    // from Dirty survive, though its state still goes to 0.
    QT_EXPECT_EQ(h->touch.kind, c.reset_event ? 0u : 7u);
    QT_EXPECT_EQ(h->touch.tick, c.reset_event ? 0u : 1234u);
    QT_EXPECT_EQ(h->events, c.reset_event ? kEventsInitial : 0x12345678u);
    QT_EXPECT_EQ(room->state, c.reset_state == 0xFFFFFFFFu ? 0x55u : c.reset_state);
    if (n + 1 == 3) QT_EXPECT_EQ(room->further, 0u);
    // The reset must leave the class table in place, since later calls on the helper are
    // dispatched through it.
    QT_EXPECT_EQ(h->table, c.table);
  }
}

// The same reset call gives a different result by table alone: the plain type 8 table clears the
// touch record, the subclass table keeps it. The event at tick 100 is asked about at 104, and 4
// ticks at 0.25 are exactly the 1.0 second allowed, so it still counts as recent.
QT_TEST(CreationHelper, TheFactorysTypeEightSubclassKeepsItsEventAcrossStarts) {
  InstanceCreationHelperBase* h = InitCreationHelperType8(Room<InstanceCreationHelperBase>());
  // This has to follow the constructor, which stores the plain type 8 table in the same word.
  UseType8SubclassTable(h);
  QT_EXPECT_EQ(h->table, 0x2F21F0u);
  qr::guest::TimeToTicks() = 0.25f;
  const u32 then = 100;
  RecordAgentEvent(h, 6, &then);
  ResetCreationHelper(h, 1);
  const u32 now = 104;
  QT_EXPECT_EQ(RecentEvent(h, &now, 1.0f), 1u);
  QT_EXPECT_EQ(h->events, kEventsInitial);
}

QT_TEST(CreationHelper, PlayableCharacterFieldsAndReset) {
  auto* h = CharacterPart_Construct(Room<InstanceCreationHelperPlayableCharacter>());
  QT_EXPECT_EQ(h->base.table, 0x2F2C68u);
  QT_EXPECT_EQ(h->state, 2u);
  QT_EXPECT_EQ(h->requests, 0u);
  QT_EXPECT_EQ(h->scale, 0.0f);
  // The vectors start from the x and z of this shared vector, but w is 1 whatever the source
  // holds. Comparing bits rather than floats also tells 0.0 from -0.0.
  const Vector4* origin = GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  for (const Vector4& v : h->vectors) {
    QT_EXPECT_BITS(v.x, __builtin_bit_cast(u32, origin->x));
    QT_EXPECT_BITS(v.z, __builtin_bit_cast(u32, origin->z));
    QT_EXPECT_EQ(v.w, 1.0f);
  }
  // An integer and a float claim are made first so that the reset has both request bits and stored
  // values to clear.
  const u32 value = 9;
  ClaimIntegerRequest(h, &value);
  ClaimFloatRequest3(h, 2.0f);
  h->scale = 3.0f;
  h->vectors[1].x = 8.0f;
  Dirty(&h->base);
  ResetCreationHelper(&h->base, 0);
  QT_EXPECT_EQ(h->requests, 0u);
  QT_EXPECT_EQ(h->int_request, 0u);
  QT_EXPECT_EQ(h->float_requests[2], 0.0f);
  QT_EXPECT_EQ(h->scale, 0.0f);
  QT_EXPECT_EQ(h->vectors[1].w, 1.0f);
  QT_EXPECT_BITS(h->vectors[1].x, __builtin_bit_cast(u32, origin->x));
  QT_EXPECT_EQ(h->base.events, kEventsInitial);
  QT_EXPECT_EQ(h->base.table, 0x2F2C68u);
  // The constructor must also be the port registered for this retail address, so that a call
  // through the address reaches the same function.
  QT_EXPECT_EQ(qt::RetailPortIndex(0x00140070u), qt::PortIndex(&CharacterPart_Construct));
}

// The first claim wins: it answers 1, stores its value and sets its bit in requests, and later
// claims answer 0 and change nothing until the bit is cleared. The integer claim uses bit 16, the
// four float claims bits 17 to 20, and bit 0 is independent of them all.
QT_TEST(CreationHelper, RequestClaims) {
  auto* h = CharacterPart_Construct(Room<InstanceCreationHelperPlayableCharacter>());
  h->requests = 1;  // the mode flag
  const u32 first = 5, second = 6;
  QT_EXPECT_EQ(ClaimIntegerRequest(h, &first), 1u);
  QT_EXPECT_EQ(ClaimIntegerRequest(h, &second), 0u);
  QT_EXPECT_EQ(h->int_request, 5u);
  using Claim = u32 (*)(InstanceCreationHelperPlayableCharacter*, f32);
  const Claim claims[4] = {&ClaimFloatRequest1, &ClaimFloatRequest2, &ClaimFloatRequest3, &ClaimFloatRequest4};
  for (u32 i = 0; i < 4; ++i) {
    QT_EXPECT_EQ(claims[i](h, 1.0f + static_cast<f32>(i)), 1u);
    QT_EXPECT_EQ(claims[i](h, 9.0f), 0u);
    QT_EXPECT_EQ(h->float_requests[i], 1.0f + static_cast<f32>(i));
    QT_EXPECT_EQ((h->requests >> (17 + i)) & 1, 1u);
  }
  ClearFloatClaims(h);
  // Bits 17 to 20 are gone. What is left is 0x10000 for the integer claim plus 1 for the mode
  // flag.
  QT_EXPECT_EQ(h->requests, 0x10001u);  // the integer claim and the mode flag stay
  QT_EXPECT_EQ(ClaimFloatRequest2(h, 7.0f), 1u);
  QT_EXPECT_EQ(ClaimIntegerRequest(h, &second), 0u);
  ClearIntegerClaim(h);
  QT_EXPECT_EQ(ClaimIntegerRequest(h, &second), 1u);
  QT_EXPECT_EQ(h->int_request, 6u);
  // Bit 18 from the second float's new claim, bit 16 from the new integer claim and bit 0 add up
  // to 0x50001.
  QT_EXPECT_EQ(h->requests, 0x50001u);
}

QT_TEST(CreationHelper, TheConstantFunctions) {
  QT_EXPECT_EQ(CreationHelperAnswer4(), 4u);
  QT_EXPECT_EQ(CreationHelperAnswer5(), 5u);
  QT_EXPECT_EQ(CreationHelperAnswer6(), 6u);
  QT_EXPECT_EQ(CreationHelperAnswer7(), 7u);
  QT_EXPECT_EQ(CreationHelperAnswerOne(), 1u);
  QT_EXPECT_EQ(CreationHelperAnswerOneAgain(), 1u);
}

// Four words are tried for each kind with a bit: all clear, all set, only its bit, and all but its
// bit. Together they show that this bit alone decides. Kinds 7 and 9 share bit 18, and kinds
// outside 3 to 9 are enabled even when the word is 0.
QT_TEST(CreationHelper, EventEnables) {
  struct Case {
    u32 kind;
    u32 bit;  // 32: answers 1 whatever the word
  };
  const Case cases[] = {{0, 32}, {1, 32}, {2, 32}, {3, 13}, {4, 19}, {5, 15}, {6, 16},
                        {7, 18}, {8, 17}, {9, 18}, {10, 32}, {200, 32}};
  InstanceCreationHelper* h = InitCreationHelperType1(Room<InstanceCreationHelper>());
  for (const Case& c : cases) {
    h->base.events = 0;
    QT_EXPECT_EQ(IsEventEnabled(&h->base, c.kind), c.bit == 32 ? 1u : 0u);
    h->base.events = ~0u;
    QT_EXPECT_EQ(IsEventEnabled(&h->base, c.kind), 1u);
    // The marker 32 must not reach the shifts below, because shifting a 32-bit value by 32 is
    // undefined.
    if (c.bit != 32) {
      h->base.events = 1u << c.bit;
      QT_EXPECT_EQ(IsEventEnabled(&h->base, c.kind), 1u);
      h->base.events = ~(1u << c.bit);
      QT_EXPECT_EQ(IsEventEnabled(&h->base, c.kind), 0u);
    }
  }
}

QT_TEST(CreationHelper, RecentEvents) {
  qr::guest::TimeToTicks() = 0.25f;
  struct Case {
    u32 kind, then, now;
    f32 seconds;
    u32 recent;
  };
  // The tick difference is taken modulo 2^32 and read as signed. From 0xFFFFFFF8 to 4 is 12 ticks,
  // or 3 seconds at 0.25, while from 50 to 40 is -10 ticks, or -2.5 seconds, which is within a
  // limit of 0.
  const Case cases[] = {
      {0, 0, 0, 100.0f, 0},           // after a reset
      {5, 40, 40, 1.0f, 0},           // kinds below 6, even at the tick of the event
      {6, 40, 48, 2.0f, 1},           // 8 ticks are 2 seconds: equality counts
      {6, 40, 49, 2.0f, 0},
      {9, 0xFFFFFFF8u, 4, 3.0f, 1},   // the difference wraps: 12 ticks
      {6, 50, 40, 0.0f, 1},           // a clock that went back: a negative time
  };
  InstanceCreationHelper* h = InitCreationHelperType2(Room<InstanceCreationHelper>());
  for (const Case& c : cases) {
    RecordAgentEvent(&h->base, c.kind, &c.then);
    QT_EXPECT_EQ(RecentEvent(&h->base, &c.now, c.seconds), c.recent);
  }
}

QT_TEST(CreationHelper, TouchRecords) {
  qr::guest::TimeToTicks() = 0.25f;
  TouchRecord* r = qt::NewRecord<TouchRecord>();
  struct Case {
    u32 recorded, asked, then, now;
    f32 seconds;
    u32 within;
  };
  const Case cases[] = {
      {3, 4, 10, 10, 100.0f, 0},  // another kind, whatever the time
      {4, 4, 10, 14, 1.0f, 1},    // exactly the seconds
      {4, 4, 10, 15, 1.0f, 0},
      {5, 5, 0xFFFFFFFEu, 2, 1.0f, 1},
      {0, 3, 0, 0, 100.0f, 0},    // nothing recorded
  };
  for (const Case& c : cases) {
    // Without this reset the last row, which records nothing, would still see kind 5 from the row
    // before it.
    ResetTouch(r);
    if (c.recorded != 0) RecordTouch(r, c.recorded, &c.then);
    QT_EXPECT_EQ(WasTouchedWithin(r, c.asked, &c.now, c.seconds), c.within);
  }
  // All three words are made nonzero, so the checks show that the reset clears each of them.
  RecordTouch(r, 4, &cases[1].now);
  r->spare = 3;
  ResetTouch(r);
  QT_EXPECT_EQ(r->kind, 0u);
  QT_EXPECT_EQ(r->tick, 0u);
  QT_EXPECT_EQ(r->spare, 0u);
}

// Bit 0 of the destroy argument decides whether the memory is freed. With 2 the helper stays
// readable and holds the base class's table; with 3 the block is gone, so only the heap census may
// be checked.
QT_TEST(CreationHelper, DestructionThroughTheTable) {
  InstanceCreationHelper* h = InitCreationHelperType6(Room<InstanceCreationHelper>());
  CallClassTableAt(h, InstanceCreationHelperBase::kTableWord, kHelperDestroySlot, 2u);
  QT_EXPECT_EQ(h->base.table, 0x303350u);
  h = InitCreationHelperType6(Room<InstanceCreationHelper>());
  // Counted after the allocation, so the drop of one is the helper itself.
  const u32 items = qt::HeapItemsInUse();
  CallClassTableAt(h, InstanceCreationHelperBase::kTableWord, kHelperDestroySlot, 3u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);
}
