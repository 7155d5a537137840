// The texts of the memory-card messages: a table of 38 text ids (guest 0x3D1D88) that the language
// step fills, -1 meaning the message's default text, and the placeholders a message text carries.
// Game fiber only.
#pragma once

#include "game/core/game_string.h"
#include "game/platform/module.h"

inline constexpr u32 kSaveMessages = 38;

// Every message back to its default text (what building a dialogue does).
void ResetSaveMessageIds();
// The language step's text ids for messages 1-37; message 0 keeps its default.
void TakeSaveMessageIds();
// The text of message `index` (0 outside 0-37, or when the language has no such text).
const char* SaveMessage(u32 index);
// The message's text with every occurrence of the size placeholder replaced by the kilobytes
// `save_bytes` takes (rounded up) and every occurrence of the name placeholder by `name`.
// Also known as `SaveCode::MessageText`.
void SaveMessageText(GameString* out, u32 index, u32 save_bytes, const char* name);
// The name of slot file `slot` (0-3): the two retail texts with the digit between them.
void BankFileName(GameString* out, u32 slot);
