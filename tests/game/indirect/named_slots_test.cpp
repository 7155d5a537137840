// Named class-table slots: a call through one reaches its method with the object's address plus
// the entry's adjustment and the slot's own arguments, answers the method's result and is never
// adapted; a method agrees with a slot when its result and arguments travel alike.
#include "game/core/class_table.h"
#include "game/core/virtual_call.h"
#include "game/testkit/qtest.h"

QR_IMPORT("qrtest_adapted") u32 qrtest_adapted(u32 what);  // 0: calls

namespace {

struct Thing {
  u32 words[2];
  u32 table;  // the class table's guest address
};
struct Vec {
  f32 x;
};

volatile u32 g_self, g_word;
volatile f32 g_scale;

s32 Answer(Thing* self, Vec* out) {
  g_self = GuestAddress(self);
  out->x = 2.5f;
  return 7;
}
void Scale(Thing* self, f32 scale, u32 word) {
  g_self = GuestAddress(self);
  g_scale = scale;
  g_word = word;
}

constexpr ClassSlot<8, s32(Vec*)> kAnswer{};
constexpr ClassSlot<16, void(f32, u32)> kScale{};

// Out of line, so that the compiler cannot see which method the table holds and the calls stay
// indirect.
__attribute__((noinline)) s32 CallAnswer(Thing* thing, Vec* out) { return CallClassTableAt(thing, 8, kAnswer, out); }
__attribute__((noinline)) void CallScale(Thing* thing, f32 scale, u32 word) {
  CallClassTableAt(thing, 8, kScale, scale, word);
}

// Known answers of the signature check.
struct Other;
enum class Code : u32 { kA };
static_assert(SlotAccepts<ClassSlot<8, s32(Vec*)>, s32 (*)(Thing*, Vec*)>::kValue, "same types");
static_assert(SlotAccepts<ClassSlot<8, s32(Vec*)>, u32 (*)(Other*, Other*)>::kValue, "words and pointers alike");
static_assert(SlotAccepts<ClassSlot<8, void(Code)>, void (*)(Thing*, u32)>::kValue, "an enum is a word");
static_assert(!SlotAccepts<ClassSlot<8, s32(Vec*)>, void (*)(Thing*, Vec*)>::kValue, "a result dropped");
static_assert(!SlotAccepts<ClassSlot<8, void()>, s32 (*)(Thing*)>::kValue, "a result added");
static_assert(!SlotAccepts<ClassSlot<8, void()>, void (*)(Thing*, u32)>::kValue, "an argument too many");
static_assert(!SlotAccepts<ClassSlot<8, void(u32, u32)>, void (*)(Thing*, u32)>::kValue, "an argument missing");
static_assert(!SlotAccepts<ClassSlot<8, void(f32)>, void (*)(Thing*, u32)>::kValue, "a float is not a word");
static_assert(!SlotAccepts<ClassSlot<8, void(u64)>, void (*)(Thing*, u32)>::kValue, "nor is a 64-bit word");
static_assert(!SlotAccepts<ClassSlot<8, f64()>, f32 (*)(Thing*)>::kValue, "f64 is not f32");
static_assert(u32{kScale} == 16u, "a slot is its entry's byte offset");

// What a call through a slot accepts: the slot's own arguments, no bare offset.
template <typename Slot, typename... A>
constexpr bool kCallable = requires(Thing* t, Slot slot, A... a) { CallClassTableAt(t, 8u, slot, a...); };
static_assert(kCallable<decltype(kScale), f32, u32>, "its own arguments");
static_assert(kCallable<decltype(kScale), f32, s32>, "a word converts to a word");
static_assert(!kCallable<decltype(kScale), f32>, "an argument missing");
static_assert(!kCallable<decltype(kScale), f32, u32, u32>, "an argument too many");
static_assert(!kCallable<decltype(kAnswer), Other*>, "a pointer of another type");
static_assert(!kCallable<decltype(kScale), u32, u32>, "a word where the slot passes a float");
static_assert(!kCallable<decltype(kScale), f32, u64>, "a 64-bit word for a 32-bit one");
static_assert(!kCallable<u32, f32, u32>, "a bare byte offset");
using Scaler = AnySlot<void(f32, u32)>;
static_assert(kCallable<Scaler, f32, u32>, "a slot chosen at run time");
static_assert(!kCallable<Scaler, f32>, "with its arguments too");
static_assert(__is_convertible_to(decltype(kScale), Scaler), "a slot of the signature is one");
static_assert(!__is_convertible_to(decltype(kAnswer), AnySlot<s32()>), "a slot of another is not");

// Two entries of one signature, called through the one the caller picks.
void Halve(Thing* self, f32 scale, u32 word) { Scale(self, scale * 0.5f, word + 1); }
constexpr ClassSlot<24, void(f32, u32)> kHalve{};
__attribute__((noinline)) void CallPicked(Thing* thing, bool halve) {
  const Scaler slot = halve ? Scaler(kHalve) : Scaler(kScale);
  CallClassTableAt(thing, 8, slot, 3.0f, 4u);
}

}  // namespace

QT_TEST(NamedSlots, CallsReachTheMethodWithTheSlotsSignature) {
  static ClassTableSlot slots[] = {QR_SLOT_METHOD(kAnswer, 4, &Answer), QR_SLOT_METHOD(kScale, 0, &Scale)};
  static ClassEntry table[3] = {};
  for (const ClassTableSlot& s : slots) FillClassSlot(ClassSlotFill{GuestAddress(table), s.offset, s.adjust, s.method});
  Thing thing = {{0, 0}, GuestAddress(table)};
  const u32 self = GuestAddress(&thing);

  Vec v = {0.0f};
  QT_EXPECT_EQ(CallAnswer(&thing, &v), 7);
  QT_EXPECT_EQ(g_self, self + 4);  // the entry's adjustment
  QT_EXPECT_BITS(v.x, 0x40200000u);
  CallScale(&thing, 0.5f, 9u);
  QT_EXPECT_EQ(g_self, self);
  QT_EXPECT_BITS(g_scale, 0x3F000000u);
  QT_EXPECT_EQ(g_word, 9u);
  QT_EXPECT_EQ(qrtest_adapted(0), 0u);
}

QT_TEST(NamedSlots, ASlotChosenAtRunTimeReachesItsOwnEntry) {
  static ClassTableSlot slots[] = {QR_SLOT_METHOD(kScale, 0, &Scale), QR_SLOT_METHOD(kHalve, 0, &Halve)};
  static ClassEntry table[4] = {};
  for (const ClassTableSlot& s : slots) FillClassSlot(ClassSlotFill{GuestAddress(table), s.offset, s.adjust, s.method});
  Thing thing = {{0, 0}, GuestAddress(table)};
  const struct {
    const char* name;
    bool halve;
    u32 scale_bits;
    u32 word;
  } cases[] = {{"the first entry", false, 0x40400000u, 4u}, {"the second entry", true, 0x3FC00000u, 5u}};
  for (const auto& c : cases) {
    g_self = 0;
    CallPicked(&thing, c.halve);
    QT_EXPECT_EQ(g_self, GuestAddress(&thing));
    QT_EXPECT_BITS(g_scale, c.scale_bits);
    QT_EXPECT_EQ(g_word, c.word);
  }
  QT_EXPECT_EQ(qrtest_adapted(0), 0u);
}
