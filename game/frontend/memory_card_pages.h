// The memory-card screens' side of the save dialogues: the save manager's requests, messages and
// slot choices as the memory-card pages show them, and the pad form's navigation, answer and text.
#pragma once

#include "game/platform/module.h"

struct SaveManager;
struct PadSaveCode;

// The manager's request of device kind `kind`: the progress screen with the kind's text, then the
// device's request; answers the device's. Also known as `SaveManager::Ask`.
u32 SaveManagerAsk(SaveManager* m, u32 kind, u32 argument);
// Puts message `message` up on the choices page; answers the message shown.
// Also known as `SaveManager::ShowChoices`.
u32 SaveManagerShowChoices(SaveManager* m, u32 message);
// Puts the slot choice (11 save, 12 load) up on the slot page; answers the message shown.
// Also known as `SaveManager::ShowSlots`.
u32 SaveManagerShowSlots(SaveManager* m, u32 message);
// Moves the pad form's cursor: false once the player accepted or cancelled.
// Also known as `PadSaveCode::Choose`.
u32 PadSaveCodeChoose(PadSaveCode* c);
// Writes the answer for the cursor. Also known as `PadSaveCode::Answer`.
void PadSaveCodeAnswer(PadSaveCode* c, u32 message);
// Also known as `PadSaveCode::DrawMessage`.
void PadSaveCodeDrawMessage(PadSaveCode* c, u32 kind, u32 renderer);
// Also known as `PadSaveCode::DrawChoices`.
void PadSaveCodeDrawChoices(PadSaveCode* c, u32 message, u32 renderer);
