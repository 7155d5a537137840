// The title command frame: every title class's Dtor and GetSize, the per-token ParseTokens, the
// empty Execute, and UnusedOffsetCommand under its retail addresses.
#include "game/script/commands/title_command_frame.h"

#include "game/platform/ports.h"
#include "game/script/token_list.h"

// Expanded once for each class in the title list, which supplies the name and the record size that
// GetSize returns.
#define QR_DEFINE_TITLE_COMMAND_FRAME(name, size)                                               \
  void name##_Dtor(ScriptCommand* command, u32 flags) {                                         \
    DestroyScriptCommandBase(command, flags);                                                   \
  }                                                                                             \
  u32 name##_GetSize(ScriptCommand*) { return size; }
QR_TITLE_COMMAND_CLASSES(QR_DEFINE_TITLE_COMMAND_FRAME)
#undef QR_DEFINE_TITLE_COMMAND_FRAME

void ParseTokensByToken(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Goes through the command's class table, so each class handles its own tokens one at a time,
    // in list order.
    CallClassTableAt(command, ScriptCommand::kTableWord, kCommandParseTokenSlot, t);
  });
}

void TitleCommandDoesNothing(ScriptCommand*, TimeClock*, BehaviourRunner*, ExecutionState*) {}

namespace {

constexpr u32 kUnusedOffsetBytes = 48;
constexpr u32 kOffsetSet = 1u << 21;
constexpr u32 kHighByteMark = 1u << 22;  // tag 7's byte (bit 0 aside) is 222 or more
constexpr u32 kKeyword27 = 1u << 23;
constexpr u32 kOne = 0x3F800000u;  // 1.0f

// Nothing checks the offset. The callers here stay within the 48-byte record, the last word being
// the flags at +44.
u32* Word(ScriptCommand* command, u32 offset) {
  return GuestPointer<u32>(GuestAddress(command) + offset);
}

// The mask is given unshifted and also cuts the value, so an oversized token can't spill into the
// neighbouring fields.
void SetField(u32* word, u32 shift, u32 mask, u32 value) {
  *word = (*word & ~(mask << shift)) | ((value & mask) << shift);
}

void ParseUnusedOffsetToken(ScriptCommand* command, const ScriptToken* t) {
  u32* flags = Word(command, 44);
  if (t->key <= 2) {
    *Word(command, 16 + 4 * t->key) = t->value;
    // Any non-zero offset (either sign of zero counts as none) marks the offset as set.
    bool any = false;
    // All three words are looked at after each offset token, including those set earlier. Once the
    // mark is set, a later zero does not take it back.
    for (u32 i = 0; i < 3; ++i) any = any || (*Word(command, 16 + 4 * i) & 0x7FFFFFFFu) != 0;
    if (any) {
      *Word(command, 28) = kOne;
      *flags |= kOffsetSet;
    }
  } else if (t->key == 56) {
    *Word(command, 36) = t->value;
  } else if (t->key == 6) {
    // The flags word holds the space in bits 0 to 3, this byte in bits 4 to 11 and tag 7's byte in
    // bits 12 to 19.
    SetField(flags, 4, 0xFFu, t->value);
  } else if (t->key == 7) {
    SetField(flags, 12, 0xFFu, t->value);
    // Bit 0 is masked off and bits above the byte are ignored: 221 tests as 220 and fails, while
    // 223 tests as 222 and sets the mark.
    if ((t->value & 0xFEu) >= 222) *flags |= kHighByteMark;
  } else if (IsKeyword(t, 3)) {
    SetField(flags, 0, 0xFu, 1);
  } else if (IsKeyword(t, 4)) {
    SetField(flags, 0, 0xFu, 2);
  } else if (IsKeyword(t, 27)) {
    *flags |= kKeyword27;
  }
}

}  // namespace

void UnusedOffsetCommand_Dtor(ScriptCommand* command, u32 flags) {
  DestroyScriptCommandBase(command, flags);
}
u32 UnusedOffsetCommand_GetSize(ScriptCommand*) { return kUnusedOffsetBytes; }
void UnusedOffsetCommand_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*, ExecutionState*) {}
void UnusedOffsetCommand_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) { ParseUnusedOffsetToken(command, t); });
}
QR_RETAIL_PORT(0x11D7A8, UnusedOffsetCommand_Dtor);
QR_RETAIL_PORT(0x11D7C8, UnusedOffsetCommand_GetSize);
QR_RETAIL_PORT(0x11F650, UnusedOffsetCommand_Execute);
QR_RETAIL_PORT(0x10D740, UnusedOffsetCommand_ParseTokens);
