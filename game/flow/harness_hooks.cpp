// The harness's test requests and the per-frame debug record. A request comes from the harness's
// own list (QR_TEST_ACTIONS or a plan), resolved by the host; its index operand is bounded here.
#include "game/flow/harness_hooks.h"

#include "game/agents/place_sync.h"
#include "game/core/virtual_call.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/flow/frame_hooks.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/objects/chunk_table.h"
#include "game/platform/platform.h"
#include "game/vehicles/vehicle_base.h"

namespace {
using Platform::System::TestRequest;

constexpr u32 kProgressModeWord = 4;       // bits 8-11 the main character's slot
constexpr u32 kProgressCharacters = 128;   // counted references, one per character slot
constexpr u32 kNoCharacter = 6;
constexpr u32 kMessageNodeClasses = 2;
constexpr u32 kAgentRecord = 24;           // of the character node (class 12)
constexpr u32 kAgentRide = 184;            // of the character's agent record: what it rides, or 0
constexpr u32 kAgentStatus = 16;           // of the agent record: its status record
constexpr u32 kStatusWord = 20;            // of the status record: bits 6-13 hit points
constexpr u32 kAgentState = 112;           // of the agent record: bit 14 the dead mark
constexpr u32 kDeadMark = 1u << 14;
constexpr u32 kInstanceCounters = 24;      // of an object node's linked record: four byte counters

DebugFrameRecord g_frames = {};

u32 Word(u32 address) { return address != 0 ? *GuestPointer<u32>(address) : 0; }

InstanceContext* MainCharacter(u8* progress) {
  const u32 slot = (*reinterpret_cast<u32*>(progress + kProgressModeWord) >> 8) & 15u;
  if (slot >= kNoCharacter) return nullptr;
  const u32 reference = *reinterpret_cast<u32*>(progress + kProgressCharacters + 4 * slot);
  return GuestPointer<InstanceContext>(Word(reference));
}

GameNode* Node(InstanceContext* c, u32 node_class) { return GetGameNode_(&c->nodes, node_class); }

u32 AgentRecord(InstanceContext* c) {
  GameNode* node = Node(c, 12);
  return node != nullptr ? Word(GuestAddress(node) + kAgentRecord) : 0;
}

void Teleport(InstanceContext* c, const TestRequest& r) {
  ObjectPlace* place = c->place;
  const Vector4 at{r.x, r.y, r.z, 1.0f};
  if (place != nullptr) {
    SyncPlacePosition(place);
    StoreInstancePosition(c, &at);
  }
  if (GameNode* node = Node(c, 1)) reinterpret_cast<InstanceNodeType0*>(node)->position_copy = at;
  const u32 agent = AgentRecord(c);
  const u32 ride = agent != 0 ? Word(agent + kAgentRide) : 0;
  // The ride's entry 1: the rider moved under it.
  if (ride != 0)
    CallClassTableAt(GuestPointer<void>(ride), VehicleBase::kTableWord, ride_slot::kReset);
}

void Message(InstanceContext* c, const TestRequest& r) {
  auto* source = GuestPointer<InstanceContext>(r.source);
  TriggerEventCaller* event =
      NewTriggerEvent(static_cast<u16>(r.value), source, kMessageNodeClasses);
  if (source != nullptr) NoteCutsceneAgent(source, c);
  if (event != nullptr) PostEvent(&event->head, c);
}

void InstanceCounter(InstanceContext* c, const TestRequest& r) {
  GameNode* node = Node(c, 1);
  const u32 record =
      node != nullptr ? reinterpret_cast<InstanceNodePrototype*>(node)->linked_record : 0;
  if (record == 0 || r.number > 3) return;
  *GuestPointer<u8>(record + kInstanceCounters + r.number) = static_cast<u8>(r.value);
}

void HitPoints(InstanceContext* c, const TestRequest& r) {
  if (r.value < 0) return;
  const u32 agent = AgentRecord(c);
  const u32 status = agent != 0 ? Word(agent + kAgentStatus) : 0;
  if (status == 0) return;
  u32& word = *GuestPointer<u32>(status + kStatusWord);
  word = (word & ~(0xFFu << 6)) | ((static_cast<u32>(r.value) & 0xFFu) << 6);
  if (r.value != 0) *GuestPointer<u32>(agent + kAgentState) &= ~kDeadMark;
}

void Apply(u8* progress, const TestRequest& r) {
  InstanceContext* target =
      r.target != 0 ? GuestPointer<InstanceContext>(r.target) : MainCharacter(progress);
  if (r.kind == 3) {
    if (auto* table = GuestPointer<ChunkTable>(qr::guest::ChunkManager()))
      SetGameCounter(table, static_cast<s32>(r.number), r.value);
    return;
  }
  if (target == nullptr) return;
  switch (r.kind) {
    case 1: Teleport(target, r); break;
    case 2: Message(target, r); break;
    case 4: InstanceCounter(target, r); break;
    case 5: HitPoints(target, r); break;
    default: break;
  }
}
}  // namespace

DebugFrameRecord& DebugFrames() { return g_frames; }

s32 ApplyTestRequests(u8* progress) {
  TestRequest request;
  s32 answer;
  while ((answer = Platform::System::NextTestRequest(&request)) != 0) Apply(progress, request);
  return answer;
}

void DebugFrameRendered() {
  const u32 n = ++g_frames.frame;
  const u32 library = qr::guest::CLibraryState();
  g_frames.random[n % kRandomRingSize] = library != 0 ? Word(library + 88) : 0;
  const u8* controller = GameControllerRecord();
  if (controller == nullptr) return;
  const u32 state = GameFlowState(controller);
  const u32 count = g_frames.state_log_count;
  if (count == 0 || (count < kStateLogSize && (g_frames.state_log[count - 1] & 0xFFu) != state)) {
    g_frames.state_log[count] = (n << 8) | state;
    g_frames.state_log_count = count + 1;
  }
}
