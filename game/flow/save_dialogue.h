// The memory-card dialogues: the chains of save-device kinds the game runs whenever it needs the
// card (the start-up check, a quiet check, a new game, a save from the pause menu, a load, an
// autosave), joined by messages (1-15) that wait for the player's answer. The answer comes back in
// the dialogue word's answer bits (written by the memory-card screens or the pad form's own
// navigation) and is taken at the start of the next frame. Game fiber only; nothing blocks.
#pragma once

#include <stddef.h>

#include "game/core/clock.h"
#include "game/core/game_string.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"
#include "game/sound/button_bindings.h"

struct SaveDevice;

struct SaveCode {
  static constexpr u32 kTableWord = 24;

  u32 word;    // see save_code_word
  u32 second;  // bits 0-3 the slot in use, 4 ended normally, 5 the header file could not be read
  GameString name;
  u32 device;  // the SaveDevice
  u32 table;

  // Retail 0x002A0FD0.
  static void TakeAnswer(SaveCode* c);

  // Retail 0x002A1428.
  static void OperationDone(SaveCode* c, u32 kind);

  // True when it handled the message (0 or 4) (retail 0x002A1910).
  static u32 Waiting(SaveCode* c, u32 message);

  // The dialogue's frame: the answer taken, one device step, the reaction to what the step ended.
  // Answers the device step's result (retail 0x002A1C58).
  static u32 Frame(SaveCode* c, const TimeClock* clock);

  // Message `index`'s text for this dialogue: the save's kilobytes and the dialogue's name in place
  // of the placeholders (retail 0x002A1FB0).
  static void MessageText(SaveCode* c, u32 index, GameString* out);

  // Retail 0x002A7E58.
  static void Finish(SaveCode* c, u32 ended, u32 completed);

  // The name copied, the device kept, every message text back to
  // its default (retail 0x002A7EB8).
  static SaveCode* Construct(SaveCode* c, const char* name, SaveDevice* device);

  // `SaveMessage` for a dialogue's callers, whose first argument is not read (its record, or
  // anything). Also known as `SaveCodeMessage` (retail 0x002A7FA8).
  static const char* Message(const void* unused, u32 index);
};
static_assert(offsetof(SaveCode, device) == 20 && sizeof(SaveCode) == 28);
static_assert(offsetof(SaveCode, table) == SaveCode::kTableWord);

namespace save_code_word {
inline constexpr u32 kType = 0xFu;
inline constexpr u32 kLastTypeShift = 4;
inline constexpr u32 kMessageShift = 8;
inline constexpr u32 kAnswerShift = 16;
inline constexpr u32 kChosenShift = 20;
inline constexpr u32 kTakenSlotShift = 24;
inline constexpr u32 kCompleted = 1u << 28;
inline constexpr u32 kCompletionSeen = 1u << 29;
inline constexpr u32 kSecondSlot = 0xFu;
inline constexpr u32 kSecondEnded = 1u << 4;
inline constexpr u32 kSecondRewriteAll = 1u << 5;
}  // namespace save_code_word

// Dialogue types.
namespace save_dialogue {
inline constexpr u32 kStartUpCheck = 1, kQuietCheck = 2, kNewGame = 3, kSaveFromPause = 4,
                     kLoad = 5;
inline constexpr u32 kAutosave = 6;
}  // namespace save_dialogue

// The answers.
namespace save_answer {
inline constexpr u32 kFirst = 1, kSecond = 2, kCancel = 3;
}  // namespace save_answer

// The pad-driven dialogue: it moves its own cursor over the choices and draws its own text.
struct PadSaveCode {
  SaveCode code;
  u16 cursor;
  u16 choices;
  s32 port;
  ButtonBindings bindings;
  u32 font;  // the font of its text lines

  // Moves the pad form's cursor: false once the player accepted or cancelled (retail 0x0029F6D0).
  static u32 Choose(PadSaveCode* c);

  // Writes the answer for the cursor (retail 0x0029F888).
  static void Answer(PadSaveCode* c, u32 message);

  // Retail 0x0029F9E8.
  static void DrawMessage(PadSaveCode* c, u32 kind, u32 renderer);

  // Retail 0x0029FAE8.
  static void DrawChoices(PadSaveCode* c, u32 message, u32 renderer);

  // Retail 0x002A7718.
  static void Destroy(PadSaveCode* c, u32 flags);

  // Retail 0x002A7780.
  static u32 Ask(PadSaveCode* c, u32 kind, u32 argument);

  // Retail 0x002A7820.
  static u32 Waiting(PadSaveCode* c, u32 message);

  // Retail 0x002A78B0.
  static void Draw(PadSaveCode* c, u32 renderer);
};
static_assert(offsetof(PadSaveCode, cursor) == 28 && offsetof(PadSaveCode, bindings) == 36);
static_assert(offsetof(PadSaveCode, font) == 48);

inline u32 SaveCodeType(const SaveCode* c) { return c->word & save_code_word::kType; }
inline u32 SaveCodeMessage(const SaveCode* c) {
  return (c->word >> save_code_word::kMessageShift) & 0xFFu;
}
inline SaveDevice* SaveCodeDevice(const SaveCode* c) { return GuestPointer<SaveDevice>(c->device); }
// Whether slot `slot`'s summary in the header file shows a save.
u32 SaveSlotHoldsSave(SaveCode* c, u32 slot);
// Puts an answer where the screens put it (bits 16-19, with answer 1 the slot in bits 20-23).
void SetSaveAnswer(SaveCode* c, u32 answer, u32 slot);

void DestroySaveCode(SaveCode* c, u32 flags);
// The pad form's class table (the module's own).
u32 PadSaveCodeTable();

// Starts a dialogue of `type` (1-6; 0 ends none and starts nothing) with the device's delay.
void SaveManagerRequest(SaveCode* c, u32 type, s32 delay);
// Starts the write of slot `slot` (every file when the header file could not be read).
u32 SaveCodeWriteSlot(SaveCode* c, u32 slot);

// The dialogue's class-table methods (the table at +24), as every caller reaches them.
namespace save_code_slot {
inline constexpr ClassSlot<8, u32(u32, u32)> kAsk{};
inline constexpr ClassSlot<16, u32(u32)> kShowChoices{};
inline constexpr ClassSlot<24, u32(u32)> kShowSlots{};
inline constexpr ClassSlot<32, void(u32)> kOperationDone{};  // (kind)
inline constexpr ClassSlot<40, u32(u32)> kWaiting{};
inline constexpr ClassSlot<48, void(u32, u32)> kFinish{};
// -> non-zero while the card is busy
inline constexpr ClassSlot<64, u32(const TimeClock*)> kFrame{};
inline constexpr ClassSlot<72, void(u32)> kDraw{};               // (renderer)
inline constexpr ClassSlot<80, void()> kNothing10{};
}  // namespace save_code_slot

// The row of a memory-card page that hands its answer to its dialogue.
struct SaveCodeItem {
  u32 table;
  u32 id;  // bits 0-3: the slot the row stands for
  u8 unused[12];
  u32 dialogue;
  u32 kind;  // 0 first choice, 1 second, 2 cancel
  u32 extra;
};
static_assert(offsetof(SaveCodeItem, dialogue) == 20 && offsetof(SaveCodeItem, kind) == 24);
// Also known as `func_002A80F8`.
u32 HandSaveAnswer(SaveCodeItem* item);

// Passes a completed save or load on to the game flow's saving state (bits 60-63 of the game
// controller's state word): Waiting when the last dialogue completed one, else Idle.
// Also known as `GameController::StartSaveDue`.
void StartSaveDue(u8* controller);

// Message `message` with its choices, the cursor on the first. Also known as `func_002A77A8`.
u32 PadSaveCodeShowChoices(PadSaveCode* c, u32 message);
// The slot choice (11 save, 12 load); a load starts on the first slot that holds a save.
// Also known as `func_0029F620`.
u32 PadSaveCodeShowSlots(PadSaveCode* c, u32 message);
