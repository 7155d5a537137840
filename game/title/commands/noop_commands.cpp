// The title commands that do nothing (530, 532, 536, 538, 550, 568, 584, 586, 609, 610): scripts
// hold them, the reader reads their payloads, and executing them changes nothing. Their token
// parsers still fill the payloads, so a payload built from tokens matches the stored one.
#include "game/title/commands/noop_commands.h"

#include "game/script/tagged_value.h"
#include "game/script/token_list.h"

namespace {

// Stores script tokens into command payloads whose execution has no effect. A parser hands its row
// table to ParseFields, which matches token keys to rows and writes through Word or Half at byte
// offsets counted from the start of the command. Command 532 is the exception and lets the
// tagged-value reader fill its payload. The class tables at the end bind the parsers to
// TitleCommandDoesNothing, and command 538 reaches its own empty body instead.
u32* Word(ScriptCommand* command, u32 offset) {
  return GuestPointer<u32>(GuestAddress(command) + offset);
}
u16* Half(ScriptCommand* command, u32 offset) {
  return GuestPointer<u16>(GuestAddress(command) + offset);
}

// One row of a payload layout. The offset counts from the command itself, so the payload's first
// word is at 12. A width other than 4 or 2 stores nothing.
struct TokenField {
  u16 tag;
  u8 offset;
  u8 bytes;  // 4: the value; 2: its low 16 bits
};

// Each token whose tag a row names stores its value there; other tokens are skipped.
template <u32 kRows>
void ParseFields(ScriptCommand* command, TokenListRef* tokens, const TokenField (&rows)[kRows]) {
  // The array reference fixes kRows at compile time, so a table can grow without a separate count.
  // If a key comes twice, the later token overwrites the earlier one.
  ForEachToken(tokens, [&](const ScriptToken* t) {
    for (const TokenField& row : rows) {
      if (t->key != row.tag) continue;
      if (row.bytes == 4) *Word(command, row.offset) = t->value;
      if (row.bytes == 2) *Half(command, row.offset) = static_cast<u16>(t->value);
    }
  });
}

constexpr TokenField kSetRayTests[] = {
    {529, 12, 4}, {530, 16, 4}, {531, 20, 4}, {532, 24, 4}, {87, 28, 4}};
// The last two rows are not in key order: 565 goes to +38 and 564 to +40. A 564 token of value
// 0x12345 leaves 0x2345 at +40.
constexpr TokenField kNoOp568[] = {{57, 12, 4},  {162, 16, 4}, {163, 20, 4}, {28, 24, 4},
                                   {122, 28, 4}, {561, 32, 2}, {562, 34, 2}, {563, 36, 2},
                                   {565, 38, 2}, {564, 40, 2}};
constexpr TokenField kNoOp586[] = {{233, 12, 2}};

}  // namespace

void Cmd530_DUMMY_SetRayTests_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParseFields(command, tokens, kSetRayTests);
}
void Cmd532_DUMMY_NowGoForwardCollidable_ParseTokens(ScriptCommand* command,
                                                     TokenListRef* tokens) {
  ParseTaggedValueTokens(tokens, GuestPointer<TaggedValue>(GuestAddress(command) + 12));
}
void Cmd568_DUMMY_568_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParseFields(command, tokens, kNoOp568);
}
void Cmd586_DUMMY_586_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParseFields(command, tokens, kNoOp586);
}
void Cmd538_DUMMY_538_ExecuteOn(ScriptCommand*, GameNode*) {}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd530_DUMMY_SetRayTests, &TitleCommandDoesNothing,
                             &Cmd530_DUMMY_SetRayTests_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd532_DUMMY_NowGoForwardCollidable, &TitleCommandDoesNothing,
                             &Cmd532_DUMMY_NowGoForwardCollidable_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd536_DUMMY_536, &TitleCommandDoesNothing);
// The null stands in the parser's place, so the ExecuteOn function must stay the fourth argument.
QR_TITLE_COMMAND_CLASS_TABLE(Cmd538_DUMMY_538, &ExecuteForwardsToExecuteOn, nullptr,
                             &Cmd538_DUMMY_538_ExecuteOn);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd550_DUMMY_FuelPayGate, &TitleCommandDoesNothing);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd568_DUMMY_568, &TitleCommandDoesNothing,
                             &Cmd568_DUMMY_568_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd584_DUMMY_584, &TitleCommandDoesNothing);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd586_DUMMY_586, &TitleCommandDoesNothing,
                             &Cmd586_DUMMY_586_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd609_DUMMY_609, &TitleCommandDoesNothing);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd610_DUMMY_610, &TitleCommandDoesNothing);
