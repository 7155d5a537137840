// The token parsers of the linked-object commands: each walks its token list from the first token
// and applies the tokens it knows to the payload, passing the others over.
#include "game/script/commands/command_frame.h"
#include "game/script/commands/linked_commands.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"

void Cmd33_TriggerLinkedObjects_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (IsKeyword(t, 133)) Payload<u32>(command, 12) |= 1u;
  });
}

void Cmd132_SetLinkedObjectIndex_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 207) Payload<u32>(command, 12) = t->value;
  });
}

// The length is not reset before the walk; a full list (16) takes no more.
void Cmd199_NextLinkedObjectInList_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    u8& length = Payload<u8>(command, 28);
    if (t->key != kTokenDesignatorKey || length >= 16) return;
    Payload<u8>(command, 12 + length) = static_cast<u8>(t->value);
    ++length;
  });
}

namespace {

// The selection word of ids 157 and 163; keyword 96 (force) only for 163.
void ParseSelection(ScriptCommand* command, TokenListRef* tokens, bool force) {
  u32& w = Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    SetBitField(w, 0, 0xFFu, ReadDesignatorCode(t, w & 0xFFu));
    if (t->key == 114) {
      SetBitField(w, 0, 0xFFu, t->value - 1u);
      w |= 1u << 9;
    }
    if (IsKeyword(t, 62)) w |= 1u << 8;
    if (IsKeyword(t, 165)) w |= 1u << 10;
    if (force && IsKeyword(t, 96)) w |= 1u << 11;
  });
}

}  // namespace

void Cmd157_UnlinkTarget_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParseSelection(command, tokens, false);
}

void Cmd163_UnlinkFromTarget_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParseSelection(command, tokens, true);
}

void Cmd164_AddToLinkedObjectsByte_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& w = Payload<u32>(command, 16);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 16) Payload<u16>(command, 12) = static_cast<u16>(t->value);
    if (t->key == 246) Payload<u16>(command, 14) = static_cast<u16>(t->value);
    if (t->key == 114) SetBitField(w, 0, 0xFFu, t->value - 1u);
    if (t->key == 195) {
      ParseTaggedValueAs(t, GuestPointer<TaggedValue>(GuestAddress(command) + 20), 0);
    }
    if (IsKeyword(t, 61)) w |= 1u << 10;
    if (IsKeyword(t, 62)) w |= 1u << 8;
    if (IsKeyword(t, 165)) w |= 1u << 9;
    if (IsKeyword(t, 196)) w |= 1u << 11;
  });
}

void Cmd200_ArrangeLinkedObjects_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& w = Payload<u32>(command, 20);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 4) {
      Payload<u32>(command, 12) = t->value;
      w |= 1u << 20;
    }
    if (t->key == 283) {
      Payload<u32>(command, 16) = t->value;
      w |= 1u << 21;
    }
    if (t->key == 302) SetBitField(w, 12, 0xFFu, t->value);
    if (t->key == 303) SetBitField(w, 4, 0xFFu, t->value);
    if (IsKeyword(t, 75)) w |= 1u << 22;
    if (IsKeyword(t, 77)) w |= 1u << 23;
  });
}
