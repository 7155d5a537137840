// The ride commands. The ride's class table is its word +212: entry 4 takes a push message, entry 8
// answers the ride type.
#include "game/title/commands/ride_commands.h"

#include "game/camera/controls_handoff.h"
#include "game/character/character_agent.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_node.h"
#include "game/instances/instance_placement.h"
#include "game/objects/object_contexts.h"
#include "game/physics/body_table.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"
#include "game/title/commands/character_slots.h"
#include "game/title/conditions/title_condition_reads.h"

namespace {

namespace cs = character_slots;
namespace tc = title_conditions;

constexpr u16 kKeyword = 0xFFFF;
constexpr u16 kRiderTag = 585;
constexpr u16 kPartnerTag = 584;
// entry 4: (message, agent instance) -> answer
constexpr ClassSlot<32, u32(const u32*, InstanceContext*)> kRidePushSlot{};
// The mask for bit 2, which commands 650 and 651 set and clear.
constexpr u32 kRideHeld = 4u;      // ride word +0: held
constexpr u32 kSlidingRide = 3;
// Byte offsets added to the ride's address. They hold only for a ride of type kSlidingRide.
constexpr u32 kScuffglideA = 616;  // f32 of the sliding ride
constexpr u32 kScuffglideB = 612;
constexpr u32 kCreatureNode = 15;

// Player mode word: mode (bits 4-7), lead (8-11) and partner (12-15) types.
void RecordRide(u32 mode, u32 lead, u32 partner) {
  // Without a mode word the ride still runs but goes unrecorded. As an example, mode 2 with lead 1
  // and partner 4 puts 0x4120 in bits 4-15.
  u32* word = cs::ModeWord();
  if (word == nullptr) return;
  cs::SetNibble(word, 4, mode);
  cs::SetNibble(word, 8, lead);
  cs::SetNibble(word, 12, partner);
}

// The CharacterAgent of the character present in `index` with a controls node, 0 otherwise.
u32 ControlledCharacter(u32 index, GameNode** controls) {
  InstanceContext* instance = cs::CharacterInSlot(index);
  *controls = cs::NodeOf(instance, cs::kControlsNode);
  // A nonzero result guarantees that *controls is set, so callers need to test only the agent.
  return *controls != nullptr ? cs::CharacterAgent(instance) : 0;
}

// The ride of the character in `index` that has a controls node, 0 for none.
u32* RideFlags(u32 index) {
  // The lookups are chained without checks between them: a missing character passes 0 on to Word
  // and then to Field, and callers test the final pointer for null.
  GameNode* controls;
  return cs::Field(tc::Word(ControlledCharacter(index, &controls), cs::kRide), 0);
}

// Stores the two character indices as single bytes at payload 12 and 13, where the Execute methods
// of 555 and 570 read them.
void ParsePair(ScriptCommand* command, const ScriptToken* t) {
  if (t->key == kRiderTag) Payload<u8>(command, 12) = static_cast<u8>(TokenCharacter(t->value));
  if (t->key == kPartnerTag) Payload<u8>(command, 13) = static_cast<u8>(TokenCharacter(t->value));
}

}  // namespace

void Cmd555_SetVehicleScuffglide_Execute(ScriptCommand* command, TimeClock*,
                                         BehaviourRunner* runner, ExecutionState*) {
  InstanceContext* rider = cs::CharacterInSlot(Payload<u8>(command, 12));
  InstanceContext* partner = cs::CharacterInSlot(Payload<u8>(command, 13));
  // The two tagged values are resolved on each run against the acting agent's properties, not the
  // rider's.
  InstancePropsHolderBase* holder = PacketProperties(runner->agent);
  const f32 a = GetTaggedFloat(&Payload<TaggedValue>(command, 16), holder);
  const f32 b = GetTaggedFloat(&Payload<TaggedValue>(command, 20), holder);
  const u32 rider_agent = cs::CharacterAgent(rider);
  const u32 partner_agent = cs::CharacterAgent(partner);
  if (rider_agent == 0 || partner_agent == 0) return;
  SetPlayerVehicle(rider_agent, kSlidingRide, partner_agent, 0);
  RecordRide(2, cs::CharacterType(rider_agent), cs::CharacterType(partner_agent));
  // Read after SetPlayerVehicle, since that call starts the ride whose fields are set below; an
  // earlier read could give the previous ride. The mode is already recorded if no ride is found.
  const u32 ride = tc::Word(rider_agent, cs::kRide);
  if (ride == 0) return;
  *GuestPointer<f32>(ride + kScuffglideA) = a;
  *GuestPointer<f32>(ride + kScuffglideB) = b;
}
void Cmd555_SetVehicleScuffglide_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // The defaults must be written before the tokens are read, or they would wipe the script's
  // values. Key 268 replaces the 25, which ends up at ride offset 616, and key 267 replaces the
  // 35, which goes to 612.
  InitTaggedFloat(&Payload<TaggedValue>(command, 16), 25.0f);
  InitTaggedFloat(&Payload<TaggedValue>(command, 20), 35.0f);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    ParsePair(command, t);
    if (t->key == 268) ParseTaggedValueRecord(t, &Payload<TaggedValue>(command, 16));
    if (t->key == 267) ParseTaggedValueRecord(t, &Payload<TaggedValue>(command, 20));
  });
}

void Cmd570_SetVehicleTumblefray_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                         ExecutionState*) {
  const u32 rider_agent = cs::CharacterAgent(cs::CharacterInSlot(Payload<u8>(command, 12)));
  const u32 partner_agent = cs::CharacterAgent(cs::CharacterInSlot(Payload<u8>(command, 13)));
  if (rider_agent == 0 || partner_agent == 0) return;
  // The ride type passed here and the mode recorded below are separate numberings: this ride is
  // type 1 and mode 3, while the sliding ride is type 3 and mode 2.
  SetPlayerVehicle(rider_agent, 1, partner_agent, 0);
  RecordRide(3, cs::CharacterType(rider_agent), cs::CharacterType(partner_agent));
}
void Cmd570_SetVehicleTumblefray_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) { ParsePair(command, t); });
}

void Cmd571_SetVehicleHoverboard_Execute(ScriptCommand* command, TimeClock*,
                                         BehaviourRunner* runner, ExecutionState*) {
  // The low byte selects the rider through the runner, and bit 8 is the option. The board is the
  // acting agent itself.
  const u32 payload = Payload<u32>(command, 12);
  InstanceContext* board = cs::AgentInstance(runner);
  const u32 rider_agent = cs::CharacterAgent(BehaviourRunner::InstanceOf(runner, payload & 0xFFu));
  GameNode* board_node = board != nullptr ? AgentNodeOf(board) : nullptr;
  if (rider_agent == 0 || board_node == nullptr) return;
  const u32 option = (payload >> 8) & 1u;
  // The third argument is the board's own agent, taken from its node, where the two-character
  // rides pass the partner. The option also picks the recorded mode, 7 when set and 6 when clear,
  // with no partner type.
  SetPlayerVehicle(rider_agent, 5, tc::Word(GuestAddress(board_node), cs::kMainAgent), option);
  RecordRide(option != 0 ? 7 : 6, cs::CharacterType(rider_agent), cs::kNone);
}
void Cmd571_SetVehicleHoverboard_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Writes only the low byte of the little-endian word, so the option in bit 8 survives
    // whichever token comes first.
    if (t->key == 6) Payload<u8>(command, 12) = static_cast<u8>(t->value);
    if (t->key == kKeyword && t->value == 663) Payload<u32>(command, 12) |= 1u << 8;
  });
}

void Cmd601_SetVehicleWrestleCreature_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                              ExecutionState*) {
  // The acting agent is the rider and its current focus is the creature, so the command needs no
  // payload. The player mode word is left untouched here.
  const u32 rider_agent = cs::CharacterAgent(cs::AgentInstance(runner));
  if (rider_agent == 0) return;
  InstanceContext* creature =
      AwakeFocus(&reinterpret_cast<InstanceNodeType0*>(runner->agent)->prototype);
  const u32 creature_agent = tc::KindObject(creature, kCreatureNode);
  // The creature's agent is passed on only once its node is known to exist, so an agent without a
  // suitable focus starts no ride.
  if (cs::NodeOf(creature, kCreatureNode) == nullptr) return;
  SetPlayerVehicle(rider_agent, 6, creature_agent, 0);
}

void Cmd569_ExitVehicleMode_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                    ExecutionState*) {
  GameNode* controls;
  const u32 agent = ControlledCharacter(Payload<u32>(command, 12), &controls);
  if (agent == 0) return;
  // The handler is replaced and the vehicle left even when no ride is found. The ride has to be
  // read before CharacterAgent_LeaveVehicle, because afterwards it could no longer tell whether
  // there was one to end.
  ReplaceControlsHandler(controls, 0);
  const u32 ride = tc::Word(agent, cs::kRide);
  CharacterAgent_LeaveVehicle(agent, 0);
  u32* word = cs::ModeWord();
  if (ride == 0 || word == nullptr) return;
  // Puts the mode back to 1 and clears the partner, while the lead type in bits 8-11 stays
  // recorded.
  cs::SetNibble(word, 4, 1);
  cs::SetNibble(word, 12, cs::kNone);
}
void Cmd569_ExitVehicleMode_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Stored as a full word, unlike the byte written by ParsePair, because Execute reads all 32
    // bits as the index.
    if (t->key == kRiderTag) Payload<u32>(command, 12) = TokenCharacter(t->value);
  });
}

void Cmd631_SetPlayerVehicleValue_Execute(ScriptCommand* command, TimeClock*,
                                          BehaviourRunner* runner, ExecutionState*) {
  // Acts on the lead character's ride, whichever agent runs the script. The type test keeps the
  // push away from other rides.
  const u32 ride = tc::Word(cs::CharacterAgent(cs::CharacterInSlot(cs::LeadIndex())), cs::kRide);
  if (ride == 0 || tc::RideType(ride) != kSlidingRide) return;
  // The script's value travels in the third word and the others are zero. The array lives on the
  // stack, so it is valid only during the call.
  const u32 message[4] = {0, 0, Payload<u32>(command, 12), 0};
  CallClassTableAt(GuestPointer<void>(ride), tc::kRideTableWord, kRidePushSlot, message,
                   cs::AgentInstance(runner));
}
void Cmd631_SetPlayerVehicleValue_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Both tests are needed: the key alone would also accept tokens of another kind. If several
    // match, the last one wins.
    if (t->key == kKeyword && t->kind == 0) Payload<u32>(command, 12) = t->value;
  });
}

void Cmd650_SetCharacterFlag2_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                      ExecutionState*) {
  // Changes only the held bit in the ride's first word and keeps the rest. A character without a
  // controls node or a ride is skipped.
  if (u32* flags = RideFlags(Payload<u32>(command, 12))) *flags |= kRideHeld;
}

void Cmd651_ClearCharacterFlag2_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                        ExecutionState*) {
  if (u32* flags = RideFlags(Payload<u32>(command, 12))) *flags &= ~kRideHeld;
}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd555_SetVehicleScuffglide, &Cmd555_SetVehicleScuffglide_Execute,
                             &Cmd555_SetVehicleScuffglide_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd570_SetVehicleTumblefray, &Cmd570_SetVehicleTumblefray_Execute,
                             &Cmd570_SetVehicleTumblefray_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd571_SetVehicleHoverboard, &Cmd571_SetVehicleHoverboard_Execute,
                             &Cmd571_SetVehicleHoverboard_ParseTokens);
// Registered without a token parser, as are 650 and 651 below.
QR_TITLE_COMMAND_CLASS_TABLE(Cmd601_SetVehicleWrestleCreature,
                             &Cmd601_SetVehicleWrestleCreature_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd569_ExitVehicleMode, &Cmd569_ExitVehicleMode_Execute,
                             &Cmd569_ExitVehicleMode_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd631_SetPlayerVehicleValue, &Cmd631_SetPlayerVehicleValue_Execute,
                             &Cmd631_SetPlayerVehicleValue_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd650_SetCharacterFlag2, &Cmd650_SetCharacterFlag2_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd651_ClearCharacterFlag2, &Cmd651_ClearCharacterFlag2_Execute);
