// Stand-ins of the memory-card screens until the front-end pages are built (game/platform/pending.h).
// The dialogue's own state still moves: the manager's requests reach the device and its messages
// are put on show (with nothing drawn); the pad form never answers.
#include "game/flow/save_device.h"
#include "game/flow/save_manager.h"
#include "game/frontend/memory_card_pages.h"
#include "game/platform/pending.h"

namespace {
u32 PutMessage(SaveManager* m, u32 message) {
  m->code.word = (m->code.word & ~0xFF00u) | ((message & 0xFFu) << 8);
  return message;
}
}  // namespace

QR_PENDING_STAND_IN(SaveManagerAsk);
u32 SaveManagerAsk(SaveManager* m, u32 kind, u32 argument) {
  QR_NOT_BUILT_YET(SaveManagerAsk);
  PutMessage(m, 0);
  return AskSaveDevice(SaveCodeDevice(&m->code), kind, argument);
}
QR_PENDING_STAND_IN(SaveManagerShowChoices);
u32 SaveManagerShowChoices(SaveManager* m, u32 message) {
  QR_NOT_BUILT_YET(SaveManagerShowChoices);
  return PutMessage(m, message);
}
QR_PENDING_STAND_IN(SaveManagerShowSlots);
u32 SaveManagerShowSlots(SaveManager* m, u32 message) {
  QR_NOT_BUILT_YET(SaveManagerShowSlots);
  return PutMessage(m, message);
}
QR_PENDING_STAND_IN(PadSaveCodeChoose);
u32 PadSaveCodeChoose(PadSaveCode*) {
  QR_NOT_BUILT_YET(PadSaveCodeChoose);
  return 1;
}
QR_PENDING_STAND_IN(PadSaveCodeAnswer);
void PadSaveCodeAnswer(PadSaveCode*, u32) { QR_NOT_BUILT_YET(PadSaveCodeAnswer); }
QR_PENDING_STAND_IN(PadSaveCodeDrawMessage);
void PadSaveCodeDrawMessage(PadSaveCode*, u32, u32) { QR_NOT_BUILT_YET(PadSaveCodeDrawMessage); }
QR_PENDING_STAND_IN(PadSaveCodeDrawChoices);
void PadSaveCodeDrawChoices(PadSaveCode*, u32, u32) { QR_NOT_BUILT_YET(PadSaveCodeDrawChoices); }
