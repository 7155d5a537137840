// Virtual-call thunks and the vtable patcher, run inside the module over synthetic vtables: slots
// whose method has another type than the call sites expect get a thunk, and the call site then
// reaches the method by its own type.
#include "game/guest_map.h"
#include "game/platform/vt_thunks.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

QR_IMPORT("qrtest_vt_patch")
void qrtest_vt_patch(u32 rows, u32 row_count, u32 starts, u32 start_count, u32 report);

namespace {

struct Row {
  u32 vtable;
  u16 slot, signature;
  u32 expected, expected2;
};
struct Report {
  u32 checked, matched, thunked, pure, beyond, unported, exhausted, duplicates, exhausted_names;
  u32 first_word, first_body;
};

constexpr u32 kVtable = 0x002F0000u;

u32 g_a, g_b, g_calls;
__attribute__((noinline)) void TwoArgs(s32 a, s32 b) { g_a = u32(a), g_b = u32(b), g_calls += 1; }
__attribute__((noinline)) s32 OneArg(s32 a) { return a * 3; }
__attribute__((noinline)) void NoArgs() { g_calls += 100; }

template <typename F>
u32 Index(F f) {
  return static_cast<u32>(reinterpret_cast<uintptr_t>(f));
}
void SetEntry(u32 vtable, u32 n, s16 delta, u32 method) {
  qt::ClassTable(vtable).Entry(8 * n, GuestPointer<void>(method), delta);
}
u32 Method(u32 vtable, u32 n) { return *GuestPointer<u32>(vtable + 8 * n + 4); }
Report Patch(const Row* rows, u32 n, const u32* starts = nullptr, u32 start_count = 0) {
  Report r = {};
  qrtest_vt_patch(GuestAddress(rows), n, GuestAddress(starts), start_count, GuestAddress(&r));
  return r;
}

}  // namespace

QT_TEST(Vtables, AMismatchedSlotGetsAThunkThatCallsTheMethod) {
  SetEntry(kVtable, 0, 0, Index(&TwoArgs));
  const Row rows[] = {{kVtable, 0, 0, Index(&OneArg), 0}};  // call sites: (i32) -> i32
  const Report r = Patch(rows, 1);
  QT_EXPECT_EQ(r.checked, 1u);
  QT_EXPECT_EQ(r.thunked, 1u);
  QT_EXPECT_EQ(r.first_word, kVtable + 4);
  QT_EXPECT_EQ(r.first_body, Index(&TwoArgs));
  // The first thunk of signature 0, and its target entry names the method.
  QT_EXPECT_EQ(Method(kVtable, 0), Index(qr_vt_thunks[0].thunk));
  QT_EXPECT_EQ(qr_vt_targets[0], Index(&TwoArgs));
  // The call site's own type: the thunk passes 7 and a zeroed second register; no result reads 0.
  auto site = reinterpret_cast<s32 (*)(s32)>(static_cast<uintptr_t>(Method(kVtable, 0)));
  QT_EXPECT_EQ(site(-7), 0);
  QT_EXPECT_EQ(g_a, u32(-7));
  QT_EXPECT_EQ(g_b, 0u);
}

QT_TEST(Vtables, AMatchingSlotIsLeftAlone) {
  SetEntry(kVtable, 0, 0, Index(&OneArg));
  const Row rows[] = {{kVtable, 0, 0, Index(&TwoArgs), Index(&OneArg)}};
  const Report r = Patch(rows, 1);
  QT_EXPECT_EQ(r.matched, 1u);
  QT_EXPECT_EQ(r.thunked, 0u);
  QT_EXPECT_EQ(Method(kVtable, 0), Index(&OneArg));
  QT_EXPECT_EQ(qr_vt_targets[0], 0u);
}

QT_TEST(Vtables, ThePureVirtualHandlerGetsThePureThunk) {
  qr::guest::PureVirtualHandler() = Index(&NoArgs);
  SetEntry(kVtable, 0, 0, Index(&AbstractMethodCallException));
  const Row rows[] = {{kVtable, 0, 3, Index(&OneArg), 0}};  // signature 3: (i32, i32) -> i32
  const Report r = Patch(rows, 1);
  QT_EXPECT_EQ(r.pure, 1u);
  QT_EXPECT_EQ(Method(kVtable, 0), Index(qr_vt_thunks[3 * 49 + 48].thunk));
  for (u32 i = 0; i < 16 * 48; ++i) QT_ASSERT_EQ(qr_vt_targets[i], 0u);
  g_calls = 0;
  auto site = reinterpret_cast<s32 (*)(s32, s32)>(static_cast<uintptr_t>(Method(kVtable, 0)));
  QT_EXPECT_EQ(site(1, 2), 0);
  QT_EXPECT_EQ(g_calls, 100u);  // the handler the game keeps was called
}

QT_TEST(Vtables, RowsThatDoNotFitTheVtablesAreCountedAndNeverWritten) {
  // Entry 2 is all zero: slot 3 lies beyond the vtable's end, slot 1 does not.
  SetEntry(kVtable, 0, 0, Index(&TwoArgs));
  SetEntry(kVtable, 1, -4096, Index(&TwoArgs));
  SetEntry(kVtable, 3, 0, Index(&TwoArgs));
  SetEntry(kVtable + 0x100, 0, -4097, Index(&TwoArgs));
  SetEntry(kVtable + 0x200, 0, 0, 0x00123456u);  // still a retail address
  SetEntry(kVtable + 0x300, 0, 0, Index(&TwoArgs));
  SetEntry(kVtable + 0x300, 1, 0, Index(&TwoArgs));
  const u32 starts[] = {kVtable + 0x308};  // a vtable starts at its entry 1
  const Row rows[] = {
      {kVtable, 3, 0, Index(&OneArg), 0},          // beyond: entry 2 is zero
      {kVtable, 1, 0, Index(&OneArg), 0},          // delta -4096 passes: thunked
      {kVtable, 1, 0, Index(&OneArg), 0},          // the same slot again: duplicate
      {kVtable + 0x100, 0, 0, Index(&OneArg), 0},  // delta -4097: beyond
      {kVtable + 0x200, 0, 0, Index(&OneArg), 0},  // unported
      {kVtable + 0x200, 0, 0, Index(&OneArg), 0},  // judged afresh: unported again
      {kVtable + 0x300, 1, 0, Index(&OneArg), 0},  // the next vtable starts here: beyond
      {0x002E6EF8u, 0, 0, Index(&OneArg), 0},      // outside the patched range: skipped
  };
  const Report r = Patch(rows, 8, starts, 1);
  QT_EXPECT_EQ(r.beyond, 3u);
  QT_EXPECT_EQ(r.thunked, 1u);
  QT_EXPECT_EQ(r.duplicates, 1u);
  QT_EXPECT_EQ(r.unported, 2u);
  QT_EXPECT_EQ(r.checked, 1u);
  QT_EXPECT_EQ(Method(kVtable, 3), Index(&TwoArgs));
  QT_EXPECT_EQ(Method(kVtable + 0x100, 0), Index(&TwoArgs));
}

QT_TEST(Vtables, The49thSlotOfASignatureFindsItsPoolExhausted) {
  static Row rows[50];
  for (u32 i = 0; i < 50; ++i) {
    SetEntry(kVtable, i, 0, Index(&TwoArgs));
    rows[i] = {kVtable, u16(i), 0, Index(&OneArg), 0};
  }
  const Report r = Patch(rows, 50);
  QT_EXPECT_EQ(r.thunked, 48u);
  QT_EXPECT_EQ(r.exhausted, 2u);
  QT_EXPECT_EQ(r.exhausted_names, 1u);
  QT_EXPECT_EQ(Method(kVtable, 47), Index(qr_vt_thunks[47].thunk));
  QT_EXPECT_EQ(qr_vt_targets[47], Index(&TwoArgs));
  QT_EXPECT_EQ(Method(kVtable, 48), Index(&TwoArgs));
}

QT_TEST(Vtables, TheThunkTableListsEverySignaturesThunks) {
  QT_EXPECT_EQ(qr_vt_thunk_count, 784u);
  QT_EXPECT_EQ(qr_vt_signature_count, 16u);
  for (u32 s = 0; s < 16; ++s) {
    for (u32 n = 0; n < 49; ++n) {
      const VtThunkRow& row = qr_vt_thunks[49 * s + n];
      QT_ASSERT_EQ(row.signature, s);
      QT_ASSERT_EQ(row.pure, n == 48 ? 1u : 0u);
      QT_ASSERT_EQ(row.target_slot, n == 48 ? 0u : s * 48 + n);
    }
  }
}
