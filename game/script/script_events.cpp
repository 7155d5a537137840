/*
 * Carries a noise from its source to the instances around a point and into an agent's hearing, and
 * fills in the event records for noises and script starts. MakeNoise searches the source's chunk
 * and posts one shared event to the instances it finds. On delivery the event's class table leads
 * through HearNoiseEvent to DeliverNoise, which may update the agent's head tracking and may post
 * a trigger event to the agent's own context. The event holds a counted reference to the source,
 * and both steps on the agent's side read the source from there.
 */
#include "game/script/script_events.h"

#include "game/agents/head_tracking.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_assignment.h"
#include "game/world/placement_query.h"

struct GameResourcesPrototype;

ScriptEventCaller* InitScriptEventCaller(ScriptEventCaller* caller, const u16* starter, u8 slot,
                                         u32 flag, ReferenceRecord** sender, InstanceContext* other,
                                         u32 node_classes) {
  InitEventCaller(&caller->head, kScriptEventCode, sender, node_classes,
                  qr::guest::kSenderEventCallerMethods, qr::guest::kScriptEventCallerMethods);
  caller->starter = *starter;
  caller->slot = slot;
  // Only bit 0 is taken from the argument and the other seven bits of the byte stay as they were:
  // a flag of 3 sets the bit, a flag of 2 clears it.
  caller->flag = static_cast<u8>((caller->flag & ~1u) | (flag & 1u));
  caller->other = other;
  return caller;
}

NoiseEvent* InitNoiseEvent(NoiseEvent* event, ReferenceRecord** sender, u32 node_classes,
                           f32 loudness) {
  InitEventCaller(&event->head, kNoiseEventCode, sender, node_classes,
                  qr::guest::kSenderEventCallerMethods, qr::guest::kNoiseEventMethods);
  event->loudness = loudness;
  return event;
}

namespace {

constexpr u32 kNoiseQueryRoom = 128;

NoiseEvent* NewNoise(InstanceContext* source, f32 loudness) {
  // This reference either moves into the event through InitNoiseEvent or is given back when the
  // heap refuses; without that release the source's count would stay one too high.
  ReferenceRecord* holder = source != nullptr ? AddReference(source) : nullptr;
  auto* noise = QR_NEW(NoiseEvent, "NewNoise");
  if (noise == nullptr) {
    RemoveReference(&holder);
    return nullptr;  // PostEvent posts no null event
  }
  return InitNoiseEvent(noise, &holder, kInstanceNodeClasses, loudness);
}

}  // namespace

void MakeNoise(InstanceContext* source, const Vector4* position, f32 radius, f32 loudness) {
  if (source == nullptr) return;  // no chunk to look in
  u32 found[kNoiseQueryRoom];
  PlacementQuery query = {};
  query.results = GuestAddress(found);
  query.capacity = kNoiseQueryRoom;
  query.distance = 1e30f;
  query.words_12[0] = 2;
  query.words_12[1] = 0;
  query.words_12[2] = 1;
  query.radius = 0.0f;
  SkipInQuery(&query, source);
  const f32 sphere[4] = {position->x, position->y, position->z, radius};
  ChunkInstancesInSphere(source->chunk, sphere, qr::guest::SceneryWorld(), &query, 0);
  NoiseEvent* noise = nullptr;
  // Bounds the loop by the array, whatever count the query reports: a count of 200 still reads 128
  // entries.
  const u32 count = query.count < kNoiseQueryRoom ? query.count : kNoiseQueryRoom;
  for (u32 i = 0; i < count; ++i) {
    InstanceContext* hearer = GuestPointer<InstanceContext>(found[i]);
    if (hearer == nullptr) continue;
    // Made at the first usable hearer, so an empty result allocates nothing, and later hearers
    // share it. After a refused allocation the next hearer tries again.
    if (noise == nullptr) noise = NewNoise(source, loudness);
    if (noise != nullptr) PostEvent(&noise->head, hearer);
  }
}

void HearNoise(HeadTrackingController* hearing, NoiseEvent* noise, InstanceNodeType0* agent) {
  // Without a settings record the byte counts as 0: the agent is not deaf, and bit 29 of the
  // joints is cleared further down.
  const u8 settings =
      hearing->settings != nullptr ? reinterpret_cast<const u8*>(hearing->settings)[63] : 0;
  if ((settings & kHeadSettingsDeaf) != 0 || (hearing->state & kHeadStopRequested) != 0) return;
  // An equally loud noise passes, so the newer of two equals wins: with 0.5 held, 0.5 replaces it
  // and 0.4 is dropped. The negated form also turns away a NaN on either side.
  if (!(noise->loudness >= hearing->interest)) return;
  ReferenceRecord* source = noise->head.sender;
  if (hearing->target != source) AssignReference(&hearing->target, source);
  if (hearing->last_target != source) AssignReference(&hearing->last_target, source);
  hearing->interest = noise->loudness;
  auto* context = static_cast<InstanceContext*>(HolderTarget(&source));
  // A noise without a source has no clock to take the time from: it is heard at time 0.
  hearing->target_time =
      context != nullptr ? static_cast<f32>(GetContextClock(context)->time) : 0.0f;
  if ((settings & 3u) == 0) hearing->joints &= ~(1u << 29);
  // Read before the state word is rewritten, so that the test at the end sees the state in which
  // the noise found the agent.
  const bool was_active = (hearing->state & kHeadActive) != 0;
  hearing->state = (hearing->state & ~kHeadLookingMask) | kHeadHeard;
  if (!(was_active && (hearing->joints & kHeadBound) != 0)) StartHeadTracking(hearing, agent);
}

void DeliverNoise(NoiseEvent* noise, InstanceNodeType0* agent) {
  if (CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kMayAct) == 0) return;
  HeadTrackingController* hearing = agent->hearing;
  // Hearing and trigger are independent: an agent with no hearing record, or an inactive one,
  // still goes on to the trigger test below.
  if (hearing != nullptr && (hearing->state & kHeadActive) != 0 &&
      (hearing->state & kHeadStartCleared) == 0) {
    HearNoise(hearing, noise, agent);
  }
  if ((agent->sense_word & kAgentNoiseTrigger) == 0) return;
  InstanceContext* own = AgentContext(agent);
  if (own == nullptr) return;
  ReferenceRecord* sender = noise->head.sender;
  auto* event = QR_NEW(TriggerEventCaller, "DeliverNoise");
  if (event == nullptr) return;
  // The noise keeps its own reference to the sender, so the trigger event needs a count of its
  // own. It is taken only once the allocation has succeeded, which leaves nothing to undo on the
  // early return.
  CountReference(sender);
  InitTriggerEvent(event, AgentNoiseMessage(agent->sense_word), &sender, kInstanceNodeClasses);
  PostEvent(&event->head, own);
}

// Slot 2 is what the receiving object node has an event do (its delivery calls it with the node and
// the game resources, script_event_slot::kDelivered); the script event's, which queues the starter
// and answers whether it did, is with the starters (behaviour_assignment.cpp). A noise queues
// nothing: 0.
namespace {
s32 HearNoiseEvent(NoiseEvent* noise, InstanceNodeType0* agent, GameResourcesPrototype*) {
  DeliverNoise(noise, agent);
  return 0;
}
const ClassTableSlot kScriptEventSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyEventCaller)};
const ClassTableSlot kNoiseEventSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyEventCaller),
    QR_SLOT_METHOD(script_event_slot::kDelivered, 0, &HearNoiseEvent)};
}  // namespace
// These are the table addresses that the two Init functions pass to InitEventCaller, so a table
// and its constructor have to change together.
QR_CLASS_TABLE(ScriptEventCaller, qr::guest::kScriptEventCallerMethods, kScriptEventSlots);
QR_CLASS_TABLE(NoiseEvent, qr::guest::kNoiseEventMethods, kNoiseEventSlots);

QR_RETAIL_PORT(0x0020A358, MakeNoise);
