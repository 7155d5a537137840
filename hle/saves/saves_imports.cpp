/*
 * Hands each memory-card call of the game to the one Saves service, which is looked up through the
 * locator on each call, so the service has to exist before the game makes the first of them.
 * Nothing is checked or kept here: guest addresses and sizes go on as they came, and the service's
 * answer goes straight back as a 32-bit word. The two size helpers at the end work on their
 * arguments alone.
 */
#include "hle/saves/saves_imports.h"

#include "engine/games/slus_20000_zorbi_velkorn/saves/save_storage.h"
#include "hle/app/services.h"
#include "hle/saves/saves.h"

namespace qr {

uint32_t orve_saves_initialise(uint32_t prefix, uint32_t serial) {
  return Services::Get().saves().Initialise(prefix, serial);
}
// The service answers with a signed value; the cast keeps its bits, so -1 reaches the game as
// 0xFFFFFFFF.
uint32_t orve_saves_update(uint32_t port, uint32_t slot, uint32_t info) {
  return uint32_t(Services::Get().saves().Update(port, slot, info));
}
void orve_saves_get_result(uint32_t result, uint32_t operation) {
  Services::Get().saves().GetResult(result, operation);
}
uint32_t orve_saves_format(uint32_t port, uint32_t slot) {
  return Services::Get().saves().Format(port, slot);
}
uint32_t orve_saves_create_save(uint32_t port, uint32_t slot, uint32_t name) {
  return Services::Get().saves().CreateSave(port, slot, name);
}
uint32_t orve_saves_measure_save(uint32_t port, uint32_t slot, uint32_t name, uint32_t value) {
  return Services::Get().saves().MeasureSave(port, slot, name, value);
}
uint32_t orve_saves_find_file(uint32_t port, uint32_t slot, uint32_t name, uint32_t file,
                              uint32_t size, uint32_t entry) {
  return Services::Get().saves().FindFile(port, slot, name, file, size, entry);
}
// The game's word becomes a signed size here, so 0xFFFFFFFF reaches the service as -1 and not as
// almost 4 GiB.
uint32_t orve_saves_write(uint32_t port, uint32_t slot, uint32_t name, uint32_t file, uint32_t data,
                          uint32_t size) {
  return Services::Get().saves().Write(port, slot, name, file, data, int32_t(size));
}
uint32_t orve_saves_read(uint32_t port, uint32_t slot, uint32_t name, uint32_t file,
                         uint32_t buffer, uint32_t size) {
  return Services::Get().saves().Read(port, slot, name, file, buffer, int32_t(size));
}
uint32_t orve_saves_file_kilobytes(uint32_t bytes) {
  return uint32_t(title::SaveStorage::FileKilobytes(bytes));
}
uint32_t orve_saves_save_bytes(uint32_t kilobytes, uint32_t entries) {
  return uint32_t(title::SaveStorage::SaveBytes(kilobytes, entries));
}

}  // namespace qr
