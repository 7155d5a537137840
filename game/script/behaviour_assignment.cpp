/*
 * Moves a starter (HeaderScript) from an offer to running behaviours. OfferPendingBehaviour weighs
 * priorities and leaves the winner pending on the runner; StartPendingBehaviour later gives it a
 * BehaviourAssignment, and ResolveAssignerReceivers picks an instance for each entry and calls
 * StartBehaviour on the runners found. Those runners share the one assignment, whose control word
 * holds the priority, entry count, started bits and user count. A runner that moves to another
 * assignment counts its old one down, and the last user frees it. Script events enter through
 * QueueEventBehaviour, which passes their starter to the agent's own queue operation.
 */
#include "game/script/behaviour_assignment.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/loading/resource_set.h"
#include "game/objects/attachment_node.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_runner.h"
#include "game/script/context_refs.h"
#include "game/script/script_events.h"
#include "game/script/script_records.h"

namespace {

constexpr u32 kObjectNodeKind = 1;
constexpr u32 kAttachmentNodeKind = 6;

// Entry `i` of the header: the address of its convention word (null: picks nobody) and its
// ScriptData (null when the entry has none).
const u32* EntryConvention(const HeaderScript* h, u32 i) {
  return h->entries[i] != 0
             ? GuestPointer<const u32>(GuestPointer<StarterAssigner>(h->entries[i])->convention)
             : nullptr;
}
ScriptData* EntryScript(const HeaderScript* h, u32 i) {
  return GuestPointer<ScriptData>(StarterScriptData(GuestAddress(h), i));
}

// The agent's runner of `slot` in a receiver's object node, or null.
BehaviourRunner* ReceiverRunner(InstanceContext* receiver, u32 slot) {
  GameNode* node = GetGameNode_(&receiver->nodes, kObjectNodeKind);
  // The mask keeps the index at 0 or 1 whatever slot number is passed.
  return node != nullptr ? reinterpret_cast<InstanceNodeType0*>(node)->runners[slot & 1u] : nullptr;
}

// Counts one more user and marks `entry` as started in the same write. ReleaseBehaviourAssignment
// later goes by the started bits, CountAssignmentDown by the count, so the two have to be kept
// together.
void AddUser(BehaviourAssignment* a, u32 entry) {
  const u32 users = (AssignmentUsers(a) + 1) & 0xFu;
  a->control = (a->control & ~kAssignmentUsers) | (users << kAssignmentUsersShift) |
               (1u << (kAssignmentStartedShift + entry));
}

InstanceContext* LinkedReceiver(BehaviourRunner* r, u32 index) {
  InstanceContext* own = RunnerContext(r);
  if (own == nullptr || index >= kMaxLinked) return nullptr;
  GameNode* node = GetGameNode_(&own->nodes, kAttachmentNodeKind);
  return node != nullptr ? reinterpret_cast<AttachmentNode*>(node)->linked[index] : nullptr;
}

InstanceContext* PlayerInstance() {
  return static_cast<InstanceContext*>(
      HolderTarget(reinterpret_cast<ReferenceRecord* const*>(&qr::guest::PlayerContextRef())));
}

// Replaces only the low 12 bits of the control word. The bits above keep what they held, which is
// why StartPendingBehaviour zeroes the word of a new assignment before this runs.
void SetUp(BehaviourAssignment* a, HeaderScript* h) {
  a->header = h;
  a->control = (a->control & ~0xFFFu) | (HeaderPriority(h) & kAssignmentPriority) |
               ((h->count & 0xFu) << kAssignmentCountShift);
}

}  // namespace

// The priority is bits 16-23 of the info word: 0x00320001 gives 0x32, which is 50.
u32 HeaderPriority(const HeaderScript* h) { return (h->base.info >> 16) & 0xFFu; }

// With `free_at_zero` set, the step from 1 to 0 frees the assignment, so the caller must not touch
// `a` afterwards. The count is four bits wide and wraps: a call at 0 would give 15 and free
// nothing. The started bits are left as they are.
void CountAssignmentDown(BehaviourAssignment* a, u32 free_at_zero) {
  const u32 users = (AssignmentUsers(a) - 1) & 0xFu;
  a->control = (a->control & ~kAssignmentUsers) | (users << kAssignmentUsersShift);
  if (free_at_zero != 0 && users == 0) DestroyBehaviourAssignment(a, 1);
}

// Only records the starter; nothing runs until StartPendingBehaviour. A pending starter is
// replaced by one of equal or higher priority. Against a running one of priority 50, an offer of
// 40 is refused and one of 50 accepted, unless it is the same header and the equal-override bit is
// clear, so repeated offers don't restart a behaviour. A nonzero `force` skips every test.
s32 OfferPendingBehaviour(BehaviourRunner* r, HeaderScript* h, InstanceContext* argument,
                          u32 force) {
  if (force == 0) {
    const u32 p = HeaderPriority(h);
    if (r->pending != nullptr && HeaderPriority(r->pending) > p) return 0;
    if (BehaviourAssignment* a = r->assignment) {
      const u32 c = a->control & kAssignmentPriority;
      if (c > p) return 0;
      if (c == p && (a->control & kAssignmentEqualOverride) == 0 && a->header == h) return 0;
    }
  }
  r->pending = h;
  r->pending_argument = argument;
  return 1;
}

// Needs a pending starter, since its header is read without a test.
void StartPendingBehaviour(BehaviourRunner* r) {
  // Without room for the root level or the assignment the behaviour stays pending.
  if (r->levels[0] == nullptr) {
    auto* memory = QR_NEW(ExecutionState, "StartPendingBehaviour");
    if (memory == nullptr) return;
    r->levels[0] = ConstructExecutionState(memory);
  }
  BehaviourAssignment* a = r->assignment;
  if (a != nullptr) {
    ReleaseBehaviourAssignment(a, r);
    // Put back after the release, which resets the runner. StartBehaviour then finds the runner
    // already on `a` and does not count it down.
    r->assignment = a;
    SetAssignmentHeader(a, r->pending);
  } else {
    a = QR_NEW(BehaviourAssignment, "StartPendingBehaviour");
    if (a == nullptr) return;
    a->control = 0;
    InitBehaviourAssignment(a, r->pending);
    r->assignment = a;
  }
  r->saved_level = kNoLevel;
  // Has to come before the receivers are resolved: that step copies the runner's argument into the
  // assignment, and StartBehaviour hands it from there to each runner it starts.
  r->argument = r->pending_argument;
  r->flags &= ~kRunnerSavedLevel;
  ResolveAssignerReceivers(a, r);
  // StartBehaviour clears the pending starter too, but it is not called for this runner when entry
  // 0 has no script; clearing here keeps the starter from being started again.
  r->pending = nullptr;
  r->pending_argument = nullptr;
  r->marked_time = 0;
}

// Entry 0 belongs to the runner's own instance, so its convention is not consulted. Started bits
// and user count are rebuilt from zero, one user for each entry that really starts.
void ResolveAssignerReceivers(BehaviourAssignment* a, BehaviourRunner* r) {
  a->control &= ~kAssignmentStartedAndUsers;
  a->receivers[0] = RunnerContext(r);
  a->argument = r->argument;
  const HeaderScript* h = a->header;
  // The stored count is at most 7; the bound keeps the receivers inside the assignment anyway.
  u32 count = AssignmentEntries(a);
  if (count > kAssignmentReceivers) count = kAssignmentReceivers;
  // Commands read receivers by index: none past the starter's entries, nor one of an earlier
  // starter of a reused assignment.
  for (u32 i = count > 1 ? count : 1; i < kAssignmentReceivers; ++i) a->receivers[i] = nullptr;
  if (count >= 1) {
    if (ScriptData* s0 = EntryScript(h, 0)) {
      AddUser(a, 0);
      StartBehaviour(r, a, s0);
    }
  }
  for (u32 i = 1; i < count; ++i) {
    const u32* convention = EntryConvention(h, i);
    InstanceContext* receiver =
        convention != nullptr ? GetContextByCallConvention(convention, r) : nullptr;
    // Stored before the script and runner are checked, so commands can address this receiver by
    // index even when no behaviour starts on it.
    a->receivers[i] = receiver;
    ScriptData* si = EntryScript(h, i);
    // The receiver's runner is taken from the same slot as `r`, so a behaviour started in slot 1
    // runs in slot 1 of the other instances too.
    BehaviourRunner* runner =
        receiver != nullptr ? ReceiverRunner(receiver, RunnerSlot(r)) : nullptr;
    if (si == nullptr || runner == nullptr) continue;
    StartBehaviour(runner, a, si);
    AddUser(a, i);
  }
}

// Joins the runner to `a` and restarts it at the root level with script `s`. The new user is not
// counted here; ResolveAssignerReceivers does that with AddUser.
void StartBehaviour(BehaviourRunner* r, BehaviourAssignment* a, ScriptData* s) {
  if (BehaviourAssignment* b = r->assignment) {
    r->previous_behaviour = static_cast<s16>(
        CallClassTableAt(b->header, GenericScriptInfo::kTableWord, kScriptGetIdSlot));
    // The old behaviour's id is read above because this call may free `b`. A runner already on `a`
    // is not counted down, or the assignment it is about to use could be freed.
    if (b != a) CountAssignmentDown(b, 1);
  } else {
    r->previous_behaviour = -1;
  }
  r->assignment = a;
  TimeClock* clock = RunnerClock(r);
  // The deeper levels stay allocated and are only emptied, ready for reuse; level 0 is set up
  // separately below with the new script.
  for (u32 i = 1; i < kBehaviourLevels; ++i) {
    ExecutionState* l = r->levels[i];
    if (l == nullptr) continue;
    l->script = nullptr;
    l->current = nullptr;
    l->previous = nullptr;
    l->child = nullptr;
    l->pending_body = nullptr;
    l->flags &= ~kLevelLowBits;
    l->start_time = clock->time;
  }
  r->catch_up = 0;
  r->wait_state = nullptr;
  r->pending = nullptr;
  r->packet = nullptr;
  r->previous = nullptr;
  r->wait_until = 0;
  r->packet_start = 0;
  r->flags &= ~kRunnerResetMask;
  r->argument = a->argument;
  InitExecutionState(r->levels[0], s, clock);
  r->depth = 0;
  r->saved_level = kNoLevel;
  r->flags |= kRunnerRunning;
}

// Ends the behaviours but does not free the assignment, which StartPendingBehaviour reuses.
// Started receivers are first copied to a local list: with three entries and started bits 101,
// `ended` holds receivers 0 and 2. Bits and user count are cleared before the first
// behaviour-ended call, so those calls already find the assignment without users.
void ReleaseBehaviourAssignment(BehaviourAssignment* a, BehaviourRunner* r) {
  InstanceContext* ended[kAssignmentReceivers];
  u32 calls = 0;
  u32 count = AssignmentEntries(a);
  if (count > kAssignmentReceivers) count = kAssignmentReceivers;
  for (u32 i = 0; i < count; ++i) {
    if ((AssignmentStarted(a) & (1u << i)) == 0) continue;
    ResetBehaviourRunner(r, 0);
    ended[calls++] = a->receivers[i];
  }
  a->control &= ~kAssignmentStartedAndUsers;
  // The behaviour-ended operation may drop runners (even this one): nothing is read after it.
  for (u32 k = 0; k < calls; ++k) {
    GameNode* node =
        ended[k] != nullptr ? GetGameNode_(&ended[k]->nodes, kObjectNodeKind) : nullptr;
    if (node != nullptr) CallClassTableAt(node, GameNode::kTableWord, agent_slot::kBehaviourEnded);
  }
}

BehaviourAssignment* InitBehaviourAssignment(BehaviourAssignment* a, HeaderScript* h) {
  SetUp(a, h);
  a->argument = nullptr;
  return a;
}

// Unlike InitBehaviourAssignment this leaves the argument alone; ResolveAssignerReceivers
// overwrites it when the behaviour starts.
BehaviourAssignment* SetAssignmentHeader(BehaviourAssignment* a, HeaderScript* h) {
  SetUp(a, h);
  return a;
}

// Frees the memory only when bit 0 of flags is set; otherwise nothing happens.
void DestroyBehaviourAssignment(BehaviourAssignment* a, u32 flags) {
  if ((flags & 1u) != 0) MemoryDeallocate_(a);
}

// The low four bits of the word choose the kind of receiver and the high 16 bits are its index,
// 0xFFFF meaning none. A word with high half 2 and the linked kind picks linked instance 2 of the
// runner's attachment node. An unknown kind picks nobody.
InstanceContext* GetContextByCallConvention(const u32* convention, BehaviourRunner* r) {
  const u32 index = *convention >> 16;
  switch (*convention & 0xFu) {
    case kConventionSelf:
      return RunnerContext(r);
    case kConventionLinked:
      return index == 0xFFFF ? nullptr : LinkedReceiver(r, index);
    case kConventionRefSlot:
      return index == 0xFFFF ? nullptr : InstanceContextInSlot(static_cast<u8>(index));
    case kConventionPlayer:
      return PlayerInstance();
    case kConventionArgument:
      return r->argument;
    default:
      return nullptr;
  }
}

InstanceContext* RunnerReceiver(const BehaviourRunner* r, u32 n) {
  if (n >= kAssignmentReceivers || r->assignment == nullptr) return nullptr;
  return r->assignment->receivers[n];
}

// Indices from 255 up mean the runner's argument; lower ones go to the assignment's receivers,
// where an index past the array or a runner without an assignment gives null.
InstanceContext* BehaviourRunner::InstanceOf(BehaviourRunner* r, u32 index) {
  return index > 254 ? r->argument : RunnerReceiver(r, index);
}
QR_RETAIL_PORT(0x0020FEF0, BehaviourRunner::InstanceOf);

s32 QueueEventBehaviour(ScriptEventCaller* c, InstanceNodeType0* agent,
                        GameResourcesPrototype* resources) {
  if (c->starter == 0xFFFF || resources == nullptr) return 0;
  const u32 table = GuestAddress(resources->tables[kScriptResources]);
  auto* header = GuestPointer<HeaderScript>(ScriptTableRecord(table, c->starter));
  // Only a starter can be queued: a main script under the id has no entries to start.
  if (header == nullptr || header->base.table != qr::guest::kHeaderScriptMethods) return 0;
  // The agent's class decides whether the starter is taken, and its answer is returned unchanged.
  // The cutscene note below is made only for a starter that was queued.
  const s32 queued = CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kQueueBehaviour,
                                      header, c->other, c->flag & 1u, static_cast<u32>(c->slot));
  if (queued != 0) NoteCutsceneAgent(c->other, AgentContext(agent));
  return queued;
}

// The script event's slot 2, which the receiving object node calls: its starter queued.
namespace {
const ClassTableSlot kScriptEventQueueSlots[] = {
    QR_SLOT_METHOD(script_event_slot::kDelivered, 0, &QueueEventBehaviour)};
}  // namespace
QR_CLASS_TABLE(ScriptEventCallerQueue, qr::guest::kScriptEventCallerMethods,
               kScriptEventQueueSlots);

QR_RETAIL_PORT(0x0020FB58, OfferPendingBehaviour);
