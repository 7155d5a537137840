// The in-module test framework. Tests are compiled into a test module with the game code they test
// and run by the host's module test runner, one GoogleTest case each ("Suite.Name"), every case
// over a fresh MainMemory on the game fiber with rounding toward zero.
//
//   QT_TEST(Suite, Name) { QT_EXPECT_EQ(Add(2, 3), 5); }
//   QT_TEST_TRAPS(Suite, Name, 1) { ... }     passes only when the body traps with code 1
//   QT_TEST_EXITS(Suite, Name, 3) { ... }     passes only when the body stops the run with status 3
//
// Checks: QT_EXPECT_EQ/NE/LT/LE/GT/GE (integers, pointers, enums, floats by value), QT_EXPECT_TRUE,
// QT_EXPECT_FALSE, QT_EXPECT_BITS (a float's bit pattern), QT_EXPECT_NEAR (|a - b| <= tolerance),
// QT_EXPECT_ULP (floats at most n units in the last place apart), QT_FAIL(message). QT_ASSERT_*
// forms end the test at the first failure; failures print both values and the check's source
// line (the module keeps no expression texts: its statics are bounded by the guest map).
//
// Imports: the kit records every import call; an import whose host function is built runs the
// product's function, every other one answers from the kit's fakes (tests/game/kit/fakes.h).
// qt::Calls and qt::CallArg read the record, qt::CallOrder and qt::CalledBefore its order;
// qt::SetReturn, qt::Answer and qt::AnswerWith set fake answers; qt::Fake turns a built import
// over to the fakes for one test.
#pragma once

#include "game/platform/module.h"

namespace qt {

enum class Outcome : u32 { kReturns = 0, kTraps = 1, kExits = 2 };
enum class ValueKind : u32 { kSigned = 0, kUnsigned = 1, kF32 = 2, kF64 = 3, kBool = 4 };

// One registered test, read by the host (layout shared with the runner: seven u32).
struct TestRecord {
  u32 suite;    // guest address of the suite name
  u32 name;     // guest address of the test name
  u32 file;     // guest address of the source file name
  u32 line;
  Outcome outcome;
  s32 outcome_value;  // the trap code or the exit status
  void (*body)();
  TestRecord* next;
};

struct Registrar {
  Registrar(TestRecord* record, const char* suite, const char* name, const char* file, u32 line,
            Outcome outcome, s32 value, void (*body)());
};

// The host records the failure, quoting the check's source line; the test goes on (QT_EXPECT_*)
// or returns (QT_ASSERT_*).
void CheckFailed(const char* file, u32 line, ValueKind kind, u64 lhs, u64 rhs);
void Fail(const char* file, u32 line, const char* message);

// What the host fakes of imports recorded: calls of import `name`, argument `arg` of call `call`
// (as the fake widened it to 64 bits; f32 arguments as their bit pattern), and the value a fake
// returns from now on.
u32 Calls(const char* name);
u64 CallArg(const char* name, u32 call, u32 arg);
void SetReturn(const char* name, u64 value);
// The place (0-based) of call `call` of `name` among every call recorded in this test (imports and
// neighbour calls alike), kNoCall when there is none: to check the order of different calls.
inline constexpr u32 kNoCall = 0xFFFFFFFFu;
u32 CallOrder(const char* name, u32 call);
// Both made, and call `ia` of `a` before call `ib` of `b`.
inline bool CalledBefore(const char* a, const char* b, u32 ia = 0, u32 ib = 0) {
  const u32 x = CallOrder(a, ia), y = CallOrder(b, ib);
  return x != kNoCall && y != kNoCall && x < y;
}
void ClearCalls();
// Queues the result of the next call of import `name` that has no queued answer yet.
void Answer(const char* name, u64 value);
// The same, and that call writes `size` bytes of `record` at the guest address passed as its
// parameter `arg` (0-based): an out-record as the host would fill it.
void AnswerWith(const char* name, u64 value, u32 arg, const void* record, u32 size);
// Float answers by their bit pattern.
inline u64 F32Answer(f32 v) { return __builtin_bit_cast(u32, v); }
// Import `name` (one whose host function is built) answers from the fakes for the rest of the test:
// for what the host cannot be made to do.
void Fake(const char* name);
// A fuzz run's input (tests/fuzz feeds it; empty outside a fuzz run unless a set-up gives one):
// its size, and its bytes copied into `to` (at most `capacity`). FuzzCrash ends the run as a crash
// with the line (what no input may do: a wait that does not end).
u32 FuzzInputSize();
void CopyFuzzInput(void* to, u32 capacity);
void FuzzCrash(const char* line);

// A fake's argument as it is recorded: pointers by guest address, integers sign-extended.
template <typename T>
inline u64 GuestAddressOrValue(T* p) {
  return GuestAddress(p);
}
inline u64 GuestAddressOrValue(s32 v) { return static_cast<u64>(static_cast<s64>(v)); }
inline u64 GuestAddressOrValue(u32 v) {
  return static_cast<u64>(static_cast<s64>(static_cast<s32>(v)));
}
inline u64 GuestAddressOrValue(u64 v) { return v; }

// A call of a module-side fake of an unbuilt game service (game/testkit/fakes/): recorded under
// `name` like an import call (qt::Calls, qt::CallArg), answered by what the test queued or set,
// else by `fallback`, the service's own answer as its contract gives it.
u64 NeighbourCallWords(const char* name, const u64* args, u32 count, u64 fallback);
template <typename... A>
u64 NeighbourCall(const char* name, u64 fallback, A... args) {
  const u64 words[sizeof...(A) + 1] = {static_cast<u64>(GuestAddressOrValue(args))..., 0};
  return NeighbourCallWords(name, words, sizeof...(A), fallback);
}

// The host clock (the product's, in deterministic mode: a field per boundary): runs `n` frame
// boundaries, or moves the game's tick reading (orve_time_ticks) on by `ticks` T0 counts with whole
// fields and the in-frame charge.
void HostBoundaries(u32 n);
void AdvanceHostTicks(u64 ticks);
// The reads (plain and sound-bank) the host's stream service has issued to its drive in this test.
u64 HostStreamReads();
// Hands `size` bytes of ADPCM samples to the host's audio service as bank `bank`, as a landed
// stream read does; the test then marks it loaded (Platform::Audio::SoundBankLoaded). False when
// the service refuses them.
bool HostStoreSoundBank(u32 bank, const void* bytes, u32 size);

// The function-table index the module's retail function list gives `address` (0: not registered).
u32 RetailPortIndex(u32 address);
// The function-table index of a port, to compare with it.
template <typename F>
u32 PortIndex(F port) {
  return GuestAddress(reinterpret_cast<const void*>(port));
}

// Units in the last place between two floats (0 for equal values and for +0/-0; a NaN is as far
// as can be).
u32 UlpDistance(f32 a, f32 b);

template <typename T>
struct Value {
  static constexpr ValueKind kind = T(-1) < T(0) ? ValueKind::kSigned : ValueKind::kUnsigned;
  static u64 Bits(T v) { return static_cast<u64>(static_cast<s64>(v)); }
};
template <>
struct Value<bool> {
  static constexpr ValueKind kind = ValueKind::kBool;
  static u64 Bits(bool v) { return v ? 1 : 0; }
};
template <>
struct Value<f32> {
  static constexpr ValueKind kind = ValueKind::kF32;
  static u64 Bits(f32 v) { return __builtin_bit_cast(u32, v); }
};
template <>
struct Value<f64> {
  static constexpr ValueKind kind = ValueKind::kF64;
  static u64 Bits(f64 v) { return __builtin_bit_cast(u64, v); }
};
template <typename T>
struct Value<T*> {
  static constexpr ValueKind kind = ValueKind::kUnsigned;
  static u64 Bits(T* v) { return GuestAddress(v); }
};

template <typename T> struct Bare { using type = T; };
template <typename T> struct Bare<const T> : Bare<T> {};
template <typename T> struct Bare<volatile T> : Bare<T> {};
template <typename T> struct Bare<const volatile T> : Bare<T> {};
template <typename T> struct Bare<T&> : Bare<T> {};
template <typename T> struct Bare<T&&> : Bare<T> {};
template <typename T>
using Decayed = typename Bare<T>::type;

}  // namespace qt

#define QT_CAT_(a, b) a##b
#define QT_CAT(a, b) QT_CAT_(a, b)

#define QT_TEST_IMPL_(suite, name, outcome, value)                                              \
  static void QT_CAT(qt_body_, QT_CAT(suite, QT_CAT(_, name)))();                               \
  static ::qt::TestRecord QT_CAT(qt_record_, QT_CAT(suite, QT_CAT(_, name)));                   \
  static ::qt::Registrar QT_CAT(qt_registrar_, QT_CAT(suite, QT_CAT(_, name)))(                 \
      &QT_CAT(qt_record_, QT_CAT(suite, QT_CAT(_, name))), #suite, #name, __FILE__, __LINE__,   \
      outcome, value, &QT_CAT(qt_body_, QT_CAT(suite, QT_CAT(_, name))));                       \
  static void QT_CAT(qt_body_, QT_CAT(suite, QT_CAT(_, name)))()

#define QT_TEST(suite, name) QT_TEST_IMPL_(suite, name, ::qt::Outcome::kReturns, 0)
#define QT_TEST_TRAPS(suite, name, code) QT_TEST_IMPL_(suite, name, ::qt::Outcome::kTraps, code)
#define QT_TEST_EXITS(suite, name, status) QT_TEST_IMPL_(suite, name, ::qt::Outcome::kExits, status)

#define QT_CHECK_OP_(a, op, b, on_fail)                                                          \
  do {                                                                                           \
    const auto qt_a_ = (a);                                                                      \
    const auto qt_b_ = (b);                                                                      \
    if (!(qt_a_ op qt_b_)) {                                                                     \
      using qt_t_ = ::qt::Decayed<decltype(qt_a_ op qt_b_ ? qt_a_ : qt_b_)>;                     \
      ::qt::CheckFailed(__FILE__, __LINE__, ::qt::Value<qt_t_>::kind,                            \
                        ::qt::Value<qt_t_>::Bits(qt_a_), ::qt::Value<qt_t_>::Bits(qt_b_));       \
      on_fail;                                                                                   \
    }                                                                                            \
  } while (0)

#define QT_EXPECT_EQ(a, b) QT_CHECK_OP_(a, ==, b, (void)0)
#define QT_EXPECT_NE(a, b) QT_CHECK_OP_(a, !=, b, (void)0)
#define QT_EXPECT_LT(a, b) QT_CHECK_OP_(a, <, b, (void)0)
#define QT_EXPECT_LE(a, b) QT_CHECK_OP_(a, <=, b, (void)0)
#define QT_EXPECT_GT(a, b) QT_CHECK_OP_(a, >, b, (void)0)
#define QT_EXPECT_GE(a, b) QT_CHECK_OP_(a, >=, b, (void)0)
#define QT_ASSERT_EQ(a, b) QT_CHECK_OP_(a, ==, b, return)
#define QT_ASSERT_NE(a, b) QT_CHECK_OP_(a, !=, b, return)
#define QT_ASSERT_LT(a, b) QT_CHECK_OP_(a, <, b, return)
#define QT_ASSERT_LE(a, b) QT_CHECK_OP_(a, <=, b, return)
#define QT_ASSERT_GT(a, b) QT_CHECK_OP_(a, >, b, return)
#define QT_ASSERT_GE(a, b) QT_CHECK_OP_(a, >=, b, return)
#define QT_EXPECT_TRUE(c) QT_CHECK_OP_(static_cast<bool>(c), ==, true, (void)0)
#define QT_EXPECT_FALSE(c) QT_CHECK_OP_(static_cast<bool>(c), ==, false, (void)0)
#define QT_ASSERT_TRUE(c) QT_CHECK_OP_(static_cast<bool>(c), ==, true, return)
#define QT_ASSERT_FALSE(c) QT_CHECK_OP_(static_cast<bool>(c), ==, false, return)
// Compares a float's bit pattern with an expected u32 (or a double's with a u64).
#define QT_EXPECT_BITS(value, bits) QT_EXPECT_EQ(__builtin_bit_cast(decltype(bits), value), bits)
#define QT_FAIL(message) ::qt::Fail(__FILE__, __LINE__, message)

#define QT_NEAR_IMPL_(a, b, tolerance, on_fail)                                                \
  do {                                                                                         \
    using qt_t_ = ::qt::Decayed<decltype((a) - (b))>;                                          \
    const qt_t_ qt_a_ = (a);                                                                   \
    const qt_t_ qt_b_ = (b);                                                                   \
    const qt_t_ qt_d_ = qt_a_ > qt_b_ ? qt_a_ - qt_b_ : qt_b_ - qt_a_;                         \
    if (!(qt_d_ <= (tolerance))) {                                                             \
      ::qt::CheckFailed(__FILE__, __LINE__, ::qt::Value<qt_t_>::kind,                          \
                        ::qt::Value<qt_t_>::Bits(qt_a_), ::qt::Value<qt_t_>::Bits(qt_b_));     \
      on_fail;                                                                                 \
    }                                                                                          \
  } while (0)
#define QT_ULP_IMPL_(a, b, ulps, on_fail)                                                      \
  do {                                                                                         \
    const f32 qt_a_ = (a);                                                                     \
    const f32 qt_b_ = (b);                                                                     \
    if (!(::qt::UlpDistance(qt_a_, qt_b_) <= static_cast<u32>(ulps))) {                        \
      ::qt::CheckFailed(__FILE__, __LINE__, ::qt::ValueKind::kF32,                             \
                        ::qt::Value<f32>::Bits(qt_a_), ::qt::Value<f32>::Bits(qt_b_));         \
      on_fail;                                                                                 \
    }                                                                                          \
  } while (0)
// |a - b| <= tolerance (floats or integers); a NaN never passes.
#define QT_EXPECT_NEAR(a, b, tolerance) QT_NEAR_IMPL_(a, b, tolerance, (void)0)
#define QT_ASSERT_NEAR(a, b, tolerance) QT_NEAR_IMPL_(a, b, tolerance, return)
// Two f32 values at most `ulps` units in the last place apart.
#define QT_EXPECT_ULP(a, b, ulps) QT_ULP_IMPL_(a, b, ulps, (void)0)
#define QT_ASSERT_ULP(a, b, ulps) QT_ULP_IMPL_(a, b, ulps, return)
