/*
 * Finishes a new instance context and makes camera nodes for the resource manager. A context with
 * a character node is matched against the controller's counted reference for its type. If the
 * context chosen there already has a placement store, the new one is just recorded in it and the
 * work ends early with that context as the answer. Otherwise the chosen context gets its store,
 * bindings and camera, and the new context goes on to the common end, as contexts without a
 * character node do after their own fixed-placement and flag steps.
 */
#include "game/character/player_slots.h"

#include "game/agents/place_sync.h"
#include "game/camera/follow_node.h"
#include "game/character/character_blocks.h"
#include "game/character/controls_node.h"
#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_props.h"
#include "game/instances/layout_instance.h"
#include "game/instances/layout_trigger.h"
#include "game/instances/object_node.h"
#include "game/instances/placement_store.h"
#include "game/instances/props_holder.h"
#include "game/loading/chunk_data.h"
#include "game/objects/chunk_table.h"
#include "game/objects/game_object.h"
#include "game/objects/instance_factory.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/ports.h"
#include "game/script/trigger_node.h"
#include "game/world/collision_information.h"
#include "game/world/node_registration.h"

namespace {

constexpr u32 kModelNodeClass = 3;
constexpr u32 kBindingsNodeClass = 11;

constexpr u32 kFollowNodeClass = 22;
constexpr u32 kBindingsNodeBytes = 52;
constexpr u32 kFollowBytes = 1904;
constexpr u32 kPlayerSlots = 1408;  // + 4 t: the counted reference of the character of type t
constexpr s32 kSlotTypes = 7;
constexpr s32 kAlwaysTakesSlot = 6;
constexpr u32 kFixedPlacementKind = 0x10000;  // bits 13-19 of the object's word +8 equal 8
// Seven bits from bit 13: 0x7F << 13 is 0xFE000, and the value 8 there is 8 << 13 = 0x10000.
constexpr u32 kPlacementKindMask = 0xFE000;
constexpr u32 kCameraAlwaysTells = 1;  // bit 0 of a camera layout's value word

u32* Word(GameNode* node, u32 offset) { return GuestPointer<u32>(GuestAddress(node) + offset); }
GameNode* Node(InstanceContext* c, u32 kind) { return GetGameNode_(&c->nodes, kind); }

// Null means there is no slot to use: no controller yet, or a type outside the table. The range is
// checked before the cast, since a negative type would become a huge offset. Type 3 gives 1408 +
// 12 = 1420.
ReferenceRecord** PlayerSlot(s32 type) {
  const u32 controller = qr::guest::GameControllerCopy3();
  if (controller == 0 || type < 0 || type >= kSlotTypes) return nullptr;
  return GuestPointer<ReferenceRecord*>(controller + kPlayerSlots + 4 * static_cast<u32>(type));
}

// The context that plays type `type`: a living one in the slot (not for type 6), else C, which then
// takes the slot.
InstanceContext* ContextToUse(s32 type, InstanceContext* c) {
  ReferenceRecord** slot = PlayerSlot(type);
  if (slot == nullptr) return c;
  auto* held = static_cast<InstanceContext*>(HolderTarget(slot));
  // A held context without a chunk does not count as living, so its slot can be taken over. Type 6
  // skips this test and replaces the holder even when it lives.
  if (type != kAlwaysTakesSlot && held != nullptr && held->chunk != nullptr) return held;
  // When the slot already holds this context its reference is left alone, so it is never released
  // and taken again.
  if (held != c) {
    RemoveReference(slot);
    *slot = c != nullptr ? AddReference(c) : nullptr;
  }
  return c;
}

// Each node is made just when its class is missing, so a second call adds no duplicates. If the
// heap refuses the memory, the context goes on without that node.
void GiveBindingsAndCamera(InstanceContext* use, ChunkEntry* entry) {
  if (Node(use, kBindingsNodeClass) == nullptr) {
    if (void* memory = QR_ALLOCATE(kBindingsNodeBytes, "PlayerBindings"))
      RegisterNode(use, 1, reinterpret_cast<GameNode*>(CreateButtonBindingsNode(memory)));
  }
  if (Node(use, kFollowNodeClass) == nullptr) {
    if (void* memory = QR_ALLOCATE(kFollowBytes, "PlayerFollowCamera"))
      RegisterNode(use, 1,
                   reinterpret_cast<GameNode*>(ConstructFollowNode(memory, GuestAddress(entry))));
  }
}

// An instance of a fixed-placement object: its place as a fixed collision placement and its clock.
void FixPlacement(InstanceContext* c, ChunkData* chunk) {
  // The chunk's own clocks come first, then the global controller's. With neither, set stays null
  // and the time word below is not written.
  TimeClock* set = chunk != nullptr ? chunk->clocks : nullptr;
  if (set == nullptr && qr::guest::GameClockController() != 0)
    set = GuestPointer<GameClockController>(qr::guest::GameClockController())->clocks;
  // The place is synced before its position is read, so the matrix does not take an outdated one.
  // The matrix is a pure translation; the place's rotation does not enter it.
  SyncPlacePosition(c->place);
  Matrix4x4 m;
  InitIdentityMatrix(&m);
  m.m[12] = c->place->position.x;
  m.m[13] = c->place->position.y;
  m.m[14] = c->place->position.z;
  SetCollisionMatrix(&c->collision, &m);
  if (GameNode* node = Node(c, kObjectNodeClass)) {
    if (set != nullptr) *Word(node, 192) = static_cast<u32>(ContextClockIn(set, c)->time);
  }
}

// A missing list, an empty one or an index past either count reads as 0, so callers need no checks
// of their own.
s32 ListInt(const InstancePropsList* list, u32 i) {
  if (list == nullptr || list->ints == 0 || i >= ListIntCount(list) || i >= list->int_count)
    return 0;
  return GuestPointer<const s32>(list->ints)[i];
}

void CommonEnd(GameResourceManager* m, ChunkEntry* entry, GameObject* object,
               LayoutInstance* record, InstanceContext* c) {
  MarkThinAndCopySurfaces(&c->collision);
  const u32 k = static_cast<u32>(ListInt(record->properties, 1)) & 0xFFu;
  // The low byte is squared, and 255 is raised to the full 16-bit range: 16 gives 256, 254 gives
  // 64516, but 255 gives 65535 instead of 65025. A missing property gives 0.
  const u16 bias = k == 255 ? 0xFFFFu : static_cast<u16>(k * k);
  if (GameNode* node = Node(c, kObjectNodeClass)) node->activity_allowance = bias;
  if (GameNode* node = Node(c, kModelNodeClass)) node->activity_allowance = bias;
  ConfigureContext(m, entry, object, record, c);
}

}  // namespace

InstanceContext* FUN_0012dee0(GameResourceManager* m, ChunkEntry* entry, GameObject* object,
                              LayoutInstance* record, InstanceContext* c) {
  ChunkData* chunk = entry != nullptr ? HolderChunk(&entry->data) : nullptr;
  if (GameNode* character_node = Node(c, kCharacterNodeClass)) {
    auto* agent = *GuestPointer<PlayableCharacterContext*>(GuestAddress(character_node) + 24);
    // A character node without an agent is treated as type 0 and so competes for that slot.
    const s32 type = agent != nullptr ? CharacterType(agent) : 0;
    if (GameNode* node = Node(c, kObjectNodeClass)) *Word(node, 96) &= ~1u;
    InstanceContext* use = ContextToUse(type, c);
    // The early return skips the common end for the new context. The caller has to go on with the
    // returned context, which holds the new one as a record in its store.
    if (use->placement_store != nullptr) {
      RecordInStore(use->placement_store, c, chunk);
      return use;
    }
    // Once the store exists, a later start of the same type finds it through the slot and is
    // folded in, as long as this context keeps its chunk; type 6 is the exception.
    GetPlacementStore(use, chunk);
    GiveBindingsAndCamera(use, entry);
  } else if (object != nullptr) {
    if ((object->flags & kPlacementKindMask) == kFixedPlacementKind) FixPlacement(c, chunk);
    const u32 type = ObjectInstanceType(object);
    if (type == 2 || type == 4 || type == 6) *GuestPointer<u64>(GuestAddress(c) + 48) |= 1u;
  }
  // This works on the new context, not on the one chosen for the slot, and null tells the caller
  // that nothing was folded.
  CommonEnd(m, entry, object, record, c);
  return nullptr;
}

u32 FUN_0013f180() { return 1; }

GameNode* FUN_0013f1b8(GameResourceManager* m, ChunkEntry* entry, const LayoutTrigger* camera,
                       InstanceContext* c) {
  GameNode* node = CreateCameraNode(m, entry, const_cast<LayoutTrigger*>(camera), c);
  if (node == nullptr) return nullptr;
  auto* trigger = reinterpret_cast<BaseTriggerNode*>(node);
  // Bit 0 does double duty: a value of 5 sets the always flag and is also stored whole, bit 0
  // included, as the node classes.
  if ((camera->value & kCameraAlwaysTells) != 0) trigger->word |= kTriggerAlways;
  trigger->node_classes = camera->value;
  // The context may be null, in which case the node is still returned. If node creation failed,
  // the context's clock has not been changed.
  if (c != nullptr) SetContextClockNumber(c, 1);
  return node;
}

QR_RETAIL_PORT(0x0012DEE0, FUN_0012dee0);
QR_RETAIL_PORT(0x0013F180, FUN_0013f180);
QR_RETAIL_PORT(0x0013F1B8, FUN_0013f1b8);
