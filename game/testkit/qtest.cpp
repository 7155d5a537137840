/*
 * Links the tests compiled into the module with the host that runs them. Static Registrar objects
 * chain their TestRecords into one list, which the host then counts, reads and runs by index
 * through the exports at the end. Checks, call records and fake answers go the other way: thin
 * wrappers turn pointers into guest addresses and pass them to host imports. Only the test list is
 * kept here.
 */
#include "game/testkit/qtest.h"

namespace {

QR_IMPORT("qrtest_check_failed")
void qrtest_check_failed(u32 file, u32 line, u32 kind, u64 lhs, u64 rhs);
QR_IMPORT("qrtest_fail") void qrtest_fail(u32 file, u32 line, u32 message);
QR_IMPORT("qrtest_calls") u32 qrtest_calls(u32 name);
QR_IMPORT("qrtest_call_arg") u64 qrtest_call_arg(u32 name, u32 call, u32 arg);
QR_IMPORT("qrtest_call_order") u32 qrtest_call_order(u32 name, u32 call);
QR_IMPORT("qrtest_set_return") void qrtest_set_return(u32 name, u64 value);
QR_IMPORT("qrtest_clear_calls") void qrtest_clear_calls();
QR_IMPORT("qrtest_queue_answer")
void qrtest_queue_answer(u32 name, u64 value, u32 arg, u32 record, u32 size);
QR_IMPORT("qrtest_fake") void qrtest_fake(u32 name);
QR_IMPORT("qrtest_neighbour_call")
u64 qrtest_neighbour_call(u32 name, u32 args, u32 count, u64 fallback);
QR_IMPORT("qrtest_host_boundaries") void qrtest_host_boundaries(u32 n);
QR_IMPORT("qrtest_advance_host_ticks") void qrtest_advance_host_ticks(u64 ticks);
QR_IMPORT("qrtest_stream_reads") u64 qrtest_stream_reads();
QR_IMPORT("qrtest_store_sound_bank") u32 qrtest_store_sound_bank(u32 bank, u32 bytes, u32 size);
QR_IMPORT("qrtest_fuzz_size") u32 qrtest_fuzz_size();
QR_IMPORT("qrtest_fuzz_copy") void qrtest_fuzz_copy(u32 to, u32 capacity);
QR_IMPORT("qrtest_fuzz_crash") void qrtest_fuzz_crash(u32 message);

extern "C" u32 qr_retail_function_count;
extern "C" u32 qr_retail_functions[];

// These start as constants, so they are ready before any Registrar constructor runs, whichever
// source file it belongs to.
qt::TestRecord* g_first = nullptr;
qt::TestRecord* g_last = nullptr;
u32 g_count = 0;

// Walks the list from the start and gives null when `index` is at or past the count.
qt::TestRecord* At(u32 index) {
  qt::TestRecord* r = g_first;
  for (u32 i = 0; r != nullptr && i < index; ++i) r = r->next;
  return r;
}

}  // namespace

namespace qt {

// Appends at the tail, so an index is the order of registration: source order within one file,
// with no order promised between files. The list keeps the pointer, so the record must outlive the
// run, and it must be registered once only, or the chain would loop.
Registrar::Registrar(TestRecord* record, const char* suite, const char* name, const char* file,
                     u32 line, Outcome outcome, s32 value, void (*body)()) {
  record->suite = GuestAddress(suite);
  record->name = GuestAddress(name);
  record->file = GuestAddress(file);
  record->line = line;
  record->outcome = outcome;
  record->outcome_value = value;
  record->body = body;
  record->next = nullptr;
  if (g_last != nullptr) g_last->next = record; else g_first = record;
  g_last = record;
  ++g_count;
}

// Both values arrive already widened to 64 bits; `kind` tells the host how to read them back.
void CheckFailed(const char* file, u32 line, ValueKind kind, u64 lhs, u64 rhs) {
  qrtest_check_failed(GuestAddress(file), line, static_cast<u32>(kind), lhs, rhs);
}

void Fail(const char* file, u32 line, const char* message) {
  qrtest_fail(GuestAddress(file), line, GuestAddress(message));
}

u32 Calls(const char* name) { return qrtest_calls(GuestAddress(name)); }
u64 CallArg(const char* name, u32 call, u32 arg) {
  return qrtest_call_arg(GuestAddress(name), call, arg);
}
u32 CallOrder(const char* name, u32 call) { return qrtest_call_order(GuestAddress(name), call); }
void SetReturn(const char* name, u64 value) { qrtest_set_return(GuestAddress(name), value); }
void ClearCalls() { qrtest_clear_calls(); }
void Answer(const char* name, u64 value) {
  // The parameter number ~0u with a null record and size 0 stands for no out-record; AnswerWith
  // gives real ones.
  qrtest_queue_answer(GuestAddress(name), value, ~0u, 0, 0);
}
void AnswerWith(const char* name, u64 value, u32 arg, const void* record, u32 size) {
  qrtest_queue_answer(GuestAddress(name), value, arg, GuestAddress(record), size);
}
void Fake(const char* name) { qrtest_fake(GuestAddress(name)); }
u32 FuzzInputSize() { return qrtest_fuzz_size(); }
void CopyFuzzInput(void* to, u32 capacity) { qrtest_fuzz_copy(GuestAddress(to), capacity); }
void FuzzCrash(const char* line) { qrtest_fuzz_crash(GuestAddress(line)); }
u64 NeighbourCallWords(const char* name, const u64* args, u32 count, u64 fallback) {
  return qrtest_neighbour_call(GuestAddress(name), GuestAddress(args), count, fallback);
}
void HostBoundaries(u32 n) { qrtest_host_boundaries(n); }
void AdvanceHostTicks(u64 ticks) { qrtest_advance_host_ticks(ticks); }
u64 HostStreamReads() { return qrtest_stream_reads(); }
bool HostStoreSoundBank(u32 bank, const void* bytes, u32 size) {
  return qrtest_store_sound_bank(bank, GuestAddress(bytes), size) != 0;
}

// The list holds pairs of words: the address at 2 * i and its table index at 2 * i + 1, so pair 3
// is words 6 and 7. The first match wins.
u32 RetailPortIndex(u32 address) {
  for (u32 i = 0; i < qr_retail_function_count; ++i) {
    if (qr_retail_functions[2 * i] == address) return qr_retail_functions[2 * i + 1];
  }
  return 0;
}

u32 UlpDistance(f32 a, f32 b) {
  // Only a NaN differs from itself. The largest u32 makes it fail any smaller tolerance.
  if (a != a || b != b) return 0xFFFFFFFFu;
  // Sign-magnitude bits to one ordered line: -0 and +0 meet at 0.
  const auto ordered = [](f32 v) {
    const u32 bits = __builtin_bit_cast(u32, v);
    return (bits & 0x80000000u) != 0 ? -static_cast<s64>(bits & 0x7FFFFFFFu)
                                     : static_cast<s64>(bits);
  };
  // 1.0f (0x3F800000) and the next float (0x3F800001) are 1 apart; the smallest positive and
  // negative floats are 2 apart, across zero. The two infinities differ by 0xFF000000, which
  // overflows s32, hence s64; it still fits u32, below the NaN answer.
  const s64 d = ordered(a) - ordered(b);
  return static_cast<u32>(d < 0 ? -d : d);
}

}  // namespace qt

// Eight fields of 4 bytes, pointers included. The host reads records by this layout, so a changed
// field must change on both sides.
static_assert(sizeof(qt::TestRecord) == 32);

QR_EXPORT("qrtest_count") u32 QrTestCount() { return g_count; }
QR_EXPORT("qrtest_record") u32 QrTestRecord(u32 index) { return GuestAddress(At(index)); }
// An index past the end runs nothing. The expected outcome is not compared here; the record
// carries it for the host.
QR_EXPORT("qrtest_run") void QrTestRun(u32 index) {
  qt::TestRecord* r = At(index);
  if (r != nullptr) r->body();
}
