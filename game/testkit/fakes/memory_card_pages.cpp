// Recording fakes of the memory-card screens: the manager's messages and slot choices are put on
// show in the dialogue word (+0, bits 8-15) as the screens do; its requests are recorded (kind,
// argument) and answer 1 without reaching the device; the pad form keeps choosing (Choose answers
// 1) unless a test answers otherwise, and its answers and drawing are recorded.
#include "game/frontend/memory_card_pages.h"
#include "game/testkit/qtest.h"

namespace {
u32 PutMessage(void* dialogue, u32 message) {
  u32* word = static_cast<u32*>(dialogue);
  *word = (*word & ~0xFF00u) | ((message & 0xFFu) << 8);
  return message;
}
}  // namespace

u32 SaveManagerAsk(SaveManager* m, u32 kind, u32 argument) {
  PutMessage(m, 0);
  return static_cast<u32>(qt::NeighbourCall("SaveManagerAsk", 1, m, kind, argument));
}
u32 SaveManagerShowChoices(SaveManager* m, u32 message) {
  qt::NeighbourCall("SaveManagerShowChoices", 0, m, message);
  return PutMessage(m, message);
}
u32 SaveManagerShowSlots(SaveManager* m, u32 message) {
  qt::NeighbourCall("SaveManagerShowSlots", 0, m, message);
  return PutMessage(m, message);
}
u32 PadSaveCodeChoose(PadSaveCode* c) { return static_cast<u32>(qt::NeighbourCall("PadSaveCodeChoose", 1, c)); }
void PadSaveCodeAnswer(PadSaveCode* c, u32 message) { qt::NeighbourCall("PadSaveCodeAnswer", 0, c, message); }
void PadSaveCodeDrawMessage(PadSaveCode* c, u32 kind, u32 renderer) {
  qt::NeighbourCall("PadSaveCodeDrawMessage", 0, c, kind, renderer);
}
void PadSaveCodeDrawChoices(PadSaveCode* c, u32 message, u32 renderer) {
  qt::NeighbourCall("PadSaveCodeDrawChoices", 0, c, message, renderer);
}
