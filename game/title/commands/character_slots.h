// What the character, checkpoint and ride commands read of the playable characters: the game
// controller's player mode word and character slot table, a character's nodes and CharacterAgent,
// and the agent a command runs for. Slot indices come from script data: 6 and above name no
// character. Every link may be 0; the reads answer 0 (or null) for a missing one. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct BehaviourRunner;
struct GameNode;
struct InstanceContext;

namespace character_slots {

inline constexpr u32 kNone = 6;            // the character index of no character
inline constexpr u32 kObjectNode = 1;      // the object's node: +132 its ObjectInstanceContext
inline constexpr u32 kAttachmentNode = 6;  // the linked instances
inline constexpr u32 kControlsNode = 11;   // the character's controls
inline constexpr u32 kCharacterNode = 12;  // +24 its CharacterAgent
inline constexpr u32 kMainAgent = 24;      // an object node's Agent (a character's CharacterAgent)
// Fields of a CharacterAgent.
inline constexpr u32 kAgentFlagRecord = 16;
inline constexpr u32 kAgentProperties = 12;  // its instance's property holder: property 0 its type
inline constexpr u32 kStateWord = 112;     // bit 14 dead mark, bit 15 token 129's switch
inline constexpr u32 kHomeChunk = 144;
inline constexpr u32 kPairLink = 176;
inline constexpr u32 kRide = 184;

// The player mode word (game controller +1284), null without a controller.
u32* ModeWord();
// The lead (bits 8-11) and partner (bits 12-15) indices of the mode word, 6 without a controller.
u32 LeadIndex();
u32 PartnerIndex();
// The character in slot `index` when it is present (index below 6, a slot reference whose target
// is non-zero), else null.
InstanceContext* CharacterInSlot(u32 index);
// The agent's own instance (word +0 of its node), null for none.
InstanceContext* AgentInstance(const BehaviourRunner* runner);
// The node of class `node_class` of `instance`, null without one or without an instance.
GameNode* NodeOf(InstanceContext* instance, u32 node_class);
// The CharacterAgent of `instance` (its class-12 node's word +24), 0 without one.
u32 CharacterAgent(InstanceContext* instance);
// The character type of a CharacterAgent (or of another object context): integer property 0 of its
// instance's properties (the holder at its word +12), 6 without a holder.
u32 CharacterType(u32 character_agent);
// The word at `record + offset`, null when `record` is 0.
u32* Field(u32 record, u32 offset);
// Bits `shift` to `shift` + 3 of `*word` := `value` & 15.
void SetNibble(u32* word, u32 shift, u32 value);
// Bit `bit` of `*word` := `on`.
void SetBit(u32* word, u32 bit, bool on);

}  // namespace character_slots

// The character index of keyword 562, 563, 564 or 565 (0, 1, 3, 2); 6 (none) for any other
// keyword. Also known as `FUN_0013fe60` (the character's code).
u32 TokenCharacter(u32 keyword);
// The player mode of keyword 657 to 662 (1 to 6); 0 for any other. Also
// FUN_001798d8.
u32 TokenPlayerMode(u32 keyword);
