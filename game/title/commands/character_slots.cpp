/*
 * Turns slot indices, instances and script keywords into the playable-character data that commands
 * work on. The lead and partner indices come from the controller's mode word and can go straight
 * into CharacterInSlot, where 6 finds no character. Missing links come back as null or 0, so
 * callers can chain reads and test the end result.
 */
#include "game/title/commands/character_slots.h"

#include "game/flow/game_controller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_runner.h"
#include "game/title/conditions/title_condition_reads.h"

namespace character_slots {

namespace gc = game_controller;
namespace tc = title_conditions;

u32* ModeWord() {
  u8* controller = GameControllerRecord();
  return controller != nullptr ? reinterpret_cast<u32*>(controller + gc::kModeWord) : nullptr;
}

u32 LeadIndex() {
  const u32* word = ModeWord();
  return word != nullptr ? (*word >> 8) & 15u : kNone;
}

u32 PartnerIndex() {
  const u32* word = ModeWord();
  return word != nullptr ? (*word >> 12) & 15u : kNone;
}

InstanceContext* CharacterInSlot(u32 index) {
  u8* controller = GameControllerRecord();
  if (controller == nullptr || index >= gc::kSlotCount) return nullptr;
  return tc::Target(*reinterpret_cast<u32*>(controller + gc::kCharacterSlots + 4 * index));
}

InstanceContext* AgentInstance(const BehaviourRunner* runner) { return tc::Self(runner->agent); }

GameNode* NodeOf(InstanceContext* instance, u32 node_class) {
  return instance != nullptr ? GetGameNode_(&instance->nodes, node_class) : nullptr;
}

u32 CharacterAgent(InstanceContext* instance) { return tc::CharacterAgentOf(instance); }

u32 CharacterType(u32 character_agent) {
  const auto* holder =
      GuestPointer<const InstancePropsHolderBase>(tc::Word(character_agent, kAgentProperties));
  return holder != nullptr ? static_cast<u32>(GetInstanceIntProp(holder, 0)) : kNone;
}

u32* Field(u32 record, u32 offset) {
  return record != 0 ? GuestPointer<u32>(record + offset) : nullptr;
}

// The value is masked before the shift, so 0x1F at shift 8 writes 15 and leaves bit 12 alone.
void SetNibble(u32* word, u32 shift, u32 value) {
  *word = (*word & ~(15u << shift)) | ((value & 15u) << shift);
}

void SetBit(u32* word, u32 bit, bool on) {
  *word = on ? *word | (1u << bit) : *word & ~(1u << bit);
}

}  // namespace character_slots

u32 TokenCharacter(u32 keyword) {
  constexpr u32 kIndices[] = {0, 1, 3, 2};
  // The subtraction is unsigned, so a keyword below 562 wraps to a huge number and fails the test.
  // The last two indices are swapped: 564 gives 3 and 565 gives 2.
  return keyword - 562u < 4u ? kIndices[keyword - 562u] : character_slots::kNone;
}
QR_RETAIL_PORT(0x13FE60, TokenCharacter);

// The same wrap rejects keywords below 657.
u32 TokenPlayerMode(u32 keyword) { return keyword - 657u < 6u ? keyword - 656u : 0u; }
QR_RETAIL_PORT(0x1798D8, TokenPlayerMode);
