// The perception, head-tracking and motion commands and their token readers.
#include "game/title/commands/perception_motion_commands.h"

#include "game/agents/head_tracking.h"
#include "game/agents/motion_block.h"
#include "game/agents/perception_set.h"
#include "game/core/math/angles.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"
#include "game/script/commands/command_agents.h"
#include "game/script/token_list.h"

namespace {

// Turns script tokens into payloads and hands those payloads, by address, to the perception,
// head-tracking and motion code of the running agent. The parsers write at offsets from the
// command, while the head-tracking setters work from the descriptor, which begins 12 bytes in. The
// same field therefore has two numbers: settings +60 is command +72. Parsing has to come before
// execution, because the Execute functions pass the block on without checking or completing it.
constexpr u32 kHasPerceptions = 1u << 22;
constexpr u32 kMotionCleared = 0x38000u;  // node flag bits 15-17
constexpr u32 kPerceptionIds = 8;         // s16 ids at +24, their count at +40

u8* Descriptor(ScriptCommand* command) { return reinterpret_cast<u8*>(command) + 12; }
f32 Value(const ScriptToken* t) { return TokenFloat(t); }

// AngleFrom writes through a pointer to an array, here of one element, hence the local and the
// count of 1.
s32 AngleUnits(f32 degrees) {
  s32 units = 0;
  AngleFrom(&units, 1, degrees);
  return units;
}
f32& SettingsFloat(u8* settings, u32 offset) { return *reinterpret_cast<f32*>(settings + offset); }
s32& SettingsWord(u8* settings, u32 offset) { return *reinterpret_cast<s32*>(settings + offset); }

// The kinds of keywords 173, 174, 175 and 179 (-1 for others).
s32 PerceptionKind(u32 keyword) {
  return keyword == 173 ? 0 : keyword == 174 ? 1 : keyword == 175 ? 2 : keyword == 179 ? 3 : -1;
}

}  // namespace

void InitHeadTrackingSettings(u8* settings) {
  // Read before the memset, which would otherwise wipe the four top bits that have to survive.
  const u32 kept = static_cast<u32>(SettingsWord(settings, 60)) & 0xF0000000u;
  memset(settings, 0, 72);
  SettingsFloat(settings, 4) = 10.0f;
  SettingsFloat(settings, 8) = 0.5f;
  SettingsFloat(settings, 24) = -1.0f;
  SettingsFloat(settings, 28) = 1.0f;
  SettingsFloat(settings, 32) = -1.0f;
  // The three low bytes become 255. They are the bytes the parser of command 574 overwrites at
  // command +72, +73 and +74, so 255 is what stays when the script gives no such token.
  SettingsWord(settings, 60) = static_cast<s32>(kept | 0x00FFFFFFu);
  SettingsFloat(settings, 64) = 1.0f;
}

// Keeps the angle and its sine in step, so change both together. 30 degrees puts about 0.5 at +28.
void SetHeadTrackingNegativePitch(u8* settings, f32 degrees) {
  const s32 a = AngleUnits(degrees);
  SettingsWord(settings, 12) = a;
  SettingsFloat(settings, 28) = Sin16(a);
}
// The sine is stored negated: 30 degrees puts about -0.5 at +24, the opposite sign to the other
// pitch limit.
void SetHeadTrackingPositivePitch(u8* settings, f32 degrees) {
  const s32 a = AngleUnits(degrees);
  SettingsWord(settings, 16) = a;
  SettingsFloat(settings, 24) = -Sin16(a);
}
void SetHeadTrackingYawLimit(u8* settings, f32 degrees) {
  const s32 a = AngleUnits(degrees);
  SettingsWord(settings, 20) = a;
  SettingsFloat(settings, 32) = Cos16(a);
  // ORed in, so the byte fields and keyword bits sharing this word survive.
  // InitHeadTrackingSettings clears the bit, so it has to run before this setter, not after.
  SettingsWord(settings, 60) |= 1 << 27;
}
QR_RETAIL_PORT(0x0023ee18, SetHeadTrackingNegativePitch);
QR_RETAIL_PORT(0x0023edd0, SetHeadTrackingPositivePitch);
QR_RETAIL_PORT(0x0023ee60, SetHeadTrackingYawLimit);
QR_RETAIL_PORT(0x0023ECB0, InitHeadTrackingSettings);

void Cmd582_AddPerception_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                  ExecutionState*) {
  Agent* agent = AgentOf(runner);
  AddPerception(agent, reinterpret_cast<const u32*>(Descriptor(command)));
  // Only this bit is added; the node's other flags stay as they were.
  agent->prototype.flags |= kHasPerceptions;
}
void Cmd582_AddPerception_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    u32& word = Payload<u32>(command, 12);
    if (IsDesignatorToken(t)) {
      const s32 kind = PerceptionKind(t->value);
      // The kind takes the low three bits and the rest of the word is kept: keyword 175 turns 0x9
      // into 0xA. An unknown keyword gives -1 and leaves the kind alone.
      if (kind >= 0) word = (word & ~7u) | static_cast<u32>(kind);
      if (t->value == 529) word |= 1u << 3;
      // Ends this token only. A designator carries its keyword in the value, so it must not reach
      // the switch on the key.
      return;
    }
    const f32 v = Value(t);
    switch (t->key) {
      case 211:
        Payload<f32>(command, 16) = v;
        break;
      case 16: {
        // The id list holds eight; further ids are dropped.
        u8& count = Payload<u8>(command, 40);
        // Eight s16 ids fill +24 to +39, so a ninth would land on the count itself at +40. The
        // count is not reset here: ids are appended after those the payload already holds.
        if (count < kPerceptionIds)
          Payload<s16>(command, 24 + 2 * count++) = static_cast<s16>(t->value);
        break;
      }
      // The distance and its square are stored together, so 3.0 gives 3.0 at +44 and 9.0 at +48.
      // Change one and the other must follow.
      case 101:
        Payload<f32>(command, 44) = v;
        Payload<f32>(command, 48) = v * v;
        break;
      case 212:
        Payload<f32>(command, 52) = v;
        break;
      case 216:
        Payload<f32>(command, 56) = v;
        break;
      case 217:
        Payload<f32>(command, 60) = v;
        break;
      case 218:
        Payload<f32>(command, 64) = v;
        break;
      case 219:
        Payload<f32>(command, 68) = v;
        break;
      case 579:
        Payload<f32>(command, 72) = v;
        break;
      default:
        break;
    }
  });
}

void Cmd574_CreateHeadTracking_Execute(ScriptCommand* command, TimeClock* clock,
                                       BehaviourRunner* runner, ExecutionState*) {
  CreateHeadTracking(AgentOf(runner),
                     reinterpret_cast<const HeadTrackingSettings*>(Descriptor(command)), clock);
}
void Cmd574_CreateHeadTracking_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u8* settings = Descriptor(command);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (IsDesignatorToken(t)) {
      // Keywords 225 to 227 set bits 0 to 2 of the top byte of settings word +60, which in
      // little-endian order are bits 24 to 26 of the word. The yaw limit's flag is bit 3 of the
      // same byte, so ORing lets them come in any order.
      if (t->value >= 225 && t->value <= 227)
        Payload<u8>(command, 75) |= static_cast<u8>(1u << (t->value - 225));
      return;
    }
    const f32 v = Value(t);
    // Six consecutive keys map to six consecutive floats from +48 to +68; key 188 lands on +56.
    if (t->key >= 186 && t->key <= 191) {
      Payload<f32>(command, 48 + 4 * (t->key - 186u)) = v;
      return;
    }
    switch (t->key) {
      case 185:
        Payload<f32>(command, 12) = v;
        break;
      // Only the square is kept here, unlike key 101 of command 582, which stores both forms.
      case 101:
        Payload<f32>(command, 16) = v * v;
        break;
      case 184:
        Payload<f32>(command, 20) = v;
        break;
      // The angle tokens go through the setters so that the derived sine or cosine is written
      // along with the angle.
      case 181:
        SetHeadTrackingNegativePitch(settings, v);
        break;
      case 182:
        SetHeadTrackingPositivePitch(settings, v);
        break;
      case 183:
        SetHeadTrackingYawLimit(settings, v);
        break;
      case 179:
        Payload<u8>(command, 72) = static_cast<u8>(t->value);
        break;
      case 180:
        Payload<u8>(command, 73) = static_cast<u8>(t->value);
        break;
      case 18:
        Payload<u8>(command, 74) = static_cast<u8>(t->value);
        break;
      case 63:
        Payload<f32>(command, 76) = v;
        break;
      case 155: {
        const s32 n = static_cast<s32>(t->value);
        // Multiplied as unsigned because signed overflow is undefined in C++. The result wraps to
        // 32 bits, and the sign of n drops out: -5 gives 25.
        Payload<s32>(command, 80) = static_cast<s32>(static_cast<u32>(n) * static_cast<u32>(n));
        break;
      }
      default:
        break;
    }
  });
}

void Cmd572_SetMotion_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                              ExecutionState*) {
  Agent* agent = AgentOf(runner);
  // Clears bits 15 to 17 before the motion block is handed over, so the callee already sees them
  // clear.
  agent->prototype.flags &= ~kMotionCleared;
  ObjectNodeFollowMotionBlock(agent, reinterpret_cast<MotionBlock*>(Descriptor(command)), clock);
}
void Cmd572_SetMotion_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Replaces the low five bits with 1 and keeps the upper eleven: 0x00E7 becomes 0x00E1.
    if (IsKeyword(t, 131))
      Payload<u16>(command, 12) = static_cast<u16>((Payload<u16>(command, 12) & ~31u) | 1u);
    // Offset 0 means no match, which is unambiguous because the payload starts at 12. Keys 101 and
    // 166 share +16, so the later one wins.
    const u32 offset = t->key == 101 || t->key == 166 ? 16
                       : t->key == 174                ? 20
                       : t->key == 167                ? 24
                       : t->key == 168                ? 28
                                                      : 0;
    // The token's raw 32 bits are copied, so a float stays a float without conversion.
    if (offset != 0 && !IsDesignatorToken(t)) Payload<u32>(command, offset) = t->value;
  });
}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd582_AddPerception, &Cmd582_AddPerception_Execute,
                             &Cmd582_AddPerception_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd574_CreateHeadTracking, &Cmd574_CreateHeadTracking_Execute,
                             &Cmd574_CreateHeadTracking_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd572_SetMotion, &Cmd572_SetMotion_Execute,
                             &Cmd572_SetMotion_ParseTokens);
