/*
 * Subscribes a spring body to a fixed list of animator events and, when one arrives, hands it to
 * FUN_00191900 together with the event that comes next in its chain. Listening and stopping run
 * over the same event arrays, so each controller added has its matching removal.
 * SpringEventSuccessor decides both whether an event is handled and what follows it; the two
 * handlers differ in the chain they ask for. The long-chain class also registers its destructor in
 * a class table.
 */
#include "game/character/spring_event_bodies.h"

#include "game/animation/ogi_animator.h"
#include "game/core/class_table.h"
#include "game/guest_map.h"
#include "game/physics/spring_rig.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kChainEnd = 255;
constexpr u32 kShortEvents[2] = {0, 1};
constexpr u32 kLongEvents[17] = {0, 1, 5, 23, 15, 14, 13, 22, 19, 18, 17, 8, 7, 6, 11, 10, 9};
// Bits 0, 1, 5 to 11, 13 to 15, 17 to 19, 22 and 23 are set, the same 17 numbers as in
// kLongEvents. The mask is needed beside the successor table, where 255 stands both for the last
// event of a chain and for a number that is not handled.
constexpr u32 kLongHandled = 0xCEEFE3;  // bit n for each event n of the long chain
// The event that follows each event of the long chain (255 ends a chain): 5 -> 1 -> 0,
// 6 -> 7 -> 8, 9 -> 10 -> 11, 13 -> 14 -> 15 -> 23, 17 -> 18 -> 19 -> 22.
constexpr u8 kLongSuccessors[24] = {255, 0,  255, 255, 255, 1,  7,  8,   255, 10,  11,  255,
                                    255, 14, 15,  23,  255, 18, 19, 22,  255, 255, 255, 255};

// The event number: byte +80 of the record at +84 of the record at +8 of the event argument.
u32 EventNumber(u32 event) {
  const u32 a = *GuestPointer<u32>(event + 8);
  const u32 b = *GuestPointer<u32>(a + 84);
  return *GuestPointer<u8>(b + 80);
}

template <u32 N>
void Listen(SpringRig* body, u32 animator, const u32 (&events)[N]) {
  for (u32 e : events)
    AddJointController(GuestPointer<OgiAnimator>(animator), e, GuestAddress(body));
}
template <u32 N>
void StopListening(SpringRig* body, u32 animator, const u32 (&events)[N]) {
  for (u32 e : events)
    RemoveJointController(GuestPointer<OgiAnimator>(animator), e, GuestAddress(body));
}

}  // namespace

bool SpringEventSuccessor(bool long_chain, u32 event, u32* successor) {
  if (!long_chain) {
    if (event > 1) return false;
    *successor = event == 0 ? 1u : kChainEnd;
    return true;
  }
  // The range test comes first because a shift by 32 or more is undefined and the table has 24
  // entries. Event 17 passes and gives 18; event 12 has its bit clear and is refused, with
  // `successor` left untouched.
  if (event > 23 || ((kLongHandled >> event) & 1u) == 0) return false;
  *successor = kLongSuccessors[event];
  return true;
}

void FUN_00162210(SpringRig* body, u32 animator) { Listen(body, animator, kShortEvents); }
void FUN_00162270(SpringRig* body, u32 animator) { StopListening(body, animator, kShortEvents); }

s32 FUN_001622d0(SpringRig* body, u32 event, f32 a, f32 b, f32 c) {
  const u32 n = EventNumber(event);
  u32 next = 0;
  if (!SpringEventSuccessor(false, n, &next)) return 0;
  FUN_00191900(body, n, next, event, a, b, c);
  return 1;
}

void FUN_00161dc8(SpringRig* body, u32 flags) {
  body->table = qr::guest::kLongChainSpringBodyMethods;
  FUN_00190328(body);
  FUN_001919d0(body, flags);
}
void FUN_00161e10(SpringRig* body, u32 animator) { Listen(body, animator, kLongEvents); }
void FUN_00161f50(SpringRig* body, u32 animator) { StopListening(body, animator, kLongEvents); }

s32 FUN_0015d930(SpringRig* body, u32 event, f32 a, f32 b, f32 c) {
  const u32 n = EventNumber(event);
  u32 next = 0;
  if (!SpringEventSuccessor(true, n, &next)) return 0;
  FUN_00191900(body, n, next, event, a, b, c);
  return 1;
}

namespace {
const ClassTableSlot kLongChainSlots[] = {QR_SLOT_METHOD(kDestructorSlot, 0, &FUN_00161dc8)};
}  // namespace
QR_CLASS_TABLE(LongChainSpringBody, qr::guest::kLongChainSpringBodyMethods, kLongChainSlots);

QR_RETAIL_PORT(0x00162210, FUN_00162210);
QR_RETAIL_PORT(0x00162270, FUN_00162270);
QR_RETAIL_PORT(0x001622D0, FUN_001622d0);
QR_RETAIL_PORT(0x00161DC8, FUN_00161dc8);
QR_RETAIL_PORT(0x00161E10, FUN_00161e10);
QR_RETAIL_PORT(0x00161F50, FUN_00161f50);
QR_RETAIL_PORT(0x0015D930, FUN_0015d930);
