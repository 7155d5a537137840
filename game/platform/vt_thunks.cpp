/*
 * Gives virtual call sites functions of exactly the type they expect. A slot thunk packs its
 * arguments into an EABI register block, reads the body's index from qr_vt_targets and calls that
 * body through the trampoline; a pure thunk goes to AbstractMethodCallException instead. The
 * macros stamp out both kinds for each signature and list them in qr_vt_thunks, whose row order
 * and target_slot values must agree with the index SlotThunk computes. The target table starts
 * zeroed, so an entry has to be written before its thunk is called.
 */
#include "game/platform/vt_thunks.h"

#include "game/guest_map.h"
#include "game/platform/eabi.h"
#include "game/platform/imports.h"
#include "game/platform/ports.h"

// Reaching an abstract operation is a programming error; the registered handler may end the run,
// so the line goes out first.
void AbstractMethodCallException() {
  orve_system_kputs(GuestAddress("[quillrun] an abstract operation was called\n"));
  // The handler word holds a function-table index, which is what a function pointer is here, so
  // the cast alone makes it callable.
  auto handler =
      reinterpret_cast<void (*)()>(static_cast<uintptr_t>(qr::guest::PureVirtualHandler()));
  handler();
}
QR_RETAIL_PORT(0x0017CA20, AbstractMethodCallException);

extern "C" u32 qr_vt_targets[kVtSignatureCount * kVtSlotThunks] = {};

namespace {

template <typename A, typename B>
struct Same {
  static constexpr bool value = false;
};
template <typename A>
struct Same<A, A> {
  static constexpr bool value = true;
};

// The detour through s64 spells out the sign extension: -2 becomes 0xFFFFFFFFFFFFFFFE, not
// 0x00000000FFFFFFFE.
inline u64 Widen(s32 v) { return static_cast<u64>(static_cast<s64>(v)); }
inline u64 Widen(s64 v) { return static_cast<u64>(v); }

// Slot thunk n of signature s: the arguments into the integer registers (i32 sign-extended, i64
// whole; no signature has float parameters), the body from the target table, the call through the
// trampoline.
template <u32 S, u32 N, typename R, typename... A>
__attribute__((noinline)) R SlotThunk(A... a) {
  // Zeroed so that registers without an argument hold 0. The block lives in this call's own frame,
  // so nested thunk calls do not disturb each other.
  EabiRegisters regs = {};
  u32 i = 0;
  ((regs.ints[i++] = Widen(a)), ...);
  // Signature 2, slot 5 reads entry 2 * 48 + 5 = 101. The entry is read at each call, so a newly
  // written target takes effect at the next one.
  const u32 body = qr_vt_targets[S * kVtSlotThunks + N];
  if constexpr (Same<R, f32>::value) {
    return CallEabiTrampolineF(body, GuestAddress(regs.ints), GuestAddress(regs.floats));
  } else if constexpr (Same<R, void>::value) {
    CallEabiTrampoline(body, GuestAddress(regs.ints), GuestAddress(regs.floats));
  } else {
    return static_cast<R>(
        CallEabiTrampoline(body, GuestAddress(regs.ints), GuestAddress(regs.floats)));
  }
}

// The handler may return, so a signature with a result still has to produce one: zero of its type.
template <typename R, typename... A>
__attribute__((noinline)) R PureThunk(A...) {
  AbstractMethodCallException();
  if constexpr (!Same<R, void>::value) return R(0);
}

// The 16 signatures, in table order.
template <u32 S>
struct Sig;
// The slot and pure pointers are declared with the signature's full type, so a thunk that does not
// match it fails to compile.
#define QR_VT_SIG(s, R, ...)                                                  \
  template <>                                                                 \
  struct Sig<s> {                                                             \
    template <u32 N>                                                          \
    static constexpr R (*slot)(__VA_ARGS__) = &SlotThunk<s, N, R, ##__VA_ARGS__>; \
    static constexpr R (*pure)(__VA_ARGS__) = &PureThunk<R, ##__VA_ARGS__>;   \
  };
QR_VT_SIG(0, s32, s32)
QR_VT_SIG(1, void, s32)
QR_VT_SIG(2, f32, s32, s32)
QR_VT_SIG(3, s32, s32, s32)
QR_VT_SIG(4, void, s32, s32)
QR_VT_SIG(5, void, s32, s64)
QR_VT_SIG(6, f32, s32, s32, s32)
QR_VT_SIG(7, s32, s32, s32, s32)
QR_VT_SIG(8, void, s32, s32, s32)
QR_VT_SIG(9, f32, s32, s32, s32, s32)
QR_VT_SIG(10, s32, s32, s32, s32, s32)
QR_VT_SIG(11, void, s32, s32, s32, s32)
QR_VT_SIG(12, s32, s32, s32, s32, s32, s32)
QR_VT_SIG(13, void, s32, s32, s32, s32, s32)
QR_VT_SIG(14, void, s32, s32, s32, s32, s32, s32)
QR_VT_SIG(15, s32, s32, s32, s32, s32, s32, s32, s32, s32)
#undef QR_VT_SIG

template <typename F>
void (*Erase(F f))() {
  // Only the C++ type is erased, so that all rows fit one table. The function keeps its real
  // signature and must be called with that one.
  return reinterpret_cast<void (*)()>(f);
}

#define QR_VT_SLOT(s, n) {s, 0, s * kVtSlotThunks + n, Erase(Sig<s>::slot<n>)},
#define QR_VT_SLOT8(s, n) QR_VT_SLOT(s, n) QR_VT_SLOT(s, n + 1) QR_VT_SLOT(s, n + 2) QR_VT_SLOT(s, n + 3) \
  QR_VT_SLOT(s, n + 4) QR_VT_SLOT(s, n + 5) QR_VT_SLOT(s, n + 6) QR_VT_SLOT(s, n + 7)
// Six groups of eight give the 48 slot rows, then the pure row closes the signature. Signature s
// therefore starts at row s * 49: signature 2 takes rows 98 to 146, with its pure thunk at 146.
#define QR_VT_SIGNATURE_ROWS(s)                                                                      \
  QR_VT_SLOT8(s, 0) QR_VT_SLOT8(s, 8) QR_VT_SLOT8(s, 16) QR_VT_SLOT8(s, 24) QR_VT_SLOT8(s, 32)        \
  QR_VT_SLOT8(s, 40) {s, 1, 0, Erase(Sig<s>::pure)},

}  // namespace

extern "C" const VtThunkRow qr_vt_thunks[kVtThunkRows] = {
    QR_VT_SIGNATURE_ROWS(0) QR_VT_SIGNATURE_ROWS(1) QR_VT_SIGNATURE_ROWS(2) QR_VT_SIGNATURE_ROWS(3)
        QR_VT_SIGNATURE_ROWS(4) QR_VT_SIGNATURE_ROWS(5) QR_VT_SIGNATURE_ROWS(6)
            QR_VT_SIGNATURE_ROWS(7) QR_VT_SIGNATURE_ROWS(8) QR_VT_SIGNATURE_ROWS(9)
                QR_VT_SIGNATURE_ROWS(10) QR_VT_SIGNATURE_ROWS(11) QR_VT_SIGNATURE_ROWS(12)
                    QR_VT_SIGNATURE_ROWS(13) QR_VT_SIGNATURE_ROWS(14) QR_VT_SIGNATURE_ROWS(15)};
extern "C" const u32 qr_vt_thunk_count = kVtThunkRows;
extern "C" const u32 qr_vt_signature_count = kVtSignatureCount;
