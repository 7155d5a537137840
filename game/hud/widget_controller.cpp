/*
 * Hands calls on to the first widget of each group. Show and Hide pick groups by mask and leave
 * out the excluded ones, while HideAll and the per-frame walks take no mask and reach the head of
 * every non-empty group. SetEffect is the one method that follows a chain itself, and it does so
 * for a single group. All of them read the heads that SetWidget stores.
 */
#include "game/hud/widget_controller.h"

#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/hud/widget.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"

namespace {
Widget* Head(const WidgetController* c, u32 g) { return GuestPointer<Widget>(c->heads[g]); }

// `apply` on every widget of every group of `groups` not excluded, in group order.
template <typename F>
void EachNamedGroup(WidgetController* c, u64 groups, F apply) {
  // Read once before the walk, so a change that `apply` makes to `excluded` counts from the next
  // call on. Groups 0b0110 with 0b0010 excluded leave 0b0100, and group 2 alone is visited.
  const u64 named = groups & ~c->excluded;
  for (u32 g = 0; g < kWidgetGroups; ++g) {
    Widget* head = Head(c, g);
    if (((named >> g) & 1u) != 0 && head != nullptr) apply(head);
  }
}

// `call` on the head of every non-empty group, in group order.
template <typename F>
void EachHead(WidgetController* c, F call) {
  for (u32 g = 0; g < kWidgetGroups; ++g) {
    if (Widget* head = Head(c, g)) call(head);
  }
}
}  // namespace

WidgetController* WidgetController::Construct(WidgetController* c) {
  // Clears the 776 bytes before the class table: no group is excluded and all are empty.
  memset(c, 0, offsetof(WidgetController, table));
  c->table = qr::guest::kWidgetControllerMethods;
  return c;
}
QR_RETAIL_PORT(0x0025A4B8, WidgetController::Construct);

void WidgetController::Destroy(WidgetController* c, u32 flags) {
  c->table = qr::guest::kWidgetControllerMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(c);
}
QR_RETAIL_PORT(0x0025A510, WidgetController::Destroy);

void WidgetController::SetWidget(WidgetController* c, s32 group, Widget* widget) {
  // A group outside 0..63 is ignored. The widget that was head before is neither freed nor linked
  // to the new one.
  if (group >= 0 && static_cast<u32>(group) < kWidgetGroups) c->heads[group] = GuestAddress(widget);
}
QR_RETAIL_PORT(0x0025A540, WidgetController::SetWidget);

void WidgetController::Show(WidgetController* c, u64 groups, s32 duration, s32 stay) {
  EachNamedGroup(c, groups, [&](Widget* head) { Widget::Appear(head, duration, stay); });
}
QR_RETAIL_PORT(0x0025A378, WidgetController::Show);

void WidgetController::Hide(WidgetController* c, u64 groups, s32 duration, s32 stay) {
  EachNamedGroup(c, groups, [&](Widget* head) { Widget::Disappear(head, duration, stay); });
}
QR_RETAIL_PORT(0x0025A418, WidgetController::Hide);

s32 WidgetController::IndexOf(WidgetController*, u64 groups) {
  s32 last = -1;
  for (u32 g = 0; g < kWidgetGroups; ++g) {
    // Later hits overwrite earlier ones, so 0b1010 gives 3. The excluded mask plays no part here,
    // nor in SetEffect.
    if (((groups >> g) & 1u) != 0) last = static_cast<s32>(g);
  }
  return last;
}
QR_RETAIL_PORT(0x0025A348, WidgetController::IndexOf);

void WidgetController::SetEffect(WidgetController* c, u64 groups, u32 effect) {
  const s32 g = IndexOf(c, groups);
  if (g < 0) return;
  for (Widget* w = Head(c, static_cast<u32>(g)); w != nullptr; w = GuestPointer<Widget>(w->next))
    w->effect = effect;
}
QR_RETAIL_PORT(0x0025A2E8, WidgetController::SetEffect);

void WidgetController::HideAll(WidgetController* c) {
  // Unlike Hide, this takes no duration or stay and reaches excluded groups too.
  EachHead(c, [](Widget* head) { WidgetCall(head, widget_slot::kHide); });
}
QR_RETAIL_PORT(0x0025A550, WidgetController::HideAll);

void WidgetController::BeginFrame(WidgetController* c) {
  EachHead(c, [](Widget* head) { WidgetCall(head, widget_slot::kBeginFrame); });
}
QR_RETAIL_PORT(0x0025A5B0, WidgetController::BeginFrame);

void WidgetController::Update(WidgetController* c, const TimeClock* clock) {
  EachHead(c, [clock](Widget* head) { WidgetUpdate(head, clock); });
}
QR_RETAIL_PORT(0x0025A610, WidgetController::Update);

void WidgetController::EndFrame(WidgetController* c) {
  EachHead(c, [](Widget* head) { WidgetCall(head, widget_slot::kEndFrame); });
}
QR_RETAIL_PORT(0x0025A6F0, WidgetController::EndFrame);

void WidgetController::Draw(WidgetController* c, Renderer* list) {
  EachHead(c, [list](Widget* head) { WidgetDraw(head, list); });
}
QR_RETAIL_PORT(0x0025A680, WidgetController::Draw);
