// The module's view of guest memory: the fixed layout, the guest map's accessors, values written by
// the host's guest image, and fakes of imports.
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/new.h"
#include "game/platform/imports.h"
#include "game/platform/math_imports.h"
#include "game/platform/module.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

// One parameter each of a signed, a float and a 64-bit type, so the tests can see how the kit
// records every kind.
QR_IMPORT("kit_probe") u32 kit_probe(s32 a, f32 b, u64 c);

namespace {
// One static with a starting value and one without: the first shows that initial data is loaded,
// the second that the rest starts at zero.
u32 g_static_word = 0x600DF00Du;
u32 g_zero_word;
}  // namespace

QT_TEST(Layout, StackStaticsAndHeapLieInTheirRanges) {
  // Volatile and with its address taken, the local has to live in memory, so its address shows
  // where the data stack is.
  volatile u32 local = 0;
  const u32 stack = GuestAddress(const_cast<u32*>(&local));
  QT_EXPECT_LT(stack, qr::guest::kStackPointerStart);
  QT_EXPECT_GE(GuestAddress(&g_static_word), qr::guest::kModuleStatics);
  QT_EXPECT_LT(GuestAddress(&g_zero_word), qr::guest::kModuleStatics + qr::guest::kModuleStaticsSize);
  QT_EXPECT_EQ(g_static_word, 0x600DF00Du);
  QT_EXPECT_EQ(g_zero_word, 0u);
}

QT_TEST(GuestMap, AccessorsReadWhatTheHostWrote) {
  QT_EXPECT_EQ(qr::guest::FrameCounter(), 1234u);
  QT_EXPECT_EQ(qr::guest::GameContext(), 0x00400000u);
  // Nothing else in the data image was touched.
  QT_EXPECT_EQ(*GuestPointer<u32>(qr::guest::kRetailDataImage), 0u);
}

// The accessors return references into guest memory, so an assignment or += stores straight to the
// fixed address.
QT_TEST(GuestMap, WritesLandAtTheFixedAddress) {
  qr::guest::ChunkLoadingManager() = 0x00500010u;
  qr::guest::FrameCounter() += 1;
}

QT_TEST(GuestImage, ClassTableEntriesAreEightBytes) {
  struct Slot {
    s16 adjust;
    s16 second;
    u32 index;
  };
  // Two 16-bit fields and a 32-bit index fill 8 bytes without padding, so table[1] is read at
  // 0x002E0008. A different size would misread every entry after the first.
  static_assert(sizeof(Slot) == 8);
  const Slot* table = GuestPointer<Slot>(0x002E0000u);
  QT_EXPECT_EQ(table[0].adjust, 0);
  QT_EXPECT_EQ(table[0].index, 17u);
  QT_EXPECT_EQ(table[1].adjust, -8);
  QT_EXPECT_EQ(table[1].index, 18u);
  QT_EXPECT_EQ(*GuestPointer<f32>(0x002E0100u), 0.5f);
}

QT_TEST(Fakes, ImportsAreRecordedAndReturnWhatTheTestSet) {
  QT_EXPECT_EQ(kit_probe(-5, 1.5f, 0x100000000ull), 0u);
  qt::SetReturn("kit_probe", 42);
  QT_EXPECT_EQ(kit_probe(7, -2.0f, 3), 42u);
  QT_ASSERT_EQ(qt::Calls("kit_probe"), 2u);
  // Arguments are recorded as 64-bit words: a negative s32 is sign-extended, a float appears as
  // its bits (1.5 is 0x3FC00000), and a u64 keeps its upper half. The indices are the call, then
  // the argument, both from 0.
  QT_EXPECT_EQ(qt::CallArg("kit_probe", 0, 0), static_cast<u64>(-5ll));
  QT_EXPECT_EQ(qt::CallArg("kit_probe", 0, 1), 0x3FC00000ull);
  QT_EXPECT_EQ(qt::CallArg("kit_probe", 0, 2), 0x100000000ull);
  QT_EXPECT_EQ(qt::CallArg("kit_probe", 1, 0), 7ull);
}

QT_TEST(GuestImage, PlacementNewBuildsARecordInGuestMemory) {
  struct Record {
    u32 tag = 0x51524543u;
    f32 scale = 0.25f;
  };
  // Placement new runs the default member initialisers at the given address and allocates nothing,
  // so the fields can be read back through the plain guest address.
  Record* r = new (GuestPointer<void>(0x00400000u)) Record;
  QT_EXPECT_EQ(GuestAddress(r), 0x00400000u);
  QT_EXPECT_EQ(*GuestPointer<u32>(0x00400000u), 0x51524543u);
  QT_EXPECT_EQ(r->scale, 0.25f);
}

QT_TEST(Fakes, QueuedAnswersComeFirstCallByCall) {
  qt::Answer("kit_probe", 1);
  qt::Answer("kit_probe", 2);
  // Setting the standing return value does not displace the queued answers: 1 and 2 are used up
  // first, then 9 repeats.
  qt::SetReturn("kit_probe", 9);
  const u32 want[] = {1, 2, 9, 9};
  for (u32 w : want) QT_EXPECT_EQ(kit_probe(0, 0.0f, 0), w);
}

QT_TEST(Fakes, AnAnswerWritesItsOutRecordAtTheAddressPassed) {
  struct Out {
    u32 word;
    f32 value;
  };
  Out out = {7, 0.0f};
  const Out filled = {0x1234u, 0.5f};
  // The fake returns 3 and copies the record to the address held in argument 0. The address
  // travels through the s32 parameter of the import.
  qt::AnswerWith("kit_probe", 3, 0, &filled, sizeof filled);
  QT_EXPECT_EQ(kit_probe(static_cast<s32>(GuestAddress(&out)), 0.0f, 0), 3u);
  QT_EXPECT_EQ(out.word, 0x1234u);
  QT_EXPECT_EQ(out.value, 0.5f);
  out.word = 1;  // the next call has no queued answer and writes nothing
  QT_EXPECT_EQ(kit_probe(static_cast<s32>(GuestAddress(&out)), 0.0f, 0), 0u);
  QT_EXPECT_EQ(out.word, 1u);
}

QT_TEST(Fakes, BuiltImportsRunTheProductsHostFunctionUnlessFaked) {
  f32 m[16] = {};
  orve_vu0_init_identity_matrix(GuestAddress(m));
  for (int i = 0; i < 16; ++i) QT_EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f);
  QT_EXPECT_EQ(qt::Calls("orve_vu0_init_identity_matrix"), 1u);
  QT_EXPECT_EQ(orve_time_ticks(), 0ull);  // the host clock, not started
  qt::Fake("orve_time_ticks");
  qt::Answer("orve_time_ticks", 77);
  QT_EXPECT_EQ(orve_time_ticks(), 77ull);
  // Calls are counted whether or not the import is faked: one ran the host's function and one took
  // the queued 77.
  QT_EXPECT_EQ(qt::Calls("orve_time_ticks"), 2u);
}

QT_TEST(Checks, NearAndUlpForms) {
  QT_EXPECT_NEAR(1.0f, 1.0625f, 0.0625f);
  QT_EXPECT_NEAR(-3, 2, 5);
  struct Case {
    u32 a, b, ulps;
  };
  // The distance runs across exponents and zero: -0 and 0 are 0 apart, the smallest positive and
  // negative values 2, and the largest finite value is 1 from infinity. A NaN gives the largest
  // u32.
  const Case cases[] = {
      {0x3F800000u, 0x3F800001u, 1}, {0x3F800000u, 0x3F7FFFFFu, 1}, {0x00000000u, 0x80000000u, 0},
      {0x00000001u, 0x80000001u, 2}, {0x7F7FFFFFu, 0x7F800000u, 1}, {0xBF800000u, 0xBF800004u, 4},
  };
  for (const Case& c : cases) {
    QT_EXPECT_EQ(qt::UlpDistance(__builtin_bit_cast(f32, c.a), __builtin_bit_cast(f32, c.b)), c.ulps);
  }
  QT_EXPECT_EQ(qt::UlpDistance(__builtin_bit_cast(f32, 0x7FC00000u), 1.0f), 0xFFFFFFFFu);
  QT_EXPECT_ULP(1.0f, __builtin_bit_cast(f32, 0x3F800002u), 2);
}

namespace {
// The record starts with the address of its class table, which the test stores in methods before
// any call through it.
struct Counter {
  u32 methods;
  s32 total;
};
void AddTo(Counter* c, s32 n) { c->total += n; }
void AddTwiceTo(Counter* c, s32 n) { c->total += 2 * n; }
// The slot numbers are byte offsets. With 8-byte entries, 8 is entry 1 and 24 is entry 3, which is
// why the table below needs 4 entries.
constexpr ClassSlot<8, void(s32)> kAdd{};
constexpr ClassSlot<24, void(s32)> kAddTwice{};
}  // namespace

QT_TEST(Builders, ClassTablesCallTheirMethodsThroughTheGameHelper) {
  Counter* c = qt::RecordAt<Counter>(0x00400000u);
  c->methods = qt::ClassTable::New(4).Entry(kAdd, &AddTo).Entry(kAddTwice, &AddTwiceTo).address();
  CallClassTable(c, kAdd, 5);
  CallClassTable(c, kAddTwice, 5);
  // AddTo adds 5 and AddTwiceTo adds 10. Any other total means that a call reached the wrong entry
  // or the wrong record.
  QT_EXPECT_EQ(c->total, 15);
  // A second kit table does not overlap the first; a fixed address takes entries the same way.
  const u32 other = qt::ClassTable::New(2).address();
  QT_EXPECT_GE(other, c->methods + 4 * 8);
  qt::ClassTable(0x002E0000u).Entry(0, &AddTo, -8);
  QT_EXPECT_EQ(GuestPointer<ClassEntry>(0x002E0000u)->adjust, -8);
  QT_EXPECT_EQ(GuestPointer<ClassEntry>(0x002E0000u)->function, GuestAddress(reinterpret_cast<const void*>(&AddTo)));
}
