// Checkpoints: setting, releasing and restoring the progress's checkpoints, and entering a level
// at one.
#include "game/flow/game_progress.h"


#include "game/agents/second_placement.h"
#include "game/flow/character_switch.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/loading/chunk_flags.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/chunk_manager.h"
#include "game/objects/chunk_table.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kMarkerNode = 13;   // its record names the instance's object context
constexpr u32 kCharacterNode = 12;
constexpr u32 kMainNode = 1;
constexpr u32 kLeaveEvent = 15;   // sent to an instance that stops being the checkpoint
constexpr u32 kRestoredFlagsMask = 0x3Fu;

// The record a node's word +24 addresses, 0 without the node.
u32 NodeRecord(InstanceContext* c, u32 node_class) {
  GameNode* node = c != nullptr ? GetGameNode_(&c->nodes, node_class) : nullptr;
  return node != nullptr ? *GuestPointer<u32>(GuestAddress(node) + 24) : 0;
}

ChunkEntry* EntryNamed(ChunkTable* list, const GameString* name) {
  if (list == nullptr || name->text == 0) return nullptr;
  return FindChunkInfoByName(list, TextOf(name));
}

InstanceContext* LiveInstance(Checkpoint* cp, ChunkTable* list) {
  ChunkEntry* entry = EntryNamed(list, &cp->mark.chunk_name);
  return entry != nullptr ? FindChunkInstance(entry, cp->mark.flag_id) : nullptr;
}

void SendLeaveEvent(InstanceContext* c) {
  if (const u32 record = NodeRecord(c, kMarkerNode)) {
    ExecuteEvent(GuestPointer<ObjectInstanceContextBase>(record), kLeaveEvent, nullptr, 0, 0);
  }
}

// The id a marker node names: the u16 at +22 of its record, 0xFFFF without a record.
u16 MarkerId(GameNode* marker) {
  const u32 record = *GuestPointer<u32>(GuestAddress(marker) + 24);
  return record != 0 ? *GuestPointer<u16>(record + 22) : kNoCheckpointId;
}

// The character type of a character (integer property 0 of its record's holder), 6 for none.
u32 TypeOf(InstanceContext* character) {
  if (character == nullptr) return kNoCharacter;
  const u32 record = NodeRecord(character, kCharacterNode);
  const u32 holder = record != 0 ? *GuestPointer<u32>(record + 12) : 0;
  if (holder == 0) return kNoCharacter;
  return static_cast<u32>(GetInstanceIntProp(GuestPointer<InstancePropsHolderBase>(holder), 0)) &
         0xFu;
}

const char* PlayedChunkName() {
  const auto* manager = GuestPointer<ChunkLoadingManager>(qr::guest::ChunkLoadingManager());
  const ChunkLoader* played = manager != nullptr ? manager->focus_loader : nullptr;
  return played != nullptr ? TextOf(&played->name) : nullptr;
}

// The persistent flag of the checkpoint's live instance is set in its chunk when the instance's
// marker record says it keeps one (flag 0x40; 0x80 chooses the saved set).
void MarkTaken(Checkpoint* cp, ChunkTable* list) {
  ChunkEntry* entry = EntryNamed(list, &cp->mark.chunk_name);
  InstanceContext* c = entry != nullptr ? FindChunkInstance(entry, cp->mark.flag_id) : nullptr;
  const u32 record = NodeRecord(c, kMarkerNode);
  const u32 holder = record != 0 ? *GuestPointer<u32>(record + 12) : 0;
  if (holder == 0) return;
  const u32 flags = *GuestPointer<u32>(holder);
  if ((flags & 0x40u) == 0) return;
  ChunkFlagStore* store = (flags & 0x80u) != 0 ? entry->saved : entry->unsaved;
  if (store != nullptr) SetPersistentFlag(store, cp->mark.flag_id, 1);
}

void PlaceCharacter(InstanceContext* c, CharacterPlacement* place) {
  if (GameNode* main = GetGameNode_(&c->nodes, kMainNode)) {
    SetComebackPlacement(reinterpret_cast<InstanceNodePrototype*>(main), place);
  }
  CharacterPlacement::Apply(place, c);
}

}  // namespace

Checkpoint* Checkpoint::Construct(Checkpoint* cp) {
  cp->mark.chunk_name = GameString{};
  cp->mark.flag_id = kNoCheckpointId;
  cp->main_place.chunk = GameString{};
  cp->second_place.chunk = GameString{};
  CharacterPlacement::Construct(&cp->main_place, nullptr);
  CharacterPlacement::Construct(&cp->second_place, nullptr);
  cp->mark.word = 0;
  return cp;
}

u32 Checkpoint::Set(Checkpoint* cp, u32 mode, ChunkTable* list, InstanceContext* instance,
                    InstanceContext* main, InstanceContext* second) {
  InstanceContext* recorded = list != nullptr ? LiveInstance(cp, list) : nullptr;
  if (instance == recorded) {
    if (instance == nullptr) return 0;
    return (cp->mark.word & kCheckpointRestored) == 0 ? 1 : 0;
  }
  GameNode* marker = instance != nullptr ? AgentNodeOf2(instance) : nullptr;
  if (recorded != nullptr) SendLeaveEvent(recorded);
  cp->mark.word = (cp->mark.word & ~kRestoredFlagsMask) | kCheckpointHolds | ((mode & 0xFu) << 2);
  // Without an instance, or one with no marker node, there is no place or id to take: the id is
  // none and the placement stays as it was.
  if (marker != nullptr) CharacterPlacement::Take(&cp->main_place, instance, 0);
  FUN_00204b60(&cp->mark.chunk_name, PlayedChunkName());
  cp->mark.flag_id = marker != nullptr ? MarkerId(marker) : kNoCheckpointId;
  cp->mark.word = (cp->mark.word & ~(0xFFu << 6)) | (TypeOf(main) << 6) | (TypeOf(second) << 10);
  return 1;
}

u32 Checkpoint::Restore(Checkpoint* cp, u8* progress, ChunkTable* list) {
  if ((cp->mark.word & kCheckpointHolds) == 0) return 0;
  if (list != nullptr) MarkTaken(cp, list);
  cp->mark.word |= kCheckpointRestored;
  const auto* p = reinterpret_cast<const GameProgress*>(progress);
  InstanceContext* main = ProgressCharacter(p, (cp->mark.word >> 6) & 0xFu);
  if (main == nullptr) return 1;
  PlaceCharacter(main, &cp->main_place);
  if (InstanceContext* second = ProgressCharacter(p, (cp->mark.word >> 10) & 0xFu)) {
    CharacterPlacement::Assign(&cp->second_place, &cp->main_place);
    PlaceCharacter(second, &cp->second_place);
  }
  return 1;
}

u32 Checkpoint::Release(Checkpoint* cp, u32 forget, ChunkTable* list, InstanceContext* spare) {
  u32 result = 0;
  if (list != nullptr) {
    InstanceContext* recorded = LiveInstance(cp, list);
    if (recorded != nullptr && recorded != spare) {
      SendLeaveEvent(recorded);
      result = 1;
    }
  }
  if (forget != 0) {
    cp->mark.flag_id = kNoCheckpointId;
    cp->mark.word = 0;
  } else {
    cp->mark.word &= ~kCheckpointRestored;
  }
  return result;
}

Checkpoint* GameProgress::Enter(GameProgress* p, u32 kind, const u32* name, const u16* id,
                                u8* restore_progress, ChunkTable* list) {
  if (kind != 2) {
    Checkpoint* cp = Reset(p, kind, list);
    if (cp != nullptr) Checkpoint::Restore(cp, restore_progress, list);
    return cp;
  }
  InstanceContext* main = ProgressCharacter(p, (p->state >> 8) & 0xFu);
  InstanceContext* second = ProgressCharacter(p, (p->state >> 12) & 0xFu);
  ChunkEntry* entry = list != nullptr && *name != 0
                          ? FindChunkInfoByName(list, GuestPointer<const char>(*name))
                          : nullptr;
  InstanceContext* saved = entry != nullptr ? FindChunkInstance(entry, *id) : nullptr;
  Checkpoint* const cleared[] = {p->entry_checkpoint, p->marked_checkpoint, p->quick_checkpoint};
  for (Checkpoint* cp : cleared) {
    if (cp != nullptr) ClearInstancePersistentFlag(&cp->mark, list);
  }
  const u32 mode = (p->state >> 4) & 0xFu;
  Checkpoint* chosen = p->entry_checkpoint;
  if (chosen != nullptr) Checkpoint::Set(chosen, mode, list, main, main, second);
  if (saved != nullptr && p->marked_checkpoint != nullptr &&
      Checkpoint::Set(p->marked_checkpoint, mode, list, saved, main, second) != 0) {
    chosen = p->marked_checkpoint;
  }
  if (chosen != nullptr) Checkpoint::Restore(chosen, restore_progress, list);
  return chosen;
}

QR_RETAIL_PORT(0x0017A760, Checkpoint::Construct);
QR_RETAIL_PORT(0x00171EE0, Checkpoint::Set);
QR_RETAIL_PORT(0x00171D00, Checkpoint::Restore);
QR_RETAIL_PORT(0x0017A898, Checkpoint::Release);
QR_RETAIL_PORT(0x00167840, GameProgress::Enter);
