/*
 * Finds the text of a card message and builds slot file names. Each message index has an entry in
 * a shared id table, and -1 there selects the default text; TakeSaveMessageIds fills the table,
 * and a later ResetSaveMessageIds puts the defaults back. SaveMessageText works on a copy, so the
 * tables' texts stay as they are.
 */
#include "game/flow/save_messages.h"

#include "game/flow/game_texts.h"
#include "game/flow/save_dialogue.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"

namespace {

// Text ids of messages 1-37 in the game's text tables.
constexpr s32 kMessageIds[kSaveMessages - 1] = {
    39,  40,  41,  42,  43, 44, 45, 46,  47, 48, 49, 183, 50, 95, 51,  52, 53, 54, 55,
    184, 180, 181, 182, 56, 57, 58, 185, 59, 60, 61, 62,  5,  63, 204, 65, 3,  2};
const char* Text(u32 address) { return address != 0 ? GuestPointer<const char>(address) : nullptr; }

void ReplaceAll(GameString* s, const char* pattern, const char* replacement) {
  if (pattern == nullptr || pattern[0] == 0) return;
  // Until none is left, at most 256 times: a replacement that holds the pattern would never end.
  for (u32 i = 0; i < 256 && StringReplace(s, pattern, replacement) != 0; ++i) {
  }
}

}  // namespace

// Bytes of 0xFF make every 32-bit entry -1.
void ResetSaveMessageIds() { memset(qr::guest::SaveMessageIds(), 0xFF, kSaveMessages * 4); }

void TakeSaveMessageIds() {
  for (u32 i = 1; i < kSaveMessages; ++i) qr::guest::SaveMessageIds()[i] = kMessageIds[i - 1];
}

const char* SaveMessage(u32 index) {
  if (index >= kSaveMessages) return nullptr;
  const s32 id = qr::guest::SaveMessageIds()[index];
  if (id == -1) return Text(qr::guest::SaveMessageDefaults()[index]);
  return GameTextLine(id);
}

const char* SaveCode::Message(const void*, u32 index) { return SaveMessage(index); }

void SaveMessageText(GameString* out, u32 index, u32 save_bytes, const char* name) {
  GameString kilobytes = {0, 0, 0};
  // Rounds up: 62464 bytes give 61, 62465 give 62.
  NumberToString(&kilobytes, (save_bytes + 1023u) / 1024u);
  const char* text = SaveMessage(index);
  CopyToString(out, text != nullptr ? text : "");
  ReplaceAll(out, GuestPointer<const char>(qr::guest::kSaveSizePlaceholder),
             kilobytes.text != 0 ? TextOf(&kilobytes) : "");
  // Runs after the size pass, so a size placeholder inside `name` is left as it stands.
  ReplaceAll(out, GuestPointer<const char>(qr::guest::kSaveNamePlaceholder),
             name != nullptr ? name : "");
  StringDelete(&kilobytes);
}

void BankFileName(GameString* out, u32 slot) {
  // Only the low two bits count, so slot 5 names the same file as slot 1.
  const char digit[2] = {static_cast<char>('0' + (slot & 3u)), 0};
  CopyToString(out, GuestPointer<const char>(qr::guest::kBankFileNameStart));
  ConcatenateString(out, digit);
  ConcatenateString(out, GuestPointer<const char>(qr::guest::kBankFileNameEnd));
}

QR_RETAIL_PORT(0x002A7FA8, SaveCode::Message);
