// The title conditions of the player character, the agent's own character and the game state:
// single field tests of the active character's object state record and CharacterAgent, the
// agent's character, pad button pressure and the game controller's state, mode and progress
// words. A missing record along the way gives 0 (545: -1.0 without a gun part).
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/sound/game_pads.h"
#include "game/title/conditions/title_condition_reads.h"

using namespace title_conditions;

namespace {

// Object state record fields.
constexpr u32 kAction = 16;
// Read as a word: bits 2, 4 and 5 are tested singly, and bits 6 to 13 hold the number that 512
// returns.
constexpr u32 kStatus = 20;
constexpr u32 kPose = 28;
constexpr u32 kGait = 29;
constexpr u32 kLinks = 30;
// Read as a byte; 622 asks for its bit 1 to be clear.
constexpr u32 kScriptFlags = 31;
// Gun part fields.
constexpr u32 kGunWord = 8;
constexpr u32 kGunValue = 24;
// Game controller fields.
constexpr u32 kStateWordHigh = 12;  // the high half of the u64 at +8
// Both pad fields hold the guest address of a pad record, 0 when there is none.
constexpr u32 kPadOne = 60;
constexpr u32 kPadTwo = 64;
// One word with two numbers in it: the low seven bits (529) and the top six (631).
constexpr u32 kCounts = 1280;
// A packed word read through ModeField: bits 4 to 7, 16 to 20 and 21 to 25 are separate fields.
constexpr u32 kMode = 1284;
constexpr u32 kTimeLeft = 1404;
constexpr u32 kSlotOne = 1412;
constexpr u32 kPlaying = 12;
// A value of the controller's six-bit state field; kDead has the same number but is a bit position
// in another record.
constexpr u32 kMovie = 14;
constexpr u32 kDead = 14;  // bit of the CharacterAgent's state word
// Bits 9 to 11 of the character's state word form one field; kHolding is that field at value 1,
// still in place (0x200 >> 9 = 1).
constexpr u32 kHoldMask = 0xE00u;
constexpr u32 kHolding = 0x200u;
constexpr s32 kNotInWater = -1;
constexpr u32 kWaterState = 308;  // agent node: s32, -1 not in water
constexpr u32 kNodeRunner = 160;  // agent node: the record chain of 644
constexpr u32 kRunnerLink = 20;
constexpr u32 kLinkInstance = 36;

// The chained reads below lean on a read through address 0 giving 0, so an explicit test for a
// missing record is needed only where 0 could pass the condition.
u32 ActiveState() { return qr::guest::ActiveCharacterState(); }
u32 ActiveAgent() { return qr::guest::ActiveCharacterAgent(); }
u32 Gun() { return Word(ActiveAgent(), kCharacterGun); }
u32 GunWord() { return Word(Gun(), kGunWord); }
// The shift comes first, so `mask` is given unshifted: (9, 0xF) reads bits 9 to 12 and (13, 0x7F)
// bits 13 to 19.
f32 GunField(u32 shift, u32 mask) { return Number((GunWord() >> shift) & mask); }

// The object state record of the agent's own character, 0 without one.
u32 OwnCharacterState(GameNode* agent) {
  return Word(CharacterAgentOf(Self(agent)), kCharacterState);
}
// The active player's (by slot) CharacterAgent, 0 without one.
u32 SlotAgent() { return CharacterAgentOf(PlayerBySlot()); }

// The field is bits 12 to 17 of the high half, which are bits 44 to 49 of the whole u64. The
// controller test matters for state 0, which a missing controller's zero word would otherwise
// match.
f32 GameStateIs(u32 state) {
  return Truth(Controller() != 0 && ((ControllerWord(kStateWordHigh) >> 12) & 0x3Fu) == state);
}
// As in GunField, `mask` applies after the shift; without a controller each field reads 0.
u32 ModeField(u32 shift, u32 mask) { return (ControllerWord(kMode) >> shift) & mask; }

// The pad of the header's parameter: 1 the first pad record, 2 the second; any other passes no pad,
// and no pad (or a missing one) answers 0 without asking.
f32 Pressure(const ScriptCondition* condition, u32 button) {
  const u32 m = ConditionParameter(condition);
  if (m != 1 && m != 2) return 0.0f;
  const u32 pad = ControllerWord(m == 1 ? kPadOne : kPadTwo);
  return pad != 0 ? GetButtonPressure(GuestPointer<GamePad>(pad), button) : 0.0f;
}

// The first slot's character must have bit 14 set while the active player's has it clear. When
// both lookups reach the same character the result is 0, since one bit cannot be both.
f32 BothCharactersDead() {
  const u32 first = CharacterAgentOf(Target(ControllerWord(kSlotOne)));
  const u32 active = SlotAgent();
  if (first == 0 || active == 0) return 0.0f;
  return Truth(((Word(first, kCharacterWord) >> kDead) & 1u) != 0 &&
               ((Word(active, kCharacterWord) >> kDead) & 1u) == 0);
}

f32 HoldsMe(GameNode* agent) {
  const u32 character = ActiveAgent();
  // The whole three-bit field is compared, not one bit: 0x200 goes on, while 0x600 has bit 9 set
  // too and is turned away.
  if ((Word(character, kCharacterWord) & kHoldMask) != kHolding) return 0.0f;
  const u32 held = Word(character, kCharacterHeld);
  // The zero test comes first so that an empty reference cannot match an agent whose instance is
  // also null.
  return Truth(held != 0 && Target(held) == Self(agent));
}

// Passes when the instance at the end of the agent's record chain is a character other than the
// player by reference, and bits 4 to 7 of the mode word are 1.
f32 TriggeredByOther(GameNode* agent) {
  // Read from the inside out: node +160, then +20, then +36. A zero at one step carries through to
  // a null instance.
  const u32 link = Word(Word(Word(GuestAddress(agent), kNodeRunner), kRunnerLink), kLinkInstance);
  InstanceContext* instance = GuestPointer<InstanceContext>(link);
  if (instance == nullptr || instance == PlayerByReference()) return 0.0f;
  if (GetGameNode_(&instance->nodes, kCharacterNode) == nullptr) return 0.0f;
  return Truth(ModeField(4, 0xFu) == 1);
}

f32 OtherChunk() {
  InstanceContext* player = PlayerBySlot();
  const u32 character = CharacterAgentOf(player);
  if (character == 0) return 0.0f;
  // `player` is dereferenced only here, after a nonzero character has shown that the instance
  // exists. The character stores its chunk as a guest address, so the instance's chunk pointer is
  // converted before comparing.
  return Truth(Word(character, kCharacterChunk) != GuestAddress(player->chunk));
}

// Both bounds are inclusive and the action is the low five bits, 0 to 31. The `part` test keeps a
// missing part from counting as action 0 in a range that starts at 0.
f32 ActionIn(u32 low, u32 high) {
  const u32 part = Word(ActiveAgent(), kCharacterActionPart);
  const u32 action = Word(part, 0) & 0x1Fu;
  return Truth(part != 0 && action >= low && action <= high);
}

}  // namespace

// An eight-bit number from bits 6 to 13, so 0 to 255: a status word of 0x140 gives 5.
QR_TITLE_CONDITION_CLASS_TABLE(Cond512_PlayerHitPoints,
                               Number((Word(ActiveState(), kStatus) >> 6) & 0xFFu));
QR_TITLE_CONDITION_CLASS_TABLE(Cond514_PlayerIsCrouching, Bit(Byte(ActiveState(), kPose), 0));
QR_TITLE_CONDITION_CLASS_TABLE(Cond515_PlayerIsGrounded, Bit(Word(ActiveState(), kStatus), 2));
QR_TITLE_CONDITION_CLASS_TABLE(Cond557_PlayerIsMoving, Bit(Word(ActiveState(), kStatus), 4));
QR_TITLE_CONDITION_CLASS_TABLE(Cond558_PlayerIsWalking, Bit(Byte(ActiveState(), kGait), 2));
QR_TITLE_CONDITION_CLASS_TABLE(Cond559_PlayerIsRunning, Bit(Byte(ActiveState(), kGait), 3));
QR_TITLE_CONDITION_CLASS_TABLE(Cond560_PlayerIsCrawling, Bit(Byte(ActiveState(), kGait), 2));
QR_TITLE_CONDITION_CLASS_TABLE(Cond561_PlayerIsFalling, Bit(Word(ActiveState(), kStatus), 5));
// Either of bits 5 and 6 is enough.
QR_TITLE_CONDITION_CLASS_TABLE(Cond562_PlayerIsCoOpLinked,
                               Truth((Byte(ActiveState(), kLinks) & 0x60u) != 0));
QR_TITLE_CONDITION_CLASS_TABLE(Cond563_PlayerHoldingMultiTool, Bit(Byte(ActiveState(), kPose), 5));
QR_TITLE_CONDITION_CLASS_TABLE(Cond564_PlayerIsSlamming,
                               Truth(ActiveState() != 0 && Byte(ActiveState(), kAction) == 9));
QR_TITLE_CONDITION_CLASS_TABLE(Cond565_PlayerIsSpinning,
                               Truth(ActiveState() != 0 && (Byte(ActiveState(), kAction) == 6 ||
                                                            Byte(ActiveState(), kAction) == 10)));
// Clearing bit 2 before the comparison accepts two actions at once, 8 and 12 (12 & 0xFB = 8).
QR_TITLE_CONDITION_CLASS_TABLE(Cond566_PlayerIsJumping,
                               Truth(ActiveState() != 0 &&
                                     (Byte(ActiveState(), kAction) & 0xFBu) == 8));
QR_TITLE_CONDITION_CLASS_TABLE(Cond567_HeadCanSeePlayerUnblocked,
                               Bit(Byte(ActiveState(), kPose), 1));
// This asks for a clear bit, so a missing record, which reads as 0, would pass without the first
// test.
QR_TITLE_CONDITION_CLASS_TABLE(Cond622_PlayerFlag57Clear,
                               Truth(ActiveState() != 0 &&
                                     (Byte(ActiveState(), kScriptFlags) & 2u) == 0));

QR_TITLE_CONDITION_CLASS_TABLE(Cond578_CharacterFlag23,
                               Bit(Byte(OwnCharacterState(agent), kLinks), 7));
QR_TITLE_CONDITION_CLASS_TABLE(Cond586_CharacterFlag22,
                               Bit(Byte(OwnCharacterState(agent), kLinks), 6));
QR_TITLE_CONDITION_CLASS_TABLE(Cond587_IsPlayer, Truth(PlayerByReference() == Self(agent)));

QR_TITLE_CONDITION_CLASS_TABLE(Cond545_NodeTraffic, Gun() != 0 ? Float(Gun(), kGunValue) : -1.0f);
QR_TITLE_CONDITION_CLASS_TABLE(Cond579_IsChargedShot, Truth(Gun() != 0 && (GunWord() & 0xFu) == 6));
QR_TITLE_CONDITION_CLASS_TABLE(Cond633_SecondCharacterGunState, GunField(9, 0xFu));
// Gives the number itself, 0 to 127, not a truth value.
QR_TITLE_CONDITION_CLASS_TABLE(Cond634_HasAmmo, GunField(13, 0x7Fu));
QR_TITLE_CONDITION_CLASS_TABLE(Cond580_IsDownBlast, ActionIn(12, 14));
QR_TITLE_CONDITION_CLASS_TABLE(Cond623_HasActorWeight, HoldsMe(agent));

// A nonzero reference is not enough: it must still resolve to an instance.
QR_TITLE_CONDITION_CLASS_TABLE(Cond617_IsPushingObject,
                               Truth(Word(SlotAgent(), kCharacterPushed) != 0 &&
                                     Target(Word(SlotAgent(), kCharacterPushed)) != nullptr));
QR_TITLE_CONDITION_CLASS_TABLE(Cond621_CharacterHasHomeChunk, OtherChunk());
QR_TITLE_CONDITION_CLASS_TABLE(Cond642_PlayerFlag14, Bit(Word(SlotAgent(), kCharacterWord), kDead));
QR_TITLE_CONDITION_CLASS_TABLE(Cond628_BothCharactersFlag14, BothCharactersDead());
QR_TITLE_CONDITION_CLASS_TABLE(Cond644_TriggeredByOtherCharacter, TriggeredByOther(agent));

// The second argument of Pressure is the button number; the pad comes from the condition's
// parameter.
QR_TITLE_CONDITION_CLASS_TABLE(Cond573_ButtonPressure6, Pressure(condition, 6));
QR_TITLE_CONDITION_CLASS_TABLE(Cond574_ButtonPressure7, Pressure(condition, 7));
QR_TITLE_CONDITION_CLASS_TABLE(Cond575_ButtonPressure, Pressure(condition, 4));
QR_TITLE_CONDITION_CLASS_TABLE(Cond576_ButtonPressure19, Pressure(condition, 19));

QR_TITLE_CONDITION_CLASS_TABLE(Cond529_CanJumpForwards, Number(ControllerWord(kCounts) & 0x7Fu));
// The top six bits, 0 to 63; the unsigned shift fills with zeros, so no mask is needed.
QR_TITLE_CONDITION_CLASS_TABLE(Cond631_GameControllerField500High,
                               Number(ControllerWord(kCounts) >> 26));
QR_TITLE_CONDITION_CLASS_TABLE(Cond637_GameModeIs5, Truth(ModeField(4, 0xFu) == 5));
QR_TITLE_CONDITION_CLASS_TABLE(Cond639_GlobalProgression, Number(ModeField(21, 0x1Fu)));
// The controller test is needed for parameter 0, which the zero field of a missing controller
// would equal.
QR_TITLE_CONDITION_CLASS_TABLE(Cond643_GameStateIs,
                               Truth(Controller() != 0 &&
                                     ModeField(16, 0x1Fu) == ConditionParameter(condition)));
QR_TITLE_CONDITION_CLASS_TABLE(Cond624_GameFlags44Is12, GameStateIs(kPlaying));
QR_TITLE_CONDITION_CLASS_TABLE(Cond641_IsMoviePlaying, GameStateIs(kMovie));
// The cast through s32 keeps a negative count negative; converted straight from u32, -1 would
// become about 4.29e9. The factor then turns ticks into seconds.
QR_TITLE_CONDITION_CLASS_TABLE(Cond632_GameTimer57c,
                               static_cast<f32>(static_cast<s32>(ControllerWord(kTimeLeft))) *
                                   qr::guest::TimeToTicks());
QR_TITLE_CONDITION_CLASS_TABLE(Cond629_GlobalInt3098e8,
                               static_cast<f32>(qr::guest::PerceptionSwitch()));
// Each value but -1 passes, 0 included.
QR_TITLE_CONDITION_CLASS_TABLE(Cond630_NodeValue134Set,
                               Truth(static_cast<s32>(Word(GuestAddress(agent), kWaterState)) !=
                                     kNotInWater));

// The three conditions from here on are constant and read nothing.
QR_TITLE_CONDITION_CLASS_TABLE(Cond570_DUMMY_570, 0.0f);
QR_TITLE_CONDITION_CLASS_TABLE(Cond571_DUMMY_571, 0.0f);
QR_TITLE_CONDITION_CLASS_TABLE(Cond572_CutsceneSkipped, 0.0f);
